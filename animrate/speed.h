// The header edit of one flic file: the playback speed word at offset 16.
#pragma once

#include "file_update.h"
#include "report.h"

#include <cstdint>
#include <string>

// Reports the file as full_name, then writes speed into bytes 16 and 17 of
// the file name in dir, unless they hold it already, and gives it back the
// times it had when it was opened. A file that is not updated is left as it
// was, with a line saying why.
void SetAnimSpeed(Report &report, const std::string &full_name, const DirHandle &dir,
                  const std::string &name, EntryType type, std::uint16_t speed);

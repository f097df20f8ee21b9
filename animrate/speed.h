// The header edit of one flic file: the playback speed word at offset 16.
#pragma once

#include "dosfs.h"

#include <cstdint>
#include <cstdio>
#include <string>

constexpr std::size_t header_size = 128;

// True for the header of an FLI or FLC file that has a speed field.
bool is_flic_header(const unsigned char *header);

// Reports the file on out as full_name, then writes speed into bytes 16 and 17
// of the file at path and gives it back the times the search found. A file that
// cannot be updated is left as it was; short and non-flic files get a line saying so.
void SetAnimSpeed(std::FILE *out, const std::string &full_name, const std::string &path,
                  std::uint16_t speed, const FileTimes &stamp);

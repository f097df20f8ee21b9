// The store of a few bytes into a file's first page, in place.
#pragma once

#include "file_update.h"

#include <cstddef>

enum class WriteResult { Written, CutShort, Failed };

// Writes size bytes at offset, within the file's first page, where it held
// old. The bytes go through a shared mapping of that page, which cannot
// lengthen the file; one found shorter than keep_size after the store (cut
// short meanwhile by another program) gets old back, so it keeps its length
// and its bytes: CutShort. Failed with errno set.
WriteResult write_in_place(UpdateFile &file, std::size_t offset, const unsigned char *bytes,
                           const unsigned char *old, std::size_t size, long long keep_size);

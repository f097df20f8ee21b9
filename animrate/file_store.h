// The store of a 16-bit word into a file's first page, in place, only where
// the bytes checked before are still there.
#pragma once

#include "file_update.h"

#include <cstddef>

// Catches SIGBUS for the stores, which rely on it, and unblocks it, since
// the starter may have blocked it: called once, at the program's start.
void prepare_stores();

enum class StoreResult {
    Written,
    Changed,  // the bytes checked are no longer there: nothing written
    CutShort, // shorter than keep_size: the file keeps its length and its bytes
    Failed,   // errno says why
};

// The most bytes a store checks.
constexpr std::size_t max_checked = 64;

// Writes word over the two bytes at offset (even, within the first page)
// of the file, if its first checked_size bytes (at most max_checked) are
// still checked. The
// bytes go through a shared mapping of that page, which cannot lengthen the
// file: the checked bytes compared there, the word exchanged atomically only
// if it is still the one checked. A file found shorter than keep_size after
// the store (cut short meanwhile by another program) gets its old word
// back. A file system that cannot map files, and a page that the system
// cannot give (no room for it on the device, an I/O error), get an ordinary
// write after a last look at the size and the bytes, so that a failure is
// the write's own (errno).
StoreResult store_word(UpdateFile &file, const unsigned char *checked, std::size_t checked_size,
                       std::size_t offset, const unsigned char word[2], long long keep_size);

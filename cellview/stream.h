#pragma once
// Opening the recording: a byte stream over a POSIX file.

#include <cstdio>

// Opens `name` for reading as untranslated bytes. A directory is refused
// (fopen takes one on Linux, but no byte can be read from it). On failure
// gives nullptr and sets *error to the errno code of the reason.
std::FILE *open_stream(const char *name, int *error);

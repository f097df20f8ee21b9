#pragma once
// The recording's bytes, from a POSIX file: a plain file, a pipe or a FIFO.

// Opens `name` for reading without waiting for it: a FIFO that no one
// writes to yet opens at once. A directory is refused (open takes one, but
// no byte can be read from it). Gives the descriptor, or -1 with *error set
// to the errno code of the reason.
int open_stream(const char *name, int *error);

// Gives what read_stream found when nothing came in time.
inline constexpr int STREAM_LATE = -1;

// Reads up to `size` bytes of what has come, waiting at most `wait_ms` for
// the first. Gives the count read, 0 at the end of the recording (or on a
// read error, after which nothing more can come), or STREAM_LATE.
int read_stream(int fd, unsigned char *buffer, int size, int wait_ms);

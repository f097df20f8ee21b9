#pragma once
// Recordings for the viewer's tests, benchmark and fuzz target: bytes put
// behind a descriptor, as the viewer reads a file.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>

// A file in memory holding `size` bytes, read from its first; -1 when the
// system refuses one.
inline int recording_of(const void *bytes, size_t size)
{
    int fd = memfd_create("recording", MFD_CLOEXEC);
    if (fd < 0)
        return -1;
    const char *from = static_cast<const char *>(bytes);
    while (size > 0) {
        ssize_t n = write(fd, from, size);
        if (n <= 0) {
            close(fd);
            return -1;
        }
        from += n;
        size -= static_cast<size_t>(n);
    }
    lseek(fd, 0, SEEK_SET);
    return fd;
}

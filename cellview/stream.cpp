#include "stream.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

int open_stream(const char *name, int *error)
{
    int fd = open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *error = errno;
        return -1;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        *error = errno;
    } else if (S_ISDIR(st.st_mode)) {
        *error = EISDIR;
    } else {
        return fd;
    }
    close(fd);
    return -1;
}

// The descriptor stays non-blocking, so each read waits in poll, where a
// wait can be cut short: a FIFO whose writer has not come yet polls as not
// ready (a read would say end), one whose writer has gone as hung up.
int read_stream(int fd, unsigned char *buffer, int size, int wait_ms)
{
    pollfd p = {fd, POLLIN, 0};
    int ready = poll(&p, 1, wait_ms);
    if (ready == 0 || (ready < 0 && errno == EINTR))
        return STREAM_LATE;
    ssize_t n = read(fd, buffer, static_cast<size_t>(size));
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return STREAM_LATE;
    return n > 0 ? static_cast<int>(n) : 0;
}

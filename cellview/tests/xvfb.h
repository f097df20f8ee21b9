#pragma once
// An X server of the caller's own, for the window test and benchmark:
// Xvfb picks a free display itself and tells its number on a pipe.

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <string>

// Starts Xvfb with one screen of `screen` (such as "800x600x24") and gives
// its display, ":N", or "" when it did not start within 20 seconds. *pid is
// the server's process.
inline std::string start_xvfb(const char *screen, pid_t *pid)
{
    int fds[2];
    if (pipe(fds) != 0)
        return "";
    *pid = fork();
    if (*pid == 0) {
        close(fds[0]);
        int null_fd = open("/dev/null", O_RDWR);
        dup2(null_fd, 0);
        dup2(null_fd, 1);
        dup2(null_fd, 2);
        std::string fd = std::to_string(fds[1]);
        // -noreset: by default the server starts over whenever its last
        // client leaves, and a viewer that connects meanwhile is refused.
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen, "-nolisten", "tcp",
               "-noreset", static_cast<char *>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    char c;
    while (poll(&p, 1, 20000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(fds[0]);
    return number.empty() ? "" : ":" + number;
}

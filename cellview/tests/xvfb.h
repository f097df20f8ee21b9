#pragma once
// An X server of the caller's own, for the window test and benchmark: the
// server picks a free display itself and tells its number on a pipe.

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

// Starts the server `argv` (its -displayfd argument added) and gives its
// display, ":N", or "" when it did not start within 20 seconds. *pid is
// the server's process.
inline std::string start_x_server(std::vector<std::string> argv, pid_t *pid)
{
    int fds[2];
    if (pipe(fds) != 0)
        return "";
    argv.insert(argv.begin() + 1, {"-displayfd", std::to_string(fds[1])});
    std::vector<char *> args;
    for (std::string &a : argv)
        args.push_back(a.data());
    args.push_back(nullptr);
    *pid = fork();
    if (*pid == 0) {
        close(fds[0]);
        int null_fd = open("/dev/null", O_RDWR);
        dup2(null_fd, 0);
        dup2(null_fd, 1);
        dup2(null_fd, 2);
        execvp(args[0], args.data());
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

// Starts Xvfb with one screen of `screen` (such as "800x600x24").
// -noreset: by default the server starts over whenever its last client
// leaves, and a viewer that connects meanwhile is refused.
inline std::string start_xvfb(const char *screen, pid_t *pid)
{
    return start_x_server({"Xvfb", "-screen", "0", screen, "-nolisten", "tcp", "-noreset"}, pid);
}

// Where Xorg and its dummy driver are installed (Debian's paths).
const char *const XORG = "/usr/lib/xorg/Xorg";
const char *const XORG_DUMMY = "/usr/lib/xorg/modules/drivers/dummy_drv.so";

// Starts Xorg on its dummy driver, whose outputs RandR can set as a
// desktop's monitors (Xvfb has one), with a screen of up to 8192 by 4096.
// Its configuration and log go into `dir`; it reads no input device.
inline std::string start_xorg_dummy(const std::string &dir, pid_t *pid)
{
    std::ofstream(dir + "/xorg.conf") << "Section \"ServerFlags\"\n"
                                         "  Option \"AutoAddDevices\" \"false\"\n"
                                         "  Option \"AutoEnableDevices\" \"false\"\n"
                                         "EndSection\n"
                                         "Section \"Device\"\n"
                                         "  Identifier \"dummy\"\n"
                                         "  Driver \"dummy\"\n"
                                         "  VideoRam 256000\n"
                                         "EndSection\n"
                                         "Section \"Screen\"\n"
                                         "  Identifier \"screen\"\n"
                                         "  Device \"dummy\"\n"
                                         "  DefaultDepth 24\n"
                                         "  SubSection \"Display\"\n"
                                         "    Depth 24\n"
                                         "    Virtual 8192 4096\n"
                                         "  EndSubSection\n"
                                         "EndSection\n";
    return start_x_server({XORG, "-config", dir + "/xorg.conf", "-configdir", dir, "-logfile",
                           dir + "/xorg.log", "-nolisten", "tcp", "-noreset", "-keeptty",
                           "-novtswitch"},
                          pid);
}

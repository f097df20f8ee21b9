// The built program when no display can be had: one failure line on
// standard output that says what failed, nothing on standard error, status
// 1, and no recording opened.
#include "arg_list.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#ifndef TEST_PROGRAM
#error "TEST_PROGRAM must name the built cellview"
#endif

namespace {

struct Outcome {
    std::string out, err;
    int status = -1;
};

struct Variable {
    const char *name, *value;
};

// Runs cellview in an empty directory with no display variables but
// `environment`, its standard output and error being pipes.
Outcome run_with(const std::vector<Variable> &environment)
{
    char dir[] = "/tmp/cellview-start-XXXXXX";
    Outcome run;
    if (!mkdtemp(dir))
        return run;
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0)
        return run;
    std::vector<std::string> words = {TEST_PROGRAM};
    std::vector<char *> argv = arg_list(words);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        close(out[0]);
        close(err[0]);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("SDL_VIDEODRIVER");
        unsetenv("XDG_RUNTIME_DIR");
        for (const Variable &v : environment)
            setenv(v.name, v.value, 1);
        if (chdir(dir) != 0)
            _exit(120);
        execv(argv[0], argv.data());
        _exit(121);
    }
    close(out[1]);
    close(err[1]);
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string *into[2] = {&run.out, &run.err};
    int open_ends = 2;
    // A viewer that did start would wait for a key: give up after 30 s.
    while (open_ends > 0 && poll(fds, 2, 30000) > 0) {
        for (int k = 0; k < 2; k++) {
            if (fds[k].fd < 0 || !(fds[k].revents & (POLLIN | POLLHUP)))
                continue;
            char buf[512];
            ssize_t n = read(fds[k].fd, buf, sizeof buf);
            if (n > 0) {
                into[k]->append(buf, n);
            } else {
                close(fds[k].fd);
                fds[k].fd = -1;
                open_ends--;
            }
        }
    }
    if (open_ends > 0)
        kill(pid, SIGKILL);
    for (pollfd &p : fds)
        if (p.fd >= 0)
            close(p.fd);
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    rmdir(dir);
    return run;
}

// No X server listens on display 31999, and /tmp holds no Wayland socket
// called "no-such-wayland".
TEST(StartFailure, OneLineOnStandardOutputSaysWhatFailed)
{
    const struct {
        std::vector<Variable> environment;
        std::string says;
    } cases[] = {
        {{}, "neither DISPLAY nor WAYLAND_DISPLAY is set"},
        {{{"DISPLAY", ":31999"}}, "cannot open display \":31999\""},
        {{{"WAYLAND_DISPLAY", "no-such-wayland"}},
         "cannot connect to Wayland display \"no-such-wayland\": XDG_RUNTIME_DIR is not set"},
        {{{"WAYLAND_DISPLAY", "no-such-wayland"}, {"XDG_RUNTIME_DIR", "/tmp"}},
         "cannot connect to Wayland display \"no-such-wayland\""},
        {{{"DISPLAY", ":31999"},
          {"WAYLAND_DISPLAY", "no-such-wayland"},
          {"XDG_RUNTIME_DIR", "/tmp"}},
         "cannot open display \":31999\"; cannot connect to Wayland display \"no-such-wayland\""},
        // Values that would send escape sequences to the terminal are shown escaped.
        {{{"DISPLAY", ":3\x1b]0;x\a\x1b[2J"}}, "cannot open display \":3^[]0;x^G^[[2J\""},
        {{{"WAYLAND_DISPLAY", "w\x1b[2J\xff"}, {"XDG_RUNTIME_DIR", "/tmp"}},
         "cannot connect to Wayland display \"w^[[2J\\xFF\""},
        {{{"SDL_VIDEODRIVER", "x\x1b[2J"}}, "x^[[2J not available"},
    };
    for (const auto &c : cases) {
        Outcome run = run_with(c.environment);
        EXPECT_EQ(run.status, 1) << c.says;
        // No "out.bin" is there: had the viewer tried to open it, it would say so.
        EXPECT_EQ(run.out, " Graphics System Error: " + c.says + "\n");
        EXPECT_EQ(run.err, "") << c.says;
    }
}

} // namespace

// cellrun as a user runs it: the built program in a pseudo-terminal of 80
// by 25, under a small job-control shell of the test's own, and the screen
// read back by applying what it sends.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "console.h"
#include "lattice.h"
#include "pty_screen.h"
#include "random.h"
#include "run.h"

namespace {

// What the shell reports: the program's pid, each stop, and its end.
struct Report {
    char kind; // 'P' pid, 'S' stopped, 'E' ended
    int value; // the pid, or the wait status
};

// The shell: a session of its own on the terminal, the program in a process
// group of its own in the foreground, as a login shell would run it (and so
// that Ctrl-Z can stop it: a group without such a parent is never stopped).
[[noreturn]] void run_shell(int slave, int report, const std::vector<std::string> &args)
{
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    struct rlimit no_core = {0, 0}; // Ctrl-\ would leave a core file behind
    setrlimit(RLIMIT_CORE, &no_core);
    pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        signal(SIGTTOU, SIG_IGN);
        tcsetpgrp(slave, getpid());
        signal(SIGTTOU, SIG_DFL);
        dup2(slave, 0);
        dup2(slave, 1);
        dup2(slave, 2);
        close(slave);
        close(report);
        std::vector<char *> argv;
        for (const std::string &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv(CELLRUN_PATH, argv.data());
        _exit(127);
    }
    setpgid(pid, pid);
    Report r = {'P', pid};
    (void)!write(report, &r, sizeof r);
    for (;;) {
        int status;
        if (waitpid(pid, &status, WUNTRACED) < 0)
            _exit(1);
        r = {WIFSTOPPED(status) ? 'S' : 'E', status};
        (void)!write(report, &r, sizeof r);
        if (r.kind == 'E')
            _exit(0);
    }
}

struct PtyRun {
    int master = -1, slave = -1, report = -1;
    pid_t shell = -1, program = -1;
    struct termios before;
    PtyScreen screen;
    std::string bytes; // everything the program sent
    int status = -1;   // its wait status once it ended
    bool stopped = false;

    explicit PtyRun(const std::string &typed_first = "")
    {
        struct winsize ws = {25, 80, 0, 0};
        if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0)
            ADD_FAILURE() << "openpty: " << strerror(errno);
        tcgetattr(slave, &before);
        // Typed before the program starts: the terminal holds it as half a
        // line. It reaches the line discipline a moment after the write; its
        // echo tells when, and shows on the screen as it would.
        if (typed_first.empty())
            return;
        if (write(master, typed_first.data(), typed_first.size()) < 0)
            ADD_FAILURE() << "cannot type";
        std::string echo;
        char buf[256];
        struct pollfd p = {master, POLLIN, 0};
        while (echo.size() < typed_first.size() && poll(&p, 1, 10000) == 1) {
            ssize_t n = read(master, buf, sizeof buf);
            if (n <= 0)
                break;
            echo.append(buf, (size_t)n);
        }
        EXPECT_EQ(echo, typed_first);
        screen.feed(echo);
    }

    void start(const std::vector<std::string> &args)
    {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        shell = fork();
        ASSERT_GE(shell, 0);
        if (shell == 0) {
            close(master);
            close(fds[0]);
            run_shell(slave, fds[1], args);
        }
        close(fds[1]);
        report = fds[0];
        Report r;
        ASSERT_EQ(read(report, &r, sizeof r), (ssize_t)sizeof r);
        ASSERT_EQ(r.kind, 'P');
        program = r.value;
    }

    ~PtyRun()
    {
        if (status < 0 && program > 0) {
            kill(program, SIGKILL);
            kill(program, SIGCONT);
        }
        if (shell > 0)
            waitpid(shell, nullptr, 0);
        close(master);
        close(slave);
        close(report);
    }

    // Reads what the program sends and what the shell reports until `done`
    // holds; false when a generous time passed without it.
    bool pump_until(const std::function<bool()> &done)
    {
        auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done()) {
            if (std::chrono::steady_clock::now() > give_up)
                return false;
            struct pollfd p[2] = {{master, POLLIN, 0}, {report, POLLIN, 0}};
            if (poll(p, 2, 100) <= 0)
                continue;
            if (p[0].revents & POLLIN) {
                char buf[4096];
                ssize_t n = read(master, buf, sizeof buf);
                if (n > 0) {
                    bytes.append(buf, (size_t)n);
                    screen.feed(std::string(buf, (size_t)n));
                }
            } else if (p[1].revents & (POLLIN | POLLHUP)) {
                Report r;
                if (read(report, &r, sizeof r) != (ssize_t)sizeof r)
                    return done();
                if (r.kind == 'S')
                    stopped = true;
                if (r.kind == 'E')
                    status = r.value;
            }
        }
        return true;
    }

    // The program ended and all it sent has been read.
    bool finish()
    {
        if (!pump_until([&] { return status >= 0; }))
            return false;
        struct pollfd p = {master, POLLIN, 0};
        char buf[4096];
        ssize_t n;
        while (poll(&p, 1, 0) == 1 && (n = read(master, buf, sizeof buf)) > 0) {
            bytes.append(buf, (size_t)n);
            screen.feed(std::string(buf, (size_t)n));
        }
        return true;
    }

    void type(const std::string &keys)
    {
        ASSERT_EQ(write(master, keys.data(), keys.size()), (ssize_t)keys.size());
    }

    // The program has shown step `step` or a later one. Once the test stops
    // reading, the program soon waits on a full terminal: it cannot run
    // to its end meanwhile, however slowly the test goes on.
    bool shown_step(int step)
    {
        int t = -1;
        return sscanf(screen.line(1).c_str(), "Result at T=%d", &t) == 1 && t >= step;
    }

    void expect_modes_as_before()
    {
        struct termios now;
        ASSERT_EQ(tcgetattr(slave, &now), 0);
        EXPECT_EQ(now.c_lflag, before.c_lflag);
        EXPECT_EQ(now.c_iflag, before.c_iflag);
        EXPECT_EQ(now.c_oflag, before.c_oflag);
        EXPECT_EQ(now.c_cc[VMIN], before.c_cc[VMIN]);
        EXPECT_EQ(now.c_cc[VTIME], before.c_cc[VTIME]);
    }
};

// The same run drawn on the memory face, in this process.
std::vector<std::string> in_memory(std::vector<std::string> args)
{
    random_reset();
    lattice_reset();
    console_open_memory(' ');
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    cellrun_main((int)args.size(), argv.data());
    std::vector<std::string> lines;
    for (int row = 1; row <= CONSOLE_ROWS; row++)
        lines.push_back(console_line(row));
    return lines;
}

// The run's last picture as the terminal shows it: the line end at the end
// of the run pushed the top row off a terminal of 25 rows.
std::vector<std::string> final_picture(const PtyRun &run)
{
    std::vector<std::string> lines = run.screen.scrolled;
    for (int row = 1; row <= 25; row++)
        lines.push_back(run.screen.line(row));
    return lines;
}

} // namespace

TEST(PtyRun, TheLastPictureIsTheMemoryRenderingAndThePromptGoesBelow)
{
    const std::vector<std::string> args = {"cellrun", "0.5", "0.3", "5"};
    PtyRun run;
    run.start(args);
    ASSERT_TRUE(run.finish());
    ASSERT_TRUE(WIFEXITED(run.status));
    EXPECT_EQ(WEXITSTATUS(run.status), 0);
    EXPECT_EQ(run.screen.unknown, "");

    std::vector<std::string> want = in_memory(args);
    EXPECT_EQ(want[0].substr(0, 15), "Result at T=  4");
    want.push_back(std::string(80, ' ')); // the row the prompt starts on
    EXPECT_EQ(final_picture(run), want);
    EXPECT_EQ(run.screen.row, 25);
    EXPECT_EQ(run.screen.col, 1);
    run.expect_modes_as_before();
}

TEST(PtyRun, AKeyTypedBeforeTheFirstStepLeavesStepZeroAndStaysForTheShell)
{
    PtyRun run("x");
    run.start({"cellrun"});
    ASSERT_TRUE(run.finish());
    ASSERT_TRUE(WIFEXITED(run.status));
    EXPECT_EQ(WEXITSTATUS(run.status), 0);

    std::vector<std::string> want = in_memory({"cellrun", "0.5", "0.3", "1"});
    want.push_back(std::string(80, ' '));
    EXPECT_EQ(final_picture(run), want);
    run.expect_modes_as_before();
    // The shell reads it next.
    fcntl(run.slave, F_SETFL, O_NONBLOCK);
    char c = 0;
    EXPECT_EQ(read(run.slave, &c, 1), 1);
    EXPECT_EQ(c, 'x');
}

TEST(PtyRun, EndedBySignalsTheModesAreRestoredAndTheSignalIsSeen)
{
    struct Case {
        const char *what;
        int sig;
        bool typed;
    };
    const Case cases[] = {
        {"Ctrl-C", SIGINT, true},
        {"Ctrl-\\", SIGQUIT, true},
        {"SIGTERM", SIGTERM, false},
        {"SIGHUP", SIGHUP, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        PtyRun run;
        run.start({"cellrun", "0.5", "0.3", "32000"});
        ASSERT_TRUE(run.pump_until([&] { return run.shown_step(3); }));
        if (c.typed)
            run.type(c.sig == SIGINT ? "\x03" : "\x1c");
        else
            kill(run.program, c.sig);
        ASSERT_TRUE(run.finish());
        ASSERT_TRUE(WIFSIGNALED(run.status));
        EXPECT_EQ(WTERMSIG(run.status), c.sig);
        run.expect_modes_as_before();
    }
}

TEST(PtyRun, CtrlZRestoresTheModesAndResumingSetsThemAndRedrawsWhole)
{
    PtyRun run;
    run.start({"cellrun", "0.5", "0.3", "32000"});
    ASSERT_TRUE(run.pump_until([&] { return run.shown_step(2); }));
    run.type("\x1a");
    ASSERT_TRUE(run.pump_until([&] { return run.stopped; }));
    run.expect_modes_as_before();

    // Meanwhile something else drew over the screen.
    run.screen = PtyScreen('~');
    kill(run.program, SIGCONT);
    struct termios now;
    ASSERT_TRUE(run.pump_until([&] {
        return tcgetattr(run.slave, &now) == 0 && (now.c_lflag & ICANON) == 0 &&
               run.screen.line(25) == std::string(77, ' ') + "~~~";
    }));
    EXPECT_EQ(now.c_lflag & ECHO, 0u);
    for (int row = 2; row <= 24; row++)
        EXPECT_EQ(run.screen.line(row).find('~'), 77u) << "row " << row;

    run.type("\x03");
    ASSERT_TRUE(run.finish());
    EXPECT_TRUE(WIFSIGNALED(run.status));
    run.expect_modes_as_before();
}

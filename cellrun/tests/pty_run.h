#pragma once
// The harness of the pseudo-terminal tests: the built program in a
// pseudo-terminal, under a small job-control shell of the test's own, the
// screen read back by applying what it sends, and the same run drawn on the
// memory face to hold it against.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "arg_list.h"
#include "console_testing.h"
#include "pty_screen.h"
#include "run.h"

#ifndef TEST_PROGRAM
#error "TEST_PROGRAM must name the built cellrun"
#endif

// What the shell reports: the program's pid, each stop, and its end.
struct Report {
    char kind; // 'P' pid, 'S' stopped, 'E' ended
    int value; // the pid, or the wait status
};

// The shell: a session of its own on the terminal, the program in a process
// group of its own in the foreground, as a login shell would run it (and so
// that Ctrl-Z can stop it: a group without such a parent is never stopped).
// Once the program stops, the shell takes the terminal back and waits for
// a command: 'F' gives the program the terminal and continues it (fg), 'B'
// only continues it (bg). TERM is set as `term` says, or unset where it
// holds nothing.
[[noreturn]] inline void run_shell(int slave, int out, int report, int command,
                                   const std::vector<std::string> &args,
                                   const std::optional<std::string> &term,
                                   const std::vector<int> &ignored, const std::vector<int> &blocked)
{
    if (term)
        setenv("TERM", term->c_str(), 1);
    else
        unsetenv("TERM");
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    struct rlimit no_core = {0, 0}; // Ctrl-\ would leave a core file behind
    setrlimit(RLIMIT_CORE, &no_core);
    pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        // As an interactive shell starts a job: Ctrl-C and Ctrl-\ at their
        // defaults, even where the tests run in a script's background.
        signal(SIGINT, SIG_DFL);
        signal(SIGQUIT, SIG_DFL);
        signal(SIGTTOU, SIG_IGN);
        tcsetpgrp(slave, getpid());
        signal(SIGTTOU, SIG_DFL);
        for (int sig : ignored)
            signal(sig, SIG_IGN);
        sigset_t mask;
        sigemptyset(&mask);
        for (int sig : blocked)
            sigaddset(&mask, sig);
        sigprocmask(SIG_BLOCK, &mask, nullptr);
        dup2(slave, 0);
        dup2(out >= 0 ? out : slave, 1);
        dup2(slave, 2);
        close(slave);
        if (out >= 0)
            close(out);
        close(report);
        close(command);
        execv(TEST_PROGRAM, arg_list(args).data());
        _exit(127);
    }
    setpgid(pid, pid);
    signal(SIGTTOU, SIG_IGN); // a shell sets the terminal's group from the background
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
        tcsetpgrp(slave, getpgrp());
        char c = 0;
        if (read(command, &c, 1) == 1 && c == 'F')
            tcsetpgrp(slave, pid);
        kill(-pid, SIGCONT);
    }
}

// What /proc tells of a process: its state ('T' stopped, 'Z' ended and
// not yet reaped), its parent, its group and its session. State 0 when it
// is gone.
struct ProcStat {
    char state = 0;
    pid_t parent = 0, group = 0, session = 0;
};

inline ProcStat proc_stat(pid_t pid)
{
    ProcStat s;
    char text[1024] = "";
    if (FILE *f = fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r")) {
        if (!fgets(text, sizeof text, f))
            text[0] = '\0';
        fclose(f);
    }
    // The command's name, in parentheses, may hold anything but the last ')'.
    const char *after = strrchr(text, ')');
    if (!after || sscanf(after + 1, " %c %d %d %d", &s.state, &s.parent, &s.group, &s.session) != 4)
        return ProcStat{};
    return s;
}

inline std::string link_of(const std::string &path)
{
    char target[4096];
    ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
    return n > 0 ? std::string(target, (size_t)n) : "";
}

// The arguments a process was started with, each ended by a zero.
inline std::string cmdline_of(pid_t pid)
{
    std::string text;
    if (FILE *f = fopen(("/proc/" + std::to_string(pid) + "/cmdline").c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0)
            text.append(buf, n);
        fclose(f);
    }
    return text;
}

// The processes that /proc lists.
inline std::vector<pid_t> all_pids()
{
    std::vector<pid_t> pids;
    if (DIR *d = opendir("/proc")) {
        while (dirent *e = readdir(d))
            if (pid_t pid = (pid_t)atoi(e->d_name); pid > 0)
                pids.push_back(pid);
        closedir(d);
    }
    return pids;
}

struct PtyRun {
    int master = -1, slave = -1, report = -1, command = -1;
    pid_t shell = -1, program = -1;
    bool real_shell = false; // a shell of the system's, which reports nothing: /proc tells
    struct termios before;
    PtyScreen screen;
    std::string bytes; // everything the program sent
    int status = -1;   // its wait status once it ended
    bool stopped = false;
    int stop_signal = 0;       // of the last stop
    bool report_ended = false; // the shell said all it had to say
    // The program's TERM, not the tester's: a terminal that moves its
    // cursor unless a test says otherwise.
    std::optional<std::string> term = "xterm";
    std::vector<int> ignored; // signals the program starts with ignored, as under nohup
    std::vector<int>
        blocked; // signals the program starts with blocked, as a supervisor may leave them

    explicit PtyRun(int rows = 25, int cols = 80) : screen(' ', rows, cols)
    {
        struct winsize ws = {(unsigned short)rows, (unsigned short)cols, 0, 0};
        if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0)
            ADD_FAILURE() << "openpty: " << strerror(errno);
        tcgetattr(slave, &before);
    }

    // Typed before the program starts: the terminal holds it as half a
    // line. It reaches the line discipline a moment after the write; its
    // echo tells when, and shows on the screen as it would.
    void type_first(const std::string &keys)
    {
        if (write(master, keys.data(), keys.size()) < 0)
            ADD_FAILURE() << "cannot type";
        std::string echo;
        char buf[256];
        struct pollfd p = {master, POLLIN, 0};
        while (echo.size() < keys.size() && poll(&p, 1, 10000) == 1) {
            ssize_t n = read(master, buf, sizeof buf);
            if (n <= 0)
                break;
            echo.append(buf, (size_t)n);
        }
        EXPECT_EQ(echo, keys);
        screen.feed(echo);
    }

    // The window takes a new size. The terminal re-wraps what it shows into
    // it, so anything may stand anywhere: `fill` everywhere, here.
    void resize(int rows, int cols, char fill)
    {
        screen = PtyScreen(fill, rows, cols);
        struct winsize ws = {(unsigned short)rows, (unsigned short)cols, 0, 0};
        ASSERT_EQ(ioctl(master, TIOCSWINSZ, &ws), 0);
    }

    // Standard input and error are the terminal, and so is standard output
    // unless `out` names another descriptor.
    void start(const std::vector<std::string> &args, int out = -1)
    {
        int fds[2], commands[2];
        ASSERT_EQ(pipe(fds), 0);
        ASSERT_EQ(pipe(commands), 0);
        shell = fork();
        ASSERT_GE(shell, 0);
        if (shell == 0) {
            close(master);
            close(fds[0]);
            close(commands[1]);
            run_shell(slave, out, fds[1], commands[0], args, term, ignored, blocked);
        }
        close(fds[1]);
        close(commands[0]);
        report = fds[0];
        command = commands[1];
        Report r;
        ASSERT_EQ(read(report, &r, sizeof r), (ssize_t)sizeof r);
        ASSERT_EQ(r.kind, 'P');
        program = r.value;
    }

    // A shell of the system's, interactive on the terminal as a user's is,
    // and the program's command line typed at it: `args` after the shell's
    // own words in `before` (none, or "dash -c '"), then `after`; the
    // program by the variable CELLRUN, its path. The
    // program is the process of the shell's session started with those
    // arguments (under an emulator, the emulator's process that runs it).
    // Its stops and its end are seen in /proc, the shell telling nothing.
    void start_in_shell(const std::vector<std::string> &shell_args, const std::string &before,
                        const std::vector<std::string> &args, const std::string &after)
    {
        std::string line = before + "\"$CELLRUN\"", tail; // whatever its path holds
        for (size_t i = 1; i < args.size(); i++) {
            line += " " + args[i];
            tail += args[i] + '\0';
        }
        line += after;
        real_shell = true;
        shell = fork();
        ASSERT_GE(shell, 0);
        if (shell == 0) {
            close(master);
            setsid();
            ioctl(slave, TIOCSCTTY, 0);
            setenv("TERM", term ? term->c_str() : "xterm", 1);
            setenv("PS1", "$ ", 1);
            setenv("CELLRUN", TEST_PROGRAM, 1);
            unsetenv("ENV");
            const int job_signals[] = {SIGINT, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU};
            for (int sig : job_signals)
                signal(sig, SIG_DFL);
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            for (int fd = 0; fd < 3; fd++)
                dup2(slave, fd);
            close(slave);
            execvp(shell_args[0].c_str(), arg_list(shell_args).data());
            _exit(127);
        }
        type(line + "\n");
        ASSERT_TRUE(pump_until([&] {
            for (pid_t pid : all_pids())
                if (pid != shell && proc_stat(pid).session == shell &&
                    cmdline_of(pid).ends_with(std::string(1, '\0') + tail))
                    program = pid;
            return program > 0;
        })) << "the shell started no " TEST_PROGRAM;
    }

    // Stopped, as /proc shows it.
    bool is_stopped() const
    {
        return proc_stat(program).state == 'T';
    }

    // The program has ended: gone, or not yet reaped.
    bool gone() const
    {
        char state = proc_stat(program).state;
        return state == 0 || state == 'Z';
    }

    // What the program has left behind it: its children, ended or not, and
    // any process outside the run's session that writes to its terminal.
    std::vector<pid_t> left_behind() const
    {
        std::vector<pid_t> left;
        std::string terminal = ttyname(slave) ? ttyname(slave) : "";
        for (pid_t pid : all_pids()) {
            if (pid == program)
                continue;
            ProcStat s = proc_stat(pid);
            if (s.parent == program ||
                (s.session != shell &&
                 link_of("/proc/" + std::to_string(pid) + "/fd/1") == terminal))
                left.push_back(pid);
        }
        return left;
    }

    ~PtyRun()
    {
        // Only a process of the run's own session: the program may have
        // ended long ago.
        if (status < 0 && program > 0 && proc_stat(program).session == shell) {
            kill(program, SIGKILL);
            kill(program, SIGCONT);
        }
        if (real_shell && shell > 0)
            kill(shell, SIGKILL);
        close(command); // a shell waiting for one goes on
        if (shell > 0)
            waitpid(shell, nullptr, 0);
        close(master);
        close(slave);
        close(report);
    }

    // Reads what the program sends (unless the terminal does not read) and
    // what the shell reports until `done` holds; false when a generous time
    // passed without it.
    bool pump_until(const std::function<bool()> &done, bool terminal_reads = true)
    {
        auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done()) {
            if (std::chrono::steady_clock::now() > give_up)
                return false;
            struct pollfd p[2] = {{terminal_reads ? master : -1, POLLIN, 0},
                                  {report_ended ? -1 : report, POLLIN, 0}};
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
                // The shell has ended; what the program left may still come.
                if (read(report, &r, sizeof r) != (ssize_t)sizeof r) {
                    report_ended = true;
                    if (!terminal_reads)
                        return done();
                    continue;
                }
                if (r.kind == 'S') {
                    stopped = true;
                    stop_signal = WSTOPSIG(r.value);
                }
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

    // The program waits in a write to the terminal, which takes no more: in
    // the write system call, or, under an emulator whose own calls /proc
    // shows, asleep where a terminal's write waits (cellrun never reads
    // the terminal while it runs).
    bool blocked_in_write() const
    {
        std::string proc = "/proc/" + std::to_string(program);
        long number = -1;
        char where[64] = "";
        if (FILE *f = fopen((proc + "/syscall").c_str(), "r")) {
            if (fscanf(f, "%ld", &number) != 1)
                number = -1;
            fclose(f);
        }
        if (FILE *f = fopen((proc + "/wchan").c_str(), "r")) {
            if (!fgets(where, sizeof where, f))
                where[0] = '\0';
            fclose(f);
        }
        return number == SYS_write || strcmp(where, "wait_woken") == 0;
    }

    // The stopped program continued as the shell's fg or bg would.
    void fg()
    {
        stopped = false;
        ASSERT_EQ(write(command, "F", 1), 1);
    }
    void bg()
    {
        stopped = false;
        ASSERT_EQ(write(command, "B", 1), 1);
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
inline std::vector<std::string> in_memory(const std::vector<std::string> &args)
{
    console_open_memory(' ');
    cellrun_main((int)args.size(), arg_list(args).data());
    std::vector<std::string> lines;
    for (int row = 1; row <= CONSOLE_ROWS; row++)
        lines.push_back(console_line(row));
    return lines;
}

// The terminal shows the picture of the step in its header, every cell of
// it that the terminal has room for as the memory face draws that step.
inline bool shows_whole_step(const PtyScreen &screen, const char *p1, const char *p2)
{
    int t = -1;
    if (sscanf(screen.line(1).c_str(), "Result at T=%d", &t) != 1)
        return false;
    return screen.cell == screen.fit(in_memory({"cellrun", p1, p2, std::to_string(t + 1)}));
}

inline double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

#include "fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <locale.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <pty.h>
#include <signal.h>
#include <sstream>
#include <sched.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

TempDir::TempDir(bool reachable_by_all)
{
    // The caller's TMPDIR may lie below a folder that other users cannot enter, so it is passed
    // over when all must reach the directory. An empty TMPDIR counts as unset.
    const char *base = reachable_by_all ? nullptr : std::getenv("TMPDIR");
    std::string tmpl =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/animrate-test-XXXXXX";
    // mkdtemp replaces the X's inside tmpl, so tmpl holds the real name afterwards. It creates the
    // directory with mode 0700, hence the chmod for other users.
    if (mkdtemp(tmpl.data()) == nullptr)
        ADD_FAILURE() << "mkdtemp failed for " << tmpl;
    else if (reachable_by_all && chmod(tmpl.c_str(), 0755) != 0)
        ADD_FAILURE() << "cannot open " << tmpl << " to all: " << std::strerror(errno);
    path = tmpl;
}

TempDir::~TempDir()
{
    // With an error code remove_all reports a failure there instead of throwing, which in a
    // destructor would end the whole test process.
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

// Fills the file with a running pattern, so that a byte changed by mistake shows in a comparison:
// byte 100 is 703 mod 256, or 0xBF. The size must be at least 20, because bytes 4, 5 and 16 to 19
// are set unchecked.
Bytes flic(unsigned type, std::uint32_t speed, std::size_t size)
{
    Bytes b(size);
    for (std::size_t i = 0; i < size; ++i)
        b[i] = static_cast<unsigned char>(i * 7 + 3);
    b[4] = type & 0xFF;
    b[5] = type >> 8;
    // All four bytes are stored, low byte first: 0x00030005 becomes 05 00 03 00. speed_word then
    // reads 5, and the 3 above it shows whether an update touched more than two bytes.
    for (int k = 0; k < 4; ++k)
        b[16 + k] = static_cast<unsigned char>(speed >> (8 * k));
    return b;
}

// The start must not be longer than size, since the copy does not check for the end of b.
Bytes starting_with(const Bytes &start, unsigned char fill, std::size_t size)
{
    Bytes b(size, fill);
    std::copy(start.begin(), start.end(), b.begin());
    return b;
}

void write_file(const std::string &path, const Bytes &bytes)
{
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char *>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
    EXPECT_TRUE(f.good()) << "cannot write " << path;
}

// A file that cannot be opened gives empty bytes and no test failure, the same as an empty file.
Bytes read_file(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void set_odd_times(const std::string &path, long seconds, long nanoseconds)
{
    // The access time comes first, and the modification time is 1000 seconds and 1 nanosecond
    // later, so that swapped times are noticed: 1'600'000'000 and 7 give a modification time of
    // 1'600'001'000 and 8. The nanoseconds may be at most 999'999'998, or the second value is out
    // of range.
    timespec t[2] = {{seconds, nanoseconds}, {seconds + 1000, nanoseconds + 1}};
    EXPECT_EQ(utimensat(AT_FDCWD, path.c_str(), t, 0), 0) << path;
}

namespace {

struct stat stat_of(const std::string &path)
{
    // Zeroed, so that after a failed stat the callers get times of 0 and not random ones. stat
    // follows symbolic links, so the times are those of the target.
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    return st;
}

} // namespace

timespec access_time(const std::string &path)
{
    return stat_of(path).st_atim;
}
timespec modify_time(const std::string &path)
{
    return stat_of(path).st_mtim;
}

timespec change_time(const std::string &path)
{
    return stat_of(path).st_ctim;
}

// Returns once a new change to the file would get a later change time than the present one.
// Without the wait, two changes within one clock tick carry the same stamp and a test could not
// tell them apart.
void wait_past_change_time(const std::string &path)
{
    timespec changed = change_time(path);
    // The kernel stamps changes from its coarse clock, which ticks every few milliseconds.
    for (;;) {
        timespec now{};
        clock_gettime(CLOCK_REALTIME_COARSE, &now);
        if (now.tv_sec > changed.tv_sec ||
            (now.tv_sec == changed.tv_sec && now.tv_nsec > changed.tv_nsec))
            return;
        timespec pause{0, 1'000'000};
        nanosleep(&pause, nullptr);
    }
}

bool same_time(const timespec &a, const timespec &b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

unsigned speed_word(const Bytes &file)
{
    // A file too short to hold the word gives 0, just like a stored speed of 0.
    return file.size() < 18 ? 0 : file[16] | (file[17] << 8);
}

std::string clip(int i)
{
    char name[32];
    // The zero padding makes the order by name equal the order by number up to 999: clip009.fli
    // comes before clip010.fli, while clip10.fli would come before clip9.fli.
    std::snprintf(name, sizeof name, "clip%03d.fli", i);
    return name;
}

// Returns an empty text on success, otherwise the reason.
std::string make_socket(const std::string &path)
{
    int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // A path as long as sun_path is refused too, as it would leave no room for the closing null
    // byte, which comes from the zeroed addr.
    if (path.size() >= sizeof addr.sun_path) {
        close(sock);
        return "path too long for a socket";
    }
    path.copy(addr.sun_path, path.size());
    bool bound = bind(sock, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
    // The text is made before close, which may change errno.
    std::string why = bound ? "" : std::string("bind: ") + std::strerror(errno);
    close(sock); // the name stays
    return why;
}

namespace {

// Lets a function stand as the body of a test, so that register_test can add tests at run time,
// for instance one for each row of a table.
class TableCase : public ::testing::Test {
  public:
    explicit TableCase(std::function<void()> body) : body_(std::move(body)) {}
    void TestBody() override
    {
        body_();
    }

  private:
    std::function<void()> body_;
};

} // namespace

// Must be called before RUN_ALL_TESTS. The body is copied into the factory, so it may outlive the
// caller's function object, but anything it refers to must still exist when the test runs. The
// factory's return type makes ::testing::Test the fixture class, so the suite name cannot be
// shared with tests that use another fixture.
void register_test(const char *suite, const std::string &name, const char *file, int line,
                   std::function<void()> body)
{
    ::testing::RegisterTest(suite, name.c_str(), nullptr, nullptr, file, line,
                            [body]() -> ::testing::Test * { return new TableCase(body); });
}

// Different words can give the same name: "a-b" and "a b" both become a_b.
std::string test_name(const std::string &words)
{
    std::string name = words;
    // The cast is needed because isalnum is undefined for negative values, which a plain char
    // above 127 may have.
    for (char &c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

// The pointers lead into the strings of words, which must therefore stay alive and unchanged until
// the exec call. The null at the end is what tells execv where the list stops.
std::vector<char *> argument_list(std::vector<std::string> &words)
{
    std::vector<char *> list;
    for (std::string &w : words)
        list.push_back(w.data());
    list.push_back(nullptr);
    return list;
}

namespace {

// The program as the tests start it.
std::string built_program()
{
    return TEST_PROGRAM;
}

// A copy of the program in a directory that every user may reach, made once:
// the build may lie in a folder that others cannot enter.
const std::string &program_for_all()
{
    // Children leave through exec or _exit, which run no destructors, so only the test process
    // itself removes this directory.
    static TempDir dir(true);
    static std::string copy = [] {
        std::string path = dir / "ANIMRATE";
        std::error_code error;
        std::filesystem::copy_file(built_program(), path, error);
        if (error || chmod(path.c_str(), 0755) != 0)
            ADD_FAILURE() << "cannot copy the program to " << path << ": " << error.message();
        return path;
    }();
    return copy;
}

bool install_filter(sock_filter *code, std::size_t size)
{
    sock_fprog program{static_cast<unsigned short>(size), code};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// Where the low 32 bits of a system call's argument are in seccomp's data.
constexpr std::uint32_t low_word_of_argument(int k)
{
    std::uint32_t at = offsetof(seccomp_data, args) + k * sizeof(std::uint64_t);
    return __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? at : at + 4;
}

// The seccomp filter that makes the system call that maps files fail with
// error for a shared mapping, the fourth argument's flags, only: the
// loader's are private.
bool fail_shared_maps(int error)
{
    sock_filter code[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(map_call), 0, 2),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, low_word_of_argument(3)),
        BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, MAP_SHARED, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | static_cast<std::uint32_t>(error)),
    };
    return install_filter(code, std::size(code));
}

// The seccomp filter that makes one system call fail with error; a read
// (pread64) only where its count, the third argument, is at most 128 bytes:
// a header's read, not the loader's.
bool fail_call(long number, int error)
{
    if (number == map_call)
        return fail_shared_maps(error);
    constexpr std::uint32_t low = low_word_of_argument(2);
    constexpr std::uint32_t high = low ^ 4;
    const sock_filter load_count = BPF_STMT(BPF_LD | BPF_W | BPF_ABS, high);
    const sock_filter to_failure = BPF_JUMP(BPF_JMP | BPF_JA, 4, 0, 0);
    const sock_filter load_count_or_fail = number == SYS_pread64 ? load_count : to_failure;
    sock_filter code[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(number), 0, 4),
        load_count_or_fail,
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0, 0, 2),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, low),
        BPF_JUMP(BPF_JMP | BPF_JGT | BPF_K, 128, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | static_cast<std::uint32_t>(error)),
    };
    return install_filter(code, std::size(code));
}

// In the child: everything but the output, then the program itself.
[[noreturn]] void start_program(const std::string &program, const std::string &dir,
                                const std::vector<std::string> &args, const Launch &launch)
{
    std::vector<std::string> words = {program};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char *> argv = argument_list(words);
    int null_in = open("/dev/null", O_RDONLY);
    dup2(null_in, 0);
    if (chdir(dir.c_str()) != 0)
        _exit(127);
    setenv("LC_ALL", launch.locale.c_str(), 1);
    if (!launch.locale_path.empty())
        setenv("LOCPATH", launch.locale_path.c_str(), 1);
    // As from a shell: a closed pipe would end the program unless it says otherwise.
    signal(SIGPIPE, SIG_DFL);
    alarm(60); // a guard against a program that hangs (say, on a FIFO), not a measure of speed
    if (launch.as_nobody &&
        (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
        _exit(126);
    if (launch.failing_call >= 0 && !fail_call(launch.failing_call, launch.failing_error))
        _exit(125);
    for (int fd : launch.closed)
        close(fd);
    sigset_t blocked;
    sigemptyset(&blocked);
    for (int sig : launch.blocked)
        sigaddset(&blocked, sig);
    sigprocmask(SIG_BLOCK, &blocked, nullptr);
    // An empty folder over the program's own /proc/PID/fd (the pid stays
    // through execv): the rest of /proc stays, which a sanitizer build reads.
    // /proc is made private, not /, which is no mount point in a plain chroot.
    std::string own_fds = "/proc/" + std::to_string(getpid()) + "/fd";
    if (launch.without_proc &&
        (unshare(CLONE_NEWNS) != 0 ||
         mount(nullptr, "/proc", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
         mount("none", own_fds.c_str(), "tmpfs", 0, nullptr) != 0))
        _exit(123);
    bool traced = launch.on_call || launch.on_return;
    if (traced) {
        // The leak checker of a sanitizer build cannot work under a tracer.
        const char *asan = std::getenv("ASAN_OPTIONS");
        std::string options = asan != nullptr ? asan : "";
        setenv("ASAN_OPTIONS", (options + (options.empty() ? "" : ":") + "detect_leaks=0").c_str(),
               1);
    }
    if (traced) {
        if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
            _exit(124);
        raise(SIGSTOP);
    }
    execv(argv[0], argv.data());
    _exit(127);
}

// Runs the traced child to its end, calling the launch's hooks at each
// system call's entry and exit.
int follow_calls(pid_t pid, const Launch &launch)
{
    Call call{};
    int status = 0;
    if (waitpid(pid, &status, 0) < 0 || !WIFSTOPPED(status)) { // its own SIGSTOP
        ADD_FAILURE() << "the program could not be traced";
        return status;
    }
    ptrace(PTRACE_SETOPTIONS, pid, nullptr,
           PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL | PTRACE_O_TRACEEXEC);
    int signal_to_pass = 0;
    for (;;) {
        ptrace(PTRACE_SYSCALL, pid, nullptr, signal_to_pass);
        if (waitpid(pid, &status, 0) < 0 || WIFEXITED(status) || WIFSIGNALED(status))
            return status;
        signal_to_pass = 0;
        int stop = WSTOPSIG(status);
        if (stop == (SIGTRAP | 0x80)) {
            __ptrace_syscall_info info{};
            ptrace(PTRACE_GET_SYSCALL_INFO, pid, sizeof info, &info);
            if (info.op == PTRACE_SYSCALL_INFO_ENTRY) {
                call = Call{static_cast<long>(info.entry.nr), {}};
                std::copy(std::begin(info.entry.args), std::end(info.entry.args), call.args);
                if (launch.on_call)
                    launch.on_call(call);
            } else if (info.op == PTRACE_SYSCALL_INFO_EXIT && launch.on_return) {
                launch.on_return(call, static_cast<long>(info.exit.rval));
                if (launch.detach_after && launch.detach_after(call)) {
                    ptrace(PTRACE_DETACH, pid, nullptr, 0);
                    waitpid(pid, &status, 0);
                    return status;
                }
            }
        } else if (stop != SIGTRAP) {
            signal_to_pass = stop; // the guard's SIGALRM, say
        }
    }
}

} // namespace

Result run_animrate(const std::string &dir, const std::vector<std::string> &args,
                    const Launch &launch)
{
    Result r;
    std::FILE *out = std::tmpfile();
    int gone[2] = {-1, -1};
    if (out == nullptr || (launch.reader_gone && pipe(gone) != 0)) {
        ADD_FAILURE() << "no file or pipe for the output";
        return r;
    }
    if (launch.reader_gone)
        close(gone[0]);
    // Found before the fork, so that a copy is made once, not in each child.
    std::string program = launch.as_nobody ? program_for_all() : built_program();
    pid_t pid = fork();
    if (pid == 0) {
        dup2(launch.reader_gone ? gone[1] : fileno(out), 1);
        start_program(program, dir, args, launch);
    }
    if (launch.reader_gone)
        close(gone[1]);
    int status = 0;
    if (launch.on_call || launch.on_return)
        status = follow_calls(pid, launch);
    else
        waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM)
        ADD_FAILURE() << "ANIMRATE did not finish";
    std::rewind(out);
    char buf[4096];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, out))
        r.out.append(buf, n);
    std::fclose(out);
    return r;
}

Result run_animrate(const std::string &dir, const std::vector<std::string> &args,
                    const std::string &locale)
{
    Launch launch;
    launch.locale = locale;
    return run_animrate(dir, args, launch);
}

Result run_animrate_on_terminal(const std::string &dir, const std::vector<std::string> &args,
                                const std::string &locale)
{
    Result r;
    int master = -1;
    // The child gets the terminal as its input, output and error output. start_program then
    // replaces only the input, so error messages are in the result as well.
    pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid < 0) {
        ADD_FAILURE() << "forkpty failed";
        return r;
    }
    if (pid == 0) {
        Launch launch;
        launch.locale = locale;
        start_program(built_program(), dir, args, launch);
    }
    char buf[4096];
    // Read while the program runs, not after waitpid: a terminal buffers little, and a long report
    // would block the program for good.
    for (;;) {
        ssize_t n = read(master, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) // EIO once the program has ended and closed the terminal
            break;
        for (ssize_t i = 0; i < n; ++i)
            if (buf[i] != '\r')
                r.out += buf[i];
    }
    close(master);
    int status = 0;
    waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

bool running_as_root()
{
    return geteuid() == 0;
}

namespace {

// Runs a command quietly; its exit status, or -1.
int run_quietly(std::vector<std::string> words)
{
    std::vector<char *> argv = argument_list(words);
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        // execvp searches PATH; a command that is not found ends in status 127.
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// Whether the locale loads, from path (LOCPATH) when one is given.
bool loads(const std::string &name, const std::string &path = "")
{
    const char *old = std::getenv("LOCPATH");
    // Copied, since setenv may invalidate the pointer from getenv. Afterwards old only tells
    // whether the variable was set, because an unset LOCPATH and an empty one are restored
    // differently.
    std::string kept = old != nullptr ? old : "";
    if (!path.empty())
        setenv("LOCPATH", path.c_str(), 1);
    // newlocale only builds a locale object, so the test process keeps its own locale.
    locale_t l = newlocale(LC_ALL_MASK, name.c_str(), nullptr);
    if (l != nullptr)
        freelocale(l);
    if (old != nullptr)
        setenv("LOCPATH", kept.c_str(), 1);
    else
        unsetenv("LOCPATH");
    return l != nullptr;
}

} // namespace

// The result has three forms: only the name when the system has the locale, a path as well when it
// was made here, or a text in missing when neither worked. The attempt is made once, and later
// calls get the same answer.
const Locale &latin1_locale()
{
    static TempDir dir(true);
    static const Locale made = [] {
        Locale l{"en_US.ISO-8859-1", "", ""};
        if (loads(l.name))
            return l;
            // localedef needs no root when the locale goes into a folder of one's
            // own; it is made in the byte order of the machine the tests run on,
            // which in a cross build is not the host's.
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
        const char *order = "--big-endian";
#else
        const char *order = "--little-endian";
#endif
        int status = run_quietly(
            {"localedef", order, "-i", "en_US", "-f", "ISO-8859-1", dir / "en_US.ISO-8859-1"});
        // Status 1: made, with warnings.
        if ((status == 0 || status == 1) && loads(l.name, dir.path))
            l.path = dir.path;
        else
            l.missing = "no Latin-1 locale, and localedef could not make one (exit status " +
                        std::to_string(status) + "; it needs the package locales)";
        return l;
    }();
    return made;
}

std::string why_no_tracing()
{
    pid_t pid = fork();
    if (pid == 0)
        _exit(ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) == 0 ? 0 : errno);
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return "no child process to try tracing on";
    if (WEXITSTATUS(status) != 0)
        return std::string("the system lets no process be traced here: ") +
               std::strerror(WEXITSTATUS(status));
    return "";
}

std::string why_no_nanosecond_times(const TempDir &dir)
{
    // Removed before the test goes on, so that no pattern of it finds this file.
    std::string path = dir / "nanosecond-probe";
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    const timespec times[2] = {{1'000'000'000, 123'456'789}, {1'100'000'000, 987'654'321}};
    struct stat st;
    bool kept = fd >= 0 && futimens(fd, times) == 0 && fstat(fd, &st) == 0 &&
                st.st_atim.tv_nsec == times[0].tv_nsec && st.st_mtim.tv_nsec == times[1].tv_nsec;
    if (fd >= 0)
        close(fd);
    unlink(path.c_str());
    return kept ? ""
                : "needs file times to the nanosecond, and fstat here does not give back "
                  "the nanoseconds that futimens set";
}

// Leaves out the first three lines, so five lines of output give two. Output of three lines or
// fewer gives an empty list.
std::vector<std::string> body_lines(const std::string &out)
{
    std::vector<std::string> lines;
    std::istringstream in(out);
    std::string line;
    for (int i = 0; std::getline(in, line); ++i)
        if (i >= 3)
            lines.push_back(line);
    return lines;
}

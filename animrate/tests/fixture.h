// Helpers for tests on real files: a temporary directory of its own per test,
// flic fixtures, file times, and the real program run in a directory.
#pragma once

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <sys/syscall.h>
#include <vector>

using Bytes = std::vector<unsigned char>;

// A fresh directory under $TMPDIR (or /tmp), removed with all it holds. One
// that every user may reach is made under /tmp, since $TMPDIR may be private.
struct TempDir {
    explicit TempDir(bool reachable_by_all = false);
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    std::string path;
    std::string operator/(const std::string &name) const
    {
        return path + "/" + name;
    }
};

// A header of the given type word and 32-bit speed, then a recognisable body.
Bytes flic(unsigned type = 0xAF11, std::uint32_t speed = 5, std::size_t size = 300);

// A file of size bytes of fill that begins with start. (Filled first: GCC 12
// at -O3, and GCC 16 at -O2, take a resize of a braced vector for an overflow.)
Bytes starting_with(const Bytes &start, unsigned char fill, std::size_t size = 300);

void write_file(const std::string &path, const Bytes &bytes);
Bytes read_file(const std::string &path);

// Sets the access and modification times to odd values down to the nanosecond.
void set_odd_times(const std::string &path, long seconds, long nanoseconds);
timespec access_time(const std::string &path);
timespec modify_time(const std::string &path);
timespec change_time(const std::string &path);
// Waits until the clock that stamps changes has passed the file's
// status-change time, so that any later change of the file would show in it.
void wait_past_change_time(const std::string &path);
bool same_time(const timespec &a, const timespec &b);

// The low 16 bits of the speed field.
unsigned speed_word(const Bytes &file);

// clip000.fli, clip001.fli, ...: names for runs of many files.
std::string clip(int i);

// Binds a Unix socket at path and closes it, which leaves the name; an empty
// text, or why it could not be made.
std::string make_socket(const std::string &path);

struct Result {
    std::string out;
    int status = -1; // exit status, or -1 when it did not end normally
};

// A system call that the program is about to make.
struct Call {
    long number;
    std::uint64_t args[6];
};

// The system call that maps a file (on 32-bit systems, its form with the offset in pages).
#ifdef SYS_mmap2
constexpr long map_call = SYS_mmap2;
#else
constexpr long map_call = SYS_mmap;
#endif

// The system call that sets a file's times (on 32-bit systems, its 64-bit form).
#ifdef SYS_utimensat_time64
constexpr long set_times_call = SYS_utimensat_time64;
#else
constexpr long set_times_call = SYS_utimensat;
#endif

// How the program is started.
struct Launch {
    std::string locale = "C.UTF-8";
    std::string locale_path; // where the locale is found (LOCPATH), when not the system's
    // As user and group 65534, with no other groups (needs root), from a copy
    // of the program that this user may reach wherever the build is.
    bool as_nobody = false;
    bool reader_gone = false;  // standard output is a pipe whose reading end is closed
    std::vector<int> closed;   // the standard descriptors it starts without (0<&- and so on)
    bool without_proc = false; // no /proc/self/fd where it runs (needs root)
    std::vector<int> blocked;  // the signals it starts with blocked
    // This system call fails with failing_error (through a seccomp filter);
    // pread64 only where it reads at most 128 bytes, and map_call only for a
    // shared mapping, so that the loader still works.
    long failing_call = -1;
    int failing_error = EIO;
    // When set, called at the entry of each system call while the program waits.
    std::function<void(const Call &)> on_call;
    // When set, called at the exit of each system call, with its result,
    // while the program waits.
    std::function<void(const Call &, long result)> on_return;
    // When set, called after on_return; once it says so, the program runs
    // on untraced (a signal then does to it what it does without a tracer).
    std::function<bool(const Call &)> detach_after;
};

// Runs the built ANIMRATE in dir with no standard input; its output goes to a
// temporary file. A run that hangs is killed after a minute.
Result run_animrate(const std::string &dir, const std::vector<std::string> &args,
                    const Launch &launch);
Result run_animrate(const std::string &dir, const std::vector<std::string> &args,
                    const std::string &locale = "C.UTF-8");

// Runs it in dir on a pseudo-terminal; the output with "\r\n" as "\n".
Result run_animrate_on_terminal(const std::string &dir, const std::vector<std::string> &args,
                                const std::string &locale);

// Whether this test runs as root, which some cases need; when not, they say so.
bool running_as_root();

// A Latin-1 locale: the system's, or one made once a process for the tests.
struct Locale {
    std::string name;
    std::string path;    // for LOCPATH; empty for the system's own
    std::string missing; // why there is none, when there is none
};
const Locale &latin1_locale();

// Why the program cannot be traced here (an empty text when it can).
std::string why_no_tracing();

// Why a file in dir cannot have its times kept to the nanosecond here (an
// empty text when it can): fstat does not give back the nanoseconds that
// futimens set, as under qemu-user's s390x emulation.
std::string why_no_nanosecond_times(const TempDir &dir);

// Registers body as the test suite.name, one of a table's cases, so that
// CTest lists each case under its own name and shows a case skipped on its
// own. Each TEST of the same suite shares its fixture, ::testing::Test.
void register_test(const char *suite, const std::string &name, const char *file, int line,
                   std::function<void()> body);

// A case's words as a test name: every character but letters and digits becomes "_".
std::string test_name(const std::string &words);

// The words as the argument list of execv: pointers into them, then a null.
std::vector<char *> argument_list(std::vector<std::string> &words);

// The lines of the output after the three banner lines.
std::vector<std::string> body_lines(const std::string &out);

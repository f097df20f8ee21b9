#include "fixture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <signal.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

TempDir::TempDir()
{
    const char *base = std::getenv("TMPDIR");
    std::string tmpl =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/animrate-test-XXXXXX";
    if (mkdtemp(tmpl.data()) == nullptr)
        ADD_FAILURE() << "mkdtemp failed for " << tmpl;
    path = tmpl;
}

TempDir::~TempDir()
{
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

Bytes flic(unsigned type, std::uint32_t speed, std::size_t size)
{
    Bytes b(size);
    for (std::size_t i = 0; i < size; ++i)
        b[i] = static_cast<unsigned char>(i * 7 + 3);
    b[4] = type & 0xFF;
    b[5] = type >> 8;
    for (int k = 0; k < 4; ++k)
        b[16 + k] = static_cast<unsigned char>(speed >> (8 * k));
    return b;
}

void write_file(const std::string &path, const Bytes &bytes)
{
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char *>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
    EXPECT_TRUE(f.good()) << "cannot write " << path;
}

Bytes read_file(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void set_odd_times(const std::string &path, long seconds, long nanoseconds)
{
    timespec t[2] = {{seconds, nanoseconds}, {seconds + 1000, nanoseconds + 1}};
    EXPECT_EQ(utimensat(AT_FDCWD, path.c_str(), t, 0), 0) << path;
}

namespace {

struct stat stat_of(const std::string &path)
{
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

bool same_time(const timespec &a, const timespec &b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

unsigned speed_word(const Bytes &file)
{
    return file.size() < 18 ? 0 : file[16] | (file[17] << 8);
}

Result run_animrate(const std::string &dir, const std::vector<std::string> &args,
                    const std::string &locale)
{
    int pipe_fds[2];
    Result r;
    if (pipe(pipe_fds) != 0) {
        ADD_FAILURE() << "pipe failed";
        return r;
    }
    pid_t pid = fork();
    if (pid == 0) {
        std::vector<char *> argv;
        std::string program = ANIMRATE_PATH;
        argv.push_back(program.data());
        std::vector<std::string> copies = args;
        for (std::string &a : copies)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        int null_in = open("/dev/null", O_RDONLY);
        dup2(null_in, 0);
        dup2(pipe_fds[1], 1);
        close(pipe_fds[0]);
        if (chdir(dir.c_str()) != 0)
            _exit(127);
        setenv("LC_ALL", locale.c_str(), 1);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    close(pipe_fds[1]);
    char buf[4096];
    // A guard against a program that hangs (say, on a FIFO), not a measure of speed.
    pollfd p{pipe_fds[0], POLLIN, 0};
    bool finished = false;
    while (poll(&p, 1, 60000) > 0) {
        ssize_t n = read(pipe_fds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            finished = true;
            break;
        }
        r.out.append(buf, static_cast<std::size_t>(n));
    }
    close(pipe_fds[0]);
    if (!finished) {
        ADD_FAILURE() << "ANIMRATE did not finish";
        kill(pid, SIGKILL);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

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

// The built program over a sweep of command lines that a user could type:
// every one must run to a normal end with status 0 and show the pictures
// its step bound asks for. Standard input is /dev/null (no key ever waits),
// standard output a pipe (plain text, one picture after another).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <string>
#include <vector>

#include "arg_list.h"

#ifndef TEST_PROGRAM
#error "TEST_PROGRAM must name the built cellrun"
#endif

namespace {

struct Outcome {
    int status = -1;
    std::string out;
};

Outcome run_cellrun(const std::vector<std::string> &args)
{
    Outcome o;
    int fds[2];
    if (pipe(fds) != 0)
        return o;
    pid_t pid = fork();
    if (pid == 0) {
        int in = open("/dev/null", O_RDONLY);
        dup2(in, 0);
        dup2(fds[1], 1);
        close(fds[0]);
        close(fds[1]);
        std::vector<std::string> words = {TEST_PROGRAM};
        words.insert(words.end(), args.begin(), args.end());
        execv(TEST_PROGRAM, arg_list(words).data());
        _exit(127);
    }
    close(fds[1]);
    char buf[65536];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0)
        o.out.append(buf, (size_t)n);
    close(fds[0]);
    int ws = 0;
    waitpid(pid, &ws, 0);
    o.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
    return o;
}

// Pictures begin with their header at the start of a line.
std::vector<std::string> headers(const std::string &out)
{
    std::vector<std::string> h;
    size_t pos = 0;
    while ((pos = out.find("Result at T=", pos)) != std::string::npos) {
        if (pos == 0 || out[pos - 1] == '\n')
            h.push_back(out.substr(pos, out.find('\n', pos) - pos));
        pos++;
    }
    return h;
}

struct Sweep {
    std::vector<std::string> args;
    int pictures;
};

class CommandLine : public testing::TestWithParam<Sweep> {};

TEST_P(CommandLine, EndsNormallyWithItsPictures)
{
    const Sweep &s = GetParam();
    Outcome o = run_cellrun(s.args);
    EXPECT_EQ(o.status, 0);
    std::vector<std::string> h = headers(o.out);
    ASSERT_EQ((int)h.size(), s.pictures);
    char last[32];
    snprintf(last, sizeof last, "Result at T=%3d", s.pictures - 1);
    EXPECT_EQ(h.back(), last);
}

const Sweep sweeps[] = {
    {{}, 171},
    {{"0.8"}, 171},
    {{"abc", "0.1", "50"}, 50},
    {{"nan", "nan", "nan"}, 171},
    {{"inf", "-inf", "5"}, 5},
    {{"-inf", "inf", "6"}, 6},
    {{"1e30", "1e30", "3"}, 3},
    {{"-5", "-5", "-5"}, 1},
    {{"0", "0", "0"}, 1},
    {{"1", "1", "1"}, 1},
    {{"32767", "32767", "4"}, 4},
    {{"99999999999", "99999999999", "7"}, 7},
    {{"1e99", "-1e99", "-99999999999"}, 1},
    {{"abc", "xyz", "foo"}, 171},
    {{"", "", ""}, 171},
    {{"0.7xyz", "0.2junk", "12steps", "extra", "words"}, 12},
    {{"1", "1", "400"}, 400},
    {{"0x1p-1", "1e-45", "+20"}, 20},
    {{"0.5", "0.3", "99999999999"}, 32767},
};

// GCC 12 at -O3 sees an overlapping copy in the inlined std::string operator+
// that cannot happen (a false -Wrestrict inside the library).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
// Readable case names: the index and the arguments, letters and digits only.
std::string case_name(const testing::TestParamInfo<Sweep> &info)
{
    std::string name = "n" + std::to_string(info.index);
    for (const std::string &a : info.param.args) {
        name += '_';
        for (char c : a)
            name += isalnum((unsigned char)c) ? c : 'x';
    }
    return name;
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

INSTANTIATE_TEST_SUITE_P(Sweep, CommandLine, testing::ValuesIn(sweeps), case_name);

} // namespace

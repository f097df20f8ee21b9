// clrscr clears a terminal and writes nothing anywhere else.
#include "console.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

// What clrscr writes when standard output is `fd`, read back from `reader`.
std::string written_to(int fd, int reader)
{
    std::fflush(stdout);
    int saved = dup(STDOUT_FILENO);
    dup2(fd, STDOUT_FILENO);
    clrscr();
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    // A terminal hands the bytes on a moment later; wait for them, then for
    // anything more.
    std::string got;
    pollfd p{reader, POLLIN, 0};
    while (poll(&p, 1, got.empty() ? 1000 : 100) > 0) {
        char buf[64];
        ssize_t n = read(reader, buf, sizeof buf);
        if (n <= 0)
            break;
        got.append(buf, n);
    }
    return got;
}

TEST(Clrscr, WritesNothingOnAPipe)
{
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    EXPECT_EQ(written_to(p[1], p[0]), "");
    close(p[0]);
    close(p[1]);
}

TEST(Clrscr, ClearsATerminal)
{
    int master, slave;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(written_to(slave, master), "\033[H\033[2J");
    close(slave);
    close(master);
}

} // namespace

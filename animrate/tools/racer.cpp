// Another program writing a file while ANIMRATE updates it: racer PROGRAM
// ACTION RUNS [FOLDER], in a temporary folder (of FOLDER, else of /tmp). Each run starts ANIMRATE
// on one flic file with an old date and, 0 to 60 microseconds after ANIMRATE opens the folder,
// appends to the file, edits a byte of it in place, or rewrites it as something else. It counts the
// runs whose file keeps the old date (a change that rsync's quick check and make would miss) and
// those whose bytes lost what the other program wrote. Built by hand:
//   g++ -O2 -o racer animrate/tools/racer.cpp
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using Bytes = std::vector<unsigned char>;

static Bytes flic()
{
    Bytes b(300);
    for (std::size_t i = 0; i < b.size(); ++i)
        b[i] = static_cast<unsigned char>(i * 7 + 3);
    b[4] = 0x11;
    b[5] = 0xAF;
    b[16] = 5;
    b[17] = 0;
    return b;
}

static void put(const std::string &path, const Bytes &b, int flags)
{
    int fd = open(path.c_str(), O_WRONLY | flags, 0644);
    if (write(fd, b.data(), b.size()) != static_cast<ssize_t>(b.size()))
        std::perror("write");
    close(fd);
}

static Bytes get(const std::string &path)
{
    Bytes b(4096);
    int fd = open(path.c_str(), O_RDONLY);
    ssize_t n = read(fd, b.data(), b.size());
    close(fd);
    b.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
    return b;
}

int main(int argc, char **argv)
{
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: racer PROGRAM append|edit|rewrite RUNS [FOLDER]\n");
        return 2;
    }
    char *program = realpath(argv[1], nullptr); // it starts in the temporary folder
    if (program == nullptr) {
        std::perror(argv[1]);
        return 2;
    }
    std::string action = argv[2];
    int runs = std::atoi(argv[3]);
    std::string tmpl = std::string(argc == 5 ? argv[4] : "/tmp") + "/racer-XXXXXX";
    std::string dir = mkdtemp(tmpl.data());
    std::string path = dir + "/walk.fli";
    std::mt19937 random(1);
    std::uniform_int_distribution<int> delay_ns(0, 60'000);
    Bytes other(300, 0x5A); // not a flic
    int lost = 0, damaged = 0;
    for (int run = 0; run < runs; ++run) {
        unlink(path.c_str());
        put(path, flic(), O_CREAT | O_TRUNC);
        timespec old[2] = {{1'000'000'000, 5}, {1'000'000'000, 7}};
        utimensat(AT_FDCWD, path.c_str(), old, 0);
        int watch = inotify_init1(IN_CLOEXEC);
        inotify_add_watch(watch, dir.c_str(), IN_OPEN);
        pid_t pid = fork();
        if (pid == 0) {
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            if (chdir(dir.c_str()) != 0)
                _exit(127);
            execl(program, program, "/S20", "walk.fli", static_cast<char *>(nullptr));
            _exit(127);
        }
        char events[256];
        if (read(watch, events, sizeof events) <= 0) // the folder opened
            std::perror("read");
        auto until = std::chrono::steady_clock::now() + std::chrono::nanoseconds(delay_ns(random));
        while (std::chrono::steady_clock::now() < until) {
        }
        if (action == "append") {
            put(path, {1, 2, 3}, O_APPEND);
        } else if (action == "edit") {
            int fd = open(path.c_str(), O_WRONLY);
            unsigned char byte = 0xEE;
            if (pwrite(fd, &byte, 1, 100) != 1)
                std::perror("pwrite");
            close(fd);
        } else {
            put(path, other, O_TRUNC);
        }
        int status;
        waitpid(pid, &status, 0);
        close(watch);
        struct stat st;
        stat(path.c_str(), &st);
        Bytes now = get(path);
        if (st.st_mtim.tv_sec == old[1].tv_sec && st.st_mtim.tv_nsec == old[1].tv_nsec)
            ++lost;
        bool whole;
        if (action == "append")
            whole = now.size() == 303 && now[300] == 1 && now[302] == 3;
        else if (action == "edit")
            whole = now.size() == 300 && now[100] == 0xEE;
        else
            whole = now == other;
        damaged += !whole;
    }
    std::printf("%s: %d runs, %d with the old date, %d damaged\n", action.c_str(), runs, lost,
                damaged);
    unlink(path.c_str());
    rmdir(dir.c_str());
    return 0;
}

// ANIMRATE's update of 10,000 matching files in one directory, beside the
// plainest loop of the same system calls; and the per-argument sort over
// growing numbers of matches, to show that it grows as n log n.
#include "scan.h"
#include "upcase.h"

#include <benchmark/benchmark.h>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int file_count = 10000;

// One directory of flic files, made once for the whole run.
struct Directory {
    std::string path;
    std::vector<std::string> files;
    std::vector<timespec> times; // access and modification, two a file

    Directory()
    {
        const char *base = std::getenv("TMPDIR");
        path = std::string(base != nullptr && *base != '\0' ? base : "/tmp") +
               "/animrate-bench-XXXXXX";
        if (mkdtemp(path.data()) == nullptr) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        unsigned char body[1024] = {};
        body[4] = 0x11; // FLI
        body[5] = 0xAF;
        body[16] = 5;
        for (int i = 0; i < file_count; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "/clip%05d.fli", (i * 7919) % file_count);
            std::string file = path + name;
            int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0 || write(fd, body, sizeof body) != static_cast<ssize_t>(sizeof body)) {
                std::perror(file.c_str());
                std::exit(1);
            }
            close(fd);
            struct stat st;
            stat(file.c_str(), &st);
            files.push_back(file);
            times.push_back(st.st_atim);
            times.push_back(st.st_mtim);
        }
    }
    ~Directory()
    {
        std::filesystem::remove_all(path);
    }
};

Directory &directory()
{
    static Directory d;
    return d;
}

void BM_Animrate(benchmark::State &state)
{
    std::setlocale(LC_ALL, "C.UTF-8");
    upcase_init();
    Directory &d = directory();
    std::FILE *sink = std::fopen("/dev/null", "w");
    std::vector<std::string> args = {"/S7", d.path + "/*.fli"};
    for (auto _ : state) {
        Run run;
        run.report.out = sink;
        animrate(run, args);
    }
    std::fclose(sink);
    state.SetItemsProcessed(state.iterations() * file_count);
}

// The same work with nothing around it: open, read 128 bytes, write them
// back, set the times, close.
void BM_PlainLoop(benchmark::State &state)
{
    Directory &d = directory();
    unsigned char header[128];
    for (auto _ : state) {
        for (std::size_t i = 0; i < d.files.size(); ++i) {
            int fd = open(d.files[i].c_str(), O_RDWR);
            if (read(fd, header, sizeof header) != sizeof header)
                state.SkipWithError("short read");
            header[16] = 7;
            header[17] = 0;
            if (pwrite(fd, header, sizeof header, 0) != sizeof header)
                state.SkipWithError("short write");
            futimens(fd, &d.times[2 * i]);
            close(fd);
        }
    }
    state.SetItemsProcessed(state.iterations() * file_count);
}

void BM_SortByName(benchmark::State &state)
{
    std::mt19937 random(12345);
    std::vector<FileEntry> entries(static_cast<std::size_t>(state.range(0)));
    for (FileEntry &e : entries) {
        char name[16];
        std::snprintf(name, sizeof name, "C%07u.FLI", static_cast<unsigned>(random() % 10000000));
        e.name = name;
    }
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<FileEntry> work = entries;
        state.ResumeTiming();
        sort_by_name(work);
        benchmark::DoNotOptimize(work.data());
    }
    state.SetComplexityN(state.range(0));
}

} // namespace

BENCHMARK(BM_Animrate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainLoop)->Unit(benchmark::kMillisecond);
// Up to 131,072 matches, past the 100,000 of a large directory.
BENCHMARK(BM_SortByName)
    ->RangeMultiplier(2)
    ->Range(1 << 10, 1 << 17)
    ->Complexity()
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();

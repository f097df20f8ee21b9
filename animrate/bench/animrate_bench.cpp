// ANIMRATE's update of 10,000 and 100,000 matching files of one directory:
// found by one quoted pattern, given one by one as a shell hands over an
// expanded pattern, and beside the plainest loop that does the same whole job
// with system calls alone. Long UTF-8 names (97 code points, 166 bytes)
// beside ASCII names of the same byte lengths, in one run. Also the
// per-argument sort over growing numbers of matches, to show that it grows
// as n log n.
#include "scan.h"
#include "upcase.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// How the files of a directory are named.
enum class Names { Short, LongAscii, LongUtf8 };

// Greek, Cyrillic, accented Latin in composed form, a few CJK characters:
// 87 code points, 156 bytes, before the number and the extension.
const char long_utf8_stem[] = "Καλημέρα·κόσμε·Привет·мир-Ελληνικά-Кириллица-"
                              "café-naïve-Straße-Ärger-Øre-日本語-動画-映像クリップ-";

std::string file_name(Names names, int number)
{
    char digits[16];
    std::snprintf(digits, sizeof digits, "%06d.fli", number);
    if (names == Names::Short)
        return std::string("clip") + digits;
    std::string stem = long_utf8_stem;
    if (names == Names::LongAscii) // the same byte length, in ASCII letters
        for (std::size_t i = 0; i < stem.size(); ++i)
            stem[i] = static_cast<char>('a' + (i * 7 + number) % 26);
    return stem + digits;
}

// One directory of flic files, made once for the whole run.
struct Directory {
    std::string path;
    std::vector<std::string> names; // sorted, as a shell expands *.fli
    unsigned char speed = 5;        // that every file holds

    Directory(int count, Names kind)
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
        for (int i = 0; i < count; ++i) {
            // Created out of name order, as a directory fills over time.
            std::string name = file_name(kind, static_cast<int>((i * 7919L) % count));
            std::string file = path + "/" + name;
            int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0 || write(fd, body, sizeof body) != static_cast<ssize_t>(sizeof body)) {
                std::perror(file.c_str());
                std::exit(1);
            }
            close(fd);
            names.push_back(name);
        }
        std::sort(names.begin(), names.end());
    }
    ~Directory()
    {
        std::filesystem::remove_all(path);
    }
};

Directory &directory(int count, Names kind = Names::Short)
{
    static std::map<std::pair<int, Names>, Directory> made;
    return made.try_emplace(std::make_pair(count, kind), count, kind).first->second;
}

// The speed of the directory's next round: 7 and 8 by turns, so that every
// round writes every file (a file that holds the speed already is not written).
unsigned char next_speed(Directory &d)
{
    d.speed = d.speed == 7 ? 8 : 7;
    return d.speed;
}

// Runs ANIMRATE on the directory with these file arguments, the speed option first.
void run_animrate(benchmark::State &state, Directory &d, std::vector<std::string> args)
{
    std::setlocale(LC_ALL, "C.UTF-8");
    upcase_init();
    std::FILE *sink = std::fopen("/dev/null", "w");
    args.insert(args.begin(), "");
    for (auto _ : state) {
        args[0] = "/S" + std::to_string(next_speed(d));
        Run run;
        run.report.out = sink;
        animrate(run, args);
    }
    std::fclose(sink);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_QuotedPattern(benchmark::State &state)
{
    Directory &d = directory(static_cast<int>(state.range(0)));
    run_animrate(state, d, {d.path + "/*.fli"});
}

// Long names, in ASCII or in UTF-8: the quoted pattern that updates every
// file, and one that finds a single file, where nearly all the time goes to
// reading the names and putting them in the form they are compared in.
void BM_LongNames(benchmark::State &state, Names kind)
{
    Directory &d = directory(static_cast<int>(state.range(0)), kind);
    run_animrate(state, d, {d.path + "/*.fli"});
}

void BM_LongNamesOneFound(benchmark::State &state, Names kind)
{
    Directory &d = directory(static_cast<int>(state.range(0)), kind);
    run_animrate(state, d, {d.path + "/*000042.fli"});
}

// The comparison form alone, of 1,000 long names in memory.
void BM_ComparisonForm(benchmark::State &state, Names kind)
{
    std::setlocale(LC_ALL, "C.UTF-8");
    upcase_init();
    std::vector<std::string> names;
    for (int i = 0; i < 1000; ++i)
        names.push_back(file_name(kind, i));
    for (auto _ : state)
        for (const std::string &name : names)
            benchmark::DoNotOptimize(upcase_units(name));
    state.SetItemsProcessed(state.iterations() * 1000);
}

void BM_NamesOneByOne(benchmark::State &state)
{
    Directory &d = directory(static_cast<int>(state.range(0)));
    std::vector<std::string> args;
    for (const std::string &name : d.names)
        args.push_back(d.path + "/" + name);
    run_animrate(state, d, args);
}

// The same whole job with nothing around it: read the directory, then for
// each regular file open it, take its times, read the header, write the two
// bytes of the speed, put the times back, close. In directory order, the
// plainest; or in name order, as ANIMRATE must update the files.
void plain_loop(benchmark::State &state, bool name_order)
{
    Directory &d = directory(static_cast<int>(state.range(0)));
    unsigned char header[18];
    for (auto _ : state) {
        const unsigned char speed[2] = {next_speed(d), 0};
        DIR *dir = opendir(d.path.c_str());
        std::vector<std::string> names;
        while (dirent *e = readdir(dir))
            if (e->d_type == DT_REG)
                names.push_back(e->d_name);
        if (name_order)
            std::sort(names.begin(), names.end());
        for (const std::string &name : names) {
            int fd = openat(dirfd(dir), name.c_str(), O_RDWR | O_NOATIME);
            struct stat st;
            fstat(fd, &st);
            if (pread(fd, header, sizeof header, 0) != sizeof header)
                state.SkipWithError("short read");
            if (pwrite(fd, speed, sizeof speed, 16) != sizeof speed)
                state.SkipWithError("short write");
            timespec times[2] = {st.st_atim, st.st_mtim};
            futimens(fd, times);
            close(fd);
        }
        closedir(dir);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_PlainLoop(benchmark::State &state)
{
    plain_loop(state, false);
}

void BM_PlainLoopInNameOrder(benchmark::State &state)
{
    plain_loop(state, true);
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

BENCHMARK(BM_QuotedPattern)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LongNames, ascii, Names::LongAscii)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LongNames, utf8, Names::LongUtf8)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LongNamesOneFound, ascii, Names::LongAscii)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LongNamesOneFound, utf8, Names::LongUtf8)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ComparisonForm, ascii, Names::LongAscii)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ComparisonForm, utf8, Names::LongUtf8)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NamesOneByOne)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainLoop)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainLoopInNameOrder)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
// Up to 131,072 matches, past the 100,000 of a large directory.
BENCHMARK(BM_SortByName)
    ->RangeMultiplier(2)
    ->Range(1 << 10, 1 << 17)
    ->Complexity()
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();

// The built program seen at its system calls, on real files: what it writes,
// which times it puts back when another program changes a file meanwhile,
// how often it reads a directory, and how many calls a file costs.
#include "fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Every test here follows the program's system calls.
class Calls : public ::testing::Test {
  protected:
    void SetUp() override
    {
        if (std::string why = why_no_tracing(); !why.empty())
            GTEST_SKIP() << why;
    }
};

using Lines = std::vector<std::string>;

void write_byte(const std::string &path, long offset, unsigned char byte)
{
    int fd = open(path.c_str(), O_WRONLY);
    EXPECT_EQ(pwrite(fd, &byte, 1, offset), 1) << path;
    close(fd);
}

// Runs the program and calls act once, when it has read the first file's
// header (its first read after the directory's) and not yet written it.
Result run_after_header_read(const TempDir &tmp, const Lines &args, std::function<void()> act)
{
    bool listed = false, done = false;
    Launch launch;
    launch.on_return = [&](const Call &call, long) {
        listed = listed || call.number == SYS_getdents64;
        if (listed && !done && call.number == SYS_pread64) {
            act();
            done = true;
        }
    };
    Result r = run_animrate(tmp.path, args, launch);
    EXPECT_TRUE(done) << "no header read";
    return r;
}

TEST_F(Calls, AnotherProgramsEditOfTheHeaderSurvives)
{
    TempDir tmp;
    std::string path = tmp / "walk.fli";
    write_file(path, flic(0xAF12, 0x00030005));
    Result r =
        run_after_header_read(tmp, {"/S20", "walk.fli"}, [&] { write_byte(path, 100, 0xEE); });
    EXPECT_EQ(body_lines(r.out), Lines{"Setting walk.fli to speed 20"});
    Bytes want = flic(0xAF12, 0x00030005);
    want[16] = 20;
    want[17] = 0;
    want[100] = 0xEE;
    EXPECT_EQ(read_file(path), want);
}

TEST_F(Calls, TimesPutBackAreThoseOfTheFileWhenOpened)
{
    TempDir tmp;
    for (const char *name : {"a.fli", "b.fli"}) {
        write_file(tmp / name, flic());
        set_odd_times(tmp / name, 1'000'000'000, 1);
    }
    timespec a_modify = modify_time(tmp / "a.fli");
    // While a.fli is updated, someone changes b.fli, which the search saw before.
    Result r = run_after_header_read(tmp, {"/S20", "?.fli"},
                                     [&] { set_odd_times(tmp / "b.fli", 1'600'000'000, 7); });
    EXPECT_EQ(body_lines(r.out), (Lines{"Setting a.fli to speed 20", "Setting b.fli to speed 20"}));
    EXPECT_TRUE(same_time(modify_time(tmp / "a.fli"), a_modify));
    EXPECT_TRUE(same_time(modify_time(tmp / "b.fli"), timespec{1'600'001'000, 8}));
    EXPECT_TRUE(same_time(access_time(tmp / "b.fli"), timespec{1'600'000'000, 7}));
    EXPECT_EQ(speed_word(read_file(tmp / "b.fli")), 20u);
}

// The memory management of the C library and the sanitizers, whose calls
// depend on them, not on the program.
const std::vector<long> memory_calls = {
#ifdef SYS_mmap
    SYS_mmap,
#endif
#ifdef SYS_mmap2
    SYS_mmap2,
#endif
    SYS_munmap, SYS_mremap, SYS_brk, SYS_madvise, SYS_mprotect,
};

// The system calls of one run, by number, but for the report on standard
// output and the memory management.
std::vector<long> calls_of(const std::string &dir, const Lines &args, Result *result = nullptr)
{
    std::vector<long> calls;
    Launch launch;
    launch.on_call = [&](const Call &call) {
        bool report = call.number == SYS_write && call.args[0] == 1;
        bool memory =
            std::find(memory_calls.begin(), memory_calls.end(), call.number) != memory_calls.end();
        if (!report && !memory)
            calls.push_back(call.number);
    };
    Result r = run_animrate(dir, args, launch);
    if (result != nullptr)
        *result = r;
    return calls;
}

long count_of(const std::vector<long> &calls, long number)
{
    return std::count(calls.begin(), calls.end(), number);
}

TEST_F(Calls, EachDirectoryIsReadOncePerRun)
{
    TempDir tmp;
    ASSERT_EQ(mkdir((tmp / "Sub").c_str(), 0755), 0);
    Lines one_by_one = {"/S3"};
    for (int i = 0; i < 100; ++i) {
        write_file(tmp / clip(i), flic());
        write_file(tmp / ("Sub/" + clip(i)), flic());
        one_by_one.push_back(clip(i));
    }
    for (int i = 0; i < 100; ++i)
        one_by_one.push_back("Sub/" + clip(i));
    Result by_names, by_patterns;
    std::vector<long> named = calls_of(tmp.path, one_by_one, &by_names);
    std::vector<long> patterned = calls_of(tmp.path, {"/S3", "*.fli", "Sub/*.fli"}, &by_patterns);
    EXPECT_EQ(count_of(named, SYS_getdents64), count_of(patterned, SYS_getdents64));
    // The same files, in the same order, with the same lines.
    EXPECT_EQ(by_names.out, by_patterns.out);
    EXPECT_EQ(body_lines(by_names.out).size(), 200u);
}

TEST_F(Calls, EightCallsAFile)
{
    std::vector<long> runs[2];
    const int files[2] = {20, 60};
    for (int k = 0; k < 2; ++k) {
        TempDir tmp;
        for (int i = 0; i < files[k]; ++i)
            write_file(tmp / clip(i), flic());
        runs[k] = calls_of(tmp.path, {"/S3", "*.fli"});
    }
    // Open the name as a path, fstat, open that file, close the path, read,
    // (map and write the bytes), fstat, set the times, close; nothing else
    // grows with the files.
    long more = files[1] - files[0];
    EXPECT_EQ(static_cast<long>(runs[1].size() - runs[0].size()), 8 * more);
    const std::pair<long, long> per_file[] = {
        {SYS_openat, 2}, {SYS_close, 2}, {SYS_pread64, 1}, {set_times_call, 1}};
    for (auto [number, times] : per_file)
        EXPECT_EQ(count_of(runs[1], number) - count_of(runs[0], number), times * more)
            << "system call " << number;
}

struct Swap {
    const char *what;
    std::function<std::string(const TempDir &)> make; // what is put at "new"; why not, when not
    const char *reason;
};

// A name that the directory listed as a regular file, swapped by another
// user just before the program opens it, for what is not one.
TEST_F(Calls, OnlyRegularFilesAreOpenedWhateverTheNameBecomes)
{
    auto fifo = [](const TempDir &tmp) {
        return mkfifo((tmp / "fifo").c_str(), 0666) == 0 ? "" : std::string(std::strerror(errno));
    };
    auto link_to = [](std::string target) {
        return [target](const TempDir &tmp) {
            return symlink(target.c_str(), (tmp / "new").c_str()) == 0
                       ? ""
                       : std::string(std::strerror(errno));
        };
    };
    const Swap swaps[] = {
        {"a FIFO",
         [&](const TempDir &tmp) {
             std::string why = fifo(tmp);
             return why.empty() && link((tmp / "fifo").c_str(), (tmp / "new").c_str()) != 0
                        ? std::string(std::strerror(errno))
                        : why;
         },
         "a FIFO"},
        {"a link to a FIFO",
         [&](const TempDir &tmp) {
             std::string why = fifo(tmp);
             return why.empty() ? link_to(tmp / "fifo")(tmp) : why;
         },
         "a FIFO"},
        {"a link to a device", link_to("/dev/null"), "a device"},
    };
    for (const Swap &swap : swaps) {
        SCOPED_TRACE(swap.what);
        TempDir tmp;
        write_file(tmp / "x.fli", flic());
        if (std::string why = swap.make(tmp); !why.empty())
            GTEST_SKIP() << "cannot make " << swap.what << ": " << why;
        bool listed = false, swapped = false, fifo_opened = false;
        Launch launch;
        launch.on_call = [&](const Call &call) {
            listed = listed || call.number == SYS_getdents64;
            if (listed && !swapped && call.number == SYS_openat) {
                EXPECT_EQ(rename((tmp / "new").c_str(), (tmp / "x.fli").c_str()), 0);
                swapped = true;
            }
        };
        // A FIFO opened for writing, without waiting, only while a reader has it open.
        launch.on_return = [&](const Call &, long) {
            int w = open((tmp / "fifo").c_str(), O_WRONLY | O_NONBLOCK);
            fifo_opened = fifo_opened || w >= 0;
            if (w >= 0)
                close(w);
        };
        Result r = run_animrate(tmp.path, {"/S20", "x.fli"}, launch);
        EXPECT_TRUE(swapped);
        EXPECT_FALSE(fifo_opened) << "the program opened the FIFO";
        EXPECT_EQ(body_lines(r.out),
                  (Lines{"Setting x.fli to speed 20",
                         "Skipped \"x.fli\": " + std::string(swap.reason) + "."}));
    }
}

// The owner cuts the file short between the program's read of the header
// and its write: the file is neither lengthened nor changed.
TEST_F(Calls, AFileCutShortBeforeTheWriteKeepsItsLengthAndBytes)
{
    for (off_t cut : {0, 16, 17, 100}) {
        SCOPED_TRACE("cut to " + std::to_string(cut) + " bytes");
        TempDir tmp;
        std::string path = tmp / "walk.fli";
        Bytes bytes = flic();
        write_file(path, bytes);
        Result r = run_after_header_read(tmp, {"/S20", "walk.fli"},
                                         [&] { EXPECT_EQ(truncate(path.c_str(), cut), 0); });
        EXPECT_EQ(body_lines(r.out),
                  (Lines{"Setting walk.fli to speed 20",
                         "Skipped \"walk.fli\": shorter than the 128-byte flic header."}));
        EXPECT_EQ(read_file(path), Bytes(bytes.begin(), bytes.begin() + cut));
    }
}

// Its writes to standard output after the reader went away.
TEST_F(Calls, AReaderThatWentAwayEndsNothing)
{
    TempDir tmp;
    const int files = 500; // far more lines than one buffer of output holds
    for (int i = 0; i < files; ++i)
        write_file(tmp / clip(i), flic());
    int report_writes = 0;
    Launch launch;
    launch.reader_gone = true; // as in: ANIMRATE /S9 '*.fli' | head -3
    launch.on_call = [&](const Call &call) {
        report_writes += call.number == SYS_write && call.args[0] == 1;
    };
    Result r = run_animrate(tmp.path, {"/S9", "*.fli"}, launch);
    EXPECT_EQ(r.status, 0);
    for (int i = 0; i < files; ++i)
        ASSERT_EQ(speed_word(read_file(tmp / clip(i))), 9u) << clip(i);
    // The first failed write, and at most the one at the end that empties the buffer.
    EXPECT_LE(report_writes, 2);
}

} // namespace

// The built program seen at its system calls, on real files: what it writes,
// which times it puts back when another program changes a file meanwhile,
// how often it reads a directory, and how many calls a file costs.
#include "fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <csignal>
#include <cstdlib>
#include <sys/mman.h>
#include <sys/mount.h>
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

void append(const std::string &path, const Bytes &bytes)
{
    int fd = open(path.c_str(), O_WRONLY | O_APPEND);
    EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())) << path;
    close(fd);
}

struct Change {
    const char *what;
    long call;      // the program's system call at whose entry the change is made
    bool at_return; // at its exit instead
    std::function<void(const std::string &)> make;
    Bytes after;  // the whole file once the program is done
    bool skipped; // left alone (else updated, with the line that says so)
    bool without_proc = false;
};

// Another program changes the file while the program updates it: what the
// other program did stays whole, and its date is never set back to the old one.
TEST_F(Calls, AnotherProgramsChangeKeepsItsBytesAndItsDate)
{
    Bytes stored = flic(0xAF12, 0x00030005);
    stored[16] = 20;
    stored[17] = 0;
    Bytes edited = stored;
    edited[100] = 0xEE;
    Bytes appended = stored;
    appended.insert(appended.end(), {1, 2, 3});
    const Bytes other = flic(0xAF12, 0x00000009, 200); // a flic all the same, with another speed
    const Change changes[] = {
        {"an edit in place after the header is read", SYS_pread64, true,
         [](const std::string &path) { write_byte(path, 100, 0xEE); }, edited, false},
        {"an append after the header is read", SYS_pread64, true,
         [](const std::string &path) {
             append(path, {1, 2, 3});
         },
         appended, false},
        {"a rewrite as another flic after the header is read", SYS_pread64, true,
         [&](const std::string &path) { write_file(path, other); }, other, true},
        {"an edit of the speed after the header is read", SYS_pread64, true,
         [](const std::string &path) { write_byte(path, 16, 0x44); },
         [] {
             Bytes b = flic(0xAF12, 0x00030005);
             b[16] = 0x44;
             return b;
         }(),
         true},
        {"an edit in place as the date is set back", set_times_call, false,
         [](const std::string &path) { write_byte(path, 100, 0xEE); }, edited, false},
        {"an append as the date is set back", set_times_call, false,
         [](const std::string &path) {
             append(path, {1, 2, 3});
         },
         appended, false},
        // Last: it needs root.
        {"an edit in place after the header is read, without /proc", SYS_pread64, true,
         [](const std::string &path) { write_byte(path, 100, 0xEE); }, edited, false, true},
    };
    for (const Change &c : changes) {
        SCOPED_TRACE(c.what);
        if (c.without_proc && !running_as_root())
            GTEST_SKIP() << "needs root to hide /proc/self/fd";
        TempDir tmp;
        std::string path = tmp / "walk.fli";
        write_file(path, flic(0xAF12, 0x00030005));
        set_odd_times(path, 1'000'000'000, 3);
        timespec old_modify = modify_time(path);
        bool listed = false, done = false;
        auto act = [&](const Call &call) {
            listed = listed || call.number == SYS_getdents64;
            if (listed && !done && call.number == c.call) {
                c.make(path);
                done = true;
            }
        };
        Launch launch;
        launch.without_proc = c.without_proc;
        if (c.at_return)
            launch.on_return = [&](const Call &call, long) { act(call); };
        else
            launch.on_call = act;
        Result r = run_animrate(tmp.path, {"/S20", "walk.fli"}, launch);
        EXPECT_TRUE(done);
        std::string second = c.skipped
                                 ? "Skipped \"walk.fli\": changed by another program meanwhile."
                                 : "Updated \"walk.fli\", but another program changed it "
                                   "meanwhile, so its old date was not kept.";
        EXPECT_EQ(body_lines(r.out), (Lines{"Setting walk.fli to speed 20", second}));
        EXPECT_EQ(read_file(path), c.after);
        EXPECT_FALSE(same_time(modify_time(path), old_modify)) << "the old date came back";
    }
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

TEST_F(Calls, TwelveCallsAFile)
{
    std::vector<long> runs[2];
    const int files[2] = {20, 60};
    for (int k = 0; k < 2; ++k) {
        TempDir tmp;
        for (int i = 0; i < files[k]; ++i)
            write_file(tmp / clip(i), flic());
        runs[k] = calls_of(tmp.path, {"/S3", "*.fli"});
    }
    // Open the name as a path, watch it, fstat, open that file, close the
    // path, read, (map and write the bytes), fstat, hear whether another
    // program changed it, set the times, hear again, stop watching, close;
    // nothing else grows with the files.
    long more = files[1] - files[0];
    EXPECT_EQ(static_cast<long>(runs[1].size() - runs[0].size()), 12 * more);
    const std::pair<long, long> per_file[] = {
        {SYS_openat, 2},           {SYS_close, 2}, {SYS_pread64, 1},   {SYS_inotify_add_watch, 1},
        {SYS_inotify_rm_watch, 1}, {SYS_read, 2},  {set_times_call, 1}};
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

// A starter that blocks SIGBUS (a supervisor, a thread with a mask) takes
// nothing from the program's safety: a file cut to nothing under the store
// gets its line, and the rest of the files are done.
TEST_F(Calls, AFileCutToNothingAtTheStoreWithSigbusBlocked)
{
    TempDir tmp;
    for (const char *name : {"a.fli", "b.fli"})
        write_file(tmp / name, flic());
    bool listed = false, cut = false;
    Launch launch;
    launch.blocked = {SIGBUS};
    launch.on_return = [&](const Call &call, long) {
        listed = listed || call.number == SYS_getdents64;
        if (listed && !cut && call.number == map_call && (call.args[3] & MAP_SHARED) != 0)
            cut = truncate((tmp / "a.fli").c_str(), 0) == 0;
    };
    // A tracer would see the bus error first, and the system then lets it by.
    launch.detach_after = [&](const Call &) { return cut; };
    Result r = run_animrate(tmp.path, {"/S20", "?.fli"}, launch);
    EXPECT_TRUE(cut);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(body_lines(r.out), (Lines{"Setting a.fli to speed 20",
                                        "Skipped \"a.fli\": shorter than the 128-byte flic header.",
                                        "Setting b.fli to speed 20"}));
    EXPECT_EQ(read_file(tmp / "a.fli"), Bytes{});
    EXPECT_EQ(speed_word(read_file(tmp / "b.fli")), 20u);
}

// Without /proc, a name in a folder that another user may change could be
// swapped between the look and the open: such a file is left alone, and the
// line says why. Where nobody else may change the folder (a sticky one
// included, for this user's own file), files are updated as before.
TEST_F(Calls, WithoutProcOnlyFilesOfFoldersNobodyElseCanChangeAreOpened)
{
    if (!running_as_root())
        GTEST_SKIP() << "needs root to hide /proc/self/fd";
    TempDir tmp;
    for (const char *folder : {"shared", "sticky", "group", "theirs"})
        ASSERT_EQ(mkdir((tmp / folder).c_str(), 0755), 0);
    ASSERT_EQ(chmod((tmp / "shared").c_str(), 0777), 0);
    ASSERT_EQ(chmod((tmp / "sticky").c_str(), 01777), 0);
    ASSERT_EQ(chmod((tmp / "group").c_str(), 0775), 0); // whoever is in the group
    for (const char *name : {"shared/x.fli", "sticky/x.fli", "sticky/nobody.fli", "own.fli",
                             "group/x.fli", "theirs/x.fli"})
        write_file(tmp / name, flic());
    ASSERT_EQ(chown((tmp / "sticky/nobody.fli").c_str(), 65534, 65534), 0);
    ASSERT_EQ(chown((tmp / "theirs").c_str(), 65534, 65534), 0); // another user's own folder
    ASSERT_EQ(mkfifo((tmp / "shared/fifo").c_str(), 0666), 0);
    // Links into each folder, from one that nobody else may change.
    ASSERT_EQ(symlink("shared/x.fli", (tmp / "to-shared.fli").c_str()), 0);
    ASSERT_EQ(symlink("sticky/x.fli", (tmp / "to-sticky.fli").c_str()), 0);
    // What another user would do to the name in the shared folder, at the
    // instant the program opens it to write (if it does).
    bool swapped = false, fifo_opened = false;
    Launch launch;
    launch.without_proc = true;
    launch.on_call = [&](const Call &call) {
        // By its name in its folder, not through /proc, which is missing.
        bool by_name = static_cast<int>(call.args[0]) != AT_FDCWD;
        if (!swapped && call.number == SYS_openat && by_name &&
            (call.args[2] & O_ACCMODE) == O_RDWR)
            swapped = rename((tmp / "shared/fifo").c_str(), (tmp / "shared/x.fli").c_str()) == 0;
    };
    launch.on_return = [&](const Call &, long) {
        int w = open((tmp / "shared/x.fli").c_str(), O_WRONLY | O_NONBLOCK);
        fifo_opened = fifo_opened || (w >= 0 && swapped);
        if (w >= 0)
            close(w);
    };
    std::string why = "its folder can be changed by other users and /proc is not mounted, so it "
                      "cannot be opened safely.";
    Result r = run_animrate(tmp.path,
                            {"/S20", "shared/x.fli", "to-shared.fli", "sticky/*.fli",
                             "to-sticky.fli", "own.fli", "group/x.fli", "theirs/x.fli"},
                            launch);
    EXPECT_FALSE(fifo_opened) << "the program opened the FIFO";
    EXPECT_EQ(body_lines(r.out), (Lines{
                                     "Setting shared/x.fli to speed 20",
                                     "Skipped \"shared/x.fli\": " + why,
                                     "Setting to-shared.fli to speed 20",
                                     "Skipped \"to-shared.fli\": " + why,
                                     "Setting sticky/nobody.fli to speed 20",
                                     "Skipped \"sticky/nobody.fli\": " + why,
                                     "Setting sticky/x.fli to speed 20",
                                     "Setting to-sticky.fli to speed 20",
                                     "Setting own.fli to speed 20",
                                     "Setting group/x.fli to speed 20",
                                     "Skipped \"group/x.fli\": " + why,
                                     "Setting theirs/x.fli to speed 20",
                                     "Skipped \"theirs/x.fli\": " + why,
                                 }));
    EXPECT_EQ(speed_word(read_file(tmp / "sticky/x.fli")), 20u);
    EXPECT_EQ(speed_word(read_file(tmp / "own.fli")), 20u);
}

// Without /proc, a name that root (or this user) swaps for another regular
// file between the look and the open: the file opened is not the one looked
// at, and the line says so rather than that it is missing.
TEST_F(Calls, WithoutProcAFileReplacedAtTheOpenIsLeftAlone)
{
    if (!running_as_root())
        GTEST_SKIP() << "needs root to hide /proc/self/fd";
    TempDir tmp;
    write_file(tmp / "x.fli", flic());
    write_file(tmp / "other", flic(0xAF12));
    bool swapped = false;
    int opens = 0;
    Launch launch;
    launch.without_proc = true;
    // The first open to write is through /proc, which fails; the second is by the name.
    launch.on_call = [&](const Call &call) {
        if (call.number == SYS_openat && (call.args[2] & O_ACCMODE) == O_RDWR && ++opens == 2)
            swapped = rename((tmp / "other").c_str(), (tmp / "x.fli").c_str()) == 0;
    };
    Result r = run_animrate(tmp.path, {"/S20", "x.fli"}, launch);
    EXPECT_TRUE(swapped);
    EXPECT_EQ(body_lines(r.out),
              (Lines{"Setting x.fli to speed 20",
                     "Skipped \"x.fli\": replaced by another file while it was opened."}));
    EXPECT_EQ(read_file(tmp / "x.fli"), flic(0xAF12));
}

// A folder of a FUSE file system mounted with direct_io, whose files cannot
// be mapped: bindfs of another folder, unmounted at the end.
struct DirectIoFolder {
    TempDir tmp;
    std::string path = tmp / "mnt";
    std::string missing; // why there is none, when there is none
    DirectIoFolder()
    {
        if (!running_as_root()) {
            missing = "needs root to mount a FUSE file system";
            return;
        }
        if (access("/dev/fuse", R_OK | W_OK) != 0) {
            missing = "no /dev/fuse";
            return;
        }
        mkdir((tmp / "src").c_str(), 0755);
        mkdir(path.c_str(), 0755);
        std::string mount = "bindfs -o direct_io '" + tmp / "src" + "' '" + path + "' 2>/dev/null";
        if (std::system(mount.c_str()) != 0) {
            missing = "bindfs cannot mount here (it needs the packages bindfs and fuse3)";
            path.clear();
            return;
        }
        // Some kernels map such files all the same; then there is no fallback to test.
        write_file(path + "/probe", Bytes(300, 1));
        int fd = open((path + "/probe").c_str(), O_RDWR);
        void *map = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (map != MAP_FAILED) {
            missing = "this kernel maps the files of a FUSE file system with direct_io";
            munmap(map, 4096);
        }
        close(fd);
        unlink((path + "/probe").c_str());
    }
    ~DirectIoFolder()
    {
        if (!path.empty())
            umount2(path.c_str(), MNT_DETACH);
    }
};

// Where files cannot be mapped, the bytes go by an ordinary write after a
// last look at the size and the header: the file is updated as anywhere,
// with its date, and a file cut short before that look keeps its length.
// A cut at the very instant of the write is the one case the look cannot
// see: the file comes out 18 bytes long, and the line says it is short. An
// append at that instant is still seen, in the size: the date it gave stays.
TEST_F(Calls, WhereFilesCannotBeMappedTheWriteLooksFirst)
{
    const std::string short_line = "Skipped \"walk.fli\": shorter than the 128-byte flic header.";
    const std::string changed_line = "Updated \"walk.fli\", but another program changed it "
                                     "meanwhile, so its old date was not kept.";
    auto cut = [](const std::string &path) { return truncate(path.c_str(), 0) == 0; };
    struct Change {
        const char *what;
        long call; // the change, at the entry of this call after the listing; -1: none
        std::function<bool(const std::string &)> make;
        std::size_t size_after;
        const std::string *line; // the second line, if any
    };
    const Change changes[] = {
        {"no change", -1, nullptr, 300, nullptr},
        {"a cut before the last look", SYS_pread64, cut, 0, &short_line},
        {"a cut at the instant of the write", SYS_pwrite64, cut, 18, &short_line},
        {"an append at the instant of the write", SYS_pwrite64,
         [](const std::string &path) {
             append(path, {1, 2, 3});
             return true;
         },
         303, &changed_line},
    };
    for (const Change &c : changes) {
        SCOPED_TRACE(c.what);
        DirectIoFolder folder;
        if (!folder.missing.empty())
            GTEST_SKIP() << folder.missing;
        std::string path = folder.path + "/walk.fli";
        write_file(path, flic());
        set_odd_times(path, 1'000'000'000, 3);
        timespec old_modify = modify_time(path);
        bool listed = false, made = false;
        Launch launch;
        launch.on_call = [&](const Call &call) {
            listed = listed || call.number == SYS_getdents64;
            if (listed && !made && call.number == c.call)
                made = c.make(path);
        };
        Result r = run_animrate(folder.path, {"/S20", "walk.fli"}, launch);
        EXPECT_EQ(made, c.call >= 0);
        Bytes after = read_file(path);
        EXPECT_EQ(after.size(), c.size_after);
        Lines lines = {"Setting walk.fli to speed 20"};
        if (c.line)
            lines.push_back(*c.line);
        EXPECT_EQ(body_lines(r.out), lines);
        if (c.line != &short_line) {
            EXPECT_EQ(speed_word(after), 20u);
            EXPECT_EQ(same_time(modify_time(path), old_modify), c.line == nullptr);
        }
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

// What the built program does with each kind of file argument and of file on
// real file systems: paths that are never options, files that it must leave
// alone (each with its reason), and files that it must update all the same.
// Some cases run the program as another user, which needs root.
#include "fixture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

using Lines = std::vector<std::string>;

constexpr uid_t nobody = 65534;

// Prepares the temporary directory; an empty text, or why it cannot be done here.
using Make = std::function<std::string(const TempDir &)>;

constexpr uid_t same_owner = static_cast<uid_t>(-1);

// The flic file most cases are about, with times that a read would move.
// Handed to another owner only when one is given.
std::string make_flic(const std::string &path, mode_t mode = 0644, uid_t owner = same_owner,
                      gid_t group = same_owner)
{
    write_file(path, flic());
    set_odd_times(path, 1'000'000'000, 5);
    if ((owner != same_owner && chown(path.c_str(), owner, group) != 0) ||
        chmod(path.c_str(), mode) != 0)
        return std::string("cannot give it its owner and mode: ") + std::strerror(errno);
    return "";
}

// A directory that another user may work in, with the file in it.
Make shared_flic(mode_t mode, uid_t owner, gid_t group)
{
    return [=](const TempDir &tmp) {
        chmod(tmp.path.c_str(), 0777);
        return make_flic(tmp / "walk.fli", mode, owner, group);
    };
}

std::string plain_flic(const TempDir &tmp)
{
    return make_flic(tmp / "walk.fli");
}

std::string failed(const char *what)
{
    return std::string(what) + ": " + std::strerror(errno);
}

// walk.fli as a symbolic link to target.
Make link_to(const char *target)
{
    return [=](const TempDir &tmp) {
        return symlink(target, (tmp / "walk.fli").c_str()) == 0 ? "" : failed("symlink");
    };
}

bool set_immutable(const std::string &path, bool on)
{
    int fd = open(path.c_str(), O_RDONLY);
    int flags = 0;
    bool done = fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    done = done && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    if (fd >= 0)
        close(fd);
    return done;
}

// A small file system of its own, read-only once the file is on it.
std::string read_only_mount(const TempDir &tmp)
{
    std::string dir = tmp / "ro";
    mkdir(dir.c_str(), 0755);
    if (mount("animrate-test", dir.c_str(), "tmpfs", 0, "size=64k") != 0)
        return failed("mount a tmpfs");
    std::string made = make_flic(dir + "/walk.fli");
    if (mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
        return failed("remount it read-only");
    return made;
}

// "{tmp}" in an argument or line stands for the temporary directory as
// typed, "{TMP}" for it upper-cased as a pattern shows it.
std::string with_dir(std::string text, const std::string &dir)
{
    std::string upper = dir;
    for (char &c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const auto &[mark, value] : {std::pair{"{tmp}", dir}, std::pair{"{TMP}", upper}})
        for (std::size_t at; (at = text.find(mark)) != std::string::npos;)
            text.replace(at, std::strlen(mark), value);
    return text;
}

struct Case {
    const char *what;
    Make make;
    Lines args;
    Lines lines;                // after the banner
    bool updated = false;       // whether the target gets speed 20; else it stays byte for byte
    const char *root = nullptr; // what the case needs root for
    bool as_nobody = false;
    long failing_call = -1;
    std::string target = "walk.fli";
    std::function<void(const TempDir &)> undo = nullptr; // before the directory is removed
};

const Lines set_20 = {"/S20", "walk.fli"};

Lines skipped(const std::string &why)
{
    return {"Setting walk.fli to speed 20", "Skipped \"walk.fli\": " + why + "."};
}

std::vector<Case> cases()
{
    return {
        // Paths are never options, whether or not their directory exists.
        {.what = "a path into a missing directory",
         .make = plain_flic,
         .args = {"/S20", "walk.fli", "{tmp}/missing/walk.fli"},
         .lines = {"ERROR: No Input File[s] Matching \"{TMP}/MISSING/WALK.FLI\" found.",
                   "Setting walk.fli to speed 20"},
         .updated = true},
        {.what = "a path that begins like the speed option",
         .make = plain_flic,
         .args = {"/S20", "walk.fli", "/sys/animrate-none/walk.fli"},
         .lines = {"ERROR: No Input File[s] Matching \"/SYS/ANIMRATE-NONE/WALK.FLI\" found.",
                   "Setting walk.fli to speed 20"},
         .updated = true},
        {.what = "a path to the file",
         .make = plain_flic,
         .args = {"{tmp}/walk.fli", "/S20"},
         .lines = {"Setting {tmp}/walk.fli to speed 20"},
         .updated = true},
        {.what = "no further slash: an option",
         .make = plain_flic,
         .args = {"walk.fli", "/walk.fli", "/S20"},
         .lines = {"ERROR: Invalid option \"/walk.fli\""}},
        // Times that cannot be set again mean no read and no write.
        {.what = "another user's file that all may write",
         .make = shared_flic(0666, 0, 0),
         .args = set_20,
         .lines = skipped("not owned by this user, so its date could not be kept"),
         .root = "to run the program as another user",
         .as_nobody = true},
        {.what = "another user's file that its group may write",
         .make = shared_flic(0660, 0, nobody),
         .args = set_20,
         .lines = skipped("not owned by this user, so its date could not be kept"),
         .root = "to run the program as another user",
         .as_nobody = true},
        {.what = "the user's own file",
         .make = shared_flic(0644, nobody, nobody),
         .args = set_20,
         .lines = {"Setting walk.fli to speed 20"},
         .updated = true,
         .root = "to run the program as another user",
         .as_nobody = true},
        {.what = "another user's file, for root",
         .make = shared_flic(0644, nobody, nobody),
         .args = set_20,
         .lines = {"Setting walk.fli to speed 20"},
         .updated = true,
         .root = "to give the file to another user"},
        {.what = "a file this user may not write",
         .make = shared_flic(0644, 0, 0),
         .args = set_20,
         .lines = skipped("cannot be opened: Permission denied"),
         .root = "to run the program as another user",
         .as_nobody = true},
        {.what = "another user's file without write permission bits",
         .make = shared_flic(0444, 0, 0),
         .args = set_20,
         .lines = skipped("read-only (no write permission)"),
         .root = "to run the program as another user",
         .as_nobody = true},
        // Kinds of entries that are never opened.
        {.what = "a directory",
         .make =
             [](const TempDir &tmp) {
                 return mkdir((tmp / "walk.fli").c_str(), 0755) == 0 ? "" : failed("mkdir");
             },
         .args = set_20,
         .lines = skipped("a directory")},
        {.what = "a FIFO",
         .make =
             [](const TempDir &tmp) {
                 return mkfifo((tmp / "walk.fli").c_str(), 0666) == 0 ? "" : failed("mkfifo");
             },
         .args = set_20,
         .lines = skipped("a FIFO")},
        {.what = "a device",
         .make =
             [](const TempDir &tmp) {
                 return mknod((tmp / "walk.fli").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0
                            ? ""
                            : failed("mknod");
             },
         .args = set_20,
         .lines = skipped("a device"),
         .root = "to make a device"},
        {.what = "a link to a device",
         .make = link_to("/dev/null"),
         .args = set_20,
         .lines = skipped("a device")},
        {.what = "a socket",
         .make = [](const TempDir &tmp) { return make_socket(tmp / "walk.fli"); },
         .args = set_20,
         .lines = skipped("a socket")},
        {.what = "a dangling link",
         .make = link_to("gone.fli"),
         .args = set_20,
         .lines = skipped("a symbolic link to nothing")},
        {.what = "a looping link",
         .make = link_to("walk.fli"),
         .args = set_20,
         .lines = skipped("a loop of symbolic links")},
        // Files that the system will not let be changed.
        {.what = "no write permission bit",
         .make = [](const TempDir &tmp) { return make_flic(tmp / "walk.fli", 0444); },
         .args = set_20,
         .lines = skipped("read-only (no write permission)")},
        {.what = "an immutable file",
         .make =
             [](const TempDir &tmp) {
                 std::string made = plain_flic(tmp);
                 return made.empty() && !set_immutable(tmp / "walk.fli", true)
                            ? failed("set the immutable flag")
                            : made;
             },
         .args = set_20,
         .lines = skipped("cannot be opened: Operation not permitted"),
         .root = "to set the immutable flag",
         .undo = [](const TempDir &tmp) { set_immutable(tmp / "walk.fli", false); }},
        {.what = "a read-only file system",
         .make = read_only_mount,
         .args = {"/S20", "ro/walk.fli"},
         .lines = {"Setting ro/walk.fli to speed 20",
                   "Skipped \"ro/walk.fli\": cannot be opened: Read-only file system."},
         .root = "to mount a file system",
         .target = "ro/walk.fli",
         .undo = [](const TempDir &tmp) { umount2((tmp / "ro").c_str(), MNT_DETACH); }},
        {.what = "a read that fails",
         .make = plain_flic,
         .args = set_20,
         .lines = skipped("cannot be read: Input/output error"),
         .failing_call = SYS_pread64},
        {.what = "a write that fails",
         .make = plain_flic,
         .args = set_20,
         .lines = skipped("cannot be written: Input/output error"),
         .failing_call = map_call},
    };
}

void each_file_gets_its_reason(const Case &c)
{
    if (c.root != nullptr && !running_as_root())
        GTEST_SKIP() << "needs root " << c.root;
    // Another user must be able to reach the directory and what it holds.
    TempDir tmp(c.as_nobody);
    if (std::string why = c.make(tmp); !why.empty()) {
        if (c.undo)
            c.undo(tmp);
        GTEST_SKIP() << "cannot be made here: " << why;
    }
    std::string target = tmp / c.target;
    bool regular = std::filesystem::is_regular_file(std::filesystem::symlink_status(target));
    // Times from stat only: reading the file here would move its access time.
    timespec access = regular ? access_time(target) : timespec{};
    timespec modify = regular ? modify_time(target) : timespec{};

    Launch launch;
    launch.as_nobody = c.as_nobody;
    launch.failing_call = c.failing_call;
    Lines args;
    for (const std::string &a : c.args)
        args.push_back(with_dir(a, tmp.path));
    Result r = run_animrate(tmp.path, args, launch);

    EXPECT_EQ(r.status, 0);
    Lines want;
    for (const std::string &line : c.lines)
        want.push_back(with_dir(line, tmp.path));
    EXPECT_EQ(body_lines(r.out), want);
    if (regular) {
        EXPECT_TRUE(same_time(access_time(target), access)) << "access time";
        EXPECT_TRUE(same_time(modify_time(target), modify)) << "modification time";
        Bytes after = flic();
        if (c.updated) {
            after[16] = 20;
            after[17] = 0;
        }
        EXPECT_EQ(read_file(target), after);
    }
    if (c.undo)
        c.undo(tmp);
}

// Each case a test of its own, so that one that cannot run here shows as skipped.
const bool registered = [] {
    for (const Case &c : cases())
        register_test("LeftAlone",
                      "EachFileGetsItsReasonAndOnlyGoodFilesAreUpdated/" + test_name(c.what),
                      __FILE__, __LINE__, [c] { each_file_gets_its_reason(c); });
    return true;
}();

// Not left alone, but not quite done either: the speed is written and the
// date could not be put back, which must not pass in silence.
TEST(LeftAlone, AnUpdateWhoseDateCouldNotBeKeptSaysSo)
{
    TempDir tmp;
    ASSERT_EQ(plain_flic(tmp), "");
    Launch launch;
    launch.failing_call = set_times_call;
    Result r = run_animrate(tmp.path, set_20, launch);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(body_lines(r.out),
              (Lines{"Setting walk.fli to speed 20",
                     "Updated \"walk.fli\", but its date could not be kept: Input/output error."}));
    EXPECT_EQ(speed_word(read_file(tmp / "walk.fli")), 20u);
}

// An ext4 file system of 1 KiB blocks in a file, mounted through a loop
// device, with walk.fli on it (its first 300 bytes written, the rest of its
// first page a hole) and every other block then filled: a store through a
// mapping of that page finds no room for it. Unmounted at the end.
struct FullFileSystem {
    TempDir tmp;
    std::string path = tmp / "full";
    std::string missing; // why there is none, when there is none
    FullFileSystem()
    {
        if (!running_as_root()) {
            missing = "needs root to mount a file system";
            return;
        }
        std::string image = tmp / "image";
        mkdir(path.c_str(), 0755);
        std::string make = "truncate -s 2M '" + image +
                           "' && mkfs.ext4 -q -b 1024 -m 0 -O ^has_journal '" + image +
                           "' && mount -o loop '" + image + "' '" + path + "' 2>/dev/null";
        if (std::system(make.c_str()) != 0) {
            missing = "cannot make and mount an ext4 file system here (mkfs.ext4, a loop device)";
            path.clear();
            return;
        }
        std::string file = path + "/walk.fli";
        write_file(file, flic());
        sync();
        if (truncate(file.c_str(), 4096) != 0)
            missing = failed("truncate");
        set_odd_times(file, 1'000'000'000, 5);
        int fill = open((path + "/fill").c_str(), O_WRONLY | O_CREAT, 0644);
        Bytes block(1024, 0);
        while (write(fill, block.data(), block.size()) > 0) {
        }
        fsync(fill);
        close(fill);
    }
    ~FullFileSystem()
    {
        if (!path.empty())
            umount2(path.c_str(), MNT_DETACH);
    }
};

// No room on the device for the page of a mapped store: the bytes go by an
// ordinary write, which needs no new block here, and when that fails too
// the line gives the system's reason.
TEST(LeftAlone, AStoreOnAFullFileSystemIsMadeOrSaysWhyNot)
{
    struct Store {
        const char *what;
        long failing_call;
        Lines lines;
        bool updated;
    };
    const Store stores[] = {
        {"the write made", -1, {"Setting walk.fli to speed 20"}, true},
        {"the write failing as well", SYS_pwrite64,
         skipped("cannot be written: No space left on device"), false},
    };
    for (const Store &s : stores) {
        SCOPED_TRACE(s.what);
        FullFileSystem full;
        if (!full.missing.empty())
            GTEST_SKIP() << full.missing;
        std::string file = full.path + "/walk.fli";
        timespec modify = modify_time(file);
        Launch launch;
        launch.failing_call = s.failing_call;
        launch.failing_error = ENOSPC;
        Result r = run_animrate(full.path, set_20, launch);
        EXPECT_EQ(body_lines(r.out), s.lines);
        Bytes after = starting_with(flic(), 0, 4096);
        if (s.updated) {
            after[16] = 20;
            after[17] = 0;
        }
        EXPECT_EQ(read_file(file), after);
        EXPECT_TRUE(same_time(modify_time(file), modify));
    }
}

} // namespace

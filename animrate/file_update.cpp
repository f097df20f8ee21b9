#include "file_update.h"

#include "file_watch.h"
#include "safe_folder.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

void hold_directory(DirHandle &dir, const std::string &path)
{
    release_directory(dir);
    dir.error = 0;
    if (path.empty()) {
        dir.fd = AT_FDCWD;
        return;
    }
    // O_PATH: the directory is a base for opening its files, not read again.
    dir.fd = open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir.fd < 0)
        dir.error = errno;
}

void release_directory(DirHandle &dir)
{
    if (dir.fd >= 0)
        close(dir.fd);
    dir.fd = -1;
}

namespace {

Refusal refusal_of_mode(mode_t mode)
{
    if (S_ISREG(mode))
        return Refusal::None;
    if (S_ISDIR(mode))
        return Refusal::Directory;
    if (S_ISFIFO(mode))
        return Refusal::Fifo;
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return Refusal::Device;
    if (S_ISSOCK(mode))
        return Refusal::Socket;
    return Refusal::OtherKind;
}

Refusal refusal_of_type(EntryType type)
{
    switch (type) {
    case EntryType::Directory:
        return Refusal::Directory;
    case EntryType::Fifo:
        return Refusal::Fifo;
    case EntryType::Device:
        return Refusal::Device;
    case EntryType::Socket:
        return Refusal::Socket;
    default:
        return Refusal::None;
    }
}

bool refuse(UpdateFile &file, Refusal why, int error = 0)
{
    stop_watching(file.watch);
    file.watch = -1;
    file.refusal = why;
    file.error = error;
    return false;
}

bool is_read_only(mode_t mode)
{
    return (mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

// Why the name could not even be looked at.
Refusal refusal_of_lookup(bool through_link, int error)
{
    if (through_link && error == ENOENT)
        return Refusal::Dangling;
    if (error == ELOOP)
        return Refusal::Loop;
    return Refusal::CannotOpen;
}

// How a file that was looked at is opened: through /proc/self/fd, whatever
// its name has become meanwhile; or, without /proc, by its name in a folder
// that no other user can change, so that the name still leads to it.
struct Way {
    int held = -1; // an O_PATH descriptor of the file, with /proc
    int folder = -1;
    std::string name;
};

int open_by(const Way &way, int flags)
{
    if (way.held < 0)
        return openat(way.folder, way.name.c_str(), flags | O_NOFOLLOW);
    char path[40];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", way.held);
    return open(path, flags);
}

// Opens the file that st describes, by way, for reading and writing, unless
// it is one to be left alone.
Refusal open_file(const Way &way, const struct stat &st, int &fd)
{
    if (!S_ISREG(st.st_mode))
        return refusal_of_mode(st.st_mode);
    if (is_read_only(st.st_mode))
        return Refusal::ReadOnly; // root may open it, but a read-only file stays so
    // O_NOATIME: reading a file that is then skipped leaves its access
    // time. The system allows it only to whoever may also set the file's
    // times. O_NONBLOCK: a lease another program holds refuses the open
    // rather than holding it up.
    fd = open_by(way, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC | O_NOATIME);
    if (fd >= 0)
        return Refusal::None;
    if (errno != EPERM)
        return Refusal::CannotOpen;
    // Either not this user's file, or one that nobody may write
    // (immutable): only the first refuses O_NOATIME for reading too.
    Refusal why = Refusal::CannotOpen;
    int probe = open_by(way, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC | O_NOATIME);
    if (probe < 0 && errno == EPERM)
        why = Refusal::NotOwner;
    if (probe >= 0)
        close(probe);
    errno = EPERM;
    return why;
}

bool opened(UpdateFile &file, int fd, const struct stat &st)
{
    file.fd = fd;
    file.size = st.st_size;
    file.times.access = st.st_atim;
    file.times.modify = st.st_mtim;
    return true;
}

// Set once a run, when /proc/self/fd is found missing.
bool no_proc = false;

// Without /proc a descriptor opened with O_PATH cannot be opened again, so
// the name itself is looked at, and opened only where nobody else can
// change it between the look and the open.
bool open_without_proc(const DirHandle &dir, const std::string &name, UpdateFile &file)
{
    Place place{dir.fd, false, name};
    struct stat st;
    bool through_link = false;
    if (int error = follow_links(place, st, through_link); error != 0) {
        leave(place);
        return refuse(file, refusal_of_lookup(through_link, error), error);
    }
    int fd = -1;
    Refusal why = !S_ISREG(st.st_mode)           ? refusal_of_mode(st.st_mode)
                  : others_can_change(place, st) ? Refusal::Unsafe
                                                 : Refusal::None;
    if (why == Refusal::None) {
        file.watch = watch_file_at(place.folder, place.name.c_str());
        why = open_file(Way{-1, place.folder, place.name}, st, fd);
    }
    int error = errno;
    leave(place);
    struct stat now;
    if (fd >= 0 && (fstat(fd, &now) != 0 || now.st_dev != st.st_dev || now.st_ino != st.st_ino)) {
        close(fd);
        return refuse(file, Refusal::Replaced);
    }
    if (why != Refusal::None)
        return refuse(file, why, error);
    return opened(file, fd, now);
}

} // namespace

bool open_for_update(const DirHandle &dir, const std::string &name, EntryType type,
                     UpdateFile &file)
{
    file = UpdateFile{};
    if (dir.fd == -1)
        return refuse(file, Refusal::CannotOpen, dir.error);
    if (Refusal r = refusal_of_type(type); r != Refusal::None)
        return refuse(file, r);
    if (no_proc)
        return open_without_proc(dir, name, file);
    // O_PATH follows the links and opens nothing: a FIFO or a device that
    // another user put behind the name meanwhile is looked at, not opened.
    int held = openat(dir.fd, name.c_str(), O_PATH | O_CLOEXEC);
    if (held < 0)
        return refuse(file, refusal_of_lookup(type == EntryType::Link, errno), errno);
    char path[40];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", held);
    // Watched before it is looked at: any change after the look is heard.
    file.watch = watch_file(path);
    struct stat st;
    int fd = -1;
    Refusal why =
        fstat(held, &st) != 0 ? Refusal::CannotOpen : open_file(Way{held, -1, ""}, st, fd);
    int error = errno;
    close(held);
    if (why == Refusal::CannotOpen && error == ENOENT) { // /proc/self/fd/N: no /proc there
        no_proc = true;
        return open_without_proc(dir, name, file);
    }
    if (why != Refusal::None)
        return refuse(file, why, error);
    return opened(file, fd, st);
}

long read_start(UpdateFile &file, unsigned char *buffer, std::size_t size)
{
    std::size_t got = 0;
    while (got < size) {
        ssize_t r = pread(file.fd, buffer + got, size - got, static_cast<off_t>(got));
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            return -1;
        if (r == 0)
            break;
        got += static_cast<std::size_t>(r);
    }
    return static_cast<long>(got);
}

bool restore_times(UpdateFile &file)
{
    timespec both[2] = {file.times.access, file.times.modify};
    return futimens(file.fd, both) == 0;
}

bool touch(UpdateFile &file)
{
    timespec both[2] = {{0, UTIME_OMIT}, {0, UTIME_NOW}};
    return futimens(file.fd, both) == 0;
}

long long size_now(const UpdateFile &file)
{
    struct stat st;
    return fstat(file.fd, &st) == 0 ? st.st_size : -1;
}

bool modified_since_opened(const UpdateFile &file)
{
    struct stat st;
    return fstat(file.fd, &st) != 0 || st.st_mtim.tv_sec != file.times.modify.tv_sec ||
           st.st_mtim.tv_nsec != file.times.modify.tv_nsec;
}

void close_update(UpdateFile &file)
{
    stop_watching(file.watch);
    file.watch = -1;
    if (file.fd >= 0)
        close(file.fd);
    file.fd = -1;
}

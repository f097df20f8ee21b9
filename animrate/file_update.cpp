#include "file_update.h"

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
    file.refusal = why;
    file.error = error;
    return false;
}

bool is_read_only(mode_t mode)
{
    return (mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

// Why the name could not even be looked at.
Refusal refusal_of_lookup(EntryType type, int error)
{
    if (type == EntryType::Link && error == ENOENT)
        return Refusal::Dangling;
    if (error == ELOOP)
        return Refusal::Loop;
    return Refusal::CannotOpen;
}

// Opens the file that held stands for, and nothing else, however its name
// changes meanwhile: through /proc/self/fd. Without /proc, the name is
// opened again, non-blocking, and what it leads to is checked after the open.
int reopen(int held, const DirHandle &dir, const std::string &name, int flags,
           const struct stat &st)
{
    char path[40];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", held);
    int fd = open(path, flags);
    if (fd >= 0 || errno != ENOENT) // ENOENT: no /proc there
        return fd;
    fd = openat(dir.fd, name.c_str(), flags | O_NONBLOCK);
    struct stat now;
    if (fd >= 0 && (fstat(fd, &now) != 0 || now.st_dev != st.st_dev || now.st_ino != st.st_ino)) {
        close(fd);
        errno = ENOENT; // not the file that was looked at: as if gone meanwhile
        return -1;
    }
    return fd;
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
    // O_PATH follows the links and opens nothing: a FIFO or a device that
    // another user put behind the name meanwhile is looked at, not opened.
    int held = openat(dir.fd, name.c_str(), O_PATH | O_CLOEXEC);
    if (held < 0)
        return refuse(file, refusal_of_lookup(type, errno), errno);
    struct stat st;
    Refusal why = Refusal::None;
    if (fstat(held, &st) != 0)
        why = Refusal::CannotOpen;
    else if (!S_ISREG(st.st_mode))
        why = refusal_of_mode(st.st_mode);
    else if (is_read_only(st.st_mode))
        why = Refusal::ReadOnly; // root may open it, but a read-only file stays so
    int fd = -1;
    if (why == Refusal::None) {
        // O_NOATIME: reading a file that is then skipped leaves its access
        // time. The system allows it only to whoever may also set the file's
        // times. O_NONBLOCK: a lease another program holds refuses the open
        // rather than holding it up.
        int flags = O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC | O_NOATIME;
        fd = reopen(held, dir, name, flags, st);
        why = fd >= 0 ? Refusal::None : Refusal::CannotOpen;
        // Either not this user's file, or one that nobody may write
        // (immutable): only the first refuses O_NOATIME for reading too.
        if (fd < 0 && errno == EPERM) {
            int probe = reopen(held, dir, name, O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NOATIME, st);
            if (probe < 0 && errno == EPERM)
                why = Refusal::NotOwner;
            if (probe >= 0)
                close(probe);
            errno = EPERM;
        }
    }
    int error = errno;
    close(held);
    if (why != Refusal::None)
        return refuse(file, why, error);
    file.fd = fd;
    file.size = st.st_size;
    file.times.access = st.st_atim;
    file.times.modify = st.st_mtim;
    return true;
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

void close_update(UpdateFile &file)
{
    if (file.fd >= 0)
        close(file.fd);
    file.fd = -1;
}

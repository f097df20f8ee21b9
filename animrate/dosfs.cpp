#include "dosfs.h"

#include "upcase.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool continues_at(std::u32string_view units, std::size_t i)
{
    return i < units.size() && (units[i] & unit_continues) != 0;
}

// Whether the character at p is the wildcard w, alone, with no mark of its own.
bool is_wildcard(std::u32string_view pattern, std::size_t p, char32_t w)
{
    return p < pattern.size() && pattern[p] == w && !continues_at(pattern, p + 1);
}

// Whether the characters that begin at i of a and j of b are one.
bool same_character(std::u32string_view a, std::size_t i, std::u32string_view b, std::size_t j)
{
    if (a[i] != b[j])
        return false;
    for (++i, ++j; continues_at(a, i) && continues_at(b, j); ++i, ++j)
        if (a[i] != b[j])
            return false;
    return !continues_at(a, i) && !continues_at(b, j);
}

} // namespace

bool wildcard_match(std::u32string_view pattern, std::u32string_view name)
{
    // Greedy with a return to the last star: linear in practice, never
    // exponential. Both move a whole character at a time.
    std::size_t p = 0, n = 0;
    std::size_t star = std::u32string_view::npos, resume = 0;
    while (n < name.size()) {
        if (is_wildcard(pattern, p, U'*')) {
            star = p++;
            resume = n;
        } else if (p < pattern.size() &&
                   (is_wildcard(pattern, p, U'?') || same_character(pattern, p, name, n))) {
            p = character_end(pattern, p);
            n = character_end(name, n);
        } else if (star != std::u32string_view::npos) {
            p = star + 1;
            n = resume = character_end(name, resume);
        } else {
            return false;
        }
    }
    while (is_wildcard(pattern, p, U'*'))
        ++p;
    return p == pattern.size();
}

namespace {

EntryType type_of_entry(unsigned char d_type)
{
    switch (d_type) {
    case DT_REG:
        return EntryType::Regular;
    case DT_DIR:
        return EntryType::Directory;
    case DT_FIFO:
        return EntryType::Fifo;
    case DT_CHR:
    case DT_BLK:
        return EntryType::Device;
    case DT_SOCK:
        return EntryType::Socket;
    case DT_LNK:
        return EntryType::Link;
    default:
        return EntryType::Unknown;
    }
}

void read_listing(const std::string &dir, Listing &listing)
{
    DIR *d = opendir(dir.empty() ? "." : dir.c_str());
    if (d == nullptr)
        return;
    listing.readable = true;
    while (dirent *e = readdir(d)) {
        std::string_view name = e->d_name;
        if (name == "." || name == "..")
            continue;
        listing.names.push_back(
            DirName{std::string(name), upcase_units(name), type_of_entry(e->d_type)});
    }
    closedir(d);
}

void index_listing(Listing &listing)
{
    listing.by_upper.reserve(listing.names.size());
    for (std::size_t i = 0; i < listing.names.size(); ++i)
        listing.by_upper.emplace(listing.names[i].upper, i);
}

bool has_wildcard(const std::u32string &pattern)
{
    return pattern.find_first_of(U"*?") != std::u32string::npos;
}

} // namespace

bool find_matches(DirCache &cache, const std::string &dir, const std::u32string &pattern,
                  std::vector<DirMatch> &out)
{
    auto [it, fresh] = cache.try_emplace(dir);
    Listing &listing = it->second;
    if (fresh)
        read_listing(dir, listing);
    if (!listing.readable)
        return false;
    if (has_wildcard(pattern)) {
        for (const DirName &n : listing.names)
            if (wildcard_match(pattern, n.upper))
                out.push_back(DirMatch{n.name, n.type});
        return true;
    }
    // Thousands of plain names from an expanded pattern: a lookup each, not a scan.
    if (listing.by_upper.empty())
        index_listing(listing);
    auto [first, last] = listing.by_upper.equal_range(pattern);
    for (auto m = first; m != last; ++m)
        out.push_back(DirMatch{listing.names[m->second].name, listing.names[m->second].type});
    return true;
}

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

// What a link or an entry of unknown type leads to; None for a regular file.
Refusal look_behind(const DirHandle &dir, const std::string &name, EntryType type, int &error)
{
    struct stat st;
    if (fstatat(dir.fd, name.c_str(), &st, 0) == 0)
        return refusal_of_mode(st.st_mode);
    error = errno;
    if (type == EntryType::Link && errno == ENOENT)
        return Refusal::Dangling;
    if (errno == ELOOP)
        return Refusal::Loop;
    return Refusal::CannotOpen;
}

bool is_read_only(mode_t mode)
{
    return (mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

bool has_no_write_bits(const DirHandle &dir, const std::string &name)
{
    int error = errno;
    struct stat st;
    bool read_only = fstatat(dir.fd, name.c_str(), &st, 0) == 0 && S_ISREG(st.st_mode) &&
                     is_read_only(st.st_mode);
    errno = error;
    return read_only;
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
    if (type == EntryType::Link || type == EntryType::Unknown) {
        int error = 0;
        if (Refusal r = look_behind(dir, name, type, error); r != Refusal::None)
            return refuse(file, r, error);
    }
    // O_NONBLOCK in case the name was swapped for a FIFO since the search.
    // O_NOATIME: reading a file that is then skipped leaves its access time.
    // The system allows it only to whoever may also set the file's times.
    int flags = O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
    int fd = openat(dir.fd, name.c_str(), flags | O_NOATIME);
    // Whoever runs the program, a file without write permission bits gets
    // that reason, not the refusal of the open that comes first for most users.
    if (fd < 0 && (errno == EACCES || errno == EPERM) && has_no_write_bits(dir, name))
        return refuse(file, Refusal::ReadOnly);
    if (fd < 0 && errno == EPERM) {
        // Either not this user's file, or one that nobody may write
        // (immutable): only the first refuses O_NOATIME for reading too.
        int probe =
            openat(dir.fd, name.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC | O_NOATIME);
        if (probe < 0 && errno == EPERM)
            return refuse(file, Refusal::NotOwner);
        if (probe >= 0)
            close(probe);
        errno = EPERM;
    }
    if (fd < 0)
        return refuse(file, errno == ELOOP ? Refusal::Loop : Refusal::CannotOpen, errno);
    struct stat st;
    Refusal why = Refusal::None;
    if (fstat(fd, &st) != 0)
        why = Refusal::CannotOpen;
    else if (!S_ISREG(st.st_mode))
        why = refusal_of_mode(st.st_mode);
    else if (is_read_only(st.st_mode))
        why = Refusal::ReadOnly; // root may open it, but a read-only file stays so
    if (why != Refusal::None) {
        int error = errno;
        close(fd);
        return refuse(file, why, error);
    }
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

bool write_at(UpdateFile &file, long long offset, const unsigned char *buffer, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        ssize_t w = pwrite(file.fd, buffer + done, size - done, static_cast<off_t>(offset + done));
        if (w < 0 && errno == EINTR)
            continue;
        if (w == 0)
            errno = EIO;
        if (w <= 0)
            return false;
        done += static_cast<std::size_t>(w);
    }
    return true;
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

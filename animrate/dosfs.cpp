#include "dosfs.h"

#include "upcase.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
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

namespace {

// The page of a file that a store goes to, while it does; the process's
// only mapping of a file.
unsigned char *volatile store_page = nullptr;
std::size_t store_page_size = 0;
volatile sig_atomic_t store_missed = 0;

// A store beyond the end of a file cut short under it: the page is replaced
// with a blank one of the process's own, so that the store lands there and
// the file is left as it is. Any other bus error is the program's: it dies of it.
void on_bus_error(int, siginfo_t *info, void *)
{
    unsigned char *page = store_page;
    auto *at = static_cast<unsigned char *>(info->si_addr);
    if (page == nullptr || at < page || at >= page + store_page_size) {
        signal(SIGBUS, SIG_DFL);
        return;
    }
    mmap(page, store_page_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1,
         0);
    store_missed = 1;
}

void catch_bus_errors()
{
    static bool caught = false;
    if (caught)
        return;
    struct sigaction sa = {};
    sa.sa_sigaction = on_bus_error;
    sa.sa_flags = SA_SIGINFO;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGBUS, &sa, nullptr);
    caught = true;
}

void store(volatile unsigned char *to, const unsigned char *bytes, std::size_t size)
{
    for (std::size_t i = 0; i < size; ++i)
        to[i] = bytes[i];
}

long long size_now(int fd)
{
    struct stat st;
    return fstat(fd, &st) == 0 ? st.st_size : -1;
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

} // namespace

WriteResult write_in_place(UpdateFile &file, std::size_t offset, const unsigned char *bytes,
                           const unsigned char *old, std::size_t size, long long keep_size)
{
    catch_bus_errors();
    store_page_size = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    void *map = mmap(nullptr, store_page_size, PROT_READ | PROT_WRITE, MAP_SHARED, file.fd, 0);
    if (map == MAP_FAILED) {
        if (errno != ENODEV)
            return WriteResult::Failed;
        // A file system that cannot map files: the closest is a write that
        // the size, looked at just before, allows.
        if (size_now(file.fd) < keep_size)
            return WriteResult::CutShort;
        return write_at(file, static_cast<long long>(offset), bytes, size) ? WriteResult::Written
                                                                           : WriteResult::Failed;
    }
    store_missed = 0;
    store_page = static_cast<unsigned char *>(map);
    store(store_page + offset, bytes, size);
    // Cut short meanwhile: what the store put inside the file is taken back.
    bool cut = store_missed || size_now(file.fd) < keep_size;
    if (cut)
        store(store_page + offset, old, size);
    store_page = nullptr;
    munmap(map, store_page_size);
    return cut ? WriteResult::CutShort : WriteResult::Written;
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

#include "dosfs.h"

#include "upcase.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool is_directory(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool wildcard_match(std::u32string_view pattern, std::u32string_view name)
{
    // Greedy with a return to the last star: linear in practice, never exponential.
    std::size_t p = 0, n = 0;
    std::size_t star = std::u32string_view::npos, resume = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == U'*') {
            star = p++;
            resume = n;
        } else if (p < pattern.size() && (pattern[p] == U'?' || pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (star != std::u32string_view::npos) {
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == U'*')
        ++p;
    return p == pattern.size();
}

bool find_matches(const std::string &dir, const std::u32string &pattern, std::vector<DirMatch> &out)
{
    DIR *d = opendir(dir.empty() ? "." : dir.c_str());
    if (d == nullptr)
        return false;
    int dfd = dirfd(d);
    while (dirent *e = readdir(d)) {
        std::string_view name = e->d_name;
        if (name == "." || name == ".." || !wildcard_match(pattern, upcase_units(name)))
            continue;
        DirMatch m;
        m.name = name;
        struct stat st;
        // The times of what a symbolic link points to: that is the file updated.
        if (fstatat(dfd, e->d_name, &st, 0) == 0) {
            m.times.known = true;
            m.times.access = st.st_atim;
            m.times.modify = st.st_mtim;
        }
        out.push_back(std::move(m));
    }
    closedir(d);
    return true;
}

bool open_for_update(const std::string &path, UpdateFile &file)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return false;
    // O_NONBLOCK in case the name was swapped for a FIFO since the check;
    // O_NOATIME so that reading a file that is then skipped leaves its access time.
    int flags = O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
    int fd = open(path.c_str(), flags | O_NOATIME);
    if (fd < 0 && errno == EPERM)
        fd = open(path.c_str(), flags); // O_NOATIME is for the file's owner only
    if (fd < 0)
        return false;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return false;
    }
    file.fd = fd;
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

bool write_start(UpdateFile &file, const unsigned char *buffer, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        ssize_t w = pwrite(file.fd, buffer + done, size - done, static_cast<off_t>(done));
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        done += static_cast<std::size_t>(w);
    }
    return true;
}

bool set_times(UpdateFile &file, const FileTimes &times)
{
    timespec both[2] = {times.access, times.modify};
    return futimens(file.fd, both) == 0;
}

void close_update(UpdateFile &file)
{
    if (file.fd >= 0)
        close(file.fd);
    file.fd = -1;
}

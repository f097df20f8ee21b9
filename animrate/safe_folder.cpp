/*
 * Resolves a chain of symbolic links one at a time, with Place holding the folder each name is
 * relative to, then judges that folder by its owner and mode; the caller must leave the Place,
 * even after an error.
 */
#include "safe_folder.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// As the kernel's own limit.
constexpr int link_limit = 40;

} // namespace

void leave(Place &place)
{
    if (place.owned)
        close(place.folder);
    place.owned = false;
}

int follow_links(Place &place, struct stat &st, bool &through_link)
{
    for (int links = 0;; ++links) {
        if (fstatat(place.folder, place.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return errno;
        if (!S_ISLNK(st.st_mode))
            return 0;
        if (links == link_limit)
            return ELOOP;
        char target[4096];
        ssize_t size = readlinkat(place.folder, place.name.c_str(), target, sizeof target);
        if (size < 0)
            return errno;
        // readlinkat cuts a long target without an error, so a full buffer may hold only part of
        // it.
        if (static_cast<std::size_t>(size) == sizeof target)
            return ENAMETOOLONG;
        through_link = true;
        std::string path(target, static_cast<std::size_t>(size));
        std::size_t slash = path.rfind('/');
        // The slash stays with the folder: "/a" gives "/" and "a", and openat ignores place.folder
        // for an absolute path.
        std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
        std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        int next = openat(place.folder, folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (next < 0)
            return errno;
        // Not earlier, since a relative target is opened from the old folder.
        leave(place);
        place = Place{next, true, name.empty() ? "." : name};
    }
}

bool others_can_change(const Place &place, const struct stat &entry)
{
    struct stat folder;
    if (fstatat(place.folder, ".", &folder, 0) != 0)
        return true;
    auto trusted = [](uid_t user) { return user == 0 || user == geteuid(); };
    if (!trusted(folder.st_uid))
        return true;
    if ((folder.st_mode & (S_IWGRP | S_IWOTH)) == 0)
        return false;
    // With mode 1777 the entry's owner decides: root or this user gives false.
    return (folder.st_mode & S_ISVTX) == 0 || !trusted(entry.st_uid);
}

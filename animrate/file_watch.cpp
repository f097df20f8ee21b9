#include "file_watch.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

// One queue a run, for the one file watched at a time.
int queue = -1;
// The last watch that a change was heard of: watches are numbered anew for
// each file, so that a late event of an earlier file is never this file's.
int changed = -1;

constexpr std::uint32_t changes = IN_MODIFY;

bool have_queue()
{
    if (queue < 0)
        queue = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    return queue >= 0;
}

} // namespace

int watch_file(const char *path)
{
    return have_queue() ? inotify_add_watch(queue, path, changes) : -1;
}

int watch_file_at(int folder, const char *name)
{
    if (folder == AT_FDCWD || name[0] == '/')
        return have_queue() ? inotify_add_watch(queue, name, changes | IN_DONT_FOLLOW) : -1;
    // inotify takes a path alone: the name is looked up from the folder
    // itself, made the current one for that instant.
    static int home = open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (home < 0 || !have_queue() || fchdir(folder) != 0)
        return -1;
    int watch = inotify_add_watch(queue, name, changes | IN_DONT_FOLLOW);
    int error = errno;
    if (fchdir(home) != 0)
        return -1;
    errno = error;
    return watch;
}

namespace {

// Reads what the queue holds; the events of watch count as changes unless
// they are the program's own.
void hear(int watch, bool own)
{
    alignas(inotify_event) char events[4096];
    // A read that leaves room to spare has emptied the queue (of the last
    // file's removal, say), so one read is enough.
    ssize_t got;
    do {
        got = read(queue, events, sizeof events);
        for (char *at = events; at < events + got;) {
            const auto *e = reinterpret_cast<const inotify_event *>(at);
            if (!own && e->wd == watch && (e->mask & changes) != 0)
                changed = watch;
            at += sizeof(inotify_event) + e->len;
        }
    } while (got > static_cast<ssize_t>(sizeof events / 2));
}

} // namespace

bool heard_change(int watch)
{
    if (watch < 0)
        return false;
    hear(watch, false);
    return changed == watch;
}

void pass_own_change(int watch)
{
    if (watch >= 0)
        hear(watch, true);
}

void note_change(int watch)
{
    if (watch >= 0)
        changed = watch;
}

void stop_watching(int watch)
{
    if (watch >= 0)
        inotify_rm_watch(queue, watch);
}

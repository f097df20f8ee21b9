#include "file_store.h"

#include <cerrno>
#include <csignal>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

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

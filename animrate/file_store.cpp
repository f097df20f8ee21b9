#include "file_store.h"

#include "file_watch.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// The page of a file that a store goes to, while it does; the process's
// only mapping of a file.
unsigned char *volatile store_page = nullptr;
std::size_t store_page_size = 0;
volatile sig_atomic_t store_missed = 0;

// A store beyond the end of a file cut short under it, or into a page the
// system could not give (no room on the device for it, an I/O error): the
// page is replaced with a blank one of the process's own, so that the store
// lands there and the file is left as it is. Any other bus error is the
// program's: it dies of it.
void on_bus_error(int, siginfo_t *info, void *)
{
    unsigned char *page = store_page;
    auto *at = static_cast<unsigned char *>(info->si_addr);
    if (page == nullptr || at < page || at >= page + store_page_size) {
        signal(SIGBUS, SIG_DFL);
        return;
    }
    int error = errno;
    mmap(page, store_page_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1,
         0);
    store_missed = 1;
    errno = error;
}

std::uint16_t word_of(const unsigned char *bytes)
{
    std::uint16_t w;
    std::memcpy(&w, bytes, sizeof w);
    return w;
}

bool same_bytes(const volatile unsigned char *page, const unsigned char *bytes, std::size_t size)
{
    for (std::size_t i = 0; i < size; ++i)
        if (page[i] != bytes[i])
            return false;
    return true;
}

// The word at to becomes word if it is still old, in one step that no
// other writer's store can come between.
bool exchange(unsigned char *to, const unsigned char *old, const unsigned char *word)
{
    std::uint16_t expected = word_of(old);
    return __atomic_compare_exchange_n(reinterpret_cast<std::uint16_t *>(to), &expected,
                                       word_of(word), false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
}

bool write_at(UpdateFile &file, std::size_t offset, const unsigned char *bytes, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        ssize_t w = pwrite(file.fd, bytes + done, size - done, static_cast<off_t>(offset + done));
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

// Where the file cannot be mapped, or its page could not take the store: the
// closest is an ordinary write that the size and the bytes, looked at just
// before, allow. A cut made by another program at that very instant is not
// seen, and the write may then lengthen the file up to offset + 2.
StoreResult write_by_call(UpdateFile &file, const unsigned char *checked, std::size_t checked_size,
                          std::size_t offset, const unsigned char word[2], long long keep_size)
{
    if (size_now(file) < keep_size)
        return StoreResult::CutShort;
    unsigned char now[max_checked];
    long got = read_start(file, now, checked_size);
    if (got < 0)
        return StoreResult::Failed;
    if (got < static_cast<long>(checked_size))
        return StoreResult::CutShort;
    if (std::memcmp(now, checked, checked_size) != 0)
        return StoreResult::Changed;
    // What was heard so far is taken in; then the program's own write, heard
    // like any other, is let pass.
    heard_change(file.watch);
    bool written = write_at(file, offset, word, 2);
    int error = errno;
    pass_own_change(file.watch);
    errno = error;
    if (!written)
        return StoreResult::Failed;
    // An append at that instant is still seen in the size.
    long long size = size_now(file);
    if (size != file.size)
        note_change(file.watch);
    return size < keep_size ? StoreResult::CutShort : StoreResult::Written;
}

} // namespace

void prepare_stores()
{
    static bool prepared = false;
    if (prepared)
        return;
    struct sigaction sa = {};
    sa.sa_sigaction = on_bus_error;
    sa.sa_flags = SA_SIGINFO;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGBUS, &sa, nullptr);
    // A bus error that arrives blocked kills the process whatever its handler.
    sigset_t bus;
    sigemptyset(&bus);
    sigaddset(&bus, SIGBUS);
    sigprocmask(SIG_UNBLOCK, &bus, nullptr);
    store_page_size = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    prepared = true;
}

StoreResult store_word(UpdateFile &file, const unsigned char *checked, std::size_t checked_size,
                       std::size_t offset, const unsigned char word[2], long long keep_size)
{
    prepare_stores(); // done already by main; here for callers in the tests
    void *map = mmap(nullptr, store_page_size, PROT_READ | PROT_WRITE, MAP_SHARED, file.fd, 0);
    if (map == MAP_FAILED && errno == ENODEV)
        return write_by_call(file, checked, checked_size, offset, word, keep_size);
    if (map == MAP_FAILED)
        return StoreResult::Failed;
    store_missed = 0;
    store_page = static_cast<unsigned char *>(map);
    // Compared first, so that a store that could not be made does not even
    // touch the page for writing, which would move the file's date.
    bool stored = same_bytes(store_page, checked, checked_size) &&
                  exchange(store_page + offset, checked + offset, word);
    // Cut short meanwhile: what the store put inside the file is taken back.
    bool cut = stored && !store_missed && size_now(file) < keep_size;
    if (cut)
        exchange(store_page + offset, word, checked + offset);
    bool miss = store_missed;
    store_page = nullptr;
    munmap(map, store_page_size);
    if (miss && size_now(file) >= keep_size) // the page, not the file: the call tells why
        return write_by_call(file, checked, checked_size, offset, word, keep_size);
    if (miss || cut)
        return StoreResult::CutShort;
    if (stored)
        return StoreResult::Written;
    return size_now(file) < keep_size ? StoreResult::CutShort : StoreResult::Changed;
}

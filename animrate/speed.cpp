#include "speed.h"

#include "file_store.h"
#include "file_watch.h"

#include <cerrno>
#include <cstring>

namespace {

constexpr std::size_t header_size = 128;

// The header bytes that are read: up to the end of the speed word.
constexpr std::size_t header_read = 18;

// The word at offset 16 that marks the flic variant whose header has no speed field.
constexpr unsigned no_speed_mark = 0xF1FA;

unsigned word_at(const unsigned char *header, int offset)
{
    return header[offset] | (header[offset + 1] << 8);
}

// True for the start of an FLI or FLC header (header_read bytes) that has a
// speed field.
bool is_flic_header(const unsigned char *header)
{
    unsigned type = word_at(header, 4);
    bool known =
        type == 0xAF11 || type == 0xAF12 || type == 0xAF44 || type == 0xAF30 || type == 0xAF31;
    return known && word_at(header, 16) != no_speed_mark;
}

std::string reason_of(const UpdateFile &file)
{
    switch (file.refusal) {
    case Refusal::Directory:
        return "a directory";
    case Refusal::Fifo:
        return "a FIFO";
    case Refusal::Device:
        return "a device";
    case Refusal::Socket:
        return "a socket";
    case Refusal::OtherKind:
        return "not a regular file";
    case Refusal::Dangling:
        return "a symbolic link to nothing";
    case Refusal::Loop:
        return "a loop of symbolic links";
    case Refusal::ReadOnly:
        return "read-only (no write permission)";
    case Refusal::NotOwner:
        return "not owned by this user, so its date could not be kept";
    case Refusal::Unsafe:
        return "its folder can be changed by other users and /proc is not mounted, so it "
               "cannot be opened safely";
    case Refusal::Replaced:
        return "replaced by another file while it was opened";
    case Refusal::CannotOpen:
    case Refusal::None:
        break;
    }
    return std::string("cannot be opened: ") + std::strerror(file.error);
}

void skipped(Report &report, const std::string &full_name, const std::string &why)
{
    say(report, "Skipped \"" + shown(report, full_name) + "\": " + why + ".");
}

// Whether another program changed the file since it was opened: heard of,
// or where it cannot be watched, seen in its size.
bool changed_meanwhile(const UpdateFile &file)
{
    return file.watch >= 0 ? heard_change(file.watch) : size_now(file) != file.size;
}

// After a store, whether made or not: the date goes back to the one the
// file had when it was opened only where nothing but the store changed the
// file since; a change by another program keeps the date it gave. Whether
// another program changed it; kept false with errno set where the date
// could not be set back.
bool set_date_back(UpdateFile &file, bool &kept)
{
    kept = true;
    if (changed_meanwhile(file))
        return true;
    if (!restore_times(file)) {
        kept = false;
        return false;
    }
    // A change at the very instant the date was set back: its date is now.
    if (!heard_change(file.watch))
        return false;
    if (!modified_since_opened(file))
        touch(file);
    return true;
}

// Checks the open file's header and writes its speed word; the reason when
// the file is left alone, or an empty text.
std::string update_header(Report &report, const std::string &full_name, UpdateFile &file,
                          std::uint16_t speed)
{
    if (file.size < static_cast<long long>(header_size))
        return "shorter than the 128-byte flic header";
    unsigned char header[header_read];
    long got = read_start(file, header, header_read);
    if (got < 0)
        return std::string("cannot be read: ") + std::strerror(errno);
    if (got < static_cast<long>(header_read))
        return "shorter than the 128-byte flic header";
    // Other formats share the extension (.flac, .flv); two bytes would damage them.
    if (!is_flic_header(header))
        return "not a flic file";
    // Written, it would turn the file into the variant without a speed,
    // which nothing (this program included) reads as a speed again.
    if (speed == no_speed_mark)
        return "speed " + std::to_string(speed) +
               " cannot be stored (it would mark a flic without a speed field)";
    // Nothing is written that is already there, so not even the status-change time moves.
    if (word_at(header, 16) == speed)
        return "";
    const unsigned char word[2] = {static_cast<unsigned char>(speed & 0xFF),
                                   static_cast<unsigned char>(speed >> 8)};
    // Only the word itself: another program may have changed the rest meanwhile.
    StoreResult stored = store_word(file, header, header_read, 16, word, header_size);
    int error = errno;
    if (stored == StoreResult::CutShort)
        return "shorter than the 128-byte flic header";
    if (stored == StoreResult::Changed)
        return "changed by another program meanwhile";
    bool kept;
    bool changed = set_date_back(file, kept);
    int times_error = errno;
    if (stored == StoreResult::Failed)
        return std::string("cannot be written: ") + std::strerror(error);
    if (changed)
        say(report, "Updated \"" + shown(report, full_name) +
                        "\", but another program changed it meanwhile, so its old date was not "
                        "kept.");
    else if (!kept)
        say(report, "Updated \"" + shown(report, full_name) +
                        "\", but its date could not be kept: " + std::strerror(times_error) + ".");
    return "";
}

} // namespace

void SetAnimSpeed(Report &report, const std::string &full_name, const DirHandle &dir,
                  const std::string &name, EntryType type, std::uint16_t speed)
{
    say(report, "Setting " + shown(report, full_name) + " to speed " + std::to_string(speed));
    UpdateFile file;
    if (!open_for_update(dir, name, type, file)) {
        skipped(report, full_name, reason_of(file));
        return;
    }
    std::string why = update_header(report, full_name, file, speed);
    close_update(file);
    if (!why.empty())
        skipped(report, full_name, why);
}

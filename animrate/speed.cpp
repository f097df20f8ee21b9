#include "speed.h"

namespace {

unsigned word_at(const unsigned char *header, int offset)
{
    return header[offset] | (header[offset + 1] << 8);
}

} // namespace

bool is_flic_header(const unsigned char *header)
{
    unsigned type = word_at(header, 4);
    bool known =
        type == 0xAF11 || type == 0xAF12 || type == 0xAF44 || type == 0xAF30 || type == 0xAF31;
    // F1FA at offset 16 marks the variant whose header has no speed field.
    return known && word_at(header, 16) != 0xF1FA;
}

void SetAnimSpeed(std::FILE *out, const std::string &full_name, const std::string &path,
                  std::uint16_t speed, const FileTimes &stamp)
{
    std::fprintf(out, "Setting %s to speed %u\n", full_name.c_str(), static_cast<unsigned>(speed));
    // Without the times from the search the date could not be kept.
    UpdateFile file;
    if (!stamp.known || !open_for_update(path, file))
        return;
    unsigned char header[header_size];
    long got = read_start(file, header, header_size);
    if (got >= 0 && got < static_cast<long>(header_size)) {
        std::fprintf(out, "Skipped \"%s\": shorter than the %zu-byte flic header.\n",
                     full_name.c_str(), header_size);
    } else if (got >= 0 && !is_flic_header(header)) {
        // Other formats share the extension (.flac, .flv); two bytes would damage them.
        std::fprintf(out, "Skipped \"%s\": not a flic file.\n", full_name.c_str());
    } else if (got >= 0) {
        header[16] = static_cast<unsigned char>(speed & 0xFF);
        header[17] = static_cast<unsigned char>(speed >> 8);
        write_start(file, header, header_size);
        // Also after a failed write: whatever reached the file must not move its date.
        set_times(file, stamp);
    }
    close_update(file);
}

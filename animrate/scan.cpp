#include "scan.h"

#include "file_update.h"
#include "speed.h"
#include "upcase.h"

#include <algorithm>

namespace {

constexpr std::size_t speed_text_limit = 30;

void say(Run &run, const std::string &line)
{
    say(run.report, line);
}

bool is_path(const std::string &arg)
{
    return arg[0] == '/' && arg.find('/', 1) != std::string::npos;
}

int digit_value(char c, int base)
{
    int v = -1;
    if (c >= '0' && c <= '9')
        v = c - '0';
    else if (c >= 'A' && c <= 'F')
        v = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f')
        v = c - 'a' + 10;
    return v < base ? v : -1;
}

// Blanks, a sign, then decimal digits or "$" and hexadecimal digits, and
// nothing after them. Decimal must fit 32 signed bits; hexadecimal 32 bits.
bool read_number(std::string_view text, long long &value)
{
    std::size_t i = 0;
    while (i < text.size() && static_cast<unsigned char>(text[i]) <= ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    int base = 10;
    if (i < text.size() && text[i] == '$') {
        base = 16;
        ++i;
    }
    long long limit = base == 16 ? 0xFFFFFFFFLL : (negative ? 2147483648LL : 2147483647LL);
    long long magnitude = 0;
    std::size_t first = i;
    for (; i < text.size(); ++i) {
        int d = digit_value(text[i], base);
        if (d < 0)
            return false;
        magnitude = magnitude * base + d;
        if (magnitude > limit)
            return false;
    }
    if (i == first)
        return false;
    value = negative ? -magnitude : magnitude;
    return true;
}

} // namespace

ArgKind argument_kind(const std::string &arg)
{
    if (arg.empty() || arg[0] != '/' || is_path(arg))
        return ArgKind::File;
    if (arg.size() >= 2 && (arg[1] == 'S' || arg[1] == 's'))
        return ArgKind::Speed;
    return ArgKind::Invalid;
}

std::uint16_t speed_of(std::string_view text)
{
    long long value;
    if (!read_number(text.substr(0, speed_text_limit), value))
        return 0;
    return static_cast<std::uint16_t>(static_cast<unsigned long long>(value) & 0xFFFF);
}

std::string prefix_of(const std::string &arg)
{
    std::size_t last = arg.find_last_of("/\\");
    return last == std::string::npos ? std::string() : arg.substr(0, last + 1);
}

namespace {

// A bare name finds all files of that name whose extension begins with FL.
std::string with_default_extension(const std::string &arg)
{
    return arg.find('.') == std::string::npos ? arg + ".FL*" : arg;
}

} // namespace

std::string pattern_of(const std::string &arg)
{
    return upcase(with_default_extension(arg));
}

bool extension_ok(const std::string &pattern)
{
    // Whole characters, so that an L with an accent is not an L in either
    // Unicode form of it.
    std::u32string units = upcase_units(pattern);
    std::size_t dot = std::u32string::npos;
    for (std::size_t i = 0; i < units.size(); i = character_end(units, i)) {
        if (units[i] == U'/' || units[i] == U'\\')
            dot = std::u32string::npos; // a folder's name, not the file's
        else if (units[i] == U'.' && character_end(units, i) == i + 1)
            dot = i;
    }
    if (dot == std::u32string::npos)
        return false;
    std::u32string fl = upcase_units("FL");
    return units.compare(dot + 1, 2, fl) == 0 && character_end(units, dot + 2) == dot + 3;
}

std::string system_path(const std::string &prefix)
{
    std::string path = prefix;
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

void sort_by_name(std::vector<FileEntry> &entries)
{
    std::stable_sort(entries.begin(), entries.end(), [](const FileEntry &a, const FileEntry &b) {
        // std::string compares char by char as unsigned char.
        return a.name < b.name;
    });
}

namespace {

void write_banner(Run &run)
{
    say(run, "ANIMRATE" + std::string(39, ' ') + "Rel 1.02 (07/16/93)");
    say(run, "Copyright (C) 1993 the Biotessa developers. Sets the speed of FLI/FLC files.");
    say(run, "");
}

// Adds the files that one file argument matches, or writes why it matches none.
void add_file_argument(Run &run, const std::string &arg)
{
    std::string pattern = pattern_of(arg);
    if (!extension_ok(pattern)) {
        say(run, "ERROR: Don't know how to handle file \"" + shown(run.report, pattern) + "\".");
        return;
    }
    std::string prefix = prefix_of(arg);
    // The name part is upper-cased from the argument itself, so the search
    // and the names it is compared with go through the same mapping once.
    std::string name_part = with_default_extension(arg).substr(prefix.size());
    std::vector<DirMatch> matches;
    if (!find_matches(run.dirs, system_path(prefix), upcase_units(name_part), matches) ||
        matches.empty()) {
        say(run, "ERROR: No Input File[s] Matching \"" + shown(run.report, pattern) + "\" found.");
        return;
    }
    if (run.prefixes.empty() || run.prefixes.back() != prefix)
        run.prefixes.push_back(prefix);
    std::vector<FileEntry> found;
    found.reserve(matches.size());
    for (DirMatch &m : matches)
        found.push_back(FileEntry{run.prefixes.size() - 1, std::move(m.name), m.type});
    sort_by_name(found);
    run.list.insert(run.list.end(), std::make_move_iterator(found.begin()),
                    std::make_move_iterator(found.end()));
}

} // namespace

bool scan_arguments(Run &run, const std::vector<std::string> &args)
{
    for (const std::string &arg : args) {
        switch (argument_kind(arg)) {
        case ArgKind::Speed:
            if (arg.size() > 2)
                run.speed = speed_of(std::string_view(arg).substr(2));
            break;
        case ArgKind::Invalid:
            say(run, "ERROR: Invalid option \"" + shown(run.report, arg) + "\"");
            return false;
        case ArgKind::File:
            add_file_argument(run, arg);
            break;
        }
    }
    return true;
}

namespace {

// Updates every listed file with the run's speed, in list order.
void update_files(Run &run)
{
    // The files are opened relative to their directory, held while its
    // entries follow one another.
    DirHandle dir;
    std::size_t held = run.prefixes.size();
    for (const FileEntry &e : run.list) {
        const std::string &prefix = run.prefixes[e.prefix];
        if (e.prefix != held) {
            hold_directory(dir, system_path(prefix));
            held = e.prefix;
        }
        SetAnimSpeed(run.report, prefix + e.name, dir, e.name, e.type, run.speed);
    }
    release_directory(dir);
    run.list.clear();
}

} // namespace

int animrate(Run &run, const std::vector<std::string> &args)
{
    write_banner(run);
    if (args.empty()) {
        say(run, "Syntax: ANIMRATE <filename[s]> /S<speed>");
        return 0;
    }
    if (scan_arguments(run, args))
        update_files(run);
    return 0;
}

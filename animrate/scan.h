// The command line of ANIMRATE: the speed option, the file arguments and
// their search, the run list in its order, the messages, and the update phase.
#pragma once

#include "search.h"
#include "report.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One matched file of the run list.
struct FileEntry {
    std::size_t prefix; // index into Run::prefixes
    std::string name;   // as the directory stores it
    EntryType type;     // as the directory tells it
};

// The whole state of one run.
struct Run {
    Report report;
    std::uint16_t speed = 0;
    std::vector<std::string> prefixes; // as typed; consecutive arguments share one
    std::vector<FileEntry> list;       // in update order
    DirCache dirs;                     // each directory read once a run
};

enum class ArgKind { File, Speed, Invalid };

// An argument with a further "/" after its leading one is a path, never an
// option: /srv/anims/walk.fli is a file whether or not its directory exists.

ArgKind argument_kind(const std::string &arg);

// The number of a speed option's text (at most its first 30 characters), as its
// low 16 bits; 0 for a text that is not a number.
std::uint16_t speed_of(std::string_view text);

// The argument up to and including its last "/" or "\"; empty without one.
std::string prefix_of(const std::string &arg);

// The argument upper-cased, with ".FL*" added when it has no "." at all.
std::string pattern_of(const std::string &arg);

// Whether the extension of the pattern begins with FL.
bool extension_ok(const std::string &pattern);

// The prefix as the file system is asked for it: "\" stands for "/".
std::string system_path(const std::string &prefix);

// Stable, by unsigned character codes of the names.
void sort_by_name(std::vector<FileEntry> &entries);

// Reads every argument; false when an invalid option ended the run.
bool scan_arguments(Run &run, const std::vector<std::string> &args);

// The whole program; the exit status.
int animrate(Run &run, const std::vector<std::string> &args);

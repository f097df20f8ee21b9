// The directory search of ANIMRATE: each directory read once a run, and its
// names compared with patterns of the wildcards * and ?.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// What a directory entry is, as far as the directory itself tells.
enum class EntryType { Regular, Directory, Fifo, Device, Socket, Link, Unknown };

struct DirName {
    std::string name;     // as the directory stores it
    std::u32string upper; // in the form patterns are compared with (upcase_units)
    EntryType type;
};

// One directory read once; every argument that names it searches these names.
struct Listing {
    bool readable = false;
    std::vector<DirName> names; // in the order the directory gives them
    // Upper-cased name to its index, made at the first search without
    // wildcards (empty until then); the keys are views of names, which no
    // longer change by then.
    std::unordered_multimap<std::u32string_view, std::size_t> by_upper;
};

// The directories of one run, by the path the file system is asked for.
using DirCache = std::unordered_map<std::string, Listing>;

struct DirMatch {
    std::string name;
    EntryType type;
};

// * matches any run of characters (dots included), ? exactly one; a character
// is a unit and the units marked as continuing it (upcase_units).
bool wildcard_match(std::u32string_view pattern, std::u32string_view name);

// Appends every entry of dir but "." and ".." whose name, in the form it is
// compared in, fits the pattern in that form, in the order the directory
// gives them. An empty dir is the current one. Each directory is read the
// first time it is asked for. False when the directory cannot be read.
bool find_matches(DirCache &cache, const std::string &dir, const std::u32string &pattern,
                  std::vector<DirMatch> &out);

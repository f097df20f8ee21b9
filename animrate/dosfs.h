// The file system as ANIMRATE needs it: a directory search with the
// wildcards * and ?, and the few operations of a header update. The only
// place that calls POSIX.
#pragma once

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

// A file's times as the search found them, restored after the update.
struct FileTimes {
    bool known = false; // false when the entry could not be looked at
    timespec access{};
    timespec modify{};
};

struct DirMatch {
    std::string name; // as the directory stores it
    FileTimes times;
};

bool is_directory(const std::string &path);

// * matches any run of units (dots included), ? exactly one.
bool wildcard_match(std::u32string_view pattern, std::u32string_view name);

// Appends every entry of dir but "." and ".." whose upper-cased name fits the
// (upper-cased) pattern, in the order the directory gives them. An empty dir
// is the current one. False when the directory cannot be read.
bool find_matches(const std::string &dir, const std::u32string &pattern,
                  std::vector<DirMatch> &out);

// One file opened for the header update.
struct UpdateFile {
    int fd = -1;
};

// Opens an existing regular file for reading and writing. Anything that is not
// a regular file (after following symbolic links) is never opened, and nor is a
// file with no write permission bit, whoever runs the program.
bool open_for_update(const std::string &path, UpdateFile &file);

// Reads up to size bytes from offset 0; the count read, or -1 on an error.
long read_start(UpdateFile &file, unsigned char *buffer, std::size_t size);

// Writes size bytes at offset 0.
bool write_start(UpdateFile &file, const unsigned char *buffer, std::size_t size);

bool set_times(UpdateFile &file, const FileTimes &times);

void close_update(UpdateFile &file);

// The file system as ANIMRATE needs it: a directory search with the
// wildcards * and ?, and the few operations of a header update. Of the
// program's files, only this one, upcase.cpp (the locale's character set)
// and main.cpp (the terminal and the signals) call POSIX.
#pragma once

#include <ctime>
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

// A directory held for the updates of its files.
struct DirHandle {
    int fd = -1;
    int error = 0; // why it could not be opened
};

// Takes hold of the directory at path (as the file system is asked for it;
// empty for the current one), first letting go of the one held.
void hold_directory(DirHandle &dir, const std::string &path);
void release_directory(DirHandle &dir);

// Why a listed file is left alone.
enum class Refusal {
    None,
    Directory,
    Fifo,
    Device,
    Socket,
    OtherKind,
    Dangling,   // a symbolic link to nothing
    Loop,       // symbolic links that lead to each other
    ReadOnly,   // no write permission bit, whoever runs the program
    NotOwner,   // its times could not be set again
    CannotOpen, // error holds the system's reason
};

struct FileTimes {
    timespec access{};
    timespec modify{};
};

// One file opened for the header update.
struct UpdateFile {
    int fd = -1;
    long long size = 0;
    FileTimes times; // as the file was when it was opened
    Refusal refusal = Refusal::None;
    int error = 0;
};

// Opens an existing regular file of dir for reading and writing, without
// moving its access time. Nothing else is opened, even for an instant and
// whatever happens to the name meanwhile: not what is not a regular file
// (after following symbolic links), not a file with no write permission bit,
// and not a file whose times this user could not set again. False with the
// refusal filled in.
bool open_for_update(const DirHandle &dir, const std::string &name, EntryType type,
                     UpdateFile &file);

// Reads up to size bytes from offset 0; the count read, or -1 with errno set.
long read_start(UpdateFile &file, unsigned char *buffer, std::size_t size);

enum class WriteResult { Written, CutShort, Failed };

// Writes size bytes at offset, within the file's first page, where it held
// old. The bytes go through a shared mapping of that page, which cannot
// lengthen the file; one found shorter than keep_size after the store (cut
// short meanwhile by another program) gets old back, so it keeps its length
// and its bytes: CutShort. Failed with errno set.
WriteResult write_in_place(UpdateFile &file, std::size_t offset, const unsigned char *bytes,
                           const unsigned char *old, std::size_t size, long long keep_size);

// Gives the file back the times it had when it was opened; false with errno set.
bool restore_times(UpdateFile &file);

void close_update(UpdateFile &file);

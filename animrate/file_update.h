// The update of one file of a directory: the directory held, the file
// opened (only a regular file, whatever happens to its name meanwhile) and
// watched, the start of it read, its size looked at, and its times set
// again. The store of the new bytes is in file_store.h.
#pragma once

#include "search.h"

#include <ctime>
#include <string>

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
    Unsafe,     // without /proc, in a folder that another user can change
    Replaced,   // another file behind the name between its look and its open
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
    int watch = -1;  // for changes by other programs (file_watch.h), or -1
    Refusal refusal = Refusal::None;
    int error = 0;
};

// Opens an existing regular file of dir for reading and writing, without
// moving its access time, and starts watching it for changes by other
// programs. Nothing else is opened, even for an instant and whatever another
// user does to the name meanwhile: not what is not a regular file (after
// following symbolic links), not a file with no write permission bit, and
// not a file whose times this user could not set again. Without /proc that
// holds only in a folder that no other user can change, so a file elsewhere
// is left alone (Unsafe). False with the refusal filled in.
bool open_for_update(const DirHandle &dir, const std::string &name, EntryType type,
                     UpdateFile &file);

// Reads up to size bytes from offset 0; the count read, or -1 with errno set.
long read_start(UpdateFile &file, unsigned char *buffer, std::size_t size);

// Gives the file back the times it had when it was opened; false with errno set.
bool restore_times(UpdateFile &file);

// Gives the file the modification time of now; false with errno set.
bool touch(UpdateFile &file);

// The file's size now, or -1; and whether its modification time is no
// longer the one it had when it was opened.
long long size_now(const UpdateFile &file);
bool modified_since_opened(const UpdateFile &file);

void close_update(UpdateFile &file);

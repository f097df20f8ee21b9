// Whether another program changed a file while it is updated: an inotify
// watch, which hears of every write to the file and every cut of it made
// through the system's calls (not of a store through another program's
// mapping of it). The program's own store goes through a mapping, so it is
// not heard.
#pragma once

// Starts watching the file that path leads to, following a symbolic link
// (/proc/self/fd/N); the watch, or -1 when none can be set.
int watch_file(const char *path);

// Starts watching the entry name of the folder held as folder, which must
// not be a symbolic link, without following one; the watch, or -1.
int watch_file_at(int folder, const char *name);

// Whether a change of the watched file has been heard since the watch began.
bool heard_change(int watch);

// Lets what is heard now pass as the program's own change (an ordinary
// write of its own), after what was heard before has been taken in with
// heard_change. A change by another program at that very instant passes
// with it, unless told with note_change.
void pass_own_change(int watch);

// Counts a change seen otherwise (in the size, say) as heard.
void note_change(int watch);

void stop_watching(int watch);

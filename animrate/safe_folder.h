// Without /proc: a name followed by hand, link by link, each target looked
// up in its own folder, and whether another user could change what a name
// of a folder leads to.
#pragma once

#include <string>
#include <sys/stat.h>

// A folder on the way to a file, and the name in it.
struct Place {
    int folder;
    bool owned; // opened here, to be closed
    std::string name;
};

// Closes the folder if it was opened here.
void leave(Place &place);

// Follows symbolic links from place to what is not one, each target looked
// up in its own folder, which place then holds: st describes what it found.
// 0, or the error (ENOENT for a link to nothing, ELOOP); through_link says
// whether a link was followed.
int follow_links(Place &place, struct stat &st, bool &through_link);

// Whether a user other than this one and root could put something else
// behind the name: in a folder they own or may write, unless it is sticky
// (then only the owners of the entry and of the folder may rename or remove
// it). entry is what the name leads to.
bool others_can_change(const Place &place, const struct stat &entry);

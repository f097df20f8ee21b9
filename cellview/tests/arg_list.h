#pragma once
// The argument vector that execvp and a main take, over strings the caller
// keeps alive.

#include <string>
#include <vector>

// Pointers to each of `args`, then a null pointer.
inline std::vector<char *> arg_list(std::vector<std::string> &args)
{
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    return argv;
}

#pragma once
// An argument list as execv and main take it: pointers into `args`, which
// must outlive it, then a null.
#include <string>
#include <vector>

inline std::vector<char *> arg_list(const std::vector<std::string> &args)
{
    std::vector<char *> argv;
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    return argv;
}

// Helpers for tests on real files: a temporary directory of its own per test,
// flic fixtures, file times, and the real program run in a directory.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

using Bytes = std::vector<unsigned char>;

// A fresh directory under $TMPDIR (or /tmp), removed with all it holds.
struct TempDir {
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    std::string path;
    std::string operator/(const std::string &name) const
    {
        return path + "/" + name;
    }
};

// A header of the given type word and 32-bit speed, then a recognisable body.
Bytes flic(unsigned type = 0xAF11, std::uint32_t speed = 5, std::size_t size = 300);

void write_file(const std::string &path, const Bytes &bytes);
Bytes read_file(const std::string &path);

// Sets the access and modification times to odd values down to the nanosecond.
void set_odd_times(const std::string &path, long seconds, long nanoseconds);
timespec access_time(const std::string &path);
timespec modify_time(const std::string &path);
bool same_time(const timespec &a, const timespec &b);

// The low 16 bits of the speed field.
unsigned speed_word(const Bytes &file);

struct Result {
    std::string out;
    int status = -1; // exit status, or -1 when it did not end normally
};

// Runs the built ANIMRATE in dir with LC_ALL=locale and no standard input.
Result run_animrate(const std::string &dir, const std::vector<std::string> &args,
                    const std::string &locale = "C.UTF-8");

// The lines of the output after the three banner lines.
std::vector<std::string> body_lines(const std::string &out);

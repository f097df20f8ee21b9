#include "stream.h"

#include <sys/stat.h>

#include <cerrno>

std::FILE *open_stream(const char *name, int *error)
{
    std::FILE *stream = std::fopen(name, "rb");
    if (!stream) {
        *error = errno;
        return nullptr;
    }
    struct stat st;
    if (fstat(fileno(stream), &st) != 0) {
        *error = errno;
    } else if (S_ISDIR(st.st_mode)) {
        *error = EISDIR;
    } else {
        return stream;
    }
    std::fclose(stream);
    return nullptr;
}

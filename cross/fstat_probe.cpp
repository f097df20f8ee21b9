// Exits 0 when fstat reports the nanoseconds of the times that futimens set,
// as every kernel does; qemu-user 10.0's s390x emulation drops them.
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc != 2)
        return 2;
    int fd = open(argv[1], O_RDWR | O_CREAT, 0600);
    const timespec times[2] = {{1000000000, 123456789}, {1100000000, 987654321}};
    struct stat st;
    if (fd < 0 || futimens(fd, times) != 0 || fstat(fd, &st) != 0)
        return 2;
    close(fd);
    return st.st_atim.tv_nsec == times[0].tv_nsec && st.st_mtim.tv_nsec == times[1].tv_nsec ? 0 : 1;
}

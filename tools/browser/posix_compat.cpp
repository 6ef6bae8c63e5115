#include "posix_compat.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <string>
// After unistd.h, which gives it size_t.
#include <sys/random.h>

extern "C" ssize_t getrandom(void* buffer, size_t size, unsigned) {
    if (size > 256) size = 256;
    if (getentropy(buffer, size) != 0) return -1;
    return static_cast<ssize_t>(size);
}

// The worker is the only one using its file system, so an exchange by three
// renames is as good as an atomic one.
extern "C" int renameat2(int old_dir, const char* old_path, int new_dir, const char* new_path, unsigned flags) {
    if (old_dir != AT_FDCWD || new_dir != AT_FDCWD || (flags != 0 && flags != RENAME_EXCHANGE)) {
        errno = EINVAL;
        return -1;
    }
    if (flags == 0) return std::rename(old_path, new_path);
    const std::string aside = std::string(new_path) + ".exchange";
    if (std::rename(new_path, aside.c_str()) != 0) return -1;
    if (std::rename(old_path, new_path) != 0) {
        std::rename(aside.c_str(), new_path);
        return -1;
    }
    return std::rename(aside.c_str(), old_path);
}

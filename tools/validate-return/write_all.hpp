// The whole of a text written to a descriptor, however the system splits it.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace vr {

inline bool write_all(int fd, const char* data, std::size_t size) {
    while (size) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace vr

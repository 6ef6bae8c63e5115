// This emscripten's C library declares getrandom but lacks it; the
// temporary names of the tools' outputs take it from getentropy.
#include <unistd.h>
// After unistd.h, which gives it size_t.
#include <sys/random.h>

extern "C" ssize_t getrandom(void* buffer, size_t size, unsigned) {
    if (size > 256) size = 256;
    if (getentropy(buffer, size) != 0) return -1;
    return static_cast<ssize_t>(size);
}

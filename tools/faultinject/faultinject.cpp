// A library preloaded into a program to make one chosen call fail: the Nth
// write, fsync, rename, read, open, close, unlink or allocation. Streams opened with
// fopen (and the standard output and error streams) are routed through
// counted functions, since the C library's own writes cannot be intercepted.
//
// Environment (read by this library only):
//   FAULT_CALL     write | fsync | rename | read | open | close | unlink | malloc
//   FAULT_NTH      the 1-based number of the call to fail; 0 or unset counts only
//   FAULT_STICKY   1: every later call of the family fails too (a full disk)
//   FAULT_PARTIAL  1: a failing write first writes half its bytes
//   FAULT_ERRNO    the errno to fail with (default by family)
//   FAULT_PATH     only calls on a path containing this text count
//                  ("<stdout>" and "<stderr>" name the console streams)
//   FAULT_LOG      file that receives a line per injected fault and, at exit,
//                  the number of counted calls of each family
//   FAULT_SNAPSHOT directory that receives a copy of every file renamed into
//                  place, numbered in order
//   FAULT_SELF_ONLY 1: programs this one starts run without the library
//   FAULT_FROM_MAIN 1: only calls made once main has begun count; what the
//                  static objects of a library allocate before it no
//                  program can answer
//
// With no fault due, a program runs as it would without the library: its
// streams have their real descriptors.
#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <initializer_list>
#include <new>

namespace {

enum Family { kWrite, kFsync, kRename, kRead, kOpen, kClose, kUnlink, kMalloc, kFamilies };
const char* const kFamilyNames[kFamilies] = {"write", "fsync", "rename", "read", "open", "close", "unlink", "malloc"};
// An open fails for want of descriptors: a file refused by its permissions
// may rightly be passed over.
const int kDefaultErrno[kFamilies] = {ENOSPC, EIO, EACCES, EIO, EMFILE, ENOSPC, EACCES, ENOMEM};

struct Config {
    int family = -1;
    unsigned long nth = 0;
    bool sticky = false;
    bool partial = false;
    int error = 0;
    char path[512] = {};
    char log[512] = {};
    char snapshot[512] = {};
};

Config config;
bool configured = false;
unsigned long counts[kFamilies] = {};
unsigned long snapshots = 0;
thread_local int busy = 0;  // inside the library: calls made here are not counted
bool from_main = false;     // FAULT_FROM_MAIN
bool in_main = false;

// Raw system calls, so that nothing here re-enters the counted functions.
ssize_t sys_write(int fd, const void* buf, size_t n) {
    return syscall(SYS_write, fd, buf, n);
}
ssize_t sys_read(int fd, void* buf, size_t n) {
    return syscall(SYS_read, fd, buf, n);
}
int sys_open(const char* path, int flags, int mode) {
    return static_cast<int>(syscall(SYS_openat, AT_FDCWD, path, flags, mode));
}
int sys_close(int fd) {
    return static_cast<int>(syscall(SYS_close, fd));
}

void append_text(char* out, size_t size, const char* text) {
    size_t used = strnlen(out, size);
    for (; *text && used + 1 < size; ++text) out[used++] = *text;
    out[used] = '\0';
}

void append_number(char* out, size_t size, unsigned long n) {
    char digits[24];
    int k = 0;
    do {
        digits[k++] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n);
    char text[24];
    for (int i = 0; i < k; ++i) text[i] = digits[k - 1 - i];
    text[k] = '\0';
    append_text(out, size, text);
}

void log_line(const char* line) {
    if (!config.log[0]) return;
    int fd = sys_open(config.log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    if (sys_write(fd, line, strlen(line)) < 0) {
    }
    sys_close(fd);
}

void path_of_fd(int fd, char* out, size_t size) {
    out[0] = '\0';
    if (fd == 1 || fd == 2) {
        // Console streams may be redirected anywhere; they are named by role.
        append_text(out, size, fd == 1 ? "<stdout>" : "<stderr>");
        return;
    }
    char link[64] = "/proc/self/fd/";
    append_number(link, sizeof link, static_cast<unsigned long>(fd));
    ssize_t n = syscall(SYS_readlinkat, AT_FDCWD, link, out, size - 1);
    out[n > 0 ? n : 0] = '\0';
}

unsigned long number_from(const char* text) {
    return text ? strtoul(text, nullptr, 10) : 0;
}

void copy_env(char* out, size_t size, const char* name) {
    const char* value = getenv(name);
    if (value) append_text(out, size, value);
}

void configure() {
    if (configured) return;
    configured = true;
    const char* call = getenv("FAULT_CALL");
    for (int f = 0; call && f < kFamilies; ++f)
        if (strcmp(call, kFamilyNames[f]) == 0) config.family = f;
    config.nth = number_from(getenv("FAULT_NTH"));
    config.sticky = number_from(getenv("FAULT_STICKY")) != 0;
    config.partial = number_from(getenv("FAULT_PARTIAL")) != 0;
    config.error = static_cast<int>(number_from(getenv("FAULT_ERRNO")));
    if (config.family >= 0 && config.error == 0) config.error = kDefaultErrno[config.family];
    copy_env(config.path, sizeof config.path, "FAULT_PATH");
    copy_env(config.log, sizeof config.log, "FAULT_LOG");
    copy_env(config.snapshot, sizeof config.snapshot, "FAULT_SNAPSHOT");
    from_main = number_from(getenv("FAULT_FROM_MAIN")) != 0;
}

// The failing call's result, with the chosen errno.
int failed() {
    errno = config.error;
    return -1;
}

// Counts one call; true when it is the one (or, sticky, one of those) to fail.
bool should_fail(Family family, const char* path) {
    if (busy || (from_main && !in_main)) return false;
    if (config.path[0] && family != kMalloc && (!path || !strstr(path, config.path))) return false;
    unsigned long n = __atomic_add_fetch(&counts[family], 1, __ATOMIC_RELAXED);
    if (family != config.family || config.nth == 0) return false;
    if (n != config.nth && !(config.sticky && n > config.nth)) return false;
    ++busy;
    char line[700] = "fault ";
    append_text(line, sizeof line, kFamilyNames[family]);
    append_text(line, sizeof line, " ");
    append_number(line, sizeof line, n);
    append_text(line, sizeof line, " ");
    append_text(line, sizeof line, path ? path : "-");
    append_text(line, sizeof line, "\n");
    log_line(line);
    --busy;
    return true;
}

bool fd_should_fail(Family family, int fd) {
    if (busy) return false;
    char path[512];
    path_of_fd(fd, path, sizeof path);
    return should_fail(family, path);
}

template <typename F>
F next(const char* name) {
    ++busy;
    F f = reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
    --busy;
    return f;
}

void take_snapshot(const char* path) {
    if (!config.snapshot[0]) return;
    char target[1100] = {};
    append_text(target, sizeof target, config.snapshot);
    append_text(target, sizeof target, "/");
    append_number(target, sizeof target, ++snapshots);
    append_text(target, sizeof target, "-");
    const char* base = strrchr(path, '/');
    append_text(target, sizeof target, base ? base + 1 : path);
    int in = sys_open(path, O_RDONLY | O_CLOEXEC, 0);
    if (in < 0) return;
    int out = sys_open(target, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    char buf[4096];
    ssize_t n;
    while (out >= 0 && (n = sys_read(in, buf, sizeof buf)) > 0)
        if (sys_write(out, buf, static_cast<size_t>(n)) != n) break;
    if (out >= 0) sys_close(out);
    sys_close(in);
}

// ---- counted streams ----

struct Cookie {
    int fd;
    char path[512];
};

ssize_t cookie_read(void* c, char* buf, size_t n) {
    auto* k = static_cast<Cookie*>(c);
    if (should_fail(kRead, k->path)) {
        errno = config.error;
        return -1;
    }
    return sys_read(k->fd, buf, n);
}

ssize_t cookie_write(void* c, const char* buf, size_t n) {
    auto* k = static_cast<Cookie*>(c);
    if (should_fail(kWrite, k->path)) {
        size_t done = 0;
        if (config.partial && n > 1) {
            ssize_t w = sys_write(k->fd, buf, n / 2);
            done = w > 0 ? static_cast<size_t>(w) : 0;
        }
        errno = config.error;
        return static_cast<ssize_t>(done);
    }
    size_t done = 0;
    while (done < n) {
        ssize_t w = sys_write(k->fd, buf + done, n - done);
        if (w < 0) {
            if (errno == EINTR) continue;
            break;
        }
        done += static_cast<size_t>(w);
    }
    return static_cast<ssize_t>(done);
}

int cookie_seek(void* c, off64_t* offset, int whence) {
    auto* k = static_cast<Cookie*>(c);
    off64_t r = static_cast<off64_t>(syscall(SYS_lseek, k->fd, *offset, whence));
    if (r < 0) return -1;
    *offset = r;
    return 0;
}

using free_fn = void (*)(void*);

int cookie_close(void* c) {
    auto* k = static_cast<Cookie*>(c);
    bool fail = should_fail(kClose, k->path);
    int r = k->fd > 2 ? sys_close(k->fd) : 0;
    ++busy;
    free(k);
    --busy;
    if (fail) {
        errno = config.error;
        return -1;
    }
    return r;
}

const cookie_io_functions_t kCookieFunctions = {cookie_read, cookie_write, cookie_seek, cookie_close};

FILE* counted_stream(int fd, const char* path, const char* mode) {
    ++busy;
    auto* k = static_cast<Cookie*>(malloc(sizeof(Cookie)));
    FILE* f = nullptr;
    if (k) {
        k->fd = fd;
        k->path[0] = '\0';
        append_text(k->path, sizeof k->path, path);
        f = fopencookie(k, mode, kCookieFunctions);
        if (!f)
            free(k);
        else
            f->_fileno = fd;  // what fileno() answers: fstat, fsync and C++ streams need the real descriptor
    }
    --busy;
    return f;
}

int open_flags(const char* mode) {
    int flags = 0;
    bool plus = strchr(mode, '+') != nullptr;
    switch (mode[0]) {
        case 'r':
            flags = plus ? O_RDWR : O_RDONLY;
            break;
        case 'w':
            flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
            break;
        case 'a':
            flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
            break;
        default:
            return -1;
    }
    if (strchr(mode, 'x')) flags |= O_EXCL;
    if (strchr(mode, 'e')) flags |= O_CLOEXEC;
    return flags;
}

FILE* counted_fopen(const char* path, const char* mode) {
    configure();
    if (busy) return next<FILE* (*)(const char*, const char*)>("fopen")(path, mode);
    if (should_fail(kOpen, path)) {
        failed();
        return nullptr;
    }
    int flags = open_flags(mode);
    if (flags < 0) {
        errno = EINVAL;
        return nullptr;
    }
    int fd = sys_open(path, flags, 0666);
    if (fd < 0) return nullptr;
    if (mode[0] == 'a') syscall(SYS_lseek, fd, 0, SEEK_END);
    // The standard library opens directories for reading too; keep that.
    FILE* f = counted_stream(fd, path, mode);
    if (!f) {
        sys_close(fd);
        errno = ENOMEM;
        return nullptr;
    }
    return f;
}

void wrap_console() {
    ++busy;
    FILE* out = counted_stream(1, "<stdout>", "w");
    FILE* err = counted_stream(2, "<stderr>", "w");
    if (out) {
        setvbuf(out, nullptr, isatty(1) ? _IOLBF : _IOFBF, BUFSIZ);
        stdout = out;
    }
    if (err) {
        setvbuf(err, nullptr, _IONBF, 0);
        stderr = err;
    }
    --busy;
}

__attribute__((constructor)) void start() {
    configure();
    if (config.log[0] || config.family >= 0) wrap_console();
    if (number_from(getenv("FAULT_SELF_ONLY")) != 0) {
        ++busy;
        unsetenv("LD_PRELOAD");
        for (const char* name : {"FAULT_CALL", "FAULT_NTH", "FAULT_STICKY", "FAULT_PARTIAL", "FAULT_ERRNO",
                                 "FAULT_PATH", "FAULT_LOG", "FAULT_SNAPSHOT", "FAULT_SELF_ONLY", "FAULT_FROM_MAIN"})
            unsetenv(name);
        --busy;
    }
}

__attribute__((destructor)) void finish() {
    ++busy;
    if (stdout) fflush(stdout);
    char line[600] = "counts";
    for (int f = 0; f < kFamilies; ++f) {
        append_text(line, sizeof line, " ");
        append_text(line, sizeof line, kFamilyNames[f]);
        append_text(line, sizeof line, "=");
        append_number(line, sizeof line, counts[f]);
    }
    append_text(line, sizeof line, "\n");
    log_line(line);
    --busy;
}

// ---- allocation ----
// A sanitizer's allocator cannot be wrapped before it is initialised, so
// under one (FAULT_NEW_ONLY) only operator new is counted.

#ifndef FAULT_NEW_ONLY
// dlsym may allocate before the real functions are known: such early
// blocks come from here and are never freed.
alignas(16) char early_heap[65536];
size_t early_used = 0;

bool is_early(const void* p) {
    return p >= early_heap && p < early_heap + sizeof early_heap;
}

void* early_alloc(size_t n) {
    n = (n + 15) & ~size_t{15};
    if (early_used + n > sizeof early_heap) return nullptr;
    void* p = early_heap + early_used;
    early_used += n;
    return p;
}

using malloc_fn = void* (*)(size_t);
using calloc_fn = void* (*)(size_t, size_t);
using realloc_fn = void* (*)(void*, size_t);
malloc_fn real_malloc = nullptr;
calloc_fn real_calloc = nullptr;
realloc_fn real_realloc = nullptr;
free_fn real_free = nullptr;
bool resolving = false;

bool resolve_allocators() {
    if (real_malloc) return true;
    if (resolving) return false;
    resolving = true;
    real_calloc = next<calloc_fn>("calloc");
    real_realloc = next<realloc_fn>("realloc");
    real_free = next<free_fn>("free");
    real_malloc = next<malloc_fn>("malloc");
    resolving = false;
    return real_malloc != nullptr;
}

#endif

bool allocation_fails() {
    configure();
    return should_fail(kMalloc, nullptr);
}

// open's mode argument exists only when its flags create a file.
int mode_argument(int flags, va_list ap) {
    return flags & (O_CREAT | O_TMPFILE) ? va_arg(ap, int) : 0;
}

int counted_open(int dir, const char* path, int flags, int mode) {
    configure();
    if (should_fail(kOpen, path)) return failed();
    return static_cast<int>(syscall(SYS_openat, dir, path, flags, mode));
}

int counted_unlink(int dir, const char* path, int flags) {
    configure();
    if (should_fail(kUnlink, path)) return failed();
    return static_cast<int>(syscall(SYS_unlinkat, dir, path, flags));
}

int counted_rename(int from_dir, const char* from, int to_dir, const char* to) {
    configure();
    if (should_fail(kRename, to)) return failed();
    int r = static_cast<int>(syscall(SYS_renameat, from_dir, from, to_dir, to));
    if (r == 0 && !busy && to_dir == AT_FDCWD) take_snapshot(to);
    return r;
}

using main_fn = int (*)(int, char**, char**);
main_fn program_main = nullptr;

int counted_main(int argc, char** argv, char** envp) {
    in_main = true;
    return program_main(argc, argv, envp);
}

}  // namespace

extern "C" {

// Wraps the program's main, to know when it begins.
int __libc_start_main(main_fn main, int argc, char** argv, void (*init)(), void (*fini)(), void (*rtld_fini)(),
                      void* stack_end) {
    using start_fn = int (*)(main_fn, int, char**, void (*)(), void (*)(), void (*)(), void*);
    program_main = main;
    return next<start_fn>("__libc_start_main")(counted_main, argc, argv, init, fini, rtld_fini, stack_end);
}

#ifndef FAULT_NEW_ONLY
void* malloc(size_t n) {
    if (!resolve_allocators()) return early_alloc(n);
    if (allocation_fails()) {
        errno = ENOMEM;
        return nullptr;
    }
    return real_malloc(n);
}

void* calloc(size_t count, size_t size) {
    if (!real_calloc && !resolve_allocators()) {
        void* p = early_alloc(count * size);
        if (p) memset(p, 0, count * size);
        return p;
    }
    if (allocation_fails()) {
        errno = ENOMEM;
        return nullptr;
    }
    return real_calloc(count, size);
}

void* realloc(void* p, size_t n) {
    if (!resolve_allocators() || is_early(p)) {
        void* q = resolve_allocators() ? real_malloc(n) : early_alloc(n);
        if (q && p) memcpy(q, p, n);  // early blocks are never smaller than they can be read
        return q;
    }
    if (allocation_fails()) {
        errno = ENOMEM;
        return nullptr;
    }
    return real_realloc(p, n);
}

void free(void* p) {
    if (!p || is_early(p)) return;
    if (resolve_allocators()) real_free(p);
}
#endif

FILE* fopen(const char* path, const char* mode) {
    return counted_fopen(path, mode);
}
FILE* fopen64(const char* path, const char* mode) {
    return counted_fopen(path, mode);
}

int open(const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    int mode = mode_argument(flags, ap);
    va_end(ap);
    return counted_open(AT_FDCWD, path, flags, mode);
}

int open64(const char* path, int flags, ...) __attribute__((alias("open")));

int openat(int dir, const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    int mode = mode_argument(flags, ap);
    va_end(ap);
    return counted_open(dir, path, flags, mode);
}

ssize_t write(int fd, const void* buf, size_t n) {
    configure();
    if (!fd_should_fail(kWrite, fd)) return sys_write(fd, buf, n);
    if (config.partial && n > 1) {
        ssize_t done = sys_write(fd, buf, n / 2);
        errno = config.error;
        return done;
    }
    return failed();
}

ssize_t read(int fd, void* buf, size_t n) {
    configure();
    return fd_should_fail(kRead, fd) ? failed() : sys_read(fd, buf, n);
}

int fsync(int fd) {
    configure();
    return fd_should_fail(kFsync, fd) ? failed() : static_cast<int>(syscall(SYS_fsync, fd));
}

int fdatasync(int fd) {
    configure();
    return fd_should_fail(kFsync, fd) ? failed() : static_cast<int>(syscall(SYS_fdatasync, fd));
}

int close(int fd) {
    configure();
    bool fail = fd > 2 && fd_should_fail(kClose, fd);
    int r = sys_close(fd);
    return fail ? failed() : r;
}

int unlink(const char* path) {
    return counted_unlink(AT_FDCWD, path, 0);
}
int unlinkat(int dir, const char* path, int flags) {
    return counted_unlink(dir, path, flags);
}

int remove(const char* path) {
    int r = counted_unlink(AT_FDCWD, path, 0);
    if (r != 0 && errno == EISDIR) r = counted_unlink(AT_FDCWD, path, AT_REMOVEDIR);
    return r;
}

int rename(const char* from, const char* to) {
    return counted_rename(AT_FDCWD, from, AT_FDCWD, to);
}

int renameat(int from_dir, const char* from, int to_dir, const char* to) {
    return counted_rename(from_dir, from, to_dir, to);
}

}  // extern "C"

// operator new is replaced as well: a sanitizer's own operator new never
// reaches malloc.
namespace {

using new_fn = void* (*)(size_t);

struct Busy {
    Busy() { ++busy; }
    ~Busy() { --busy; }
};

void* forward_new(bool array, size_t n) {
    static new_fn plain_new = nullptr;
    static new_fn array_new = nullptr;
    new_fn& f = array ? array_new : plain_new;
    if (!f) f = next<new_fn>(array ? "_Znam" : "_Znwm");
    Busy guard;  // the allocator below counts no second time
    return f(n);
}

}  // namespace

void* operator new(size_t n) {
    if (allocation_fails()) throw std::bad_alloc();
    return forward_new(false, n);
}

void* operator new[](size_t n) {
    if (allocation_fails()) throw std::bad_alloc();
    return forward_new(true, n);
}

void* operator new(size_t n, const std::nothrow_t&) noexcept {
    if (allocation_fails()) return nullptr;
    try {
        return forward_new(false, n);
    } catch (...) {
        return nullptr;
    }
}

void* operator new[](size_t n, const std::nothrow_t&) noexcept {
    if (allocation_fails()) return nullptr;
    try {
        return forward_new(true, n);
    } catch (...) {
        return nullptr;
    }
}

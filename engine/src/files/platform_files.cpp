/*
 * Wraps POSIX calls on paths and descriptors so that a file can be examined, created under a free
 * name, written whole, synced, given another file's mode and owner, and renamed into place.
 * Lookups by path, descriptor and stream all end in fill, so facts taken by different routes can
 * be compared field by field. A failed system call shows as false or -1 with its errno, to be read
 * before another call changes it. Descriptors handed out by the opening calls belong to the caller
 * until close_file.
 */
#include "files/platform_files.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#ifdef __EMSCRIPTEN__
#include <emscripten/emscripten.h>
#endif

namespace engine::platform {

namespace {

void fill(const struct stat& st, FileFacts& out) {
    out.regular = S_ISREG(st.st_mode);
    out.size = static_cast<uint64_t>(st.st_size);
    // The seconds are widened before the multiplication, which a 32-bit time_t would overflow. 2 s
    // and 5 ns give 2000000005.
    out.modified_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    out.device = static_cast<uint64_t>(st.st_dev);
    out.inode = static_cast<uint64_t>(st.st_ino);
    // The file type bits are dropped, so 0100644 becomes 0644, a value fchmod takes.
    out.mode = st.st_mode & 07777;
    out.owner = st.st_uid;
    out.group = st.st_gid;
}

}  // namespace

bool facts_of(const std::string& path, FileFacts& out) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    fill(st, out);
    return true;
}

#ifdef __EMSCRIPTEN__
// Emscripten's fstat looks the file up by the name it was opened under, which
// after a rename names another file or none: ask the open file itself.
EM_JS(int, stat_open_file, (int fd, double* out), {
    var stream = FS.getStream(fd);
    if (!stream) return -1;
    var st;
    try {
        // A stream with an nfd is backed by a host descriptor, which the host's fstat can ask; any
        // other answers through its own node.
        st = stream.nfd !== undefined ? fs.fstatSync(stream.nfd) : stream.node.node_ops.getattr(stream.node);
    } catch (e) {
        return -1;
    }
    var fields = [st.dev, st.ino, st.mode, st.uid, st.gid, st.size, new Date(st.mtime).getTime()];
    for (var i = 0; i < fields.length; i++) HEAPF64[(out >> 3) + i] = fields[i];
    return 0;
});
#endif

bool facts_of(int fd, FileFacts& out) {
    struct stat st {};
#ifdef __EMSCRIPTEN__
    // Seven doubles in the order of the fields array above; the two must change together.
    double f[7];
    if (stat_open_file(fd, f) != 0) {
        errno = EBADF;
        return false;
    }
    st.st_dev = static_cast<dev_t>(f[0]);
    st.st_ino = static_cast<ino_t>(f[1]);
    st.st_mode = static_cast<mode_t>(f[2]);
    st.st_uid = static_cast<uid_t>(f[3]);
    st.st_gid = static_cast<gid_t>(f[4]);
    st.st_size = static_cast<off_t>(f[5]);
    // The time arrives in milliseconds: 12345 becomes 12 s and 345000000 ns.
    st.st_mtim.tv_sec = static_cast<time_t>(f[6] / 1000);
    st.st_mtim.tv_nsec = static_cast<long>(static_cast<int64_t>(f[6]) % 1000 * 1000000);
#else
    if (::fstat(fd, &st) != 0) return false;
#endif
    fill(st, out);
    return true;
}

bool facts_of(FILE* stream, FileFacts& out) {
    int fd = stream ? ::fileno(stream) : -1;
    return fd >= 0 && facts_of(fd, out);
}

int open_for_reading(const std::string& path) {
    return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}

int create_new(const std::string& path) {
    // O_CREAT with O_EXCL makes the check and the creation one step, so two runs cannot both get
    // the same name.
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
}

int open_for_lock(const std::string& path, bool follow_links) {
    // O_NOFOLLOW refuses a link only as the last part of the path; links among its directories are
    // still followed.
    return ::open(path.c_str(), O_RDONLY | (follow_links ? 0 : O_NOFOLLOW) | O_NONBLOCK | O_CLOEXEC);
}

long read_some(int fd, char* buffer, size_t size) {
    for (;;) {
        ssize_t n = ::read(fd, buffer, size);
        // Only an interrupted read is repeated. A short count is returned as it is, so a caller
        // wanting the whole file reads on until 0.
        if (n >= 0 || errno != EINTR) return static_cast<long>(n);
    }
}

long read_at(int fd, char* buffer, size_t size, uint64_t offset) {
    size_t done = 0;
    while (done < size) {
        // Resumes after a short read: with 60 of 100 bytes in, it asks for 40 at offset + 60.
        ssize_t n = ::pread(fd, buffer + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    return static_cast<long>(done);
}

int descriptor_of(FILE* stream) {
    return stream ? ::fileno(stream) : -1;
}

bool write_all(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) {
            // A write of nothing sets no errno, and repeating it could loop for ever, so it is
            // turned into an error.
            errno = EIO;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool sync_to_disk(int fd) {
    return ::fsync(fd) == 0;
}

bool take_mode_and_owner(int fd, const FileFacts& like) {
    // Only the owner's uid may be given away by a privileged run; a plain
    // user keeps the file as theirs, which is no loss of access.
    if (::fchown(fd, like.owner, like.group) != 0 && errno != EPERM) return false;
    // The mode comes after the owner because a change of owner can clear the set-user-ID and
    // set-group-ID bits.
    return ::fchmod(fd, like.mode) == 0;
}

bool close_file(int fd) {
    // Not repeated on EINTR: the number may already be free and in use by another open.
    return ::close(fd) == 0;
}

bool replace_file(const std::string& from, const std::string& to) {
    // The rename is atomic, but only within one file system; across two it fails with EXDEV.
    return std::rename(from.c_str(), to.c_str()) == 0;
}

bool remove_file(const std::string& path) {
    return ::unlink(path.c_str()) == 0;
}

bool cut_file(const std::string& path, uint64_t size) {
    return ::truncate(path.c_str(), static_cast<off_t>(size)) == 0;
}

bool lock_exclusive(int fd) {
    for (;;) {
        // The lock belongs to the open file, not the path, and lasts until its last descriptor is
        // closed or it is unlocked.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno != EINTR) return false;
    }
}

unsigned long process_id() {
    return static_cast<unsigned long>(::getpid());
}

void make_standard_descriptors_valid() {
    // Goes upwards, so the lower descriptors are already filled when a higher one is opened.
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free descriptor is the closed one.
        int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
}

}  // namespace engine::platform

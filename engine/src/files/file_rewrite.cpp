#include "files/file_rewrite.hpp"

#include <cerrno>

#include "files/file_lock.hpp"
#include "files/platform_files.hpp"

namespace engine {

namespace {

constexpr int kNameAttempts = 16;

std::string temporary_name(const std::string& path, int attempt) {
    std::string name = path;
    name += '.';
    name += std::to_string(platform::process_id());
    if (attempt > 0) {
        name += '-';
        name += std::to_string(attempt);
    }
    name += ".new";
    return name;
}

// Fails the rewrite with the step's errno, leaving nothing behind.
int abandon(int fd, const std::string& temp) {
    int error = errno ? errno : EIO;
    if (fd >= 0) platform::close_file(fd);
    platform::remove_file(temp);
    return error;
}

}  // namespace

ReadOutcome read_whole_file(const std::string& path, std::string& bytes) {
    bytes.clear();
    int fd = platform::open_for_reading(path);
    if (fd < 0) {
        if (errno == ENOENT) return ReadOutcome::missing;
        // Refused by its permissions is how the file is; anything else
        // (no descriptors, no memory, an I/O error) is a failure to read it.
        return errno == EACCES || errno == EPERM ? ReadOutcome::unreadable : ReadOutcome::failed;
    }
    platform::FileFacts facts;
    if (!platform::facts_of(fd, facts) || !facts.regular) {
        platform::close_file(fd);
        return ReadOutcome::not_regular;
    }
    char chunk[8192];
    for (;;) {
        long n = platform::read_some(fd, chunk, sizeof chunk);
        if (n < 0) {
            platform::close_file(fd);
            bytes.clear();
            return ReadOutcome::failed;
        }
        if (n == 0) break;
        bytes.append(chunk, static_cast<size_t>(n));
    }
    platform::close_file(fd);
    return ReadOutcome::read;
}

int rewrite_file(const std::string& path, std::string_view bytes, FileLock* lock) {
    platform::FileFacts old;
    bool replacing = platform::facts_of(path, old);
    if (replacing && !old.regular) return EINVAL;

    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < kNameAttempts && fd < 0; ++attempt) {
        temp = temporary_name(path, attempt);
        fd = platform::create_new(temp);
        if (fd < 0 && errno != EEXIST) return errno;
    }
    if (fd < 0) return EEXIST;

    errno = 0;
    if (!platform::write_all(fd, bytes.data(), bytes.size())) return abandon(fd, temp);
    if (replacing && !platform::take_mode_and_owner(fd, old)) return abandon(fd, temp);
    if (!platform::sync_to_disk(fd)) return abandon(fd, temp);
    const bool locked = lock && lock->held();
    if (locked) {
        if (!lock->lock_successor(fd)) return abandon(fd, temp);
    } else {
        bool closed = platform::close_file(fd);
        fd = -1;
        if (!closed) return abandon(fd, temp);
    }
    if (!platform::replace_file(temp, path)) return abandon(fd, temp);
    if (locked) lock->adopt(fd);
    return 0;
}

bool create_empty_file(const std::string& path) {
    int fd = platform::create_new(path);
    if (fd < 0) return errno == EEXIST;
    return platform::close_file(fd);
}

}  // namespace engine

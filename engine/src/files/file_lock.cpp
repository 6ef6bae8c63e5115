/*
 * Holds a lock on whichever file a name currently leads to, even as that file is replaced by
 * renames. acquire opens or creates the file, locks it, then checks that the name still leads to
 * it. While it is held, a writer calls lock_successor before its rename and adopt after it.
 */
#include "files/file_lock.hpp"

#include <cerrno>

#include "files/platform_files.hpp"

namespace engine {

namespace {

constexpr int kAttempts = 8;

bool same_file(const platform::FileFacts& a, const platform::FileFacts& b) {
    return a.device == b.device && a.inode == b.inode;
}

}  // namespace

FileLock::~FileLock() {
    release(false);
}

LockResult FileLock::acquire(const std::string& path, bool follow_links) {
    release(false);
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        int fd = platform::open_for_lock(path, follow_links);
        if (fd < 0 && errno == ENOENT) {
            fd = platform::create_new(path);
            // Another run created the file in between, so the next attempt opens that one.
            if (fd < 0 && errno == EEXIST) continue;
        }
        if (fd < 0) return errno == ELOOP ? LockResult::not_regular : LockResult::unavailable;
        platform::FileFacts mine, named;
        if (!platform::facts_of(fd, mine) || !mine.regular) {
            platform::close_file(fd);
            return LockResult::not_regular;
        }
        if (!platform::lock_exclusive(fd)) {
            // Read before close_file, which may change errno.
            bool busy = errno == EWOULDBLOCK || errno == EAGAIN;
            platform::close_file(fd);
            return busy ? LockResult::busy : LockResult::unavailable;
        }
        // The holder may have renamed a newer version over the one opened.
        if (platform::facts_of(path, named) && same_file(mine, named)) {
            fd_ = fd;
            path_ = path;
            return LockResult::held;
        }
        platform::close_file(fd);
    }
    return LockResult::busy;
}

bool FileLock::lock_successor(int fd) const {
    return platform::lock_exclusive(fd);
}

void FileLock::adopt(int fd) {
    if (fd_ >= 0) platform::close_file(fd_);
    fd_ = fd;
}

void FileLock::release(bool remove_if_empty) {
    if (fd_ < 0) return;
    platform::FileFacts mine, named;
    // Removal happens while the lock is still held, and only if the name still leads to the locked
    // file, so another run's newer version stays.
    if (remove_if_empty && platform::facts_of(fd_, mine) && mine.size == 0 && platform::facts_of(path_, named) &&
        same_file(mine, named))
        platform::remove_file(path_);
    platform::close_file(fd_);
    fd_ = -1;
}

}  // namespace engine

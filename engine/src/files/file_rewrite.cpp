/*
 * Reads files whole and replaces them by writing a temporary file and renaming it over the old
 * one, so the name leads to either the old bytes or the new. NewVersion::make creates the
 * temporary file and replace fills, syncs and renames it; a step that fails in replace removes it
 * through fail. The rewriting functions return 0 or an errno value.
 */
#include "files/file_rewrite.hpp"

#include <cerrno>

#include "files/file_lock.hpp"
#include "files/platform_files.hpp"

namespace engine {

namespace {

constexpr int kNameAttempts = 16;

std::string temporary_name(const std::string& path, int attempt) {
    std::string name = path;
    // For data.txt and process 812 the names run data.txt.812.new, data.txt.812-1.new and so on.
    // They share the target's directory, which keeps the rename within one file system.
    name += '.';
    name += std::to_string(platform::process_id());
    if (attempt > 0) {
        name += '-';
        name += std::to_string(attempt);
    }
    name += ".new";
    return name;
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
            // A failed read hands back no partial content.
            bytes.clear();
            return ReadOutcome::failed;
        }
        if (n == 0) break;
        bytes.append(chunk, static_cast<size_t>(n));
    }
    platform::close_file(fd);
    return ReadOutcome::read;
}

int NewVersion::make(const std::string& path) {
    discard();
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        temp_ = temporary_name(path, attempt);
        fd_ = platform::create_new(temp_);
        if (fd_ >= 0) {
            path_ = path;
            made_ = true;
            return 0;
        }
        // Only a name already taken is worth another attempt; other errors would recur.
        if (errno != EEXIST) return errno;
    }
    return EEXIST;
}

// Fails the replacement with the step's errno, leaving nothing behind.
int NewVersion::fail() {
    // Saved before discard, whose own calls may change errno. A zero becomes EIO, because callers
    // read 0 as success.
    int error = errno ? errno : EIO;
    discard();
    return error;
}

void NewVersion::discard() {
    if (!made_) return;
    if (fd_ >= 0) platform::close_file(fd_);
    fd_ = -1;
    made_ = false;
    platform::remove_file(temp_);
}

int NewVersion::replace(std::string_view bytes, FileLock* lock) {
    if (!made_) return EBADF;
    platform::FileFacts old;
    const bool replacing = platform::facts_of(path_, old);
    // Clears what looking up a missing target left behind, so fail does not report it for a later
    // step.
    errno = 0;
    if (replacing && !old.regular) {
        errno = EINVAL;
        return fail();
    }
    if (!platform::write_all(fd_, bytes.data(), bytes.size())) return fail();
    if (replacing && !platform::take_mode_and_owner(fd_, old)) return fail();
    // Must precede the rename, or a crash could leave the name on a file whose bytes never reached
    // the disk.
    if (!platform::sync_to_disk(fd_)) return fail();
    const bool locked = lock && lock->held();
    if (locked) {
        // Locked before the rename, so no other run can lock the new version once the name leads
        // to it.
        if (!lock->lock_successor(fd_)) return fail();
    } else {
        const bool closed = platform::close_file(fd_);
        // Cleared even when the close failed, so discard does not close the descriptor a second
        // time.
        fd_ = -1;
        if (!closed) return fail();
    }
    if (!platform::replace_file(temp_, path_)) return fail();
    // The descriptor now belongs to the lock and stays open; clearing fd_ below keeps this object
    // from closing it.
    if (locked) lock->adopt(fd_);
    fd_ = -1;
    made_ = false;
    return 0;
}

int rewrite_file(NewVersion& version, const std::string& path, std::string_view bytes, FileLock* lock) {
    platform::FileFacts old;
    // Tested before make, so no temporary file is created for a refused target; one prepared
    // earlier is removed.
    if (platform::facts_of(path, old) && !old.regular) {
        version.discard();
        return EINVAL;
    }
    if (!version.made())
        if (int error = version.make(path)) return error;
    return version.replace(bytes, lock);
}

int rewrite_file(const std::string& path, std::string_view bytes, FileLock* lock) {
    NewVersion version;
    return rewrite_file(version, path, bytes, lock);
}

bool create_empty_file(const std::string& path) {
    int fd = platform::create_new(path);
    // A file that already exists counts as success and keeps its content.
    if (fd < 0) return errno == EEXIST;
    return platform::close_file(fd);
}

}  // namespace engine

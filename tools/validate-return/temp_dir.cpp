/*
 * Gives a run its own directory and clears away those left by dead runs. The constructor makes the
 * directory and registers it with the Interrupt; the destructor deletes the tree before
 * withdrawing it, so it stays tracked during removal. Both that path and the orphan sweep end in
 * remove_at, which walks down by directory descriptors.
 */
#include "temp_dir.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace vr {
namespace {

constexpr const char* kPrefix = "validate-return.";

bool is_dot(const char* name) {
    return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

// By descriptors and without allocating beyond the C library's directory
// stream: the library's own removal cannot fail without ending the process.
bool remove_at(int parent, const char* name) noexcept {
    if (::unlinkat(parent, name, 0) == 0 || errno == ENOENT) return true;
    // Either error can mean that the name is a directory, which has to be emptied and then removed
    // with AT_REMOVEDIR.
    if (errno != EISDIR && errno != EPERM) return false;
    for (int pass = 0; pass < 3; ++pass) {
        // O_NOFOLLOW keeps the walk from leaving the tree through a symbolic link.
        const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) return errno == ENOENT;
        DIR* d = ::fdopendir(fd);
        if (!d) {
            ::close(fd);
            return false;
        }
        while (dirent* e = ::readdir(d)) {
            // The result is ignored because an entry left behind makes the directory's own removal
            // fail as not empty, which brings another pass.
            if (!is_dot(e->d_name)) remove_at(::dirfd(d), e->d_name);
        }
        ::closedir(d);
        if (::unlinkat(parent, name, AT_REMOVEDIR) == 0 || errno == ENOENT) return true;
        if (errno != ENOTEMPTY && errno != EEXIST) return false;
    }
    return false;
}

}  // namespace

TempDir::TempDir(Interrupt& interrupt) : interrupt_(interrupt) {
    std::string pattern =
        (fs::temp_directory_path() / (kPrefix + std::to_string(::getpid()) + ".XXXXXX")).string();
    if (!::mkdtemp(pattern.data()))
        throw std::system_error(errno, std::generic_category(), "cannot make a temporary directory");
    // A constructor that throws gets no destructor call, so the still empty directory is removed
    // here.
    try {
        path_ = pattern;
        interrupt_.track_dir(path_);
    } catch (...) {
        ::rmdir(pattern.c_str());
        throw;
    }
}

TempDir::~TempDir() {
    remove_tree(path_.c_str());
    interrupt_.untrack_dir(path_);
}

bool remove_tree(const char* dir) noexcept {
    // One more try after a failure that may pass, such as memory.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (remove_at(AT_FDCWD, dir)) return true;
    }
    return false;
}

void remove_orphans(const fs::path& dir, const std::string& prefix) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) return;
    while (dirent* e = ::readdir(d)) {
        const char* name = e->d_name;
        if (std::strncmp(name, prefix.c_str(), prefix.size()) != 0) continue;
        char* end = nullptr;
        const long pid = std::strtol(name + prefix.size(), &end, 10);
        // From validate-return.4321.aB3xYz the id is 4321; zero and negative ids are refused
        // because kill takes them for process groups.
        if (end == name + prefix.size() || *end != '.' || pid <= 0) continue;
        struct stat st {};
        if (::fstatat(::dirfd(d), name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode) ||
            st.st_uid != ::geteuid())
            continue;
        // Signal 0 only tests for existence, and EPERM means the process lives under another user,
        // so ESRCH alone marks an orphan.
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
        for (int attempt = 0; attempt < 3 && !remove_at(::dirfd(d), name); ++attempt) {
        }
    }
    ::closedir(d);
}

void remove_orphaned_temp_dirs() {
    std::error_code ec;
    const fs::path tmp = fs::temp_directory_path(ec);
    if (!ec) remove_orphans(tmp, kPrefix);
}

}  // namespace vr

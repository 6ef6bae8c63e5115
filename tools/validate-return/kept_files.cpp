#include "kept_files.hpp"

#include "front_end_file.hpp"
#include "temp_dir.hpp"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace vr {
namespace {

[[noreturn]] void refuse(const fs::path& keep_dir, const std::string& why) {
    throw std::runtime_error(keep_dir.string() + ": " + why);
}


// What a kept folder of either program holds.
bool is_kept_name(const std::string& name) {
    if (name == kNotValidatedName || name == runfiles::kFrontEndFileName) return true;
    for (const char* code : {"93042", "93041"})
        for (const char* suffix : {".err", ".INF"})
            if (name == std::string(code) + suffix) return true;
    return false;
}

// The first entry that is not a kept file, or nothing. A directory stream
// rather than a directory iterator: the latter ends the process when it
// cannot allocate.
std::string other_entry(const fs::path& dir) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) throw std::system_error(errno, std::generic_category(), dir.string());
    std::string other;
    try {
        while (dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            if (name != "." && name != ".." && !is_kept_name(name)) {
                other = name;
                break;
            }
        }
    } catch (...) {
        ::closedir(d);
        throw;
    }
    ::closedir(d);
    return other;
}

}  // namespace

void keep_run_files(const fs::path& run_dir, const std::vector<std::string>& names, const fs::path& keep_dir) {
    fs::path parent = keep_dir.parent_path();
    if (parent.empty()) parent = ".";
    fs::create_directories(parent);

    struct stat old {};
    bool replace = false;
    if (::lstat(keep_dir.c_str(), &old) == 0) {
        if (S_ISDIR(old.st_mode)) {
            if (std::string other = other_entry(keep_dir); !other.empty())
                refuse(keep_dir, "holds " + other + ", which is not a kept file; not replaced");
            replace = true;
        } else if (!S_ISLNK(old.st_mode)) {
            refuse(keep_dir, "exists and is not a folder; not replaced");
        }
    } else if (errno != ENOENT) {
        throw std::system_error(errno, std::generic_category(), keep_dir.string());
    }

    // Filled while only this process can reach it; named after the process,
    // so that what a killed run left is removed by the next.
    const std::string stem = "." + keep_dir.filename().string() + ".";
    remove_orphans(parent, stem);
    std::string pattern = (parent / (stem + std::to_string(::getpid()) + ".XXXXXX")).string();
    if (!::mkdtemp(pattern.data()))
        throw std::system_error(errno, std::generic_category(), "cannot make a folder in " + parent.string());
    try {
        const fs::path fresh = pattern;
        for (const std::string& name : names) {
            if (fs::exists(run_dir / name)) fs::copy_file(run_dir / name, fresh / name);
        }
        fs::permissions(fresh, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec);
        if (replace) {
            if (::renameat2(AT_FDCWD, fresh.c_str(), AT_FDCWD, keep_dir.c_str(), RENAME_EXCHANGE) != 0)
                throw std::system_error(errno, std::generic_category(), "cannot replace " + keep_dir.string());
            remove_tree(fresh.c_str());  // now the old folder
            return;
        }
        // A link at the name is replaced, never followed.
        if (S_ISLNK(old.st_mode) && ::unlink(keep_dir.c_str()) != 0 && errno != ENOENT)
            throw std::system_error(errno, std::generic_category(), "cannot replace " + keep_dir.string());
        if (::rename(fresh.c_str(), keep_dir.c_str()) != 0)
            throw std::system_error(errno, std::generic_category(), "cannot make " + keep_dir.string());
    } catch (...) {
        remove_tree(pattern.c_str());
        throw;
    }
}

}  // namespace vr

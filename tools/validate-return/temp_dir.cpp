#include "temp_dir.hpp"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace vr {
namespace {

constexpr const char* kPrefix = "validate-return.";

}  // namespace

TempDir::TempDir(Interrupt& interrupt) : interrupt_(interrupt) {
    std::string pattern =
        (fs::temp_directory_path() / (kPrefix + std::to_string(::getpid()) + ".XXXXXX")).string();
    if (!::mkdtemp(pattern.data()))
        throw std::system_error(errno, std::generic_category(), "cannot make a temporary directory");
    path_ = pattern;
    interrupt_.track_dir(path_);
}

TempDir::~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
    interrupt_.untrack_dir(path_);
}

void remove_orphaned_temp_dirs() {
    std::error_code ec;
    const fs::path tmp = fs::temp_directory_path(ec);
    if (ec) return;
    for (fs::directory_iterator it(tmp, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind(kPrefix, 0) != 0) continue;
        const std::string rest = name.substr(std::char_traits<char>::length(kPrefix));
        const std::size_t dot = rest.find('.');
        if (dot == 0 || dot == std::string::npos || rest.find_first_not_of("0123456789") < dot) continue;
        const long pid = std::strtol(rest.c_str(), nullptr, 10);
        struct stat st {};
        if (::lstat(it->path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) continue;
        if (pid <= 0 || ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
        std::error_code gone;
        fs::remove_all(it->path(), gone);
    }
}

}  // namespace vr

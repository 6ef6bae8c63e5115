/*
 * Finds the validator programs and the reference data by trying places in a fixed order and
 * returning the first that fits, or nullopt when none does. Both searches start from the running
 * executable's own folder and use build-tree paths only when that folder is the build directory.
 * Errors while probing a path count as not found.
 */
#include "locate.hpp"

#include <cstdlib>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace vr {
namespace {

fs::path self_dir() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : exe.parent_path();
}

bool same_dir(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    return !a.empty() && fs::equivalent(a, b, ec);
}

bool in_build_tree() {
    return same_dir(self_dir(), VR_BUILD_DIR);
}

bool executable(const fs::path& p) {
    std::error_code ec;
    // Directories can pass X_OK too, so the regular file test has to come first.
    return fs::is_regular_file(p, ec) && ::access(p.c_str(), X_OK) == 0;
}

}  // namespace

std::optional<fs::path> find_program(Program program) {
    const std::string name = program_code(program);
    // With an empty folder the joined path would be the bare name, looked up in the working
    // directory.
    if (fs::path beside = self_dir() / name; !self_dir().empty() && executable(beside)) return beside;
    if (in_build_tree()) {
        fs::path built = program == Program::contract ? VR_BUILT_CONTRACT : VR_BUILT_STAFF;
        if (executable(built)) return built;
    }
    if (const char* path = std::getenv("PATH")) {
        std::string dirs = path;
        // Using <= lets an empty last entry count: "a:" gives "a", then "" at start 2, which means
        // the current directory.
        for (std::size_t start = 0; start <= dirs.size();) {
            std::size_t end = dirs.find(':', start);
            if (end == std::string::npos) end = dirs.size();
            fs::path dir = dirs.substr(start, end - start);
            if (dir.empty()) dir = ".";
            if (executable(dir / name)) return fs::absolute(dir / name);
            start = end + 1;
        }
    }
    return std::nullopt;
}

std::optional<fs::path> find_reference_dir() {
    std::error_code ec;
    std::vector<fs::path> candidates;
    // From /opt/x/bin this looks under /opt/x, so an install moved as a whole keeps its data.
    if (!self_dir().empty()) candidates.push_back(self_dir().parent_path() / VR_SHARE_DIR);
    candidates.emplace_back(fs::path(VR_INSTALL_PREFIX) / VR_SHARE_DIR);
    if (in_build_tree()) candidates.emplace_back(VR_SOURCE_DATA_DIR);
    for (const fs::path& dir : candidates) {
        if (fs::is_directory(dir, ec)) return dir;
    }
    return std::nullopt;
}

std::vector<std::string> required_reference_files(Program program) {
    return {std::string(program_code(program)) + "va.csv", "subjcode.csv", "postcode.csv"};
}

std::vector<std::string> optional_reference_files(Program program) {
    return {std::string(program_code(program)) + "rl.csv", std::string(program_code(program)) + ".bin"};
}

}  // namespace vr

// Where the validator programs and the reference data are.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "precheck.hpp"

namespace vr {

// Beside this program (an install), the build tree's own programs (a build
// directory), then PATH.
std::optional<std::filesystem::path> find_program(Program program);

// The installed reference data: relative to this program, then under the
// prefix it was configured for; the source tree's data in a build directory.
std::optional<std::filesystem::path> find_reference_dir();

// The reference files a run of the program needs, and those it may use.
std::vector<std::string> required_reference_files(Program program);
std::vector<std::string> optional_reference_files(Program program);

}  // namespace vr

// The front-end's facts of a run, kept in the run's folder beside the
// programs' files so that a report of the folder says what the front-end
// said: the user's command and file, the row of column titles, the named
// problems. In the information-file layout.
#pragma once

#include <filesystem>
#include <optional>

#include "run_model.hpp"

namespace runfiles {

inline constexpr const char* kFrontEndFileName = "validate-return.INF";

// Throws std::runtime_error when the file cannot be written whole.
void write_front_end_file(const std::filesystem::path& dir, const FrontEnd& facts);

// Nothing when the folder has no such file; throws LoadError when it has
// one that cannot be read.
std::optional<FrontEnd> read_front_end_file(const std::filesystem::path& dir);

}  // namespace runfiles

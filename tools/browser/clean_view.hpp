// The page's cleaned copy of a data file: a view that cleans the chosen file
// as it is read, where a written copy would hold the whole file in memory.
#pragma once

#include <filesystem>

#include "precheck.hpp"

namespace vr {

// Makes `to` read as write_clean_copy would write `from`; false when `from`
// is not a chosen file, which is then copied as on the command line.
bool make_clean_view(const std::filesystem::path& from, const std::filesystem::path& to, const Precheck& seen);

}  // namespace vr

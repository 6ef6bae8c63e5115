// A short digest of a folder's code lists, to tell one set of reference
// data from another; the build computes the shipped example set's.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vr {

// The code lists both programs read, in a fixed order.
const std::vector<std::string>& code_list_files();

// 12 hex digits over the names and bytes of those that exist; "" for none.
// Throws std::runtime_error when one that exists cannot be read.
std::string digest_code_lists(const std::filesystem::path& dir);

}  // namespace vr

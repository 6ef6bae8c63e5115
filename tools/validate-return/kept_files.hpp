// --keep: the programs' own files of one run, in a folder of their own.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vr {

// What a kept folder holds in place of the programs' files when the file
// was not validated.
inline constexpr const char* kNotValidatedName = "not-validated.txt";

// Puts copies of names (files of run_dir) in a new folder and swaps it in as
// keep_dir in one step, so the folder holds this run's files and no other:
// nothing planted in an old folder is followed, and nothing of an earlier
// run stays. An old keep_dir holding anything but such files, or that is
// not a folder, is left alone and refused. Throws std::runtime_error.
void keep_run_files(const std::filesystem::path& run_dir, const std::vector<std::string>& names,
                    const std::filesystem::path& keep_dir);

}  // namespace vr

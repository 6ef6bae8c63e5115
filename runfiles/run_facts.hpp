// Facts about a run that its information file holds only indirectly: the
// data file and error limit of its command line, the data file itself, and
// the verdict they lead to.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "run_model.hpp"

namespace runfiles {

// The first word after the program name that is not a switch.
std::optional<std::string> data_file_argument(const std::vector<std::string>& command_line);

// The error limit the run had: the last -e<n> (read as the programs read it),
// else 1000. 0 means none.
unsigned long long error_limit(const std::vector<std::string>& command_line);

// Looks the data file up as the run saw it: a relative name is taken from
// the run directory. Counts its lines as the programs do, unless the caller
// has counted them already in a pass of its own.
DataFile look_up_data_file(const std::filesystem::path& run_dir, const std::string& name,
                           std::optional<unsigned long long> known_lines = std::nullopt);

// A plain unsigned counter of the information file, or nothing.
std::optional<unsigned long long> info_count(const RunReport& report, const char* section, const char* key);

Verdict judge(const RunReport& report);

// The run counted errors or met a data structure error, whether or not it
// checked the whole file.
bool found_errors(const RunReport& report);

// 1234567 -> "1,234,567"
std::string with_commas(unsigned long long n);

}  // namespace runfiles

// Finds a run's output files in a directory and reads them into a report.
#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include "run_model.hpp"

namespace report {

// A missing, unreadable or malformed input file.
class LoadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct LoadOptions {
    std::optional<unsigned long> batch;     // read the batch run with this number
    std::optional<std::string> record_code; // 93042 or 93041, when both ran here
};

RunReport load_run(const std::filesystem::path& dir, const LoadOptions& options);

}  // namespace report

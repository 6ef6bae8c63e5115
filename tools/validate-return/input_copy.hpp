// Standard input, FIFOs and other files that can be read only once are
// validated from a copy.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "interrupt.hpp"

namespace vr {

// Standard input redirected from a whole regular file that can be opened by
// its name: that name, so that no copy is needed.
std::optional<std::filesystem::path> named_standard_input();

// Copies what fd gives until its end into a new file `to`. Every wait for
// more ends as soon as the run is interrupted. Empty on success, else why.
std::string copy_input(int fd, const std::filesystem::path& to, const Interrupt& interrupt,
                       std::atomic<std::uintmax_t>* bytes_read = nullptr);

// The same for a named file: a FIFO is opened without waiting for its
// writer, so that the wait too can be interrupted.
std::string copy_named_input(const std::filesystem::path& from, const std::filesystem::path& to,
                             const Interrupt& interrupt, std::atomic<std::uintmax_t>* bytes_read = nullptr);

}  // namespace vr

// The report tool's page for one file: what its run found, or why it was
// not validated.
#pragma once

#include <filesystem>
#include <string>

#include "file_result.hpp"

namespace vr {

// Throws std::runtime_error when the page cannot be written; the page is
// then as it was. A readable cancel_fd ends any wait for a FIFO's reader.
void write_report_page(const std::filesystem::path& page, const FileResult& result,
                       const std::filesystem::path& data_file, const std::string& refs_note, int cancel_fd = -1);

}  // namespace vr

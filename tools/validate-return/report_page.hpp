// The report tool's page for one file: what its run found, or why it was
// not validated.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "file_result.hpp"
#include "line_spool.hpp"

namespace vr {

// Throws std::runtime_error when the page cannot be written; the page is
// then as it was. A readable cancel_fd ends any wait for a FIFO's reader.
// spooled: the run's line data, read once as the run was counted.
// keep_replaced: where a large page replaced stays, for the caller to remove.
void write_report_page(const std::filesystem::path& page, const FileResult& result,
                       const std::filesystem::path& data_file, const std::string& refs_note,
                       const std::vector<std::string>& command, int cancel_fd = -1,
                       const report::SpooledLines* spooled = nullptr,
                       const std::filesystem::path& keep_replaced = {});

// The two halves of write_report_page for a validated file: the page's
// report, which needs the result, and the page written from it, which does not.
runfiles::RunReport page_report(const FileResult& result, const std::filesystem::path& data_file,
                                const std::string& refs_note, const std::vector<std::string>& command);
void write_page_of(const std::filesystem::path& page, const runfiles::RunReport& run, int cancel_fd,
                   const report::SpooledLines* spooled, const std::filesystem::path& keep_replaced);

// What the page and a kept folder's report say beyond the program's files:
// the user's command and file, the row of column titles, the named problems.
runfiles::FrontEnd front_end_facts(const FileResult& result, const std::string& data_file,
                                   const std::vector<std::string>& command);

}  // namespace vr

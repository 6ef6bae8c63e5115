// The three ways of showing results: lines for people, CSV and JSON.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "file_result.hpp"
#include "reference_data.hpp"

namespace vr {

// The text with each control character written as \xNN, for a terminal.
std::string visible(std::string_view s);

// "PASSED, 7 errors and 1 warning in 33 records" and the like.
std::string verdict_text(const FileResult& r);
// Why a file that was not validated was not, for its page and kept folder.
std::string not_validated_text(const FileResult& r);

class ResultWriter {
public:
    // out_fd: the descriptor out writes to, where breaches formatted
    // during the run are copied straight; -1 for none.
    ResultWriter(std::ostream& out, Format format, bool quiet, const ReferenceData& refs, int out_fd = -1)
        : out_(out), format_(format), quiet_(quiet), refs_(refs), out_fd_(out_fd) {}
    void begin();
    void file(const FileResult& r);  // called in the order the files were given
    void end(int exit_code);

private:
    const CodeLists& lists(Program p);

    std::ostream& out_;
    Format format_;
    bool quiet_;
    const ReferenceData& refs_;
    int out_fd_;
    std::optional<CodeLists> contract_lists_, staff_lists_;  // read when first needed
    std::size_t files_ = 0;
};

}  // namespace vr

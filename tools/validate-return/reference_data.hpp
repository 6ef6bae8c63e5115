// The reference data a run checks against, named wherever a verdict is:
// its folder, its files' dates, a short digest, and whether it is the
// example set shipped with the programs.
#pragma once

#include <filesystem>
#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "precheck.hpp"

namespace vr {

struct ReferenceData {
    std::filesystem::path folder;
    std::vector<std::pair<std::string, std::string>> files;  // code list, date written
    std::string newest;                                      // the latest of those dates
    std::string digest;
    bool example_set = false;

    // "DIR (code lists dated D, digest H)"
    std::string describe() const;
    // The plain warning for the example set, with the way to the current lists.
    static const char* example_warning();
    // "Reference data: ..." as the page and kept folder of a run say it.
    std::string note() const;
};

ReferenceData look_at_reference_data(const std::filesystem::path& folder);

// The valid-entries lists of one program, by field name, to say which list
// a value was missing from. Read when a breach first asks, by whichever
// thread writes it: most runs name no missing code.
class CodeLists {
public:
    CodeLists(const std::filesystem::path& folder, Program program);
    // Appends " (not in the FIELD list of FILE, N codes)" when the rule asks
    // for a valid code and the field has a list without the value.
    void append_missing(std::string& out, std::string_view field, std::string_view value,
                        std::string_view rule_text) const;

private:
    void read() const;

    std::filesystem::path folder_;
    std::string file_;
    mutable std::atomic<bool> read_{false};
    mutable std::mutex reading_;
    // Looked up for most breach lines of the text: hashed, not ordered.
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
    };
    using Codes = std::unordered_set<std::string, TextHash, std::equal_to<>>;
    mutable std::unordered_map<std::string, Codes, TextHash, std::equal_to<>> lists_;
};

}  // namespace vr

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
    // Whether a rule of this text asks for a valid code.
    static bool asks_for_code(std::string_view rule_text);
    // Appends " (not in the FIELD list of FILE, N codes)" when the field has
    // a list without the value; for a rule that asks for a valid code.
    void append_missing(std::string& out, std::string_view field, std::string_view value) const;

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

// CodeLists::asks_for_code remembered by rule: a long list names a few rules
// many times, each with the same text. One for each thread that asks.
class CodeRules {
public:
    bool asks(unsigned long rule, std::string_view text) {
        if (const auto it = seen_.find(rule); it != seen_.end() && it->second.text == text) return it->second.asks;
        return remember(rule, text);
    }

private:
    bool remember(unsigned long rule, std::string_view text);
    struct Seen {
        std::string text;
        bool asks = false;
    };
    std::unordered_map<unsigned long, Seen> seen_;
};

}  // namespace vr

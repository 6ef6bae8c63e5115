/*
 * Describes a folder of code lists and looks up codes in the list of one program.
 * look_at_reference_data() gathers the dates, the digest and whether it is the example set, from
 * which note() makes its sentence. CodeLists reads its file at the first lookup, keeps the second
 * column's values under the first column's field name, and remarks on a value that is not among
 * them. CodeRules remembers by rule number whether a rule's text asks for such a lookup.
 */
#include "reference_data.hpp"

#include <sys/stat.h>

#include <ctime>
#include <fstream>

#include "example_refs.hpp"
#include "refs_digest.hpp"

namespace fs = std::filesystem;

namespace vr {
namespace {

// The day of last modification in UTC, or empty text when stat fails.
std::string date_of(const fs::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return "";
    std::tm tm{};
    ::gmtime_r(&st.st_mtime, &tm);
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
    return buf;
}

std::string unquoted(std::string s) {
    // The size test keeps a lone quote from counting as both ends.
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = s.substr(1, s.size() - 2);
    return s;
}

}  // namespace

std::string ReferenceData::describe() const {
    return folder.string() + " (code lists dated " + (newest.empty() ? "unknown" : newest) + ", digest " +
           (digest.empty() ? "none" : digest) + ")";
}

const char* ReferenceData::example_warning() {
    return "these are the example code lists shipped with the programs, not the agency's current ones, so real "
           "institution and other codes may fail; give --refs DIR with the current lists";
}

std::string ReferenceData::note() const {
    return "Reference data: " + describe() + (example_set ? std::string("; ") + example_warning() : "") + ".";
}

ReferenceData look_at_reference_data(const fs::path& folder) {
    ReferenceData r;
    r.folder = folder;
    for (const std::string& name : code_list_files()) {
        std::error_code ec;
        if (!fs::exists(folder / name, ec)) continue;
        r.files.emplace_back(name, date_of(folder / name));
        // Dates written year first sort as text in order of time, and an empty one sorts below
        // them all, so a failed stat never becomes the newest.
        if (r.files.back().second > r.newest) r.newest = r.files.back().second;
    }
    r.digest = digest_code_lists(folder);
    // A folder without a digest is never taken for the example set.
    r.example_set = !r.digest.empty() && r.digest == VR_EXAMPLE_REFS_DIGEST;
    return r;
}

CodeLists::CodeLists(const fs::path& folder, Program program)
    : folder_(folder), file_(std::string(program_code(program)) + "va.csv") {}

// A file that cannot be opened gives no lines, so lists_ stays empty and append_missing() adds
// nothing.
void CodeLists::read() const {
    std::ifstream in(folder_ / file_, std::ios::binary);
    for (std::string line; std::getline(in, line);) {
        // Binary mode keeps the carriage return of a CRLF line end, which would otherwise stick to
        // the last value.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::size_t a = line.find(',');
        if (a == std::string::npos) continue;
        const std::size_t b = line.find(',', a + 1);
        // The line "A","07",x puts 07 under A; with no second comma the value runs to the end of
        // the line.
        lists_[unquoted(line.substr(0, a))].insert(
            unquoted(line.substr(a + 1, b == std::string::npos ? std::string::npos : b - a - 1)));
    }
}

bool CodeLists::asks_for_code(std::string_view rule_text) {
    // Only a rule about membership is a breach of the list.
    return rule_text.find("valid") != std::string_view::npos && rule_text.find("date") == std::string_view::npos;
}

void CodeLists::append_missing(std::string& out, std::string_view field, std::string_view value) const {
    // Pairs with the release store below: a thread that sees true also sees the filled lists_, and
    // reads it without the lock.
    if (!read_.load(std::memory_order_acquire)) {
        // Not std::call_once: a read that runs out of memory must throw through it.
        const std::lock_guard<std::mutex> lock(reading_);
        // Asked again under the lock, as another thread may have read the file while this one
        // waited.
        if (!read_.load(std::memory_order_relaxed)) {
            read();
            read_.store(true, std::memory_order_release);
        }
    }
    auto it = lists_.find(field);
    // A field without a list says nothing about the value, so out is left as it was.
    if (it == lists_.end() || it->second.find(value) != it->second.end()) return;
    out.append(" (not in the ").append(field).append(" list of ").append(file_).append(", ");
    out.append(std::to_string(it->second.size())).append(" codes)");
}

bool CodeRules::remember(unsigned long rule, std::string_view text) {
    const bool asks = CodeLists::asks_for_code(text);
    // Bounded whatever the file holds: a rule past these is asked again each time.
    constexpr std::size_t kMostRules = 1024, kLongestText = 256;
    if (text.size() > kLongestText) return asks;
    const auto it = seen_.find(rule);
    if (it != seen_.end()) {
        // The same rule number may come with another text; the latest one replaces the entry.
        it->second.text.assign(text);
        it->second.asks = asks;
    } else if (seen_.size() < kMostRules)
        seen_.emplace(rule, Seen{std::string(text), asks});
    return asks;
}

}  // namespace vr

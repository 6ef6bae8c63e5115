// The pre-check's view of a data file's lines: what it needs of them to
// tell the program and layout and to name the mistakes found line by line.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "precheck.hpp"

namespace vr {

struct CapturedLine {
    unsigned long line = 0;
    std::string text;
    bool operator==(const CapturedLine&) const = default;
};

struct ScanFacts {
    static constexpr std::size_t kCaptureMax = 4096;  // enough of a line to tell what it is
    static constexpr std::size_t kHead = 64;          // reaches past the identifiers
    static constexpr std::size_t kNamedLines = 1000;  // of each mistake named one by one

    unsigned long lines = 0;
    unsigned long last_text_line = 0;  // last line that is not blank
    std::uintmax_t keep_bytes = 0;
    unsigned long bare_cr = 0, line_feeds = 0, nul_bytes = 0;
    unsigned long first_bare_cr_line = 0;
    std::array<CapturedLine, 2> first{};  // the first two lines that are not blank
    std::size_t captured = 0;

    enum class RowKind { empty, spaces, commas };
    struct Row {
        unsigned long line;
        RowKind kind;
        bool operator==(const Row&) const = default;
    };
    std::vector<Row> empty_rows;  // before the last line that is not blank
    unsigned long empty_row_count = 0;
    struct OtherType {
        unsigned long line;
        Program program;
        bool operator==(const OtherType&) const = default;
    };
    std::vector<OtherType> other_types;  // records of the type the first record is not
    unsigned long other_type_count = 0;
    std::vector<unsigned long> cut_records;  // lines that end inside a quoted value
    unsigned long cut_record_count = 0;
    struct Dropped {
        unsigned long line = 0;
        unsigned field = 0;
        std::string value;
        unsigned long count = 0;
        bool operator==(const Dropped&) const = default;
    };
    std::array<Dropped, 2> dropped{};  // INSTID, STAFFID: the first line and how many

    bool operator==(const ScanFacts&) const = default;
};

std::optional<Program> program_of(std::string_view code);

// The record type a line starts with, from its first kHead characters.
std::optional<Program> record_type(std::string_view head);

// An identifier of digits that is short has lost its leading zeros.
void look_for_dropped_zeros(std::string_view head, Program type, unsigned long line,
                            std::array<ScanFacts::Dropped, 2>& dropped);

// Splits a stream into lines the way an editor shows them: a line feed, a
// carriage return and line feed, or a carriage return alone ends a line.
class LineScan {
public:
    LineScan() = default;
    // Goes on at the start of a line, after lines that were all records or
    // titles: none blank, none in a quoted value left open.
    LineScan(const ScanFacts& before, std::optional<Program> first_type) : facts_(before), first_type_(first_type) {}
    void feed(const char* data, std::size_t n, std::uintmax_t base);
    void finish(std::uintmax_t end);
    const ScanFacts& facts() const { return facts_; }

private:
    void take(char c, std::uintmax_t at);
    void take_text(const char* text, std::size_t n);
    void look_at_record_line();
    void end_line(std::uintmax_t end, bool bare_cr_end);

    ScanFacts facts_;
    bool pending_cr_ = false;
    bool blank_ = true, no_values_ = true;
    std::size_t length_ = 0, quotes_ = 0;
    std::string text_, head_;
    std::optional<Program> first_type_;
    bool in_cut_ = false;
    std::vector<ScanFacts::Row> blank_run_;  // blank lines since the last that was not
    unsigned long blank_run_count_ = 0;
};

}  // namespace vr

// One breach as a line of each output form, and the pieces of a file's
// breaches that are formatted side by side and taken in order.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "field_columns.hpp"
#include "precheck.hpp"
#include "reference_data.hpp"
#include "run_model.hpp"

namespace vr {

void append_number(std::string& out, unsigned long long n);
void append_two_digits(std::string& out, unsigned n);
// A CSV field, always quoted.
void put_csv_field(std::string& out, std::string_view s);
// Control characters from a data file must not reach a terminal as such.
void put_visible(std::string& out, std::string_view s);
// A UTF-8 text as a JSON string, escaped as the JSON library escapes it.
void json_string(std::string& out, std::string_view s);

// FILE:LINE:COL: error: ..., name already made visible; rules says which
// rules name the list a code is missing from.
void text_breach(std::string& line, const std::string& name, const runfiles::ErrorLine& b, unsigned long column,
                 const CodeLists* lists, CodeRules& rules);
void csv_breach(std::string& row, const std::string& file, const runfiles::ErrorLine& b);
// As if after another breach: the first of a list drops its comma.
void json_breach(std::string& text, const std::string&, const runfiles::ErrorLine& b);

// Each rule's count, in the order of its key, as the summary lists them.
class RuleCounts {
public:
    void add(const runfiles::ErrorLine& b);
    // Those of a later piece of the file.
    void add(const RuleCounts& later);
    // Largest first; a tie keeps the order of (rule, warning).
    std::vector<runfiles::RuleHit> largest() const;

private:
    std::unordered_map<std::uint64_t, std::size_t> index_;
    std::vector<runfiles::RuleHit> hits_;
};

// The data file the program read, for the columns of its breaches.
struct DataRead {
    std::filesystem::path path;
    Program program;
    Layout layout;
};

// The column of each breach, from the file the program read. A piece of
// the error file reads the data file from its own first breach on.
class Columns {
public:
    // From the start of the file; every column 1 without a file.
    explicit Columns(const std::optional<DataRead>& data) {
        if (data) columns_.emplace(data->path, data->program, data->layout);
    }
    // For a piece: with starts (the comma layout), from the first line
    // asked for, or, with from, as if every line up to from had been.
    Columns(const DataRead& data, const LineStarts* starts, unsigned long from) : data_(&data), starts_(starts) {
        if (!starts_) {
            columns_.emplace(data.path, data.program, data.layout);
        } else if (from) {
            open(from);
            columns_->column(from, 1);
        }
    }
    unsigned long column(unsigned long line, unsigned field) {
        if (starts_ && field != 0) {
            if (!columns_) {
                open(line);
                first = line;
            }
            most = std::max(most, line);
        }
        return columns_ ? columns_->column(line, field) : 1;
    }
    unsigned long first = 0, most = 0;  // lines whose columns were read

private:
    void open(unsigned long from) { columns_.emplace(data_->path, data_->program, data_->layout, *starts_, from); }
    const DataRead* data_ = nullptr;
    const LineStarts* starts_ = nullptr;
    std::optional<FieldColumns> columns_;
};

// A piece of the breaches as text lines, with the counts of its rules.
struct TextPiece {
    std::string text;
    bool whole = true;
    const std::string* name;
    const CodeLists* lists;
    Columns columns;
    RuleCounts rules;
    bool any = false;
    CodeRules code_rules;
    void add(const runfiles::ErrorLine& b) {
        text_breach(text, *name, b, columns.column(b.line, b.field), lists, code_rules);
        rules.add(b);
        any = true;
    }
};

struct TextCarry {
    RuleCounts rules;
    bool any = false;
    unsigned long most = 0;  // the last line whose columns were read
    // A piece that read columns before the last line of those before it
    // would not show what one reading from the start shows.
    bool fits(const TextPiece& p) const { return !p.columns.first || p.columns.first >= most; }
    std::string_view take(TextPiece& p) {
        rules.add(p.rules);
        p.rules = {};
        any = any || p.any;
        most = std::max(most, p.columns.most);
        return p.text;
    }
};

using BreachFormat = void (*)(std::string&, const std::string&, const runfiles::ErrorLine&);

// A piece of the file's breaches as text needing nothing of the pieces
// before it.
struct PlainPiece {
    std::string text;
    bool whole = true;
    BreachFormat format;
    const std::string* file;
    bool any = false;
    void add(const runfiles::ErrorLine& b) {
        format(text, *file, b);
        any = true;
    }
};

struct PlainCarry {
    bool any = false;
    bool fits(const PlainPiece&) const { return true; }
    std::string_view take(PlainPiece& p) {
        any = any || p.any;
        return p.text;
    }
};

// Each breach is written as if after another; the first then without its comma.
struct JsonCarry : PlainCarry {
    std::string_view take(PlainPiece& p) {
        const bool first = !any;
        std::string_view text = PlainCarry::take(p);
        return first && !text.empty() ? text.substr(1) : text;
    }
};

}  // namespace vr

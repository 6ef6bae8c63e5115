#include "field_columns.hpp"

#include <stdexcept>

#include "contract_record.hpp"
#include "staff_record.hpp"

namespace vr {
namespace {

const engine::RecordDef& definition(Program program) {
    return program == Program::contract ? contract::record() : staff::record();
}

}  // namespace

unsigned field_count(Program program) {
    return static_cast<unsigned>(definition(program).field_count);
}

unsigned field_number(Program program, const char* name) {
    const engine::RecordDef& d = definition(program);
    for (unsigned i = 0; i < d.field_count; ++i)
        if (std::string_view(d.fields[i].name) == name) return i + 1;
    return 0;
}

unsigned field_width(Program program, unsigned field) {
    const engine::RecordDef& d = definition(program);
    return field && field <= d.field_count ? static_cast<unsigned>(d.fields[field - 1].length) : 0;
}

const char* field_name(Program program, unsigned field) {
    const engine::RecordDef& d = definition(program);
    return field && field <= d.field_count ? d.fields[field - 1].name : "";
}

unsigned fixed_column(Program program, unsigned field) {
    const engine::RecordDef& d = definition(program);
    if (field == 0 || field > static_cast<unsigned>(d.field_count)) return 1;
    return static_cast<unsigned>(d.fields[field - 1].start) + 1;
}

void comma_starts(std::string_view line, std::vector<std::size_t>& starts) {
    starts.clear();
    starts.push_back(0);
    if (line.find('"') == std::string_view::npos) {
        for (std::size_t at = line.find(','); at != std::string_view::npos; at = line.find(',', at + 1))
            starts.push_back(at + 1);
        return;
    }
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"')
            quoted = !quoted;
        else if (line[i] == ',' && !quoted)
            starts.push_back(i + 1);
    }
}

FieldColumns::FieldColumns(const std::filesystem::path& data, Program program, Layout layout)
    : program_(program), layout_(layout) {
    if (layout_ == Layout::comma) {
        in_ = std::make_unique<runfiles::LineReader>(data.string());
        if (!in_->ok()) throw std::runtime_error("cannot read the file again for the columns: " + in_->failure());
    }
}

unsigned long FieldColumns::column(unsigned long line, unsigned field) {
    if (layout_ == Layout::fixed) return fixed_column(program_, field);
    if (line < at_ || !in_ || field == 0) return 1;
    std::string_view text;
    while (at_ < line) {
        if (!in_->next(text)) {
            // A column made up would send the reader to the wrong place.
            if (in_->failed()) throw std::runtime_error("cannot read the file again for the columns: " + in_->failure());
            in_.reset();
            return 1;
        }
        if (++at_ == line) comma_starts(text, starts_);
    }
    return field <= starts_.size() ? starts_[field - 1] + 1 : 1;
}

}  // namespace vr

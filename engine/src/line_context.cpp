// A line context sized once for the record, and emptied for each line.
#include "line_context.hpp"

#include <cstdlib>

namespace engine {

namespace {

// Room for every error line a line can produce, so the per-line path does
// not allocate.
constexpr size_t kLineOutputRoom = 64 * 1024;

}  // namespace

CodeTables::~CodeTables() {
    for (CodeList& list : fields) std::free(static_cast<void*>(list.codes));
    std::free(static_cast<void*>(subjects.codes));
    std::free(static_cast<void*>(postcodes.codes));
}

TableSwitches table_switches(const RunSettings& settings) {
    return TableSwitches{settings.explain, settings.alloc_block, settings.reference_dir, settings.batch_mode,
                         settings.debug_level >= 9};
}

LineContext::LineContext(const RunShared& shared) : run(shared) {
    const RecordDef& def = shared.def;
    starts.resize(def.field_count);
    for (uint32_t k = 0; k < def.field_count; ++k) starts[k] = def.fields[k].start;
    // A slot as wide as the widest field text, whatever the table says.
    spans.assign(def.field_count + kSpanSlack, FieldSpan{"", 0, ""});
    span_arena.assign(size_t{def.field_count} * (kFieldTextMax + 1), '\0');
    hits.reserve(def.field_count);
    out.error_lines.reserve(kLineOutputRoom);
    out.errors.reserve(kLineOutputRoom);
    out.warnings.reserve(kLineOutputRoom);
    out.dump.reserve(kLineOutputRoom);
    out.console.reserve(64);
}

void LineContext::begin(unsigned long line_number, uint64_t run_warnings_before, bool run_notice) {
    number = line_number;
    checksum = 0;
    errors = 0;
    warnings = 0;
    hits.clear();
    run_warnings = run_warnings_before;
    warnings_notice = run_notice;
    out.clear();
}

}  // namespace engine

// One fuzzed line of one program (chosen at build time) through its pass
// test and its exact validators: a field the pass test lets through must
// raise nothing on the exact path. The first byte picks the input format,
// the country flags and whether every rule is ignored.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "check/dispatch.hpp"
#include "driver/settings.hpp"
#include "fuzz_support.hpp"
#include "input/record.hpp"
#include "reference/code_loaders.hpp"
#ifdef FUZZ_STAFF
#include "staff_record.hpp"
#define RECORD_DEF staff::record()
#else
#include "contract_record.hpp"
#define RECORD_DEF contract::record()
#endif

namespace {

// The run and its reference tables, loaded once for every input.
engine::Run& loaded_run() {
    static std::unique_ptr<engine::Run> run = [] {
        fuzzsupport::WorkDir work;  // only while the tables load
        auto r = std::make_unique<engine::Run>(RECORD_DEF, fuzzsupport::quiet_console());
        r->shared.settings.named_fields.assign(RECORD_DEF.field_count, false);
        engine::apply_implications(RECORD_DEF, r->shared.settings);
        r->shared.settings.allow_structure_errors = true;
        engine::load_postcodes(*r);
        engine::load_subject_codes(*r);
        engine::load_valid_entries(*r);
        return r;
    }();
    return *run;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace engine;
    if (size == 0) return 0;
    Run& run = loaded_run();
    const uint8_t mode = data[0];
    RunSettings& set = run.shared.settings;
    set.input_format = static_cast<InputFormat>(1 + mode % 3);
    set.england = mode & 4, set.scotland = mode & 8, set.wales = mode & 16, set.northern_ireland = mode & 32;
    set.ignored_rules.clear();
    if (mode & 64)
        for (uint32_t k = 0; k < run.shared.def.rule_count; ++k)
            set.ignored_rules.push_back(static_cast<int32_t>(run.shared.def.rules[k].rule));
    ++data;
    --size;
    LineContext& line = run.line;
    std::memset(line.text, 0, sizeof line.text);
    const size_t n = size < kMaxLineText ? size : kMaxLineText;
    std::memcpy(line.text, data, n);
    line.length = static_cast<uint32_t>(n);
    line.begin(1, 0, false);
    run.line_being_read = 1;
    copy_record_type(line);
    fuzzsupport::IgnoredStructureErrors ignored;
    split_record(line, ignored);
    if (pass_disagreement(line) != kNoField) std::abort();
    line.out.clear();
    return 0;
}

/*
 * Holds the one global run state and the steps that reset it and close its files. begin_run must
 * come first, since it copies the definition's fields and rules into the state for the other steps
 * to use.
 */
#include "run_state.hpp"

namespace engine {

// Built at compile time where the compiler can evaluate the library's
// std::string so (GCC); clang 14 cannot, and builds it before main instead.
#if defined(__clang__)
RunState the_run_state;
#else
constinit RunState the_run_state;
#endif

namespace {

void close_stream(FILE*& stream) {
    // In batch mode error_out is the console's error stream, which must stay open.
    const RunState& s = state();
    if (stream && stream != stdout && stream != stderr && stream != s.con_out && stream != s.con_err)
        std::fclose(stream);
    stream = nullptr;
}

}  // namespace

const RunSettings& settings() { return state().settings; }

int32_t default_condition(int32_t value) { return value == 0 ? 1 : 0; }

void begin_run(const RecordDef& def) {
    RunState& s = state();
    // The state keeps code arrays and a file as raw pointers, which its destructor would not
    // release.
    free_code_lists();
    release_rule_texts();
    FILE* out = s.con_out;
    FILE* err = s.con_err;
    // Rebuilt in place, so references from state() keep their address. The console streams are
    // carried across.
    s.~RunState();
    new (&s) RunState();
    s.con_out = out;
    s.con_err = err;
    s.def = &def;
    s.fields.assign(def.fields, def.fields + def.field_count);
    s.rules.assign(def.rules, def.rules + def.rule_count);
    s.error_file = def.error_file;
    prepare_spans();
}

void end_run_cleanup() {
    RunState& s = state();
    for (FILE** stream : {&s.data, &s.error_out, &s.dump, &s.long_texts, &s.summary, &s.errors, &s.warnings,
                          &s.rule_texts})
        close_stream(*stream);
    std::fflush(s.con_out);
    std::fflush(s.con_err);
    free_code_lists();
}

}  // namespace engine

#include "run_state.hpp"

namespace engine {

RunState& state() {
    static RunState s;
    return s;
}

const RunSettings& settings() { return state().settings; }

int32_t default_condition(int32_t value) { return value == 0 ? 1 : 0; }

void begin_run(const RecordDef& def) {
    RunState& s = state();
    free_code_lists();
    release_rule_texts();
    FILE* out = s.con_out;
    FILE* err = s.con_err;
    s.~RunState();
    new (&s) RunState();
    s.con_out = out;
    s.con_err = err;
    s.def = &def;
    s.fields.assign(def.fields, def.fields + def.field_count);
    s.rules.assign(def.rules, def.rules + def.rule_count);
    s.error_file = def.error_file;
}

}  // namespace engine

#include "run_state.hpp"
namespace engine {
void load_rule_texts() {}
const char* short_text(uint32_t) { return ""; }
const char* long_text(uint32_t) { return ""; }
void release_rule_texts() {}
}  // namespace engine

#include "run_state.hpp"
namespace engine {
const char* stralloc(const char* text) { return text; }
int add_code(FLD&, const char*) { return 1; }
int load_valid_entries() { return 1; }
int load_subject_codes() { return 1; }
int load_postcodes() { return 1; }
void free_code_lists() {}
const FLD& subject_codes() { return state().subject_codes; }
const FLD& postcodes() { return state().postcodes; }
int in_code_list(const FLD&, const char*) { return 0; }
}  // namespace engine

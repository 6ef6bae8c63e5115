#include "run_state.hpp"
namespace engine {
void copy_record_type() {}
int is_main_type(const char*) { return 0; }
void split_record() {}
int split_csv_line(char*, FLD*, int) { return 0; }
int split_tab_line(char*, uint32_t, FLD*, int) { return 0; }
int trim_fixed_line(char*, uint32_t, FLD*, int) { return 0; }
const char* field_text(uint32_t) { return ""; }
const char* field_fixed(uint32_t) { return ""; }
int32_t field_long(uint32_t) { return 0; }
const char* field_part(uint32_t, uint32_t, uint32_t) { return ""; }
uint32_t field_index(const char*) { return 0; }
const FLD& field_row(uint32_t index) { return state().fields[index]; }
}  // namespace engine

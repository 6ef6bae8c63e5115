// The loaded codes of one list and its hash index.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/engine.hpp"
#include "reference/packed_codes.hpp"

namespace engine {

struct CodeSlot {
    const char* code;
    uint32_t length;
    uint32_t hash;
};

struct CodeList {
    const char** codes = nullptr;  // malloc'd; freed by CodeTables
    uint32_t code_count = 0;
    uint32_t code_capacity = 0;
    // Open addressing over the codes, a null code marking an empty slot;
    // built once the list is loaded, empty until then.
    std::vector<CodeSlot> slots;
    uint32_t mask = 0;
    PackedCodes packed;                    // built when every code is short
    const char** indexed_codes = nullptr;  // the array indexed; a changed list is stale
    uint32_t indexed_count = 0;
};

// Builds (or rebuilds) the index of one list.
void index_code_list(CodeList& list);
// The list's packed keys while its index is up to date, else none.
CodeKeys fresh_keys(const CodeList& list);
// 1/0 when the list has an up-to-date index, -1 when it has none.
int indexed_lookup(const CodeList& list, const char* text);

}  // namespace engine

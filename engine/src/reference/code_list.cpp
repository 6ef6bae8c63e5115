// Hash indexes over the loaded code lists, so that membership costs the
// same whatever a list's length. Answers equal those of a linear scan.
#include <cstring>

#include "reference/code_list.hpp"

namespace engine {
namespace {

// Hash and length in one pass, so a probe compares lengths before bytes.
uint32_t hash_text(const char* t, uint32_t& length) {
    uint32_t h = 2166136261u;
    const char* p = t;
    for (; *p; ++p) h = (h ^ static_cast<unsigned char>(*p)) * 16777619u;
    length = static_cast<uint32_t>(p - t);
    return h;
}

// Codes are a few characters long, so a plain loop beats a library call.
bool same_code(const CodeSlot& slot, const char* text, uint32_t length, uint32_t hash) {
    if (slot.hash != hash || slot.length != length) return false;
    for (uint32_t k = 0; k < length; ++k)
        if (slot.code[k] != text[k]) return false;
    return true;
}

}  // namespace

void index_code_list(CodeList& list) {
    list.slots.clear();
    list.packed = PackedCodes{};
    list.mask = 0;
    list.indexed_codes = nullptr;
    list.indexed_count = 0;
    if (list.code_count == 0 || !list.codes) return;
    uint32_t size = 8;
    while (size < list.code_count * 2u && size < (1u << 31)) size <<= 1;
    list.slots.assign(size, CodeSlot{nullptr, 0, 0});
    list.mask = size - 1;
    for (uint32_t k = 0; k < list.code_count; ++k) {
        const char* code = list.codes[k];
        uint32_t length;
        const uint32_t hash = hash_text(code, length);
        uint32_t h = hash & list.mask;
        while (list.slots[h].code && !same_code(list.slots[h], code, length, hash)) h = (h + 1) & list.mask;
        list.slots[h] = CodeSlot{code, length, hash};  // duplicates share one slot
    }
    list.packed.build(list.codes, list.code_count);
    list.indexed_codes = list.codes;
    list.indexed_count = list.code_count;
}

CodeKeys fresh_keys(const CodeList& list) {
    if (list.indexed_codes != list.codes || list.indexed_count != list.code_count) return CodeKeys{};
    return list.packed.keys();
}

int indexed_lookup(const CodeList& list, const char* text) {
    if (list.indexed_codes != list.codes || list.indexed_count != list.code_count) return -1;
    // A packed set is only built beside a full index.
    if (list.packed.built()) return list.packed.contains_text(text) ? 1 : 0;
    if (list.slots.empty()) return -1;
    uint32_t length;
    const uint32_t hash = hash_text(text, length);
    for (uint32_t h = hash & list.mask; list.slots[h].code; h = (h + 1) & list.mask)
        if (same_code(list.slots[h], text, length, hash)) return 1;
    return 0;
}

}  // namespace engine

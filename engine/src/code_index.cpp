#include "code_index.hpp"

#include <cstring>
#include <vector>

namespace engine {
namespace {

struct Slot {
    const char* code;
    uint32_t length;
    uint32_t hash;
};

struct ListIndex {
    const char** codes = nullptr;   // the array indexed; a changed list is stale
    uint32_t count = 0;
    uint32_t mask = 0;              // slots - 1, slots a power of two
    std::vector<Slot> slots;        // open addressing, a null code marks empty
};

// One slot per field row, then subject codes and postcodes.
struct CodeIndex {
    std::vector<ListIndex> lists;
};

// Hash and length in one pass, so a probe compares lengths before bytes.
uint32_t hash_text(const char* t, uint32_t& length) {
    uint32_t h = 2166136261u;
    const char* p = t;
    for (; *p; ++p) h = (h ^ static_cast<unsigned char>(*p)) * 16777619u;
    length = static_cast<uint32_t>(p - t);
    return h;
}

// Codes are a few characters long, so a plain loop beats a library call.
bool same_code(const Slot& slot, const char* text, uint32_t length, uint32_t hash) {
    if (slot.hash != hash || slot.length != length) return false;
    for (uint32_t k = 0; k < length; ++k)
        if (slot.code[k] != text[k]) return false;
    return true;
}

// The slot of a row, or -1 for a row that is not one of the run's lists.
long slot_of(const RunState& s, const FLD& row) {
    const FLD* p = &row;
    if (!s.fields.empty() && p >= s.fields.data() && p < s.fields.data() + s.fields.size())
        return p - s.fields.data();
    if (p == &s.subject_codes) return static_cast<long>(s.fields.size());
    if (p == &s.postcodes) return static_cast<long>(s.fields.size()) + 1;
    return -1;
}

}  // namespace

void index_code_list(const FLD& row) {
    RunState& s = state();
    long slot = slot_of(s, row);
    if (slot < 0) return;
    if (!s.code_index) s.code_index = std::make_shared<CodeIndex>();
    auto& idx = *static_cast<CodeIndex*>(s.code_index.get());
    if (idx.lists.size() < s.fields.size() + 2) idx.lists.resize(s.fields.size() + 2);
    ListIndex& li = idx.lists[slot];
    li = ListIndex{};
    if (row.code_count == 0 || !row.codes) return;
    uint32_t size = 8;
    while (size < row.code_count * 2u && size < (1u << 31)) size <<= 1;
    li.slots.assign(size, Slot{nullptr, 0, 0});
    li.mask = size - 1;
    for (uint32_t k = 0; k < row.code_count; ++k) {
        const char* code = row.codes[k];
        uint32_t length;
        const uint32_t hash = hash_text(code, length);
        uint32_t h = hash & li.mask;
        while (li.slots[h].code && !same_code(li.slots[h], code, length, hash)) h = (h + 1) & li.mask;
        li.slots[h] = Slot{code, length, hash};   // duplicates share one slot
    }
    li.codes = row.codes;
    li.count = row.code_count;
}

int indexed_lookup(const FLD& row, const char* text) {
    const RunState& s = state();
    if (!s.code_index) return -1;
    long slot = slot_of(s, row);
    if (slot < 0) return -1;
    const auto& idx = *static_cast<const CodeIndex*>(s.code_index.get());
    if (static_cast<size_t>(slot) >= idx.lists.size()) return -1;
    const ListIndex& li = idx.lists[slot];
    if (li.slots.empty() || li.codes != row.codes || li.count != row.code_count) return -1;
    uint32_t length;
    const uint32_t hash = hash_text(text, length);
    for (uint32_t h = hash & li.mask; li.slots[h].code; h = (h + 1) & li.mask)
        if (same_code(li.slots[h], text, length, hash)) return 1;
    return 0;
}

}  // namespace engine

// The string pool and the growth, membership and lookup of code lists.
#include "reference/code_tables.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "failure.hpp"

namespace engine {
namespace {

// Takes a pool block of `size` bytes, or ends the run when none can be had.
char* take_block(Run& run, uint32_t size) {
    CodeTables& codes = run.shared.codes;
    char* block = new (std::nothrow) char[size == 0 ? 1 : size];
    if (block) {
        try {
            codes.pool_blocks.emplace_back(block);
            return block;
        } catch (const std::bad_alloc&) {
            // the unique_ptr was not built; the block is still ours
            delete[] block;
        }
    }
    raise_failure(FailureKind::pool_allocation, size);
}

const CodeList kNoCodes{};

}  // namespace

const char* stralloc(Run& run, const char* text) {
    CodeTables& codes = run.shared.codes;
    const uint32_t block_size = run.settings().alloc_block;
    size_t n = std::strlen(text) + 1;
    char* copy;
    if (n > block_size) {
        // Too long for a pool block: it gets a block of its own and the
        // current block stays open for the codes after it.
        if (n > UINT32_MAX) raise_failure(FailureKind::pool_allocation, n);
        copy = take_block(run, static_cast<uint32_t>(n));
    } else {
        if (!codes.pool_block || codes.pool_used + n >= block_size) {
            codes.pool_block = take_block(run, block_size);
            codes.pool_used = 0;
        }
        copy = codes.pool_block + codes.pool_used;
        codes.pool_used += static_cast<uint32_t>(n);
    }
    std::memcpy(copy, text, n);
    // Echoed from the copy itself so that a code of any length is shown whole.
    if (run.settings().debug_level >= 9) std::fprintf(run.con.out, "stralloc: %s\n", copy);
    return copy;
}

int add_code(Run& run, CodeList& list, const char* text) {
    CodeTables& codes = run.shared.codes;
    const uint32_t step = std::max<uint32_t>(run.settings().alloc_block, 1);
    if (list.code_count == 0 && !list.codes) {
        auto* array = static_cast<const char**>(std::calloc(step, sizeof(const char*)));
        if (!array) raise_failure(FailureKind::list_allocation, size_t{step} * sizeof(const char*));
        list.codes = array;
        list.code_capacity = step;
    } else if (list.code_count >= list.code_capacity) {
        uint64_t capacity = uint64_t{list.code_capacity} + step;
        size_t bytes = static_cast<size_t>(capacity) * sizeof(const char*);
        void* grown = capacity > UINT32_MAX ? nullptr : std::realloc(list.codes, bytes);
        if (!grown) raise_failure(FailureKind::list_reallocation, bytes);
        list.codes = static_cast<const char**>(grown);
        std::fill(list.codes + list.code_count, list.codes + capacity, nullptr);
        list.code_capacity = static_cast<uint32_t>(capacity);
        ++codes.stat_reallocations;
    }
    ++codes.stat_entries;
    codes.stat_bytes += static_cast<uint32_t>(std::strlen(text) + 4);
    list.codes[list.code_count] = stralloc(run, text);
    ++list.code_count;
    return 1;
}

int in_code_list(const CodeList& list, const char* text) {
    int hit = indexed_lookup(list, text);
    if (hit >= 0) return hit;
    for (uint32_t k = 0; k < list.code_count; ++k)
        if (std::strcmp(list.codes[k], text) == 0) return 1;
    return 0;
}

const CodeList& field_codes(LineContext& line, uint32_t index) {
    const std::vector<CodeList>& fields = line.run.codes.fields;
    return index < fields.size() ? fields[index] : kNoCodes;
}

const CodeList& subject_codes(LineContext& line) {
    return line.run.codes.subjects;
}

}  // namespace engine

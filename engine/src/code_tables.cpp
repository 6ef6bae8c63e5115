// The string pool and the growth, membership and release of code lists.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "code_index.hpp"
#include "run_state.hpp"

namespace engine {
namespace {

// Takes a pool block of `size` bytes, or ends the run when none can be had.
char* take_block(uint32_t size) {
    RunState& s = state();
    char* block = new (std::nothrow) char[size == 0 ? 1 : size];
    if (block) {
        try {
            s.pool_blocks.emplace_back(block);
            return block;
        } catch (const std::bad_alloc&) {
            // the unique_ptr was not built; the block is still ours
            delete[] block;
        }
    }
    if (!s.settings.batch_mode)
        std::fprintf(s.con_err, "stralloc Failed allocating %u bytes.\n", size);
    internal_error(IERR_MEMORY);
}

// Remembers an array so free_code_lists can release it; `old` is the array
// it replaces after a reallocation.
void track_array(const char** array, const char** old) {
    auto& arrays = state().code_arrays;
    if (old) {
        auto it = std::find(arrays.begin(), arrays.end(), old);
        if (it != arrays.end()) {
            *it = array;
            return;
        }
    }
    arrays.push_back(array);
}

[[noreturn]] void list_failure(const char* format, size_t bytes) {
    RunState& s = state();
    if (!s.settings.batch_mode) std::fprintf(s.con_err, format, static_cast<unsigned>(bytes));
    internal_error(IERR_MEMORY);
}

}  // namespace

const char* stralloc(const char* text) {
    RunState& s = state();
    const uint32_t block_size = s.settings.alloc_block;
    size_t n = std::strlen(text) + 1;
    char* copy;
    if (n > block_size) {
        // Too long for a pool block: it gets a block of its own and the
        // current block stays open for the codes after it.
        if (n > UINT32_MAX) list_failure("stralloc Failed allocating %u bytes.\n", n);
        copy = take_block(static_cast<uint32_t>(n));
    } else {
        if (!s.pool_block || s.pool_used + n >= block_size) {
            s.pool_block = take_block(block_size);
            s.pool_block_size = block_size;
            s.pool_used = 0;
        }
        copy = s.pool_block + s.pool_used;
        s.pool_used += static_cast<uint32_t>(n);
    }
    std::memcpy(copy, text, n);
    std::snprintf(s.message, sizeof s.message, "stralloc: %s", copy);
    // Echoed from the copy itself so that a code longer than the message
    // buffer is shown whole.
    if (s.settings.debug_level >= 9) std::fprintf(s.con_out, "stralloc: %s\n", copy);
    return copy;
}

int add_code(FLD& row, const char* text) {
    RunState& s = state();
    const uint32_t step = std::max<uint32_t>(s.settings.alloc_block, 1);
    if (row.code_count == 0 && !row.codes) {
        auto* array = static_cast<const char**>(std::calloc(step, sizeof(const char*)));
        if (!array) list_failure("Failed allocating %u bytes.\n", size_t{step} * sizeof(const char*));
        track_array(array, nullptr);
        row.codes = array;
        row.code_capacity = step;
    } else if (row.code_count >= row.code_capacity) {
        uint64_t capacity = uint64_t{row.code_capacity} + step;
        size_t bytes = static_cast<size_t>(capacity) * sizeof(const char*);
        void* grown = capacity > UINT32_MAX ? nullptr : std::realloc(row.codes, bytes);
        if (!grown) list_failure("Failed reallocating %u bytes.\n", bytes);
        track_array(static_cast<const char**>(grown), row.codes);
        row.codes = static_cast<const char**>(grown);
        std::fill(row.codes + row.code_count, row.codes + capacity, nullptr);
        row.code_capacity = static_cast<uint32_t>(capacity);
        ++s.stat_reallocations;
    }
    ++s.stat_entries;
    s.stat_bytes += static_cast<uint32_t>(std::strlen(text) + 4);
    row.codes[row.code_count] = stralloc(text);
    ++row.code_count;
    return 1;
}

int in_code_list(const FLD& row, const char* text) {
    int hit = indexed_lookup(row, text);
    if (hit >= 0) return hit;
    for (uint32_t k = 0; k < row.code_count; ++k)
        if (std::strcmp(row.codes[k], text) == 0) return 1;
    return 0;
}

void free_code_lists() {
    RunState& s = state();
    for (const char** array : s.code_arrays) std::free(static_cast<void*>(array));
    s.code_arrays.clear();
    auto reset = [](FLD& row) {
        row.codes = nullptr;
        row.code_count = 0;
        row.code_capacity = 0;
    };
    for (FLD& row : s.fields) reset(row);
    reset(s.subject_codes);
    reset(s.postcodes);
    s.code_index.reset();
    s.pool_blocks.clear();
    s.pool_block = nullptr;
    s.pool_used = 0;
    s.pool_block_size = 0;
}

const FLD& subject_codes() { return state().subject_codes; }
const FLD& postcodes() { return state().postcodes; }

}  // namespace engine

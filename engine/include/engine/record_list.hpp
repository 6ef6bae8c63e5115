// How a program lists its record once. The list is a macro of rows
// FIELD(name, type, width) in file order; the helpers below expand it into
// the field enum, the validators' declarations and the field table, whose
// numbers and fixed-length columns follow from the order and the widths.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <type_traits>

#include "engine/engine.hpp"
#include "engine/pass_check.hpp"

// Expanders for a program's list, used inside its own namespace.
#define ENGINE_FIELD_NAME(name, type, width) name,
#define ENGINE_FIELD_VALIDATOR(name, type, width) \
    template <class Check>                        \
    uint32_t validate(Check& c, of<name>);
// The pass test of the list: each field's validator over the pass context
// p, in table order, adding to exact the fields to run on the exact path.
#define ENGINE_FIELD_PASS(name, type, width) \
    p.start_field();                          \
    if (validate(p, of<name>{}) != 0 || p.gave_up()) exact |= uint64_t{1} << name;
// Defines pass_test, the record's pass test over its list: one function,
// flattened, so that every check of it is compiled in place.
#define ENGINE_PASS_TEST(LIST)                                         \
    static_assert(kFieldCount <= engine::PassCheck::kMaxFields);       \
    [[gnu::flatten]] uint64_t pass_test(const engine::PassRecord& r) { \
        engine::PassCheck p(r);                                        \
        uint64_t exact = 0;                                            \
        LIST(ENGINE_FIELD_PASS)                                        \
        return exact;                                                  \
    }
#define ENGINE_FIELD_LISTING(name, type, width) \
    {#name, engine::type, width, [](engine::CheckContext& c) { return validate(c, of<name>{}); }},

namespace engine {

// The tag that names a field's validator among the overloads of validate.
template <auto F>
using of = std::integral_constant<decltype(F), F>;

// The catalogue severities of an error and of a warning.
constexpr uint32_t kError = 99;
constexpr uint32_t kWarning = 9;

// One row of a program's list as the field table needs it.
struct FieldListing {
    const char* name;
    FieldType type;
    int32_t width;
    FieldValidator validate;
};

// The field table of a list: row k is field k + 1, each starting where the
// one before it ends. Every field applies to every record and shows in the
// -g5 dump.
template <size_t N>
constexpr std::array<FLD, N> field_table(const FieldListing (&list)[N]) {
    std::array<FLD, N> table{};
    int32_t start = 0;
    for (size_t k = 0; k < N; ++k) {
        FLD& f = table[k];
        f.number = static_cast<int32_t>(k) + 1;
        size_t n = 0;
        for (; list[k].name[n] != '\0'; ++n) {
            if (n + 1 == sizeof f.name) throw std::length_error("field name too long");
            f.name[n] = list[k].name[n];
        }
        f.type = list[k].type;
        f.length = list[k].width;
        f.start = start;
        f.g5_output = 1;
        f.validate = list[k].validate;
        f.condition = default_condition;
        start += list[k].width;
    }
    return table;
}

// A catalogue row for the field at index (0-based, as the enum counts).
constexpr RULE rule_on(uint32_t index, uint32_t rule, uint32_t severity = kError) {
    return RULE{index + 1, rule, severity};
}

}  // namespace engine

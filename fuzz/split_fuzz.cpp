// One comma-separated (or tab/fixed) line split over the contract record,
// then every field read through every field operation.
#include <cstdint>
#include <cstring>

#include "contract_record.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace engine;
    if (size == 0) return 0;
    fuzzsupport::enter_work_dir();
    fuzzsupport::quiet_console();
    begin_run(contract::record());
    fuzzsupport::quiet_console();
    RunState& s = state();
    s.settings.input_format = 1 + data[0] % 3;
    s.settings.allow_structure_errors = 1;
    s.error_out = fuzzsupport::null_stream();
    ++data;
    --size;
    size_t n = size < kMaxLineText ? size : kMaxLineText;
    std::memset(s.line, 0, sizeof s.line);
    std::memcpy(s.line, data, n);
    s.line_length = static_cast<uint32_t>(n);
    s.line_number = 1;
    copy_record_type();
    split_record();
    unsigned sink = 0;
    for (uint32_t i = 0; i < s.fields.size() + 2; ++i) {
        sink += static_cast<unsigned>(std::strlen(field_text(i)));
        sink += static_cast<unsigned>(std::strlen(field_fixed(i)));
        sink += static_cast<unsigned>(field_long(i));
        for (uint32_t off = 0; off < 24; off += 3) sink += static_cast<unsigned>(std::strlen(field_part(i, off, 3)));
        sink += static_cast<unsigned>(std::strlen(padded_field_text(i)));
        sink += static_cast<unsigned>(std::strlen(format_date(i)));
    }
    s.error_out = nullptr;
    return static_cast<int>(sink & 0);
}

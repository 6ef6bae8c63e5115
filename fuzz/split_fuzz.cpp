// One comma-separated (or tab/fixed) line split over the contract record,
// then every field read through every field operation.
#include <cstdint>
#include <cstring>

#include "check/dates.hpp"
#include "check/primitives.hpp"
#include "contract_record.hpp"
#include "fuzz_support.hpp"
#include "input/record.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace engine;
    if (size == 0) return 0;
    // A new run for each input, so no fields or settings carry over from the one before.
    Run run(contract::record(), fuzzsupport::quiet_console());
    // The first byte picks a format from 1 to 3: a byte of 7 gives 1 + 7 % 3 = 2. The remaining
    // bytes are the line.
    run.shared.settings.input_format = static_cast<InputFormat>(1 + data[0] % 3);
    run.shared.settings.allow_structure_errors = true;
    ++data;
    --size;
    LineContext& line = run.line;
    // Longer input is cut to the most text a line may hold, which keeps the copy inside the
    // buffer.
    size_t n = size < kMaxLineText ? size : kMaxLineText;
    std::memcpy(line.text, data, n);
    line.length = static_cast<uint32_t>(n);
    line.begin(1, 0, false);
    run.line_being_read = 1;
    copy_record_type(line);
    fuzzsupport::IgnoredStructureErrors errors;
    split_record(line, errors);
    unsigned sink = 0;
    // Runs two indexes past field_count, so the operations also meet numbers beyond the count.
    for (uint32_t i = 0; i < run.shared.def.field_count + 2; ++i) {
        sink += static_cast<unsigned>(std::strlen(field_text(line, i)));
        sink += static_cast<unsigned>(std::strlen(field_fixed(line, i)));
        sink += static_cast<unsigned>(field_long(line, i));
        // Takes eight parts of three characters, at offsets 0 to 21, whatever the field's length.
        for (uint32_t off = 0; off < 24; off += 3)
            sink += static_cast<unsigned>(std::strlen(field_part(line, i, off, 3)));
        sink += static_cast<unsigned>(std::strlen(padded_field_text(line, i)));
        sink += static_cast<unsigned>(std::strlen(format_date(line, i)));
    }
    // The sum uses every result, and masking it with 0 gives the return value libFuzzer expects.
    return static_cast<int>(sink & 0);
}

// Short rule texts (binary file, loaded once) and long rule texts (a
// comma-separated file scanned per lookup).
#include "reference/rule_texts.hpp"

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "failure.hpp"
#include "files/text_file.hpp"
#include "run.hpp"

namespace engine {
namespace {

// One less than the size of Run::long_buf, which leaves room for the NUL.
constexpr uint32_t kLongTextMax = 599;
// Answered by short_text with a fixed sentence, before the loaded texts are searched.
constexpr uint32_t kTooLongRule = 65535;

uint32_t big_endian(const unsigned char* b) {
    return (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | uint32_t(b[3]);
}

// Closes the file first because raise_failure does not come back here.
[[noreturn]] void refuse_truncated(FILE* file, const char* name) {
    std::fclose(file);
    raise_failure(FailureKind::truncated_rule_texts, name);
}

// The rule number at the very start of the line; false when there is none.
bool leading_number(const std::string& line, uint32_t& number) {
    if (line.empty() || line[0] < '0' || line[0] > '9') return false;
    uint64_t value = 0;
    for (char c : line) {
        if (c < '0' || c > '9') break;
        // The value is at most 0xFFFFFFFF before each step, so the multiplication cannot wrap 64
        // bits. "012,x" gives 12.
        value = value * 10 + uint64_t(c - '0');
        if (value > 0xFFFFFFFFull) return false;  // no rule number is this large
    }
    number = uint32_t(value);
    return true;
}

}  // namespace

// Reads a big-endian count, then count big-endian rule numbers, then count texts of kShortTextSize
// bytes each. A count of zero leaves the texts unloaded, and short_text then goes straight to its
// fallback.
void load_rule_texts(Run& run) {
    const char* name = run.shared.def.rule_text_file;
    FILE* file = std::fopen(name, "rb");
    if (!file) raise_failure(FailureKind::cannot_open, name);
    unsigned char word[4];
    if (std::fread(word, 1, 4, file) != 4) refuse_truncated(file, name);
    uint32_t count = big_endian(word);
    if (count == 0) {
        std::fclose(file);
        return;
    }

    // The size check comes first so a bad count can never drive the allocation.
    uint64_t needed = 4 + uint64_t(count) * (4 + kShortTextSize);
    if (std::fseek(file, 0, SEEK_END) != 0) refuse_truncated(file, name);
    long size = std::ftell(file);
    // The last condition also moves the file back to just behind the count word, where the rule
    // numbers begin.
    if (size < 0 || uint64_t(size) < needed || std::fseek(file, 4, SEEK_SET) != 0) refuse_truncated(file, name);

    run.tell("Loading %u Error Strings...", count);

    RuleTexts& texts = run.shared.rule_texts;
    std::vector<unsigned char> numbers;
    try {
        numbers.resize(size_t(count) * 4);
        texts.bytes.resize(size_t(count) * kShortTextSize);
        texts.index.resize(count);
    } catch (const std::bad_alloc&) {
        std::fclose(file);
        raise_failure(FailureKind::out_of_memory);
    }
    if (std::fread(numbers.data(), 1, numbers.size(), file) != numbers.size() ||
        std::fread(texts.bytes.data(), 1, texts.bytes.size(), file) != texts.bytes.size())
        refuse_truncated(file, name);
    std::fclose(file);

    // Offsets in the index count from the start of the file, so short_text subtracts base to reach
    // into bytes. With three rules, base is 4 + 12 = 16.
    texts.base = 4 + 4 * count;
    for (uint32_t k = 0; k < count; ++k)
        texts.index[k] = RuleTextEntry{big_endian(&numbers[size_t(k) * 4]), texts.base + kShortTextSize * k};
    // Set only after both reads have succeeded, since short_text takes it as leave to use the
    // index.
    texts.loaded = true;

    run.tell("Done reading %lu strings.\n\n", (unsigned long)count);
}

// Callers must use the returned pointer, not buf: the too-long rule returns a literal and leaves
// buf empty. With explain off the result is an empty string.
const char* short_text(const RunShared& shared, uint32_t rule, char (&buf)[kShortTextSize + 1]) {
    buf[0] = '\0';
    if (!shared.settings.explain) return buf;
    if (rule == kTooLongRule) return "Data too long for field.";
    const RuleTexts& texts = shared.rule_texts;
    if (texts.loaded) {
        for (const RuleTextEntry& entry : texts.index) {
            // The first matching entry wins if a rule number occurs twice.
            if (entry.rule != rule) continue;
            std::memcpy(buf, &texts.bytes[entry.offset - texts.base], kShortTextSize);
            // The stored texts are fixed-width slices without a guaranteed NUL, so one is added
            // here.
            buf[kShortTextSize] = '\0';
            return buf;
        }
    }
    if (!shared.settings.batch_mode)
        std::snprintf(buf, kShortTextSize + 1, "No error for %08lx           ", (unsigned long)rule);
    return buf;
}

// Rescans the file from its start on each call. The result lives in run.long_buf and lasts until
// the next call.
const char* long_text(Run& run, uint32_t rule) {
    char* out = run.long_buf;
    if (FILE* in = run.files.long_texts) {
        std::rewind(in);
        std::string line;
        read_text_line(in, line);  // header
        while (read_text_line(in, line)) {
            uint32_t number = 0;
            if (!leading_number(line, number) || number != rule) continue;
            size_t comma = 0;
            int commas = 0;
            // Stops at the fourth comma, so commas inside the text do no harm. For 12,a,b,c,"Text"
            // that comma is at 8, begin is 10, end is 14 and the length is 4.
            for (size_t i = 0; i < line.size() && commas < 4; ++i)
                if (line[i] == ',') ++commas, comma = i;
            if (commas < 4) continue;  // no text column: not this rule's line
            // The text sits between one opening and one closing delimiter.
            size_t begin = comma + 2;
            size_t end = line.empty() ? 0 : line.size() - 1;
            size_t length = end > begin ? end - begin : 0;
            if (length > kLongTextMax) length = kLongTextMax;
            // With nothing between the delimiters, begin may lie past the end of the line, so an
            // empty copy starts at offset 0 instead.
            std::memcpy(out, line.data() + (length ? begin : 0), length);
            out[length] = '\0';
            return out;
        }
    }
    std::snprintf(out, sizeof run.long_buf, "Long Error Message not found for Rule %s%u", rule < 999 ? "0" : "", rule);
    return out;
}

}  // namespace engine

// Short rule texts (binary file, loaded once) and long rule texts (a
// comma-separated file scanned per lookup).
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "run_state.hpp"

namespace engine {
namespace {

constexpr uint32_t kShortTextSize = 32;
constexpr uint32_t kLongTextMax = 599;
constexpr uint32_t kTooLongRule = 65535;

// Every short text, read at load so no error line needs a seek.
struct ShortTexts {
    uint32_t base = 0;          // file offset of the first text
    std::vector<char> bytes;    // kShortTextSize per index entry
};

uint32_t big_endian(const unsigned char* b) {
    return (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | uint32_t(b[3]);
}

[[noreturn]] void refuse_truncated(FILE* file, const char* name) {
    std::fclose(file);
    std::fprintf(state().con_err, "Truncated rule text file: %s\n", name);
    internal_error(IERR_FINPUT);
}

// Reads one line whole (CR LF as LF); false at end of file.
bool read_line(FILE* in, std::string& line) {
    line.clear();
    int c;
    bool any = false;
    while ((c = std::fgetc(in)) != EOF) {
        any = true;
        if (c == '\n') break;
        line.push_back(char(c));
    }
    if (c == '\n' && !line.empty() && line.back() == '\r') line.pop_back();
    return any;
}

// The rule number at the very start of the line; false when there is none.
bool leading_number(const std::string& line, uint32_t& number) {
    if (line.empty() || line[0] < '0' || line[0] > '9') return false;
    uint64_t value = 0;
    for (char c : line) {
        if (c < '0' || c > '9') break;
        value = value * 10 + uint64_t(c - '0');
        if (value > 0xFFFFFFFFull) return false;   // no rule number is this large
    }
    number = uint32_t(value);
    return true;
}

}  // namespace

void load_rule_texts() {
    RunState& s = state();
    const char* name = s.def->rule_text_file;
    FILE* file = std::fopen(name, "rb");
    if (!file) {
        std::fprintf(s.con_err, "Can't open: %s\n", name);
        internal_error(IERR_FINPUT);
    }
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
    if (size < 0 || uint64_t(size) < needed || std::fseek(file, 4, SEEK_SET) != 0)
        refuse_truncated(file, name);

    if (!s.settings.batch_mode) std::fprintf(s.con_out, "Loading %u Error Strings...", count);

    std::vector<unsigned char> numbers;
    auto texts = std::shared_ptr<ShortTexts>(new (std::nothrow) ShortTexts);
    try {
        if (!texts) throw std::bad_alloc();
        numbers.resize(size_t(count) * 4);
        texts->bytes.resize(size_t(count) * kShortTextSize);
        s.rule_index.resize(count);
    } catch (const std::bad_alloc&) {
        std::fclose(file);
        internal_error(IERR_MEMORY);
    }
    if (std::fread(numbers.data(), 1, numbers.size(), file) != numbers.size() ||
        std::fread(texts->bytes.data(), 1, texts->bytes.size(), file) != texts->bytes.size())
        refuse_truncated(file, name);
    std::fclose(file);

    texts->base = 4 + 4 * count;
    for (uint32_t k = 0; k < count; ++k)
        s.rule_index[k] = RuleTextEntry{big_endian(&numbers[size_t(k) * 4]), texts->base + kShortTextSize * k};
    s.rule_text_cache = texts;

    if (!s.settings.batch_mode) std::fprintf(s.con_out, "Done reading %lu strings.\n\n", (unsigned long)count);
}

const char* short_text(uint32_t rule) {
    RunState& s = state();
    s.short_buf[0] = '\0';
    if (!s.settings.explain) return s.short_buf;
    if (rule == kTooLongRule) return "Data too long for field.";
    auto texts = std::static_pointer_cast<ShortTexts>(s.rule_text_cache);
    if (texts) {
        for (const RuleTextEntry& entry : s.rule_index) {
            if (entry.rule != rule) continue;
            std::memcpy(s.short_buf, &texts->bytes[entry.offset - texts->base], kShortTextSize);
            s.short_buf[kShortTextSize] = '\0';
            return s.short_buf;
        }
    }
    if (!s.settings.batch_mode)
        std::snprintf(s.short_buf, sizeof s.short_buf, "No error for %08lx           ", (unsigned long)rule);
    return s.short_buf;
}

const char* long_text(uint32_t rule) {
    RunState& s = state();
    FILE* in = s.long_texts;
    if (in) {
        std::rewind(in);
        std::string line;
        read_line(in, line);   // header
        while (read_line(in, line)) {
            uint32_t number = 0;
            if (!leading_number(line, number) || number != rule) continue;
            size_t comma = 0;
            int commas = 0;
            for (size_t i = 0; i < line.size() && commas < 4; ++i)
                if (line[i] == ',') ++commas, comma = i;
            if (commas < 4) continue;   // no text column: not this rule's line
            // The text sits between one opening and one closing delimiter.
            size_t begin = comma + 2;
            size_t end = line.empty() ? 0 : line.size() - 1;
            size_t length = end > begin ? end - begin : 0;
            if (length > kLongTextMax) length = kLongTextMax;
            std::memcpy(s.long_buf, line.data() + (length ? begin : 0), length);
            s.long_buf[length] = '\0';
            return s.long_buf;
        }
    }
    std::snprintf(s.long_buf, sizeof s.long_buf, "Long Error Message not found for Rule %s%u",
                  rule < 999 ? "0" : "", rule);
    return s.long_buf;
}

void release_rule_texts() {
    RunState& s = state();
    s.rule_index.clear();
    s.rule_index.shrink_to_fit();
    s.rule_text_cache.reset();
    if (s.rule_texts) {
        std::fclose(s.rule_texts);
        s.rule_texts = nullptr;
    }
}

}  // namespace engine

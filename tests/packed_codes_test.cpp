// Packed-key membership against a plain scan of the codes.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/pass_check.hpp"
#include "reference/packed_codes.hpp"

namespace {

// Builds PackedCodes sets and holds their answers against this plain strcmp walk over the same
// list. pointers() turns the strings into the array that build() takes, and lookups are then made
// by length and by NUL-terminated text. The cases go from chosen codes through the limits of
// build() to random lists. The last test passes the set's keys() to valid_code, the lookup used
// for a record's field.
bool scan(const std::vector<std::string>& codes, const std::string& text) {
    for (const std::string& c : codes)
        if (std::strcmp(c.c_str(), text.c_str()) == 0) return true;
    return false;
}

// The pointers borrow from codes, which must outlive them and stay unchanged.
std::vector<const char*> pointers(const std::vector<std::string>& codes) {
    std::vector<const char*> p;
    for (const std::string& c : codes) p.push_back(c.c_str());
    return p;
}

TEST(PackedCodes, AnswersAsAScan) {
    // Holds a duplicate, an empty code, codes that differ just in leading zeros, and a
    // seven-character code.
    const std::vector<std::string> codes = {"1", "01", "001", "A1", "XX", "", "ABCDEFG", "1\x7f", "01"};
    const auto p = pointers(codes);
    engine::PackedCodes set;
    ASSERT_TRUE(set.build(p.data(), static_cast<uint32_t>(p.size())));
    for (const std::string text :
         {"1", "01", "001", "0001", "10", "A", "A1 ", "", " ", "ABCDEFG", "ABCDEF", "ABCDEFGH", "XX", "xx", "1\x7f"}) {
        EXPECT_EQ(set.contains(text.c_str(), text.size()), scan(codes, text)) << '"' << text << '"';
        EXPECT_EQ(set.contains_text(text.c_str()), scan(codes, text)) << '"' << text << '"';
    }
}

TEST(PackedCodes, RefusesLongCodesAndTakesEmptyLists) {
    const std::vector<std::string> long_codes = {"12", "12345678"};
    const auto p = pointers(long_codes);
    engine::PackedCodes set;
    // One eight-character code makes build() refuse the whole list, though "12" would fit.
    EXPECT_FALSE(set.build(p.data(), 2));
    EXPECT_FALSE(set.built());

    engine::PackedCodes empty;
    ASSERT_TRUE(empty.build(nullptr, 0));
    // Empty text is a member only if the list holds an empty code, and this list has none.
    EXPECT_FALSE(empty.contains("", 0));
}

TEST(PackedCodes, AnswersAsAScanOnRandomLists) {
    // The fixed seed makes a failure repeatable.
    std::mt19937 rng(99);
    const char alphabet[] = "0129AXZ ";
    auto random_text = [&](size_t max) {
        std::string s(rng() % (max + 1), ' ');
        for (char& c : s) c = alphabet[rng() % 8];
        return s;
    };
    for (int list = 0; list < 200; ++list) {
        std::vector<std::string> codes(rng() % 300);
        for (auto& c : codes) c = random_text(4);
        const auto p = pointers(codes);
        engine::PackedCodes set;
        ASSERT_TRUE(set.build(p.data(), static_cast<uint32_t>(p.size())));
        for (int n = 0; n < 200; ++n) {
            // Texts run to five characters and codes to four, so some are longer than any code.
            const std::string text = random_text(5);
            ASSERT_EQ(set.contains(text.c_str(), text.size()), scan(codes, text)) << '"' << text << '"';
            ASSERT_EQ(set.contains_text(text.c_str()), scan(codes, text)) << '"' << text << '"';
        }
    }
}

// A field's code as the pass test looks it up: by its two bytes in a list
// of codes of at most two characters, else by its packed key; the bytes
// after the text's NUL are never read as part of it.
TEST(PackedCodes, ThePassTestLooksUpAFieldAsTheList) {
    // The first list has codes of at most two characters; "001" in the second forces the packed
    // key.
    const std::vector<std::vector<std::string>> lists = {{"1", "X", "01", "XX", "9\x7f", ""}, {"1", "01", "001"}};
    for (const std::vector<std::string>& codes : lists) {
        const auto p = pointers(codes);
        engine::PackedCodes set;
        ASSERT_TRUE(set.build(p.data(), static_cast<uint32_t>(p.size())));
        const engine::CodeKeys keys = set.keys();
        engine::FLD row{};
        row.length = 3;
        char buf[4 + engine::PassCheck::kReadAhead];
        // Starts at 1, since a zero byte would end the text early.
        for (int a = 1; a < 256; ++a)
            for (int b = 1; b < 256; ++b)
                for (uint32_t n = 0; n <= 3; ++n) {
                    // Fills the bytes after the NUL with non-zero data, so a lookup that took them
                    // as text would give a wrong answer.
                    std::memset(buf, 'Q', sizeof buf);
                    // The fixed third character lets "001" be reached, with a and b both '0' and n
                    // at 3.
                    const char chars[3] = {static_cast<char>(a), static_cast<char>(b), '1'};
                    std::memcpy(buf, chars, n);
                    buf[n] = '\0';
                    const engine::FieldSpan span{buf, n, buf};
                    engine::PassCheck check(engine::PassRecord{&span, &row, &keys, engine::CodeKeys{}, {}});
                    ASSERT_EQ(engine::valid_code(check, 0), scan(codes, buf)) << a << " " << b << " " << n;
                    ASSERT_FALSE(check.gave_up());
                }
    }
}

}  // namespace

// Packed-key membership against a plain scan of the codes.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "reference/packed_codes.hpp"

namespace {

bool scan(const std::vector<std::string>& codes, const std::string& text) {
    for (const std::string& c : codes)
        if (std::strcmp(c.c_str(), text.c_str()) == 0) return true;
    return false;
}

std::vector<const char*> pointers(const std::vector<std::string>& codes) {
    std::vector<const char*> p;
    for (const std::string& c : codes) p.push_back(c.c_str());
    return p;
}

TEST(PackedCodes, AnswersAsAScan) {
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
    EXPECT_FALSE(set.build(p.data(), 2));
    EXPECT_FALSE(set.built());

    engine::PackedCodes empty;
    ASSERT_TRUE(empty.build(nullptr, 0));
    EXPECT_FALSE(empty.contains("", 0));
}

TEST(PackedCodes, AnswersAsAScanOnRandomLists) {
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
            const std::string text = random_text(5);
            ASSERT_EQ(set.contains(text.c_str(), text.size()), scan(codes, text)) << '"' << text << '"';
            ASSERT_EQ(set.contains_text(text.c_str()), scan(codes, text)) << '"' << text << '"';
        }
    }
}

}  // namespace

// The word-at-a-time scans against a plain loop over the same bytes: every
// byte value at every place of texts up to a few words long, so that each
// lane of a word and each length of a short tail is met.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "word_scan.hpp"

namespace words = runfiles::words;

namespace {

std::vector<std::size_t> places(std::string_view s, bool (*marks)(unsigned char)) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < s.size(); ++i)
        if (marks(static_cast<unsigned char>(s[i]))) out.push_back(i);
    return out;
}

// Texts of each length up to 40 holding byte b at place i, and at i and
// the places 7 and 9 after it.
template <class Check>
void each_text(Check check) {
    for (std::size_t n = 0; n <= 40; ++n) {
        for (std::size_t i = 0; i < n; ++i) {
            for (int b = 0; b < 256; ++b) {
                std::string s(n, 'x');
                s[i] = static_cast<char>(b);
                check(s);
                if (i + 9 < n) s[i + 7] = s[i + 9] = static_cast<char>(b);
                check(s);
            }
        }
        check(std::string(n, 'x'));
    }
}

}  // namespace

TEST(WordScan, MarksTheBytesALoopWould) {
    const auto control = [](unsigned char c) { return c < 0x20 || c == 0x7f; };
    const auto comma = [](unsigned char c) { return c == ','; };
    each_text([&](const std::string& s) {
        SCOPED_TRACE(testing::PrintToString(s));
        EXPECT_EQ(words::any(s, words::Control{}), !places(s, control).empty());
        EXPECT_EQ(words::any(s, words::High{}), !places(s, [](unsigned char c) { return c >= 0x80; }).empty());
        EXPECT_EQ(words::any(s, words::Illegal{}), !places(s, [](unsigned char c) {
                                                       return (c < 0x20 && c != '\n' && c != '\r') || c >= 0x80;
                                                   }).empty());
        EXPECT_EQ(words::any(s, words::JsonEscapeOrHigh{}),
                  !places(s, [](unsigned char c) { return c < 0x20 || c >= 0x80 || c == '"' || c == '\\'; }).empty());
        std::vector<std::size_t> found;
        words::each(s, words::Equal{','}, [&](std::size_t at) { found.push_back(at); });
        EXPECT_EQ(found, places(s, comma));
    });
}

TEST(WordScan, LastOfTakesTheLastPlaceThatFits) {
    each_text([](const std::string& s) {
        SCOPED_TRACE(testing::PrintToString(s));
        for (const std::size_t from : {0, 1, 3, 8, 9}) {
            if (from > s.size()) break;
            // The place must be followed by another x, so that a nearer '>' may not fit.
            const auto fits = [&](std::size_t at) { return at + 1 < s.size() && s[at + 1] == 'x'; };
            std::size_t want = s.size();
            for (std::size_t at = s.size(); at-- > from;) {
                if (s[at] == '>' && fits(at)) {
                    want = at;
                    break;
                }
            }
            EXPECT_EQ(words::last_of(s, from, s.size(), '>', fits), want) << "from " << from;
        }
    });
}

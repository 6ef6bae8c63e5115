// Compact JSON text, written as it goes, the way nlohmann's dump() writes
// it. No document tree is built: destroying one allocates, so a tree could
// end the program when memory has run out.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace report {

class JsonText {
public:
    // In a script element "<" is written as \u003c, so that no "</script"
    // or "<!--" can end the element early.
    explicit JsonText(std::string& out, bool in_script = false) : out_(out), in_script_(in_script) {}

    JsonText& object();
    JsonText& end_object();
    JsonText& array();
    JsonText& end_array();
    JsonText& key(std::string_view name);

    JsonText& value(std::string_view utf8);  // must be valid UTF-8
    JsonText& value(const char* utf8) { return value(std::string_view(utf8)); }
    JsonText& value(const std::string& utf8) { return value(std::string_view(utf8)); }
    JsonText& value(const std::optional<std::string>& utf8);
    JsonText& value(unsigned long long n);
    JsonText& value(unsigned long n) { return value(static_cast<unsigned long long>(n)); }
    JsonText& value(unsigned n) { return value(static_cast<unsigned long long>(n)); }
    JsonText& value(long long n);
    JsonText& value(long n) { return value(static_cast<long long>(n)); }
    JsonText& value(int n) { return value(static_cast<long long>(n)); }
    JsonText& value(bool b);
    JsonText& value(std::nullptr_t);
    // Text the caller made, written as a value is.
    JsonText& raw(std::string_view text);

    template <typename T>
    JsonText& member(std::string_view name, const T& v) {
        return key(name).value(v);
    }

private:
    void separate();
    void quoted(std::string_view s);

    std::string& out_;
    const bool in_script_;
    bool after_value_ = false;
};

}  // namespace report

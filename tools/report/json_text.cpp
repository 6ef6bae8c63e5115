#include "json_text.hpp"

#include <cstdio>

namespace report {

void JsonText::separate() {
    if (after_value_) out_ += ',';
    after_value_ = false;
}

JsonText& JsonText::object() {
    separate();
    out_ += '{';
    return *this;
}

JsonText& JsonText::end_object() {
    out_ += '}';
    after_value_ = true;
    return *this;
}

JsonText& JsonText::array() {
    separate();
    out_ += '[';
    return *this;
}

JsonText& JsonText::end_array() {
    out_ += ']';
    after_value_ = true;
    return *this;
}

JsonText& JsonText::key(std::string_view name) {
    separate();
    quoted(name);
    out_ += ':';
    return *this;
}

void JsonText::quoted(std::string_view s) {
    out_ += '"';
    for (char c : s) {
        const unsigned char u = static_cast<unsigned char>(c);
        switch (c) {
            case '"':
                out_ += "\\\"";
                break;
            case '\\':
                out_ += "\\\\";
                break;
            case '\b':
                out_ += "\\b";
                break;
            case '\f':
                out_ += "\\f";
                break;
            case '\n':
                out_ += "\\n";
                break;
            case '\r':
                out_ += "\\r";
                break;
            case '\t':
                out_ += "\\t";
                break;
            default:
                if (u < 0x20 || (c == '<' && in_script_)) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", u);
                    out_ += buf;
                } else {
                    out_ += c;
                }
        }
    }
    out_ += '"';
}

JsonText& JsonText::value(std::string_view utf8) {
    separate();
    quoted(utf8);
    after_value_ = true;
    return *this;
}

JsonText& JsonText::value(const std::optional<std::string>& utf8) {
    return utf8 ? value(std::string_view(*utf8)) : value(nullptr);
}

JsonText& JsonText::value(unsigned long long n) {
    separate();
    out_ += std::to_string(n);
    after_value_ = true;
    return *this;
}

JsonText& JsonText::value(long long n) {
    separate();
    out_ += std::to_string(n);
    after_value_ = true;
    return *this;
}

JsonText& JsonText::value(bool b) {
    separate();
    out_ += b ? "true" : "false";
    after_value_ = true;
    return *this;
}

JsonText& JsonText::value(std::nullptr_t) {
    separate();
    out_ += "null";
    after_value_ = true;
    return *this;
}

}  // namespace report

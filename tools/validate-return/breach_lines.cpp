#include "breach_lines.hpp"

#include <algorithm>
#include <charconv>

#include "text_escape.hpp"

namespace vr {
namespace {

// Bytes as a JSON string, made UTF-8 as the report tool makes them (other
// bytes read as Latin-1).
void json_text(std::string& out, std::string_view raw) {
    if (std::all_of(raw.begin(), raw.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        json_string(out, raw);
    else
        json_string(out, report::valid_utf8(raw));
}

}  // namespace

void put_csv_field(std::string& out, std::string_view s) {
    out += '"';
    for (std::size_t at; (at = s.find('"')) != std::string_view::npos; s.remove_prefix(at + 1))
        out.append(s.data(), at + 1).append(1, '"');
    out.append(s).append(1, '"');
}

void append_number(std::string& out, unsigned long long n) {
    char buf[24];
    const auto end = std::to_chars(buf, buf + sizeof buf, n).ptr;
    out.append(buf, static_cast<std::size_t>(end - buf));
}

void append_two_digits(std::string& out, unsigned n) {
    if (n < 10) out += '0';
    append_number(out, n);
}

void put_visible(std::string& out, std::string_view s) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::size_t from = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 32 && c != 127) continue;
        const char escaped[4] = {'\\', 'x', kHex[c >> 4], kHex[c & 15]};
        out.append(s.data() + from, i - from).append(escaped, 4);
        from = i + 1;
    }
    out.append(s.data() + from, s.size() - from);
}

void RuleCounts::add(const runfiles::ErrorLine& b) {
    const std::uint64_t key = (static_cast<std::uint64_t>(b.rule) << 1) | (b.warning() ? 1 : 0);
    auto [it, added] = index_.try_emplace(key, hits_.size());
    if (added) hits_.push_back({b.rule, b.field, b.field_name, b.warning(), 0, {}});
    ++hits_[it->second].count;
}

void RuleCounts::add(const RuleCounts& later) {
    for (const runfiles::RuleHit& h : later.hits_) {
        const std::uint64_t key = (static_cast<std::uint64_t>(h.rule) << 1) | (h.warning ? 1 : 0);
        auto [it, added] = index_.try_emplace(key, hits_.size());
        if (added)
            hits_.push_back(h);
        else
            hits_[it->second].count += h.count;
    }
}

std::vector<runfiles::RuleHit> RuleCounts::largest() const {
    std::vector<runfiles::RuleHit> by_key = hits_;
    std::sort(by_key.begin(), by_key.end(),
              [](const auto& a, const auto& b) { return std::pair(a.rule, a.warning) < std::pair(b.rule, b.warning); });
    std::stable_sort(by_key.begin(), by_key.end(), [](const auto& a, const auto& b) { return a.count > b.count; });
    return by_key;
}

void text_breach(std::string& line, const std::string& name, const runfiles::ErrorLine& b, unsigned long column,
                 const CodeLists* lists) {
    line.append(name).append(1, ':');
    append_number(line, b.line);
    line.append(1, ':');
    append_number(line, column);
    line.append(b.warning() ? ": warning: " : ": error: ").append(b.field_name).append(" (");
    append_two_digits(line, b.field);
    line.append(") rule ");
    append_number(line, b.rule);
    line.append(": ");
    put_visible(line, b.text);
    line.append(" [");
    put_visible(line, b.data);
    line.append(1, ']');
    if (lists) lists->append_missing(line, b.field_name, b.data, b.text);
    line.append(1, '\n');
}

void csv_breach(std::string& row, const std::string& file, const runfiles::ErrorLine& b) {
    put_csv_field(row, file);
    row.append(",\"");
    append_number(row, b.line);
    row.append("\",\"breach\",");
    put_csv_field(row, b.field_name);
    row.append(",\"");
    append_number(row, b.field);
    row.append("\",\"");
    append_number(row, b.rule);
    row.append(b.warning() ? "\",\"warning\"," : "\",\"error\",");
    put_csv_field(row, b.text);
    row += ',';
    put_csv_field(row, b.data);
    row.append("\r\n");
}

void json_string(std::string& out, std::string_view s) {
    out += '"';
    std::size_t from = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c != '"' && c != '\\' && static_cast<unsigned char>(c) >= 0x20) continue;
        out.append(s.data() + from, i - from);
        from = i + 1;
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default: {
                static constexpr char kHex[] = "0123456789abcdef";
                const unsigned char u = static_cast<unsigned char>(c);
                const char escaped[6] = {'\\', 'u', '0', '0', kHex[u >> 4], kHex[u & 15]};
                out.append(escaped, 6);
            }
        }
    }
    out.append(s.data() + from, s.size() - from);
    out += '"';
}


void json_breach(std::string& text, const std::string&, const runfiles::ErrorLine& b) {
    text.append(",\n        {\n          \"line\": ");
    append_number(text, b.line);
    text.append(",\n          \"field\": ");
    json_text(text, b.field_name);
    text.append(",\n          \"field_number\": ");
    append_number(text, b.field);
    text.append(",\n          \"rule\": ");
    append_number(text, b.rule);
    text.append(b.warning() ? ",\n          \"severity\": \"warning\"" : ",\n          \"severity\": \"error\"");
    text.append(",\n          \"text\": ");
    json_text(text, b.text);
    text.append(",\n          \"value\": ");
    json_text(text, b.data);
    text.append("\n        }");
}

}  // namespace vr

#include "output.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "field_columns.hpp"
#include "in_order.hpp"
#include "text_escape.hpp"

namespace vr {
namespace {


std::string count(unsigned long n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string one_line(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    for (char& c : s) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    return s;
}

const char* verdict_word(const FileResult& r) {
    switch (r.outcome) {
        case Outcome::passed:
            return "PASSED";
        case Outcome::failed:
            return "FAILED";
        case Outcome::not_run:
            break;
    }
    return "NOT CHECKED";
}

// The records were still validated as if the mistake had been put right.
const char* worked_around(const FileResult& r, const Problem& p) {
    return r.validated && p.worked_around ? " (validated here as if fixed)" : "";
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

std::string two_digits(unsigned n) {
    std::string out;
    append_two_digits(out, n);
    return out;
}

// Output gathered into large blocks: a stream call per piece costs more
// than the piece.
class Blocks {
public:
    explicit Blocks(std::ostream& out) : out_(out) { text_.reserve(kSize + kSize / 4); }
    std::string& text() { return text_; }
    void piece_done() {
        if (text_.size() >= kSize) flush();
    }
    void flush() {
        out_.write(text_.data(), static_cast<std::streamsize>(text_.size()));
        text_.clear();
    }

private:
    static constexpr std::size_t kSize = 1 << 20;
    std::ostream& out_;
    std::string text_;
};

// Problems, structure faults and breaches merged by line, in that order
// within a line; the breaches come from the error file as they are read.
template <class Visit>
void each_finding(const FileResult& r, bool with_breaches, Visit visit) {
    std::size_t p = 0, s = 0;
    auto up_to = [&](unsigned long line) {
        for (;;) {
            const unsigned long lp = p < r.problems.size() ? r.problems[p].line : ~0ul;
            const unsigned long ls = s < r.structure.size() ? r.structure[s].line : ~0ul;
            if (std::min(lp, ls) > line || (lp == ~0ul && ls == ~0ul)) return;
            if (lp <= ls)
                visit(&r.problems[p++], nullptr, nullptr);
            else
                visit(nullptr, &r.structure[s++], nullptr);
        }
    };
    if (with_breaches)
        r.each_breach([&](const runfiles::ErrorLine& b) {
            up_to(b.line);
            visit(nullptr, nullptr, &b);
        });
    up_to(~0ul);
}

void put_csv_field(std::string& out, std::string_view s) {
    out += '"';
    for (std::size_t at; (at = s.find('"')) != std::string_view::npos; s.remove_prefix(at + 1))
        out.append(s.data(), at + 1).append(1, '"');
    out.append(s).append(1, '"');
}

void csv_row(std::ostream& out, const std::vector<std::string>& cells) {
    std::string row;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i) row += ',';
        put_csv_field(row, cells[i]);
    }
    row += "\r\n";
    out << row;
}

// Control characters from a data file must not reach a terminal as such.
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

}  // namespace

std::string visible(std::string_view s) {
    std::string out;
    put_visible(out, s);
    return out;
}

namespace {

// Lines as compilers write them, FILE:LINE:COL: error: ..., so that editors'
// problem lists jump to the field; then the count of each rule and the
// verdict again, where a long list ends.
// Each rule's count, in the order of its key, as the summary lists them.
class RuleCounts {
public:
    void add(const runfiles::ErrorLine& b) {
        const std::uint64_t key = (static_cast<std::uint64_t>(b.rule) << 1) | (b.warning() ? 1 : 0);
        auto [it, added] = index_.try_emplace(key, hits_.size());
        if (added) hits_.push_back({b.rule, b.field, b.field_name, b.warning(), 0, {}});
        ++hits_[it->second].count;
    }
    // Those of a later piece of the file.
    void add(const RuleCounts& later) {
        for (const runfiles::RuleHit& h : later.hits_) {
            const std::uint64_t key = (static_cast<std::uint64_t>(h.rule) << 1) | (h.warning ? 1 : 0);
            auto [it, added] = index_.try_emplace(key, hits_.size());
            if (added)
                hits_.push_back(h);
            else
                hits_[it->second].count += h.count;
        }
    }
    // Largest first; a tie keeps the order of (rule, warning).
    std::vector<runfiles::RuleHit> largest() const {
        std::vector<runfiles::RuleHit> by_key = hits_;
        std::sort(by_key.begin(), by_key.end(),
                  [](const auto& a, const auto& b) { return std::pair(a.rule, a.warning) < std::pair(b.rule, b.warning); });
        std::stable_sort(by_key.begin(), by_key.end(), [](const auto& a, const auto& b) { return a.count > b.count; });
        return by_key;
    }

private:
    std::unordered_map<std::uint64_t, std::size_t> index_;
    std::vector<runfiles::RuleHit> hits_;
};

using runfiles::kPieceBytes;

// Writes the breaches of r in pieces, as one reading of the whole file
// would: each piece is read into a Piece (text, whole, add(breach)); the
// Carry (take, fits) takes them in order and holds what a later piece
// needs of the earlier ones. A piece that does not fit what came before
// (a data structure error, lines out of order) is read again, with the
// rest of the file, from what came before. False, with nothing written,
// when the file is not read in pieces.
template <class Piece, class Carry, class Prepare, class Make>
bool write_in_pieces(std::ostream& out, const FileResult& r, Carry& carry, Prepare prepare, Make make) {
    if (!r.report || !r.problems.empty() || !r.structure.empty()) return false;
    const runfiles::LinePieces cut = runfiles::line_pieces(*r.report, kPieceBytes);
    if (cut.pieces.size() < 2) return false;
    const unsigned threads = runfiles::piece_threads(cut.pieces.size());
    if (threads < 2) return false;
    prepare();
    auto write = [&](std::string_view text) { out.write(text.data(), static_cast<std::streamsize>(text.size())); };
    runfiles::in_order<Piece>(
        cut.pieces.size(), threads, threads,
        [&](std::size_t i) {
            Piece piece = make(nullptr);
            piece.text.reserve(kPieceBytes + kPieceBytes / 2);
            piece.whole = runfiles::for_each_line_in(*r.report, cut.source, cut.pieces[i],
                                                     [&](const runfiles::ErrorLine& b) { piece.add(b); });
            return piece;
        },
        [&](std::size_t i, Piece& piece) {
            if (piece.whole && carry.fits(piece)) {
                write(carry.take(piece));
                return static_cast<bool>(out);  // a reader that has gone (| head) needs no more
            }
            Piece rest = make(&carry);
            const runfiles::Piece to_end{cut.pieces[i].begin, cut.pieces.back().end};
            runfiles::for_each_line_in(*r.report, cut.source, to_end, [&](const runfiles::ErrorLine& b) {
                rest.add(b);
                if (rest.text.size() < kPieceBytes) return;
                write(carry.take(rest));
                rest.text.clear();
            });
            write(carry.take(rest));
            return false;
        });
    return true;
}

// A breach as a compiler's line: FILE:LINE:COL: error: ...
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

// The column of each breach, from the file the program read. A piece of
// the error file reads the data file from its own first breach on.
class Columns {
public:
    // From the start of the file.
    explicit Columns(const FileResult& r) {
        if (r.validated && r.program && r.layout) columns_.emplace(r.data_read, *r.program, *r.layout);
    }
    // For a piece: with starts (the comma layout), from the first line
    // asked for, or, with from, as if every line up to from had been.
    Columns(const FileResult& r, const LineStarts* starts, unsigned long from) : r_(&r), starts_(starts) {
        if (!starts_) {
            columns_.emplace(r.data_read, *r.program, *r.layout);
        } else if (from) {
            open(from);
            columns_->column(from, 1);
        }
    }
    unsigned long column(unsigned long line, unsigned field) {
        if (starts_ && field != 0) {
            if (!columns_) {
                open(line);
                first = line;
            }
            most = std::max(most, line);
        }
        return columns_ ? columns_->column(line, field) : 1;
    }
    unsigned long first = 0, most = 0;  // lines whose columns were read

private:
    void open(unsigned long from) { columns_.emplace(r_->data_read, *r_->program, *r_->layout, *starts_, from); }
    const FileResult* r_ = nullptr;
    const LineStarts* starts_ = nullptr;
    std::optional<FieldColumns> columns_;
};

struct TextPiece {
    std::string text;
    bool whole = true;
    const std::string* name;
    const CodeLists* lists;
    Columns columns;
    RuleCounts rules;
    bool any = false;
    void add(const runfiles::ErrorLine& b) {
        text_breach(text, *name, b, columns.column(b.line, b.field), lists);
        rules.add(b);
        any = true;
    }
};

struct TextCarry {
    RuleCounts rules;
    bool any = false;
    unsigned long most = 0;  // the last line whose columns were read
    bool fits(const TextPiece& p) const { return !p.columns.first || p.columns.first >= most; }
    std::string_view take(TextPiece& p) {
        rules.add(p.rules);
        p.rules = {};
        any = any || p.any;
        most = std::max(most, p.columns.most);
        return p.text;
    }
};

// Lines as compilers write them, FILE:LINE:COL: error: ..., so that editors'
// problem lists jump to the field; then the count of each rule and the
// verdict again, where a long list ends.
void write_text(std::ostream& out, const FileResult& r, bool quiet, const ReferenceData& refs, const CodeLists* lists) {
    // A name or a message may hold control characters: a newline would split
    // the line, an escape sequence would reach the terminal.
    const std::string name = visible(r.file);
    const std::string verdict = name + ": " + verdict_word(r) + ", " + visible(verdict_text(r)) + "\n";
    out << verdict;
    if (quiet) return;
    TextCarry carry;
    {
        Columns columns(r);
        std::optional<LineStarts> starts;
        auto prepare = [&] {
            if (r.layout == Layout::comma) starts.emplace(r.data_read);
        };
        auto make = [&](const TextCarry* from) {
            return TextPiece{{}, true, &name, lists, Columns(r, starts ? &*starts : nullptr, from ? from->most : 0),
                             {}, false};
        };
        if (!(r.validated && r.program && r.layout) || !write_in_pieces<TextPiece>(out, r, carry, prepare, make)) {
            Blocks blocks(out);
            std::string& line = blocks.text();
            each_finding(r, true, [&](const Problem* p, const StructureFault* s, const runfiles::ErrorLine* b) {
                carry.any = true;
                if (p) {
                    line.append(name).append(1, ':');
                    append_number(line, p->line);
                    line.append(1, ':');
                    append_number(line, p->column);
                    line.append(": error: ").append(p->text).append("; fix: ");
                    line.append(p->fix).append(worked_around(r, *p)).append(1, '\n');
                }
                if (s) {
                    line.append(name).append(1, ':');
                    append_number(line, s->line);
                    line.append(":1: error: data structure error: ");
                    put_visible(line, one_line(s->message));
                    line.append(1, '\n');
                }
                if (b) {
                    text_breach(line, name, *b, columns.column(b->line, b->field), lists);
                    carry.rules.add(*b);
                }
                blocks.piece_done();
            });
            blocks.flush();
        }
    }
    const bool any = carry.any;
    std::string line;
    if (r.hidden)
        out << name << ": note: " << count(r.hidden, "breach", "breaches")
            << " on lines whose whole line is named as wrong above not shown\n";
    for (const std::string& n : r.notes) {
        line.assign(name).append(": note: ");
        put_visible(line, n);
        out << line << '\n';
    }
    if (!any) return;
    for (const runfiles::RuleHit& h : carry.rules.largest())
        out << name << ": rule " << h.rule << ", " << h.field_name << " (" << two_digits(h.field)
            << "): " << count(h.count, h.warning ? "warning" : "error", h.warning ? "warnings" : "errors") << '\n';
    if (r.validated) {
        out << name << ": note: checked against the reference data in " << refs.describe() << '\n';
        if (refs.example_set) out << name << ": note: " << ReferenceData::example_warning() << '\n';
    }
    out << verdict;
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

// A piece of the file's breaches as text needing nothing of the pieces
// before it.
struct PlainPiece {
    std::string text;
    bool whole = true;
    void (*format)(std::string&, const std::string&, const runfiles::ErrorLine&);
    const std::string* file;
    bool any = false;
    void add(const runfiles::ErrorLine& b) {
        format(text, *file, b);
        any = true;
    }
};

struct PlainCarry {
    bool any = false;
    bool fits(const PlainPiece&) const { return true; }
    std::string_view take(PlainPiece& p) {
        any = any || p.any;
        return p.text;
    }
};

template <class Carry>
bool write_plain_pieces(std::ostream& out, const FileResult& r, Carry& carry,
                        void (*format)(std::string&, const std::string&, const runfiles::ErrorLine&)) {
    return write_in_pieces<PlainPiece>(
        out, r, carry, [] {}, [&](const Carry*) { return PlainPiece{{}, true, format, &r.file, false}; });
}

void write_csv(std::ostream& out, const FileResult& r, bool quiet) {
    csv_row(out, {r.file, "", "verdict", "", "", "", verdict_word(r), verdict_text(r), ""});
    if (quiet) return;
    PlainCarry carry;
    if (write_plain_pieces(out, r, carry, csv_breach)) return;
    Blocks blocks(out);
    std::string& row = blocks.text();
    each_finding(r, true, [&](const Problem* p, const StructureFault* s, const runfiles::ErrorLine* b) {
        if (p || s) {
            blocks.flush();
            if (p)
                csv_row(out, {r.file, std::to_string(p->line), "problem", "", "", "", "",
                              p->text + "; fix: " + p->fix + worked_around(r, *p), ""});
            if (s)
                csv_row(out,
                        {r.file, std::to_string(s->line), "structure", "", "", "", "error", one_line(s->message), ""});
        }
        if (b) {
            csv_breach(row, r.file, *b);
            blocks.piece_done();
        }
    });
    blocks.flush();
}

// A UTF-8 text as a JSON string, escaped as the JSON library escapes it.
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

// Bytes as a JSON string, made UTF-8 as the report tool makes them (other
// bytes read as Latin-1).
void json_text(std::string& out, std::string_view raw) {
    if (std::all_of(raw.begin(), raw.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        json_string(out, raw);
    else
        json_string(out, report::valid_utf8(raw));
}

// One object as the JSON library's dump(2) lays it out, `pad` the indent of
// its braces, built as text: destroying a library object allocates, and an
// allocation that fails there would end the process. Texts are made UTF-8
// as the report tool makes them (other bytes read as Latin-1).
class ObjectText {
public:
    ObjectText(std::string& out, std::string pad) : out_(out), pad_(std::move(pad)) { out_ += '{'; }
    ObjectText& number(const char* key, unsigned long long n) {
        name(key).append(std::to_string(n));
        return *this;
    }
    ObjectText& boolean(const char* key, bool b) {
        name(key).append(b ? "true" : "false");
        return *this;
    }
    ObjectText& text(const char* key, std::string_view t) {
        json_string(name(key), report::valid_utf8(std::string(t)));
        return *this;
    }
    ObjectText& text_or_null(const char* key, const char* t) {
        if (t)
            return text(key, t);
        name(key).append("null");
        return *this;
    }
    ObjectText& texts(const char* key, const std::vector<std::string>& list) {
        std::string& out = name(key);
        if (list.empty()) {
            out += "[]";
            return *this;
        }
        out += '[';
        for (std::size_t i = 0; i < list.size(); ++i) {
            out.append(i ? ",\n" : "\n").append(pad_).append("    ");
            json_string(out, report::valid_utf8(list[i]));
        }
        out.append("\n").append(pad_).append("  ]");
        return *this;
    }
    // An array of objects, each filled by fill(ObjectText&, element).
    template <class List, class Fill>
    ObjectText& objects(const char* key, const List& list, Fill fill) {
        std::string& out = name(key);
        if (list.empty()) {
            out += "[]";
            return *this;
        }
        out += '[';
        bool first = true;
        for (const auto& e : list) {
            out.append(first ? "\n" : ",\n").append(pad_).append("    ");
            first = false;
            ObjectText inner(out, pad_ + "    ");
            fill(inner, e);
            inner.close();
        }
        out.append("\n").append(pad_).append("  ]");
        return *this;
    }
    void close() {
        if (first_)
            out_ += '}';
        else
            out_.append("\n").append(pad_).append("}");
    }

private:
    std::string& name(const char* key) {
        out_.append(first_ ? "\n" : ",\n").append(pad_).append("  \"").append(key).append("\": ");
        first_ = false;
        return out_;
    }
    std::string& out_;
    const std::string pad_;
    bool first_ = true;
};

void file_json(std::string& out, const FileResult& r, bool quiet) {
    ObjectText j(out, "    ");
    j.text("file", r.file)
        .text("verdict", r.outcome == Outcome::passed   ? "passed"
                         : r.outcome == Outcome::failed ? "failed"
                                                        : "not checked")
        .text("summary", verdict_text(r))
        .text_or_null("program", r.program ? program_code(*r.program) : nullptr)
        .text_or_null("record_type", r.program ? program_name(*r.program) : nullptr)
        .text_or_null("layout", r.layout ? layout_name(*r.layout) : nullptr)
        .boolean("validated", r.validated)
        .text_or_null("message", r.outcome == Outcome::not_run ? r.failure.c_str() : nullptr)
        .number("records", r.records)
        .number("total_records", r.total_records)
        .boolean("stopped_early", r.stopped_early())
        .number("errors", r.errors)
        .number("warnings", r.warnings)
        .number("problem_count", r.problems.size())
        .number("hidden_breaches", r.hidden)
        .texts("notes", r.notes);
    if (!quiet) {
        j.objects("problems", r.problems, [&](ObjectText& o, const Problem& p) {
            o.number("line", p.line).text("text", p.text).text("fix", p.fix).boolean(
                "worked_around", r.validated && p.worked_around);
        });
        j.objects("structure_errors", r.structure, [](ObjectText& o, const StructureFault& f) {
            o.number("line", f.line).text("message", one_line(f.message));
        });
    }
    j.close();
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

// The breaches are written one at a time: a whole document of a million
// of them would take gigabytes.
void write_json_file(std::ostream& out, const FileResult& r, bool quiet) {
    std::string head;
    file_json(head, r, quiet);
    if (quiet) {
        out << "    " << head;
        return;
    }
    out << "    " << head.substr(0, head.rfind('\n')) << ",\n      \"breaches\": [";
    // Each breach as dump(2) would write it, without building a document;
    // every one is written as if after another, the first then without its comma.
    struct JsonCarry : PlainCarry {
        std::string_view take(PlainPiece& p) {
            const bool first = !any;
            std::string_view text = PlainCarry::take(p);
            return first && !text.empty() ? text.substr(1) : text;
        }
    } carry;
    if (!write_plain_pieces(out, r, carry, json_breach)) {
        Blocks blocks(out);
        std::string& text = blocks.text();
        r.each_breach([&](const runfiles::ErrorLine& b) {
            json_breach(text, r.file, b);
            if (!carry.any) text.erase(0, 1);
            carry.any = true;
            blocks.piece_done();
        });
        blocks.flush();
    }
    const bool any = carry.any;
    out << (any ? "\n      ]\n    }" : "]\n    }");
}

}  // namespace

std::string verdict_text(const FileResult& r) {
    if (r.outcome == Outcome::not_run) return r.failure;
    if (!r.validated) return "not validated, " + count(r.problems.size(), "file problem", "file problems");
    std::string s;
    if (!r.problems.empty()) s = count(r.problems.size(), "file problem", "file problems") + ", ";
    s += count(r.errors, "error", "errors") + " and " + count(r.warnings, "warning", "warnings") + " in ";
    if (r.stopped_early())
        s += "the first " + std::to_string(r.records) + " of " + count(r.total_records, "record", "records") +
             " (stopped at the error limit)";
    else
        s += count(r.records, "record", "records");
    return s;
}

std::string not_validated_text(const FileResult& r) {
    if (r.outcome == Outcome::not_run) return "not validated: " + r.failure;
    std::string why = verdict_text(r);
    if (!r.problems.empty()) why += ": " + r.problems.front().text;
    return why;
}

const CodeLists& ResultWriter::lists(Program p) {
    std::optional<CodeLists>& l = p == Program::contract ? contract_lists_ : staff_lists_;
    if (!l) l.emplace(refs_.folder, p);
    return *l;
}

void ResultWriter::begin() {
    if (format_ == Format::csv)
        csv_row(out_, {"file", "line", "kind", "field", "field_number", "rule", "severity", "text", "value"});
    if (format_ == Format::json) {
        std::string refs;
        ObjectText o(refs, "  ");
        o.text("folder", refs_.folder.string())
            .objects("code_lists", refs_.files,
                     [](ObjectText& f, const auto& file) { f.text("file", file.first).text("dated", file.second); })
            .text("digest", refs_.digest)
            .boolean("example_set", refs_.example_set);
        o.close();
        out_ << "{\n  \"format\": \"validate-return\",\n  \"version\": 1,\n  \"reference_data\": " << refs
             << ",\n  \"files\": [";
    }
}

void ResultWriter::file(const FileResult& r) {
    switch (format_) {
        case Format::text:
            write_text(out_, r, quiet_, refs_, r.validated && r.program ? &lists(*r.program) : nullptr);
            break;
        case Format::csv:
            write_csv(out_, r, quiet_);
            break;
        case Format::json:
            out_ << (files_++ ? ",\n" : "\n");
            write_json_file(out_, r, quiet_);
            break;
    }
    out_.flush();
}

// The outcome comes last, once every file is known.
void ResultWriter::end(int exit_code) {
    if (format_ != Format::json) return;
    out_ << (files_ ? "\n  ]" : "]") << ",\n  \"passed\": " << (exit_code == 0 ? "true" : "false")
         << ",\n  \"exit_code\": " << exit_code << "\n}\n";
    out_.flush();
}

}  // namespace vr

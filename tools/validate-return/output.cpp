/*
 * Turns finished results into text, CSV or JSON on one stream, and words the verdicts that go with
 * them. A ResultWriter is used in a fixed order: begin, then file for each result, then end, since
 * the JSON pieces form one document only when put together that way. Breaches reach the stream by
 * one of three routes, tried in turn: the text formatted while the program ran, the error file
 * read in pieces on several threads, or one plain reading from start to end. The first two are
 * taken only where they give what the plain reading would. A carry object holds what must survive
 * from one breach or piece to the next, such as whether anything was written yet.
 */
#include "output.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <string_view>

#include "breach_lines.hpp"
#include "field_columns.hpp"
#include "in_order.hpp"
#include "text_escape.hpp"

namespace vr {
namespace {

// One alone takes the singular: 1 gives "1 error", 0 gives "0 errors".
std::string count(unsigned long n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The end is trimmed before the inner breaks are replaced, so a final newline vanishes and does
// not become a trailing space: "a\nb \n" gives "a b". A carriage return and line feed inside the
// text become two spaces.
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
            // Leaves the switch without a default, so that a compiler can still warn when an
            // outcome is added and not handled here.
            break;
    }
    return "NOT CHECKED";
}

// The records were still validated as if the mistake had been put right.
const char* worked_around(const FileResult& r, const Problem& p) {
    // The mark on the problem is not enough: if the records were never validated, there is no
    // result that the workaround could have served.
    return r.validated && p.worked_around ? " (validated here as if fixed)" : "";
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
    // The size is tested only after a piece has been added, so the text runs past kSize by part of
    // a piece; the spare quarter lets it do so without reallocating.
    explicit Blocks(std::ostream& out) : out_(out) { text_.reserve(kSize + kSize / 4); }
    std::string& text() { return text_; }
    // Call this between whole pieces only; it may empty the string that text() refers to.
    void piece_done() {
        if (text_.size() >= kSize) flush();
    }
    // Nothing flushes on destruction: whoever fills the blocks must call this at the end, and also
    // before writing to the same stream directly, or the output is lost or out of order.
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
            // The largest value stands for a list that is used up, so it sorts behind every real
            // line.
            const unsigned long lp = p < r.problems.size() ? r.problems[p].line : ~0ul;
            const unsigned long ls = s < r.structure.size() ? r.structure[s].line : ~0ul;
            // The second test ends the last call, up_to(~0ul): no line is greater than that limit,
            // so the first test alone would never stop it.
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
    // Visits what lies after the last breach, or everything when breaches are left out or there
    // are none.
    up_to(~0ul);
}

void csv_row(std::ostream& out, const std::vector<std::string>& cells) {
    std::string row;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i) row += ',';
        put_csv_field(row, cells[i]);
    }
    // CSV rows end in carriage return and line feed, as RFC 4180 describes, whatever the platform.
    row += "\r\n";
    out << row;
}

}  // namespace

std::string visible(std::string_view s) {
    std::string out;
    put_visible(out, s);
    return out;
}

namespace {

using runfiles::kPieceBytes;

// The file the program read, when the columns can be read from it.
std::optional<DataRead> data_read_of(const FileResult& r) {
    // The columns depend on program and layout, so both must be known; callers test the result
    // before they use it.
    if (!(r.validated && r.program && r.layout)) return std::nullopt;
    return DataRead{r.data_read, *r.program, *r.layout};
}

// The breaches formatted while the program ran, where they stand for what
// reading the error file now would write: nothing of the file left out,
// nothing to merge between them.
const FollowedBreaches* followed_for(const FileResult& r, Format form) {
    if (!r.followed || r.followed->form != form || !r.report || !r.validated) return nullptr;
    const runfiles::RunReport& run = *r.report;
    // The followed text is finished and cannot be edited. Problems or structure faults would have
    // to be merged into it, hidden breaches taken out of it, and a different error file or data
    // file would mean that it was made from something else. Any of these sends the caller to the
    // slower routes.
    if (!r.problems.empty() || !r.structure.empty() || r.hidden || run.held_lines || run.sources.size() != 1 ||
        !run.sources.front().comma || run.sources.front().path != r.followed->error_file.string() ||
        run.title_line || !run.explained_lines.empty() || run.front_end || run.structure_error_count ||
        r.data_read != r.followed->data)
        return nullptr;
    return &*r.followed;
}

// Writes the breaches of r in pieces, as one reading of the whole file
// would: each piece is read into a Piece (text, whole, add(breach)); the
// Carry (take, fits) takes them in order and holds what a later piece
// needs of the earlier ones. A piece that does not fit what came before
// (a data structure error, lines out of order) is read again, with the
// rest of the file, from what came before. False, with nothing written,
// when the file is not read in pieces.
template <class Piece, class Carry, class Prepare, class Make>
bool write_in_pieces(std::ostream& out, const FileResult& r, Carry& carry, Prepare prepare, Make make) {
    // Pieces hold breaches alone, with no place to merge other findings, so a file with problems
    // or structure faults is left to the caller's plain reading.
    if (!r.report || !r.problems.empty() || !r.structure.empty()) return false;
    const runfiles::LinePieces cut = runfiles::line_pieces(*r.report, kPieceBytes);
    if (cut.pieces.size() < 2) return false;
    const unsigned threads = runfiles::piece_threads(cut.pieces.size());
    if (threads < 2) return false;
    // Runs only once reading in pieces is settled and before the first piece is made, so that
    // costly shared data is built only if needed and is ready when make uses it.
    prepare();
    auto write = [&](std::string_view text) { out.write(text.data(), static_cast<std::streamsize>(text.size())); };
    runfiles::in_order<Piece>(
        cut.pieces.size(), threads, threads,
        [&](std::size_t i) {
            // Made without the carry, because the pieces before it may not be finished; whether
            // that was right is decided when its turn comes, by fits.
            Piece piece = make(nullptr);
            piece.text.reserve(kPieceBytes + kPieceBytes / 2);
            piece.whole = runfiles::for_each_line_in(*r.report, cut.source, cut.pieces[i],
                                                     [&](const runfiles::ErrorLine& b) { piece.add(b); });
            return piece;
        },
        [&](std::size_t i, Piece& piece) {
            // fits must be asked before take: a piece that is refused has then changed neither the
            // carry nor the output.
            if (piece.whole && carry.fits(piece)) {
                write(carry.take(piece));
                return static_cast<bool>(out);  // a reader that has gone (| head) needs no more
            }
            // Starts again from the state after the last piece that fitted. Nothing of this piece
            // has been written, so reading from its beginning repeats no breach and loses none.
            Piece rest = make(&carry);
            const runfiles::Piece to_end{cut.pieces[i].begin, cut.pieces.back().end};
            runfiles::for_each_line_in(*r.report, cut.source, to_end, [&](const runfiles::ErrorLine& b) {
                rest.add(b);
                // Keeps memory bounded over what may be most of the file: the text is handed on
                // each time it reaches kPieceBytes. Only the text is cleared, as the other state
                // in rest must go on to the next breach.
                if (rest.text.size() < kPieceBytes) return;
                write(carry.take(rest));
                rest.text.clear();
            });
            write(carry.take(rest));
            // The rest of the file is written by now; going on would write the later pieces a
            // second time.
            return false;
        });
    // True even if the stream failed part way, since the caller would answer false by writing all
    // the breaches again.
    return true;
}

// Lines as compilers write them, FILE:LINE:COL: error: ..., so that editors'
// problem lists jump to the field; then the count of each rule and the
// verdict again, where a long list ends.
void write_text(std::ostream& out, int out_fd, const FileResult& r, bool quiet, const ReferenceData& refs,
                const CodeLists* lists) {
    // A name or a message may hold control characters: a newline would split
    // the line, an escape sequence would reach the terminal.
    const std::string name = visible(r.file);
    // Built once and used twice, at the top and, after a list of findings, at the bottom.
    const std::string verdict = name + ": " + verdict_word(r) + ", " + visible(verdict_text(r)) + "\n";
    out << verdict;
    if (quiet) return;
    TextCarry carry;
    std::vector<runfiles::RuleHit> rules;
    // If the spool cannot be copied, the breaches are read from the error file as though nothing
    // had been followed. If it is copied, the carry and the rule counts come from what was noted
    // while following.
    if (const FollowedBreaches* f = followed_for(r, Format::text); f && copy_spool(out, out_fd, *f)) {
        carry.any = f->any;
        rules = f->rules;
    } else {
        const std::optional<DataRead> data = data_read_of(r);
        Columns columns(data);
        std::optional<LineStarts> starts;
        auto prepare = [&] {
            // Line starts are prepared for the comma layout only; for the fixed layout the pieces
            // get a null pointer instead. The object must outlive the pieces, which keep that
            // pointer.
            if (r.layout == Layout::comma) starts.emplace(r.data_read);
        };
        auto make = [&](const TextCarry* from) {
            // A piece read again takes over the carry's most, while a first reading starts from 0.
            return TextPiece{{}, true, &name, lists, Columns(*data, starts ? &*starts : nullptr, from ? from->most : 0),
                             {}, false, {}};
        };
        // make dereferences data, so data is tested first; without it the plain reading is used,
        // where Columns accepts the empty optional.
        if (!data || !write_in_pieces<TextPiece>(out, r, carry, prepare, make)) {
            Blocks blocks(out);
            std::string& line = blocks.text();
            CodeRules code_rules;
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
                    // A structure fault has a line but no column, so column 1 is given to keep the
                    // FILE:LINE:COL form that editors parse.
                    line.append(":1: error: data structure error: ");
                    put_visible(line, one_line(s->message));
                    line.append(1, '\n');
                }
                if (b) {
                    text_breach(line, name, *b, columns.column(b->line, b->field), lists, code_rules);
                    // Only breaches are counted by rule; problems and structure faults belong to
                    // none and do not appear in the closing counts.
                    carry.rules.add(*b);
                }
                blocks.piece_done();
            });
            blocks.flush();
        }
        rules = carry.rules.largest();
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
    // Without findings the first verdict is still in view, so the counts, the reference data and
    // the second verdict are left out. Hidden breaches and notes, written above, do not count as
    // findings here.
    if (!any) return;
    for (const runfiles::RuleHit& h : rules)
        out << name << ": rule " << h.rule << ", " << h.field_name << " (" << two_digits(h.field)
            << "): " << count(h.count, h.warning ? "warning" : "error", h.warning ? "warnings" : "errors") << '\n';
    if (r.validated) {
        out << name << ": note: checked against the reference data in " << refs.describe() << '\n';
        if (refs.example_set) out << name << ": note: " << ReferenceData::example_warning() << '\n';
    }
    out << verdict;
}

template <class Carry>
bool write_plain_pieces(std::ostream& out, const FileResult& r, Carry& carry, BreachFormat format) {
    // Nothing to prepare, and the carry is ignored: a CSV or JSON piece starts the same way
    // wherever in the file it begins.
    return write_in_pieces<PlainPiece>(
        out, r, carry, [] {}, [&](const Carry*) { return PlainPiece{{}, true, format, &r.file, false}; });
}

void write_csv(std::ostream& out, int out_fd, const FileResult& r, bool quiet) {
    // Every row has the nine cells of the header that begin writes; cells that do not apply stay
    // empty so that the columns line up.
    csv_row(out, {r.file, "", "verdict", "", "", "", verdict_word(r), verdict_text(r), ""});
    if (quiet) return;
    if (const FollowedBreaches* f = followed_for(r, Format::csv); f && copy_spool(out, out_fd, *f)) return;
    PlainCarry carry;
    if (write_plain_pieces(out, r, carry, csv_breach)) return;
    Blocks blocks(out);
    std::string& row = blocks.text();
    each_finding(r, true, [&](const Problem* p, const StructureFault* s, const runfiles::ErrorLine* b) {
        if (p || s) {
            // csv_row writes straight to the stream, so the breaches gathered so far must go out
            // first or they would land after this row.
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

// One object as the JSON library's dump(2) lays it out, `pad` the indent of
// its braces, built as text: destroying a library object allocates, and an
// allocation that fails there would end the process. Texts are made UTF-8
// as the report tool makes them (other bytes read as Latin-1).
class ObjectText {
public:
    // Opens the object at once; close() must be called to end it, as no destructor does. Nested
    // objects share the same string, so an inner one must be closed before the outer one goes on.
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
            // Elements stand four spaces inside the object's own indent and the closing bracket
            // two, so an object with a pad of four has its elements at eight.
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
            // Two levels deeper than this object, one for the array and one for the element, at
            // two spaces each.
            ObjectText inner(out, pad_ + "    ");
            fill(inner, e);
            inner.close();
        }
        out.append("\n").append(pad_).append("  ]");
        return *this;
    }
    void close() {
        // An object without members is written as {} on one line, which is how dump(2) shows it.
        if (first_)
            out_ += '}';
        else
            out_.append("\n").append(pad_).append("}");
    }

private:
    std::string& name(const char* key) {
        // Writes the separator, the indent and the key, and returns the string so that the caller
        // appends the value directly. Keys are not escaped, so pass only plain literals.
        out_.append(first_ ? "\n" : ",\n").append(pad_).append("  \"").append(key).append("\": ");
        first_ = false;
        return out_;
    }
    std::string& out_;
    const std::string pad_;
    bool first_ = true;
};

void file_json(std::string& out, const FileResult& r, bool quiet) {
    // Four spaces, because the object lies in the "files" array of the outermost object.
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
    // The counts above are written in either case, so a quiet result still shows how many problems
    // there were.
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

// The breaches are written one at a time: a whole document of a million
// of them would take gigabytes.
void write_json_file(std::ostream& out, int out_fd, const FileResult& r, bool quiet) {
    std::string head;
    file_json(head, r, quiet);
    if (quiet) {
        out << "    " << head;
        return;
    }
    // The head ends in a newline, the indent and the closing brace. Cutting at the last newline
    // removes just that brace, so that "breaches" can follow as one more member; the brace is
    // written again at the end.
    out << "    " << head.substr(0, head.rfind('\n')) << ",\n      \"breaches\": [";
    // Each breach as dump(2) would write it, without building a document.
    JsonCarry carry;
    if (const FollowedBreaches* f = followed_for(r, Format::json); f && copy_spool(out, out_fd, *f)) {
        carry.any = f->any;
    } else if (!write_plain_pieces(out, r, carry, json_breach)) {
        Blocks blocks(out);
        std::string& text = blocks.text();
        // Only breaches are visited, as the problems and structure errors already stand in their
        // own lists in the head.
        r.each_breach([&](const runfiles::ErrorLine& b) {
            json_breach(text, r.file, b);
            // Each breach's text starts with the character that parts it from the one before. The
            // first has none before it, and the block holds nothing else yet, so that character is
            // the block's first.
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
    // The order of the tests matters: the counts further down mean something only for a file that
    // was validated. One problem, 2 errors and 1 warning, stopped at 500 of 1000 records, give "1
    // file problem, 2 errors and 1 warning in the first 500 of 1000 records (stopped at the error
    // limit)".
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
    // Only the first problem is quoted; the verdict before it gives their number.
    if (!r.problems.empty()) why += ": " + r.problems.front().text;
    return why;
}

// The lists are loaded on first use and kept, so many files of one program load them once. The
// reference stays valid as long as the writer does. There is no lock, so call this from one
// thread.
const CodeLists& ResultWriter::lists(Program p) {
    std::optional<CodeLists>& l = p == Program::contract ? contract_lists_ : staff_lists_;
    if (!l) l.emplace(refs_.folder, p);
    return *l;
}

void ResultWriter::begin() {
    // The text format needs no opening, so nothing is written for it.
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
        // Leaves the outermost object and its "files" array open; file() adds the elements and
        // end() closes both.
        out_ << "{\n  \"format\": \"validate-return\",\n  \"version\": 1,\n  \"reference_data\": " << refs
             << ",\n  \"files\": [";
    }
}

void ResultWriter::file(const FileResult& r) {
    switch (format_) {
        case Format::text:
            // Code lists are looked up only for a validated file with a known program; otherwise a
            // null pointer is passed and no list is loaded.
            write_text(out_, out_fd_, r, quiet_, refs_, r.validated && r.program ? &lists(*r.program) : nullptr);
            break;
        case Format::csv:
            write_csv(out_, out_fd_, r, quiet_);
            break;
        case Format::json:
            // The comma goes before each element but the first, because it is not known whether
            // another file will follow. The count also tells end() whether the array is empty.
            out_ << (files_++ ? ",\n" : "\n");
            write_json_file(out_, out_fd_, r, quiet_);
            break;
    }
    // Results are seen as soon as their file is done, and a failed write shows in the stream's
    // state, which the caller tests after each file to notice a reader that has gone.
    out_.flush();
}

// The outcome comes last, once every file is known.
void ResultWriter::end(int exit_code) {
    if (format_ != Format::json) return;
    // With no files the bracket closes directly, giving []. Only exit code 0 counts as passed, so
    // a file that could not be checked makes it false just as a failed one does.
    out_ << (files_ ? "\n  ]" : "]") << ",\n  \"passed\": " << (exit_code == 0 ? "true" : "false")
         << ",\n  \"exit_code\": " << exit_code << "\n}\n";
    out_.flush();
}

}  // namespace vr

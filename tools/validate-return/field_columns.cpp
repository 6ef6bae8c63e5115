#include "field_columns.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "in_order.hpp"
#include "word_scan.hpp"

#include "contract_record.hpp"
#include "staff_record.hpp"

namespace vr {
namespace {

const engine::RecordDef& definition(Program program) {
    return program == Program::contract ? contract::record() : staff::record();
}

}  // namespace

unsigned field_count(Program program) {
    return static_cast<unsigned>(definition(program).field_count);
}

// Gives 0 for an unknown name, which field_width, field_name and the column functions accept as no
// field.
unsigned field_number(Program program, const char* name) {
    const engine::RecordDef& d = definition(program);
    for (unsigned i = 0; i < d.field_count; ++i)
        if (std::string_view(d.fields[i].name) == name) return i + 1;
    return 0;
}

unsigned field_width(Program program, unsigned field) {
    const engine::RecordDef& d = definition(program);
    return field && field <= d.field_count ? static_cast<unsigned>(d.fields[field - 1].length) : 0;
}

const char* field_name(Program program, unsigned field) {
    const engine::RecordDef& d = definition(program);
    return field && field <= d.field_count ? d.fields[field - 1].name : "";
}

// A field outside the record gives column 1, the start of the line.
unsigned fixed_column(Program program, unsigned field) {
    const engine::RecordDef& d = definition(program);
    if (field == 0 || field > static_cast<unsigned>(d.field_count)) return 1;
    return static_cast<unsigned>(d.fields[field - 1].start) + 1;
}

namespace {

// Each comma of a line with quotes in it that is outside them, byte by
// byte, until found(place) says it is the one.
template <class Found>
void each_unquoted_comma(std::string_view line, Found found) {
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"')
            quoted = !quoted;
        else if (line[i] == ',' && !quoted && found(i))
            return;
    }
}

}  // namespace

void comma_starts(std::string_view line, std::vector<std::size_t>& starts) {
    starts.clear();
    starts.push_back(0);
    if (line.find('"') == std::string_view::npos) {
        runfiles::words::each(line, runfiles::words::Equal{','}, [&](std::size_t at) { starts.push_back(at + 1); });
        return;
    }
    each_unquoted_comma(line, [&](std::size_t at) {
        starts.push_back(at + 1);
        return false;
    });
}

namespace {

// The field's start in a line whose commas all count, found a block of
// bytes at a time; nothing too when a quote comes first, which the caller
// then reads byte by byte. The commas are counted off in `left`.
std::optional<std::size_t> unquoted_start(std::string_view line, unsigned long& left, bool& quoted) {
    namespace w = runfiles::words;
    const char* const p = line.data();
    const std::size_t n = line.size();
    std::size_t at = 0;
    // Marks of one block or word: width bytes to a mark.
    const auto take = [&](std::uint64_t commas, std::uint64_t quotes, unsigned width) -> std::optional<std::size_t> {
        // Commas after a quote are left to the byte by byte reading.
        if (quotes) {
            commas &= (quotes & (~quotes + 1)) - 1;
            quoted = true;
        }
        for (; commas; commas &= commas - 1)
            if (--left == 0) return at + static_cast<std::size_t>(std::countr_zero(commas)) / width + 1;
        return std::nullopt;
    };
#ifdef RUNFILES_WORD_BLOCKS
    for (; n - at >= 16; at += 16) {
        const w::Block b = w::load_block(p + at);
        const std::optional<std::size_t> found = take(w::Equal{','}(b), w::Equal{'"'}(b), 1);
        if (found || quoted) return found;
    }
#endif
    for (; at < n; at += 8) {
        const std::uint64_t word = n - at >= 8 ? w::load(p + at) : w::load_short(p + at, n - at);
        const std::optional<std::size_t> found = take(w::equal(word, ','), w::equal(word, '"'), 8);
        if (found || quoted) return found;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::size_t> comma_start(std::string_view line, unsigned field) {
    if (field == 0) return std::nullopt;
    if (field == 1) return 0;
    unsigned long left = field - 1;  // commas to pass
    bool quoted = false;
    if (const std::optional<std::size_t> found = unquoted_start(line, left, quoted); found || !quoted) return found;
    // As comma_starts reads a line with quotes in it, from its start.
    left = field - 1;
    std::optional<std::size_t> start;
    each_unquoted_comma(line, [&](std::size_t at) {
        if (--left != 0) return false;
        start = at + 1;
        return true;
    });
    return start;
}

// Opens the file only for the comma layout; in the fixed layout in_ stays empty.
FieldColumns::FieldColumns(const std::filesystem::path& data, Program program, Layout layout)
    : program_(program), layout_(layout) {
    if (layout_ == Layout::comma) {
        in_ = std::make_unique<runfiles::LineReader>(data.string());
        if (!in_->ok()) throw std::runtime_error("cannot read the file again for the columns: " + in_->failure());
    }
}

FieldColumns::FieldColumns(const std::filesystem::path& data, Program program, Layout layout,
                           const LineStarts& starts, unsigned long from)
    : FieldColumns(data, program, layout) {
    if (!in_ || from <= 1) return;
    const std::optional<std::uint64_t> at = starts.find(from);
    if (!at) {
        in_.reset();  // as a reader that ran out before the line
        return;
    }
    if (!in_->range(*at, ~std::uint64_t{0}))
        throw std::runtime_error("cannot read the file again for the columns: " + in_->failure());
    // The lines before from count as read, so the next line the reader returns is line from.
    at_ = from - 1;
}

namespace {

// Line ends in bytes [begin, end) of fd, or in up to `stop` of them; the
// offset after the last one counted goes to *after.
std::uint64_t count_line_ends(int fd, std::uint64_t begin, std::uint64_t end, std::uint64_t stop,
                              std::uint64_t* after) {
    constexpr std::size_t kBlock = 1 << 16;
    const std::unique_ptr<char[]> buf(new char[kBlock]);
    std::uint64_t count = 0;
    for (std::uint64_t at = begin; at < end && count < stop;) {
        // pread takes its own offset and leaves the descriptor's position alone, so several ranges
        // can be counted through one descriptor.
        const ssize_t n = ::pread(fd, buf.get(), std::min<std::uint64_t>(kBlock, end - at), static_cast<off_t>(at));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw std::runtime_error(std::string("cannot read the file again for the columns: ") + std::strerror(errno));
        // The file ended before the expected offset; the count so far is returned, and find
        // compares it with what it needed.
        if (n == 0) break;
        const char* p = buf.get();
        const char* const last = p + n;
        while (count < stop) {
            const void* nl = std::memchr(p, '\n', static_cast<std::size_t>(last - p));
            if (!nl) break;
            p = static_cast<const char*>(nl) + 1;
            ++count;
            // Offset in the file, not in the block. It is written at each line end, so the last
            // one counted remains.
            if (after) *after = at + static_cast<std::uint64_t>(p - buf.get());
        }
        at += static_cast<std::uint64_t>(n);
    }
    return count;
}

struct Fd {
    int fd;
    explicit Fd(const std::filesystem::path& path) : fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
        if (fd < 0) throw std::runtime_error(std::string("cannot read the file again for the columns: ") + std::strerror(errno));
    }
    ~Fd() { ::close(fd); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
};

}  // namespace

namespace {

std::uint64_t size_of(int fd) {
    struct stat st;
    if (::fstat(fd, &st) != 0)
        throw std::runtime_error(std::string("cannot read the file again for the columns: ") + std::strerror(errno));
    return static_cast<std::uint64_t>(st.st_size);
}

}  // namespace

LineStarts::LineStarts(const std::filesystem::path& data) : data_(data) {
    Fd file(data);
    count(file.fd, size_of(file.fd));
}

LineStarts::LineStarts(const std::filesystem::path& data, const std::vector<LineMark>& marks) : data_(data) {
    Fd file(data);
    const std::uint64_t size = size_of(file.fd);
    if (marks.empty() || marks.front().offset != 0 || marks.front().line_feeds != 0 || marks.back().offset >= size) {
        count(file.fd, size);
        return;
    }
    for (const LineMark& m : marks) {
        begins_.push_back(m.offset);
        before_.push_back(m.line_feeds);
    }
    // Only the last stretch is left to count.
    before_.push_back(before_.back() + count_line_ends(file.fd, begins_.back(), size, ~std::uint64_t{0}, nullptr));
    begins_.push_back(size);
}

void LineStarts::count(int fd, std::uint64_t size) {
    // Small ranges: a piece of the error file scans one to find its first line.
    const std::size_t ranges = std::max<std::uint64_t>(1, size >> 18);
    for (std::size_t i = 0; i <= ranges; ++i) begins_.push_back(size / ranges * i);
    begins_.back() = size;
    std::vector<std::uint64_t> counts(ranges);
    runfiles::in_order<std::uint64_t>(
        ranges, runfiles::piece_threads(ranges), 4 * runfiles::piece_threads(ranges),
        [&](std::size_t i) { return count_line_ends(fd, begins_[i], begins_[i + 1], ~std::uint64_t{0}, nullptr); },
        [&](std::size_t i, std::uint64_t n) {
            counts[i] = n;
            return true;
        });
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < ranges; ++i) {
        before_.push_back(total);
        total += counts[i];
    }
    before_.push_back(total);
}

std::optional<std::uint64_t> LineStarts::find(unsigned long n) const {
    if (n <= 1) return 0;
    const std::uint64_t ends = n - 1;  // line ends before line n
    // Exactly as many line ends as the file has is still accepted: line n then starts after the
    // last one, which may be the end of the file.
    if (ends > before_.back()) return std::nullopt;
    // The range that holds the ends-th line end.
    const std::size_t k = static_cast<std::size_t>(std::lower_bound(before_.begin() + 1, before_.end(), ends) -
                                                   (before_.begin() + 1));
    Fd file(data_);
    std::uint64_t after = 0;
    if (count_line_ends(file.fd, begins_[k], begins_[k + 1], ends - before_[k], &after) != ends - before_[k])
        return std::nullopt;
    return after;
}

unsigned long FieldColumns::column(unsigned long line, unsigned field) {
    if (layout_ == Layout::fixed) return fixed_column(program_, field);
    if (line < at_ || !in_ || field == 0) return 1;
    // The lines between are passed without being made.
    if (line > at_ + 1) {
        if (!in_->skip(line - 1 - at_)) {
            if (in_->failed()) throw std::runtime_error("cannot read the file again for the columns: " + in_->failure());
            in_.reset();
            return 1;
        }
        at_ = line - 1;
    }
    while (at_ < line) {
        if (!in_->next(line_)) {
            // A column made up would send the reader to the wrong place.
            if (in_->failed()) throw std::runtime_error("cannot read the file again for the columns: " + in_->failure());
            in_.reset();
            return 1;
        }
        ++at_;
    }
    // Each breach of a line looks for its own field: most lines have one,
    // and the commas past it are not looked at.
    const std::optional<std::size_t> start = comma_start(line_, field);
    return start ? *start + 1 : 1;
}

}  // namespace vr

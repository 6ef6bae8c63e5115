#include "plain_scan.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <optional>
#include <exception>
#include <memory>
#include <system_error>
#include <string_view>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "word_scan.hpp"

namespace vr {
namespace {

#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
constexpr bool kThreads = false;  // the page's worker has no threads of its own
#else
constexpr bool kThreads = true;
#endif

// A run of whole lines, from the start of one to the start of another.
struct Chunk {
    std::uintmax_t begin = 0, end = 0;
    bool plain = true;
    bool unreadable = false;
    std::uintmax_t stopped = 0;  // where the first line not taken starts, when not plain
    unsigned types = 0;  // a bit for each record type seen
    unsigned long lines = 0;
    std::array<CapturedLine, 2> first{};
    std::size_t captured = 0;
    std::array<ScanFacts::Dropped, 2> dropped{};
    std::vector<LineMark> marks;  // line feeds counted from the chunk's start
    bool printable = true;        // as far as it was looked at
};

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}
bool is_no_value(char c) {
    return c == ',' || c == ' ' || c == '\t' || c == '"';
}

// One line without its line end. False when the exact scan has something
// to say of it: blank, an empty row, a quoted value left open, a record of
// a second type.
bool take_line(std::string_view text, bool quotes, Chunk& c) {
    if (std::all_of(text.begin(), text.end(), is_blank)) return false;  // the empty line too
    if (std::all_of(text.begin(), text.end(), is_no_value)) return false;
    if (quotes) {
        std::size_t count = 0;
        for (std::size_t at = text.find('"'); at != std::string_view::npos; at = text.find('"', at + 1)) ++count;
        if (count % 2) return false;
    }
    const std::string_view head = text.substr(0, ScanFacts::kHead);
    const std::optional<Program> type = record_type(head);
    const unsigned bit = !type ? 0u : *type == Program::contract ? 1u : 2u;
    if ((c.types | bit) == 3u) return false;
    c.types |= bit;
    ++c.lines;
    if (type) look_for_dropped_zeros(head, *type, c.lines, c.dropped);
    if (c.captured < c.first.size())
        c.first[c.captured++] = {c.lines, std::string(text.substr(0, ScanFacts::kCaptureMax))};
    return true;
}

// Whether data[0, n) holds a byte the programs call an illegal character.
bool holds_unprintable(const char* data, std::size_t n) {
    return runfiles::words::any(std::string_view(data, n), runfiles::words::Illegal{});
}

// The lines of data[0, n) up to the last line feed, or all of them at the
// end of the file; returns where the lines not taken start.
const char* take_lines(const char* data, std::size_t n, bool at_end, Chunk& c) {
    const char* const end = data + n;
    // A NUL byte, or a carriage return not before a line feed, needs the exact scan.
    if (std::memchr(data, '\0', n)) {
        c.plain = false;
        return data;
    }
    for (const char* cr = data; (cr = static_cast<const char*>(std::memchr(cr, '\r', static_cast<std::size_t>(end - cr))));
         ++cr) {
        if (cr + 1 < end ? cr[1] != '\n' : at_end) {
            c.plain = false;
            return data;
        }
    }
    const bool quotes = std::memchr(data, '"', n) != nullptr;  // most files have none
    const char* p = data;
    while (p < end) {
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
        if (!nl && !at_end) break;
        const char* stop = nl ? nl : end;
        if (nl && stop > p && stop[-1] == '\r') --stop;
        if (!take_line(std::string_view(p, static_cast<std::size_t>(stop - p)), quotes, c)) {
            c.plain = false;
            return p;
        }
        p = nl ? nl + 1 : end;
    }
    return p;
}

void scan_chunk(int fd, std::size_t block, bool marks, bool printable, Chunk& c, const std::atomic<bool>& stop) {
    // Not cleared: only what is read into it is looked at, and a small
    // file touches a page or two of it.
    const std::unique_ptr<char[]> buf(new char[block]);
    std::size_t have = 0;  // the start of a line the last block cut
    std::uintmax_t at = c.begin;
    for (; c.plain && (at < c.end || have);) {
        if (stop.load(std::memory_order_relaxed) || have == block) {
            c.plain = false;  // a line longer than a block is no plain line
            c.stopped = at - have;
            break;
        }
        const std::size_t want = static_cast<std::size_t>(std::min<std::uintmax_t>(block - have, c.end - at));
        std::size_t got = 0;
        if (!read_at(fd, buf.get() + have, want, at, got)) {
            c.plain = false;
            c.unreadable = true;
            break;
        }
        if (got != want) {
            c.plain = false;  // the file shrank: the exact scan reads what there is
            c.stopped = at - have;
            break;
        }
        if (printable && c.printable && holds_unprintable(buf.get() + have, got)) c.printable = false;
        at += got;
        const std::size_t n = have + got;
        const char* rest = take_lines(buf.get(), n, at == c.end, c);
        have = static_cast<std::size_t>(buf.get() + n - rest);
        if (!c.plain) c.stopped = at - have;
        // Every line taken before a chunk's end ended in a line feed.
        if (marks && c.plain && at - have < c.end) c.marks.push_back({at - have, c.lines});
        std::memmove(buf.get(), rest, have);
    }
}

// The first line start at or after `from`: just after a line feed.
bool line_start(int fd, std::uintmax_t from, std::uintmax_t size, std::uintmax_t& start) {
    char buf[1 << 16];
    start = size;
    for (std::uintmax_t at = from - 1; at < size;) {
        std::size_t got = 0;
        const std::size_t want = static_cast<std::size_t>(std::min<std::uintmax_t>(sizeof buf, size - at));
        if (!read_at(fd, buf, want, at, got)) return false;
        if (got == 0) break;
        if (const void* nl = std::memchr(buf, '\n', got)) {
            start = at + static_cast<std::uintmax_t>(static_cast<const char*>(nl) - buf) + 1;
            break;
        }
        at += got;
    }
    return true;
}

void add(ScanFacts& f, const Chunk& c) {
    for (std::size_t i = 0; i < c.captured && f.captured < f.first.size(); ++i)
        f.first[f.captured++] = {f.lines + c.first[i].line, c.first[i].text};
    for (std::size_t i = 0; i < f.dropped.size(); ++i) {
        const ScanFacts::Dropped& d = c.dropped[i];
        if (!d.count) continue;
        if (!f.dropped[i].count) f.dropped[i] = {f.lines + d.line, d.field, d.value, 0};
        f.dropped[i].count += d.count;
    }
    f.lines += c.lines;
}

// The chunks in file order, as one scan of the whole file, or of its lines
// up to the first that a chunk did not take.
PlainScan merge(const std::vector<Chunk>& chunks, std::uintmax_t size, std::size_t bom, bool marks) {
    PlainScan s;
    s.bytes = size;
    s.bom_bytes = bom;
    for (const Chunk& c : chunks) {
        if (c.unreadable) {
            s.outcome = PlainScan::Outcome::unreadable;
            return s;
        }
    }
    ScanFacts& f = s.facts;
    unsigned types = 0;
    s.outcome = PlainScan::Outcome::taken;
    std::uintmax_t end = size;
    for (const Chunk& c : chunks) {
        if ((types | c.types) == 3u) {
            // Records of a second type from this chunk on: the exact scan names them.
            s.outcome = PlainScan::Outcome::part;
            end = c.begin;
            break;
        }
        types |= c.types;
        add(f, c);
        if (!c.plain) {
            s.outcome = PlainScan::Outcome::part;
            end = c.stopped;
            break;
        }
    }
    f.last_text_line = f.lines;
    f.line_feeds = f.lines;  // or one fewer; counted only beside bare carriage returns
    f.keep_bytes = f.lines ? end : 0;
    s.resume_at = end;
    if (marks && s.outcome == PlainScan::Outcome::taken) {
        std::uint64_t before = 0;
        s.marks.push_back({0, 0});  // the byte-order mark holds no line feed
        for (const Chunk& c : chunks) {
            const auto mark = [&](std::uint64_t at, std::uint64_t feeds) {
                if (at < size && at > s.marks.back().offset) s.marks.push_back({at, before + feeds});
            };
            mark(c.begin, 0);
            for (const LineMark& m : c.marks) mark(m.offset, m.line_feeds);
            before += c.lines;
        }
    }
    if (types) s.first_type = types == 1u ? Program::contract : Program::staff;
    return s;
}

}  // namespace

DataFile::DataFile(const std::filesystem::path& path)
    : fd_(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)) {}

DataFile::~DataFile() {
    if (fd_ >= 0) ::close(fd_);
}

bool read_at(int fd, char* buf, std::size_t n, std::uintmax_t at, std::size_t& got) {
    got = 0;
    if (::lseek(fd, static_cast<off_t>(at), SEEK_SET) < 0) return false;
    while (got < n) {
        const ssize_t r = ::read(fd, buf + got, n - got);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return false;
        if (r == 0) break;
        got += static_cast<std::size_t>(r);
    }
    return true;
}

PlainScan scan_plain_file(const std::filesystem::path& path, const PlainScanOptions& options) {
    PlainScan left;
    const DataFile first(path);
    struct stat st {};
    if (first.fd() < 0 || ::fstat(first.fd(), &st) != 0 || !S_ISREG(st.st_mode)) return left;
    const std::uintmax_t size = static_cast<std::uintmax_t>(st.st_size);
    unsigned char start[3] = {};
    std::size_t got = 0;
    if (!read_at(first.fd(), reinterpret_cast<char*>(start), sizeof start, 0, got)) {
        left.outcome = PlainScan::Outcome::unreadable;
        return left;
    }
    if (got >= 2 && ((start[0] == 0xFF && start[1] == 0xFE) || (start[0] == 0xFE && start[1] == 0xFF))) return left;
    const std::size_t bom = got == 3 && start[0] == 0xEF && start[1] == 0xBB && start[2] == 0xBF ? 3 : 0;

    const std::uintmax_t body = size - std::min<std::uintmax_t>(size, bom);
    const std::uintmax_t per = std::max<std::uintmax_t>(options.bytes_per_thread, 1);
    const unsigned threads =
        !kThreads ? 1u : options.threads ? options.threads : std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    const unsigned n = static_cast<unsigned>(std::clamp<std::uintmax_t>(body / per, 1, threads));
    std::vector<Chunk> chunks(n);
    for (unsigned k = 0; k < n; ++k) {
        chunks[k].begin = bom;
        if (k && !line_start(first.fd(), bom + body * k / n, size, chunks[k].begin)) {
            left.outcome = PlainScan::Outcome::unreadable;
            return left;
        }
        if (k) chunks[k - 1].end = chunks[k].begin;
    }
    chunks.back().end = size;

    std::atomic<bool> stop{false};
    std::vector<std::exception_ptr> failures(n);
    auto run = [&](unsigned k) {
        Chunk& c = chunks[k];
        try {
            // Each thread reads through a descriptor of its own, of the same file.
            std::optional<DataFile> own;
            int fd = first.fd();
            struct stat same {};
            if (k) {
                fd = own.emplace(path).fd();
                if (fd < 0 || ::fstat(fd, &same) != 0 || same.st_dev != st.st_dev || same.st_ino != st.st_ino) {
                    c.plain = false;
                    c.stopped = c.begin;
                }
            }
            if (c.plain)
                scan_chunk(fd, std::max<std::size_t>(options.block, 2), options.marks, options.printable, c, stop);
        } catch (...) {
            c.plain = false;
            failures[k] = std::current_exception();
        }
        if (!c.plain) stop.store(true, std::memory_order_relaxed);
    };
    std::vector<std::thread> helpers;
    for (unsigned k = 1; k < n; ++k) {
        try {
            helpers.emplace_back(run, k);
        } catch (const std::system_error&) {
            run(k);  // no thread to be had: this one does it
        }
    }
    run(0);
    for (std::thread& t : helpers) t.join();
    for (const std::exception_ptr& e : failures)
        if (e) std::rethrow_exception(e);
    PlainScan s = merge(chunks, size, bom, options.marks);
    s.printable = options.printable && s.outcome == PlainScan::Outcome::taken &&
                  std::all_of(chunks.begin(), chunks.end(), [](const Chunk& c) { return c.printable; });
    return s;
}

}  // namespace vr

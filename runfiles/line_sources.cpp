/*
 * Turns an error file of either layout into calls on a LineVisitor: parsed lines, data structure
 * errors and notes. read_source picks read_comma or read_plain by source.comma; both take
 * source.contract from the column header, and it decides how lines are parsed. A large comma file
 * can instead be cut with cut_into_pieces, its layout taken with read_layout, and its pieces read
 * one by one with read_comma_piece. A failed open or read and a wrong layout come out as
 * LoadError, possibly after the visitor has had some lines.
 */
#include "line_sources.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>

#include "line_parsers.hpp"
#include "line_reader.hpp"
#include "run_loader.hpp"

namespace fs = std::filesystem;

namespace runfiles {
namespace {

bool is_blank(std::string_view line) {
    return line.find_first_not_of(" \t") == std::string_view::npos;
}

bool is_plain_header(const std::string& line) {
    return line.rfind("Record ", 0) == 0 && line.find("Abbrev") != std::string::npos;
}

std::string file_name(const std::string& path) {
    return fs::path(path).filename().string();
}

void trim_message(std::string& m) {
    while (!m.empty() && (m.back() == '\n' || m.back() == ' ')) m.pop_back();
    std::size_t first = m.find_first_not_of("\n ");
    m.erase(0, first == std::string::npos ? m.size() : first);
}

void report_unreadable(LineVisitor& visitor, unsigned long long count, const std::string& path) {
    if (count)
        visitor.note(std::to_string(count) + " line(s) of " + file_name(path) + " could not be read as error lines");
}

const char* role_of(const LineSource& source) {
    if (source.comma) return "error file";
    return source.path.ends_with(".ERRORS") ? "errors file" : "warnings file";
}

// A null piece means the whole file. A piece starting at byte 0 must hold the header; a later one
// has none to read and relies on source.contract being set already.
void read_comma(LineSource& source, LineVisitor& visitor, const Piece* piece) {
    LineReader in(source.path);
    require_open(in, source.path, role_of(source));
    if (piece && !in.range(piece->begin, piece->end)) require_read(in, source.path, role_of(source));
    std::string_view line;
    if (!piece || piece->begin == 0) {
        bool header = false;
        while (in.next(line)) {
            if (line.empty()) continue;
            header = line.starts_with("Record,ID,");
            break;
        }
        // Asked before the header is judged, so a failed read is not reported as a wrong layout.
        require_read(in, source.path, role_of(source));
        if (!header)
            throw LoadError("not an error file in the comma layout (run the validator with -uc): " + source.path);
        source.contract = line.starts_with("Record,ID,Contract ID,");
    }

    static constexpr std::string_view marker = ": Data Structure Error ";
    std::optional<StructureError> pending;  // its message may run on over several lines
    // Runs before each parsed line and each new marker, so the visitor meets errors and lines in
    // file order.
    auto flush = [&] {
        if (!pending) return;
        trim_message(pending->message);
        visitor.structure_error(std::move(*pending));
        pending.reset();
    };
    unsigned long long unparsed = 0;
    ErrorLine parsed;  // its strings keep their buffers from line to line
    while (in.next(line)) {
        if (parse_comma_line(line, source.contract, parsed)) {
            flush();
            visitor.line(parsed);
            continue;
        }
        std::size_t at = line.find(marker);
        std::size_t num = at == std::string_view::npos ? at : line.rfind(" Line ", at);
        if (num != std::string_view::npos) {
            flush();
            unsigned long number = std::strtoul(std::string(line.substr(num + 6, at - (num + 6))).c_str(), nullptr, 10);
            pending = StructureError{number, std::string(line.substr(at + marker.size()))};
            continue;
        }
        if (pending) {
            if (is_blank(line)) flush();
            // A long run of text after a marker is not a message any more.
            else if (pending->message.size() < 4096)
                pending->message.append(is_blank(pending->message) ? "" : "\n").append(line);
            else
                ++unparsed;
            continue;
        }
        if (!is_blank(line)) ++unparsed;
    }
    flush();
    require_read(in, source.path, role_of(source));
    report_unreadable(visitor, unparsed, source.path);
}

// An errors or warnings file of a batch run.
void read_plain(LineSource& source, LineVisitor& visitor, bool errors_file) {
    LineReader in(source.path);
    require_open(in, source.path, role_of(source));
    std::string line;
    std::optional<bool> contract;
    // Unlike in the comma layout, the unparsed lines of an errors file are gathered into one
    // message, wherever they stand, and handed over after the last line. Once it has 4096
    // characters, further ones are counted as unreadable.
    std::string message;  // lines of a data structure error
    unsigned long long unparsed = 0;
    while (in.next(line)) {
        // A header may come again further down, but all of them must agree on the contract column.
        if (is_plain_header(line)) {
            bool has_contract = line.find("Contract ID") != std::string::npos;
            if (contract && *contract != has_contract)
                throw LoadError("headers of different programs in " + source.path);
            contract = has_contract;
            continue;
        }
        if (is_blank(line)) continue;
        if (line.rfind("No errors in data", 0) == 0 || line == "No Warnings in data") continue;
        if (line.rfind("No of Warnings has reached ", 0) == 0) {
            visitor.note("warning lines stop at the limit: " + line);
            continue;
        }
        // Only blank lines and the notices above may come before a header; a file of nothing else
        // passes, with contract false.
        if (!contract) throw LoadError("no column header in " + source.path);
        if (auto parsed = parse_plain_line(line, *contract)) {
            visitor.line(*parsed);
        } else if (errors_file && message.size() < 4096) {
            message += (message.empty() ? "" : "\n") + line;
        } else {
            ++unparsed;
        }
    }
    require_read(in, source.path, role_of(source));
    source.contract = contract.value_or(false);
    if (!message.empty()) {
        trim_message(message);
        visitor.structure_error({message_line_number(message), message});
    }
    report_unreadable(visitor, unparsed, source.path);
}

}  // namespace

// The source is taken by value, so pieces read at the same time do not write to one shared
// contract flag; a caller gets the value back only through the pointer.
void read_comma_piece(LineSource source, const Piece& piece, LineVisitor& visitor, bool* contract) {
    read_comma(source, visitor, &piece);
    if (contract) *contract = source.contract;
}

// Reads the whole first piece into a visitor that drops everything. first must start at byte 0, or
// no header is looked at.
void read_layout(LineSource& source, const Piece& first) {
    struct Nothing : LineVisitor {
        void line(const ErrorLine&) override {}
    } nothing;
    read_comma_piece(source, first, nothing, &source.contract);
}

std::vector<Piece> cut_into_pieces(const std::string& path, std::size_t piece_bytes) {
    {
        // Fails as reading the file in one go would: only a regular file is read.
        LineReader probe(path);
        require_open(probe, path, "error file");
    }
    struct Fd {
        int fd;
        ~Fd() {
            if (fd >= 0) ::close(fd);
        }
    } file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
    const int fd = file.fd;
    struct stat st;
    if (fd < 0) throw LoadError("cannot open error file " + path + ": " + std::strerror(errno));
    if (::fstat(fd, &st) != 0) throw LoadError("cannot read error file " + path + ": " + std::strerror(errno));
    const std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
    std::vector<Piece> pieces;
    std::vector<char> buf(64 * 1024);
    std::uint64_t begin = 0;
    while (begin < size) {
        std::uint64_t end = std::min(size, begin + piece_bytes);
        // The piece ends after the line end at or past its nominal size.
        while (end < size) {
            // Starts one byte early, so a line feed just before the nominal end closes the piece
            // right there. In "ab\ncd\nef" with piece_bytes 4, end is 4, the read from byte 3
            // finds the line feed 2 bytes on, and end becomes 6.
            const ssize_t n = ::pread(fd, buf.data(), buf.size(), static_cast<off_t>(end - 1));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) throw LoadError("cannot read error file " + path + ": " + std::strerror(errno));
            if (n == 0) {
                // The file has become shorter since fstat; the rest makes one piece.
                end = size;
                break;
            }
            if (const void* nl = std::memchr(buf.data(), '\n', static_cast<std::size_t>(n))) {
                end += static_cast<std::uint64_t>(static_cast<const char*>(nl) - buf.data());
                break;
            }
            end += static_cast<std::uint64_t>(n);
        }
        // In a file that has grown since fstat, the line end found can lie past size.
        end = std::min(end, size);
        pieces.push_back({begin, end});
        begin = end;
    }
    return pieces;
}

void require_open(const LineReader& in, const std::string& path, const std::string& role) {
    if (in.ok()) return;
    if (in.missing()) throw LoadError("missing " + role + ": " + path);
    throw LoadError("cannot open " + role + " " + path + ": " + in.failure());
}

void require_read(const LineReader& in, const std::string& path, const std::string& role) {
    if (in.failed()) throw LoadError("cannot read " + role + " " + path + ": " + in.failure());
}

void read_source(LineSource& source, LineVisitor& visitor) {
    if (source.comma)
        read_comma(source, visitor, nullptr);
    else
        read_plain(source, visitor, source.path.ends_with(".ERRORS"));
}

}  // namespace runfiles

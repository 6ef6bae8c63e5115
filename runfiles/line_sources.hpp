// Reading one file of error lines: its header, its lines, and the data
// structure errors and stray text between them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "run_model.hpp"

namespace runfiles {

struct LineVisitor {
    virtual ~LineVisitor() = default;
    virtual void line(const ErrorLine& line) = 0;
    virtual void structure_error(StructureError) {}
    virtual void note(const std::string&) {}
};

// Throws LoadError when the file is missing or is not of its layout. For a
// batch file, source.contract is taken from its header.
void read_source(LineSource& source, LineVisitor& visitor);

// Bytes [begin, end) of a file, from a line's start to after a line end.
struct Piece {
    std::uint64_t begin = 0, end = 0;
};

// The size of the pieces a large error file is read in side by side: a
// few of them wait at a time. A test build may make them tiny.
#ifndef RUNFILES_PIECE_BYTES
#define RUNFILES_PIECE_BYTES (1 << 18)
#endif
inline constexpr std::size_t kPieceBytes = RUNFILES_PIECE_BYTES;

// A comma-layout error file cut at line ends into pieces of about
// piece_bytes, to be read side by side; the first holds the header.
std::vector<Piece> cut_into_pieces(const std::string& path, std::size_t piece_bytes);

// The lines of one piece, as read_source reads them; a piece past the
// first takes the layout (source.contract) from the caller. The first
// piece sets *contract from its header.
void read_comma_piece(LineSource source, const Piece& piece, LineVisitor& visitor, bool* contract);
// The layout the file's header names (source.contract), from the first piece alone.
void read_layout(LineSource& source, const Piece& first);

class LineReader;

// Throw LoadError naming the file and its role: one that could not be
// opened, or could not be read to its end.
void require_open(const LineReader& in, const std::string& path, const std::string& role);
void require_read(const LineReader& in, const std::string& path, const std::string& role);

}  // namespace runfiles

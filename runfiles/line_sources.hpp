// Reading one file of error lines: its header, its lines, and the data
// structure errors and stray text between them.
#pragma once

#include <string>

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

class LineReader;

// Throw LoadError naming the file and its role: one that could not be
// opened, or could not be read to its end.
void require_open(const LineReader& in, const std::string& path, const std::string& role);
void require_read(const LineReader& in, const std::string& path, const std::string& role);

}  // namespace runfiles

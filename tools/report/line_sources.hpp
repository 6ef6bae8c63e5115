// Reading one file of error lines: its header, its lines, and the data
// structure errors and stray text between them.
#pragma once

#include <string>

#include "run_model.hpp"

namespace report {

struct LineVisitor {
    virtual ~LineVisitor() = default;
    virtual void line(const ErrorLine& line) = 0;
    virtual void structure_error(StructureError) {}
    virtual void note(const std::string&) {}
};

// Throws LoadError when the file is missing or is not of its layout. For a
// batch file, source.contract is taken from its header.
void read_source(LineSource& source, LineVisitor& visitor);

// Opens a file for reading or throws LoadError naming its role.
void require_readable(const std::string& path, const std::string& role);

}  // namespace report

// The style sheet and script of the HTML page, kept inline so that the
// page needs nothing beside it.
#pragma once

namespace report {

extern const char* const kPageStyle;
extern const char* const kPageScript;

}  // namespace report

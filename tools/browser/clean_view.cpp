#include "clean_view.hpp"

#include <emscripten/emscripten.h>

namespace vr {
namespace {

// The worker's script (worker.js) does the cleaning, beside its reading of
// the chosen files.
EM_JS(int, clean_view_in_worker, (const char* from, const char* to, double bom, int convert, double keep), {
    return Module.makeCleanView(UTF8ToString(from), UTF8ToString(to), bom, Boolean(convert), keep) ? 1 : 0;
});

}  // namespace

bool make_clean_view(const std::filesystem::path& from, const std::filesystem::path& to, const Precheck& seen) {
    return clean_view_in_worker(from.c_str(), to.c_str(), static_cast<double>(seen.bom_bytes),
                                seen.convert_line_ends ? 1 : 0, static_cast<double>(seen.keep_bytes)) != 0;
}

}  // namespace vr

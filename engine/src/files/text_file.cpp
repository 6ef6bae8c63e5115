// Opening a file to read.
#include "files/text_file.hpp"

#include <filesystem>
#include <system_error>

namespace engine {

FILE* open_for_reading(const std::string& name, const char* mode) {
    std::error_code ec;
    if (std::filesystem::is_directory(name, ec)) return nullptr;
    return std::fopen(name.c_str(), mode);
}

}  // namespace engine

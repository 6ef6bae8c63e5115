// Sections and keys of an information-format file (also the control file).
#pragma once

#include <string>

namespace engine {

int info_set(const char* section, const char* key, const char* value, const std::string& path);
std::string info_get(const char* section, const char* key, const std::string& path);

}  // namespace engine

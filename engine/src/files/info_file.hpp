// Sections and keys of an information-format file (also the control file).
#pragma once

#include <string>

namespace engine {

class FileLock;

// A file that could be read or made but not read whole, or not rewritten,
// raises a failure (failure.hpp). A file that can be neither read nor made
// is no error: it reads as empty and takes no writes.

// lock: held on the file at path, and moved to each new version of it.
int info_set(const char* section, const char* key, const char* value, const std::string& path,
             FileLock* lock = nullptr);
std::string info_get(const char* section, const char* key, const std::string& path);

}  // namespace engine

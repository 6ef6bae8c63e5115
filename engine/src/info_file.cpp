#include "run_state.hpp"
namespace engine {
int info_set(const char*, const char*, const char*, const std::string&) { return 1; }
std::string info_get(const char*, const char*, const std::string&) { return {}; }
}  // namespace engine

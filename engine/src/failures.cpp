#include "run_state.hpp"
namespace engine {
void structure_error() { throw RunEnd{0}; }
void internal_error(uint32_t) { throw RunEnd{-1}; }
}  // namespace engine

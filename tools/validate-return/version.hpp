// --version: this program's version, and what each validator program says of itself.
#pragma once

#include <filesystem>
#include <optional>
#include <ostream>

#include "interrupt.hpp"
#include "precheck.hpp"

namespace vr {

struct Programs {
    std::optional<std::filesystem::path> contract, staff;
    const std::optional<std::filesystem::path>& of(Program p) const {
        return p == Program::contract ? contract : staff;
    }
};

void print_version(std::ostream& out, const Programs& programs, const std::optional<std::filesystem::path>& refs,
                   Interrupt& interrupt);

}  // namespace vr

/*
 * Starts the program by handing the contract record and the command line to the engine.
 */
#include "contract_record.hpp"

int main(int argc, char** argv) {
    engine::engine_main(contract::record(), argc, argv);
}

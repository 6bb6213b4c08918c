// headset-sim: an EEG headset at the far end of a pseudo-terminal (see --help).

#include <iostream>
#include <string_view>
#include <vector>

#include "options.h"
#include "simulator.h"

int main(int argc, char** argv) {
    std::vector<std::string_view> args(argv + 1, argv + argc);
    const headsetsim::ParsedOptions parsed = headsetsim::parseOptions(args);
    if (!parsed.error.empty()) {
        std::cerr << "headset-sim: " << parsed.error << '\n';
        return 2;
    }
    if (parsed.options.help) {
        std::cout << headsetsim::helpText();
        return 0;
    }
    return headsetsim::runSimulator(parsed.options, std::cout, std::cerr);
}

// zantor-sim: a simulated H8/SH chip on a pseudo-terminal.
#include "SimJob.h"
#include "SimOptions.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    using namespace zantor::sim;
    const std::vector<std::string> args(argv + 1, argv + argc);
    const ParsedCommandLine parsed = ParseCommandLine(args);
    switch (parsed.outcome) {
    case ParsedCommandLine::Outcome::Help:
        std::cout << HelpText();
        return kExitDone;
    case ParsedCommandLine::Outcome::UsageError:
        std::cerr << "zantor-sim: " << parsed.error << '\n' << UsageLine() << "\n(--help for more)\n";
        return kExitUsage;
    case ParsedCommandLine::Outcome::Run:
        return RunJob(parsed.options, std::cout, std::cerr);
    }
    return kExitUsage;
}

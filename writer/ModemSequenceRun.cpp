#include "ModemSequenceRun.h"

namespace zantor {

bool RunModemSequence(SerialPort& port, const ModemSequence& sequence, const std::string& when,
                      JobReporter& reporter) {
    for (std::size_t i = 0; i < sequence.steps.size(); ++i) {
        const ModemStep& step = sequence.steps[i];
        if (step.kind == ModemStep::Kind::Wait) {
            if (!port.Pause(step.wait)) return false;
            continue;
        }
        std::string error;
        const ModemLine line = step.kind == ModemStep::Kind::Dtr ? ModemLine::Dtr : ModemLine::Rts;
        if (!port.SetModemLine(line, step.asserted, error)) {
            if (!port.Stopped())
                reporter.Diagnose("the DTR/RTS sequence " + when + " (" + sequence.text + ") stopped at step " +
                                  std::to_string(i + 1) + ": " + error);
            return false;
        }
    }
    return true;
}

}  // namespace zantor

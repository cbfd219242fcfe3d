// Playing a DTR/RTS sequence on an open port, in the job's thread.
#pragma once

#include "JobReporter.h"
#include "ModemSequence.h"
#include "SerialPort.h"

#include <string>

namespace zantor {

// Sets the lines and waits step by step. False when a line could not be set
// (the reason goes to `reporter`, `when` saying which sequence it was) or the
// job was stopped during a wait.
bool RunModemSequence(SerialPort& port, const ModemSequence& sequence, const std::string& when,
                      JobReporter& reporter);

}  // namespace zantor

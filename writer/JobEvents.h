// What a write job tells its front end, and how it reaches the front end's
// thread. Every event runs in that thread, in order, and the job waits until
// it has run before it goes on, so a front end sees each stage as it
// happens; a progress step may still be running while the job sends the
// next frame, never two.
#pragma once

#include "StatusText.h"

#include <functional>
#include <string>

namespace zantor {

// What a chip said it is, as it said it: its device code and product name.
struct ChipIdentity {
    std::string code;
    std::string name;
};

class JobObserver {
public:
    virtual ~JobObserver() = default;
    // The job has begun: the Write button goes, the bar comes.
    virtual void Started() = 0;
    virtual void StageReached(Status stage) = 0;
    // The bar starts over with this maximum (never below 0) at position 0.
    virtual void ProgressStarted(int maximum) = 0;
    virtual void ProgressStepped() = 0;
    // A detail behind a status text: a refused line, an OS reason.
    virtual void Diagnostic(const std::string& text) = 0;
    // The device the chip listed and took; not sent for a chip that never
    // says what it is. Only a record keeps it.
    virtual void ChipIdentified(const ChipIdentity&) {}
    // The last event: shows the result and brings the Write button back.
    virtual void Ended(const JobResult& result) = 0;
};

// The front end's thread, as a place to post work to.
class FrontEndThread {
public:
    virtual ~FrontEndThread() = default;
    // Runs `step` soon in the front end's thread; callable from any thread.
    virtual void Post(std::function<void()> step) = 0;
};

}  // namespace zantor

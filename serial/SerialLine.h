// The one seam between the port logic and the operating system. A Win32 back
// end implements this interface and nothing above it changes.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zantor {

// How long the port's driver may hold received bytes back, as found at open.
struct LineLatency {
    // The driver's answer to the request to pass bytes on at once.
    enum class Request { NoSuchSetting, Taken, Refused };
    Request lowLatency = Request::NoSuchSetting;
    int timerMs = -1;         // a USB adapter's latency timer after that; -1: none found
    std::string setting;      // where that timer lives (a sysfs file, a registry key)
    std::string fix;          // how a user sets it to 1 ms for good
};

// The adapter's outputs that boards wire to a chip's reset and mode pins.
enum class ModemLine { Dtr, Rts };

class SerialLine {
public:
    enum class Wait { Readable, TimedOut, Gone };

    virtual ~SerialLine() = default;

    // Opens the named port exclusively, raw 8N1 at the given rate. On failure
    // nothing stays held and `error` says why in the operating system's words.
    virtual bool Open(const std::string& name, int32_t rate, std::string& error) = 0;
    virtual void Close() = 0;
    // False, with the old rate kept, when the rate is not supported.
    virtual bool SetRate(int32_t rate) = 0;

    // Bytes waiting in the input queue; -1 when the line is gone.
    virtual long QueuedCount() = 0;
    // Reads up to `max` queued bytes without waiting; -1 when the line is gone.
    virtual long Read(uint8_t* dst, std::size_t max) = 0;
    // Blocks until at least `atLeast` bytes are queued (the back end may wake
    // sooner, never later), the limit passes, or the line goes away.
    virtual Wait WaitReadable(std::chrono::milliseconds limit, std::size_t atLeast = 1) = 0;
    // Hands all bytes to the OS within the limit; false when it could not.
    virtual bool Write(const uint8_t* src, std::size_t count, std::chrono::milliseconds limit) = 0;

    // Callable from any thread: wakes a blocked wait and makes the line behave
    // as if it had been unplugged. Used to end jobs when the program quits.
    virtual void Abort() = 0;

    // What the open port's driver holds back; nothing known by default.
    virtual LineLatency Latency() const { return {}; }

    // Drops what was received and not read, and what was written and not
    // yet sent; false when the line cannot.
    virtual bool Purge() { return false; }
    // True when closing costs more than the port (a network connection): a
    // rate switch then happens in place.
    virtual bool KeepsConnection() const { return false; }

    // What the line did by itself since last asked (a network line's
    // negotiation with its server), for a trace.
    struct Note {
        std::chrono::steady_clock::time_point at;
        std::string text;
    };
    virtual std::vector<Note> TakeNotes() { return {}; }

    // Why the job reads the line's bytes as it does (a refusal decoded): a
    // trace keeps it beside the bytes; a plain line has nowhere to put it.
    virtual void NoteFromJob(const std::string& /*text*/) {}

    // Whether the open port has DTR and RTS to drive; when not, `why` says so
    // in the operating system's words.
    virtual bool HasModemLines(std::string& why) {
        why = "no DTR/RTS lines on this kind of port";
        return false;
    }
    // Asserts or deasserts one line at once. From the first change on, the
    // lines stay as last set when the port closes: a chip's reset wired to
    // them must not follow our own close.
    virtual bool SetModemLine(ModemLine line, bool asserted, std::string& error) {
        (void)line;
        (void)asserted;
        error = "no DTR/RTS lines on this kind of port";
        return false;
    }
};

// The line for a port name, chosen at Open: "rfc2217://HOST:PORT" (an IPv6
// host in brackets) is a network line, anything else the system's own port.
std::unique_ptr<SerialLine> MakeSystemSerialLine();
// The system's own serial port, and a line to an RFC 2217 server.
std::unique_ptr<SerialLine> MakeLocalSerialLine();
std::unique_ptr<SerialLine> MakeNetworkSerialLine();
bool IsNetworkPortName(const std::string& name);
// Why `name` (one IsNetworkPortName takes) is no network port name, with
// the form it should have; empty when it is one.
std::string NetworkPortNameError(const std::string& name);
// Where a network port name leads: one text per address its host resolves
// to, with the port, so that two spellings of one port compare equal;
// the host's name alone when it does not resolve.
std::vector<std::string> NetworkPortAddresses(const std::string& name);

// POSIX: "comN" (any case, N >= 1) -> /dev/ttyS(N-1); a name holding a "/"
// as given; else /dev/NAME.
// Windows: "comN" -> \\.\COMN (so that COM10 and above open); "\\.\..." as
// given; else \\.\NAME.
std::string DevicePathForPortName(const std::string& name);

}  // namespace zantor

#include "SimJob.h"

#include "Chip.h"
#include "ChipProfile.h"
#include "FlashImage.h"
#include "HostLine.h"
#include "JobEnd.h"
#include "LineLog.h"
#include "ModemLines.h"
#include "PseudoTerminal.h"
#include "Rfc2217Bridge.h"
#include "StopSignals.h"
#include "SymbolicLink.h"
#include "WiredBoard.h"

#include <memory>
#include <optional>

namespace zantor::sim {

namespace {

constexpr const char* kPrefix = "zantor-sim: ";

LineLimits LimitsFrom(const SimOptions& options, std::string lineName) {
    return {std::chrono::duration_cast<std::chrono::milliseconds>(options.wait), options.faults.silentAfter,
            options.faults.hangupAfter, options.pace, options.adapter, std::move(lineName)};
}

// Plays the chip until the job ends; the line and the link stay up meanwhile.
int PlayJob(const SimOptions& options, const std::string& lineName, PseudoTerminal& pty,
            const StopSignals& signals, FlashImage& image, LineLog& log, WiredBoard* board, std::ostream& err) {
    HostLine line(pty, signals, LimitsFrom(options, lineName), log, board);
    try {
        line.WaitForHost();
        MakeChip(*options.device, options.faults, line, image)->Serve();
        return kExitDone;  // not reached: chips end by one of the throws below
    } catch (const HostClosed& closed) {
        if (!closed.note.empty()) err << kPrefix << line.Stage() << ": " << closed.note << '\n';
        return kExitDone;
    } catch (const StopAnswering&) {
        try {
            line.DrainUntilClosed();
        } catch (const HostClosed&) {
        }
        return kExitDone;
    } catch (const ChipReset&) {
        // Told with the board's report; a reset chip has lost the job.
        try {
            line.DrainUntilClosed();
        } catch (const HostClosed&) {
        }
        return kExitDone;
    } catch (const PullThePlug&) {
        pty.HangUp();
        return kExitDone;
    } catch (const ProtocolViolation& violation) {
        err << kPrefix << "host broke the protocol: " << violation.what() << '\n';
        return kExitHostBrokeProtocol;
    } catch (const HostAway& away) {
        err << kPrefix << away.what() << '\n';
        return kExitHostAway;
    }
}

}  // namespace

int RunJob(const SimOptions& options, std::ostream& out, std::ostream& err) {
    try {
        StopSignals signals;
        PseudoTerminal pty;
        // The link and the listening port first: once the name is printed, it works.
        std::optional<SymbolicLink> link;
        if (!options.linkPath.empty()) link.emplace(pty.SlavePath(), options.linkPath);
        ModemLines modemLines;
        std::optional<WiredBoard> board;
        if (options.wiring) board.emplace(*options.wiring, modemLines);
        std::optional<Rfc2217Bridge> bridge;
        if (options.rfc2217Port) bridge.emplace(*options.rfc2217Port, pty.SlavePath(), modemLines);
        const std::string lineName = bridge ? bridge->PortName() : pty.SlavePath();
        out << lineName << std::endl;
        FlashImage image(options.device && options.device->described
                             ? FlashSize(*options.device->described, FlashImage::kSize)
                             : FlashImage::kSize);
        LineLog log;
        int code = kExitSimFailed;
        try {
            code = PlayJob(options, lineName, pty, signals, image, log, board ? &*board : nullptr, err);
        } catch (const SimFailure& failure) {
            err << kPrefix << failure.what() << '\n';
        }
        if (bridge) {
            bridge->Stop();
            if (!bridge->Failure().empty()) err << kPrefix << bridge->Failure() << '\n';
        }
        // After the bridge: the server's close of the line is a change of the pins too.
        if (board)
            for (const std::string& line : board->Report()) err << kPrefix << "board: " << line << '\n';
        // A stats file that cannot be written must not cost the image.
        std::optional<SimFailure> statsFailure;
        try {
            if (!options.statsPath.empty()) log.Save(options.statsPath);
        } catch (const SimFailure& failure) {
            statsFailure = failure;
        }
        if (!options.imagePath.empty()) image.Save(options.imagePath);
        if (statsFailure) throw *statsFailure;
        out << "programmed " << image.ProgrammedBytes() << " bytes"
            << (options.imagePath.empty() ? "" : "; image saved to " + options.imagePath)
            << (board && board->UserProgramStarted() ? "; user program started" : "") << std::endl;
        return code;
    } catch (const SimFailure& failure) {
        err << kPrefix << failure.what() << '\n';
        return kExitSimFailed;
    }
}

}  // namespace zantor::sim

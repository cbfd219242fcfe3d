#include "AdapterModels.h"
#include "SimOptions.h"

#include <algorithm>
#include <string_view>

namespace zantor::sim {

namespace {

constexpr std::size_t kWidth = 78;
constexpr std::size_t kNameIndent = 22;
constexpr std::size_t kProtocolIndent = 33;

// What a host must do for each family, under its device names.
std::string_view ProtocolText(Family family) {
    switch (family) {
    case Family::Classic:
        return "classic boot mode: zero bursts of 256 bytes,\n"
               "0x55 -> 0xAA, 2048-byte boot program (any\n"
               "content) echoed in 16-byte blocks, accept\n"
               "byte 0xAA, host reopens at 115200, then\n"
               "page frames";
    case Family::Inquiry:
        return "inquiry/selection boot mode: zero bursts of\n"
               "30 bytes, 0x55 -> 0xE6, commands 20 10 21 11\n"
               "3F 06 25 27 40 43, then 134-byte programming\n"
               "frames (0x50) and the end frame; new rate\n"
               "57600 (20 MHz) or 115200 (25 MHz); at any\n"
               "other clock from 2 to 25 MHz (up to 4\n"
               "decimals) the largest of 6, 3, 2, 1 times\n"
               "19200 that the chip makes within 4 %";
    case Family::Monitor:
        return "monitor mode at 115200: \"1\" -> \"1\", \"E\" ->\n"
               "erase count c, c-3 progress bytes, 'S';\n"
               "then page frames";
    }
    return "";
}

std::string Indented(std::string_view text, std::size_t indent) {
    std::string out;
    while (!text.empty()) {
        const auto end = text.find('\n');
        out += std::string(indent, ' ') + std::string(text.substr(0, end)) + '\n';
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
    return out;
}

// The device table's names, family by family, so that a new row shows up here.
std::string DeviceList() {
    std::string out;
    for (const Family family : {Family::Classic, Family::Inquiry, Family::Monitor}) {
        std::string line;
        for (const auto& device : Devices()) {
            if (device.family != family) continue;
            const std::string name = "\"" + std::string(device.name) + "\"";
            if (!line.empty() && kNameIndent + line.size() + 1 + name.size() > kWidth) {
                out += std::string(kNameIndent, ' ') + line + '\n';
                line.clear();
            }
            line += (line.empty() ? "" : " ") + name;
        }
        if (family == Family::Inquiry) line += " \"H8/3069F <clock>MHz\"";
        if (line.empty()) continue;
        out += std::string(kNameIndent, ' ') + line + '\n';
        out += Indented(ProtocolText(family), kProtocolIndent);
    }
    return out;
}

// One line per adapter model, from its table.
std::string AdapterList() {
    std::string out;
    for (const auto& model : AdapterModels()) {
        std::string name(model.name);
        name.resize(std::max<std::size_t>(name.size(), 9), ' ');
        out += std::string(20, ' ') + name + " " + std::string(model.what) + '\n';
    }
    return out;
}

}  // namespace

std::string HelpText() {
    return UsageLine() + R"(

Plays the chip's side of one Zantor write job on a pseudo-terminal, so that
Zantor and S-record files can be tried with no board attached.

The first line on stdout is the device path of the line to give Zantor as its
port (e.g. /dev/pts/7), or with --rfc2217 the network port
(e.g. rfc2217://127.0.0.1:4001). The simulator then waits for the host to
open it, plays one write job, and ends when the host closes the line.

Options:
  --device NAME     the chip to play (required), exactly one of:
)" + DeviceList() + R"(  --profile FILE    instead of --device: a chip of the inquiry/selection boot
                    mode that answers every inquiry from FILE (device list,
                    clock modes, ratios, ranges, areas, blocks, unit; see
                    sim/profiles/*.profile); the host opens at 9600 bit/s as
                    "auto <clock>MHz" does. It answers a host's mistake with
                    the manuals' error codes.
  --link PATH       also make PATH a symbolic link to the line (an existing
                    link is replaced; removed at exit)
  --image FILE      at the end, write the 512 KiB flash (more for a profile
                    whose user areas end higher; 0xFF where nothing was
                    programmed) to FILE
  --stats FILE      at the end, write figures of the job to FILE (below)
  --pace            take as long as a real line: 10 bit times per byte, both
                    ways, at the rate the host has set
  --adapter MODEL   the USB-serial adapter between chip and host, which
                    decides when the host gets the chip's bytes (default
                    stream):
)" + AdapterList() + R"(                    A packet's bytes come off the wire at the chip's pace;
                    a latency timer starts at the first byte of a partial
                    packet. Without --pace bytes take no wire time: stream,
                    whole and ch340 hand an answer over at once; ftdi,
                    ftdi-1ms and ft232h its full packets at once and the
                    rest after the timer
  --wait SECONDS    bound of every wait for the host (default 60): its first
                    open, the reopen after the boot program, each byte
  --rfc2217 PORT    serve the line as an RFC 2217 port (Telnet COM Port
                    Control, as ser2net does) on 127.0.0.1:PORT; 0 takes a
                    free port. One client; its connect is the host's open,
                    its leaving the host's close. The line starts raw at
                    9600 8N1; the rate, data size, parity, stop size and
                    flow control the client sets are applied to the line (a
                    pseudo-terminal keeps 8 bits and no parity) and checked
                    by the chip as below. Every command is answered with
                    code + 100 and the value in effect, DTR and RTS
                    (SET-CONTROL 8/9, 11/12) too; PURGE-DATA drops what is
                    in flight. Not with --link
  --wired WIRING    with --rfc2217: a board with the chip's reset pin on one
                    of the client's lines and its boot mode pin on the
                    other: reset=dtr,boot=rts or reset=rts,boot=dtr, each
                    asserted line holding reset or selecting the boot
                    mode; ",inverted" after it for inverting drivers. The
                    chip answers the handshake only after a reset of at
                    least 1 ms released with the boot pin held; otherwise
                    it takes nothing, as a chip held in reset or running
                    its user program. A reset while it serves the host
                    ends its part; a reset released with the boot pin
                    released after the boot program ran is "user program
                    started", told with the exit report. Each reset and
                    the bytes not taken are told on stderr ("board: ")
                    at the end
  --help            this text

What the host must get right (else exit 1, one line on stderr naming the
stage and the bytes):
  - the line: raw 8N1 (CS8; no PARENB, CSTOPB, ICANON, ECHO, ISIG, IXON,
    IXOFF, ICRNL, INLCR, IGNCR, ISTRIP, OPOST) at the stage's rate: 19200
    for the handshake, 115200 after the classic reopen, the new rate after
    command 3F, 115200 throughout for the SH/7706A
  - zero bursts of exactly 256 (classic) or 30 (inquiry) bytes, at most 6
  - boot program length 08 00, then 2048 bytes
  - page numbers 0..2047, ascending, each page once
  - command order; size bytes and checksums of 10, 11 and 3F; the device
    code that the device list gave for HD64F3069; rate and clock in 3F
    (25 MHz: 1152 and 2500; 20 MHz: 576 and 2000; another clock: its
    value to 0.01 MHz and the rate above); clock mode 0. A rate the chip
    cannot make within 4 % at its clock is refused as a chip would (BF 24),
    and the error is named on stderr when the host then closes
  - programming frames: checksum, address inside the flash on a 128-byte
    boundary, ascending, both halves of each page; end frame
    50 FF FF FF FF B4; after it only 4B, 4A, 4D and 52 (the read-back
    commands of the chip's hardware manual, answered as the chip does;
    memory read: size byte 09, area 01, errors D2 11, D2 2A, D2 2B)
  - no close in the middle of a frame

Faults (one each; BYTE, HEX, N, K, P, O are decimal or 0x-prefixed hex):
  --answer-burst N|never  answer only the Nth zero burst (default 1)
  --burst-answer BYTE     answer the burst with BYTE instead of 0x00
  --burst-double-zero     answer the burst with two 0x00 bytes
  --u-answer BYTE         answer 0x55 with BYTE (classic, inquiry)
  --check-answer BYTE     monitor: answer "1" with BYTE
  --accept-byte BYTE      classic: accept byte after the boot program
  --silent-after K        after K bytes from the host, answer nothing more
                          (the rest is read and dropped)
  --hangup-after K        after K bytes from the host, drop the line as an
                          unplugged adapter does
  --status-byte P:BYTE    classic, monitor: status byte of page P (repeatable;
                          the page is not programmed unless BYTE is 0x53)
  --echo-change P:O       classic, monitor: flip byte O of page P's echo
                          (repeatable; the page is programmed)
  --nak-frame N|end       inquiry: answer the Nth programming frame (from 1)
                          or the end frame with 0x15 (frame not programmed)
  --fail-command HEX[:CODE]
                          inquiry: refuse command HEX, one of 20 10 21 11 3F
                          06 25 27 40 43 (written 3F or 0x3F; decimal 63 is
                          taken too): 06/40/43 get 0x15, the others an error
                          byte 0x80|HEX and error code 0x11; with CODE, every
                          one gets 0x80|HEX and CODE (e.g. 3F:0x24); every
                          retry of 20 is refused too
  --program-unit N        inquiry: programming unit reported by 27 (default
                          128)
  --erase-count BYTE      monitor: erase count byte (default 12)
  --erase-runaway         monitor: after the count byte, progress bytes that
                          never end in 'S' (until the host closes the line)
  --erase-seconds S       inquiry, monitor: the flash erase takes S seconds
                          (0 to 60, default 0): the ACK of 40, or the
                          monitor's progress bytes spread over that time
  --no-hd64f3069          inquiry: device list without an HD64F3069 entry
  --flash-corrupt ADDR    inquiry: the byte at ADDR (0 to 0xFFFFFF) reads back
                          inverted (4B, 4D, 52), so that a verify fails; the
                          saved image keeps what was written
  --sum-answer HEX        inquiry: answer 4B with these bytes (e.g. "80 01")
A fault that cannot happen on the chosen device is a usage error.

Exit codes:
  0  the host closed the line at the end, or after a failure (also after a
     --hangup-after, and when the host does not come back for the classic
     reopen)
  1  the host broke the protocol
  2  usage error
  3  the host never opened the line, or stayed silent for the whole wait
  4  the simulator itself failed (pseudo-terminal, link, image file), or was
     stopped by a signal
The image and the stats are saved at every end after the line was set up.

The stats file: one "name value" line each, "-" where there is no value.
A reaction is the host's time from the chip's answer (its last byte handed
to the line by the adapter; with --pace and stream, when it would have left
the wire) to the host's next byte, taken when it is read, before any pacing
of it; the host's first bytes and bytes inside its frames are none. 0 when
the host sent before the answer was out. What the adapter held an answer
back (from its last byte's wire time to its hand-over) is no reaction: it
is counted apart, per answer.
  reactions N               answers the host reacted to
  reaction_median_us X      middle reaction (mean of the middle two)
  reaction_p99_us X         smallest reaction that 99% of them do not exceed
  reaction_max_us X         longest reaction (e.g. the classic reopen)
  reaction_sum_ms X         all reactions together
  adapter_writes N          writes to the line: packets (or runs of them
                            due at once) handed over
  adapter_hold_median_us X  middle hold of an answer by the adapter
  adapter_hold_max_us X     longest hold
  adapter_hold_sum_ms X     all holds together
  wire_ms X                 time the bytes take on a real wire: 10 bit times
                            per byte, both ways, at the rate of each byte
  job_ms X                  first host byte to last byte either way
  job_start_unix_s S        when these two were, in seconds since 1970
  job_end_unix_s S          (to match samples taken outside)
)";
}

}  // namespace zantor::sim

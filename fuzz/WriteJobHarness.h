// A whole write job against a chip whose every answer comes from a byte
// string, and the properties such a job must keep whatever the chip says.
#pragma once

#include "DeviceTable.h"
#include "VerifyMode.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

namespace zantor::fuzz {

// The devices a job can write, in menu order.
inline std::size_t MenuDevices() { return WritableDevices().size(); }

// A page of the fixed S-record file as the chip must receive it.
struct ExpectedPage {
    uint32_t number;
    std::array<uint8_t, 256> bytes;
};

// One record, its checksum right, without a line break; type digit 0-9.
std::string SRecordLine(char type, uint32_t address, const std::vector<uint8_t>& data);

// The fixed file: a few pages, some adjacent, some far apart, one at the top
// of the image; S1, S2 and S3 records.
std::string FixedSRecordText();
// A fresh folder under the temporary folder, gone when the process exits
// normally.
std::string MakeScratchFolder(const std::string& prefix);
// Its pages in ascending order, worked out from the records, not by the loader.
const std::vector<ExpectedPage>& FixedPages();
// 2048 bytes, the size a classic chip takes.
std::vector<uint8_t> FixedBootProgram();

struct Exchange {
    enum Direction { HostWrote, ChipSent };
    Direction direction;
    int32_t rate;  // of the line while the bytes went
    std::vector<uint8_t> bytes;
};

struct JobRecord {
    const DeviceRow* device = nullptr;
    VerifyMode verify = VerifyMode::None;
    // Adjacent transfers of one direction at one rate are joined, so a frame
    // written in pieces reads as one exchange.
    std::vector<Exchange> transcript;
    std::vector<std::string> shown;
    std::vector<std::string> diagnostics;
    std::vector<int32_t> progressMaxima;
    int32_t stepsSinceStart = 0;
    std::size_t unreadAnswers = 0;
    // Broken while the job ran: the line used at a wrong moment, a text out of place.
    std::vector<std::string> violations;
};

// data[0] picks WritableDevices()[data[0] % 7] and, by data[0] / 7 % 3, no
// verify, the sum check or the read-back; the rest is what the chip sends.
JobRecord RunJob(const uint8_t* data, std::size_t size);
VerifyMode VerifyModeOf(uint8_t pick);
// The first byte of an input for the device at `index` with `verify`.
uint8_t PickByte(std::size_t index, VerifyMode verify);

// The verify exchanges after the end frame for the fixed file: the sum
// check's 4B and its answer, or each run of adjacent pages read back.
std::vector<Exchange> VerifyExchanges(VerifyMode verify, int32_t rate);

// Empty when the record keeps every property, else the first one broken.
std::string Violation(const JobRecord& record);

bool Succeeded(const JobRecord& record);

// Texts that say the job goes on; any other text ends it.
bool IsStageText(const std::string& text);
// A final text the program has (a failed page's may carry the chip's bytes).
bool IsKnownFinalText(const std::string& text);

// What a chip that does everything right sends for the fixed files.
// With `verify`, an inquiry chip's answers to it follow.
std::vector<uint8_t> GoodAnswers(const DeviceRow& device, VerifyMode verify = VerifyMode::None);

}  // namespace zantor::fuzz

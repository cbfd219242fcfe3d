// How fast a full 512 KiB image loads from its file, in each format.
#include "FlashImage.h"
#include "ProgramFile.h"
#include "SRecordLoader.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <vector>
#include <random>

namespace {

// Writes the image as S2 records, whose 24-bit address can reach past the first 64 KiB. The fixed
// seed gives the same data bytes on each run, so timings stay comparable. bytesPerRecord has to
// divide the image size, or the last record would run past the end, and may be at most 251, since
// the count must fit in one byte.
std::string MakeFullImageFile(int bytesPerRecord) {
    const std::string path = "/tmp/zantor-loader-bench-" + std::to_string(bytesPerRecord) + ".mot";
    std::ofstream out(path);
    std::mt19937 random(1);
    char hex[3];
    for (uint32_t address = 0; address < zantor::FlashImage::kSize; address += bytesPerRecord) {
        // With 16 data bytes the count is 20, written as 14 in hex. The count and the address
        // bytes go into the checksum too.
        const int count = 4 + bytesPerRecord;  // S2: 3 address bytes + data + checksum
        unsigned sum = count + (address >> 16 & 0xFF) + (address >> 8 & 0xFF) + (address & 0xFF);
        std::snprintf(hex, sizeof hex, "%02X", count);
        out << "S2" << hex;
        for (int shift : {16, 8, 0}) {
            std::snprintf(hex, sizeof hex, "%02X", address >> shift & 0xFF);
            out << hex;
        }
        for (int i = 0; i < bytesPerRecord; ++i) {
            const unsigned byte = random() & 0xFF;
            sum += byte;
            std::snprintf(hex, sizeof hex, "%02X", byte);
            out << hex;
        }
        // Inverting the low byte of the sum makes count, address, data and checksum add up to FF
        // in their low byte. A sum of 0x123 gives DC.
        std::snprintf(hex, sizeof hex, "%02X", ~sum & 0xFF);
        out << hex << "\r\n";
    }
    return path;
}

void LoadFullImage(benchmark::State& state) {
    const std::string path = MakeFullImageFile(static_cast<int>(state.range(0)));
    auto image = std::make_unique<zantor::FlashImage>();
    for (auto _ : state) {
        image->Reset();
        const auto report = zantor::LoadSRecordFile(path, *image);
        if (report.outcome != zantor::LoadOutcome::Loaded) state.SkipWithError("file refused");
        benchmark::DoNotOptimize(image->bytes.data());
    }
    // Counts image bytes, not file bytes, so that the rates compare across record lengths: 16 data
    // bytes take 46 characters of file, 128 take 270.
    state.SetBytesProcessed(state.iterations() * int64_t{zantor::FlashImage::kSize});
    std::remove(path.c_str());
}
BENCHMARK(LoadFullImage)->Arg(16)->Arg(32)->Arg(128)->Unit(benchmark::kMillisecond);

// The fixed seed puts the same image into the Intel HEX, ELF and binary files, so that a
// difference in time comes from the format.
std::vector<uint8_t> RandomImage() {
    std::vector<uint8_t> bytes(zantor::FlashImage::kSize);
    std::mt19937 random(2);
    for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random());
    return bytes;
}

// 32 data bytes a record, as objcopy -O ihex writes them.
std::string MakeIntelHexFile() {
    const std::string path = "/tmp/zantor-loader-bench.hex";
    const std::vector<uint8_t> bytes = RandomImage();
    std::ofstream out(path);
    auto record = [&out](uint8_t type, uint32_t offset, const uint8_t* data, uint32_t length) {
        char hex[3];
        unsigned sum = length + (offset >> 8 & 0xFF) + (offset & 0xFF) + type;
        std::snprintf(hex, sizeof hex, "%02X", length);
        out << ':' << hex;
        for (unsigned byte : {offset >> 8 & 0xFF, offset & 0xFF, unsigned{type}}) {
            std::snprintf(hex, sizeof hex, "%02X", byte);
            out << hex;
        }
        for (uint32_t i = 0; i < length; ++i) {
            sum += data[i];
            std::snprintf(hex, sizeof hex, "%02X", data[i]);
            out << hex;
        }
        // The two's complement of the sum, so that the record's bytes add up to 0 in their low
        // byte. The end record has only its type 1 in the sum, which gives FF.
        std::snprintf(hex, sizeof hex, "%02X", -sum & 0xFF);
        out << hex << "\r\n";
    };
    for (uint32_t address = 0; address < zantor::FlashImage::kSize; address += 32) {
        // A record has room for 16 bits of offset, so the upper half of the address goes ahead in
        // a type 04 record at each 64 KiB boundary. At 0x10000 its data is 0, 1 and the offsets
        // start from 0 again.
        if (address % 0x10000 == 0) {
            const uint8_t base[2] = {0, static_cast<uint8_t>(address >> 16)};
            record(0x04, 0, base, 2);
        }
        record(0x00, address & 0xFFFF, &bytes[address], 32);
    }
    record(0x01, 0, nullptr, 0);
    return path;
}

// One big-endian SH segment of 512 KiB at load address 0.
std::string MakeElfFile() {
    const std::string path = "/tmp/zantor-loader-bench.elf";
    // Room for the 52-byte file header and one 32-byte program header, zeroed so that fields not
    // put below stay 0. The image is appended at 84, the offset stored at 56.
    std::vector<uint8_t> file(52 + 32, 0);
    const uint8_t ident[] = {0x7F, 'E', 'L', 'F', 1, 2, 1};
    std::copy(std::begin(ident), std::end(ident), file.begin());
    // Stores the highest byte first, the order an SH big-endian file needs: 84 in four bytes
    // becomes 00 00 00 54.
    auto put = [&file](std::size_t at, uint32_t value, int size) {
        for (int i = 0; i < size; ++i) file[at + i] = static_cast<uint8_t>(value >> (8 * (size - 1 - i)));
    };
    put(16, 2, 2), put(18, 42, 2), put(20, 1, 4), put(28, 52, 4), put(40, 52, 2), put(42, 32, 2), put(44, 1, 2);
    put(52, 1, 4), put(56, 84, 4), put(64, 0, 4), put(68, zantor::FlashImage::kSize, 4), put(72, zantor::FlashImage::kSize, 4);
    const std::vector<uint8_t> bytes = RandomImage();
    file.insert(file.end(), bytes.begin(), bytes.end());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), file.size());
    return path;
}

std::string MakeBinaryFile() {
    const std::string path = "/tmp/zantor-loader-bench.bin";
    const std::vector<uint8_t> bytes = RandomImage();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return path;
}

// The whole path a job takes: the format told from the content, then read.
void LoadFullImageAs(benchmark::State& state, std::string (*make)(), std::optional<uint32_t> address) {
    // The file is made before the loop, so writing it is not timed.
    const std::string path = make();
    auto image = std::make_unique<zantor::FlashImage>();
    for (auto _ : state) {
        image->Reset();
        const auto report = zantor::LoadProgramFile(path, *image, address);
        if (report.outcome != zantor::LoadOutcome::Loaded) state.SkipWithError(report.reason.c_str());
        benchmark::DoNotOptimize(image->bytes.data());
    }
    state.SetBytesProcessed(state.iterations() * int64_t{zantor::FlashImage::kSize});
    std::remove(path.c_str());
}
BENCHMARK_CAPTURE(LoadFullImageAs, IntelHex, MakeIntelHexFile, std::nullopt)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LoadFullImageAs, Elf, MakeElfFile, std::nullopt)->Unit(benchmark::kMillisecond);
// A raw binary carries no addresses, so the load address 0 is given here; the other two formats
// bring their own and pass nullopt.
BENCHMARK_CAPTURE(LoadFullImageAs, Binary, MakeBinaryFile, 0u)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

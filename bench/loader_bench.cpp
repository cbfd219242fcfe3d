// How fast a full 512 KiB image loads from its S-record file.
#include "FlashImage.h"
#include "SRecordLoader.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <random>

namespace {

std::string MakeFullImageFile(int bytesPerRecord) {
    const std::string path = "/tmp/zantor-loader-bench-" + std::to_string(bytesPerRecord) + ".mot";
    std::ofstream out(path);
    std::mt19937 random(1);
    char hex[3];
    for (uint32_t address = 0; address < zantor::FlashImage::kSize; address += bytesPerRecord) {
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
    state.SetBytesProcessed(state.iterations() * int64_t{zantor::FlashImage::kSize});
    std::remove(path.c_str());
}
BENCHMARK(LoadFullImage)->Arg(16)->Arg(32)->Arg(128)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// A job as an object its front end owns: its events arrive in order in the
// front end's thread, and destroying it ends it at once.
#include "PtyPair.h"
#include "WriteJob.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <unistd.h>

namespace zantor {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The test's own thread as the front end: posted steps run when it pumps.
class TestFrontEnd final : public FrontEndThread {
public:
    void Post(std::function<void()> step) override {
        std::lock_guard lock(mutex_);
        steps_.push_back(std::move(step));
        mostWaiting_ = std::max(mostWaiting_, steps_.size());
    }
    // The most steps that ever waited here at once.
    std::size_t MostWaiting() {
        std::lock_guard lock(mutex_);
        return mostWaiting_;
    }
    // Runs posted steps until `done` holds or `limit` passes.
    bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 5s) {
        const auto deadline = Clock::now() + limit;
        while (!done()) {
            if (Clock::now() > deadline) return false;
            std::function<void()> step;
            {
                std::lock_guard lock(mutex_);
                if (!steps_.empty()) {
                    step = std::move(steps_.front());
                    steps_.pop_front();
                }
            }
            if (step)
                step();
            else
                std::this_thread::sleep_for(1ms);
        }
        return true;
    }
    void PumpAll() {
        PumpUntil([this] {
            std::lock_guard lock(mutex_);
            return steps_.empty();
        });
    }

private:
    std::mutex mutex_;
    std::deque<std::function<void()>> steps_;
    std::size_t mostWaiting_ = 0;
};

struct EventLog final : JobObserver {
    void Started() override { Add("started"); }
    void StageReached(Status stage) override { Add(StatusText(stage)); }
    void ProgressStarted(int maximum) override { Add("progress " + std::to_string(maximum)); }
    void ProgressStepped() override { Add("step"); }
    void Diagnostic(const std::string& text) override { Add("diagnostic " + text); }
    void Ended(const JobResult& result) override { Add("ended " + result.Text()); }

    void Add(const std::string& event) {
        events.push_back(event);
        threads.push_back(std::this_thread::get_id());
    }
    bool Saw(const std::string& event) const {
        return std::find(events.begin(), events.end(), event) != events.end();
    }
    std::vector<std::string> events;
    std::vector<std::thread::id> threads;
};

class WriteJobTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(pty.Ok());
        file = ::testing::TempDir() + "job-" + std::to_string(getpid()) + ".mot";
        std::ofstream(file) << "S1130000000102030405060708090A0B0C0D0E0F74\nS9030000FC\n";
    }
    void TearDown() override { std::filesystem::remove(file); }

    JobRequest Request(const char* device, std::chrono::milliseconds readTimeout = 30s) {
        return {FindDevice(device), {file, ""}, pty.SlavePath(), readTimeout, nullptr};
    }

    test::PtyPair pty;
    std::string file;
    TestFrontEnd frontEnd;
    EventLog log;
};

TEST_F(WriteJobTest, EventsArriveInOrderInTheFrontEndThread) {
    std::atomic<bool> finished{false};
    WriteJob job(Request("H8/3048F"), frontEnd, log, [&] { finished = true; });
    ASSERT_TRUE(frontEnd.PumpUntil([&] { return job.Finished(); }));
    EXPECT_EQ(log.events, (std::vector<std::string>{"started", "Serial port checking.....", "ended Ignore CPU Type!"}));
    for (const auto& thread : log.threads) EXPECT_EQ(thread, std::this_thread::get_id());
    // It ran in the job's thread, before Finished() could hold.
    EXPECT_TRUE(finished);
}

// The chip never answers; the job waits (30 s) for its check byte.
TEST_F(WriteJobTest, DestroyingARunningJobEndsItAtOnceAndReleasesThePort) {
    auto job = std::make_unique<WriteJob>(Request("SH/7706A"), frontEnd, log);
    ASSERT_TRUE(frontEnd.PumpUntil([&] { return log.Saw("Serial port checking....."); }));
    ASSERT_EQ(pty.Receive(1, 2s), std::vector<uint8_t>{'1'});
    const auto start = Clock::now();
    job.reset();
    EXPECT_LT(Clock::now() - start, 1s);
    frontEnd.PumpAll();
    EXPECT_FALSE(log.Saw("ended Serial port error!")) << "an event ran after its job was gone";
    SerialPort next;
    EXPECT_TRUE(next.Open(pty.SlavePath(), 19200)) << next.LastOpenError();
}

// A front end that is busy elsewhere, or gone: the job waits for its first
// event, and destroying the job must not wait for the front end.
TEST_F(WriteJobTest, DestroyingAJobWhoseEventWasNeverRunDoesNotWait) {
    auto job = std::make_unique<WriteJob>(Request("SH/7706A"), frontEnd, log);
    std::this_thread::sleep_for(20ms);
    const auto start = Clock::now();
    job.reset();
    EXPECT_LT(Clock::now() - start, 1s);
    frontEnd.PumpAll();
    EXPECT_TRUE(log.events.empty());
    EXPECT_TRUE(pty.Receive(1, 50ms).empty()) << "the chip was reached";
}

TEST_F(WriteJobTest, AbortFromAnyThreadEndsTheJobWithItsStageText) {
    WriteJob job(Request("SH/7706A"), frontEnd, log);
    ASSERT_TRUE(frontEnd.PumpUntil([&] { return log.Saw("Serial port checking....."); }));
    std::thread([&] { job.Abort(); }).join();
    ASSERT_TRUE(frontEnd.PumpUntil([&] { return job.Finished(); }, 2s));
    frontEnd.PumpAll();
    EXPECT_EQ(log.events.back(), "ended Serial port error!");
    // The stop emptied the wait for "1": that is not the monitor's silence.
    for (const auto& event : log.events) EXPECT_EQ(event.rfind("diagnostic", 0), std::string::npos) << event;
}

// The chip echoes the boot program block by block and the job steps the bar
// after each echo. Nobody pumps: the job goes on past its first step, which
// waits in the front end, but never queues a second one behind it. Once the
// front end runs, every echoed block is shown, the last one too while the job
// waits for the chip to take its program.
TEST_F(WriteJobTest, ProgressStepsNeverHoldUpTheNextFrameNorPileUpNorGetLost) {
    const std::string boot = ::testing::TempDir() + "boot-" + std::to_string(getpid()) + ".bin";
    std::ofstream(boot, std::ios::binary) << std::string(2048, '\x5A');
    JobRequest request = Request("H8/3052F");
    request.files.bootProgramPath = boot;
    WriteJob job(std::move(request), frontEnd, log);
    ASSERT_TRUE(frontEnd.PumpUntil([&] { return log.Saw("Serial port checking....."); }));
    ASSERT_EQ(pty.Receive(256).size(), 256u);
    pty.Send({0x00});
    // Bursts already sent end with the confirm byte.
    std::vector<uint8_t> got;
    while (got.empty() || got.back() != 0x55) {
        auto more = pty.Receive(1);
        ASSERT_FALSE(more.empty()) << "no 0x55 after the answered burst";
        got.push_back(more[0]);
    }
    pty.Send({0xAA});
    ASSERT_TRUE(frontEnd.PumpUntil([&] { return log.Saw("Writing program loading....."); }));
    for (const uint8_t length : {0x08, 0x00}) {
        ASSERT_EQ(pty.Receive(1), std::vector<uint8_t>{length});
        pty.Send({length});
    }
    ASSERT_TRUE(frontEnd.PumpUntil([&] { return log.Saw("progress 127"); }));
    frontEnd.PumpAll();
    const std::size_t waitingBefore = frontEnd.MostWaiting();
    const auto steps = [&] { return static_cast<std::size_t>(std::count(log.events.begin(), log.events.end(), "step")); };
    const std::size_t blocks = 2048 / 16;
    std::size_t echoed = 0;
    // Echoes one block; false when none came within `limit`.
    const auto echo = [&](std::chrono::milliseconds limit) {
        auto block = pty.Receive(16, limit);
        if (block.empty()) return false;
        if (block.size() < 16) {
            const auto rest = pty.Receive(16 - block.size());
            block.insert(block.end(), rest.begin(), rest.end());
        }
        EXPECT_EQ(block.size(), 16u);
        pty.Send(block);
        ++echoed;
        return true;
    };
    while (echoed < blocks && echo(300ms)) {
    }
    EXPECT_GE(echoed, 2u) << "the job waited for its first progress step before the next block";
    EXPECT_LE(frontEnd.MostWaiting(), std::max<std::size_t>(waitingBefore, 2))
        << "progress events piled up in a front end that does not run them";
    ASSERT_TRUE(frontEnd.PumpUntil([&] { return steps() >= echoed; })) << "steps shown: " << steps() << " of " << echoed;
    // The rest with a front end that runs.
    const auto deadline = Clock::now() + 10s;
    while (echoed < blocks) {
        ASSERT_LT(Clock::now(), deadline) << "the job stopped after " << echoed << " blocks";
        if (!echo(10ms)) frontEnd.PumpAll();
    }
    EXPECT_TRUE(frontEnd.PumpUntil([&] { return steps() >= blocks; }, 2s))
        << "while the job waits for the chip, the bar shows " << steps() << " of " << blocks << " steps";
    frontEnd.PumpAll();
    EXPECT_EQ(steps(), blocks);
    std::filesystem::remove(boot);
}

}  // namespace
}  // namespace zantor

/*
 * Drives a ProgressLine by hand through its stages and checks the text it would draw. The tests
 * set a stage, make the line visible, give the maximum with Start and count with Step; Render then
 * returns the text for a given time and width. As the time is passed in, rate and time left are
 * tested without waiting, and the temporary file is only the sink that the constructor takes.
 */
#include "ProgressLine.h"

#include <gtest/gtest.h>

namespace zantor {
namespace {

using namespace std::chrono_literals;

TEST(ProgressLine, ShowsCountPercentRateAndTimeLeft) {
    std::FILE* sink = std::tmpfile();
    ASSERT_NE(sink, nullptr);
    ProgressLine line(sink);
    line.SetStage(Status::Writing);
    line.SetVisible(true);
    const auto start = ProgressLine::Clock::now();
    EXPECT_EQ(line.Render(start, 100), "") << "drawn before the stage gave its maximum";
    line.Start(100);
    for (int i = 0; i < 25; ++i) line.Step(1);
    // 25 pages of 256 bytes, 10 bits a byte, in about 1 s; 75 pages to go.
    const std::string text = line.Render(start + 1s, 100);
    EXPECT_NE(text.find(" 25/100 pages 25%"), std::string::npos) << text;
    EXPECT_NE(text.find("bit/s"), std::string::npos) << text;
    EXPECT_NE(text.find("0:03 left"), std::string::npos) << text;
    EXPECT_LE(text.size(), 100u);

    // With a maximum of zero there is nothing to divide by, and the line has to read as complete.
    line.Start(0);
    EXPECT_NE(line.Render(start, 80).find("0/0 pages 100%"), std::string::npos);
    line.SetStage(Status::WriteDataSuccessed);
    EXPECT_EQ(line.Render(start, 80), "");
    line.SetVisible(false);
    EXPECT_EQ(line.Render(start, 80), "");
    std::fclose(sink);
}

TEST(ProgressLine, NeverCountsPastTheMaximum) {
    std::FILE* sink = std::tmpfile();
    ProgressLine line(sink);
    line.SetStage(Status::WritingProgramLoading);
    line.SetVisible(true);
    line.Start(127);
    // One step more than the maximum: the count must stop at 127/127.
    for (int i = 0; i < 128; ++i) line.Step(1);
    EXPECT_NE(line.Render(ProgressLine::Clock::now(), 120).find("127/127 blocks 100%"), std::string::npos);
    std::fclose(sink);
}

// The read-back counts pages as the writing does; the sum check has no bar.
TEST(ProgressLine, VerifyingCountsPagesOnlyOnceItSaysHowMany) {
    std::FILE* sink = std::tmpfile();
    ProgressLine line(sink);
    line.SetVisible(true);
    line.SetStage(Status::Writing);
    line.Start(3);
    line.SetStage(Status::Verifying);
    const auto now = ProgressLine::Clock::now();
    EXPECT_EQ(line.Render(now, 120), "") << "the writing's bar shown on";
    line.Start(3);
    // One of three is 33.3 percent, shown without the fraction.
    line.Step(1);
    EXPECT_NE(line.Render(now, 120).find("1/3 pages 33%"), std::string::npos) << line.Render(now, 120);
    std::fclose(sink);
}

}  // namespace
}  // namespace zantor

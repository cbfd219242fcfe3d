// The settings file: reading rules on bytes, and the file operations.
#include "SettingsFile.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <optional>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace zantor {
namespace {

namespace fs = std::filesystem;

// What opening a folder as a file sets errno to.
#ifdef _WIN32
constexpr int kFolderNotFile = EACCES;
#else
constexpr int kFolderNotFile = EISDIR;
#endif

// What the window holds before it loads: the design texts.
const PortAndDevice kDesignTexts{"com1", "Select"};

struct ParseCase {
    const char* name;
    std::string bytes;
    std::string port;
    std::string device;
    bool portFound;
    bool deviceFound;
};

void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

class ParseSettingsTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseSettingsTest, AppliesWhatItFinds) {
    const ParseCase& c = GetParam();
    PortAndDevice values = kDesignTexts;
    const SettingsFound found = ParseSettings(c.bytes, values);
    EXPECT_EQ(values.port, c.port);
    EXPECT_EQ(values.device, c.device);
    EXPECT_EQ(found.port, c.portFound);
    EXPECT_EQ(found.device, c.deviceFound);
}

using namespace std::string_literals;

INSTANTIATE_TEST_SUITE_P(
    Rules, ParseSettingsTest,
    ::testing::Values(
        ParseCase{"AsWritten", "[Port]\r\ncom3\r\n[Processor]\r\nSH/7045F\r\n", "com3", "SH/7045F", true, true},
        ParseCase{"Empty", "", "com1", "Select", false, false},
        ParseCase{"HeadersInOtherCase", "[port]\r\ncom3\r\n[PROCESSOR]\r\nSH/7045F\r\n", "com1", "Select", false,
                  false},
        ParseCase{"HeadersWithBlanks", " [Port]\r\ncom3\r\n[Processor] \r\nSH/7045F\r\n", "com1", "Select", false,
                  false},
        ParseCase{"PortHeaderLastWithoutBreak", "[Processor]\r\nSH/7045F\r\n[Port]", "", "SH/7045F", true, true},
        ParseCase{"PortHeaderLastWithBreak", "[Processor]\r\nSH/7045F\r\n[Port]\r\n", "", "SH/7045F", true, true},
        ParseCase{"DeviceHeaderLast", "[Port]\r\ncom2\r\n[Processor]\r\n", "com2", "", true, true},
        ParseCase{"PortValueIsDeviceHeader", "[Port]\r\n[Processor]\r\nSH/7706A\r\n", "[Processor]", "SH/7706A",
                  true, true},
        ParseCase{"DeviceValueIsPortHeader", "[Processor]\r\n[Port]\r\ncom4\r\n", "com1", "[Port]", false, true},
        ParseCase{"PortSectionTwice", "[Port]\r\ncom2\r\n[Processor]\r\nH8/3068F\r\n[Port]\r\ncom5\r\n", "com5",
                  "H8/3068F", true, true},
        ParseCase{"LineFeedsOnly", "[Port]\ncom3\n[Processor]\nSH/7045F\n", "com3", "SH/7045F", true, true},
        ParseCase{"CarriageReturnsOnly", "[Port]\rcom3\r[Processor]\rSH/7045F\r", "com1", "Select", false, false},
        ParseCase{"LoneCarriageReturnDropped", "[Port]\r\nco\rm3\r\n[Processor]\r\nSH/70\r45F", "com3",
                  "SH/7045F", true, true},
        ParseCase{"EndOfFileByteBeforeDevice", "[Port]\r\ncom3\r\n\x1A[Processor]\r\nSH/7045F\r\n", "com3",
                  "Select", true, false},
        ParseCase{"EndOfFileByteInsideValue", "[Port]\r\ncom3\x1Axyz\r\n", "com3", "Select", true, false},
        ParseCase{"TrailingBlanksOffTheDeviceOnly", "[Port]\r\ncom3 \r\n[Processor]\r\nH8/3052F \t \r\n", "com3 ",
                  "H8/3052F", true, true},
        ParseCase{"BlanksOnlyAreNoDevice", "[Processor]\r\n  \r\n", "com1", "", false, true},
        ParseCase{"EmptyValues", "[Port]\r\n\r\n[Processor]\r\n\r\n", "", "", true, true},
        ParseCase{"ExtraLinesPassedOver", "; note\r\n[Port]\r\ncom3\r\nnoise\r\n\r\n[Processor]\r\nSH/7145F\r\nend",
                  "com3", "SH/7145F", true, true},
        ParseCase{"DeviceBeforePort", "[Processor]\r\nH8/3069F 25MHz\r\n[Port]\r\n/dev/ttyUSB0\r\n",
                  "/dev/ttyUSB0", "H8/3069F 25MHz", true, true},
        ParseCase{"NulInsideValue", "[Port]\r\nco\0m3\r\n"s, "co\0m3"s, "Select", true, false}),
    [](const ::testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

class SettingsFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = test::MakeTempFolder("zantor-settings");
        path_ = SettingsPath(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    static std::string Bytes(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static void Put(const std::string& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }

    std::string folder_;
    std::string path_;
};

TEST_F(SettingsFileTest, PathIsBesideTheGivenFolder) {
    EXPECT_EQ(SettingsPath("/opt/zantor/"), "/opt/zantor/zantor.ini");
}

TEST_F(SettingsFileTest, DefaultFileIsWrittenOnlyWhenMissing) {
    EXPECT_TRUE(CreateDefaultSettings(path_, {"com1", "H8/3052F"}));
    const std::string written = Bytes(path_);
    EXPECT_EQ(written, "[Port]\r\ncom1\r\n[Processor]\r\nH8/3052F\r\n");
    EXPECT_EQ(written.size(), 37u);

    Put(path_, "");
    EXPECT_FALSE(CreateDefaultSettings(path_, {"com1", "H8/3052F"}));
    EXPECT_EQ(fs::file_size(path_), 0u);
}

TEST_F(SettingsFileTest, LoadNeverRewritesTheFile) {
    const std::string odd = "[port]\r\ncom9\rjunk\x1A[Port]\r\ncom2\r\n";
    Put(path_, odd);
    const auto before = fs::last_write_time(path_);
    PortAndDevice values = kDesignTexts;
    const SettingsFound found = LoadSettings(path_, values);
    EXPECT_FALSE(found.port);
    EXPECT_FALSE(found.device);
    EXPECT_EQ(Bytes(path_), odd);
    EXPECT_EQ(fs::last_write_time(path_), before);
}

TEST_F(SettingsFileTest, SaveWritesFourLinesAndDropsTheRest) {
    Put(path_, "[Port]\r\ncom2\r\nextra\r\n[Processor]\r\nSH/7045F\r\nmore\r\n");
    SaveSettings(path_, {" /dev/ttyUSB0 ", ""});
    EXPECT_EQ(Bytes(path_), "[Port]\r\n /dev/ttyUSB0 \r\n[Processor]\r\n\r\n");

    PortAndDevice values = kDesignTexts;
    const SettingsFound found = LoadSettings(path_, values);
    EXPECT_TRUE(found.port && found.device);
    EXPECT_EQ(values.port, " /dev/ttyUSB0 ");
    EXPECT_EQ(values.device, "");
}

// Colons, brackets and slashes are the port's own, not the file's syntax.
TEST_F(SettingsFileTest, ANetworkPortComesBackAsSaved) {
    for (const char* port : {"rfc2217://rack1:3001", "rfc2217://[fe80::1%eth0]:2217", "rfc2217://10.0.0.7:3002"}) {
        SaveSettings(path_, {port, "H8/3052F"});
        EXPECT_EQ(Bytes(path_), std::string("[Port]\r\n") + port + "\r\n[Processor]\r\nH8/3052F\r\n");
        EXPECT_EQ(ResolvePortAndDevice(path_).port, port);
    }
}

TEST_F(SettingsFileTest, FolderOfThatNameIsNoFile) {
    EXPECT_FALSE(SettingsFileExists(""));
    EXPECT_FALSE(SettingsFileExists(path_));
    fs::create_directory(path_);
    EXPECT_FALSE(SettingsFileExists(path_));
    fs::remove(path_);
    Put(path_, "");
    EXPECT_TRUE(SettingsFileExists(path_));
}

// A portable install keeps its file beside the executable; an install under
// /usr, whose folder this user cannot write, keeps it in the user's folder.
TEST_F(SettingsFileTest, WhereTheFileLives) {
    const std::string config = folder_ + "config/";
    const std::string readOnly = folder_ + "no-such-folder/";  // not writable for anyone, root included
    EXPECT_EQ(SettingsPathFor(folder_, config), path_) << "a writable folder keeps its file";
    Put(path_, "");
    EXPECT_EQ(SettingsPathFor(folder_, config), path_) << "an existing file stays where it is";
    EXPECT_FALSE(fs::exists(config));
    EXPECT_EQ(SettingsPathFor(readOnly, config), config + "zantor/zantor.ini");
    EXPECT_FALSE(fs::exists(config)) << "only a program that writes the file makes its folder";
    MakeSettingsFolder(config + "zantor/zantor.ini");
    EXPECT_TRUE(fs::is_directory(config + "zantor"));
    EXPECT_EQ(SettingsPathFor(readOnly, ""), readOnly + "zantor.ini") << "no configuration folder: beside";
    SaveSettings(config + "zantor/zantor.ini", {"ttyUSB0", "SH/7706A"});
    EXPECT_EQ(ResolvePortAndDevice(SettingsPathFor(readOnly, config)).port, "ttyUSB0");
}

// An installed copy is every user's: root may write its folder, and a file
// left there must not become everybody's.
TEST_F(SettingsFileTest, AnInstalledCopyKeepsItPerUser) {
    const std::string config = folder_ + "config/";
    Put(path_, "[Port]\r\nroot's port\r\n");
    Put(folder_ + kInstalledMarkerName, "");
    EXPECT_TRUE(IsInstalledCopy(folder_));
    EXPECT_EQ(SettingsPathFor(folder_, config), config + "zantor/zantor.ini");
    try {
        SettingsPathFor(folder_, "");
        FAIL() << "an installed copy without a configuration folder found a place";
    } catch (const SettingsFileError& error) {
        EXPECT_NE(std::string(error.what()).find("zantor.ini"), std::string::npos) << error.what();
        EXPECT_NE(std::string(error.what()).find("HOME"), std::string::npos) << error.what();
    }
    fs::remove(folder_ + kInstalledMarkerName);
    fs::create_directory(folder_ + kInstalledMarkerName);
    EXPECT_FALSE(IsInstalledCopy(folder_)) << "only the install step's file marks it";
    EXPECT_EQ(SettingsPathFor(folder_, config), path_);
}

TEST_F(SettingsFileTest, PortAndDeviceFromTheFileOverTheDefaults) {
    const struct {
        const char* what;
        std::optional<std::string> file;  // nullopt: no file
        PortAndDevice expected;
        bool deviceNamed;
    } cases[] = {
        {"no file", std::nullopt, {"com1", "H8/3052F"}, true},
        {"both lines", "[Port]\r\nttyUSB1\r\n[Processor]\r\nSH/7145F\r\n", {"ttyUSB1", "SH/7145F"}, true},
        {"a blank after the device", "[Processor]\r\nSH/7145F \r\n", {"com1", "SH/7145F"}, true},
        {"no device line", "[Port]\r\nttyUSB1\r\n", {"ttyUSB1", "Select"}, false},
        {"an empty device line", "[Processor]\r\n\r\n", {"com1", ""}, false},
        {"an empty file", "", {"com1", "Select"}, false},
    };
    for (const auto& c : cases) {
        fs::remove(path_);
        if (c.file) Put(path_, *c.file);
        bool deviceNamed = !c.deviceNamed;
        const PortAndDevice got = ResolvePortAndDevice(path_, &deviceNamed);
        EXPECT_EQ(got.port, c.expected.port) << c.what;
        EXPECT_EQ(got.device, c.expected.device) << c.what;
        EXPECT_EQ(deviceNamed, c.deviceNamed) << c.what;
    }
}

struct ErrorCase {
    const char* name;
    int expectedCode;
    // Makes the fault and runs the operation that meets it.
    void (*run)(const std::string& folder, const std::string& path);
};

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

class SettingsErrorTest : public SettingsFileTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(SettingsErrorTest, CarriesTheSystemReasonAndThePath) {
    const ErrorCase& c = GetParam();
    const std::string expectedPath = c.expectedCode == ENOENT ? folder_ + "gone/zantor.ini" : path_;
    try {
        c.run(folder_, path_);
        FAIL() << "no error raised";
    } catch (const SettingsFileError& error) {
        EXPECT_EQ(error.ErrorCode(), c.expectedCode);
        EXPECT_EQ(error.Path(), expectedPath);
        const std::string text = error.what();
        EXPECT_NE(text.find(expectedPath), std::string::npos) << text;
        EXPECT_NE(text.find(std::strerror(c.expectedCode)), std::string::npos) << text;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, SettingsErrorTest,
    ::testing::Values(
        ErrorCase{"CreateWhereAFolderIs", kFolderNotFile,
                  [](const std::string&, const std::string& path) {
                      fs::create_directory(path);
                      CreateDefaultSettings(path, {"com1", "H8/3052F"});
                  }},
        ErrorCase{"CreateInMissingFolder", ENOENT,
                  [](const std::string& folder, const std::string&) {
                      CreateDefaultSettings(SettingsPath(folder + "gone/"), {"com1", "H8/3052F"});
                  }},
        ErrorCase{"LoadMissingFile", ENOENT,
                  [](const std::string& folder, const std::string&) {
                      PortAndDevice values;
                      LoadSettings(SettingsPath(folder + "gone/"), values);
                  }},
        ErrorCase{"LoadAFolder", kFolderNotFile,
                  [](const std::string&, const std::string& path) {
                      fs::create_directory(path);
                      PortAndDevice values;
                      LoadSettings(path, values);
                  }},
        ErrorCase{"SaveOverAFolder", kFolderNotFile,
                  [](const std::string&, const std::string& path) {
                      fs::create_directory(path);
                      SaveSettings(path, {"com1", "H8/3052F"});
                  }}),
    [](const ::testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zantor

namespace zantor {
namespace {

// The windows' verify choice: its own section, read by the rules of the
// other two, and written only when on, after them.
TEST(VerifySection, IsReadByTheRulesOfTheOtherSections) {
    const struct {
        const char* what;
        std::string bytes;
        PortAndDevice expected;
        bool found;
    } cases[] = {
        {"after the two", "[Port]\r\ncom3\r\n[Processor]\r\nSH/7045F\r\n[Verify]\r\nsum\r\n", {"com3", "SH/7045F", true},
         true},
        {"before them", "[Verify]\r\nsum\r\n[Port]\r\ncom3\r\n", {"com3", "Select", true}, true},
        {"off", "[Verify]\r\noff\r\n", {"com1", "Select", false}, true},
        {"another word", "[Verify]\r\nSUM\r\n", {"com1", "Select", false}, true},
        {"header last", "[Verify]", {"com1", "Select", false}, true},
        {"a port value", "[Port]\r\n[Verify]\r\nsum\r\n", {"[Verify]", "Select", false}, false},
        {"a device value", "[Processor]\r\n[Verify]\r\nsum\r\n", {"com1", "[Verify]", false}, false},
    };
    for (const auto& c : cases) {
        PortAndDevice values{"com1", "Select", false};
        const SettingsFound found = ParseSettings(c.bytes, values);
        EXPECT_EQ(values.port, c.expected.port) << c.what;
        EXPECT_EQ(values.device, c.expected.device) << c.what;
        EXPECT_EQ(values.verify, c.expected.verify) << c.what;
        EXPECT_EQ(found.verify, c.found) << c.what;
    }
    const std::string four = "[Port]\r\ncom3\r\n[Processor]\r\nH8/3069F 25MHz\r\n";
    EXPECT_EQ(FormatSettings({"com3", "H8/3069F 25MHz", false}), four);
    EXPECT_EQ(FormatSettings({"com3", "H8/3069F 25MHz", true}), four + "[Verify]\r\nsum\r\n");
}

// The windows' reset choice: a section of its own after the verify one,
// read back as it was written.
TEST(ResetSection, RoundTripsAfterTheVerifySection) {
    const std::string four = "[Port]\r\ncom3\r\n[Processor]\r\nH8/3069F 25MHz\r\n";
    const struct {
        const char* what;
        PortAndDevice values;
        std::string bytes;
    } cases[] = {
        {"none", {"com3", "H8/3069F 25MHz", false, ""}, four},
        {"alone", {"com3", "H8/3069F 25MHz", false, "reset-into-boot,run"}, four + "[Reset]\r\nreset-into-boot,run\r\n"},
        {"after verify", {"com3", "H8/3069F 25MHz", true, "reset-into-boot-inverted,hold-inverted"},
         four + "[Verify]\r\nsum\r\n[Reset]\r\nreset-into-boot-inverted,hold-inverted\r\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatSettings(c.values), c.bytes) << c.what;
        PortAndDevice back{"com1", "Select", false, "left as it was"};
        const SettingsFound found = ParseSettings(c.bytes, back);
        EXPECT_EQ(back.port, c.values.port) << c.what;
        EXPECT_EQ(back.device, c.values.device) << c.what;
        EXPECT_EQ(back.verify, c.values.verify) << c.what;
        EXPECT_EQ(back.reset, c.values.reset.empty() ? "left as it was" : c.values.reset) << c.what;
        EXPECT_EQ(found.reset, !c.values.reset.empty()) << c.what;
    }
    // A port value that reads like the header is a port, not a choice.
    PortAndDevice values{"com1", "Select", false, ""};
    ParseSettings("[Port]\r\n[Reset]\r\nrun\r\n[Reset]\r\nhold \r\n", values);
    EXPECT_EQ(values.port, "[Reset]");
    EXPECT_EQ(values.reset, "hold");
}

// The windows' report file: a section of its own after the reset one.
TEST(ReportSection, RoundTripsAfterTheResetSection) {
    const std::string four = "[Port]\r\ncom3\r\n[Processor]\r\nH8/3069F 25MHz\r\n";
    const struct {
        const char* what;
        PortAndDevice values;
        std::string bytes;
    } cases[] = {
        {"none", {"com3", "H8/3069F 25MHz", false, "", ""}, four},
        {"alone", {"com3", "H8/3069F 25MHz", false, "", "D:\\line 3\\boards.jsonl"},
         four + "[Report]\r\nD:\\line 3\\boards.jsonl\r\n"},
        {"after reset", {"com3", "H8/3069F 25MHz", true, "run,hold", "/srv/line/boards.jsonl"},
         four + "[Verify]\r\nsum\r\n[Reset]\r\nrun,hold\r\n[Report]\r\n/srv/line/boards.jsonl\r\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatSettings(c.values), c.bytes) << c.what;
        PortAndDevice back{"com1", "Select", false, "", "left as it was"};
        const SettingsFound found = ParseSettings(c.bytes, back);
        EXPECT_EQ(back.reset, c.values.reset) << c.what;
        EXPECT_EQ(back.report, c.values.report.empty() ? "left as it was" : c.values.report) << c.what;
        EXPECT_EQ(found.report, !c.values.report.empty()) << c.what;
    }
}

}  // namespace
}  // namespace zantor

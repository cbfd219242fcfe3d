// The answers of a chip that does everything right, in the order the host
// reads them, for the fixed file and boot program.
#include "WriteJobHarness.h"

#include "classic/ClassicFamily.h"
#include "inquiry/InquiryFamily.h"
#include "monitor/MonitorFamily.h"

#include <initializer_list>

namespace zantor::fuzz {

namespace {

// An inquiry answer: response byte, size, data, and the byte that brings the
// whole to 0 mod 256.
void AddInquiryAnswer(std::vector<uint8_t>& answers, uint8_t response, std::initializer_list<uint8_t> data) {
    unsigned sum = response + static_cast<unsigned>(data.size());
    answers.push_back(response);
    answers.push_back(static_cast<uint8_t>(data.size()));
    for (uint8_t byte : data) {
        answers.push_back(byte);
        sum += byte;
    }
    answers.push_back(static_cast<uint8_t>(0u - sum));
}

void AddPageEchoes(std::vector<uint8_t>& answers) {
    for (const ExpectedPage& page : FixedPages()) {
        answers.insert(answers.end(), page.bytes.begin(), page.bytes.end());
        answers.push_back(0x53);
    }
}

}  // namespace

std::vector<uint8_t> GoodAnswers(const DeviceRow& device, VerifyMode verify) {
    std::vector<uint8_t> answers;
    if (device.family == &kClassicFamily) {
        answers = {0x00, 0xAA, 0x08, 0x00};  // rate measured, "U" answered, length echoed
        const std::vector<uint8_t> boot = FixedBootProgram();
        answers.insert(answers.end(), boot.begin(), boot.end());  // echoed in 16-byte blocks
        answers.push_back(0xAA);                                  // boot program taken
        AddPageEchoes(answers);
    } else if (device.family == &kInquiryFamily) {
        answers = {0x00, 0xE6};
        // Two entries, the one wanted second: 13 characters each, 4 of code.
        AddInquiryAnswer(answers, 0x30,
                         {0x02, 13, '3', '0', '6', '7', 'H', 'D', '6', '4', 'F', '3', '0', '6', '7',  //
                          13, '3', '0', '6', '9', 'H', 'D', '6', '4', 'F', '3', '0', '6', '9'});
        answers.push_back(0x06);                            // device selected
        AddInquiryAnswer(answers, 0x31, {0x01, 0x00});      // one clock mode, mode 0
        answers.push_back(0x06);                            // clock mode selected
        answers.push_back(0x06);                            // bit rate set
        answers.push_back(0x06);                            // new rate confirmed
        AddInquiryAnswer(answers, 0x35, {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x07, 0xFF, 0xFF});
        AddInquiryAnswer(answers, 0x37, {0x00, 0x80});      // programming unit 128
        answers.push_back(0x06);                            // erased
        answers.push_back(0x06);                            // programming mode
        answers.insert(answers.end(), 2 * FixedPages().size() + 1, 0x06);  // frames, end frame
        for (const Exchange& exchange : VerifyExchanges(verify, 0))
            if (exchange.direction == Exchange::ChipSent)
                answers.insert(answers.end(), exchange.bytes.begin(), exchange.bytes.end());
    } else if (device.family == &kMonitorFamily) {
        // Count 8 announces 6 steps: 5 progress bytes and "S".
        answers = {0x31, 8, '.', '.', '.', '.', '.', 'S'};
        AddPageEchoes(answers);
    }
    return answers;
}

}  // namespace zantor::fuzz

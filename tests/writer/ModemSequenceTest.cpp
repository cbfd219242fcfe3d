/*
 * Checks the text form of modem line sequences with two tables. The first puts each text through
 * ParseModemSequence and then either writes the parsed steps back with FormatModemSteps or
 * compares the whole refusal message, so the wording of the messages is fixed here too. The second
 * hands parsed sequences and a port name to AfterSequenceWontLast and looks at whether a reason
 * comes back.
 */
#include "ModemSequence.h"

#include <gtest/gtest.h>

namespace zantor {
namespace {

// Each row sets exactly one of steps and error; the test decides by steps alone which outcome it
// expects.
struct Case {
    const char* text;
    const char* steps;  // the parsed steps written back; null: refused
    const char* error;  // the message when refused
};

// Several rows sit on either side of a limit. W5 passes and W5.001 does not; W5|W5 adds up to
// exactly 10 s and passes, while W4|W4|W4 comes to 12 s and the message names step 3, the one that
// crosses the limit. Recipe names match in upper or lower case, but step letters do not: d0 is
// refused.
const Case kCases[] = {
    {"D0|R1|W0.1|D1|R0|W0.5|D0", "D0|R1|W0.1|D1|R0|W0.5|D0", nullptr},
    {" D1 | W2 | D0 ", "D1|W2|D0", nullptr},
    {"W.25", "W0.25", nullptr},
    {"W0.001", "W0.001", nullptr},
    {"W5|W5", "W5|W5", nullptr},
    {"R1", "R1", nullptr},
    {"reset-into-boot", "R1|D1|W0.1|D0|W0.05", nullptr},
    {"run", "D1|R0|W0.1|D0", nullptr},
    {"hold", "D1|R0", nullptr},
    {"reset-into-boot-inverted", "R0|D0|W0.1|D1|W0.05", nullptr},
    {"run-inverted", "D0|R1|W0.1|D1", nullptr},
    {"hold-inverted", "D0|R1", nullptr},
    // Typed from memory, the case of a recipe is easily off.
    {"Reset-Into-Boot", "R1|D1|W0.1|D0|W0.05", nullptr},
    {"HOLD", "D1|R0", nullptr},
    {"", nullptr, "an empty sequence: give a recipe (reset-into-boot, run, hold, reset-into-boot-inverted, "
                  "run-inverted, hold-inverted) or steps such as D1|W0.1|D0"},
    {"D0||R1", nullptr, "step 2 is empty (two | in a row, or one at an end)"},
    {"D0|R1|", nullptr, "step 3 is empty (two | in a row, or one at an end)"},
    {"D2|R1", nullptr, "step 1 \"D2\": D takes 0 (deassert) or 1 (assert)"},
    {"D1|R", nullptr, "step 2 \"R\": R takes 0 (deassert) or 1 (assert)"},
    {"D1|R10", nullptr, "step 2 \"R10\": R takes 0 (deassert) or 1 (assert)"},
    {"D1|d0", nullptr, "step 2 \"d0\": not D0, D1, R0, R1 or W<seconds>"},
    {"D1|X1|D0", nullptr, "step 2 \"X1\": not D0, D1, R0, R1 or W<seconds>"},
    {"D1|W|D0", nullptr, "step 2 \"W\": W takes seconds, such as W0.1"},
    {"D1|W-1", nullptr, "step 2 \"W-1\": W takes seconds, such as W0.1"},
    {"D1|W1e3", nullptr, "step 2 \"W1e3\": W takes seconds, such as W0.1"},
    {"D1|W0x10", nullptr, "step 2 \"W0x10\": W takes seconds, such as W0.1"},
    {"D1|W0.1.2", nullptr, "step 2 \"W0.1.2\": W takes seconds, such as W0.1"},
    {"D1|W0", nullptr, "step 2 \"W0\": a wait counts whole milliseconds, from W0.001"},
    {"D1|W0.0005", nullptr, "step 2 \"W0.0005\": a wait counts whole milliseconds, from W0.001"},
    {"D1|W5.001", nullptr, "step 2 \"W5.001\": a wait of at most 5 s"},
    // Too long, not too finely written: the limit is the reason that counts.
    {"D1|W5.0001", nullptr, "step 2 \"W5.0001\": a wait of at most 5 s"},
    {"D1|W5.000", "D1|W5", nullptr},
    {"D1|W99999999999", nullptr, "step 2 \"W99999999999\": W takes seconds, such as W0.1"},
    {"W4|W4|W4", nullptr, "step 3 \"W4\": the waits add up to more than 10 s"},
    {"D1|D0|D1|D0|D1|D0|D1|D0|D1|D0|D1|D0|D1|D0|D1|D0|D1|D0|D1|D0|D1|D0|D1|D0|D1|D0|D1|D0|D1|D0|D1|D0|D1",
     nullptr, "more than 32 steps"},
    {"reset-to-boot", nullptr,
     "\"reset-to-boot\" is neither a recipe (reset-into-boot, run, hold, reset-into-boot-inverted, run-inverted, "
     "hold-inverted) nor a step (D0, D1, R0, R1, W<seconds>)"},
};

TEST(ModemSequenceTest, ParsesGoodSequencesAndNamesTheBadStep) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        std::string error;
        const auto sequence = ParseModemSequence(c.text, error);
        if (c.steps) {
            // Has to be an ASSERT, because the next line dereferences the sequence.
            ASSERT_TRUE(sequence) << error;
            // Comparing the rewritten text also pins the normal form: blanks go, W.25 becomes
            // W0.25 and W5.000 becomes W5.
            EXPECT_EQ(FormatModemSteps(sequence->steps), c.steps);
        } else {
            EXPECT_FALSE(sequence);
            EXPECT_EQ(error, c.error);
        }
    }
}

// A network port's server sets the lines as it will once the connection
// closes: a recipe that is to hold the chip in reset there would promise
// what cannot last.
TEST(ModemSequenceTest, HoldingRecipesCannotLastOnANetworkPort) {
    // D1|R0 gives the same steps as hold and yet is not refused, so the answer cannot rest on the
    // steps alone: a sequence has to carry along that it came from a holding recipe. The
    // upper-case RFC2217 row keeps the port's scheme free of case as well.
    const struct {
        const char* after;
        const char* port;
        bool refused;
    } cases[] = {
        {"hold", "rfc2217://rack1:3001", true},
        {"Hold-Inverted", "RFC2217://rack1:3001", true},
        {"hold", "ttyUSB0", false},
        {"run", "rfc2217://rack1:3001", false},
        {"D1|R0", "rfc2217://rack1:3001", false},
    };
    for (const auto& c : cases) {
        std::string error;
        const auto after = ParseModemSequence(c.after, error);
        ASSERT_TRUE(after) << error;
        // An empty string means no objection; otherwise the text is the reason to show.
        const std::string why = AfterSequenceWontLast(*after, c.port);
        EXPECT_EQ(!why.empty(), c.refused) << c.after << " on " << c.port << ": " << why;
        if (c.refused) {
            EXPECT_NE(why.find("as long as the connection"), std::string::npos) << why;
        }
    }
}

}  // namespace
}  // namespace zantor

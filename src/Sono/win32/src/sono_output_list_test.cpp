// The outputs a system offers on Linux, in the order it registers them.
#include <gtest/gtest.h>

#include "Sono/src/sono_systemi.h"
#include "Sono/src/testsupport/sonotestenv.h"

namespace {

class SonoOutputListTest : public SonoTest {};

TEST_F(SonoOutputListTest, LinuxOffersItsOutputsAheadOfTheDevicelessOnes) {
    SonoSystem *s = Object(Create());
    const std::vector<SonoTestOffered> expected = {
        {"Sono WinMM Output", SONO_OUTPUT_WINMM},
        {"Sono WASAPI Output", SONO_OUTPUT_WASAPI},
        {"Sono OpenAL Output", SONO_OUTPUT_OPENAL},
        {"Sono WavWriter Output - Non real-time", SONO_OUTPUT_WAVWRITER_NRT},
        {"Sono NoSound Output", SONO_OUTPUT_NOSOUND},
        {"Sono NoSound Output - Non real-time", SONO_OUTPUT_NOSOUND_NRT},
    };
    EXPECT_EQ(SonoTestOfferedOutputs(s), expected);
    // DirectSound and ASIO have no counterpart here.
    EXPECT_EQ(s->SetOutput(SONO_OUTPUT_DSOUND), SONO_RESULT_PLUGIN_MISSING);
    EXPECT_EQ(s->SetOutput(SONO_OUTPUT_ASIO), SONO_RESULT_PLUGIN_MISSING);
}

}  // namespace

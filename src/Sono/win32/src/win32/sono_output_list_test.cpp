// The outputs a system offers on Windows, in the order it registers them:
// DirectSound chosen by its type on the system's dsound.dll, and ASIO, which
// lists no drivers where none are registered (as under wine).
#include <gtest/gtest.h>

#include "Sono/src/sono.h"
#include "Sono/src/sono_output.h"
#include "Sono/src/sono_pluginfactory.h"
#include "Sono/src/sono_systemi.h"
#include "Sono/src/testsupport/sonotestenv.h"
#include "Sono/win32/src/sono_dsound_api.h"
#include "Sono/win32/src/win32/testsupport/sonowindsound.h"

namespace {

class SonoOutputListTest : public SonoTest {};

TEST_F(SonoOutputListTest, WindowsOffersDirectSoundAndAsioBesideWasapiAndWinmm) {
    SonoSystem *s = Object(Create());
    const std::vector<SonoTestOffered> expected = {
        {"Sono DirectSound Output", SONO_OUTPUT_DSOUND},
        {"Sono WinMM Output", SONO_OUTPUT_WINMM},
        {"Sono WASAPI Output", SONO_OUTPUT_WASAPI},
        {"Sono ASIO Output", SONO_OUTPUT_ASIO},
        {"Sono OpenAL Output", SONO_OUTPUT_OPENAL},
        {"Sono WavWriter Output - Non real-time", SONO_OUTPUT_WAVWRITER_NRT},
        {"Sono NoSound Output", SONO_OUTPUT_NOSOUND},
        {"Sono NoSound Output - Non real-time", SONO_OUTPUT_NOSOUND_NRT},
    };
    EXPECT_EQ(SonoTestOfferedOutputs(s), expected);
    ASSERT_EQ(s->SetOutput(SONO_OUTPUT_ASIO), SONO_RESULT_OK);
    int32_t count = -1;
    ASSERT_EQ(s->GetNumDrivers(&count), SONO_RESULT_OK);
    EXPECT_EQ(count, 0);

    // Chosen by type, DirectSound lists the system's drivers.
    DSoundSetRuntime(nullptr);
    const SonoWinDSoundFacts facts = SonoWinReadDSound();
    ASSERT_TRUE(facts.created) << "the test command gives the system an endpoint";
    ASSERT_EQ(s->SetOutput(SONO_OUTPUT_DSOUND), SONO_RESULT_OK);
    EXPECT_STREQ(s->output->description.name, "Sono DirectSound Output");
    ASSERT_EQ(s->GetNumDrivers(&count), SONO_RESULT_OK);
    ASSERT_EQ(count, int32_t(facts.drivers.size()));
    char name[256] = {};
    ASSERT_EQ(s->GetDriverName(0, name, sizeof(name), nullptr), SONO_RESULT_OK);
    EXPECT_EQ(name, facts.drivers[0]);
}

}  // namespace

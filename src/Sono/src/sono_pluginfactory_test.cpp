/*
 * Exercises the plug-in factory and the tables and helpers declared with it. Tests on the factory
 * fixture get an empty factory of their own, register descriptions and read them back, then
 * release whatever is left. Others compare the built-in tables with a fixed list, check that a
 * system registers the outputs that have builders in that same order, and check the default wave
 * format call and the ring lock on plain local data.
 */
#include "Sono/src/sono_pluginfactory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Sono/src/sono_output.h"
#include "Sono/src/sono_output_software.h"
#include "Sono/src/testsupport/sonotestenv.h"

namespace {

// The factory is made with no system set, and TearDown expects Release to unload whatever a test
// registered, so a test must not release it itself.
class SonoPluginFactoryTest : public SonoTest {
protected:
    void SetUp() override {
        SonoTest::SetUp();
        factory = SonoPluginFactoryCreate();
        ASSERT_NE(factory, nullptr);
    }
    void TearDown() override {
        EXPECT_EQ(factory->Release(), SONO_RESULT_OK);
        SonoTest::TearDown();
    }
    SonoPluginFactory *factory = nullptr;
};

TEST_F(SonoPluginFactoryTest, RegistrationKeepsOrderAndCopies) {
    int32_t count = -1;
    EXPECT_EQ(factory->GetNumDsps(&count), SONO_RESULT_OK);
    EXPECT_EQ(count, 0);
    SonoDspDescription echo{};
    strcpy(echo.name, "Sono Echo");
    echo.name[20] = 'x';  // past the terminator: not copied
    echo.type = 6;
    int32_t kind = -1, position = -1;
    ASSERT_EQ(factory->RegisterDsp(&echo, &kind, &position), SONO_RESULT_OK);
    EXPECT_EQ(kind, SONO_PLUGIN_DSP);
    EXPECT_EQ(position, 0);
    // Changing the caller's record after registration must not reach the first copy; registering
    // it again adds a second entry rather than replacing one.
    echo.type = 99;
    ASSERT_EQ(factory->RegisterDsp(&echo, nullptr, &position), SONO_RESULT_OK);
    EXPECT_EQ(position, 1);
    EXPECT_EQ(factory->GetNumDsps(&count), SONO_RESULT_OK);
    EXPECT_EQ(count, 2);

    SonoDspDescription *got = nullptr;
    ASSERT_EQ(factory->GetDsp(0, &got), SONO_RESULT_OK);
    EXPECT_NE(got, &echo);
    EXPECT_STREQ(got->name, "Sono Echo");
    EXPECT_EQ(got->name[20], 0);
    EXPECT_EQ(got->type, 6);
    ASSERT_EQ(factory->GetDsp(1, &got), SONO_RESULT_OK);
    EXPECT_EQ(got->type, 99);
    // Two entries make 2 the first missing position, and got, still set from the call before, must
    // come back null.
    EXPECT_EQ(factory->GetDsp(2, &got), SONO_RESULT_PLUGIN_MISSING);
    EXPECT_EQ(got, nullptr);
    EXPECT_EQ(factory->GetDsp(0, nullptr), SONO_RESULT_BAD_ARGUMENT);

    SonoCodecDescription codec{};
    codec.name = "Sono Raw Codec";
    codec.type = 16;
    EXPECT_EQ(factory->RegisterCodec(&codec, &kind, &position), SONO_RESULT_OK);
    EXPECT_EQ(kind, SONO_PLUGIN_CODEC);
    EXPECT_EQ(factory->RegisterCodec(nullptr, &kind, &position), SONO_RESULT_BAD_ARGUMENT);
    EXPECT_EQ(factory->RegisterOutput(SonoSoftwareOutputGetDescription(), &kind, &position), SONO_RESULT_OK);
    EXPECT_EQ(kind, SONO_PLUGIN_OUTPUT);

    // Kind 3 names no list and is refused whatever the position; position 5 in a list of two is
    // missing.
    EXPECT_EQ(factory->Unload(3, 0), SONO_RESULT_BAD_ARGUMENT);
    EXPECT_EQ(factory->Unload(SONO_PLUGIN_DSP, 5), SONO_RESULT_PLUGIN_MISSING);
    EXPECT_EQ(factory->Unload(SONO_PLUGIN_DSP, 0), SONO_RESULT_OK);
    ASSERT_EQ(factory->GetDsp(0, &got), SONO_RESULT_OK);
    EXPECT_EQ(got->type, 99);
}

TEST_F(SonoPluginFactoryTest, PluginPathLimit) {
    // 255 characters and the terminator fill pluginPath's 256 bytes exactly; one more character is
    // refused.
    std::string path(255, 'p');
    EXPECT_EQ(factory->SetPluginPath(path.c_str()), SONO_RESULT_OK);
    EXPECT_EQ(factory->pluginPath, path);
    path += 'p';
    EXPECT_EQ(factory->SetPluginPath(path.c_str()), SONO_RESULT_BAD_ARGUMENT);
    EXPECT_EQ(factory->SetPluginPath(nullptr), SONO_RESULT_BAD_ARGUMENT);
}

TEST_F(SonoPluginFactoryTest, DspCategoriesAreCheckedFirst) {
    SonoDspDescription d{};
    DspUnit *unit = nullptr;
    struct Case {
        int32_t category;
        SonoResult result;
    } cases[] = {{1, SONO_RESULT_UNSUPPORTED_FORMAT}, {2, SONO_RESULT_UNSUPPORTED_FORMAT},
                 {3, SONO_RESULT_UNSUPPORTED_FORMAT}, {9, SONO_RESULT_BAD_ARGUMENT},
                 {-1, SONO_RESULT_BAD_ARGUMENT}};
    for (const Case &c : cases) {
        d.category = c.category;
        EXPECT_EQ(factory->CreateDsp(&d, &unit), c.result) << c.category;
    }
    // A plain unit needs a system with a software mixer.
    d.category = 0;
    // With no system set the factory passes a null graph, and the refusal must leave unit null.
    EXPECT_EQ(factory->CreateDsp(&d, &unit), SONO_RESULT_NEEDS_SOFTWARE);
    EXPECT_EQ(unit, nullptr);
    EXPECT_EQ(factory->CreateDsp(nullptr, &unit), SONO_RESULT_BAD_ARGUMENT);
    EXPECT_EQ(factory->CreateDsp(&d, nullptr), SONO_RESULT_BAD_ARGUMENT);
}

TEST_F(SonoPluginFactoryTest, CreatedOutputCopiesItsDescription) {
    SonoOutput *output = nullptr;
    EXPECT_EQ(factory->CreateOutput(nullptr, &output), SONO_RESULT_BAD_ARGUMENT);
    ASSERT_EQ(factory->CreateOutput(SonoSoftwareOutputGetDescription(), &output), SONO_RESULT_OK);
    EXPECT_STREQ(output->description.name, "Sono Software Output");
    EXPECT_EQ(output->description.version, 0x00010100u);
    // The state points back to its output, so a callback given only the state can find the object.
    EXPECT_EQ(output->state.instance, output);
    EXPECT_EQ(output->state.readFromMixer, SonoOutputMixerRead);
    int32_t max = 0;
    EXPECT_EQ(output->description.getSampleMaxChannels(&output->state, 0, 2, &max), SONO_RESULT_OK);
    EXPECT_EQ(max, 16);
    // The factory keeps no record of outputs it creates, so the caller releases them.
    output->Release();
}

TEST(SonoPluginDefaults, DefaultWaveFormatIndexes) {
    SonoWaveFormat formats[3] = {};
    formats[0].channels = 1;
    formats[2].channels = 6;
    SonoCodecState state{};
    SonoWaveFormat out{};
    // waveFormats is still null, and that is answered before the index is looked at.
    EXPECT_EQ(SonoDefaultGetWaveFormat(&state, 0, &out), SONO_RESULT_INTERNAL);
    state.waveFormats = formats;
    EXPECT_EQ(SonoDefaultGetWaveFormat(&state, 0, &out), SONO_RESULT_OK);
    EXPECT_EQ(out.channels, 1);
    // subSoundCount is 0 here, so index 0 is the only valid one.
    EXPECT_EQ(SonoDefaultGetWaveFormat(&state, 1, &out), SONO_RESULT_BAD_ARGUMENT);
    EXPECT_EQ(SonoDefaultGetWaveFormat(&state, -1, &out), SONO_RESULT_BAD_ARGUMENT);
    // A count of 3 allows indexes 0 to 2, so 3 is the first refused.
    state.subSoundCount = 3;
    EXPECT_EQ(SonoDefaultGetWaveFormat(&state, 2, &out), SONO_RESULT_OK);
    EXPECT_EQ(out.channels, 6);
    EXPECT_EQ(SonoDefaultGetWaveFormat(&state, 3, &out), SONO_RESULT_BAD_ARGUMENT);
}

// The platform's outputs, then the plug-ins every platform has: the order a
// system registers them in.
std::vector<SonoBuiltinPlugin> AllBuiltins() {
    std::vector<SonoBuiltinPlugin> all(g_sonoPlatformOutputs, g_sonoPlatformOutputs + g_sonoPlatformOutputCount);
    all.insert(all.end(), g_sonoBuiltinPlugins, g_sonoBuiltinPlugins + g_sonoBuiltinPluginCount);
    return all;
}

// Order, names and types are all pinned: adding, moving or renaming a built-in means changing this
// list too. Entries with a null builder count as well.
TEST(SonoPluginDefaults, BuiltInRegistrationOrder) {
    struct Expected {
        int32_t kind;
        const char *name;
        int32_t type;
    } expected[] = {
        {SONO_PLUGIN_OUTPUT, "Sono DirectSound Output", 6},
        {SONO_PLUGIN_OUTPUT, "Sono WinMM Output", 7},
        {SONO_PLUGIN_OUTPUT, "Sono WASAPI Output", 9},
        {SONO_PLUGIN_OUTPUT, "Sono ASIO Output", 10},
        {SONO_PLUGIN_OUTPUT, "Sono OpenAL Output", 8},
        {SONO_PLUGIN_OUTPUT, "Sono WavWriter Output - Non real-time", 5},
        {SONO_PLUGIN_OUTPUT, "Sono NoSound Output", 2},
        {SONO_PLUGIN_OUTPUT, "Sono NoSound Output - Non real-time", 4},
        {SONO_PLUGIN_CODEC, "Sono Tag Reader Codec", 1000},
        {SONO_PLUGIN_CODEC, "Sono Wav Codec", 20},
        {SONO_PLUGIN_CODEC, "Sono Raw Codec", 16},
        {SONO_PLUGIN_DSP, "Sono Oscillator", 2},
        {SONO_PLUGIN_DSP, "Sono Lowpass", 3},
        {SONO_PLUGIN_DSP, "Sono IT Lowpass", 4},
        {SONO_PLUGIN_DSP, "Sono Lowpass Simple", 19},
        {SONO_PLUGIN_DSP, "Sono Highpass", 5},
        {SONO_PLUGIN_DSP, "Sono Echo", 6},
        {SONO_PLUGIN_DSP, "Sono Flange", 7},
        {SONO_PLUGIN_DSP, "Sono Distortion", 8},
        {SONO_PLUGIN_DSP, "Sono Normalize", 9},
        {SONO_PLUGIN_DSP, "Sono ParamEQ", 10},
        {SONO_PLUGIN_DSP, "Sono Pitch Shifter", 11},
        {SONO_PLUGIN_DSP, "Sono Chorus", 12},
        {SONO_PLUGIN_DSP, "Sono Reverb", 13},
        {SONO_PLUGIN_DSP, "Sono IT Echo", 16},
        {SONO_PLUGIN_DSP, "Sono Compressor", 17},
        {SONO_PLUGIN_DSP, "SFX Reverb", 18},
        {SONO_PLUGIN_CODEC, "Sono User Reader Codec", 19},
    };
    const std::vector<SonoBuiltinPlugin> all = AllBuiltins();
    // An assert, because the loop indexes expected by the size of all.
    ASSERT_EQ(all.size(), sizeof(expected) / sizeof(expected[0]));
    for (size_t i = 0; i < all.size(); ++i) {
        const SonoBuiltinPlugin &p = all[i];
        EXPECT_EQ(p.kind, expected[i].kind) << i;
        EXPECT_STREQ(p.name, expected[i].name) << i;
        EXPECT_EQ(p.type, expected[i].type) << i;
        // A builder gives the description the table names.
        if (p.build && p.kind == SONO_PLUGIN_OUTPUT) {
            auto *d = static_cast<const SonoOutputDescription *>(p.build());
            EXPECT_STREQ(d->name, p.name);
            EXPECT_EQ(d->outputType, p.type);
        }
    }
    // Which platform outputs have a builder is each platform's (sono_output_list_test).
}

TEST_F(SonoTest, SystemRegistersTheAvailableBuiltInsInOrder) {
    SonoSystem *s = Object(Create());
    ASSERT_EQ(s->SetUpPlugins(), SONO_RESULT_OK);
    int32_t outputs = 0;
    s->pluginFactory->GetNumOutputs(&outputs);
    int32_t position = 0;
    for (const SonoBuiltinPlugin &p : AllBuiltins()) {
        // Entries without a builder are skipped and take no position, so position moves on only
        // for outputs that should be registered.
        if (!p.build || p.kind != SONO_PLUGIN_OUTPUT)
            continue;
        SonoOutputDescription *d = nullptr;
        ASSERT_EQ(s->pluginFactory->GetOutput(position++, &d), SONO_RESULT_OK);
        EXPECT_STREQ(d->name, p.name);
    }
    // Equal counts rule out extra outputs behind the ones compared.
    EXPECT_EQ(position, outputs);
    // A second set-up registers nothing more.
    ASSERT_EQ(s->SetUpPlugins(), SONO_RESULT_OK);
    int32_t again = 0;
    s->pluginFactory->GetNumOutputs(&again);
    EXPECT_EQ(again, outputs);
}

TEST(SonoRingLock, OffsetsPastTheRingAreRefusedOrWrapped) {
    uint8_t ring[16] = {};
    struct Case {
        bool wrapped;
        // A length of 0xFFFFFFFF at offset 15 is first cut to 16, then split into 1 and 15, with
        // no sum of offset and length that could overflow.
        uint32_t ringBytes, offset, length;
        SonoResult result;
        // at is the offset expected for p1, used only on success. For 8 bytes at 12 of 16, l1 is 4
        // up to the end and l2 is 4 from the start.
        uint32_t at, l1, l2;
    } const cases[] = {
        {false, 16, 4, 8, SONO_RESULT_OK, 4, 8, 0},
        {false, 16, 12, 8, SONO_RESULT_OK, 12, 4, 4},
        {false, 16, 0, 100, SONO_RESULT_OK, 0, 16, 0},   // cut to the ring
        {false, 16, 15, 0xFFFFFFFF, SONO_RESULT_OK, 15, 1, 15},
        {false, 16, 16, 4, SONO_RESULT_BAD_ARGUMENT, 0, 0, 0},
        {false, 16, 0xFFFFFFF0, 32, SONO_RESULT_BAD_ARGUMENT, 0, 0, 0},
        {false, 0, 0, 4, SONO_RESULT_NOT_INITIALISED, 0, 0, 0},
        {true, 16, 16 * 3 + 12, 8, SONO_RESULT_OK, 12, 4, 4},
        {true, 16, 0xFFFFFFFF, 2, SONO_RESULT_OK, 15, 1, 1},
        {true, 0, 5, 4, SONO_RESULT_NOT_INITIALISED, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.wrapped << " " << c.offset << "+" << c.length);
        // Starting from non-null pointers and lengths of 99 shows that a refused lock clears all
        // four.
        void *p1 = ring, *p2 = ring;
        uint32_t l1 = 99, l2 = 99;
        // The wrapped form takes the offset modulo the ring size, so 60 becomes 12 and 0xFFFFFFFF
        // becomes 15; a size of 0 skips the modulo and is reported as not initialised.
        const SonoResult r = c.wrapped ? SonoRingLockWrapped(ring, c.ringBytes, c.offset, c.length, &p1, &p2, &l1, &l2)
                                       : SonoRingLock(ring, c.ringBytes, c.offset, c.length, &p1, &p2, &l1, &l2);
        EXPECT_EQ(r, c.result);
        EXPECT_EQ(l1, c.l1);
        EXPECT_EQ(l2, c.l2);
        EXPECT_EQ(p1, r == SONO_RESULT_OK ? static_cast<void *>(ring + c.at) : nullptr);
        // p2 is set only when the lock runs over the end, and it is then the ring's start.
        EXPECT_EQ(p2, c.l2 ? static_cast<void *>(ring) : nullptr);
    }
}

}  // namespace

/*
 * Checks the built-in effects as a group by walking the plug-in table, so a newly registered
 * effect is covered without a new test. The first three tests create every registered effect and
 * compare its names, defaults, limits and block handling with its own description. The last one
 * mixes a small graph and measures the tone that comes out. The fixture's helpers create the
 * units, set and get parameters and run blocks.
 */
#include "Sono/src/dspeffect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "Sono/src/dspfilter.h"
#include "Sono/src/dsposcillator.h"
#include "Sono/src/dspsfxreverb.h"
#include "Sono/src/sono_pluginfactory.h"
#include "Sono/src/testsupport/dspeffecttest.h"

namespace {

constexpr int kRate = 48000;

class EffectUnitsTest : public dsptest::EffectTest {
  protected:
    // Every built-in effect the system registers.
    static std::vector<const DspDescription *> Registered() {
        std::vector<const DspDescription *> out;
        for (int32_t i = 0; i < g_sonoBuiltinPluginCount; ++i) {
            const SonoBuiltinPlugin &p = g_sonoBuiltinPlugins[i];
            // Entries of another kind, or without a build function, are skipped; the next test
            // must skip by the same condition to stay in step.
            if (p.kind == SONO_PLUGIN_DSP && p.build)
                out.push_back(static_cast<const DspDescription *>(p.build()));
        }
        return out;
    }
};

TEST_F(EffectUnitsTest, RegisteredDescriptionsNameTheirTypeAndCreate) {
    const auto all = Registered();
    ASSERT_FALSE(all.empty());
    // Walks the plug-in table alongside the filtered list, so each description is compared with
    // the entry that built it.
    int32_t at = 0;
    for (const DspDescription *d : all) {
        while (g_sonoBuiltinPlugins[at].kind != SONO_PLUGIN_DSP || !g_sonoBuiltinPlugins[at].build)
            ++at;
        EXPECT_STREQ(d->name, g_sonoBuiltinPlugins[at].name);
        EXPECT_EQ(d->type, g_sonoBuiltinPlugins[at].type) << d->name;
        EXPECT_EQ(d->version, DSP_VERSION);
        EXPECT_EQ(d->category, DSP_CATEGORY_EFFECT);
        ++at;
        DspUnit *u = Effect(d);
        ASSERT_NE(u, nullptr) << d->name;
        int count = 0;
        EXPECT_EQ(DspUnitGetNumParameters(u, &count), SONO_RESULT_OK);
        for (int i = 0; i < count; ++i) {
            std::string text;
            const float v = Get(u, i, &text);
            EXPECT_FALSE(text.empty()) << d->name << " " << i;
            // Defaults as the table gives them.
            EXPECT_FLOAT_EQ(v, d->paramDesc[i].defaultValue) << d->name << " " << d->paramDesc[i].name;
        }
    }
}

TEST_F(EffectUnitsTest, ParametersPastTheirLimitsAreClamped) {
    for (const DspDescription *d : Registered()) {
        DspUnit *u = Effect(d);
        // The room reverb reports what it applied, which happens at its next block.
        auto applied = [&](int i) {
            if (d->type == SONO_DSP_TYPE_SFXREVERB)
                Process(u, std::vector<float>(2 * 16, 0.0f), 2);
            return Get(u, i);
        };
        // Every limit is overshot by 1000 on both sides, and the value read back must be the limit
        // itself.
        for (int i = 0; i < d->numParameters; ++i) {
            const DspParameterDesc &p = d->paramDesc[i];
            // Parameter 2 of the type 11 unit reads back 4 whatever is set, so both limits expect
            // 4.
            const bool fixedOverlap = d->type == 11 && i == 2;
            Set(u, i, p.min - 1000.0f);
            EXPECT_FLOAT_EQ(applied(i), fixedOverlap ? 4.0f : p.min) << d->name << " " << p.name;
            Set(u, i, p.max + 1000.0f);
            EXPECT_FLOAT_EQ(applied(i), fixedOverlap ? 4.0f : p.max) << d->name << " " << p.name;
            // Back to the default, so that one parameter's extreme does not affect the checks on
            // the next.
            Set(u, i, p.defaultValue);
        }
        // The parameter count is itself the first index out of range.
        EXPECT_EQ(DspUnitSetParameter(u, d->numParameters, 1.0f), SONO_RESULT_BAD_ARGUMENT) << d->name;
    }
}

TEST_F(EffectUnitsTest, NullInputWritesNothingAndWideBlocksPassBeyondTheState) {
    for (const DspDescription *d : Registered()) {
        DspUnit *u = Effect(d);
        // The block needs 16 * 2 = 32 samples; the other 32 would show a write past its end.
        std::vector<float> out(64, 3.0f);
        EXPECT_EQ(d->read(&u->state, nullptr, out.data(), 16, 2, 2), SONO_RESULT_OK) << d->name;
        for (float v : out)
            ASSERT_EQ(v, 3.0f) << d->name;
        // Units with a fixed channel count do not take the 18-channel block.
        if (d->channels)
            continue;
        // Eighteen channels: more than any unit keeps state for.
        const auto in = Sine(440, kRate, 2048, 18, 0.3f);
        const auto wide = Process(u, in, 18);
        // Channels 0 to 15 may be altered by the effect; 16 and 17 must match the input exactly.
        for (size_t i = 0; i < wide.size(); i += 18) {
            ASSERT_EQ(wide[i + 16], in[i + 16]) << d->name;
            ASSERT_EQ(wide[i + 17], in[i + 17]) << d->name;
        }
    }
}

TEST_F(EffectUnitsTest, UnitsWorkInsideTheGraph) {
    // oscillator -> low-pass -> sound card, mixed as the system mixes.
    DspDescription card = dsptest::Description("Sono SoundCard Unit", DSP_CATEGORY_SOUNDCARD, 2);
    card.sampleFormat = SONO_FORMAT_FLOAT;
    DspUnit *root = Unit(card);
    DspUnit *lp = Effect(SonoDspLowpassGetDescription());
    DspUnit *osc = Effect(SonoDspOscillatorGetDescription());
    ASSERT_EQ(DspUnitSetParameter(osc, 1, 750.0f), SONO_RESULT_OK);
    // The cutoff lies far above the 750 Hz tone, so the filter should let it through.
    ASSERT_EQ(DspUnitSetParameter(lp, 0, 10000.0f), SONO_RESULT_OK);
    Connect(root, lp);
    Connect(lp, osc);
    std::vector<float> all;
    // Eight passes of 1024 frames; at 48000 Hz a 750 Hz cycle takes 64 frames, so each block holds
    // 16 whole cycles.
    for (int block = 0; block < 8; ++block) {
        const auto b = Mix(root, 1024, 2);
        all.insert(all.end(), b.begin(), b.end());
    }
    const double left = Magnitude(all, 0, 2, 2048, 750, kRate);
    // The tone must be present, equal on both sides, and nearly absent at half its frequency.
    EXPECT_GT(left, 0.5);
    EXPECT_NEAR(Magnitude(all, 1, 2, 2048, 750, kRate), left, 1e-6);
    EXPECT_LT(Magnitude(all, 0, 2, 2048, 375, kRate), 0.01);
}

}  // namespace

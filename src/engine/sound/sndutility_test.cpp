/*
 * Checks the conversion between linear volume and attenuation, the volume ramps and the sound
 * categories against fixed numbers. The volume and ramp tests need no engine state: they drive a
 * local ramp with made-up millisecond times. The category tests run on the shared sound fixture,
 * which feeds them category files and keeps the log they search. They follow a category from its
 * file section through its id to the limit that headroom, solo and mute leave it.
 */
#include "engine/sound/sndutility.h"

#include "engine/sound/sndint.h"
#include "engine/sound/testsupport/sndtestenv.h"

namespace {
TEST(SndVolume, KnownConversions) {
    // Attenuation is in hundredths of a decibel, 2000 * log10(volume): 0.5 gives -602.06 and 0.8
    // gives -193.8, both cut toward zero. 0.005 would come to about -4602 but is expected at the
    // -10000 floor.
    struct Case {
        float volume;
        int32_t attenuation;
    } cases[] = {{0.8f, -193}, {0.5f, -602}, {1.0f, 0}, {0.005f, -10000}, {0.0f, -10000}, {0.01f, -4000}};
    for (const Case &c : cases)
        EXPECT_EQ(SndVolumeToAttenuation(c.volume), c.attenuation) << c.volume;
    EXPECT_NEAR(SndAttenuationToVolume(-602), 0.5f, 0.001f);
}

TEST(SndRamp, StepsTowardTargetWithMasterAppliedOnce) {
    SndTypeRamp r;
    SndRampReset(&r);
    // A duration of 0 has to reach its target on the first step, even at the very time it started,
    // and leave the ramp inactive.
    SndRampStart(&r, 0.2f, 0, 100);
    SndRampStep(&r, 100);
    EXPECT_EQ(r.attenuation, SndVolumeToAttenuation(0.2f));
    EXPECT_EQ(r.active, 0u);

    SndRampReset(&r);
    SndRampSetMaster(&r, 0.5f);
    SndRampStart(&r, 1.0f, 0, 0);
    SndRampStep(&r, 0);
    EXPECT_EQ(r.attenuation, -602);

    // A fade from 1.0 to 0.2 half-way sits at 0.6.
    SndRampReset(&r);
    SndRampStart(&r, 0.2f, 1000, 0);
    SndRampStep(&r, 500);
    EXPECT_EQ(r.attenuation, SndVolumeToAttenuation(0.6f));
    EXPECT_EQ(r.active, 1u);

    // With master 0.5 a fade from full toward 0.5 starts at 0.5 (the master
    // once), not at 0.25.
    SndRampReset(&r);
    SndRampSetMaster(&r, 0.5f);
    SndRampStep(&r, 0);
    SndRampStart(&r, 0.5f, 1000, 0);
    SndRampStep(&r, 1);
    EXPECT_NEAR(SndAttenuationToVolume(r.attenuation), 0.5f, 0.01f);
    // At the end the target and the master multiply: 0.5 * 0.5 = 0.25.
    SndRampStep(&r, 1000);
    EXPECT_EQ(r.attenuation, SndVolumeToAttenuation(0.25f));
}

TEST(SndCategoryId, KnownNames) {
    struct Case {
        const char16_t *name;
        uint32_t id;
    } cases[] = {{u"music", 0x300A2B5B}, {u"default", 0xD2FA8D3F}};
    for (const Case &c : cases)
        EXPECT_EQ(SndCategoryNameToId(c.name), c.id);
    // Seven letters allow 26^7, about 8.0 billion names, against 4.3 billion 32-bit ids, so
    // different names can share an id; these two do.
    EXPECT_EQ(SndCategoryNameToId(u"ja"), SndCategoryNameToId(u"ka"));
}

class SndCategories : public SndTest {};

TEST_F(SndCategories, LoadsSectionsAndSkipsLongNames) {
    LoadCategories({{u"voice", {{u"Volume", -300}, {u"MaxSounds", 6}, {u"MinSounds", 2}, {u"SoundType", 4},
                                {u"3DMode", 1}}},
                    {u"eightchr", {{u"MaxSounds", 3}}},
                    {u"sevench", {{u"MaxSounds", 5}}},
                    {u"badtype", {{u"SoundType", 9}}}});
    EXPECT_TRUE(Logged(u"Category name 'eightchr' is longer than seven characters"));
    CSndCategory *voice = SndCategoryFind(SndCategoryNameToId(u"voice"));
    EXPECT_EQ(voice->volume, -300);
    // The section sets no effects level, so this is the default.
    EXPECT_EQ(voice->effects, -10000);
    EXPECT_EQ(voice->limit, 6u);
    EXPECT_EQ(voice->soundType, 4u);
    EXPECT_EQ(voice->mode3d, 1u);
    EXPECT_STREQ(voice->name, "voice");
    EXPECT_EQ(SndCategoryFind(SndCategoryNameToId(u"sevench"))->limit, 5u);
    EXPECT_EQ(SndCategoryFind(SndCategoryNameToId(u"badtype"))->soundType, 0u);
    // An id no category has plays in the default category.
    EXPECT_EQ(SndCategoryFind(0x12345678)->id, SND_CATEGORY_DEFAULT);
}

TEST_F(SndCategories, LimitsFollowHeadroomSoloAndMute) {
    LoadCategories({{u"a", {{u"MinSounds", 4}, {u"MaxSounds", 8}}}, {u"b", {{u"Mute", 1}}}});
    CSndCategory *a = SndCategoryFind(SndCategoryNameToId(u"a"));
    EXPECT_EQ(a->limit, 8u);
    // The limit moves between minimum and maximum with the headroom: 4 + (8 - 4) * 0.75 = 7. A
    // difference of one is ignored, while 0.5 gives 6, two away, and is taken.
    SndCategoryUpdateLimit(a, 0.75f);  // 7 against 8 stays
    EXPECT_EQ(a->limit, 8u);
    SndCategoryUpdateLimit(a, 0.5f);
    EXPECT_EQ(a->limit, 6u);
    EXPECT_EQ(SndCategoryFind(SndCategoryNameToId(u"b"))->limit, 0u);

    LoadCategories({{u"solo", {{u"Solo", 1}}}});
    Start();
    Frame();
    EXPECT_EQ(a->limit, 0u);
    EXPECT_EQ(SndCategoryFind(SndCategoryNameToId(u"solo"))->limit, 8u);
}

TEST_F(SndCategories, MissingOrDamagedFileGivesDefaultLimits) {
    char16_t path[3];
    // 175192 is 0x02ac58, the number the log line shows.
    BuildArchiveFilePath(175192, path);
    SndLoadCategories(path);
    EXPECT_TRUE(Logged(u"Failed to load category init file 0x02ac58"));
    CSndCategory *c = SndCategoryFindOrCreate(0x30000001);
    EXPECT_EQ(c->minSounds, 4u);
    EXPECT_EQ(c->maxSounds, 12u);
    EXPECT_EQ(c->limit, 8u);
    // A truncated file loads what it holds and never ends the process.
    SndBytes file = SndFixtureCategoryFile({{u"abc", {{u"MaxSounds", 3}}}});
    file.resize(file.size() - 5);
    SndCategoriesDestroyAll();
    SndLoadCategories(Put(175192, file).c_str());
    EXPECT_NE(SndCategoryFind(SndCategoryNameToId(u"abc")), nullptr);
}
}  // namespace

/*
 * Plays agent sounds into a recording device and checks which files were started, with which flags
 * and where. The fixture brings up the sound manager before the agent sounds and seeds the random
 * generator, so the tests that draw at random repeat exactly. A test first registers the files it
 * expects, then calls a play function and collects the recorded sounds with Take or TakeFiles.
 * Moving the trigger clock controls the crowd window, and small sound scripts copy their variables
 * to global ones where the test can read them.
 */
#include "agentview/avsound.h"

#include <gtest/gtest.h>

#include <set>

#include "agentview/avtrigger.h"
#include "agentview/testsupport/avtestsound.h"
#include "agentview/testsupport/avtestview.h"
#include "base/rtl/rtlrand.h"
#include "engine/sound/sndmain.h"
#include "engine/sound/testsupport/sndtestdata.h"

namespace {

// Keeps only the bits that avsound.cpp chooses. Recorded flags can carry others, such as the
// distance scale bit, which would spoil an exact comparison.
constexpr uint32_t OUR_FLAGS = SND_FLAG_TYPE_MASK | SND_FLAG_NO_HANDLE | SND_FLAG_PRIORITY;

// Gives a table file the same text form as AvTestPlayed::file, so the two can be compared.
std::string Name(const AvSoundFile &f) {
    const char16_t name[3] = {char16_t(f.word[0]), char16_t(f.word[1]), 0};
    return AvTestSound::Name(name);
}

// The sound manager on a recording device, a model view at the origin when
// a test makes one, the trigger clock at 0.
class AvSoundTest : public AvCharModelTest {
protected:
    void SetUp() override {
        AvCharModelTest::SetUp();
        m_sound.Start();
        AvSoundInitialize();
        // A fixed seed gives each test the same draws, whatever ran before it.
        RandomSeed(7, 11);
    }
    // Undoes SetUp in reverse order.
    void TearDown() override {
        AvSoundShutdown();
        m_sound.Stop();
        AvCharModelTest::TearDown();
    }
    void Put(const AvSoundFile &f) { m_sound.Put(f.word[0], f.word[1]); }
    // A character model listing the sounds under their keys.
    HModel Model(uint32_t fileId, const std::vector<std::pair<uint32_t, std::u16string>> &sounds) {
        AvTestChar c;
        c.sounds = sounds;
        // Listing a name in the model is not enough: its file is also registered with the test
        // sound data, so that it can be played.
        for (const auto &[key, name] : sounds)
            m_sound.Put(name.c_str());
        const float origin[3] = {0, 0, 0};
        return MakeView(fileId + 1, PutChar(c, fileId), origin)->m_model;
    }

    AvTestSound m_sound;
    // Three different values, one of them negative, so that swapped axes or a lost sign would
    // show.
    const float m_at[3] = {30, -40, 5};
};

TEST_F(AvSoundTest, ImpactsOfAClassPlayTheirMaterialsFileWithAHandle) {
    // Classes 1, 4, 5 and 7 have a file per material. Classes 8, 11 and 14 are there for the
    // default file, which ignores the bit.
    const struct {
        uint32_t impactClass, bit;
        const char *file;
    } cases[] = {
        {1, 0x1, "39C6/0101"},   {1, 0x200, "39DE/0101"}, {4, 0x10, "AFA7/0102"},  {7, 0x100, "AFD7/0102"},
        {5, 0x80, "2736/0103"},  {8, 0x4, "B6F1/0101"},   {11, 0x80, "A6D9/0101"}, {14, 0x1, "B6F3/0101"},
    };
    for (const auto &c : cases) {
        const AvSoundFile *f = AvImpactFile(c.impactClass, c.bit);
        // The same order of lookup as in AvPlayImpactSound: the table row first, then the default
        // of the class.
        if (!f)
            f = AvImpactDefaultFile(c.impactClass);
        ASSERT_NE(f, nullptr);
        Put(*f);
    }
    for (const auto &c : cases) {
        for (bool controlled : {false, true}) {
            AvPlayImpactSound(nullptr, c.impactClass, c.bit, m_at, 2.0f, true, false, controlled);
            // Thirteen seconds is past the 12-second limit, so each impact starts a new window and
            // the total stays at 1.
            TriggerAdvance(13.0f);  // no crowd
            const std::vector<AvTestPlayed> played = m_sound.Take();
            ASSERT_EQ(played.size(), 1u) << c.impactClass << " " << c.bit;
            EXPECT_EQ(played[0].file, c.file);
            // The missing 0x40 shows that the sound was started with a handle; 0x2000 is the
            // priority of the controlled agent.
            EXPECT_EQ(played[0].flags & OUR_FLAGS, controlled ? 0x2001u : 0x01u);
            EXPECT_TRUE(played[0].flags & SND_FLAG_DISTANCE_SCALE);
            EXPECT_EQ(played[0].position.x, 30.0f);
            EXPECT_EQ(played[0].position.y, -40.0f);
            EXPECT_EQ(played[0].position.z, 5.0f);
        }
    }
    // Detached and released: nothing is left to the caller.
    EXPECT_EQ(SndGetStat(0), 0u);
}

// Three bits are set, so each impact draws one of three files. Over 40 impacts the chance of
// missing a given file is (2/3)^40, about one in ten million, so the set seen should be complete.
TEST_F(AvSoundTest, SeveralMaterialsChooseOneAtRandomAndNoneIsDropped) {
    const std::set<std::string> files = {"33E5/0101", "3406/0101", "AF6D/0102"};
    for (uint32_t bit : {0x1u, 0x8u, 0x100u})
        Put(*AvImpactFile(2, bit));
    std::set<std::string> seen;
    for (int i = 0; i < 40; ++i) {
        AvPlayImpactSound(nullptr, 2, 0x1 | 0x8 | 0x100, m_at, 1.0f, false, false, false);
        TriggerAdvance(13.0f);
        for (const std::string &f : m_sound.TakeFiles()) {
            EXPECT_TRUE(files.count(f)) << f;
            seen.insert(f);
        }
    }
    EXPECT_EQ(seen, files);

    // Material bits come from model data: none is logged, not fatal.
    AvPlayImpactSound(nullptr, 2, 0, m_at, 1.0f, false, false, false);
    EXPECT_TRUE(m_sound.TakeFiles().empty());
    EXPECT_TRUE(Logged(u"without a struck material"));
}

// The clock stands still, so all impacts fall into one slot and the total only grows. The first
// fifteen reach 15, which is not more than the threshold, and the next one is the first allowed to
// draw.
TEST_F(AvSoundTest, TheSixteenthImpactInTheWindowFirstMayStartTheCrowd) {
    Put(*AvImpactFile(2, 0x8));
    Put(*AvImpactCrowdFile(2));
    const std::string crowd = Name(*AvImpactCrowdFile(2));
    for (int i = 0; i < 15; ++i)
        AvPlayImpactSound(nullptr, 2, 0x8, m_at, 1.0f, false, false, false);
    // The impacts' own sounds are expected here, so the test only rules out the crowd file.
    for (const std::string &f : m_sound.TakeFiles())
        EXPECT_NE(f, crowd);
    EXPECT_EQ(AvSoundCrowdTotal(), 15u);

    // From the sixteenth on, one in six on average: without a handle, at
    // the point with the distance scale.
    uint32_t crowds = 0;
    const int impacts = 600;
    for (int i = 0; i < impacts; ++i) {
        AvPlayImpactSound(nullptr, 2, 0x8, m_at, 1.0f, false, false, false);
        for (const AvTestPlayed &p : m_sound.Take())
            if (p.file == crowd) {
                ++crowds;
                // The crowd sound is started without a handle, 0x41, unlike the impact's own sound
                // with 0x01.
                EXPECT_EQ(p.flags & OUR_FLAGS, 0x41u);
                EXPECT_EQ(p.position.x, 30.0f);
            }
    }
    // 600 draws at one in six give about 100. The bounds lie more than four standard deviations
    // away, so they catch a wrong rate without depending on the exact seed.
    EXPECT_GT(crowds, 60u);
    EXPECT_LT(crowds, 140u);

    // A class without a crowd sound never starts one.
    Put(*AvImpactFile(1, 0x8));
    // The total is already far above the threshold, so what keeps the crowd silent is the empty
    // entry of class 1 alone.
    for (int i = 0; i < 30; ++i)
        AvPlayImpactSound(nullptr, 1, 0x8, m_at, 1.0f, false, false, false);
    for (const std::string &f : m_sound.TakeFiles())
        EXPECT_EQ(f, "39D3/0101");
}

TEST_F(AvSoundTest, TheCrowdWindowSlidesByItsSlotsAndClearsAfterTwelveSeconds) {
    Put(*AvImpactFile(1, 0x1));
    // The clock reads 0, 3, 6, 13.5 and 14.5. At 6 the window steps on by one slot, so its start
    // becomes 1.5 and the ten impacts go. At 13.5 exactly 12 seconds have passed since that start,
    // which is enough to clear. At 14.5 two more join the one from 13.5 in the same slot.
    const struct {
        float advance;  // before the impacts
        int impacts;
        uint32_t total;
    } steps[] = {
        {0.0f, 10, 10},  // slot 0
        {3.0f, 1, 11},   // slot 2
        {3.0f, 1, 2},    // six seconds in: slot 0 falls out
        {7.5f, 1, 1},    // twelve seconds after the window's start: cleared
        {1.0f, 2, 3},
    };
    for (const auto &s : steps) {
        TriggerAdvance(s.advance);
        for (int i = 0; i < s.impacts; ++i)
            AvPlayImpactSound(nullptr, 1, 0x1, m_at, 1.0f, false, false, false);
        EXPECT_EQ(AvSoundCrowdTotal(), s.total) << s.advance;
    }
    // The views restarted: the clock goes back and a new window begins.
    TriggerClockReset();
    AvPlayImpactSound(nullptr, 1, 0x1, m_at, 1.0f, false, false, false);
    // The clock is now behind the window's start of 13.5, and that alone makes CrowdCount start
    // over.
    EXPECT_EQ(AvSoundCrowdTotal(), 1u);
}

TEST_F(AvSoundTest, ClassZeroAsksTheAttackersModelFirst) {
    // Bit 0x8 (number 3): keys 0x32F8E42D, then 0x4C0EC2AB, then the fallback.
    const std::u16string first = u"\x7701\x0105", second = u"\x7702\x0105", fallback = u"\x7703\x0105";
    // Each model lacks the keys before the one it tests, so every step of the search is reached in
    // turn. The last model lists only an unrelated key and ends at the file for bit 0x8 in the row
    // of class 3.
    const struct {
        uint32_t fileId;
        std::vector<std::pair<uint32_t, std::u16string>> sounds;
        std::string file;
    } cases[] = {
        {0x7A01, {{AvImpactKey(3, 0), first}, {AvImpactKey(3, 1), second}}, "7701/0105"},
        {0x7A02, {{AvImpactKey(3, 1), second}, {AV_IMPACT_KEY_FALLBACK, fallback}}, "7702/0105"},
        {0x7A03, {{AV_IMPACT_KEY_FALLBACK, fallback}}, "7703/0105"},
        {0x7A04, {{0x1234, first}}, "3689/0101"},  // the table's class 3
    };
    // Only the last case plays this file; the others register theirs through Model.
    Put(*AvImpactFile(3, 0x8));
    for (const auto &c : cases) {
        HModel model = Model(c.fileId, c.sounds);
        AvPlayImpactSound(model, 0, 0x8, m_at, 1.0f, false, true, false);
        TriggerAdvance(13.0f);
        EXPECT_EQ(m_sound.TakeFiles(), std::vector<std::string>{c.file}) << c.fileId;
    }
}

TEST_F(AvSoundTest, GearRustlesByQualityAndTheFirstBitPresent) {
    for (uint32_t set = 0; set < 2; ++set)
        for (uint32_t i = 0; i < 4; ++i)
            Put(*AvGearFile(set, i));
    // The pairs of bits check the order 0x20, 0x2, 0x200, 0x40: 0x200 wins over 0x40 although 0x2
    // would win over both. Bits 0x8 and 0x1 are not gear bits, and set 2 does not exist.
    const struct {
        int quality;
        bool controlled;
        uint32_t set, flags;
        const char *file;  // null: silent
    } cases[] = {
        {2, false, 1, 0x20 | 0x2, "86EF/0103"},
        {2, false, 1, 0x2 | 0x40, "868C/0103"},
        {2, false, 0, 0x200 | 0x40, "86D9/0103"},
        {2, false, 0, 0x40, "86B8/0103"},
        {2, false, 0, 0x8 | 0x1, nullptr},
        {2, false, 2, 0x20, nullptr},
        {1, false, 0, 0x20, nullptr},  // others' gear needs quality 2
        {1, true, 0, 0x20, "86FA/0103"},
        {0, true, 0, 0x20, nullptr},
    };
    for (const auto &c : cases) {
        SndSetQuality(c.quality);
        AvPlayGearSound(c.set, c.flags, m_at, c.controlled);
        const std::vector<AvTestPlayed> played = m_sound.Take();
        if (!c.file) {
            EXPECT_TRUE(played.empty()) << c.quality << " " << c.set << " " << c.flags;
            continue;
        }
        ASSERT_EQ(played.size(), 1u) << c.quality << " " << c.set << " " << c.flags;
        EXPECT_EQ(played[0].file, c.file);
        // Gear is started without a handle, so 0x41, with 0x2000 added for the controlled agent.
        EXPECT_EQ(played[0].flags & OUR_FLAGS, c.controlled ? 0x2041u : 0x41u);
        EXPECT_EQ(played[0].position.y, -40.0f);
    }
}

TEST_F(AvSoundTest, FlightScriptedAndEffectSounds) {
    Put(AvFlightFile());
    Put(AvScriptedFile());
    // Each axis has its own length and one runs backwards, so the 0.9 is checked per axis.
    const float from[3] = {0, 0, 0}, to[3] = {100, -200, 50};
    AvPlayFlightSound(1.5f, from, to, true);
    std::vector<AvTestPlayed> played = m_sound.Take();
    ASSERT_EQ(played.size(), 1u);
    EXPECT_EQ(played[0].file, "9D39/0104");
    EXPECT_EQ(played[0].flags & OUR_FLAGS, 0x2001u);
    EXPECT_FLOAT_EQ(played[0].position.x, 90.0f);  // 0.9 of the way
    EXPECT_FLOAT_EQ(played[0].position.y, -180.0f);
    EXPECT_FLOAT_EQ(played[0].position.z, 45.0f);

    AvPlayScriptedSound(4, 0x48, 2, m_at, false);
    played = m_sound.Take();
    ASSERT_EQ(played.size(), 1u);
    EXPECT_EQ(played[0].file, "3E45/0104");
    EXPECT_EQ(played[0].flags & OUR_FLAGS, 0x01u);
    EXPECT_EQ(played[0].position.x, 30.0f);

    AvPlayEffectSound(0, m_at, false);  // no effect sound is shipped
    // The only entry of the effect table is empty, so the call returns without starting a sound.
    EXPECT_TRUE(m_sound.Take().empty());
    EXPECT_EQ(SndGetStat(0), 0u);
}

// Sound scripts that hand the variables the sound was given to global ones,
// once the sound has started.
TEST_F(AvSoundTest, ScriptVariablesReachTheSoundsScripts) {
    // Builds a script that waits and then, for each pair, copies the sound's own variable to a
    // global one. Keys are cast because Push is given signed values, and many keys have the top
    // bit set.
    auto copier = [](std::vector<std::pair<uint32_t, uint32_t>> keys) {
        CSndScriptAsm a;
        a.Push(50).Op(11);  // wait: the variables are set after the start
        for (const auto &[local, global] : keys)
            a.Push(int32_t(local)).Op(45).Push(int32_t(global)).Op(46);
        a.Op(10);
        return a.File();
    };
    // Two frames: the start, then the script's run after its wait.
    auto Run = [this] {
        m_sound.Take();
        m_sound.Take();
    };
    // These must name the same files as s_flightFile and s_scriptedFile, or the scripts below
    // would not be the ones played.
    const char16_t flight[] = u"\x9D39\x0104", scripted[] = u"\x3E45\x0104";
    m_sound.PutBytes(flight, copier({{AV_SNDVAR_FLIGHT_MS, 0x100}}));
    m_sound.PutBytes(scripted, copier({{AV_SNDVAR_SCRIPTED_A, 0x101},
                                       {AV_SNDVAR_SCRIPTED_B, 0x102},
                                       {AV_SNDVAR_SCRIPTED_C, 0x103}}));
    const float from[3] = {0, 0, 0}, to[3] = {100, 0, 0};
    // A script takes variables once its file is in the cache: the first
    // plays load them.
    AvPlayFlightSound(1, from, to, false);
    AvPlayScriptedSound(0, 0, 0, m_at, false);
    Run();
    // 1.22 seconds less 0.22 is 1000 ms. 0.25 leaves only 30 ms and 0 leaves -220, and both are
    // raised to 100.
    const struct {
        float seconds;
        int32_t ms;
    } flights[] = {{1.22f, 1000}, {0.25f, 100}, {0.0f, 100}};  // at least 100 ms
    for (const auto &f : flights) {
        // Reset before each flight, since the last two expect the same 100 and a value left over
        // from the one before would pass.
        SndSetVariable(0x100, -1);
        AvPlayFlightSound(f.seconds, from, to, false);
        Run();
        EXPECT_EQ(SndGetVariable(0x100), f.ms) << f.seconds;
    }
    AvPlayScriptedSound(4, 0x48, 2, m_at, false);
    Run();
    EXPECT_EQ(SndGetVariable(0x101), 4);
    EXPECT_EQ(SndGetVariable(0x102), 6);  // the highest bit of 0x48
    EXPECT_EQ(SndGetVariable(0x103), 2);

    // The impact's two flags, on a class whose file is a script.
    const AvSoundFile *file = AvImpactFile(6, 0x20);
    // The file is played by its class and bit, so the script has to be stored under the name the
    // table gives.
    const char16_t impact[] = {char16_t(file->word[0]), char16_t(file->word[1]), 0};
    m_sound.PutBytes(impact, copier({{AV_SNDVAR_IMPACT_HEAVY, 0x104}, {AV_SNDVAR_IMPACT_FATAL, 0x105}}));
    // Loads the script into the cache, as with the flight above; its variables are not checked.
    AvPlayImpactSound(nullptr, 6, 0x20, m_at, 1.0f, false, false, false);
    Run();
    // The case with neither flag comes last, when the global for the second flag still holds 1.
    // Its 0 shows that the script ran again and that flags do not carry over from one sound to the
    // next.
    const struct {
        bool a, b;
    } flags[] = {{true, false}, {false, true}, {false, false}};
    for (const auto &c : flags) {
        AvPlayImpactSound(nullptr, 6, 0x20, m_at, 1.0f, c.a, c.b, false);
        Run();
        EXPECT_EQ(SndGetVariable(0x104), int32_t(c.a)) << c.a << c.b;
        EXPECT_EQ(SndGetVariable(0x105), int32_t(c.b)) << c.a << c.b;
    }
}

TEST_F(AvSoundTest, FootstepsBySurfaceProfessionAndFoot) {
    const std::u16string left = u"\x7711\x0105", right = u"\x7712\x0105", first = u"\x7713\x0105",
                         last = u"\x7714\x0105";
    // Surface 3, profession 2, feet 0 and 1; the first and the last key.
    HModel model = Model(0x7A11, {{AvFootstepKey(40 + 2), left},
                                  {AvFootstepKey(40 + 3), right},
                                  {AvFootstepKey(0), first},
                                  {AvFootstepKey(239), last}});
    // Surface 3 and profession 2 give 40 + 2 + foot, so 42 and 43. Surface 12, profession 10, foot
    // 1 gives 220 + 18 + 1 = 239, the last key. Surface 3 with profession 3 gives 44, which the
    // model does not list.
    const struct {
        uint32_t foot, profession, surface;
        const char *file;
    } cases[] = {
        {0, 2, 3, "7711/0105"}, {1, 2, 3, "7712/0105"}, {1, 0, 3, "7712/0105"},  // profession 0 counts as 2
        {0, 1, 1, "7713/0105"}, {1, 10, 12, "7714/0105"}, {0, 3, 3, nullptr},  // no file for the key
        {0, 1, 13, nullptr},                                                   // index 240: silent
        {0, 2, 0, nullptr},                                                    // no surface: logged
    };
    for (const auto &c : cases) {
        AvPlayFootstep(model, c.foot, c.profession, c.surface, m_at, true);
        const std::vector<AvTestPlayed> played = m_sound.Take();
        if (!c.file) {
            EXPECT_TRUE(played.empty()) << c.foot << c.profession << " " << c.surface;
            continue;
        }
        ASSERT_EQ(played.size(), 1u) << c.foot << c.profession << " " << c.surface;
        EXPECT_EQ(played[0].file, c.file);
        EXPECT_EQ(played[0].flags & OUR_FLAGS, 0x2041u);
    }
    EXPECT_TRUE(Logged(u"footstep without a surface kind"));
}

TEST_F(AvSoundTest, FootstepKeysGivenAndOurs) {
    // Written out again rather than taken from the source, so that a change to the fixed keys
    // fails here.
    const uint32_t given[8] = {0xD5197425, 0xD51974AF, 0xD5197636, 0xD51976C0,
                               0x3634F2EC, 0x3634F376, 0x3634F70E, 0x3634F798};
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(AvFootstepKey(i), given[i]);
        EXPECT_EQ(AvFootstepKey(236 + i), given[4 + i]);
    }
    std::set<uint32_t> keys;
    for (uint32_t i = 0; i < AV_FOOTSTEP_KEYS; ++i)
        keys.insert(AvFootstepKey(i));
    // A set drops duplicates, so the full size means that all keys differ.
    EXPECT_EQ(keys.size(), AV_FOOTSTEP_KEYS);
}

TEST_F(AvSoundTest, ModelSoundsByKeyIndexOneOfSeveralAtRandom) {
    const std::u16string a = u"\x7721\x0105", b = u"\x7722\x0105";
    // Key index 5 lists two files, so a draw takes place; index 3, used below, is left out on
    // purpose.
    HModel model = Model(0x7A21, {{AvModelSoundKey(5), a}, {AvModelSoundKey(5), b}, {AvModelSoundKey(0), a}});
    std::set<std::string> seen;
    // With two files, 20 draws miss one of them about twice in a million runs.
    for (int i = 0; i < 20; ++i) {
        HSound sound = AvPlayModelSound(model, 5, m_at, false);
        EXPECT_NE(sound, nullptr);
        // The function detaches the sound but leaves the handle to its caller, so each one is
        // closed here.
        SndClose(sound);
        for (const AvTestPlayed &p : m_sound.Take()) {
            seen.insert(p.file);
            EXPECT_EQ(p.flags & OUR_FLAGS, 0x01u);
        }
    }
    EXPECT_EQ(seen, (std::set<std::string>{"7721/0105", "7722/0105"}));
    EXPECT_EQ(AvPlayModelSound(model, 3, m_at, false), nullptr);  // no file
    EXPECT_EQ(AvPlayModelSound(nullptr, 5, m_at, false), nullptr);
    EXPECT_TRUE(m_sound.Take().empty());
}

// A plain table of cases that needs no sound manager, hence no fixture.
TEST(AvSoundRule, WeaponImpactClasses) {
    // Indexed by weapon subtype. Subtypes 7 and 13 share class 10, and those without a case of
    // their own give 3.
    const uint32_t classes[16] = {3, 3, 3, 9, 12, 13, 8, 10, 14, 3, 3, 11, 3, 10, 3, 3};
    for (uint32_t type = 0; type < 16; ++type)
        EXPECT_EQ(AvWeaponImpactClass(type), classes[type]) << type;
}

}  // namespace

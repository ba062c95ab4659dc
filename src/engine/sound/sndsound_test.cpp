/*
 * Tests the rules for starting, stealing, virtual sounds and envelopes through the public calls. A
 * test stores a made-up file, starts the system, plays it and lets pending work settle, then moves
 * the clock with Frame or Frames and compares the calls recorded by the test device. Sounds are
 * checked both by SndIsPlaying, which is true for virtual ones too, and by counting Play calls,
 * which shows who really got a voice.
 */
#include "engine/sound/sndint.h"
#include "engine/sound/testsupport/sndtestenv.h"

namespace {
class SndSound : public SndTest {};

// Bare numbers 4, 3, 2 and 1 are the type values for dialog, music, UI and effect. The fifth case
// shows the priority flag raising an effect from 1 to 2.
TEST_F(SndSound, PriorityClasses) {
    struct Case {
        uint32_t flags;
        uint32_t cls;
    } cases[] = {{SND_FLAG_LOOPING, 6}, {4, 5}, {3, 4}, {2, 3}, {SND_FLAG_PRIORITY | 1, 2}, {1, 1}, {0, 0}};
    for (const Case &c : cases)
        EXPECT_EQ(SndPriorityClass(c.flags), c.cls) << c.flags;
}

TEST_F(SndSound, FullHeapStealsOnlyALowerClass) {
    std::u16string file = PutSound(1, 1, 100000);
    // A category limit of 1000 keeps the category from refusing anything, so the heap size alone
    // decides.
    LoadCategories({{u"default", {{u"MaxSounds", 1000}, {u"MinSounds", 1000}}}});
    Start();
    std::vector<HSound> sounds;
    for (int i = 0; i < 255; ++i)
        sounds.push_back(SndPlay(file.c_str(), SND_TYPE_EFFECT));
    Settle();
    EXPECT_EQ(SndGetStat(0), 255u);
    // With the new one the heap holds 256: an equal class is refused.
    HSound effect = SndPlay(file.c_str(), SND_TYPE_EFFECT);
    Settle();
    EXPECT_FALSE(SndIsPlaying(effect));
    SndClose(effect);
    // Makes room for a single background sound, so the heap is back at 255 with exactly one member
    // of class 0.
    SndStop(sounds.back(), 0);
    SndClose(sounds.back());
    sounds.pop_back();
    sounds.push_back(SndPlay(file.c_str(), SND_TYPE_BACKGROUND));
    Settle();
    ASSERT_TRUE(SndIsPlaying(sounds.back()));
    // Dialog is class 5 and makes the heap 256, so the member with the greatest key, the
    // background sound, has to go.
    HSound dialog = SndPlay(file.c_str(), SND_TYPE_DIALOG);
    Settle();
    EXPECT_TRUE(SndIsPlaying(dialog));
    EXPECT_FALSE(SndIsPlaying(sounds.back()));  // the class-0 sound was taken
    EXPECT_EQ(SndGetStat(0), 255u);
    for (HSound h : sounds)
        SndClose(h);
    SndClose(dialog);
}

TEST_F(SndSound, ThreeDRules) {
    std::u16string mono = PutSound(1, 1, 100000);
    std::u16string stereo = PutSound(2, 2, 100000);
    std::u16string loop = PutSound(3, 1, 1000);
    Start();
    SndVec3 far = {1e6f, 0, 0}, nearPos = {10, 0, 0};
    // A stereo file plays as 2-D wherever it is.
    HSound s = SndPlay3d(stereo.c_str(), SND_TYPE_EFFECT, &far, 0);
    Settle();
    EXPECT_TRUE(SndIsPlaying(s));
    // The 3-D flag was dropped because the file has two channels, so distance no longer matters.
    EXPECT_EQ(dev.Last("Play")->flags & SND_FLAG_3D, 0u);
    // A one-shot beyond the maximum distance never starts.
    HSound m = SndPlay3d(mono.c_str(), SND_TYPE_EFFECT, &far, 0);
    Settle();
    EXPECT_FALSE(SndIsPlaying(m));
    // A looping one waits as virtual and takes a voice when the listener comes near.
    size_t plays = dev.Count("Play");
    HSound l = SndPlay3d(loop.c_str(), SND_TYPE_EFFECT | SND_FLAG_LOOPING, &far, 0);
    Settle();
    Frame(200);
    // A virtual sound reports as playing although the device was given nothing to play, as the
    // next check shows.
    EXPECT_TRUE(SndIsPlaying(l));
    EXPECT_EQ(dev.Count("Play"), plays);
    SndVec3 fwd = {0, 1, 0};
    // Puts the listener 10 units from the loop, well within range.
    SndVec3 there = {1e6f - 10, 0, 0};
    SndSetListener(&there, &fwd);
    Frame(200);
    EXPECT_EQ(dev.Count("Play"), plays + 1);
    // Closing a looping sound's handle stops it; a one-shot plays on.
    size_t releases = dev.Count("ReleaseSound");
    SndClose(l);
    EXPECT_EQ(dev.Count("ReleaseSound"), releases + 1);
    SndClose(s);
    // Of the three, only the stereo one-shot is left: the loop was destroyed with its handle and
    // the far one-shot never started.
    EXPECT_EQ(SndGetStat(0), 1u);
    SndClose(m);
    (void)nearPos;
}

// A looping 3-D sound whose file gives no voice stays virtual when it comes
// into range: it is not started again, nor left behind in the loop list when
// it goes.
TEST_F(SndSound, LoopingSoundsWithoutSampleDataStayVirtual) {
    std::u16string broken = Put(3, {1, 2, 3, 4});
    Start();
    SndVec3 nearPos = {10, 0, 0};
    // It is within range from the start, so each allocation pass tries to find it a voice and has
    // to put it back to virtual.
    HSound first = SndPlay3d(broken.c_str(), SND_TYPE_EFFECT | SND_FLAG_LOOPING, &nearPos, 0);
    Settle();
    Frame(200);
    HSound second = SndPlay3d(broken.c_str(), SND_TYPE_EFFECT | SND_FLAG_LOOPING, &nearPos, 0);
    Settle();
    Frame(200);
    EXPECT_TRUE(SndIsPlaying(first));
    EXPECT_EQ(dev.Count("Play"), 0u);
    SndStop(first, 0);
    SndClose(first);
    // Passes after the first sound is gone walk the loop list again and would trip over a leftover
    // pointer.
    Frame(200);
    Frame(200);
    EXPECT_TRUE(SndIsPlaying(second));
    SndClose(second);
    Frame(200);
}

TEST_F(SndSound, AllocationGivesEachCategoryItsNearest) {
    std::u16string loop = PutSound(1, 1, 1000);
    LoadCategories({{u"aa", {{u"MaxSounds", 1}, {u"MinSounds", 1}}}, {u"bb", {{u"MaxSounds", 1}, {u"MinSounds", 1}}}});
    Start();
    std::vector<HSound> sounds;
    for (uint32_t cat : {SndCategoryNameToId(u"aa"), SndCategoryNameToId(u"bb")}) {
        // The farther sound is created first, so creation order cannot stand in for distance.
        for (float x : {300.0f, 100.0f}) {
            SndPlayInfo info;
            SndPlayInfoClear(&info);
            info.flags = SND_FLAG_3D | SND_FLAG_LOOPING | SND_FLAG_CATEGORY | SND_TYPE_EFFECT;
            info.category = cat;
            info.position = {x, 0, 0};
            sounds.push_back(SndPlayEx(loop.c_str(), &info));
            Settle();
        }
    }
    Frame(200);
    // Four loops, but each category has room for one, so two voices in all.
    ASSERT_EQ(dev.Count("Play"), 2u);
    for (const auto &c : dev.calls)
        if (c.op == "Play") {
            EXPECT_EQ(c.flags & SND_FLAG_CATEGORY, SND_FLAG_CATEGORY);
        }
    EXPECT_EQ(SndGetStat(0), 2u);
    for (HSound h : sounds)
        SndClose(h);
}

TEST_F(SndSound, OneShotsEndAndTimedSoundsLiveTheirDuration) {
    std::u16string file = PutSound(1, 1, 500);
    Start();
    HSound h = SndPlay(file.c_str(), SND_TYPE_UI);
    Settle();
    SndPlayInfo info;
    SndPlayInfoClear(&info);
    info.flags = SND_FLAG_TIMED | SND_TYPE_UI;
    info.durationMs = 2000;
    HSound timed = SndPlayEx(file.c_str(), &info);
    Settle();
    // After 800 ms the plain one-shot has run out, while the timed one, playing the same file, has
    // not reached its 2000 ms.
    Frames(8, 100);
    EXPECT_FALSE(SndIsPlaying(h));
    EXPECT_TRUE(SndIsPlaying(timed));
    // Another 1500 ms brings the total to at least 2300 ms, past the duration.
    Frames(15, 100);
    EXPECT_FALSE(SndIsPlaying(timed));
    SndClose(h);
    SndClose(timed);
}

TEST_F(SndSound, CategoryLimitRefusesStarts) {
    std::u16string file = PutSound(1, 1, 100000);
    // The limit of 2 is far below the heap size, so the third sound can only be refused by its
    // category.
    LoadCategories({{u"default", {{u"MaxSounds", 2}, {u"MinSounds", 2}}}});
    Start();
    HSound a = SndPlay(file.c_str(), SND_TYPE_EFFECT);
    Settle();
    HSound b = SndPlay(file.c_str(), SND_TYPE_EFFECT);
    Settle();
    HSound c = SndPlay(file.c_str(), SND_TYPE_EFFECT);
    Settle();
    EXPECT_TRUE(SndIsPlaying(a));
    EXPECT_TRUE(SndIsPlaying(b));
    EXPECT_FALSE(SndIsPlaying(c));
    for (HSound h : {a, b, c})
        SndClose(h);
}

TEST_F(SndSound, EnvelopesFollowTheClock) {
    std::u16string file = PutSound(1, 1, 100000);
    Start();
    // At full type volume the attenuations expected below are the envelope's own values.
    SndSetTypeVolume(SND_TYPE_EFFECT, 1.0f);
    SndPlayInfo info;
    SndPlayInfoClear(&info);
    info.flags = SND_FLAG_VOLUME_ENVELOPE | SND_FLAG_PAN_ENVELOPE | SND_FLAG_VOLUME | SND_TYPE_EFFECT;
    // Rises from -10000 at 0 ms to 0 at 1000 ms, that is 10 per millisecond.
    info.volumeEnv.keys = {{-10000, 0}, {0, 1000}};
    info.panEnv.keys = {{0.5f, 0}};
    HSound h = SndPlayEx(file.c_str(), &info);
    Settle();
    // The first key is already in force at Play, so the sound does not start loud for a moment.
    EXPECT_EQ(dev.Last("Play")->value, -10000);
    EXPECT_FLOAT_EQ(dev.Last("Play")->fvalue, 0.5f);
    // Ten frames of 50 ms make 500 ms, half of the rise: -10000 + 500 * 10 = -5000.
    Frames(10, 50);  // a step each frame
    EXPECT_EQ(dev.Last("SetVolume")->value, -5000);
    // Reaches 1100 ms, past the last key, where the value holds at 0.
    Frames(12, 50);
    EXPECT_EQ(dev.Last("SetVolume")->value, 0);
    size_t volumes = dev.Count("SetVolume");
    Frames(5, 40);
    EXPECT_EQ(dev.Count("SetVolume"), volumes);  // finished
    SndClose(h);
}

TEST_F(SndSound, VirtualSoundsStepEnvelopesOnceTheyHaveAVoice) {
    std::u16string loop = PutSound(1, 1, 1000);
    Start();
    SndSetTypeVolume(SND_TYPE_EFFECT, 1.0f);
    SndPlayInfo info;
    SndPlayInfoClear(&info);
    info.flags = SND_FLAG_3D | SND_FLAG_LOOPING | SND_FLAG_FREQUENCY_ENVELOPE | SND_TYPE_EFFECT;
    info.frequencyEnv.keys = {{1.0f, 0}, {2.0f, 1000}};
    info.position = {1e6f, 0, 0};
    HSound h = SndPlayEx(loop.c_str(), &info);
    Settle();
    Frames(5, 100);
    // Without a buffer the envelope is not stepped during these 500 ms.
    EXPECT_EQ(dev.Count("SetFrequency"), 0u);
    SndVec3 fwd = {0, 1, 0}, there = {1e6f, 0, 0};
    SndSetListener(&there, &fwd);
    // The first frame lets the sound gain its voice; the second makes sure that an envelope step
    // with a buffer has followed.
    Frame(100);
    Frame(100);
    ASSERT_NE(dev.Last("SetFrequency"), nullptr);
    // The scale grows from 1 to 2 in a second, so 500 ms of waiting give at least 1.5. Counting
    // from the moment the voice came would give only about 1.1.
    EXPECT_GE(dev.Last("SetFrequency")->value, 1500);  // the whole waiting time at once
    SndClose(h);
}
}  // namespace

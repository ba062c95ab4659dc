/*
 * Exercises sounds from creation to release: nesting, sentences, locking, loop points, sync
 * points, playback and loading on another thread. The fixture starts a system with two channels,
 * and its helpers build raw 16-bit PCM sounds in memory, so expected lengths follow from bytes,
 * channels and rate. A sound placed in a parent goes when the parent is released, while any other
 * must be released by the test itself. The loop point and sync point tests instead fill in a bare
 * sample by hand and call its methods directly.
 */
#include "Sono/src/sono_soundi.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Sono/src/sono_channeli.h"
#include "Sono/src/testsupport/sonotestenv.h"

namespace {

// Holds the system both as the public handle and as the object behind it, because some tests call
// the handle API and others reach into internal methods and fields.
class SoundTest : public SonoTest {
protected:
    void SetUp() override {
        SonoTest::SetUp();
        handle = Create();
        system = Object(handle);
        // The channel stealing test depends on the count of two: its first two sounds fill the
        // system, so a third has to take a channel over.
        ASSERT_EQ(system->Init(2, 0, nullptr), SONO_RESULT_OK);
    }
    // The length is in bytes, not samples. The size field must hold the size of the structure,
    // since creation rejects a description with another value there.
    SonoCreateSoundInfo Raw16(uint32_t bytes, int32_t channels) const {
        SonoCreateSoundInfo info{};
        info.size = sizeof(info);
        info.length = bytes;
        info.channels = channels;
        info.defaultFrequency = 44100;
        info.format = 2;
        return info;
    }
    // A mono (or stereo) 16-bit sound of the given samples, from memory.
    SonoSound *Raw(uint32_t samples, int32_t channels = 1, uint32_t extraMode = 0) {
        // Growing the outer vector may move the inner ones, but a moved vector keeps its heap
        // block, so sample pointers handed out by earlier calls stay valid for the whole test.
        buffers.emplace_back(samples * uint32_t(channels), int16_t(7));
        // Each sample takes two bytes per channel: 50 stereo samples give 50 * 2 * 2 = 200 bytes.
        SonoCreateSoundInfo info = Raw16(samples * 2u * uint32_t(channels), channels);
        SonoSound *sound = nullptr;
        // EXPECT is needed here because the ASSERT macros return without a value and so only
        // compile in void functions. After a failure the caller still gets whatever pointer
        // creation left.
        EXPECT_EQ(SonoSystemCreateSoundInternal(system, reinterpret_cast<const char *>(buffers.back().data()),
                                                SONO_MODE_OPEN_MEMORY | SONO_MODE_OPEN_RAW | extraMode, &info, &sound),
                  SONO_RESULT_OK);
        return sound;
    }
    HSonoSystem handle = nullptr;
    SonoSystem *system = nullptr;
    std::vector<std::vector<int16_t>> buffers;
};

// Follows the ownership of three sub-sounds, each leaving by a different way: released on its own,
// taken out by the caller, or released with its parent.
TEST_F(SoundTest, SubSoundsBelongToTheirParentUntilEitherGoes) {
    SonoSound *parent = Raw(1);
    EXPECT_EQ(parent->SetSubSound(0, nullptr), SONO_RESULT_BAD_ARGUMENT);  // no array yet
    ASSERT_EQ(parent->AllocateSubSounds(3), SONO_RESULT_OK);
    // The array can be allocated only once; a second request is refused even though it asks for
    // fewer places.
    EXPECT_EQ(parent->AllocateSubSounds(2), SONO_RESULT_BAD_ARGUMENT);
    SonoSound *a = Raw(100), *b = Raw(200), *c = Raw(300);
    ASSERT_EQ(parent->SetSubSound(0, a), SONO_RESULT_OK);
    // The rows run in order against the same parent. The two rejected attempts with b must leave
    // it without a parent, or the later row that puts it at index 1 would fail.
    struct Case {
        int32_t index;
        SonoSound *sound;
        SonoResult result;
    } const cases[] = {{-1, b, SONO_RESULT_BAD_ARGUMENT}, {3, b, SONO_RESULT_BAD_ARGUMENT},
                       {1, a, SONO_RESULT_SUBSOUND_HAS_PARENT}, {1, b, SONO_RESULT_OK}, {2, c, SONO_RESULT_OK}};
    for (const Case &k : cases)
        EXPECT_EQ(parent->SetSubSound(k.index, k.sound), k.result) << k.index;
    int32_t count = 0;
    ASSERT_EQ(parent->GetNumSubSounds(&count), SONO_RESULT_OK);
    EXPECT_EQ(count, 3);
    // The number of places and the number of filled places are separate counts. Both are 3 here,
    // but releasing a lowers only the filled count that is checked below.
    EXPECT_EQ(parent->subSoundsUsed, 3);
    SonoSound *got = nullptr;
    ASSERT_EQ(parent->GetSubSound(1, &got), SONO_RESULT_OK);
    EXPECT_EQ(got, b);
    EXPECT_EQ(parent->GetSubSound(3, &got), SONO_RESULT_BAD_ARGUMENT);
    // A sub-sound released by itself leaves its place empty.
    a->Release(true);
    ASSERT_EQ(parent->GetSubSound(0, &got), SONO_RESULT_OK);
    EXPECT_EQ(got, nullptr);
    EXPECT_EQ(parent->subSoundsUsed, 2);
    // Taken out again, a sound is the caller's once more.
    ASSERT_EQ(parent->SetSubSound(2, nullptr), SONO_RESULT_OK);
    // The cleared parent link is what makes c the test's to release; it no longer goes with the
    // parent.
    EXPECT_EQ(c->parent, nullptr);
    c->Release(true);
    // The parent takes the rest with it (the fixture checks nothing is left).
    parent->Release(true);
}

// Covers how a sentence gets its length from its entries, how it follows a replaced sub-sound, and
// which sounds it refuses.
TEST_F(SoundTest, SentencesSumTheirEntriesAndRefuseMismatches) {
    SonoSound *parent = Raw(1);
    ASSERT_EQ(parent->AllocateSubSounds(4), SONO_RESULT_OK);
    SonoSound *a = Raw(100), *b = Raw(200);
    ASSERT_EQ(parent->SetSubSound(0, a), SONO_RESULT_OK);
    ASSERT_EQ(parent->SetSubSound(1, b), SONO_RESULT_OK);
    // A sentence lists sub-sound indices in playing order and may repeat them. The lengths are 200
    // + 100 + 0 + 200 = 500 samples, with the empty place adding nothing.
    const int32_t order[] = {1, 0, 2, 1};  // entry 2 is empty
    ASSERT_EQ(parent->SetSentence(order, 4), SONO_RESULT_OK);
    uint32_t value = 0;
    parent->GetLength(&value, SONO_TIMEUNIT_PCM);
    EXPECT_EQ(value, 500u);
    // In sentence units the length is the number of entries, so the empty one counts too.
    parent->GetLength(&value, SONO_TIMEUNIT_SENTENCE);
    EXPECT_EQ(value, 4u);
    // Setting the sentence also resets the loop to cover the new total length.
    EXPECT_EQ(parent->loopStart, 0u);
    EXPECT_EQ(parent->loopLength, 500u);
    // A new entry changes every place it stands in.
    SonoSound *c = Raw(300);
    // Index 1 stands at entries 0 and 3, so both grow to 300 and the total becomes 300 + 100 + 0 +
    // 300 = 700.
    ASSERT_EQ(parent->SetSubSound(1, c), SONO_RESULT_OK);
    parent->GetLength(&value, SONO_TIMEUNIT_PCM);
    EXPECT_EQ(value, 700u);
    EXPECT_EQ(parent->sentence[3].length, 300u);
    // Replacing b gave it back to the test, so the parent's release would no longer cover it.
    b->Release(true);
    // A sentence plays; sub-sounds without one do not.
    HSonoChannel channel = 0;
    EXPECT_EQ(SonoSystemPlaySoundInternal(parent->system, -1, parent, true, &channel), SONO_RESULT_OK);
    ASSERT_EQ(SonoSystemStopSound(parent->system, parent), SONO_RESULT_OK);
    SonoSound *bare = Raw(1);
    ASSERT_EQ(bare->AllocateSubSounds(1), SONO_RESULT_OK);
    EXPECT_EQ(SonoSystemPlaySoundInternal(parent->system, -1, bare, true, &channel),
              SONO_RESULT_SUBSOUND_NOT_PLAYABLE);
    bare->Release(true);

    SonoSound *stereo = Raw(50, 2);
    SonoSound *hardware = Raw(50);
    // The flag is cleared directly on the finished sound, which gives the check a non-software
    // entry without creating a real one.
    hardware->mode &= ~uint32_t(SONO_MODE_SOFTWARE);
    SonoSound *stream = Raw(50, 1, SONO_MODE_STREAM);
    struct Case {
        SonoSound *entry;
        SonoResult result;
    } const cases[] = {{stereo, SONO_RESULT_UNSUPPORTED_FORMAT},
                       {hardware, SONO_RESULT_NEEDS_SOFTWARE},
                       {stream, SONO_RESULT_SENTENCE_MISMATCH}};
    for (const Case &k : cases) {
        // Index 3 does not occur in the sentence {1, 0, 2, 1}. That the parent has a sentence at
        // all is enough for the candidate to be checked.
        EXPECT_EQ(parent->SetSubSound(3, k.entry), k.result);  // in a sentence: checked at once
        // A refused sound must stay without a parent, because each of the three is placed
        // elsewhere or released separately below.
        EXPECT_EQ(k.entry->parent, nullptr);
    }
    // Without a sentence any sound may stand there, but not in one.
    SonoSound *other = Raw(1);
    ASSERT_EQ(other->AllocateSubSounds(1), SONO_RESULT_OK);
    ASSERT_EQ(other->SetSubSound(0, stereo), SONO_RESULT_OK);
    const int32_t bad[] = {5};
    const int32_t first[] = {0};
    // Index 5 lies outside the single place that was allocated, and the next call fails because a
    // sentence needs at least one entry.
    EXPECT_EQ(other->SetSentence(bad, 1), SONO_RESULT_BAD_ARGUMENT);
    EXPECT_EQ(other->SetSentence(first, 0), SONO_RESULT_BAD_ARGUMENT);
    EXPECT_EQ(other->SetSentence(first, 1), SONO_RESULT_UNSUPPORTED_FORMAT);  // mono parent, stereo entry
    EXPECT_EQ(a->SetSentence(first, 1), SONO_RESULT_BAD_ARGUMENT);            // no sub-sounds
    // This also releases the stereo sound, which was placed in it above and therefore has no
    // release of its own.
    other->Release(true);
    hardware->Release(true);
    stream->Release(true);
    parent->Release(true);
}

// Creates a stereo sound from known samples, then checks its format, lengths and name and compares
// the stored bytes with the source.
TEST_F(SoundTest, GameRawSoundsComeFromMemory) {
    std::vector<int16_t> pcm(2000);
    for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = int16_t(i * 13);
    // 4000 bytes at two channels of two bytes each make 1000 PCM samples, which is the length
    // expected below.
    SonoCreateSoundInfo info = Raw16(4000, 2);
    SonoSound *sound = nullptr;
    ASSERT_EQ(SonoSystemCreateSoundInternal(system, reinterpret_cast<const char *>(pcm.data()), 0x1849, &info, &sound),
              SONO_RESULT_OK);
    int32_t type = 0, format = 0, channels = 0, bits = 0;
    sound->GetFormat(&type, &format, &channels, &bits);
    EXPECT_EQ(type, 16);
    EXPECT_EQ(format, 2);
    EXPECT_EQ(channels, 2);
    EXPECT_EQ(bits, 16);
    EXPECT_EQ(sound->mode & (SONO_MODE_SOFTWARE | SONO_MODE_2D | SONO_MODE_LOOP_OFF),
              SONO_MODE_SOFTWARE | SONO_MODE_2D | SONO_MODE_LOOP_OFF);
    uint32_t length = 0;
    ASSERT_EQ(sound->GetLength(&length, SONO_TIMEUNIT_PCM), SONO_RESULT_OK);
    EXPECT_EQ(length, 1000u);
    ASSERT_EQ(sound->GetLength(&length, SONO_TIMEUNIT_PCMBYTES), SONO_RESULT_OK);
    EXPECT_EQ(length, 4000u);
    char name[16];
    sound->GetName(name, sizeof(name));
    // A sound made from memory has no file to be named after and reports this literal text
    // instead.
    EXPECT_STREQ(name, "(null)");
    // The data arrived whole.
    void *p1 = nullptr, *p2 = nullptr;
    uint32_t l1 = 0, l2 = 0;
    ASSERT_EQ(sound->Lock(0, 4000, &p1, &p2, &l1, &l2), SONO_RESULT_OK);
    EXPECT_EQ(l1, 4000u);
    // The whole range comes back as one piece, so comparing the first pointer covers all the data.
    EXPECT_EQ(0, std::memcmp(p1, pcm.data(), 4000));
    EXPECT_EQ(sound->Unlock(p1, p2, l1, l2), SONO_RESULT_OK);
    EXPECT_EQ(sound->Lock(0, 4, nullptr, &p2, &l1, &l2), SONO_RESULT_BAD_ARGUMENT);
    EXPECT_EQ(sound->Release(true), SONO_RESULT_OK);

    // The pointer still holds the released sound at this point, so the null check afterwards
    // proves that a failed creation clears the output.
    info.size = 100;
    EXPECT_EQ(SonoSystemCreateSoundInternal(system, reinterpret_cast<const char *>(pcm.data()), 0x1849, &info, &sound),
              SONO_RESULT_BAD_ARGUMENT);
    EXPECT_EQ(sound, nullptr);
}

TEST_F(SoundTest, DiskSoundsAreNamedAfterTheirFile) {
    const std::string dir = testing::TempDir();
    // The process id keeps test runs that share the temporary directory from using each other's
    // file.
    const std::string path = dir + "sono_sound_" + std::to_string(getpid()) + ".raw";
    std::vector<int16_t> pcm(300, 1000);
    FILE *f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(pcm.data(), 2, pcm.size(), f);
    std::fclose(f);
    // With a byte length of 0 the size is taken from the file: 600 bytes of mono 16-bit data give
    // 300 samples.
    SonoCreateSoundInfo info = Raw16(0, 1);
    SonoSound *sound = nullptr;
    ASSERT_EQ(SonoSystemCreateSoundInternal(system, path.c_str(), SONO_MODE_OPEN_RAW, &info, &sound), SONO_RESULT_OK);
    char name[256];
    sound->GetName(name, sizeof(name));
    EXPECT_EQ(std::string(name), path.substr(path.rfind('/') + 1));
    uint32_t length = 0;
    sound->GetLength(&length, SONO_TIMEUNIT_PCM);
    EXPECT_EQ(length, 300u);
    sound->Release(true);
    std::remove(path.c_str());
    // The file has just been removed, so the same call that worked before must now report that it
    // is missing.
    EXPECT_EQ(SonoSystemCreateSoundInternal(system, path.c_str(), SONO_MODE_OPEN_RAW, &info, &sound),
              SONO_RESULT_NOT_FOUND);
    // Without the raw mode no codec here takes headerless data.
    EXPECT_EQ(SonoSystemCreateSoundInternal(system, reinterpret_cast<const char *>(pcm.data()), SONO_MODE_OPEN_MEMORY,
                                            &info, &sound),
              SONO_RESULT_UNSUPPORTED_FORMAT);
}

// Checks the clamping of defaults and the unit conversion of loop points on a sample filled in by
// hand. At 1000 Hz one millisecond equals one sample, which keeps the expected values easy to
// read.
TEST_F(SoundTest, DefaultsLoopPointsAndLengthsFollowTheirRules) {
    SonoSample sample;
    sample.length = 1000;
    sample.defaultFrequency = 1000.0f;
    sample.channels = 1;
    sample.format = 2;
    // Volume, pan and priority lie outside their ranges and are clamped rather than refused: 2
    // becomes 1, -2 becomes -1 and 300 becomes 256.
    ASSERT_EQ(sample.SetDefaults(22050.0f, 2.0f, -2.0f, 300), SONO_RESULT_OK);
    float frequency = 0, volume = 0, pan = 0;
    int32_t priority = 0;
    sample.GetDefaults(&frequency, &volume, &pan, &priority);
    EXPECT_EQ(frequency, 22050.0f);
    EXPECT_EQ(volume, 1.0f);
    EXPECT_EQ(pan, -1.0f);
    EXPECT_EQ(priority, 256);
    EXPECT_EQ(sample.Set3dMinMaxDistance(5.0f, 1.0f), SONO_RESULT_BAD_ARGUMENT);

    // SetDefaults changed the rate to 22050, so it is put back before millisecond positions are
    // converted again.
    sample.defaultFrequency = 1000.0f;
    // The end point is inclusive, so 100 to 400 gives 400 - 100 + 1 = 301 samples. The rows share
    // one sample, and a failing row expects the loop of the last successful one because an error
    // must leave it unchanged.
    const struct {
        uint32_t start, startUnit, end, endUnit;
        SonoResult result;
        uint32_t loopStart, loopLength;
    } cases[] = {
        {0, SONO_TIMEUNIT_PCM, 0, SONO_TIMEUNIT_PCM, SONO_RESULT_OK, 0, 1000},          // end 0: the whole
        {1000, SONO_TIMEUNIT_PCM, 500, SONO_TIMEUNIT_PCM, SONO_RESULT_OK, 0, 501},      // start at the length
        {100, SONO_TIMEUNIT_MS, 800, SONO_TIMEUNIT_PCMBYTES, SONO_RESULT_OK, 100, 301},  // 800 bytes = 400
        {600, SONO_TIMEUNIT_PCM, 500, SONO_TIMEUNIT_PCM, SONO_RESULT_BAD_ARGUMENT, 100, 301},
        {0, 8, 10, SONO_TIMEUNIT_PCM, SONO_RESULT_UNSUPPORTED_FORMAT, 100, 301},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(sample.SetLoopPoints(c.start, c.startUnit, c.end, c.endUnit), c.result) << c.start;
        EXPECT_EQ(sample.loopStart, c.loopStart) << c.start;
        EXPECT_EQ(sample.loopLength, c.loopLength) << c.start;
    }
    uint32_t length = 0;
    // An unknown length is a marker, not a count, so it has to come back as it is and not be
    // converted to milliseconds.
    sample.length = SONO_SOUND_UNKNOWN_LENGTH;
    EXPECT_EQ(sample.GetLength(&length, SONO_TIMEUNIT_MS), SONO_RESULT_OK);
    EXPECT_EQ(length, SONO_SOUND_UNKNOWN_LENGTH);
    ASSERT_EQ(sample.SetLoopCount(0), SONO_RESULT_OK);
    EXPECT_EQ(sample.mode & (SONO_MODE_LOOP_OFF | SONO_MODE_LOOP_NORMAL), SONO_MODE_LOOP_OFF);
    ASSERT_EQ(sample.SetLoopCount(-1), SONO_RESULT_OK);
    EXPECT_EQ(sample.mode & (SONO_MODE_LOOP_OFF | SONO_MODE_LOOP_NORMAL), SONO_MODE_LOOP_NORMAL);
}

// Points are sorted by sample offset whatever unit they were given in, and points at equal offsets
// keep the order in which they were added.
TEST_F(SoundTest, SyncPointsKeepOffsetOrder) {
    SonoSample sample;
    sample.length = 1000;
    sample.defaultFrequency = 1000.0f;
    sample.channels = 2;
    sample.format = 2;
    SonoSyncPoint *late = nullptr, *first = nullptr, *same = nullptr;
    ASSERT_EQ(sample.AddSyncPoint(500, SONO_TIMEUNIT_MS, "late", &late, 0), SONO_RESULT_OK);
    // At two channels of two bytes, 400 bytes are 100 samples, so this point sorts before the one
    // added first.
    ASSERT_EQ(sample.AddSyncPoint(400, SONO_TIMEUNIT_PCMBYTES, nullptr, &first, 0), SONO_RESULT_OK);  // sample 100
    ASSERT_EQ(sample.AddSyncPoint(500, SONO_TIMEUNIT_PCM, "same", &same, 0), SONO_RESULT_OK);
    EXPECT_EQ(sample.AddSyncPoint(5, 8, nullptr, nullptr, 0), SONO_RESULT_BAD_ARGUMENT);
    int32_t count = 0;
    sample.GetNumSyncPoints(&count);
    EXPECT_EQ(count, 3);
    const SonoSyncPoint *order[] = {first, late, same};
    for (int32_t i = 0; i < 3; ++i) {
        SonoSyncPoint *p = nullptr;
        ASSERT_EQ(sample.GetSyncPoint(i, &p), SONO_RESULT_OK);
        EXPECT_EQ(p, order[i]) << i;
    }
    char name[8];
    uint32_t offset = 0;
    ASSERT_EQ(sample.GetSyncPointInfo(same, name, sizeof(name), &offset, SONO_TIMEUNIT_MS), SONO_RESULT_OK);
    EXPECT_STREQ(name, "same");
    EXPECT_EQ(offset, 500u);
    // Name and offset are each optional, but asking for neither is an error. A point added without
    // a name reports an empty one.
    ASSERT_EQ(sample.GetSyncPointInfo(first, name, sizeof(name), nullptr, SONO_TIMEUNIT_PCM), SONO_RESULT_OK);
    EXPECT_STREQ(name, "");
    EXPECT_EQ(sample.GetSyncPointInfo(first, nullptr, 0, nullptr, SONO_TIMEUNIT_PCM), SONO_RESULT_BAD_ARGUMENT);
    EXPECT_EQ(sample.DeleteSyncPoint(late), SONO_RESULT_OK);
    sample.GetNumSyncPoints(&count);
    EXPECT_EQ(count, 2);
}

// Fills both channels, makes one quieter and checks that a third sound takes that one. The
// untouched channel then serves to check position units and what happens to a handle when its
// sound is released.
TEST_F(SoundTest, PlayStealsTheLeastImportantChannelAndPositionsTakeUnits) {
    std::vector<int16_t> pcm(44100 * 2, 100);
    SonoCreateSoundInfo info = Raw16(uint32_t(pcm.size() * 2), 2);
    HSonoSound loud = nullptr, quiet = nullptr;
    ASSERT_EQ(SonoSystemCreateSound(handle, reinterpret_cast<const char *>(pcm.data()), 0x1849, &info, &loud),
              SONO_RESULT_OK);
    ASSERT_EQ(SonoSystemCreateSound(handle, reinterpret_cast<const char *>(pcm.data()), 0x1849, &info, &quiet),
              SONO_RESULT_OK);
    HSonoChannel a = 0, b = 0, c = 0;
    ASSERT_EQ(SonoSystemPlaySound(handle, -1, loud, false, &a), SONO_RESULT_OK);
    ASSERT_EQ(SonoSystemPlaySound(handle, -1, quiet, false, &b), SONO_RESULT_OK);
    // The lower volume makes b the channel to lose. The new order takes effect only with the
    // update that follows, so that must come before the third play.
    ASSERT_EQ(SonoChannelSetVolume(b, 0.1f), SONO_RESULT_OK);
    ASSERT_EQ(SonoSystemUpdate(handle), SONO_RESULT_OK);  // re-sorts by audibility, mixes a block
    ASSERT_EQ(SonoSystemPlaySound(handle, -1, loud, false, &c), SONO_RESULT_OK);
    bool playing = false;
    // A handle to a stolen channel reports the reuse and does not answer for the sound now playing
    // there.
    EXPECT_EQ(SonoChannelIsPlaying(b, &playing), SONO_RESULT_CHANNEL_REUSED);
    EXPECT_EQ(SonoChannelIsPlaying(a, &playing), SONO_RESULT_OK);
    EXPECT_TRUE(playing);

    // One block of 1024 at 48 kHz plays 940 frames of a 44.1 kHz sound.
    const struct {
        uint32_t unit;
        uint32_t value;
    } units[] = {{SONO_TIMEUNIT_PCM, 940}, {SONO_TIMEUNIT_PCMBYTES, 3760}, {SONO_TIMEUNIT_MS, 21}};
    // 1024 * 44100 / 48000 is 940.8, cut to 940 samples. That is 940 * 4 = 3760 bytes in stereo,
    // or 21 whole milliseconds.
    for (const auto &u : units) {
        uint32_t position = 0;
        ASSERT_EQ(SonoChannelGetPosition(a, &position, u.unit), SONO_RESULT_OK);
        EXPECT_EQ(position, u.value) << u.unit;
    }
    HSonoSound nothing = nullptr;
    // The nonzero start value shows that a failed play resets the channel handle to 0.
    HSonoChannel none = 5;
    EXPECT_EQ(SonoSystemPlaySound(handle, -1, nothing, false, &none), SONO_RESULT_BAD_ARGUMENT);
    EXPECT_EQ(none, 0u);
    EXPECT_EQ(SonoSoundRelease(loud), SONO_RESULT_OK);
    EXPECT_EQ(SonoChannelIsPlaying(a, &playing), SONO_RESULT_BAD_HANDLE);  // its channel stopped with it
    EXPECT_EQ(SonoSoundRelease(quiet), SONO_RESULT_OK);
}

// Creation returns before loading is finished, so load errors appear in the sound's open state and
// not in the result of the call.
TEST_F(SoundTest, NonBlockingSoundsLoadOnTheLoaderThread) {
    std::vector<int16_t> pcm(2000, 300);
    SonoCreateSoundInfo info = Raw16(4000, 2);
    SonoSound *sound = nullptr;
    ASSERT_EQ(SonoSystemCreateSoundObject(system, reinterpret_cast<const char *>(pcm.data()), 0x1849 | 0x10000,
                                          &info, &sound),
              SONO_RESULT_OK);
    ASSERT_NE(sound, nullptr);
    // The length is read and the sound played only after loading has settled.
    ASSERT_EQ(SonoTestSettled(sound), SONO_OPENSTATE_READY);
    uint32_t length = 0;
    ASSERT_EQ(sound->GetLength(&length, SONO_TIMEUNIT_PCM), SONO_RESULT_OK);
    EXPECT_EQ(length, 1000u);
    HSonoChannel channel = 0;
    EXPECT_EQ(SonoSystemPlaySoundInternal(system, -1, sound, false, &channel), SONO_RESULT_OK);
    EXPECT_EQ(sound->Release(true), SONO_RESULT_OK);

    // Failures show as the error state; such a sound does not play.
    struct Case {
        const char *name;
        uint32_t mode;
        bool raw;
    } failing[] = {
        {"/nonexistent/folder/missing.wav", 0x10000 | 0x40, false},
        {nullptr, 0x1849 | 0x10000, true},  // raw data with no channels
    };
    // Creation succeeds in both rows although loading will fail, so the sound exists in its error
    // state and still has to be released.
    for (const Case &k : failing) {
        SonoCreateSoundInfo bad = Raw16(4000, 0);
        const char *source = k.name ? k.name : reinterpret_cast<const char *>(pcm.data());
        ASSERT_EQ(SonoSystemCreateSoundObject(system, source, k.mode, k.raw ? &bad : nullptr, &sound), SONO_RESULT_OK);
        EXPECT_EQ(SonoTestSettled(sound), SONO_OPENSTATE_ERROR);
        channel = 0;
        EXPECT_EQ(SonoSystemPlaySoundInternal(system, -1, sound, false, &channel), SONO_RESULT_NOT_READY);
        EXPECT_EQ(sound->Release(true), SONO_RESULT_OK);
    }
    // Released before the loader is done with it: nothing is left behind.
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(SonoSystemCreateSoundObject(system, reinterpret_cast<const char *>(pcm.data()), 0x1849 | 0x10000,
                                              &info, &sound),
                  SONO_RESULT_OK);
        EXPECT_EQ(sound->Release(true), SONO_RESULT_OK);
    }
    // A wrong structure size is found by the call itself, so it returns the error directly even
    // for a sound that would load in the background.
    info.size = 100;
    EXPECT_EQ(SonoSystemCreateSoundObject(system, reinterpret_cast<const char *>(pcm.data()), 0x1849 | 0x10000,
                                          &info, &sound),
              SONO_RESULT_BAD_ARGUMENT);
}

}  // namespace

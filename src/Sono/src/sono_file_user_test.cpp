/*
 * Runs the caller-supplied file functions against a file in memory, first directly and then under
 * a WAV sound, and afterwards tests sounds that have no file and take their data from a read
 * callback. The callbacks are plain functions, so they share state with the tests through globals:
 * s_source holds the file, the results to answer and the call counts, and s_seeks holds the
 * recorded seeks. SetUp replaces s_source before each test, while s_seeks is cleared by the test
 * that uses it.
 */
#include "Sono/src/sono_file_user.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <vector>

#include "Sono/src/sono_codec_user.h"
#include "Sono/src/sono_codec_wav.h"
#include "Sono/src/sono_format.h"
#include "Sono/src/sono_memory.h"
#include "Sono/src/sono_soundi.h"
#include "Sono/src/sono_stream.h"
#include "Sono/src/testsupport/sonotestenv.h"
#include "Sono/src/testsupport/sonotestwav.h"

namespace {

// The caller's side: a file held in memory, with the results to answer.
struct Source {
    SonoBytes bytes;
    // Read place in bytes. It must not pass bytes.size(), because SourceRead subtracts it from the
    // size in unsigned arithmetic.
    uint32_t at = 0;
    // These results are answered after the work is done, so a read set to fail has still copied
    // its bytes and moved on.
    SonoResult readResult = SONO_RESULT_OK;
    SonoResult seekResult = SONO_RESULT_OK;
    SonoResult closeResult = SONO_RESULT_OK;
    int opens = 0, closes = 0;
    std::string name;
};
Source s_source;

// Gives out two different pointers, the source as handle and its bytes as user data, so that
// SourceClose notices if the two are swapped or lost on the way.
SonoResult SourceOpen(const char *name, int32_t, uint32_t *outSize, void **outHandle, void **outUser) {
    ++s_source.opens;
    s_source.name = name ? name : "";
    *outSize = uint32_t(s_source.bytes.size());
    *outHandle = &s_source;
    *outUser = &s_source.bytes;
    return SONO_RESULT_OK;
}

SonoResult SourceClose(void *handle, void *user) {
    EXPECT_EQ(handle, &s_source);
    EXPECT_EQ(user, &s_source.bytes);
    ++s_source.closes;
    return s_source.closeResult;
}

SonoResult SourceRead(void *handle, void *buffer, uint32_t bytes, uint32_t *outRead, void *) {
    auto *source = static_cast<Source *>(handle);
    // With 1234 bytes and the place at 1230, a request for 16 finds 4 left, copies 4 and answers
    // END_OF_DATA with outRead set to 4.
    const uint32_t left = uint32_t(source->bytes.size()) - source->at;
    const uint32_t n = bytes < left ? bytes : left;
    std::memcpy(buffer, source->bytes.data() + source->at, n);
    source->at += n;
    *outRead = n;
    // A result set by the test goes before the end-of-data answer.
    if (source->readResult != SONO_RESULT_OK)
        return source->readResult;
    return n < bytes ? SONO_RESULT_END_OF_DATA : SONO_RESULT_OK;
}

SonoResult SourceSeek(void *handle, uint32_t position, void *) {
    auto *source = static_cast<Source *>(handle);
    // Clamping to the size keeps the subtraction in SourceRead from wrapping; a read after a seek
    // past the end gets 0 bytes.
    source->at = position < source->bytes.size() ? position : uint32_t(source->bytes.size());
    return source->seekResult;
}

class UserFileTest : public SonoTest {
protected:
    void SetUp() override {
        SonoTest::SetUp();
        // The global outlives a test, so counts, results and the read place from the one before
        // are dropped here.
        s_source = Source{};
        system = Object(Create());
        ASSERT_EQ(system->Init(2, 0, nullptr), SONO_RESULT_OK);
    }
    SonoSystem *system = nullptr;
};

TEST_F(UserFileTest, TheCallersFunctionsServeTheFileAndTheirResultsPassThrough) {
    s_source.bytes = SonoBytes(1234, 7);
    SonoUserFile file;
    file.userOpen = SourceOpen;
    file.userClose = SourceClose;
    file.userRead = SourceRead;
    file.userSeek = SourceSeek;
    file.blockSize = 0;
    ASSERT_EQ(file.Open("name.raw", 0, false, nullptr), SONO_RESULT_OK);
    EXPECT_EQ(file.length, 1234u);  // the size the open callback gave
    EXPECT_EQ(s_source.name, "name.raw");
    uint8_t buffer[16];
    uint32_t got = 0;
    // The second case uses different errors for read and seek, so an answer taken from the wrong
    // callback would show.
    struct Case {
        SonoResult read, seek;
    } const cases[] = {{SONO_RESULT_OK, SONO_RESULT_OK}, {SONO_RESULT_NET_SOCKET, SONO_RESULT_CANNOT_SEEK}};
    for (const Case &c : cases) {
        s_source.readResult = c.read;
        s_source.seekResult = c.seek;
        // Both reads ask for 16 of 1234 bytes, the second from place 10, so neither runs into the
        // end and the result is the one that was set.
        EXPECT_EQ(file.KindRead(buffer, sizeof(buffer), &got), c.read);
        EXPECT_EQ(file.KindSeek(10), c.seek);
    }
    s_source.closeResult = SONO_RESULT_NET_SOCKET;
    EXPECT_EQ(file.KindClose(), SONO_RESULT_OK);  // a failing close still gives 0
    EXPECT_EQ(s_source.closes, 1);

    // Without callbacks every operation does nothing and answers 0.
    SonoUserFile empty;
    // 99 is a marker: finding it unchanged shows that open without a callback does not write the
    // size.
    uint32_t size = 99;
    EXPECT_EQ(empty.KindOpen("x", &size), SONO_RESULT_OK);
    EXPECT_EQ(size, 99u);
    EXPECT_EQ(empty.KindRead(buffer, 4, &got), SONO_RESULT_OK);
    EXPECT_EQ(empty.KindSeek(3), SONO_RESULT_OK);
    EXPECT_EQ(empty.KindClose(), SONO_RESULT_OK);
}

TEST_F(UserFileTest, SoundsOpenThroughTheCallersFileFunctions) {
    const SonoBytes pcm = SonoTestRamp16(500, 2);
    s_source.bytes = SonoTestWav({1, 2, 11025, 16}, pcm);
    SonoCreateSoundInfo info{};
    info.size = sizeof(info);
    info.userOpen = SourceOpen;
    info.userClose = SourceClose;
    info.userRead = SourceRead;
    info.userSeek = SourceSeek;
    SonoSound *sound = nullptr;
    ASSERT_EQ(SonoSystemCreateSoundInternal(system, "song.wav", SONO_MODE_2D, &info, &sound), SONO_RESULT_OK);
    // Creating the sound must call the caller's open exactly once.
    EXPECT_EQ(s_source.opens, 1);
    EXPECT_EQ(sound->type, SONO_CODEC_TYPE_WAV);
    EXPECT_EQ(sound->length, 500u);
    auto *sample = static_cast<SonoSample *>(sound);
    void *p1 = nullptr, *p2 = nullptr;
    uint32_t l1 = 0, l2 = 0;
    ASSERT_EQ(sample->Lock(0, uint32_t(pcm.size()), &p1, &p2, &l1, &l2), SONO_RESULT_OK);
    // Only the first locked piece is compared, so this also requires that piece to hold the whole
    // of the sound data.
    EXPECT_EQ(SonoBytes(static_cast<uint8_t *>(p1), static_cast<uint8_t *>(p1) + l1), pcm);
    sample->Unlock(p1, p2, l1, l2);
    sound->Release(true);
    // Counted after the release, so the test fixes that the file is closed once by then and not at
    // which moment.
    EXPECT_EQ(s_source.closes, 1);
}

// The caller's read callback fills what a user-mode sound reads.
SonoResult FillPattern(HSonoSound, void *data, uint32_t bytes) {
    // The count runs on across calls and sounds, so a sound's first byte can be any value, but
    // neighbours differ by 3 modulo 256: count 85 gives 255 and count 86 gives 2.
    static uint32_t s_next;
    auto *out = static_cast<uint8_t *>(data);
    for (uint32_t i = 0; i < bytes; ++i)
        out[i] = uint8_t(s_next++ * 3);
    return SONO_RESULT_OK;
}

TEST_F(UserFileTest, UserModeSoundsAreFilledByTheCallersReadCallback) {
    struct Case {
        int32_t format, channels;
        SonoResult result;
        // In the accepted cases this is twice the channel count whatever the sample size: 4 for
        // stereo float and 2 for mono PCM8.
        int32_t blockAlign;
    } const cases[] = {{SONO_FORMAT_PCM16, 2, SONO_RESULT_OK, 4},
                       {SONO_FORMAT_FLOAT, 2, SONO_RESULT_OK, 4},
                       {SONO_FORMAT_PCM8, 1, SONO_RESULT_OK, 2},
                       {SONO_FORMAT_BLOCK14, 1, SONO_RESULT_UNSUPPORTED_FORMAT, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.format);
        SonoCreateSoundInfo info{};
        info.size = sizeof(info);
        info.format = c.format;
        info.channels = c.channels;
        info.defaultFrequency = 8000;
        // In bytes, so the expected sound length varies with the format: 1000 for stereo PCM16,
        // 500 for stereo float, 4000 for mono PCM8.
        info.length = 4000;
        info.pcmReadCallback = FillPattern;
        SonoSound *sound = nullptr;
        ASSERT_EQ(SonoSystemCreateSoundInternal(system, nullptr, SONO_MODE_OPEN_USER | SONO_MODE_2D, &info, &sound),
                  c.result);
        if (c.result != SONO_RESULT_OK)
            continue;
        SonoWaveFormat f{};
        ASSERT_EQ(sound->codec->GetWaveFormat(0, &f), SONO_RESULT_OK);
        EXPECT_EQ(f.blockAlign, c.blockAlign);
        uint32_t samples = 0;
        SonoBytesToSamples(4000, &samples, c.channels, c.format);
        EXPECT_EQ(sound->length, samples);
        // Every byte the sample holds came from the callback, in order.
        auto *sample = static_cast<SonoSample *>(sound);
        void *p1 = nullptr, *p2 = nullptr;
        uint32_t l1 = 0, l2 = 0;
        ASSERT_EQ(sample->Lock(0, 4000, &p1, &p2, &l1, &l2), SONO_RESULT_OK);
        // The loop below walks p1 alone, so the first piece has to hold all 4000 bytes.
        ASSERT_EQ(l1, 4000u);
        const auto *bytes = static_cast<const uint8_t *>(p1);
        // Differences are compared because the starting value depends on earlier calls; a dropped
        // or repeated byte would break the step of 3.
        for (uint32_t i = 1; i < l1; ++i)
            ASSERT_EQ(uint8_t(bytes[i] - bytes[i - 1]), 3) << i;
        sample->Unlock(p1, p2, l1, l2);
        // The codec reports any read as complete without touching the buffer.
        uint8_t untouched[7] = {1, 2, 3, 4, 5, 6, 7};
        uint32_t got = 0;
        EXPECT_EQ(sound->codec->description.read(&sound->codec->state, untouched, 7, &got), SONO_RESULT_OK);
        EXPECT_EQ(got, 7u);
        EXPECT_EQ(untouched[6], 7);
        sound->Release(true);
    }
}

// The caller producing the data hears of the start of a sample and of every
// seek of a stream, with the place in the unit asked.
struct Seek {
    HSonoSound sound;
    int32_t subSound;
    uint32_t position, unit;
};
std::vector<Seek> s_seeks;
SonoResult RecordSeek(HSonoSound sound, int32_t subSound, uint32_t position, uint32_t unit) {
    s_seeks.push_back({sound, subSound, position, unit});
    return SONO_RESULT_OK;
}

TEST_F(UserFileTest, TheSetPositionCallbackHearsTheStartAndEverySeek) {
    for (uint32_t mode : {0u, uint32_t(SONO_MODE_STREAM)}) {
        SCOPED_TRACE(mode);
        // Entries from the first mode would otherwise be counted in the second.
        s_seeks.clear();
        SonoCreateSoundInfo info{};
        info.size = sizeof(info);
        info.format = SONO_FORMAT_PCM16;
        info.channels = 1;
        info.defaultFrequency = 8000;
        // 16000 bytes of mono PCM16 are 8000 samples, one second at 8000 Hz, so the seek to 250 ms
        // lies inside the sound.
        info.length = 16000;
        info.pcmReadCallback = FillPattern;
        info.pcmSetPositionCallback = RecordSeek;
        SonoSound *sound = nullptr;
        ASSERT_EQ(SonoSystemCreateSoundInternal(system, nullptr, SONO_MODE_OPEN_USER | SONO_MODE_2D | mode, &info,
                                                &sound),
                  SONO_RESULT_OK);
        if (mode == 0) {
            // For a sample, creation alone makes the one call, at position 0 in unit 2.
            ASSERT_EQ(s_seeks.size(), 1u);
            EXPECT_EQ(s_seeks[0].sound, reinterpret_cast<HSonoSound>(sound));
            EXPECT_EQ(s_seeks[0].position, 0u);
            EXPECT_EQ(s_seeks[0].unit, 2u);
        } else {
            auto *stream = static_cast<SonoStream *>(sound);
            // Drops whatever creation recorded, so that the count below covers SetPosition alone.
            s_seeks.clear();
            ASSERT_EQ(stream->SetPosition(250, 1), SONO_RESULT_OK);  // ms
            ASSERT_EQ(s_seeks.size(), 1u);
            EXPECT_EQ(s_seeks[0].sound, reinterpret_cast<HSonoSound>(sound));
            // The callback gets the position as it was asked, 250 in unit 1, and not the 2000
            // samples it comes to.
            EXPECT_EQ(s_seeks[0].position, 250u);
            EXPECT_EQ(s_seeks[0].unit, 1u);
        }
        sound->Release(true);
    }
}

}  // namespace

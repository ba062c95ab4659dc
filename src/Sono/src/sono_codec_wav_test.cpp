/*
 * Tests the wav codec in two ways: through the sound system, which creates whole sounds from bytes
 * in memory or a file on disk, and alone, by calling the operations of its description on a memory
 * file. Test files are assembled from chunks by the helpers of the test support headers, so a
 * single field or size can be bent at a time. The fixture holds the system and at most one codec,
 * which has to be released before the base fixture finishes and checks the library's memory.
 */
#include "Sono/src/sono_codec_wav.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <unistd.h>
#include <vector>

#include "Sono/src/sono_channel_real.h"
#include "Sono/src/sono_file.h"
#include "Sono/src/sono_format.h"
#include "Sono/src/sono_memory.h"
#include "Sono/src/sono_soundi.h"
#include "Sono/src/testsupport/sonotestenv.h"
#include "Sono/src/testsupport/sonotestwav.h"

namespace {

// Pseudo-random bytes that depend on the seed alone, so a failing comparison repeats on the next
// run. Bits 16 to 23 are taken because the low bits of such a generator repeat after short
// periods.
SonoBytes Noise(size_t n, uint32_t seed) {
    SonoBytes out(n);
    for (size_t i = 0; i < n; ++i) {
        seed = seed * 1103515245u + 12345u;
        out[i] = uint8_t(seed >> 16);
    }
    return out;
}

class WavTest : public SonoTest {
protected:
    void SetUp() override {
        // The base fixture is set up first, since Create and Object belong to it.
        SonoTest::SetUp();
        system = Object(Create());
        ASSERT_EQ(system->Init(2, 0, nullptr), SONO_RESULT_OK);
    }
    void TearDown() override {
        // Released ahead of the base teardown: the codec still holds library memory, which the
        // check there would count as leaked.
        if (codec)
            codec->Release();
        SonoTest::TearDown();
    }
    SonoResult Open(const SonoBytes &file, SonoSound **out, uint32_t mode = 0) {
        SonoCreateSoundInfo info{};
        info.size = sizeof(info);
        info.length = uint32_t(file.size());
        *out = nullptr;
        // In memory mode the name argument carries the address of the file's bytes and info.length
        // their count. The sound pointer is cleared first, so a test can tell that a refused file
        // left no sound behind.
        return SonoSystemCreateSoundInternal(system, reinterpret_cast<const char *>(file.data()),
                                             SONO_MODE_OPEN_MEMORY | SONO_MODE_2D | mode, &info, out);
    }
    // Copies the samples out of a sound that is a SonoSample, not a stream. The lock starts at 0
    // and spans the whole sound, so the first part holds everything and the second is not looked
    // at.
    static SonoBytes Data(SonoSound *sound) {
        auto *sample = static_cast<SonoSample *>(sound);
        uint32_t bytes = 0;
        SonoSamplesToBytes(sound->length, &bytes, sound->channels, sound->format);
        void *p1 = nullptr, *p2 = nullptr;
        uint32_t l1 = 0, l2 = 0;
        EXPECT_EQ(sample->Lock(0, bytes, &p1, &p2, &l1, &l2), SONO_RESULT_OK);
        SonoBytes out(static_cast<uint8_t *>(p1), static_cast<uint8_t *>(p1) + l1);
        sample->Unlock(p1, p2, l1, l2);
        return out;
    }
    // The codec alone over the bytes, as sound creation opens it.
    SonoResult OpenCodec(const SonoBytes &bytes, bool seekable = true) {
        auto *file = new (SONO_CALLOC(sizeof(SonoMemoryFile))) SonoMemoryFile();
        EXPECT_EQ(file->Open(bytes.data(), uint32_t(bytes.size()), false, nullptr), SONO_RESULT_OK);
        // Clearing the flag makes the memory file behave like a stream that can be read forwards
        // only.
        if (!seekable)
            file->flags &= ~SONO_FILE_SEEKABLE;
        // This overwrites the field, so a test that opens a second codec must release the first
        // one before.
        codec = static_cast<WavCodec *>(SonoCodecCreate(SonoWavCodecGetDescription(), file, system));
        return codec->description.open(&codec->state, 0, nullptr);
    }
    SonoSystem *system = nullptr;
    WavCodec *codec = nullptr;
};

TEST_F(WavTest, EveryCommonChunkLayoutOpensWithItsFormatAndData) {
    const SonoBytes pcm = Noise(2880, 7);  // divisible by every frame size below
    SonoBytes info;
    SonoTestPutChunk(&info, "LIST", SonoTestInfoList());
    SonoBytes odd;
    SonoTestPutChunk(&odd, "junk", Noise(7, 3));  // 7 bytes and a pad byte
    SonoTestPutChunk(&odd, "fact", {0x10, 0, 0, 0});
    // Chunks placed behind the samples, which the walk reaches only by going on after the data.
    SonoBytes after;
    SonoTestPutChunk(&after, "smpl", SonoTestSmplBody(10, 90));
    SonoTestPutChunk(&after, "data", Noise(64, 9));  // a second data chunk is not used
    // One layout with the chunks around the data and the sample format it should open as; the
    // other expected values are derived from the format fields in the loop.
    struct Case {
        const char *name;
        SonoTestFormat format;
        SonoBytes before, after;
        int32_t sampleFormat;
    } const cases[] = {
        {"8-bit mono", {1, 1, 8000, 8}, {}, {}, SONO_FORMAT_PCM8},
        {"16-bit stereo", {1, 2, 44100, 16}, {}, {}, SONO_FORMAT_PCM16},
        {"24-bit stereo", {1, 2, 48000, 24}, {}, {}, SONO_FORMAT_PCM24},
        {"32-bit integer", {1, 1, 96000, 32}, {}, {}, SONO_FORMAT_PCM32},
        {"32-bit float", {3, 2, 22050, 32}, {}, {}, SONO_FORMAT_FLOAT},
        {"16-bit short format chunk", {1, 1, 11025, 16, false, 0, -1, true}, {}, {}, SONO_FORMAT_PCM16},
        {"extensible 24-bit 5.1", {0xFFFE, 6, 48000, 24, false, 0x3F}, {}, {}, SONO_FORMAT_PCM24},
        {"extensible float quad", {0xFFFE, 4, 44100, 32, true, 0x33}, {}, {}, SONO_FORMAT_FLOAT},
        {"INFO list before data", {1, 2, 44100, 16}, info, {}, SONO_FORMAT_PCM16},
        {"odd chunk and fact", {1, 1, 22050, 16}, odd, {}, SONO_FORMAT_PCM16},
        {"loop and second data after", {1, 1, 22050, 16}, {}, after, SONO_FORMAT_PCM16},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const SonoBytes file = SonoTestWav(c.format, pcm, c.before, c.after);
        SonoSound *sound = nullptr;
        ASSERT_EQ(Open(file, &sound), SONO_RESULT_OK);
        EXPECT_EQ(sound->type, SONO_CODEC_TYPE_WAV);
        EXPECT_EQ(sound->format, c.sampleFormat);
        EXPECT_EQ(sound->channels, c.format.channels);
        EXPECT_EQ(sound->defaultFrequency, float(c.format.rate));
        // For six channels of 24 bits a frame is 18 bytes, so the 2880 bytes make 160 samples.
        EXPECT_EQ(sound->length, pcm.size() / (c.format.channels * (c.format.bits / 8u)));
        // Plain formats have no speaker mask, so 0 is expected for them.
        EXPECT_EQ(sound->channelMask, c.format.tag == 0xFFFE ? c.format.channelMask : 0u);
        SonoBytes want = pcm;
        if (c.sampleFormat == SONO_FORMAT_PCM8)
            for (uint8_t &b : want)
                b = uint8_t(b - 128);  // unsigned bytes become signed
        EXPECT_EQ(Data(sound), want);
        if (!c.after.empty()) {
            EXPECT_EQ(sound->loopStart, 10u);  // the loop after the data is still found
            // The end sample belongs to the loop, so 10 to 90 is 81 samples long.
            EXPECT_EQ(sound->loopLength, 90u - 10u + 1u);
        }
        sound->Release(true);
    }
}

// Each is refused (25, with a log line), leaking nothing; the fixture checks
// the library's memory afterwards.
TEST_F(WavTest, FilesThatCannotBeDeliveredAreRefused) {
    const SonoBytes pcm = Noise(400, 5);
    // A good 16-bit mono format chunk, shared by the cases whose fault lies in another chunk.
    const SonoBytes fmt = [] {
        SonoBytes b;
        SonoTestPutChunk(&b, "fmt ", SonoTestFmtBody({1, 1, 8000, 16}));
        return b;
    }();
    // Puts the given chunks between a good format chunk and good data, so that a refusal can come
    // from nothing but the inserted ones, and the walk meets them before the samples.
    auto withChunks = [&](std::initializer_list<SonoBytes> parts) {
        SonoBytes chunks = fmt;
        for (const SonoBytes &p : parts)
            chunks.insert(chunks.end(), p.begin(), p.end());
        SonoTestPutChunk(&chunks, "data", pcm);
        return SonoTestRiffWave(chunks);
    };
    // A size other than -1 is written into the chunk header in place of the body's real one, which
    // lets a small file announce a huge chunk.
    auto chunk = [](const char *id, const SonoBytes &body, int64_t size = -1) {
        SonoBytes b;
        SonoTestPutChunk(&b, id, body, size);
        return b;
    };
    SonoBytes nested;  // LIST in LIST, deeper than any tool writes
    {
        SonoBytes inner = chunk("data", {});
        // Starts from an empty data chunk of 8 bytes; a level adds an 8-byte header and a 4-byte
        // list type, so eight levels make 104 bytes. The file is small and the depth alone is what
        // gets it refused.
        for (int i = 0; i < 8; ++i) {
            SonoBytes body = {'a', 'd', 't', 'l'};
            body.insert(body.end(), inner.begin(), inner.end());
            inner = chunk("LIST", body);
        }
        nested = inner;
    }
    SonoBytes noRiff = SonoTestWav({1, 1, 8000, 16}, pcm);
    noRiff[0] = 'X';
    SonoBytes noWave = SonoTestWav({1, 1, 8000, 16}, pcm);
    // Offset 8 is the form type, after the 4-byte id and the 4-byte size.
    noWave[8] = 'X';
    SonoBytes noFmt;
    SonoTestPutChunk(&noFmt, "data", pcm);
    SonoBytes noData = fmt;
    // A refusal may come from the signatures, the walk, the choice of format or the checks after
    // it. Several cases give a block alignment by hand: 12-bit samples get 2, a plausible value,
    // though the sample size is rejected before the alignment is looked at.
    struct Case {
        const char *name;
        SonoBytes file;
    } const cases[] = {
        {"not RIFF", noRiff},
        {"not WAVE", noWave},
        {"no format chunk", SonoTestRiffWave(noFmt)},
        {"no data chunk", SonoTestRiffWave(noData)},
        {"12-bit samples", SonoTestWav({1, 1, 8000, 12, false, 0, 2}, pcm)},
        {"64-bit float", SonoTestWav({3, 1, 8000, 64}, pcm)},
        {"extensible of another kind", [&] {
             SonoBytes f = SonoTestWav({0xFFFE, 2, 8000, 16}, pcm);
             // The format chunk's body begins at 20, after the 12-byte file header and the 8-byte
             // chunk header, and the sub-format lies 24 bytes into it. The value 2 is neither the
             // integer nor the float tag.
             f[20 + 24] = 2;  // the sub-format's first byte
             return f;
         }()},
        {"compressed", SonoTestWav({2, 1, 8000, 4, false, 0, 256}, pcm)},
        {"mpeg", SonoTestWav({0x55, 1, 8000, 0, false, 0, 1}, pcm)},
        {"block align 0", SonoTestWav({1, 2, 8000, 16, false, 0, 0}, pcm)},
        {"block align not the frame", SonoTestWav({1, 2, 8000, 16, false, 0, 2}, pcm)},
        {"no channels", SonoTestWav({1, 0, 8000, 16, false, 0, 2}, pcm)},
        {"empty data", SonoTestWav({1, 1, 8000, 16}, {})},
        {"format chunk of 10 bytes", SonoTestRiffWave(chunk("fmt ", Noise(10, 1)))},
        {"format chunk announcing 4 GB", SonoTestRiffWave(chunk("fmt ", SonoTestFmtBody({1, 1, 8000, 16}), 0xFFFFFFF0))},
        {"cue count past the file", withChunks({chunk("cue ", SonoTestCueBody({{1, 5, ""}, {2, 6, ""}}), 0x7FFFFFF0)})},
        {"cue count past its chunk", withChunks({chunk("cue ", {0xFF, 0xFF, 0xFF, 0x0F, 1, 2, 3, 4})})},
        {"cue chunk of 2 bytes", withChunks({chunk("cue ", {1, 0})})},
        {"label of 2 bytes", withChunks({chunk("cue ", SonoTestCueBody({{1, 5, ""}})), chunk("labl", {1, 0})})},
        {"list of 2 bytes", withChunks({chunk("LIST", {'a', 'b'})})},
        {"fact of 2 bytes", withChunks({chunk("fact", {1, 0})})},
        {"lists nested too deep", withChunks({nested})},
        // A size that would take the walk back to an earlier chunk: the walk
        // moves on past the end and finds no data.
        {"chunk size that wraps", [&] {
             SonoBytes chunks = fmt;
             // The size plus the 8-byte chunk header is exactly 2 to the power of 32, which a
             // 32-bit sum would turn into 0, leaving the walk on this same chunk for ever.
             SonoTestPutChunk(&chunks, "junk", {}, 0xFFFFFFF8);
             SonoTestPutChunk(&chunks, "data", pcm);
             return SonoTestRiffWave(chunks);
         }()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SonoSound *sound = nullptr;
        // EXPECT rather than ASSERT, so one wrongly accepted file does not hide the results of the
        // cases after it.
        EXPECT_EQ(Open(c.file, &sound), SONO_RESULT_UNSUPPORTED_FORMAT);
        EXPECT_EQ(sound, nullptr);
    }
}

TEST_F(WavTest, ReadsEndAtTheDataAndSeeksLandOnFrames) {
    const SonoBytes pcm = Noise(8000, 11);  // 2000 stereo 16-bit frames
    SonoBytes after;
    SonoTestPutChunk(&after, "junk", Noise(300, 2));  // bytes that must never be read as samples
    const SonoBytes file = SonoTestWav({1, 2, 8000, 16}, pcm, {}, after);
    ASSERT_EQ(OpenCodec(file), SONO_RESULT_OK);
    SonoWaveFormat f{};
    ASSERT_EQ(codec->GetWaveFormat(0, &f), SONO_RESULT_OK);
    EXPECT_EQ(f.lengthPcm, 2000u);
    EXPECT_EQ(f.blockAlign, 4);
    // The operation table stores plain pointers, so the slot has to be cast back to the signature
    // of WavCanPoint before the call.
    EXPECT_EQ(reinterpret_cast<SonoResult (*)(SonoCodecState *)>(codec->description.operations[1])(&codec->state),
              SONO_RESULT_OK);  // 16-bit data can be used in place

    // Offsets are counted from the first data byte. Sample 1975 is byte 7900, so a request for
    // 4096 yields the last 100 bytes along with end of data. Sample 1999 with a request for 4 ends
    // exactly at the data's end without being cut, so it is still a plain success. That case must
    // stay last, because the check after the loop relies on the position it leaves.
    struct Case {
        uint32_t position, unit, ask;
        SonoResult result;
        uint32_t got;
        size_t firstByte;
    } const cases[] = {
        {1975, SONO_CODEC_UNIT_PCM, 4096, SONO_RESULT_END_OF_DATA, 100, 7900},
        {0, SONO_CODEC_UNIT_PCM, 64, SONO_RESULT_OK, 64, 0},
        {1234, SONO_CODEC_UNIT_PCM, 40, SONO_RESULT_OK, 40, 4936},
        {8, SONO_CODEC_UNIT_RAWBYTES, 16, SONO_RESULT_OK, 16, 8},
        {1999, SONO_CODEC_UNIT_PCM, 4, SONO_RESULT_OK, 4, 7996},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.position);
        ASSERT_EQ(codec->description.setPosition(&codec->state, 0, c.position, c.unit), SONO_RESULT_OK);
        std::vector<uint8_t> out(c.ask);
        uint32_t got = 0;
        EXPECT_EQ(codec->description.read(&codec->state, out.data(), c.ask, &got), c.result);
        ASSERT_EQ(got, c.got);
        // Compared with the source bytes, so landing on the wrong frame shows even when the count
        // is right.
        EXPECT_TRUE(std::equal(out.begin(), out.begin() + got, pcm.begin() + long(c.firstByte)));
    }
    // At the end nothing more is read.
    uint8_t byte = 0;
    // Starts at 1 so that the 0 checked below can have come only from the read itself.
    uint32_t got = 1;
    EXPECT_EQ(codec->description.read(&codec->state, &byte, 1, &got), SONO_RESULT_END_OF_DATA);
    EXPECT_EQ(got, 0u);

    codec->Release();
    codec = nullptr;
    // 8-bit data is converted on reading, so it cannot be used in place.
    ASSERT_EQ(OpenCodec(SonoTestWav({1, 1, 8000, 8}, {0x80, 0x00, 0xFF, 0x7F})), SONO_RESULT_OK);
    EXPECT_EQ(reinterpret_cast<SonoResult (*)(SonoCodecState *)>(codec->description.operations[1])(&codec->state),
              SONO_RESULT_CANNOT_POINT);
    uint8_t bytes[4] = {};
    ASSERT_EQ(codec->description.read(&codec->state, bytes, 4, &got), SONO_RESULT_OK);
    // The conversion subtracts 128 modulo 256, so 0x7F, just under the middle, becomes 0xFF, which
    // is -1. All four bytes were asked for and none was cut, hence the plain success above.
    EXPECT_EQ(SonoBytes(bytes, bytes + 4), (SonoBytes{0x00, 0x80, 0x7F, 0xFF}));
}

TEST_F(WavTest, LoopsAndNamedCuePointsComeFromTheirChunks) {
    const SonoBytes pcm = Noise(1000, 4);
    const std::string longName(300, 'n');
    // The first two cues are out of offset order to show that the sound sorts its points, and the
    // third has a name longer than the codec's label field.
    const std::vector<SonoTestCue> cues = {{7, 300, "verse"}, {9, 120, "intro"}, {11, 400, longName}};
    SonoBytes before;
    // Cue points and their names sit in separate chunks and are joined by the cue id, here 7, 9
    // and 11.
    SonoTestPutChunk(&before, "cue ", SonoTestCueBody(cues));
    SonoTestPutChunk(&before, "LIST", SonoTestLabelList(cues));
    SonoBytes loop;
    SonoTestPutChunk(&loop, "smpl", SonoTestSmplBody(100, 200));
    SonoSound *sound = nullptr;
    ASSERT_EQ(Open(SonoTestWav({1, 1, 8000, 16}, pcm, before, loop), &sound), SONO_RESULT_OK);
    int32_t count = 0;
    ASSERT_EQ(sound->GetNumSyncPoints(&count), SONO_RESULT_OK);
    ASSERT_EQ(count, 3);
    // The label field has 256 bytes, so 255 characters of the long name are left beside the
    // terminating zero.
    const struct {
        uint32_t offset;
        std::string name;
    } want[] = {{120, "intro"}, {300, "verse"}, {400, std::string(255, 'n')}};  // in offset order; the name bounded
    for (int32_t i = 0; i < 3; ++i) {
        SonoSyncPoint *point = nullptr;
        ASSERT_EQ(sound->GetSyncPoint(i, &point), SONO_RESULT_OK);
        // Larger than the codec's label field, so the shortening to 255 cannot come from this
        // buffer.
        char name[300] = {};
        uint32_t offset = 0;
        ASSERT_EQ(sound->GetSyncPointInfo(point, name, sizeof(name), &offset, SONO_TIMEUNIT_PCM), SONO_RESULT_OK);
        EXPECT_EQ(offset, want[i].offset);
        EXPECT_EQ(std::string(name), want[i].name);
    }
    EXPECT_EQ(sound->loopStart, 100u);
    // Samples 100 to 200 with both ends included.
    EXPECT_EQ(sound->loopLength, 101u);
    sound->Release(true);

    // The loop mode of the format follows the loop: an empty loop keeps it off.
    struct Case {
        // In the first case start equals end, which WavOpen does not take as a loop. In the last
        // the bounds are good but the chunk announces no loops, so they must not be used.
        uint32_t start, end, loops, mode;
    } const loops[] = {{100, 100, 1, 0}, {100, 200, 1, SONO_MODE_LOOP_NORMAL}, {100, 200, 0, 0}};
    for (const Case &c : loops) {
        SonoBytes smpl;
        SonoTestPutChunk(&smpl, "smpl", SonoTestSmplBody(c.start, c.end, c.loops));
        ASSERT_EQ(OpenCodec(SonoTestWav({1, 1, 8000, 16}, pcm, smpl)), SONO_RESULT_OK);
        // Read from the codec's own record, since the sound is not involved here.
        EXPECT_EQ(codec->formatRecord->mode, c.mode) << c.end << " " << c.loops;
        codec->Release();
        codec = nullptr;
    }
}

TEST_F(WavTest, TheWalkPadsOddChunksWidensShortFormatsAndStopsStreamsAtTheData) {
    // A 16-byte format chunk is held in 40 bytes, the rest zero.
    ASSERT_EQ(OpenCodec(SonoTestWav({1, 1, 8000, 16, false, 0, -1, true}, Noise(16, 1))), SONO_RESULT_OK);
    // The size stays that of the chunk in the file, although the buffer behind it is larger.
    EXPECT_EQ(codec->fmtSize, 16u);
    // ChooseFormat reads the extra size at offset 16 whatever the chunk's length, so bytes past
    // the chunk have to be there and be zero.
    for (int i = 16; i < 40; ++i)
        EXPECT_EQ(codec->fmt[i], 0) << i;
    codec->Release();
    codec = nullptr;

    // A loop after the data: found by a seekable file, not by a stream, which
    // stays at the first data byte; a second data chunk never moves the data.
    SonoBytes odd, after;
    SonoTestPutChunk(&odd, "odd ", Noise(7, 2));
    SonoTestPutChunk(&after, "smpl", SonoTestSmplBody(3, 9));
    SonoTestPutChunk(&after, "data", Noise(8, 2));
    const SonoBytes file = SonoTestWav({1, 1, 8000, 16}, Noise(40, 3), odd, after);
    // The sum is the file header of 12, the format chunk of 8 and 18, the odd chunk of 8 and 8,
    // and the data chunk's own header of 8, which makes 62. Without the pad byte the walk would
    // look for the data header one byte early.
    const int64_t dataAt = 12 + 8 + 18 + 8 + 8 + 8;  // the odd chunk took 16 bytes with its pad
    for (bool seekable : {true, false}) {
        SCOPED_TRACE(seekable);
        ASSERT_EQ(OpenCodec(file, seekable), SONO_RESULT_OK);
        EXPECT_EQ(codec->dataOffset, dataAt);
        // The second data chunk holds 8 bytes, so a length of 40 shows that the first one was
        // kept.
        EXPECT_EQ(codec->dataLength, 40u);
        // A stream cannot come back to the samples once it has passed them, so its walk stops
        // there and the loop bounds stay 0.
        EXPECT_EQ(codec->loopEnd, seekable ? 9u : 0u);
        uint32_t at = 0;
        codec->file->Tell(&at);
        // The position is checked for the stream alone, because the walk of a seekable file goes
        // on past the data.
        if (!seekable) {
            EXPECT_EQ(at, uint32_t(dataAt));
        }
        codec->Release();
        codec = nullptr;
    }
}

// Files made by an outside tool, where one is installed: each format it
// writes opens with the samples it decodes itself.
TEST_F(WavTest, FilesMadeBySoxOpenWithTheSamplesItDecodes) {
    if (std::system("command -v sox > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "sox is not installed: files made by another tool are not tried";
    // The process id keeps test runs going on at the same time from writing over each other's
    // files.
    const std::string base = testing::TempDir() + "sono_wav_sox_" + std::to_string(getpid());
    struct Case {
        const char *options;
        int32_t format;
        int channels;
    } const cases[] = {
        {"-b 8 -e unsigned-integer -c 1", SONO_FORMAT_PCM8, 1},
        {"-b 16 -e signed-integer -c 2", SONO_FORMAT_PCM16, 2},
        {"-b 24 -e signed-integer -c 2", SONO_FORMAT_PCM24, 2},
        {"-b 32 -e signed-integer -c 1", SONO_FORMAT_PCM32, 1},
        {"-b 32 -e floating-point -c 2", SONO_FORMAT_FLOAT, 2},
        {"-b 16 -e signed-integer -c 6", SONO_FORMAT_PCM16, 6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.options);
        const std::string wav = base + ".wav", raw = base + ".raw";
        // The first command synthesizes a quarter of a second and the second decodes that file to
        // bare samples for comparison. They are joined with && so that a failure of either gives a
        // non-zero status. There are six tones, as many as the widest case has channels.
        const std::string make = std::string("sox -n -r 22050 ") + c.options + " " + wav +
                                 " synth 0.25 sine 440 sine 660 sine 880 sine 1000 sine 1200 sine 1400 "
                                 "2> /dev/null && sox " +
                                 wav + " -t raw " + raw + " 2> /dev/null";
        ASSERT_EQ(std::system(make.c_str()), 0);
        SonoSound *sound = nullptr;
        // From the disk, as the game opens its files.
        SonoCreateSoundInfo info{};
        // No length is given: this time the name is a path and the size comes from the file
        // itself.
        info.size = sizeof(info);
        ASSERT_EQ(SonoSystemCreateSoundInternal(system, wav.c_str(), SONO_MODE_2D, &info, &sound), SONO_RESULT_OK);
        EXPECT_EQ(sound->format, c.format);
        EXPECT_EQ(sound->channels, c.channels);
        EXPECT_EQ(sound->defaultFrequency, 22050.0f);
        // A quarter of 22050 is 5512.5, and the integer division gives the 5512 whole samples
        // expected.
        EXPECT_EQ(sound->length, 22050u / 4u);
        SonoBytes want;
        // If the decoded file cannot be opened, the expected bytes stay empty and the comparison
        // below fails.
        if (FILE *f = std::fopen(raw.c_str(), "rb")) {
            uint8_t buffer[4096];
            size_t n;
            while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0)
                want.insert(want.end(), buffer, buffer + n);
            std::fclose(f);
        }
        // The bare 8-bit samples are unsigned as in the wav file, while the sound holds them
        // signed.
        if (c.format == SONO_FORMAT_PCM8)
            for (uint8_t &b : want)
                b = uint8_t(b - 128);
        EXPECT_EQ(Data(sound), want);
        sound->Release(true);
        std::remove(wav.c_str());
        std::remove(raw.c_str());
    }
}

// A bounded hostile corpus: damaged copies of every seed layout go through
// sound creation, which either makes a sound or refuses the file, and never
// leaks (the fixture checks the library's memory).
TEST_F(WavTest, DamagedFilesAreOpenedOrRefusedNeverMishandled) {
    const std::vector<SonoBytes> seeds = SonoTestCodecSeeds();
    // The counter both picks the seed file and drives the damage, so the number printed with a
    // failure is enough to build the same file again.
    for (uint32_t n = 0; n < 600; ++n) {
        const SonoBytes file = SonoTestDamage(seeds[n % seeds.size()], n);
        SonoSound *sound = nullptr;
        const SonoResult r = Open(file, &sound);
        // Refusing is a correct outcome here, as long as no half-made sound is handed back.
        if (r != SONO_RESULT_OK) {
            EXPECT_EQ(sound, nullptr) << n;
            continue;
        }
        uint32_t bytes = 0;
        SonoSamplesToBytes(sound->length, &bytes, sound->channels, sound->format);
        // Samples are stored uncompressed, so a sound cannot hold more bytes than its file. A
        // larger value would mean that a damaged chunk size was believed without being cut to the
        // room in the file.
        EXPECT_LE(bytes, file.size()) << n;
        sound->Release(true);
    }
}

}  // namespace

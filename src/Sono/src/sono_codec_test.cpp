/*
 * Drives the codec base class through a scripted description whose callbacks record their
 * arguments in one global, so the tests see what the base passes down and how often. A memory file
 * supplies the bytes, and a variant of it carries tags for the merging test. The fixture clears
 * the shared record before a test and releases whatever codec the test leaves in its field. The
 * last test uses the raw codec instead and calls its open operation directly.
 */
#include "Sono/src/sono_codec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <vector>

#include "Sono/src/sono.h"
#include "Sono/src/sono_file.h"
#include "Sono/src/sono_memory.h"
#include "Sono/src/sono_metadata.h"

namespace {

// A codec whose operations record what the base hands them.
struct Probe {
    int reads = 0;
    SonoResult result = SONO_RESULT_OK;  // what the read operation answers
    // Position and unit as the set-position callback got them, after the base's conversion; both
    // stay 0 when the base refuses without calling it.
    uint32_t lastPosition = 0;
    uint32_t lastUnit = 0;
};
Probe s_probe;

SonoResult ProbeRead(SonoCodecState *state, void *buffer, uint32_t bytes, uint32_t *outRead) {
    ++s_probe.reads;
    // The file is read even when a failure is scripted, so the call is counted and the file
    // position moves as in a good read. A scripted SONO_RESULT_OK lets the file's own result
    // through.
    const SonoResult r = state->instance->file->Read(buffer, 1, bytes, outRead);
    return s_probe.result != SONO_RESULT_OK ? s_probe.result : r;
}

// A memory file whose stream carries a title tag, as a network stream's does
// between reads.
class TaggedFile : public SonoMemoryFile {
public:
    TaggedFile() { SonoTagListCreate(&m_tags); }
    ~TaggedFile() override { SonoTagListRelease(m_tags); }
    // Hands out the list itself and keeps ownership, so a tag the base takes out of it is gone
    // from the file too.
    SonoResult GetTags(SonoTagList **outList) override {
        *outList = m_tags;
        return SONO_RESULT_OK;
    }
    // The length counts the terminating zero, which lets the test compare the stored data as a C
    // string.
    void AddTitle(const char *title) { SonoTagListAdd(m_tags, 0, "TITLE", title, uint32_t(strlen(title)) + 1, 0, true); }

private:
    SonoTagList *m_tags = nullptr;
};

SonoTagList *TagsOf(SonoFile *file) {
    SonoTagList *list = nullptr;
    file->GetTags(&list);
    return list;
}

int32_t TagCount(SonoTagList *list) {
    int32_t total = 0;
    if (list)
        SonoTagListCount(list, &total, nullptr);
    return total;
}

SonoResult ProbeSetPosition(SonoCodecState *, int32_t, uint32_t position, uint32_t unit) {
    s_probe.lastPosition = position;
    s_probe.lastUnit = unit;
    return SONO_RESULT_OK;
}

SonoFile *MemoryFile(const std::vector<uint8_t> &data) {
    // The block comes from the library's allocator because the codec closes and frees the file on
    // release; no test here frees it. The check is an EXPECT since a gtest ASSERT cannot be used
    // in a function that returns a value.
    auto *file = new (SONO_CALLOC(sizeof(SonoMemoryFile))) SonoMemoryFile();
    EXPECT_EQ(file->Open(data.data(), uint32_t(data.size()), false, nullptr), SONO_RESULT_OK);
    return file;
}

class CodecTest : public ::testing::Test {
protected:
    void SetUp() override { s_probe = Probe{}; }
    void TearDown() override {
        // A test that releases the codec itself must set the field to null, or it would be
        // released again here.
        if (codec)
            codec->Release();
    }
    SonoCodec *codec = nullptr;
    SonoWaveFormat format{};
};

TEST_F(CodecTest, ReadAheadRefillsOnlyWhenConsumed) {
    std::vector<uint8_t> data(10000);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i);
    SonoCodecDescription d{};
    d.read = ProbeRead;
    codec = SonoCodecCreate(&d, MemoryFile(data), nullptr);
    ASSERT_NE(codec, nullptr);
    codec->readAheadSize = 4096;
    codec->readAhead = static_cast<uint8_t *>(SONO_CALLOC(4096));
    std::vector<uint8_t> out(1000);
    // The first read fills 4096 bytes; four reads take 4000 and leave 96, so the fifth needs
    // another 904 and causes the second fill.
    const int readsAfter[] = {1, 1, 1, 1, 2};
    for (int i = 0; i < 5; ++i) {
        uint32_t n = 0;
        ASSERT_EQ(codec->Read(out.data(), 1000, &n), SONO_RESULT_OK);
        EXPECT_EQ(n, 1000u);
        EXPECT_EQ(out[0], uint8_t(i * 1000)) << i;
        EXPECT_EQ(s_probe.reads, readsAfter[i]) << i;
    }
    uint32_t raw = 0;
    // The description sets nothing but the read operation, so the call reports no support, yet the
    // raw count is still filled in: two fills of 4096.
    EXPECT_EQ(codec->GetPosition(&raw, SONO_CODEC_UNIT_RAWBYTES), SONO_RESULT_UNSUPPORTED_OPERATION);
    EXPECT_EQ(raw, 8192u);  // what the file delivered
}

// Tags follow only reads that succeed, with and without a read-ahead buffer.
TEST_F(CodecTest, FileTagsAreMergedOnlyAfterASuccessfulRead) {
    const std::vector<uint8_t> data(20000, 1);
    for (bool readAhead : {false, true}) {
        SCOPED_TRACE(readAhead);
        s_probe = Probe{};
        auto *file = new (SONO_CALLOC(sizeof(TaggedFile))) TaggedFile();
        ASSERT_EQ(file->Open(data.data(), uint32_t(data.size()), false, nullptr), SONO_RESULT_OK);
        SonoCodecDescription d{};
        d.read = ProbeRead;
        codec = SonoCodecCreate(&d, file, nullptr);
        ASSERT_NE(codec, nullptr);
        if (readAhead) {
            codec->readAheadSize = 4096;
            codec->readAhead = static_cast<uint8_t *>(SONO_CALLOC(4096));
        }
        std::vector<uint8_t> out(1000);
        uint32_t n = 0;
        file->AddTitle("first");
        s_probe.result = SONO_RESULT_DATA_BAD;
        // The file is read but the scripted failure comes back, so the merge is skipped and the
        // title must wait in the file for the next good read.
        EXPECT_EQ(codec->Read(out.data(), 1000, &n), SONO_RESULT_DATA_BAD);
        EXPECT_EQ(TagCount(codec->tags), 0);
        EXPECT_EQ(TagCount(TagsOf(file)), 1);  // still the file's
        s_probe.result = SONO_RESULT_OK;
        EXPECT_EQ(codec->Read(out.data(), 1000, &n), SONO_RESULT_OK);
        EXPECT_EQ(n, 1000u);
        EXPECT_EQ(TagCount(codec->tags), 1);
        EXPECT_EQ(TagCount(TagsOf(file)), 0);
        // A later title updates the unique tag in place, with the next read
        // of the operation: from the buffer no read runs, so it waits.
        file->AddTitle("second");
        EXPECT_EQ(codec->Read(out.data(), 1000, &n), SONO_RESULT_OK);
        EXPECT_EQ(TagCount(codec->tags), 1);
        // With read-ahead this read takes 1000 of the 3096 bytes still buffered, so the new title
        // stays in the file; without it the read reaches the file and the title moves over.
        EXPECT_EQ(TagCount(TagsOf(file)), readAhead ? 1 : 0);
        SonoTagRecord record{};
        ASSERT_EQ(SonoTagListGet(codec->tags, "TITLE", 0, &record), SONO_RESULT_OK);
        EXPECT_STREQ(static_cast<const char *>(record.data), readAhead ? "first" : "second");
        codec->Release();
        codec = nullptr;
    }
}

// Release frees the buffer the codec owns and leaves a borrowed one to its
// owner (the address checker reports a leak or a double free otherwise).
TEST_F(CodecTest, ReleaseFreesOnlyAnOwnedBuffer) {
    SonoCodecDescription d{};
    SonoCodec *owner = SonoCodecCreate(&d, nullptr, nullptr);
    ASSERT_NE(owner, nullptr);
    owner->ownedBuffer = static_cast<uint8_t *>(SONO_CALLOC(64));
    owner->ownedBufferMarker = SONO_CODEC_BUFFER_OWNED;
    EXPECT_EQ(owner->Release(), SONO_RESULT_OK);

    auto *borrowed = static_cast<uint8_t *>(SONO_CALLOC(64));
    borrowed[0] = 0x5A;
    SonoCodec *borrower = SonoCodecCreate(&d, nullptr, nullptr);
    ASSERT_NE(borrower, nullptr);
    borrower->ownedBuffer = borrowed;
    // A marker of 0 makes the buffer a borrowed one: it must still be readable after the release,
    // and the test frees it itself.
    borrower->ownedBufferMarker = 0;
    EXPECT_EQ(borrower->Release(), SONO_RESULT_OK);
    EXPECT_EQ(borrowed[0], 0x5A);
    SONO_FREE(borrowed);
}

TEST_F(CodecTest, PositionsAreConvertedToAUnitTheCodecHas) {
    format.format = 2;
    format.channels = 2;
    format.frequency = 1000;
    SonoCodecDescription d{};
    d.setPosition = ProbeSetPosition;
    // The format runs at 1000 Hz with frames of 4 bytes: 500 ms are 500 samples or 2000 bytes, 400
    // bytes are 100 samples, and 250 samples last 250 ms. Raw bytes have no conversion to samples,
    // so the last case is refused and the probe stays at 0.
    const struct {
        uint32_t units;
        uint32_t position;
        uint32_t unit;
        SonoResult result;
        uint32_t sent;
        uint32_t sentUnit;
    } cases[] = {
        {SONO_CODEC_UNIT_PCMBYTES, 500, SONO_CODEC_UNIT_MS, SONO_RESULT_OK, 2000, SONO_CODEC_UNIT_PCMBYTES},
        {SONO_CODEC_UNIT_PCM, 400, SONO_CODEC_UNIT_PCMBYTES, SONO_RESULT_OK, 100, SONO_CODEC_UNIT_PCM},
        {SONO_CODEC_UNIT_MS, 250, SONO_CODEC_UNIT_PCM, SONO_RESULT_OK, 250, SONO_CODEC_UNIT_MS},
        {SONO_CODEC_UNIT_PCM, 7, SONO_CODEC_UNIT_RAWBYTES, SONO_RESULT_UNSUPPORTED_FORMAT, 0, 0},
    };
    for (const auto &c : cases) {
        s_probe = Probe{};
        d.timeUnits = c.units;
        SonoCodec *probe = SonoCodecCreate(&d, nullptr, nullptr);
        probe->state.waveFormats = &format;
        EXPECT_EQ(probe->SetPosition(-1, c.position, c.unit), c.result);
        EXPECT_EQ(s_probe.lastPosition, c.sent);
        EXPECT_EQ(s_probe.lastUnit, c.sentUnit);
        probe->state.subSoundCount = 2;
        // Two sub-sounds have the indexes 0 and 1, so 2 is out of range, while the -1 above is
        // accepted.
        EXPECT_EQ(probe->SetPosition(2, 0, SONO_CODEC_UNIT_PCM), SONO_RESULT_BAD_ARGUMENT);
        probe->Release();
    }
    d.setPosition = nullptr;
    codec = SonoCodecCreate(&d, nullptr, nullptr);
    // The time unit left by the last case is PCM, so no conversion is in the way and the missing
    // operation alone causes the failure.
    EXPECT_EQ(codec->SetPosition(0, 0, SONO_CODEC_UNIT_PCM), SONO_RESULT_UNSUPPORTED_OPERATION);
}

TEST_F(CodecTest, RawCodecTakesTheCallersFormatAndSeeksInWholeFrames) {
    std::vector<uint8_t> data(1200);
    SonoCreateSoundInfo info{};
    info.size = sizeof(info);
    info.format = 3;  // 24-bit stereo: frames of 6 bytes, yet aligned to 4
    info.channels = 2;
    info.defaultFrequency = 22050;
    codec = SonoCodecCreate(SonoRawCodecGetDescription(), MemoryFile(data), nullptr);
    ASSERT_EQ(codec->description.open(&codec->state, SONO_MODE_SOFTWARE, &info), SONO_RESULT_OK);
    ASSERT_EQ(codec->GetWaveFormat(0, &format), SONO_RESULT_OK);
    EXPECT_EQ(format.lengthBytes, 1200u);
    EXPECT_EQ(format.lengthPcm, 200u);
    EXPECT_EQ(format.blockAlign, 4);
    EXPECT_EQ(format.frequency, 22050);
    // Sample positions become bytes and are rounded down to a multiple of the alignment: 1 gives 6
    // and lands on 4, 3 gives 18 and lands on 16. A raw position is the byte offset itself.
    const struct {
        uint32_t position;
        uint32_t unit;
        uint32_t byte;
    } seeks[] = {{1, SONO_CODEC_UNIT_PCM, 4}, {3, SONO_CODEC_UNIT_PCM, 16}, {1000, SONO_CODEC_UNIT_RAWBYTES, 1000}};
    for (const auto &s : seeks) {
        ASSERT_EQ(codec->SetPosition(0, s.position, s.unit), SONO_RESULT_OK);
        uint32_t at = 0;
        codec->file->Tell(&at);
        EXPECT_EQ(at, s.byte) << s.position;
    }
    // Format checks apply to software sounds only.
    info.format = 7;
    EXPECT_EQ(codec->description.open(&codec->state, SONO_MODE_SOFTWARE, &info), SONO_RESULT_UNSUPPORTED_FORMAT);
    EXPECT_EQ(codec->description.open(&codec->state, SONO_MODE_HARDWARE, &info), SONO_RESULT_OK);
    info.format = 2;
    EXPECT_EQ(codec->description.open(&codec->state, SONO_MODE_SOFTWARE | SONO_MODE_COMPRESSED_SAMPLE, &info),
              SONO_RESULT_UNSUPPORTED_FORMAT);
}

}  // namespace

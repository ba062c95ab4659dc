/*
 * Builds ID3v1 and ID3v2 tags in memory, runs the tag reader over them and checks the tags it
 * stored and the start offset it left on the file. The fixture keeps the codec of the latest run,
 * and its helpers look tags up in that codec, so a run must come before any lookup. Open reports
 * an unsupported format in all these runs, so the stored tags and the offset are what tell a good
 * run from a bad one. One test also creates a complete sound, to show that the wav codec works
 * behind the tags.
 */
#include "Sono/src/sono_codec_tag.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "Sono/src/sono_codec_wav.h"
#include "Sono/src/sono_file.h"
#include "Sono/src/sono_memory.h"
#include "Sono/src/sono_metadata.h"
#include "Sono/src/sono_soundi.h"
#include "Sono/src/testsupport/sonotestenv.h"
#include "Sono/src/testsupport/sonotestwav.h"

namespace {

// Leaves out the terminating zero, so the reader has to supply its own.
SonoBytes Text(const char *s) {
    return SonoBytes(s, s + std::strlen(s));
}

SonoBytes Cat(std::initializer_list<SonoBytes> parts) {
    SonoBytes out;
    for (const SonoBytes &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

class TagTest : public SonoTest {
protected:
    void SetUp() override {
        SonoTest::SetUp();
        system = Object(Create());
        ASSERT_EQ(system->Init(2, 0, nullptr), SONO_RESULT_OK);
    }
    void TearDown() override {
        // The codec was made with the fixture's system, so it is released before the base class
        // tears down.
        if (codec)
            codec->Release();
        SonoTest::TearDown();
    }
    // Runs the tag reader alone over the bytes; answers its open's result.
    SonoResult Read(const SonoBytes &bytes, uint32_t mode = 0) {
        // A test may run the reader several times; releasing the old codec also closes and frees
        // its file.
        if (codec)
            codec->Release();
        // The codec takes over the file and frees it on release, so the object is built in a block
        // from SONO_CALLOC, not with plain new.
        auto *file = new (SONO_CALLOC(sizeof(SonoMemoryFile))) SonoMemoryFile();
        EXPECT_EQ(file->Open(bytes.data(), uint32_t(bytes.size()), false, nullptr), SONO_RESULT_OK);
        codec = SonoCodecCreate(SonoTagCodecGetDescription(), file, system);
        return codec->description.open(&codec->state, mode, nullptr);
    }
    std::string Tag(const char *name, int32_t index = 0, int32_t *outType = nullptr, int32_t *outKind = nullptr) {
        SonoTagRecord record{};
        // A missing tag gives "(none)", which keeps it apart from a tag whose text is empty. The
        // data is read up to its first zero byte, so this suits 8-bit text.
        if (!codec->tags || SonoTagListGet(codec->tags, name, index, &record) != SONO_RESULT_OK)
            return "(none)";
        if (outType)
            *outType = record.dataType;
        if (outKind)
            *outKind = record.tagType;
        return std::string(static_cast<const char *>(record.data));
    }
    int32_t Count() const {
        int32_t total = 0;
        // A null list counts as no tags.
        if (codec->tags)
            SonoTagListCount(codec->tags, &total, nullptr);
        return total;
    }
    SonoSystem *system = nullptr;
    SonoCodec *codec = nullptr;
};

TEST_F(TagTest, Version1TagsAtTheEndGiveTheirFieldsAndLeaveTheStart) {
    struct Case {
        uint8_t track;
        const char *title;
        // Six is the five text fields plus GENRE. A track number adds TRACK and makes 7; an empty
        // title leaves out TITLE and makes 5.
        int32_t count;
    } const cases[] = {{0, "Song", 6}, {7, "Song", 7}, {0, "", 5}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.track);
        const SonoBytes file =
            Cat({SonoBytes(500, 0x11), SonoTestId3v1(c.title, "Band", "Album", "1999", "Fine", c.track, 17)});
        EXPECT_EQ(Read(file), SONO_RESULT_UNSUPPORTED_FORMAT);  // never accepts the file
        // Tags at the end are stored without moving the start; only those at the front move it.
        EXPECT_EQ(codec->file->GetStartOffset(), 0u);
        EXPECT_EQ(Count(), c.count);
        int32_t type = 0, kind = 0;
        EXPECT_EQ(Tag("ARTIST", 0, &type, &kind), "Band");
        EXPECT_EQ(type, SONO_TAGDATA_STRING);
        EXPECT_EQ(kind, SONO_TAGKIND_ID3V1);
        EXPECT_EQ(Tag("TITLE"), c.title[0] ? c.title : "(none)");
        EXPECT_EQ(Tag("YEAR"), "1999");
        EXPECT_EQ(Tag("COMMENT"), "Fine");
        EXPECT_EQ(Tag("GENRE"), "17");
        EXPECT_EQ(Tag("TRACK"), c.track ? "7" : "(none)");
    }
}

TEST_F(TagTest, Version2TagsAtTheStartMoveTheFileStartPastThem) {
    SonoTestId3Tag v23;
    v23.major = 3;
    v23.frames = {SonoTestId3Text("TIT2", 0, Text("Title three")), SonoTestId3Text("TPE1", 3, Text("Artist"))};
    // The frames take 10 + 1 + 11 = 22 and 10 + 1 + 6 = 17 bytes: header, encoding byte and text.
    v23.padding = 1000 - 22 - 17;  // size field 1000: the start moves to 1010
    SonoTestId3Tag v24 = v23;
    v24.major = 4;
    v24.footer = true;  // ten more: 1020
    // This tag takes 10 bytes for its header, 6 for the frame header and 10 for the encoding byte
    // and text. With these 26 in front, the 2.3 tag ends at 1036.
    SonoTestId3Tag v22;
    v22.major = 2;
    v22.frames = {SonoTestId3Text("TT2", 0, Text("Old title"))};
    struct Case {
        const char *name;
        SonoBytes tags;
        uint32_t start;
        const char *title;
    } const cases[] = {
        {"2.3 with padding", SonoTestId3v2(v23), 1010, "Title three"},
        {"2.4 with footer", SonoTestId3v2(v24), 1020, "Title three"},
        {"2.2 then 2.3", Cat({SonoTestId3v2(v22), SonoTestId3v2(v23)}), 1010 + 10 + 6 + 10, "Old title"},
    };
    const SonoBytes wav = SonoTestWav({1, 1, 8000, 16}, SonoBytes(200, 3));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Read(Cat({c.tags, wav})), SONO_RESULT_UNSUPPORTED_FORMAT);
        EXPECT_EQ(codec->file->GetStartOffset(), c.start);
        // Byte 3 of a tag is its major version; 2.2 names frames with three characters, later
        // versions with four.
        EXPECT_EQ(Tag(c.tags[3] == 2 ? "TT2" : "TIT2"), c.title);
        // Through sound creation the wav codec then finds its file at offset 0
        // and the sound carries the tags.
        const SonoBytes file = Cat({c.tags, wav});
        SonoCreateSoundInfo info{};
        info.size = sizeof(info);
        info.length = uint32_t(file.size());
        SonoSound *sound = nullptr;
        ASSERT_EQ(SonoSystemCreateSoundInternal(system, reinterpret_cast<const char *>(file.data()),
                                                SONO_MODE_OPEN_MEMORY, &info, &sound),
                  SONO_RESULT_OK);
        EXPECT_EQ(sound->type, SONO_CODEC_TYPE_WAV);
        // 200 data bytes of 16-bit, one-channel audio make 100 samples.
        EXPECT_EQ(sound->length, 100u);
        SonoTagRecord record{};
        EXPECT_EQ(sound->GetTag(c.tags[3] == 2 ? "TT2" : "TIT2", 0, &record), SONO_RESULT_OK);
        sound->Release(true);
    }
    // Tags not wanted: nothing read, nothing moved.
    EXPECT_EQ(Read(Cat({SonoTestId3v2(v23), wav}), SONO_MODE_IGNORE_TAGS), SONO_RESULT_UNSUPPORTED_FORMAT);
    EXPECT_EQ(codec->file->GetStartOffset(), 0u);
    EXPECT_EQ(Count(), 0);
}

TEST_F(TagTest, FramesAreDecodedBoundedAndSkippedWhenBad) {
    SonoTestId3Tag tag;
    tag.major = 3;
    // Over the 1 MB frame limit but within the 16 MB tag limit, so the tag is read and just this
    // frame is dropped.
    SonoTestId3Frame big;
    big.id = "APIC";
    big.data = SonoBytes(2u << 20, 0x55);  // 2 MB: not read, but skipped
    SonoTestId3Frame badId;
    badId.id = "T\x01XX";
    badId.data = Text("\x00hidden");
    SonoTestId3Frame encodingOnly;
    encodingOnly.id = "TALB";
    encodingOnly.data = {0};  // a text frame of size 1
    const SonoBytes utf16 = {0xFF, 0xFE, 'h', 0, 'i', 0};
    tag.frames = {big, badId, encodingOnly, SonoTestId3Text("TPE1", 1, utf16),
                  SonoTestId3Text("TIT2", 0, Text("After the bad ones"))};
    ASSERT_EQ(Read(SonoTestId3v2(tag)), SONO_RESULT_UNSUPPORTED_FORMAT);
    EXPECT_EQ(Tag("APIC"), "(none)");
    EXPECT_EQ(Tag("T\x01XX"), "(none)");
    // A text frame with nothing behind its encoding byte is kept as an empty text, not skipped.
    EXPECT_EQ(Tag("TALB"), "");
    SonoTagRecord record{};
    ASSERT_EQ(SonoTagListGet(codec->tags, "TPE1", 0, &record), SONO_RESULT_OK);
    EXPECT_EQ(record.dataType, SONO_TAGDATA_STRING_UTF16);
    // The stored length may include room for a terminator, so it is only bounded from below, and
    // the comparison takes just the first six bytes.
    ASSERT_GE(record.dataLength, utf16.size());
    EXPECT_EQ(SonoBytes(static_cast<const uint8_t *>(record.data), static_cast<const uint8_t *>(record.data) + 6),
              utf16);  // the encoding byte is gone
    // This frame comes last, so finding it shows that the walk stepped over those before it by
    // their full sizes.
    EXPECT_EQ(Tag("TIT2"), "After the bad ones");
    EXPECT_EQ(codec->file->GetStartOffset(), SonoTestId3v2(tag).size());
}

TEST_F(TagTest, UnsynchronisedTagsReadBackTheirBytes) {
    // Bytes that unsynchronisation has to escape: FF 00 and FF E0.
    const SonoBytes raw = {0xFF, 0x00, 0x41, 0xFF, 0xE0, 0xFF};
    // The two versions take different paths: 2.3 is undone over the whole body, 2.4 frame by
    // frame.
    for (uint8_t major : {3, 4}) {
        SCOPED_TRACE(major);
        SonoTestId3Tag tag;
        tag.major = major;
        tag.unsynchronise = true;
        SonoTestId3Frame priv;
        priv.id = "PRIV";
        priv.data = raw;
        tag.frames = {priv, SonoTestId3Text("TIT2", 0, Text("Sync"))};
        const SonoBytes bytes = SonoTestId3v2(tag);
        // Without escapes the tag would have 41 bytes: 10 for its header, 20 for two frame
        // headers, 6 raw bytes and 5 for the encoding byte and "Sync".
        ASSERT_GT(bytes.size(), 10 + 2 * 10 + raw.size() + 5);  // escapes were written
        ASSERT_EQ(Read(Cat({bytes, SonoBytes(64, 1)})), SONO_RESULT_UNSUPPORTED_FORMAT);
        SonoTagRecord record{};
        ASSERT_EQ(SonoTagListGet(codec->tags, "PRIV", 0, &record), SONO_RESULT_OK);
        // Comparing the full stored length would show an escape byte left in or a final FF lost.
        EXPECT_EQ(SonoBytes(static_cast<const uint8_t *>(record.data),
                            static_cast<const uint8_t *>(record.data) + record.dataLength),
                  raw);
        EXPECT_EQ(Tag("TIT2"), "Sync");
        EXPECT_EQ(codec->file->GetStartOffset(), bytes.size());
    }
}

TEST_F(TagTest, TagsAtTheEndAreFoundOneBeforeAnother) {
    SonoTestId3Tag appended;
    appended.major = 4;
    appended.footer = true;
    appended.frames = {SonoTestId3Text("TIT2", 0, Text("Appended"))};
    // audio, a 2.4 tag with its footer, then a version 1 tag after it, and
    // the look-back goes on before the 2.4 tag to an older version 1 tag.
    const SonoBytes file = Cat({SonoBytes(300, 0x22), SonoTestId3v1("Older", "", "", "", "", 0, 1),
                                SonoTestId3v2(appended), SonoTestId3v1("Newest", "", "", "", "", 0, 2)});
    // The file has 300 + 128 + 39 + 128 = 595 bytes. The look-back finds the version 1 tag at 467,
    // then the footer at 457, whose size of 19 leads to 428, then the older version 1 tag at 300.
    ASSERT_EQ(Read(file), SONO_RESULT_UNSUPPORTED_FORMAT);
    // The look-back adds tags from the end towards the front, so index 0 is the one nearest the
    // end.
    EXPECT_EQ(Tag("TITLE", 0), "Newest");
    EXPECT_EQ(Tag("TIT2"), "Appended");
    EXPECT_EQ(Tag("TITLE", 1), "Older");
    EXPECT_EQ(codec->file->GetStartOffset(), 0u);
    // A footer whose size reaches before the file is ignored.
    SonoBytes broken = Cat({SonoBytes(40, 0x22), SonoTestId3v2(appended)});
    // Changes the third size byte of the footer, which makes the size 127 * 128 + 19 = 16275 while
    // the footer itself sits at offset 69.
    broken[broken.size() - 2] = 0x7F;
    ASSERT_EQ(Read(broken), SONO_RESULT_UNSUPPORTED_FORMAT);
    // The tag's own header is intact, but 40 other bytes come before it, so the search at the
    // start does not find it either.
    EXPECT_EQ(Count(), 0);
}

}  // namespace

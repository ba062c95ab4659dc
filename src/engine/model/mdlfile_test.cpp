/*
 * Checks name-list loading from raw bytes and from a chunk of an open file. Lists are built with
 * MdlWriteNameList, then loaded as they are or after damage to single bytes, and the tests look at
 * both the result and what is left in the list.
 */
#include "engine/model/mdlfile.h"

#include "engine/model/testsupport/mdlwriteexp.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(MdlNameList, LoadsNamesIntoOneCopy) {
    const std::vector<uint8_t> b = MdlWriteNameList({u"a.dds", u"", u"tex\u00e9"});
    // Loaded from an odd address, as chunk data usually is.
    std::vector<uint8_t> shifted(1, 0);
    shifted.insert(shifted.end(), b.begin(), b.end());
    MdlNameList l;
    ASSERT_TRUE(MdlNameListLoad(&l, shifted.data() + 1, uint32_t(b.size())));
    ASSERT_EQ(l.count, 3u);
    EXPECT_EQ(std::u16string(l.names[0]), u"a.dds");
    EXPECT_EQ(std::u16string(l.names[1]), u"");
    EXPECT_EQ(std::u16string(l.names[2]), u"tex\u00e9");
}

TEST(MdlNameList, DamagedListsLoadEmpty) {
    struct Case {
        const char *what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"last name without terminator", MdlWriteNameList({u"a", u"bc"}, false)},
        {"count above the names", [] {
             // The text is "a" and its terminator, two units, so a count of 2 passes the size
             // check and fails only when the second name is looked up.
             std::vector<uint8_t> b = MdlWriteNameList({u"a"});
             b[0] = 2;
             return b;
         }()},
        {"huge count", [] {
             // The count becomes 0xff000001, which is refused against the two text units before
             // anything is reserved for it.
             std::vector<uint8_t> b = MdlWriteNameList({u"a"});
             b[3] = 0xff;
             return b;
         }()},
        {"shorter than the count", {1, 0, 0}},
    };
    for (const Case &c : cases) {
        MdlNameList l;
        MdlNameListLoad(&l, MdlWriteNameList({u"old"}).data(), 10);
        EXPECT_FALSE(MdlNameListLoad(&l, c.bytes.data(), uint32_t(c.bytes.size()))) << c.what;
        EXPECT_EQ(l.count, 0u) << c.what;
        EXPECT_TRUE(l.names.empty()) << c.what;
    }
    // A list of no names is valid: it loads with true, unlike the damaged ones that also end with
    // count 0.
    const std::vector<uint8_t> none = MdlWriteNameList({});
    MdlNameList l;
    EXPECT_TRUE(MdlNameListLoad(&l, none.data(), uint32_t(none.size())));
    EXPECT_EQ(l.count, 0u);
}

TEST(MdlNameList, ChunkOfAnOpenFile) {
    HRiff riff = RiffCreate(MDL_FILE_TYPE_MODEL);
    const std::vector<uint8_t> b = MdlWriteNameList({u"s0", u"s1"});
    TArray<uint8_t> *out = RiffChunkBeginWrite(riff, MDL_CHUNK_SOUND_NAMES);
    for (uint8_t v : b)
        out->Add(v);
    RiffChunkEndWrite(riff, MDL_CHUNK_SOUND_NAMES);
    TArray<uint8_t> file;
    RiffSerialize(riff, &file);
    HandleClose(HandleToRec(riff));
    riff = RiffOpen(RIFF_OPEN_INPLACE, file.Count(), file.Ptr());
    ASSERT_NE(riff, nullptr);
    MdlNameList l;
    EXPECT_TRUE(MdlNameListLoadChunk(&l, riff, MDL_CHUNK_SOUND_NAMES));
    EXPECT_EQ(l.count, 2u);
    // The list still holds two names here, so a count of 0 afterwards shows that a missing chunk
    // clears it.
    EXPECT_FALSE(MdlNameListLoadChunk(&l, riff, MDL_CHUNK_EVENT_MODEL_NAMES));
    EXPECT_EQ(l.count, 0u);
    HandleClose(HandleToRec(riff));
}

}  // namespace

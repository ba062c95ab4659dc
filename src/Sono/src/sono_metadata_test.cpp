/*
 * Checks the tag list through its public calls, looking into a tag directly only to verify its
 * stored bytes. The tests cover the terminator room of text, the updated mark as reads clear it
 * and adds set it again, and the merging of one list into another. Reads change state, so the
 * order of the calls within a test matters.
 */
#include "Sono/src/sono_metadata.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

class TagListTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(SonoTagListCreate(&list), SONO_RESULT_OK); }
    void TearDown() override { SonoTagListRelease(list); }
    SonoTagList *list = nullptr;
};

TEST_F(TagListTest, TextKeepsItsTerminatorThroughUpdates) {
    // Stored size is the 5 bytes of content plus the room for the type: 5 + 1, 5 + 2 and 5 + 2.
    // Type 1 is not a text type and adds nothing.
    const struct {
        int32_t dataType;
        uint32_t stored;
    } cases[] = {{SONO_TAGDATA_STRING, 6}, {SONO_TAGDATA_STRING_UTF16, 7}, {SONO_TAGDATA_STRING_UTF16BE, 7}, {1, 5}};
    for (const auto &c : cases) {
        SonoTagList *l = nullptr;
        ASSERT_EQ(SonoTagListCreate(&l), SONO_RESULT_OK);
        ASSERT_EQ(SonoTagListAdd(l, 1, "TITLE", "hello", 5, c.dataType, false), SONO_RESULT_OK);
        SonoTag *tag = l->head.next;
        EXPECT_EQ(tag->dataLength, c.stored) << c.dataType;
        // An update of the same size keeps the room too, zero-filled.
        std::memset(tag->data + 5, 0x55, tag->dataLength - 5);
        // "world" is as long as "hello" but differs, so the data is replaced. Any 0x55 left behind
        // the text would show that the room was not zeroed again.
        ASSERT_EQ(SonoTagUpdate(tag, "world", 5), SONO_RESULT_OK);
        EXPECT_EQ(tag->dataLength, c.stored) << c.dataType;
        EXPECT_EQ(std::memcmp(tag->data, "world", 5), 0);
        for (uint32_t i = 5; i < tag->dataLength; ++i)
            EXPECT_EQ(tag->data[i], 0) << c.dataType;
        SonoTagListRelease(l);
    }
}

TEST_F(TagListTest, UniqueTagsReplaceAndReadersSeeWhatChanged) {
    // Starting at -1 shows that the zeros below were really written by the count.
    int32_t total = -1, updated = -1;
    ASSERT_EQ(SonoTagListCount(list, &total, &updated), SONO_RESULT_OK);
    EXPECT_EQ(total, 0);
    EXPECT_EQ(updated, 0);
    ASSERT_EQ(SonoTagListAdd(list, 2, "StreamTitle", "song", 4, SONO_TAGDATA_STRING, true), SONO_RESULT_OK);
    ASSERT_EQ(SonoTagListAdd(list, 2, "ARTIST", "band", 4, SONO_TAGDATA_STRING, false), SONO_RESULT_OK);
    ASSERT_EQ(SonoTagListAdd(list, 2, "ARTIST", "other", 5, SONO_TAGDATA_STRING, false), SONO_RESULT_OK);

    SonoTagRecord r{};
    // With a name given, the index counts only tags of that name: "band" is 0 and "other" is 1.
    // This read also clears the mark on "other".
    ASSERT_EQ(SonoTagListGet(list, "ARTIST", 1, &r), SONO_RESULT_OK);
    EXPECT_STREQ(static_cast<const char *>(r.data), "other");
    EXPECT_TRUE(r.updated);
    // Without a name the index runs over the whole list. StreamTitle is now read as well, which
    // leaves "band" as the only updated tag.
    ASSERT_EQ(SonoTagListGet(list, nullptr, 0, &r), SONO_RESULT_OK);
    EXPECT_STREQ(r.name, "StreamTitle");
    ASSERT_EQ(SonoTagListGet(list, nullptr, -1, &r), SONO_RESULT_OK);  // first still unread
    EXPECT_STREQ(static_cast<const char *>(r.data), "band");
    // All three marks are cleared by now, so polling finds nothing.
    EXPECT_EQ(SonoTagListGet(list, nullptr, -1, &r), SONO_RESULT_UNSUPPORTED);
    EXPECT_EQ(SonoTagListGet(list, "ALBUM", 0, &r), SONO_RESULT_UNSUPPORTED);

    // The same unique title again: still one tag, marked updated again.
    ASSERT_EQ(SonoTagListAdd(list, 2, "StreamTitle", "song", 4, SONO_TAGDATA_STRING, true), SONO_RESULT_OK);
    ASSERT_EQ(SonoTagListCount(list, &total, &updated), SONO_RESULT_OK);
    EXPECT_EQ(total, 3);
    // Adding identical data counts as an update, though the other two tags stay read.
    EXPECT_EQ(updated, 1);
    ASSERT_EQ(SonoTagListGet(list, nullptr, -1, &r), SONO_RESULT_OK);
    EXPECT_STREQ(r.name, "StreamTitle");
    EXPECT_STREQ(static_cast<const char *>(r.data), "song");
}

TEST_F(TagListTest, MergeUpdatesUniqueTagsAndMovesTheRest) {
    ASSERT_EQ(SonoTagListAdd(list, 1, "StreamTitle", "old title", 9, SONO_TAGDATA_STRING, true), SONO_RESULT_OK);
    SonoTagList *stream = nullptr;
    ASSERT_EQ(SonoTagListCreate(&stream), SONO_RESULT_OK);
    // The tag types differ, 3 here and 1 in the target, so the two meet only because a merge
    // matches by name.
    ASSERT_EQ(SonoTagListAdd(stream, 3, "StreamTitle", "new", 3, SONO_TAGDATA_STRING, true), SONO_RESULT_OK);
    ASSERT_EQ(SonoTagListAdd(stream, 3, "icy-name", "radio", 5, SONO_TAGDATA_STRING, false), SONO_RESULT_OK);
    ASSERT_EQ(SonoTagListMerge(list, stream), SONO_RESULT_OK);
    int32_t total = 0;
    SonoTagListCount(stream, &total, nullptr);
    // StreamTitle was freed after its data was copied, and the icy-name tag itself moved across,
    // so the source holds neither.
    EXPECT_EQ(total, 0);
    SonoTagListCount(list, &total, nullptr);
    EXPECT_EQ(total, 2);
    SonoTagRecord r{};
    ASSERT_EQ(SonoTagListGet(list, "StreamTitle", 0, &r), SONO_RESULT_OK);
    EXPECT_STREQ(static_cast<const char *>(r.data), "new");
    // Three characters and one terminator byte.
    EXPECT_EQ(r.dataLength, 4u);
    // The updated StreamTitle keeps its place at index 0, and the moved tag is appended after it.
    ASSERT_EQ(SonoTagListGet(list, nullptr, 1, &r), SONO_RESULT_OK);
    EXPECT_STREQ(r.name, "icy-name");
    // Frees just the emptied list; the moved tag now belongs to the fixture's list and goes with
    // it in TearDown.
    SonoTagListRelease(stream);
}

}  // namespace

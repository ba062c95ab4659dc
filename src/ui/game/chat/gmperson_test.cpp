#include "ui/game/chat/gmperson.h"

#include <gtest/gtest.h>

#include <string>

#include "main/testsupport/nbrecord.h"

namespace {

class GmPersonTest : public ::testing::Test {
protected:
    void SetUp() override {
        GmPersonContextCreate();
        NbRecordsClear();
    }
    void TearDown() override { GmPersonContextDestroy(); }

    static std::u16string Names(uint32_t index) {
        const GmPersonNotice *n = GmPersonGetNotice(index);
        return n ? n->characterName + u"|" + n->friendName + u"|" + n->guildMemberName : u"<none>";
    }
};

TEST_F(GmPersonTest, OneNoticePerKindAndCharacterCollectsBothNames) {
    // A friend who is also a guild member: one notice with both names; the
    // character's name matches ignoring ASCII case.
    GmPersonFriendOnline(u"Ann", u"Ann Hale");
    GmPersonGuildMemberOnline(u"Annie", u"ann HALE");
    // Going offline is a notice of its own kind.
    GmPersonGuildMemberOffline(u"Bob", u"Bob Cole");
    GmPersonFriendOffline(u"Ann", u"Ann Hale");
    ASSERT_EQ(GmPersonGetNoticeCount(), 3u);
    EXPECT_EQ(GmPersonGetNotice(0)->type, GM_PERSON_ONLINE);
    EXPECT_EQ(Names(0), u"Ann Hale|Ann|Annie");
    EXPECT_EQ(GmPersonGetNotice(1)->type, GM_PERSON_OFFLINE);
    EXPECT_EQ(Names(1), u"Bob Cole||Bob");
    EXPECT_EQ(GmPersonGetNotice(2)->type, GM_PERSON_OFFLINE);
    EXPECT_EQ(Names(2), u"Ann Hale|Ann|");
    // Letters outside ASCII are compared as they are.
    GmPersonFriendOnline(u"E", u"\u00c9lan");
    GmPersonFriendOnline(u"E", u"\u00e9lan");
    EXPECT_EQ(GmPersonGetNoticeCount(), 5u);
}

TEST_F(GmPersonTest, ANoticeIsGoneTwoSecondsAfterItsFirstReport) {
    GmPersonFriendOnline(u"Ann", u"Ann Hale");
    GmPersonTick(1.5f);
    // Later reports fill in names but do not restart the countdown.
    GmPersonGuildMemberOnline(u"Annie", u"Ann Hale");
    GmPersonFriendOffline(u"Cy", u"Cy Dunn");
    GmPersonTick(0.25f);
    ASSERT_EQ(GmPersonGetNoticeCount(), 2u);
    EXPECT_FLOAT_EQ(GmPersonGetNotice(0)->secondsUntilDispatch, 0.25f);
    GmPersonTick(0.25f);
    ASSERT_EQ(GmPersonGetNoticeCount(), 1u);
    EXPECT_EQ(Names(0), u"Cy Dunn|Cy|");
    GmPersonTick(1.5f);
    EXPECT_EQ(GmPersonGetNoticeCount(), 0u);
    // Dispatching posts nothing for either kind.
    EXPECT_TRUE(NbRecords().empty());
}

TEST_F(GmPersonTest, EmptyingAndBadNames) {
    GmPersonFriendOnline(u"Ann", u"Ann Hale");
    // A record without a character name (server data) is dropped.
    GmPersonGuildMemberOffline(u"Bob", u"");
    EXPECT_EQ(GmPersonGetNoticeCount(), 1u);
    GmPersonContextReset();
    EXPECT_EQ(GmPersonGetNoticeCount(), 0u);
    EXPECT_DEATH(GmPersonFriendOnline(nullptr, u"Ann"), "friendName");
    EXPECT_DEATH(GmPersonGuildMemberOnline(u"Ann", nullptr), "characterName");
    EXPECT_DEATH(GmPersonContextCreate(), "!Person::s_context");
}

}  // namespace

/*
 * Sends title, tier and account name messages over a test wire and checks the stored records, the
 * coded texts and the broadcasts. A recording frame keeps each interface message with its payload
 * as a plain number, which is an id for titles and a record address for the account name. The
 * cases include refused messages, which must log and broadcast nothing, and a context reset.
 */
#include "char/cli/charclititle.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "char/cli/testsupport/charclitest.h"
#include "char/cli/testsupport/charclitestwire.h"
#include "engine/frame/frapi.h"
#include "engine/text/textapi.h"

namespace {

// Payloads are kept as numbers and never followed, because a title notice carries an id where a
// pointer would be.
std::vector<std::pair<uint32_t, uintptr_t>> s_seen;

int32_t RecorderProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    // The interface messages tested here have this bit set; messages without it are passed on
    // unrecorded.
    if (hdr->msgId & 0x10000000)
        s_seen.emplace_back(hdr->msgId, reinterpret_cast<uintptr_t>(msg));
    return FrameDefProc(hdr, msg, out);
}

class CharTitleTest : public ::testing::Test {
protected:
    void SetUp() override {
        s_seen.clear();
        CharCliTitleInstall();
        m_frame = FrameCreate(0, 0, 0, RecorderProc, 0, nullptr);
        for (uint32_t id : {UI_MSG_TITLE_CHANGED, UI_MSG_ACCT_NAME_CREATED, UI_MSG_ACCT_NAME_CHANGED,
                            UI_MSG_ACCT_NAME_VALUES})
            FrameRegisterMsg(m_frame, id);
    }
    void TearDown() override {
        FrameDestroy(m_frame);
        s_seen.clear();
    }
    void Recv(uint32_t id, std::initializer_list<CharTestValue> values) { ASSERT_TRUE(m_wire.Send(CharTestRecv(id, values))); }
    // The value goes into values[1], the field that the enumeration and CharCliTitleGetValue read.
    // The other seven are fixed, so values[0] is 1 and values[7] is 8.
    void Title(uint32_t id, uint32_t value, const char16_t *name2) {
        Recv(247, {id, 1, value, 3, 4, 5, 6, 7, 8, u"name", name2});
    }
    std::vector<std::pair<uint32_t, uintptr_t>> Take() { return std::exchange(s_seen, {}); }

    CharCliTestWorld m_world;
    CharTestWire m_wire;
    FrameId m_frame = 0;
};

TEST_F(CharTitleTest, TitlesFollowTheServer) {
    // The highest id comes first, so the table grows to five records at once and titles 1 and 2
    // then fill gaps. Records 0 and 3 stay zeroed and cause no notice.
    Title(4, 9, u"second");
    Title(1, 0, u"");
    Title(2, 6, u"");
    EXPECT_EQ(Take(), (std::vector<std::pair<uint32_t, uintptr_t>>{
                          {UI_MSG_TITLE_CHANGED, 4}, {UI_MSG_TITLE_CHANGED, 1}, {UI_MSG_TITLE_CHANGED, 2}}));
    uint32_t index = 0;
    EXPECT_EQ(CharCliTitleEnum(&index), 2);  // 0 and 1 have no value
    EXPECT_EQ(CharCliTitleEnum(&index), 4);
    EXPECT_EQ(CharCliTitleEnum(&index), -1);
    EXPECT_EQ(std::u16string(CharCliTitleGetName2(4)), u"second");
    EXPECT_EQ(CharCliTitleGet(4)->values[7], 8u);
    // An id beyond the table gives 0 here, while CharCliTitleGet would assert.
    EXPECT_EQ(CharCliTitleGetValue(99), 0u);

    // Only a title with a second name takes a value.
    Recv(246, {4, 12});
    // Title 2 exists but has an empty second name, and title 50 lies beyond the table. Both are
    // passed over, so the single notice is that of title 4.
    Recv(246, {2, 12});
    Recv(246, {50, 12});
    EXPECT_EQ(Take(), (std::vector<std::pair<uint32_t, uintptr_t>>{{UI_MSG_TITLE_CHANGED, 4}}));
    EXPECT_EQ(CharCliTitleGetValue(4), 12u);
    EXPECT_EQ(CharCliTitleGetValue(2), 6u);

    // An id past the limit is refused instead of growing the table.
    Title(CHAR_TITLE_LIMIT, 1, u"");
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(m_world.TakeLog().size(), 1u);

    // A reset forgets the titles and keeps the tiers.
    Recv(244, {3, 1, 25, TextEncodeId(500)});
    CharCliContextReset();
    // Read through the value function because it accepts an id that the table no longer holds.
    EXPECT_EQ(CharCliTitleGetValue(4), 0u);
    EXPECT_EQ(CharCliTitleTierGet(3)->tierRank, 25u);
}

TEST_F(CharTitleTest, RankAndTierTexts) {
    std::u16string name = TextEncodeId(500);
    // One tier has flag bit 0 set and the other does not, so both rank forms are also reached
    // through the tier text.
    Recv(244, {3, 1, 25, name.c_str()});
    Recv(244, {1, 0, 7, name.c_str()});
    struct Case {
        uint32_t flags, rank;
        std::u16string expected;
    };
    const Case cases[] = {
        {1, 25, TextEncode(33145, TEXT_PARAM_NUM1, 2u, TEXT_PARAM_NUM1 + 1, 5u, TEXT_PARAM_NONE)},
        {1, 9, TextEncode(33145, TEXT_PARAM_NUM1, 0u, TEXT_PARAM_NUM1 + 1, 9u, TEXT_PARAM_NONE)},
        {0, 25, TextEncode(4, TEXT_PARAM_NUM1, 25u, TEXT_PARAM_NONE)},
    };
    // Rank 9 with the flag shows that the leading part is sent as 0 and not left out.
    for (const Case &c : cases)
        EXPECT_EQ(std::u16string(CharCliTitleRankText(c.flags, c.rank)), c.expected) << c.flags << " " << c.rank;

    // Without the rank, the result is the bare name, with neither the lead nor the rank.
    EXPECT_EQ(std::u16string(CharCliTitleTierText(3, 0, false)), name);
    std::u16string rank = CharCliTitleRankText(1, 25);
    std::u16string expected = TextConcat(TextEncodeId(10), 33146, TEXT_PARAM_CODED1, name.c_str(),
                                         TEXT_PARAM_CODED1 + 1, rank.c_str(), TEXT_PARAM_NONE);
    // Form 1 leads with string 10, and tier 3 supplies flags 1 and rank 25, so the nested rank is
    // the one made of 2 and 5.
    EXPECT_EQ(std::u16string(CharCliTitleTierText(3, 1, true)), expected);
    std::u16string rank1 = CharCliTitleRankText(0, 7);
    expected = TextConcat(TextEncodeId(11), 33146, TEXT_PARAM_CODED1, name.c_str(), TEXT_PARAM_CODED1 + 1,
                          rank1.c_str(), TEXT_PARAM_NONE);
    // Form 0 leads with string 11, and rank 7 is sent whole because the flags of tier 1 are 0.
    EXPECT_EQ(std::u16string(CharCliTitleTierText(1, 0, true)), expected);
}

TEST_F(CharTitleTest, AccountNameIsCreatedOnceThenChanged) {
    Recv(50, {u"Early"});  // before the record: refused
    Recv(51, {1, 2, 3, 4, 5, 6});
    EXPECT_EQ(CharCliAccountNameDataGet(), nullptr);
    // One log line for each of the two messages that came too early.
    EXPECT_EQ(m_world.TakeLog().size(), 2u);

    Recv(49, {u"Ann", 1, 2, 3, 4, 5, 6});
    const CharCliAcctName *r = CharCliAccountNameDataGet();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(std::u16string(r->name), u"Ann");
    Recv(49, {u"Bob", 0, 0, 0, 0, 0, 0});  // a second creation changes nothing
    EXPECT_EQ(m_world.TakeLog().size(), 1u);
    Recv(50, {u"Cleo"});
    Recv(51, {6, 5, 4, 3, 2, 1});
    EXPECT_EQ(std::u16string(r->name), u"Cleo");
    EXPECT_EQ(r->values[0], 6u);
    // The changes were made inside the same record, so a pointer fetched earlier still sees the
    // new name and values.
    EXPECT_EQ(CharCliAccountNameDataGet(), r);
    uintptr_t p = reinterpret_cast<uintptr_t>(r);
    // Three notices in all: the early messages and the second creation sent none. Each carries the
    // address of the one record.
    EXPECT_EQ(Take(), (std::vector<std::pair<uint32_t, uintptr_t>>{
                          {UI_MSG_ACCT_NAME_CREATED, p}, {UI_MSG_ACCT_NAME_CHANGED, p}, {UI_MSG_ACCT_NAME_VALUES, p}}));
    // The reset drops the account name along with the titles, so the pointer held above is not to
    // be read after it.
    CharCliContextReset();
    EXPECT_EQ(CharCliAccountNameDataGet(), nullptr);
}

}  // namespace

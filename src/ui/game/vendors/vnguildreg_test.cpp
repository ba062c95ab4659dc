// The guild registrar's pages against the real character, item and guild
// clients: the two faces of each page and their switch when the player
// joins or leaves a guild, the registration and its answers, and who may
// buy a tabard.
#include "ui/game/vendors/vnguildreg.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctltext.h"
#include "engine/text/textapi.h"
#include "ui/game/testsupport/gmtestvendor.h"
#include "ui/game/vendors/vntabard.h"
#include "ui/uinamecreator.h"

namespace {

// One word per byte of a 16-byte id, marked at both ends: Guid(1) starts with 1 and ends with 161.
std::vector<uint32_t> Guid(uint32_t n) {
    std::vector<uint32_t> bytes(16, 0);
    bytes[0] = n;
    bytes[15] = 0xA0 + n;
    return bytes;
}

class VnGuildRegTest : public GmTestVendor {
protected:
    static constexpr uint32_t GUILD = 40;
    // The player joins a guild with the rank; cape words as given.
    void JoinGuild(uint32_t rank, std::initializer_list<uint32_t> cape = {1, 2, 3, 4, 5, 600, 7}) {
        auto c = cape.begin();
        // The guild's data goes first and the membership second, so name, tag and cape are known
        // when the page reacts to the join. The cape list is indexed up to c[6] and must hold
        // seven words.
        ServerGuild(291, {GUILD, Guid(1), u"Hall guild", u"HG", 45, c[0], c[1], c[2], c[3], c[4], c[5], c[6], 0, 500,
                          0});
        ServerGuild(283, {GUILD, Guid(1), rank});
        Update();
    }
    void LeaveGuild() {
        ServerGuild(284, {});
        Update();
    }
    // Reports the enabled state only. Tests that care whether a child exists compare FrameGetChild
    // with 0 instead.
    static bool On(FrameId page, int32_t code) { return FrameIsEnabled(FrameGetChild(page, code)) != 0; }
    FrameId page = 0;
};

TEST_F(VnGuildRegTest, InAGuildTheRegistrarShowsItAndLeavingTurnsToTheForm) {
    JoinGuild(5);
    page = AddPage(Desc(CHAR_TRANSACTION_GUILD_REGISTER, 100000));
    ASSERT_NE(page, 0u);
    EXPECT_EQ(VnGuildRegisterGetMode(page), MODE_IN_GUILD);
    EXPECT_NE(FrameGetChild(page, VN_GUILD_REG_CHILD_GUILD), 0u);
    EXPECT_NE(FrameGetChild(page, VN_GUILD_REG_CHILD_EXIT), 0u);
    EXPECT_EQ(FrameGetChild(page, VN_GUILD_REG_CHILD_REGISTER), 0u) << "only an exit button";
    LeaveGuild();
    EXPECT_EQ(VnGuildRegisterGetMode(page), MODE_REGISTER);
    EXPECT_NE(FrameGetChild(page, VN_GUILD_REG_CHILD_FORM), 0u);
    EXPECT_FALSE(On(page, VN_GUILD_REG_CHILD_REGISTER)) << "no name typed, no gold";
    // This second join reaches the page while it shows the form, the case where it closes instead
    // of switching faces.
    JoinGuild(1);
    EXPECT_FALSE(window && FrameIsValid(window)) << "joining a guild closes the registrar";
}

TEST_F(VnGuildRegTest, RegisteringSendsNameAndTagAndAnswersCloseOrExplain) {
    Inventory();
    // Exactly the cost, so this also checks that equal gold is enough.
    Gold(100000);
    page = AddPage(Desc(CHAR_TRANSACTION_GUILD_REGISTER, 100000));
    ASSERT_EQ(VnGuildRegisterGetMode(page), MODE_REGISTER);
    const FrameId form = FrameGetChild(page, VN_GUILD_REG_CHILD_FORM);
    Type(FrameGetChild(FrameGetChild(form, VN_GUILD_FORM_CHILD_NAME), CHILD_EDIT), u"Hall Keepers");
    Type(FrameGetChild(FrameGetChild(form, VN_GUILD_FORM_CHILD_TAG), CHILD_EDIT), u"HK");
    Update();
    ASSERT_TRUE(On(page, VN_GUILD_REG_CHILD_REGISTER)) << "a valid name and tag, gold for the cost";
    // Empties the record of sent messages, so the next call returns only what the press produced.
    Sent();
    Press(FrameGetChild(page, VN_GUILD_REG_CHILD_REGISTER));
    const std::vector<Words> sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_GE(sent[0].size(), 3u);
    EXPECT_EQ((Words{sent[0][0], sent[0][1]}), (Words{61, 100000}));
    // Name, tag and gold are unchanged here, so only the pending request can be holding the button
    // disabled.
    EXPECT_FALSE(On(page, VN_GUILD_REG_CHILD_REGISTER));
    ServerFails(CHAR_TRANSACTION_GUILD_REGISTER, 14);
    const Words taken = CodedWords(TextEncode(1034, TEXT_PARAM_STR1, u"Hall Keepers", TEXT_PARAM_NONE));
    EXPECT_EQ(BoxText(page, VN_GUILD_REG_CHILD_ERROR), taken) << "error 14 names the typed name";
    // The first failure already settled the request, so this one finds nothing pending. The box
    // must keep its text from error 14.
    ServerFails(CHAR_TRANSACTION_GUILD_REGISTER, 2);
    EXPECT_EQ(BoxText(page, VN_GUILD_REG_CHILD_ERROR), taken) << "nothing pending: the answer changes nothing";
    // The failure made the button usable again, and the form still holds the typed name and tag,
    // so one press sends a second request.
    Press(FrameGetChild(page, VN_GUILD_REG_CHILD_REGISTER));
    ASSERT_EQ(Sent().size(), 1u);
    ServerDone(CHAR_TRANSACTION_GUILD_REGISTER);
    EXPECT_FALSE(window && FrameIsValid(window)) << "a successful registration closes the window";
}

TEST_F(VnGuildRegTest, TabardOfficersBelowRankFiveDesignButNeverBuy) {
    Inventory();
    Gold(60000);
    JoinGuild(4);
    page = AddPage(Desc(CHAR_TRANSACTION_GUILD_TABARD, 50000));
    ASSERT_NE(page, 0u);
    EXPECT_EQ(VnGuildTabardGetMode(page), 2u);
    uint32_t edited[7] = {};
    ASSERT_TRUE(VnGuildTabardGetEdited(page, edited));
    EXPECT_EQ((std::vector<uint32_t>(edited, edited + 7)), (std::vector<uint32_t>{1, 2, 3, 4, 5, 600, 7}))
        << "the edited tabard starts as the guild's cape";
    // Rank 4 blocks the button here as well. The check after the picker press removes the matching
    // design as a cause.
    EXPECT_FALSE(On(page, VN_GUILD_TABARD_CHILD_ACCEPT)) << "identical to the cape";
    Press(FrameGetChild(FrameGetChild(page, VN_GUILD_TABARD_CHILD_PATTERN), VN_TABARD_PATTERN_CHILD_RIGHT_LARGE));
    // The design now differs from the cape and 60000 covers the cost of 50000, which leaves the
    // rank as the only failing condition.
    EXPECT_FALSE(On(page, VN_GUILD_TABARD_CHILD_ACCEPT)) << "rank 4 never buys";
}

TEST_F(VnGuildRegTest, ChangingAPickerEnablesBuyingAndTheAnswerClosesThePage) {
    Inventory();
    Gold(60000);
    JoinGuild(5);
    page = AddPage(Desc(CHAR_TRANSACTION_GUILD_TABARD, 50000));
    // Rank and gold both suffice here, so the button is disabled only because the design still
    // equals the cape.
    EXPECT_FALSE(On(page, VN_GUILD_TABARD_CHILD_ACCEPT));
    Press(FrameGetChild(FrameGetChild(page, VN_GUILD_TABARD_CHILD_PATTERN), VN_TABARD_PATTERN_CHILD_RIGHT_LARGE));
    ASSERT_TRUE(On(page, VN_GUILD_TABARD_CHILD_ACCEPT));
    // One below the cost, then exactly the cost: the gold message alone must turn the button off
    // and on again, with no further edit.
    Gold(49999);
    EXPECT_FALSE(On(page, VN_GUILD_TABARD_CHILD_ACCEPT)) << "the gold does not cover the cost";
    Gold(50000);
    ASSERT_TRUE(On(page, VN_GUILD_TABARD_CHILD_ACCEPT));
    Sent();
    Press(FrameGetChild(page, VN_GUILD_TABARD_CHILD_ACCEPT));
    const std::vector<Words> sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0][0], 63u);
    EXPECT_FALSE(On(page, VN_GUILD_TABARD_CHILD_ACCEPT));
    ServerFails(CHAR_TRANSACTION_GUILD_TABARD, 12);
    // The edited design survives the failure and still differs from the cape, so the same purchase
    // can be sent again.
    EXPECT_TRUE(On(page, VN_GUILD_TABARD_CHILD_ACCEPT));
    Press(FrameGetChild(page, VN_GUILD_TABARD_CHILD_ACCEPT));
    ServerDone(CHAR_TRANSACTION_GUILD_TABARD);
    EXPECT_FALSE(window && FrameIsValid(window));
}

TEST_F(VnGuildRegTest, TabardPageOutsideAGuildWaitsForOne) {
    page = AddPage(Desc(CHAR_TRANSACTION_GUILD_TABARD, 50000));
    EXPECT_EQ(VnGuildTabardGetMode(page), 1u);
    // The face without a guild has no accept button at all, not just a disabled one.
    EXPECT_EQ(FrameGetChild(page, VN_GUILD_TABARD_CHILD_ACCEPT), 0u);
    JoinGuild(5);
    EXPECT_EQ(VnGuildTabardGetMode(page), 2u);
    // The page stays open and goes back to the empty face, so the switch is checked in both
    // directions on one page.
    LeaveGuild();
    EXPECT_EQ(VnGuildTabardGetMode(page), 1u);
}

}  // namespace

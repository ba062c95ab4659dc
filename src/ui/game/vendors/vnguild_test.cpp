// The guild-hall pages against the real character, item and guild
// clients: what the service rows show, the buy button's tooltips, the
// purchase and the chat line; who may donate faction points, the typed
// confirmation and the donation.
#include "ui/game/vendors/vnguild.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "char/cli/charclictx.h"
#include "char/cli/charclimsg.h"
#include "char/cli/charclistat.h"
#include "comm/commcli.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextml.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frint.h"
#include "engine/frame/frtip.h"
#include "engine/text/textapi.h"
#include "guild/cli/gucliapi.h"
#include "guild/cli/guclimsg.h"
#include "item/cli/itcliname.h"
#include "ui/game/testsupport/gmtestvendor.h"

namespace {

// Builds a guild id as sixteen separate words, zero except the first and last, so ids made from
// different n differ at both ends. For example, n = 1 gives 1 in the first word and 0xA1 in the
// last; n above 0x5F would push the last past 0xFF.
std::vector<uint32_t> Guid(uint32_t n) {
    std::vector<uint32_t> bytes(16, 0);
    bytes[0] = n;
    bytes[15] = 0xA0 + n;
    return bytes;
}

// Shared fixture for both page suites. It feeds guild and stat changes to the client and records
// chat posts in m_chat through a hidden watcher frame that lives as long as the test.
class VnGuildTest : public GmTestVendor {
protected:
    static constexpr uint32_t GUILD = 40;
    void SetUp() override {
        GmTestVendor::SetUp();
        // The address of m_chat travels as the create parameter, which ChatWatchProc stores in the
        // frame. Registration must follow creation because it needs the new frame's id.
        m_chatWatch = FrameCreate(0, 0, 0, ChatWatchProc, reinterpret_cast<uintptr_t>(&m_chat), nullptr);
        FrameRegisterMsg(m_chatWatch, UI_MSG_CHAT_POST);
    }
    void TearDown() override {
        // The watcher holds a raw pointer to m_chat, so it goes before the base fixture is torn
        // down and while the vector still exists.
        FrameDestroy(m_chatWatch);
        GmTestVendor::TearDown();
    }
    void Guild(uint32_t id, std::initializer_list<CharTestValue> values) {
        ServerGuild(id, values);
        Update();
    }
    // The player joins a guild of the faction with the rank.
    void JoinGuild(uint32_t faction, uint32_t rank = 5) {
        // The guild is described before 283 makes the player a member of it. The faction is the
        // thirteenth value and the 500 after it is the amount that Said() expects by default, as
        // is the name "Hall guild".
        Guild(291, {GUILD, Guid(1), u"Hall guild", u"HG", 45, 1, 2, 3, 4, 5, 600, 7, faction, 500, 0});
        Guild(283, {GUILD, Guid(1), rank});
    }
    // Writes the stat straight into the client context and then broadcasts the change, so an open
    // page has to react to the message. The value is stored first because handlers read it during
    // the broadcast.
    static void SetStat(uint32_t stat, int32_t value) {
        CharCliContextGet()->stat[stat].reported = value;
        FrameBroadcastMsg(UI_MSG_STAT_CHANGED, FrameMsgFromValue(int32_t(stat)), nullptr);
    }
    // Activates the frame's tooltip, copies the coded text of its first child, then deactivates it
    // so the next call starts without a tip. A frame with no tooltip yields an empty string.
    static std::u16string TipText(FrameId frame) {
        FrameTipSetActive(FrameLookup(frame));
        const FrameId tip = FrameGetTooltipFrame();
        TArray<char16_t> coded;
        if (tip)
            CtlTextMlGetCodedText(FrameGetChild(tip, 0), &coded);
        FrameTipSetActive(nullptr);
        return std::u16string(coded.Ptr() ? coded.Ptr() : u"");
    }
    static std::u16string Str(const Words &w) { return std::u16string(w.begin(), w.end()); }
    static bool Shown(FrameId page, int32_t code) { return FrameIsShown(FrameGetChild(page, code)) != 0; }
    static bool On(FrameId page, int32_t code) { return FrameIsEnabled(FrameGetChild(page, code)) != 0; }

    // The text is held as an own string, so a test can still read it after the posted message is
    // gone.
    struct Post {
        uint32_t channel;
        std::u16string text;
    };
    std::vector<Post> m_chat;

private:
    // On creation the message points at the create parameter, which is kept in the frame's own
    // slot; later chat posts read it back as the vector to append to. The null checks skip posts
    // that arrive without a slot, a stored pointer or a payload. Every message still goes on to
    // the default procedure.
    static int32_t ChatWatchProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
        if (hdr->msgId == FRAME_MSG_CREATE) {
            *hdr->param = *static_cast<const uintptr_t *>(msg);
        } else if (hdr->msgId == UI_MSG_CHAT_POST && hdr->param && *hdr->param && msg) {
            const auto *post = static_cast<const CommChatPost *>(msg);
            reinterpret_cast<std::vector<Post> *>(*hdr->param)->push_back({post->channel, post->codedText});
        }
        return FrameDefProc(hdr, msg, out);
    }
    FrameId m_chatWatch = 0;
};

// ------------------------------------------------------------ hall services
class VnGuildServiceTest : public VnGuildTest {
protected:
    // Both arguments are bit masks in which bit s stands for service s: offering 1 and 3 is 2 + 8
    // = 10. The result is kept in page, which List, Row and Buy read, so Open must come before
    // them.
    FrameId Open(uint32_t offered, uint32_t owned) {
        VnTabDesc d = Desc(CHAR_TRANSACTION_GUILD_ADD_SERVICE);
        d.word[0] = offered;
        d.word[1] = owned;
        page = AddPage(d);
        return page;
    }
    FrameId List() const { return CtlViewGetPage(FrameGetChild(page, VN_GUILD_SERVICE_CHILD_LIST)); }
    // Rows are looked up by service index, not by position in the list, and a service that was not
    // offered gives 0.
    FrameId Row(uint32_t s) const { return CtlFrameListGetItemFrameId(List(), int32_t(s)); }
    void Select(uint32_t s) {
        ClickOn(Row(s));
        Update();
    }
    FrameId Buy() const { return FrameGetChild(page, VN_GUILD_SERVICE_CHILD_BUY); }
    static std::u16string Name(uint32_t s) { return TextEncodeId(VnGuildServiceNameId(s)); }
    FrameId page = 0;
};

TEST_F(VnGuildServiceTest, TableOfServices) {
    const uint32_t gold[] = {1000, 10000, 100000, 50000, 100000, 100000, 25000, 50000,
                             100000, 10000, 25000, 10000, 10000, 10000, 10000};
    // Service 0 has no icon and services 1 to 11 use the index less one, but 12, 13 and 14 map to
    // 13, 11 and 12, so the icon cannot be computed from the index.
    const int32_t icons[] = {-1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 13, 11, 12};
    for (uint32_t s = 0; s < GUILD_SERVICES; ++s) {
        EXPECT_EQ(VnGuildServiceCost(s), gold[s]) << s;
        EXPECT_EQ(VnGuildServiceIcon(s), icons[s]) << s;
    }
    EXPECT_EQ(VnGuildServiceNameId(12), 79112u);
    EXPECT_EQ(VnGuildServiceDescId(14), 79117u);
    EXPECT_EQ(VnGuildServiceCost(GUILD_SERVICES), 0u);
    EXPECT_EQ(VnGuildServiceIcon(GUILD_SERVICES), -1);
}

TEST_F(VnGuildServiceTest, OwnedRowsAndTheShortfallTooltip) {
    Inventory();
    Gold(40000);
    Open((1u << 1) | (1u << 3), 1u << 3);
    ASSERT_NE(page, 0u);
    ASSERT_NE(Row(1), 0u);
    ASSERT_NE(Row(3), 0u);
    EXPECT_EQ(Row(2), 0u) << "not offered";
    EXPECT_TRUE(Shown(Row(3), VN_GUILD_ROW_CHILD_OWNED));
    EXPECT_FALSE(Shown(Row(3), VN_GUILD_ROW_CHILD_GOLD));
    EXPECT_FALSE(Shown(Row(1), VN_GUILD_ROW_CHILD_OWNED));
    EXPECT_TRUE(Shown(Row(1), VN_GUILD_ROW_CHILD_GOLD));
    EXPECT_TRUE(FrameIsEnabled(Buy())) << "the first row starts selected, 10,000 paid by 40,000";
    EXPECT_FALSE(FrameHasTooltip(Buy()));

    Select(3);
    EXPECT_FALSE(FrameIsEnabled(Buy()));
    // Service 3 costs 50,000 against 40,000 gold, so it is both owned and too dear; the owned text
    // must win over the shortfall text.
    EXPECT_EQ(TipText(Buy()),
              std::u16string(TextEncode(VN_GUILD_SERVICE_TEXT_TIP_OWNED, TEXT_PARAM_CODED1, Name(3).c_str(),
                                        TEXT_PARAM_NONE)));
    EXPECT_EQ(FrameGetUserData(FrameGetChild(FrameGetChild(page, VN_GUILD_SERVICE_CHILD_DETAIL),
                                             VN_GUILD_ROW_CHILD_NAME)),
              3)
        << "the detail row shows the selection";
}

TEST_F(VnGuildServiceTest, ShortOfGoldThenBuyingPostsToChatAndMarksTheRow) {
    Inventory();
    Gold(40000);
    Open(1u << 3, 0);
    Select(3);
    EXPECT_FALSE(FrameIsEnabled(Buy()));
    EXPECT_EQ(TipText(Buy()),
              std::u16string(TextEncode(VN_GUILD_SERVICE_TEXT_TIP_SHORT, TEXT_PARAM_CODED1, Name(3).c_str(),
                                        uint32_t(TEXT_PARAM_CODED1 + 1), ItemCliFormatGold(10000, true),
                                        TEXT_PARAM_NONE)))
        << "40,000 gold for 50,000: 10,000 short";
    // Gold equal to the price is enough, and the button follows the change without the row being
    // selected again.
    Gold(50000);
    EXPECT_TRUE(FrameIsEnabled(Buy()));
    EXPECT_FALSE(FrameHasTooltip(Buy()));

    // Reading Sent() empties it, so the later read holds only what the press produced.
    Sent();
    Press(Buy());
    // Message 59 {service, gold, no items}; the gold travels in the
    // client's own field for it.
    const std::vector<Words> sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_GE(sent[0].size(), 3u);
    EXPECT_EQ((Words{sent[0][0], sent[0][1]}), (Words{59, 3}));
    EXPECT_FALSE(FrameIsEnabled(Buy())) << "pending";
    // Each failure shows its text and frees the button, and the press at the end of each round
    // leaves a purchase pending. The last one is what ServerDone completes below.
    for (const uint32_t error : {2u, 12u}) {
        ServerFails(CHAR_TRANSACTION_GUILD_ADD_SERVICE, error);
        EXPECT_EQ(BoxText(page, VN_GUILD_SERVICE_CHILD_ERROR), TextId(VnTransactionErrorTextId(error, 5)));
        ASSERT_TRUE(FrameIsEnabled(Buy()));
        Press(Buy());
        ASSERT_EQ(Sent().size(), 1u);
    }
    m_chat.clear();
    ServerDone(CHAR_TRANSACTION_GUILD_ADD_SERVICE);
    ASSERT_EQ(m_chat.size(), 1u);
    EXPECT_EQ(m_chat[0].channel, VN_GUILD_CHAT_CHANNEL);
    EXPECT_EQ(m_chat[0].text, std::u16string(TextEncode(VN_GUILD_SERVICE_TEXT_BOUGHT, TEXT_PARAM_CODED1,
                                                        Name(3).c_str(), TEXT_PARAM_NONE)));
    // Success must mark both the list row and the separate detail row, since each shows the owned
    // state by itself.
    EXPECT_TRUE(Shown(Row(3), VN_GUILD_ROW_CHILD_OWNED));
    EXPECT_TRUE(Shown(FrameGetChild(page, VN_GUILD_SERVICE_CHILD_DETAIL), VN_GUILD_ROW_CHILD_OWNED));
    EXPECT_FALSE(FrameIsEnabled(Buy()));
    EXPECT_TRUE(window && FrameIsValid(window)) << "the window stays open";
}

// ----------------------------------------------------------------- factions
class VnGuildFactionTest : public VnGuildTest {
protected:
    // The player's name has to be known before a page opens: the description quotes it and the
    // confirmation compares the typed text with it.
    void SetUp() override {
        VnGuildTest::SetUp();
        MissionCliContextGet()->playerId = PLAYER;
        ServerChar(89, {PLAYER, ME, 0, 2, 0, 0, u"Ilsa Vey"});
    }
    FrameId Open(uint32_t faction) {
        VnTabDesc d = Desc(CHAR_TRANSACTION_GUILD_ADJUST_FACTION);
        d.word[0] = faction;
        page = AddPage(d);
        return page;
    }
    FrameId Edit() const {
        return FrameGetChild(FrameGetChild(page, VN_GUILD_FACTION_CHILD_CONFIRM), VN_GUILD_CONFIRM_CHILD_EDIT);
    }
    std::u16string Description() const { return Str(MlText(FrameGetChild(page, VN_GUILD_FACTION_CHILD_DESC))); }
    // Builds the expected description. The numbers go in the order alliance amount, points, 5000,
    // and the strings are the character's name and then the guild's, so a swapped parameter fails
    // the comparison.
    static std::u16string Said(uint32_t textId, uint32_t points, uint32_t amount = 500) {
        return TextEncode(textId, TEXT_PARAM_NUM1, amount, uint32_t(TEXT_PARAM_NUM1 + 1), points,
                          uint32_t(TEXT_PARAM_NUM1 + 2), 5000u, TEXT_PARAM_STR1, u"Ilsa Vey",
                          uint32_t(TEXT_PARAM_STR1 + 1), u"Hall guild", TEXT_PARAM_NONE);
    }
    FrameId page = 0;
};

TEST_F(VnGuildFactionTest, AFactionOtherThanTheTwoGivesNoPage) {
    // Empties the log first, so the single line expected below can only come from Open.
    Log();
    EXPECT_EQ(Open(2), 0u);
    const std::vector<std::string> log = Log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("faction page for faction 2 not added"), std::string::npos) << log[0];
    EXPECT_EQ(VnGuildFactionTable(2), nullptr);
    ASSERT_NE(VnGuildFactionTable(1), nullptr);
    EXPECT_EQ(VnGuildFactionTable(1)[3], 1018u);
}

TEST_F(VnGuildFactionTest, FiveThousandPointsOpenThePanelAndTheButton) {
    JoinGuild(0);
    // Stat 1 holds the points for faction 0 and stat 3 those for faction 1. 4999 is one short of a
    // donation, so the page counts as eligible but offers no panel.
    SetStat(1, 4999);
    SetStat(3, 0);
    Open(0);
    ASSERT_NE(page, 0u);
    EXPECT_TRUE(Shown(page, VN_GUILD_FACTION_CHILD_HEADING)) << "eligible";
    EXPECT_FALSE(Shown(page, VN_GUILD_FACTION_CHILD_CONFIRM));
    EXPECT_FALSE(Shown(page, VN_GUILD_FACTION_CHILD_DONATE));
    EXPECT_EQ(Description(), Said(1016, 4999)) << "2500 to 4999 points";
    SetStat(1, 5000);
    EXPECT_TRUE(Shown(page, VN_GUILD_FACTION_CHILD_CONFIRM));
    EXPECT_TRUE(Shown(page, VN_GUILD_FACTION_CHILD_DONATE));
    EXPECT_FALSE(On(page, VN_GUILD_FACTION_CHILD_DONATE)) << "the name is not typed yet";
    EXPECT_EQ(Description(), Said(1011, 5000));

    // The other faction's page: the character leans to this one.
    SetStat(3, 100);
    EXPECT_EQ(Description(), Said(1011, 5000)) << "still leaning to faction 0";
    // Moves the guild to faction 1 with amount 700. The 5000 points are untouched, so the heading
    // disappears because of the alliance alone.
    Guild(293, {GUILD, 1, 700});
    EXPECT_FALSE(Shown(page, VN_GUILD_FACTION_CHILD_HEADING)) << "the alliance is now of the other faction";
    EXPECT_EQ(Description(), Said(1015, 5000, 700));
}

TEST_F(VnGuildFactionTest, TheNameMustBeTypedExactlyAndEnterDonates) {
    JoinGuild(1);
    SetStat(1, 200);
    SetStat(3, 200);  // equal: no allegiance, either faction's alliance
    // Repeats the broadcast now that both stats stand at 200, so the tie is what the client last
    // reacted to before the page opens.
    SetStat(1, 200);
    Open(1);
    SetStat(3, 6000);
    ASSERT_TRUE(Shown(page, VN_GUILD_FACTION_CHILD_DONATE));
    // The cases differ in the first letter, the last letter, by one missing, by one extra and in
    // the middle, so a prefix or length check alone would not pass.
    for (const char16_t *wrong : {u"Xlsa Vey", u"Ilsa Vex", u"Ilsa Ve", u"Ilsa Veyy", u"Ilka Vey"}) {
        Type(Edit(), wrong);
        // The failure text copies eight units, which for the seven-letter "Ilsa Ve" includes the
        // terminator. An entry shorter than seven letters would be read past its end.
        EXPECT_FALSE(On(page, VN_GUILD_FACTION_CHILD_DONATE)) << std::string(wrong, wrong + 8);
        Notify(FrameGetChild(page, VN_GUILD_FACTION_CHILD_CONFIRM), VN_GUILD_CONFIRM_CHILD_EDIT, CTL_EDIT_NOTIFY_ENTER);
        EXPECT_TRUE(Sent().empty()) << "enter does nothing while the name differs";
    }
    Type(Edit(), u"Ilsa Vey");
    EXPECT_TRUE(On(page, VN_GUILD_FACTION_CHILD_DONATE));
    Notify(FrameGetChild(page, VN_GUILD_FACTION_CHILD_CONFIRM), VN_GUILD_CONFIRM_CHILD_EDIT, CTL_EDIT_NOTIFY_ENTER);
    // Comparing the whole list also proves that Enter sent one message only, carrying faction 1
    // and 5000 points.
    EXPECT_EQ(Sent(), (std::vector<Words>{{60, 0, 1, 5000}}));
    EXPECT_FALSE(On(page, VN_GUILD_FACTION_CHILD_DONATE));
    EXPECT_FALSE(On(page, VN_GUILD_FACTION_CHILD_CONFIRM)) << "the panel waits with the page";
    ServerFails(CHAR_TRANSACTION_GUILD_ADJUST_FACTION, 9);
    EXPECT_EQ(BoxText(page, VN_GUILD_FACTION_CHILD_ERROR), TextId(1087));
    // The typed name survives the failure, so the donation can be repeated without retyping it.
    EXPECT_TRUE(On(page, VN_GUILD_FACTION_CHILD_DONATE));
    Press(FrameGetChild(page, VN_GUILD_FACTION_CHILD_DONATE));
    ASSERT_EQ(Sent().size(), 1u);
    ServerDone(CHAR_TRANSACTION_GUILD_ADJUST_FACTION);
    // The stat still reads 6000 and the name still matches, so another donation is possible at
    // once.
    EXPECT_TRUE(On(page, VN_GUILD_FACTION_CHILD_DONATE));

    // Leaving the guild hides the panel and button even though points and name still qualify.
    Guild(284, {});
    EXPECT_FALSE(Shown(page, VN_GUILD_FACTION_CHILD_CONFIRM)) << "left the guild";
    EXPECT_FALSE(Shown(page, VN_GUILD_FACTION_CHILD_DONATE));
}

}  // namespace

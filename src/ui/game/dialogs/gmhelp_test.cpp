/*
 * Tests the help guide's recent lists, its entry groups and the dialog itself on real frames.
 * State is changed by noting ids directly, by setting the player's skill bar and profession, or by
 * sending encoded server messages. The groups are then read back by clicking their links. A hidden
 * listener frame catches the launched addresses and the recent-list broadcasts in two file-wide
 * vectors, which SetUp empties for each test. Expected addresses are built with the same URL
 * functions and buffer size constant, so no address is spelled out here.
 */
#include "ui/game/dialogs/gmhelp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "base/rtl/rtllog.h"
#include "base/rtl/testsupport/rtltestlog.h"
#include "base/services/url.h"
#include "char/cli/charcliattrib.h"
#include "char/cli/charcliskill.h"
#include "char/cli/testsupport/charclitest.h"
#include "char/cli/testsupport/charclitestwire.h"
#include "const/constids.h"
#include "const/constmission.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltextbtn.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frapi.h"
#include "engine/frame/testsupport/frfixture.h"
#include "engine/text/textapi.h"
#include "guild/cli/guclimsg.h"
#include "mission/cli/mscliapi.h"
#include "ui/controls/uictlgroupheader.h"
#include "ui/controls/uictlweblink.h"
#include "ui/uidefs.h"

namespace {

constexpr uint32_t PLAYER = 3;
constexpr uint32_t AGENT = 7;

// What reached the shell's address broadcast and the help guide's own
// broadcasts, in order.
std::vector<std::string> s_opened;
std::vector<uint32_t> s_broadcasts;

// Stands in for the shell. Launch requests and the guide's broadcasts are recorded and answered
// with 0, while everything else, creation included, goes on to the default procedure.
int32_t ListenProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        // Keep this list in step with the cases below: the frame asks here for the broadcasts it
        // wants to record.
        for (uint32_t id : {UI_MSG_LAUNCH_URL, UI_MSG_HELP_RECENT_MISSIONS, UI_MSG_HELP_RECENT_SKILLS})
            FrameRegisterMsg(hdr->frameId, id);
        break;
    case UI_MSG_LAUNCH_URL:
        // The text is copied into a string, so the record does not depend on the sender's buffer
        // after the message returns.
        s_opened.emplace_back(static_cast<const char *>(msg));
        return 0;
    case UI_MSG_HELP_RECENT_MISSIONS:
    case UI_MSG_HELP_RECENT_SKILLS:
        s_broadcasts.push_back(hdr->msgId);
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

// The address a link to a named wiki page opens. The name goes in as a parameter of one URL id,
// unlike Page, where the id alone gives the address.
std::string Wiki(const std::string &page) {
    char url[UI_CTL_WEB_LINK_CHARS];
    UrlBuild(UI_CTL_WEB_LINK_WIKI_URL_ID, page.c_str(), sizeof(url), url);
    return url;
}

std::string Page(uint32_t urlId) {
    char url[UI_CTL_WEB_LINK_CHARS];
    UrlGet(urlId, sizeof(url), url);
    return url;
}

class GmHelpTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        world = std::make_unique<CharCliTestWorld>();
        m_log = LogQueueCreate(0);
        // Set before any address is built, so that the expected and the opened addresses are made
        // for the same language.
        UrlSetLanguage(0);
        s_opened.clear();
        s_broadcasts.clear();
        // The listener exists before the record and before any group, so no broadcast can be
        // missed.
        FrameCreate(0, FRAME_STYLE_HIDDEN, 0x4E1, ListenProc, 0, nullptr);
        GmHelpGuideContextCreate();
    }
    void TearDown() override {
        // The reverse of SetUp: frames go while the record, the log queue and the world still
        // exist, since a group's procedure may use them until it is destroyed.
        FrameDestroyChildren(FrameGetRoot());
        GmHelpGuideContextDestroy();
        LogQueueDestroy(m_log);
        world.reset();
        FrameTest::TearDown();
    }

    // Copies the list out, so a result a test holds does not change with the next note. With a
    // count of 0 the range is empty even if the pointer stays null.
    std::vector<uint32_t> Skills() const {
        const uint32_t *skills = nullptr;
        const uint32_t count = GmHelpGuideGetRecentSkills(&skills);
        return std::vector<uint32_t>(skills, skills + count);
    }
    std::vector<std::pair<uint32_t, uint32_t>> Missions() const {
        const GmHelpRecentMission *missions = nullptr;
        const uint32_t count = GmHelpGuideGetRecentMissions(&missions);
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (uint32_t i = 0; i < count; ++i)
            out.emplace_back(missions[i].missionId, missions[i].missionMap);
        return out;
    }
    std::vector<std::string> Log() {
        return RtlTestLogTake(m_log);
    }

    // A group of a type made on its own, as the guide's page makes them.
    FrameId Group(uint32_t type, uint32_t styles = GM_HELP_GROUP_STYLE_HEADER) {
        // The type is passed twice: as the create param that selects the entries, and in the child
        // code, so groups of several types can sit under the root together. Type 3, for example,
        // gets code 53.
        const FrameId group = FrameCreate(FrameGetRoot(), styles, 50 + int32_t(type), GmHelpEntryGroupProc, type,
                                          nullptr);
        FrameSetRect(group, {0, 0}, {300, 400});
        return group;
    }
    // The pages of the group's shown entries, in list order, found by
    // clicking each.
    static std::vector<std::string> Pages(FrameId group) {
        const FrameId list = FrameGetChild(group, GM_HELP_GROUP_CHILD_LIST);
        std::vector<std::string> pages;
        // Walks the list's children by sibling order until the id is 0. Hidden entries are
        // skipped, so the result holds what a player would see.
        for (FrameId at = FrameGetRelation(list, FRAME_RELATION_FIRST_CHILD, 0); at;
             at = FrameGetRelation(list, FRAME_RELATION_NEXT_CHILD, at)) {
            if (!FrameIsShown(at))
                continue;
            // Emptied before each click so that the size test below counts this link alone. After
            // the call only the last click's address is left in s_opened.
            s_opened.clear();
            FrameNotifyParent(FrameGetChild(at, UI_CTL_WEB_LINK_CHILD_TEXT), CTLTEXTBTN_NOTIFY_CLICK, 0, 0);
            // A click that opens nothing, or more than one address, becomes a marker at its place,
            // so a failed comparison shows which entry it was.
            pages.push_back(s_opened.size() == 1 ? s_opened[0] : "<none>");
        }
        return pages;
    }
    // The same, in address order: groups sorted by decoded text, whose
    // strings the tests do not load.
    static std::vector<std::string> SortedPages(FrameId group) {
        std::vector<std::string> pages = Pages(group);
        std::sort(pages.begin(), pages.end());
        return pages;
    }
    static uint32_t HasPages(FrameId group) {
        // Starts at 0, so a group that leaves the message unanswered reads as having no pages.
        uint32_t out = 0;
        FrameSendMsg(group, GM_HELP_GROUP_MSG_HAS_PAGES, nullptr, &out);
        return out;
    }
    static std::string SkillPage(uint32_t skill) { return Wiki("Game_link:Skill_" + std::to_string(skill)); }

    std::unique_ptr<CharCliTestWorld> world;
    HLogQueue m_log = nullptr;
};

TEST_F(GmHelpTest, RecentSkillsKeepEighteenMostRecentFirst) {
    GmHelpGuideNoteSkill(5);
    GmHelpGuideNoteSkill(5);  // already first: no change, no broadcast
    EXPECT_EQ(s_broadcasts, std::vector<uint32_t>{UI_MSG_HELP_RECENT_SKILLS});
    for (uint32_t skill = 6; skill <= 22; ++skill)
        GmHelpGuideNoteSkill(skill);
    // Skills 5 to 22 make exactly 18, so the list is full with nothing dropped yet, and 5 is still
    // last.
    ASSERT_EQ(Skills().size(), 18u);
    EXPECT_EQ(Skills().back(), 5u);
    // Noting a 19th distinct skill drops the oldest.
    GmHelpGuideNoteSkill(23);
    EXPECT_EQ(Skills().size(), 18u);
    EXPECT_EQ(Skills().front(), 23u);
    EXPECT_EQ(Skills().back(), 6u);
    // One already listed moves to the front without dropping anything.
    GmHelpGuideNoteSkill(10);
    EXPECT_EQ(Skills().size(), 18u);
    EXPECT_EQ(Skills()[0], 10u);
    EXPECT_EQ(Skills()[1], 23u);
    EXPECT_EQ(Skills().back(), 6u);
    // One broadcast for the first 5, 17 for skills 6 to 22, one for 23 and one for moving 10 to
    // the front. The repeated 5 adds none.
    EXPECT_EQ(s_broadcasts.size(), 20u);
}

TEST_F(GmHelpTest, RecentMissionsKeepFivePairsMostRecentFirst) {
    GmHelpGuideNoteMission(10, 0);
    GmHelpGuideNoteMission(10, 1);  // the same map as a game map is a pair of its own
    GmHelpGuideNoteMission(10, 1);
    for (uint32_t m = 11; m <= 14; ++m)
        GmHelpGuideNoteMission(m, 1);
    using M = std::vector<std::pair<uint32_t, uint32_t>>;
    // Six different pairs were noted for five places, so the oldest, {10, 0}, is gone, while {10,
    // 1} remains as a separate pair.
    EXPECT_EQ(Missions(), (M{{14, 1}, {13, 1}, {12, 1}, {11, 1}, {10, 1}}));
    GmHelpGuideNoteMission(11, 1);
    EXPECT_EQ(Missions(), (M{{11, 1}, {14, 1}, {13, 1}, {12, 1}, {10, 1}}));
    // Six new pairs and one move to the front make seven; the repeated {10, 1} is silent.
    EXPECT_EQ(s_broadcasts, std::vector<uint32_t>(7, UI_MSG_HELP_RECENT_MISSIONS));
    // The game view notes the map it enters.
    MissionCliContext *mission = MissionCliContextGet();
    mission->map = 0;
    mission->missionId = 20;
    GmHelpGuideReactToMap();
    EXPECT_EQ(Missions().front(), (std::pair<uint32_t, uint32_t>{20, 0}));
    GmHelpGuideContextReset();
    EXPECT_TRUE(Missions().empty());
    EXPECT_TRUE(Skills().empty());
}

TEST_F(GmHelpTest, IdsFromServerDataOutOfRangeAreIgnored) {
    // Takes out whatever setup logged, so the count at the end covers only the three rejected
    // notes.
    Log();
    // SKILLS and MISSIONS are counts, so each is the first id past its range.
    GmHelpGuideNoteSkill(SKILLS);
    GmHelpGuideNoteMission(MISSIONS, 0);
    GmHelpGuideNoteMission(1, 2);  // no map
    EXPECT_TRUE(Skills().empty());
    EXPECT_TRUE(Missions().empty());
    EXPECT_TRUE(s_broadcasts.empty());
    EXPECT_EQ(Log().size(), 3u);
}

TEST_F(GmHelpTest, GroupsListTheirPagesAndFollowTheirBroadcasts) {
    // Makes AGENT the controlled agent, so the bar and profession set for it below count as the
    // player's.
    world->EnterControlled(AGENT, PLAYER);
    // General pages: five URL ids; no header without the style.
    const FrameId general = Group(GM_HELP_GROUP_GENERAL, 0);
    EXPECT_EQ(FrameGetChild(general, GM_HELP_GROUP_CHILD_HEADER), 0u);
    // Compared unsorted: the general pages have a fixed order, which does not follow their ids.
    EXPECT_EQ(Pages(general), (std::vector<std::string>{Page(4), Page(5), Page(19), Page(3), Page(39)}));

    // Recent maps: an empty group has no pages until a map is noted.
    const FrameId missions = Group(GM_HELP_GROUP_MISSIONS);
    EXPECT_EQ(HasPages(missions), 0u);
    uint32_t outpostMap = MISSIONS;
    // MISSIONS doubles as "not found": each miss puts it back and the loop goes on, the first
    // match ends it. The assertion below stops the test if no map has type 0.
    for (uint32_t m = 1; m < MISSIONS && outpostMap == MISSIONS; ++m)
        outpostMap = ConstMissionGetClientData(m).type == 0 ? m : MISSIONS;
    ASSERT_LT(outpostMap, MISSIONS);
    GmHelpGuideNoteMission(outpostMap, 0);
    EXPECT_EQ(HasPages(missions), 1u);
    EXPECT_EQ(Pages(missions), std::vector<std::string>{Wiki("Game_link:Outpost_" + std::to_string(outpostMap))});

    // Skills: a skill on the player's bar is listed with the professions,
    // never among the recent skills; at most ten recent skills.
    const uint32_t bar[] = {30, 0, 31};
    CharCliSkillbarSetBar(AGENT, 3, bar, 0, nullptr, 1);
    CharCliProfessionSet(AGENT, 2, 11, 0);
    const FrameId skills = Group(GM_HELP_GROUP_SKILLS);
    const FrameId professions = Group(GM_HELP_GROUP_PROFESSIONS);
    // Noted in this order the list reads 19 to 28, then 30, then 29. Skill 30 is on the bar and is
    // passed over, and 29 would be the eleventh entry, so 19 to 28 are shown.
    for (uint32_t skill : {29, 30, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19})
        GmHelpGuideNoteSkill(skill);
    std::vector<std::string> recent;
    for (uint32_t skill : {19, 20, 21, 22, 23, 24, 25, 26, 27, 28})
        recent.push_back(SkillPage(skill));
    EXPECT_EQ(Pages(skills), recent);
    EXPECT_EQ(Pages(professions), (std::vector<std::string>{Wiki("Game_link:Skills_for_profession_2"),
                                                            SkillPage(30), SkillPage(31)}));
    // The player's bar changes: both groups follow; another agent's bar
    // changes neither.
    const uint32_t newBar[] = {19};
    // No skill is noted here, so the change must reach both groups from the bar itself. Skill 19
    // moves to the professions group and the recent skills now begin with 20.
    CharCliSkillbarSetBar(AGENT, 1, newBar, 0, nullptr, 1);
    EXPECT_EQ(Pages(professions), (std::vector<std::string>{Wiki("Game_link:Skills_for_profession_2"),
                                                            SkillPage(19)}));
    EXPECT_EQ(Pages(skills).front(), SkillPage(20));
}

TEST_F(GmHelpTest, QuestsThenTheCurrentMapOnceTheTextListHasEntries) {
    world->EnterControlled(AGENT, PLAYER);
    uint32_t explorable = MISSIONS;
    for (uint32_t m = 1; m < MISSIONS && explorable == MISSIONS; ++m)
        explorable = ConstMissionGetClientData(m).type == 2 ? m : MISSIONS;
    ASSERT_LT(explorable, MISSIONS);
    MissionCliContext *mission = MissionCliContextGet();
    mission->map = 1;
    mission->missionId = explorable;
    const FrameId quests = Group(GM_HELP_GROUP_QUESTS);
    // The current map is already set, yet the group stays empty: its page also waits for an entry
    // in the text list, which message 188 adds below.
    EXPECT_EQ(HasPages(quests), 0u);
    CharTestWire wire;
    // Message 73: id, x, y, plane, mission, flags, name, log, text3, value.
    // A quest id past what the wiki knows is left out; a name that is not
    // a coded text leaves the link's own text.
    const std::u16string name = TextEncodeId(1116);
    for (uint32_t quest : {9u, 3u, 1500u})
        ASSERT_TRUE(wire.Send(CharTestRecv(73, {quest, 0, 0, 0, 10, 0, name.c_str(), u"log", u"t3", 4})));
    // The page comes from the quest id, not the name, so quest 5 is listed although its name is
    // not a coded text.
    ASSERT_TRUE(wire.Send(CharTestRecv(73, {5u, 0, 0, 0, 10, 0, u"plain", u"log", u"t3", 4})));
    EXPECT_EQ(SortedPages(quests), (std::vector<std::string>{Wiki("Game_link:Quest_3"), Wiki("Game_link:Quest_5"),
                                                             Wiki("Game_link:Quest_9")}));
    ASSERT_TRUE(wire.Send(CharTestRecv(188, {4, 1, u"four"})));  // a keyed text
    // The quests stay as they were and one page is added for the current map. It comes first here
    // only because the addresses are sorted, "E" before "Q".
    EXPECT_EQ(SortedPages(quests), (std::vector<std::string>{Wiki("Game_link:Explorable_" + std::to_string(explorable)),
                                                             Wiki("Game_link:Quest_3"), Wiki("Game_link:Quest_5"),
                                                             Wiki("Game_link:Quest_9")}));
}

TEST_F(GmHelpTest, TwoGuildsOfTheSameNameGiveOneEntry) {
    // Registers the guild handlers, and the wire below is given the guild message tables, since
    // the invitations are guild messages.
    GuildCliMsgRegister();
    CharTestWire wire({{g_guildRecvDefs, GUILD_MSG_RECV_COUNT}}, {{g_guildSendDefs, GUILD_MSG_SEND_COUNT}});
    const FrameId guilds = Group(GM_HELP_GROUP_GUILDS);
    // Invitations {GUID, guild name, tag, inviter, two values, kind}.
    auto invite = [&](uint32_t n, const char16_t *name) {
        std::vector<uint32_t> guid(16, 0);
        // Only the first element differs, which is enough to make invitations 1 and 3 two guilds
        // that share a name.
        guid[0] = n;
        // A failed assertion returns from the lambda only; the test goes on and the comparison at
        // the end would fail too.
        ASSERT_TRUE(wire.Send(CharTestEncodeRecv(g_guildRecvDefs, 294, {guid, name, u"TAG", u"Inviter", 1, 2, 0})));
    };
    invite(1, u"Order of Ash");
    invite(2, u"Zephyr Wing");
    invite(3, u"Order of Ash");
    // Three invitations give two entries, because the page is made from the name, with spaces
    // turned into underscores, and equal names lead to the same page.
    EXPECT_EQ(SortedPages(guilds), (std::vector<std::string>{Wiki("Guild:Order_of_Ash"), Wiki("Guild:Zephyr_Wing")}));
}

TEST_F(GmHelpTest, ACollapsedGroupStaysCollapsedWhenTheGuideOpensAgain) {
    // Builds the guide the same way each time, and lays it out before its scroll page is looked
    // up.
    auto open = [] {
        const FrameId guide = FrameCreate(FrameGetRoot(), 0, 34, GmHelpGuideProc, 0, u"HelpGuide");
        FrameSetRect(guide, {0, 0}, {400, 500});
        FrameLayoutUpdate();
        const FrameId page = CtlViewGetPage(FrameGetChild(guide, GM_HELP_CHILD_VIEW));
        return std::make_pair(guide, page);
    };
    auto [guide, page] = open();
    const FrameId groups = FrameGetChild(page, GM_HELP_CONTENT_GROUPS);
    // Empty groups are hidden; the general pages are always there.
    EXPECT_TRUE(CtlFrameListIsItemShown(FrameGetChild(page, GM_HELP_CONTENT_GENERAL), GM_HELP_GROUP_GENERAL));
    EXPECT_FALSE(CtlFrameListIsItemShown(groups, GM_HELP_GROUP_SKILLS));
    // Noted while the guide is open: the group gains its first page, and the list must show it
    // without the guide being rebuilt.
    GmHelpGuideNoteSkill(12);
    EXPECT_TRUE(CtlFrameListIsItemShown(groups, GM_HELP_GROUP_SKILLS));
    const FrameId skills = CtlFrameListGetItemFrameId(groups, GM_HELP_GROUP_SKILLS);
    const FrameId header = FrameGetChild(skills, GM_HELP_GROUP_CHILD_HEADER);
    // Sent as if the header had been clicked; param 0 means closed, and the 1 used at the end
    // means open.
    FrameNotifyParent(header, UI_CTL_GROUP_HEADER_NOTIFY_OPEN, 0, 0);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(skills, GM_HELP_GROUP_CHILD_LIST)));
    // The frames go but the record does not, so the collapsed state has to be kept outside the
    // guide's own frames.
    FrameDestroy(guide);

    // Rebinds guide and page to the new dialog. The ids in groups, skills and header belong to the
    // destroyed one, so everything below is looked up again.
    std::tie(guide, page) = open();
    const FrameId again = CtlFrameListGetItemFrameId(FrameGetChild(page, GM_HELP_CONTENT_GROUPS), GM_HELP_GROUP_SKILLS);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(again, GM_HELP_GROUP_CHILD_LIST)));
    // Starts at 1, so the check fails if the header does not answer.
    int32_t isOpen = 1;
    FrameSendMsg(FrameGetChild(again, GM_HELP_GROUP_CHILD_HEADER), UI_CTL_GROUP_HEADER_MSG_IS_OPEN, nullptr, &isOpen);
    EXPECT_EQ(isOpen, 0);
    // Other types stay open.
    const FrameId generalGroup =
        CtlFrameListGetItemFrameId(FrameGetChild(page, GM_HELP_CONTENT_GENERAL), GM_HELP_GROUP_GENERAL);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(generalGroup, GM_HELP_GROUP_CHILD_LIST)));
    FrameNotifyParent(FrameGetChild(again, GM_HELP_GROUP_CHILD_HEADER), UI_CTL_GROUP_HEADER_NOTIFY_OPEN, 1, 0);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(again, GM_HELP_GROUP_CHILD_LIST)));
}

TEST_F(GmHelpTest, SearchOpensTheWikiSearchOrTheWikiItself) {
    const FrameId guide = FrameCreate(FrameGetRoot(), 0, 34, GmHelpGuideProc, 0, u"HelpGuide");
    FrameSetRect(guide, {0, 0}, {400, 500});
    FrameLayoutUpdate();
    const FrameId search = FrameGetChild(guide, GM_HELP_CHILD_SEARCH);
    const FrameId edit = FrameGetChild(guide, GM_HELP_CHILD_EDIT);
    // The edit is still empty, so the click opens the wiki's own page, id 20, rather than a search
    // for nothing.
    FrameNotifyParent(search, CTLBTN_NOTIFY_CLICK, 0, 0);
    CtlEditSetText(edit, u"Healing Hands");
    // Enter in the edit must act as the button does, now with text to search for.
    FrameNotifyParent(edit, CTL_EDIT_NOTIFY_ENTER, 0, 0);
    char wiki[256];
    UrlBuildWikiSearch(u"Healing Hands", sizeof(wiki), wiki);
    EXPECT_EQ(s_opened, (std::vector<std::string>{Page(20), wiki}));
    // The search row sits at the bottom: the button at the right, at least
    // 100 wide, the edit at its left; the view above the divider.
    const FrameRect button = FrameGetFrameRect(search);
    EXPECT_GE(button.x1 - button.x0, 100.0f);
    // The edit ends at least 3 left of the button, with 0.01 allowed for rounding: a button
    // starting at 300 needs an edit ending by 297.01.
    EXPECT_LE(FrameGetFrameRect(edit).x1, button.x0 - 3 + 0.01f);
}

}  // namespace

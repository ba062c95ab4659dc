/*
 * Drives the web link through frame messages and a simulated button click, then compares the
 * address it opened with one obtained from the URL service. Only the page part of a wiki address
 * is spelled out here, so the tests hold whatever address the service gives for the wiki itself.
 * One test walks through the link types on a single link, one checks that bad values stop the
 * program, and one checks that the tooltip follows the page now set. Make and Opened come from the
 * fixture.
 */
#include "ui/controls/uictlweblink.h"

#include <string>
#include <vector>

#include "base/services/url.h"
#include "const/constids.h"
#include "const/constmission.h"
#include "engine/controls/ctltextbtn.h"
#include "engine/controls/ctltextml.h"
#include "engine/frame/frint.h"
#include "engine/frame/frtip.h"
#include "ui/controls/testsupport/uictllinkfixture.h"

namespace {

class UiCtlWebLinkTest : public UiCtlLinkTest {
protected:
    static std::string Wiki(const char *page) {
        char url[UI_CTL_WEB_LINK_CHARS];
        UrlBuild(UI_CTL_WEB_LINK_WIKI_URL_ID, page, sizeof(url), url);
        return url;
    }
    static std::string Page(uint32_t urlId) {
        char url[UI_CTL_WEB_LINK_CHARS];
        UrlGet(urlId, sizeof(url), url);
        return url;
    }
    // Clicks the web link's button and takes what was opened.
    std::string Click(FrameId link) {
        // Cleared first so that the count below tells of this click alone and not of pages opened
        // by earlier ones.
        Opened().clear();
        // The click is sent as the text button's own notification to its parent, the link, so no
        // mouse position or layout takes part.
        FrameNotifyParent(FrameGetChild(link, UI_CTL_WEB_LINK_CHILD_TEXT), CTLTEXTBTN_NOTIFY_CLICK, 0, 0);
        // Any count but one gives a text such as "<0 opened>", which equals no address, so the
        // caller's comparison fails and shows the count.
        return Opened().size() == 1 ? Opened()[0] : "<" + std::to_string(Opened().size()) + " opened>";
    }
};

TEST_F(UiCtlWebLinkTest, EachLinkTypeOpensItsWikiPage) {
    const FrameId link = Make(UiCtlWebLinkProc, 0, {0, 0, 100, 20});
    EXPECT_EQ(Click(link), Page(4));  // the home page until told otherwise
    // A mission of each kind from the game's own table.
    uint32_t explorable = MISSIONS, mission = MISSIONS;
    for (uint32_t m = 1; m < MISSIONS; ++m) {
        const uint32_t type = ConstMissionGetClientData(m).type;
        // MISSIONS means none found yet, a value the loop cannot produce, and the assertions after
        // the loop catch it. Testing for it also keeps the first match: if missions 4 and 9 are of
        // type 2, explorable stays 4.
        explorable = type == 2 && explorable == MISSIONS ? m : explorable;
        mission = type != 2 && mission == MISSIONS ? m : mission;
    }
    ASSERT_LT(explorable, MISSIONS);
    ASSERT_LT(mission, MISSIONS);
    const UiCtlWebLinkMap outpost{explorable, UI_CTL_WEB_LINK_MAP_OUTPOST};
    const UiCtlWebLinkMap explorableMap{explorable, UI_CTL_WEB_LINK_MAP_MISSION};
    const UiCtlWebLinkMap missionMap{mission, UI_CTL_WEB_LINK_MAP_MISSION};
    // Numbers are packed into the value itself, while guild names and maps are pointed to, so the
    // map structs above must outlive the loop.
    struct Case {
        uint32_t msgId;
        const void *value;
        std::string page;
    };
    const Case cases[] = {
        {UI_CTL_WEB_LINK_MSG_SET_QUEST, FrameMsgFromValue(1439), "Game_link:Quest_1439"},
        {UI_CTL_WEB_LINK_MSG_SET_SKILL, FrameMsgFromValue(12), "Game_link:Skill_12"},
        {UI_CTL_WEB_LINK_MSG_SET_PROFESSION, FrameMsgFromValue(3), "Game_link:Skills_for_profession_3"},
        // Map 0 is the outpost page even for a map that is not an outpost.
        {UI_CTL_WEB_LINK_MSG_SET_MAP, &outpost, "Game_link:Outpost_" + std::to_string(explorable)},
        {UI_CTL_WEB_LINK_MSG_SET_MAP, &explorableMap, "Game_link:Explorable_" + std::to_string(explorable)},
        {UI_CTL_WEB_LINK_MSG_SET_MAP, &missionMap, "Game_link:Mission_" + std::to_string(mission)},
        // Underscores for spaces, then UTF-8, then URL-encoded.
        {UI_CTL_WEB_LINK_MSG_SET_GUILD, u"Order of the \u00c9toile", "Guild:Order_of_the_%C3%89toile"},
        {UI_CTL_WEB_LINK_MSG_SET_GUILD, u"A&B", "Guild:A%26B"},
    };
    // One link takes all the cases in turn, so a page left over from the case before would fail
    // the comparison too.
    for (const Case &c : cases) {
        FrameSendMsg(link, c.msgId, c.value, nullptr);
        EXPECT_EQ(Click(link), Wiki(c.page.c_str())) << c.page;
    }
    FrameSendMsg(link, UI_CTL_WEB_LINK_MSG_SET_URL, FrameMsgFromValue(17), nullptr);
    EXPECT_EQ(Click(link), Page(17));
    uint32_t available = 0;
    FrameSendMsg(link, UI_CTL_WEB_LINK_MSG_IS_AVAILABLE, nullptr, &available);
    EXPECT_EQ(available, 1u);
}

TEST_F(UiCtlWebLinkTest, WebLinkValuesOutOfRangeAreRefused) {
    const FrameId link = Make(UiCtlWebLinkProc, 0, {0, 0, 100, 20});
    // Each struct has one bad field, so the assertion that fires is the one named: MISSIONS is one
    // past the last mission, and map 2 one past the last map.
    const UiCtlWebLinkMap badMission{MISSIONS, 0}, badMap{1, UI_CTL_WEB_LINK_MAPS};
    // A death test runs its statement in a separate process, so the link here survives for the
    // next check. The text is a regular expression, hence the escaped brackets further down.
    EXPECT_DEATH(FrameSendMsg(link, UI_CTL_WEB_LINK_MSG_SET_URL, FrameMsgFromValue(0), nullptr), "urlId != URL_ID");
    EXPECT_DEATH(FrameSendMsg(link, UI_CTL_WEB_LINK_MSG_SET_URL, FrameMsgFromValue(52), nullptr), "urlId < URL_IDS");
    EXPECT_DEATH(FrameSendMsg(link, UI_CTL_WEB_LINK_MSG_SET_QUEST, FrameMsgFromValue(1440), nullptr), "challengeId");
    EXPECT_DEATH(FrameSendMsg(link, UI_CTL_WEB_LINK_MSG_SET_GUILD, u"", nullptr), "guildName\\[0\\]");
    EXPECT_DEATH(FrameSendMsg(link, UI_CTL_WEB_LINK_MSG_SET_MAP, &badMission, nullptr), "missionId < MISSIONS");
    EXPECT_DEATH(FrameSendMsg(link, UI_CTL_WEB_LINK_MSG_SET_MAP, &badMap, nullptr), "missionMap < MISSION_MAPS");
    EXPECT_DEATH(FrameSendMsg(link, UI_CTL_WEB_LINK_MSG_SET_SKILL, FrameMsgFromValue(SKILLS), nullptr), "skillId");
    EXPECT_DEATH(FrameSendMsg(link, UI_CTL_WEB_LINK_MSG_SET_PROFESSION, FrameMsgFromValue(11), nullptr),
                 "professionId");
}

TEST_F(UiCtlWebLinkTest, TheTooltipNamesTheSiteOfThePage) {
    const FrameId link = Make(UiCtlWebLinkProc, 0, {0, 0, 100, 20});
    const FrameId text = FrameGetChild(link, UI_CTL_WEB_LINK_CHILD_TEXT);
    auto tip = [&] {
        FrameTipSetActive(FrameLookup(text));
        const FrameId frame = FrameGetTooltipFrame();
        EXPECT_NE(frame, 0u);
        TArray<char16_t> coded;
        CtlTextMlGetCodedText(FrameGetChild(frame, 0), &coded);
        // The text is already copied to coded here. Clearing the active frame lets each call start
        // from the same state.
        FrameTipSetActive(nullptr);
        // A closing zero is dropped if the array holds one, since the expected string is built
        // from a pointer and stops before its zero.
        return std::u16string(coded.Ptr(), coded.Count() && !*coded.Top() ? coded.Count() - 1 : coded.Count());
    };
    auto shown = [](const std::string &site) {
        // Widens one char to one char16_t, which is right only while the address is plain ASCII.
        const std::u16string wide(site.begin(), site.end());
        return std::u16string(TextEncode(UI_CTL_WEB_LINK_TEXT_TIP, TEXT_PARAM_STR1, wide.c_str(), TEXT_PARAM_NONE));
    };
    // A wiki page shows only the host; other pages the address without its
    // scheme.
    FrameSendMsg(link, UI_CTL_WEB_LINK_MSG_SET_SKILL, FrameMsgFromValue(12), nullptr);
    const std::string wiki = Wiki("Game_link:Skill_12");
    // Takes what lies between the double slash and the next slash. With these at 6 and 20, it
    // starts at 8 and takes 20 - 6 - 2 = 12 characters.
    const std::string host = wiki.substr(wiki.find("//") + 2, wiki.find('/', wiki.find("//") + 2) - wiki.find("//") - 2);
    EXPECT_EQ(tip(), shown(host));
    FrameSendMsg(link, UI_CTL_WEB_LINK_MSG_SET_URL, FrameMsgFromValue(17), nullptr);
    const std::string page = Page(17);
    EXPECT_EQ(tip(), shown(page.substr(page.find("//") + 2)));
}

}  // namespace

/*
 * Drives the storage menu through real frames and checks its entries, its broadcasts and its art
 * choice. ViewProc plays the game view: it answers the open question from s_open and records the
 * other template broadcasts in s_raised. The fixture creates that view before a menu exists, and a
 * test sets s_open and the map before opening a menu, because entries get their enabled state
 * while the list is filled. Entries then reads the list back as code and enabled pairs.
 */
#include "ui/game/templates/templatesstorage.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "engine/controls/ctlframelist.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frapi.h"
#include "mission/cli/mscliapi.h"
#include "ui/controls/uictldropmenu.h"
#include "ui/controls/uictldropmenuentry.h"
#include "ui/game/dialogs/gmdialog.h"
#include "ui/game/templates/templateswindows.h"

namespace {

// Stands for the game view: answers whether a template window is open and
// records the template notifications.
std::set<uint32_t> s_open;
// One row per broadcast: the message id and the first two words of its record.
std::vector<std::vector<uint32_t>> s_raised;

// Answers through the pointer inside the query, the way the menu expects it. For the recorded ids
// it reads the record as plain words, so the expected rows depend on the field order of the
// parameter structs.
int32_t ViewProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == 0x100001b5) {
        const auto *query = static_cast<const GmDialogTemplateQuery *>(msg);
        *query->open = s_open.count(query->kind) ? 1 : 0;
        return 0;
    }
    if (hdr->msgId >= 0x100001b6 && hdr->msgId <= 0x100001b9) {
        const auto *words = static_cast<const uint32_t *>(msg);
        // The manager's record has one word.
        s_raised.push_back({hdr->msgId, words[0], hdr->msgId == 0x100001b7 ? 0 : words[1]});
        return 0;
    }
    return FrameDefProc(hdr, msg, out);
}

struct Entry {
    uint32_t code;
    bool enabled;
    bool operator==(const Entry &) const = default;
};

class TemplatesStorageTest : public CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();  // an interactive context with the text services
        MissionCliContextGet()->map = MISSION_MAP_OUTPOST;
        s_open.clear();
        s_raised.clear();
        m_view = FrameCreate(0, 0, 0, ViewProc, 0, nullptr);
        // Covers the open question and the four requests. The close message 0x100001b4 is not
        // registered, since the view does nothing with it.
        for (uint32_t code = 0x100001b5; code <= 0x100001b9; ++code)
            FrameRegisterMsg(m_view, code);
    }
    void TearDown() override {
        // The view goes while the fixture's context is still up; the base class ends after it.
        FrameDestroy(m_view);
        CtlTest::TearDown();
    }
    // Sets the type before the agent, the order the menu asks of its owner.
    FrameId MakeMenu(uint32_t type, uint32_t agent) {
        const FrameId menu = Make(TemplatesStorageMenuProc, 0, {0, 0, 24, 24});
        FrameSendMsg(menu, TEMPLATES_STORAGE_MSG_SET_TYPE, FrameMsgFromValue(type), nullptr);
        FrameSendMsg(menu, TEMPLATES_STORAGE_MSG_SET_AGENT, FrameMsgFromValue(agent), nullptr);
        return menu;
    }
    static FrameId Drop(FrameId menu) { return FrameGetChild(menu, 0); }
    // Presses the mouse on the drop menu's own button, so the list opens by the same path as for a
    // user.
    void Open(FrameId menu) {
        FrameId button = 0;
        FrameSendMsg(Drop(menu), UI_CTL_DROP_MENU_MSG_GET_BUTTON, nullptr, &button);
        ASSERT_TRUE(button);
        Mouse(button, FRAME_MSG_MOUSE_DOWN, 0, {5, 5}, button);
    }
    // Walks the items by index until one is missing; the frame's user data holds the entry code. A
    // list that does not exist gives an empty result.
    static std::vector<Entry> Entries(FrameId menu) {
        std::vector<Entry> out;
        const FrameId list = FrameGetChild(Drop(menu), CTL_LIST_ENTRIES);
        for (uint32_t i = 0; list; ++i) {
            const FrameId item = CtlFrameListGetItemFrameId(list, i);
            if (!item)
                break;
            out.push_back({uint32_t(FrameGetUserData(item)), FrameIsEnabled(item) != 0});
        }
        return out;
    }

    FrameId m_view = 0;
};

constexpr uint32_t CODE = TEMPLATES_STORAGE_ENTRY_CODE, LOAD = TEMPLATES_STORAGE_ENTRY_LOAD,
                   MANAGE = TEMPLATES_STORAGE_ENTRY_MANAGE, SAVE = TEMPLATES_STORAGE_ENTRY_SAVE;

TEST_F(TemplatesStorageTest, EntriesFollowTypeAgentOpenDialogsAndMap) {
    // In the row with kinds 0, 4 and 6 open, a skill menu loses code, manage and save, while load
    // stays enabled because its kind is 3.
    struct Case {
        uint32_t type, agent;
        std::set<uint32_t> open;
        uint32_t map;
        std::vector<Entry> entries;
    } cases[] = {
        {0, 7, {}, MISSION_MAP_OUTPOST, {{LOAD, true}, {SAVE, true}, {MANAGE, true}, {CODE, true}}},
        {1, 7, {}, MISSION_MAP_OUTPOST, {{LOAD, true}, {SAVE, true}, {MANAGE, true}, {CODE, true}}},
        {0, 0, {}, MISSION_MAP_OUTPOST, {{MANAGE, true}, {CODE, true}}},
        {2, 7, {}, MISSION_MAP_OUTPOST, {{MANAGE, true}}},
        // The skills load dialog (kind 3) is open.
        {0, 7, {3}, MISSION_MAP_OUTPOST, {{LOAD, false}, {SAVE, true}, {MANAGE, true}, {CODE, true}}},
        // The code entry follows the equipment code window (kind 0), whatever the type.
        {0, 7, {1}, MISSION_MAP_OUTPOST, {{LOAD, true}, {SAVE, true}, {MANAGE, true}, {CODE, true}}},
        {0, 7, {0, 4, 6}, MISSION_MAP_OUTPOST, {{LOAD, true}, {SAVE, false}, {MANAGE, false}, {CODE, false}}},
        // On a game map only loading is refused.
        {1, 7, {}, MISSION_MAP_GAME, {{LOAD, false}, {SAVE, true}, {MANAGE, true}, {CODE, true}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.agent << " " << c.map);
        // Must precede Open, which fills the list and asks the view about these kinds.
        s_open = c.open;
        MissionCliContextGet()->map = c.map;
        const FrameId menu = MakeMenu(c.type, c.agent);
        Open(menu);
        EXPECT_EQ(Entries(menu), c.entries);
        FrameDestroy(menu);
    }
}

TEST_F(TemplatesStorageTest, ClosingADialogOfItsTypeRebuildsTheOpenList) {
    s_open = {3};
    const FrameId menu = MakeMenu(0, 7);
    Open(menu);
    ASSERT_EQ(Entries(menu).front(), (Entry{LOAD, false}));
    // Emptying the set does not touch the list; the entry stays disabled until a close message of
    // a matching kind triggers a refill.
    s_open.clear();
    // An equipment dialog closing leaves the skills menu alone.
    const uint32_t equip[1] = {2};
    FrameBroadcastMsg(0x100001b4, equip, nullptr);
    EXPECT_EQ(Entries(menu).front(), (Entry{LOAD, false}));
    const uint32_t skills[1] = {3};
    FrameBroadcastMsg(0x100001b4, skills, nullptr);
    EXPECT_EQ(Entries(menu).front(), (Entry{LOAD, true}));
    // Kinds past the table are logged and ignored.
    const uint32_t bad[1] = {9};
    FrameBroadcastMsg(0x100001b4, bad, nullptr);
    EXPECT_EQ(Entries(menu).size(), 4u);
}

TEST_F(TemplatesStorageTest, ChoosingAnEntryRaisesItsNotificationForTheCharacter) {
    const FrameId menu = MakeMenu(1, 7);
    struct Case {
        uint32_t code;
        std::vector<uint32_t> raised;
    } cases[] = {
        {CODE, {0x100001b9, 7, 1}},
        {LOAD, {0x100001b6, 1, 7}},
        {MANAGE, {0x100001b7, 1, 0}},
        {SAVE, {0x100001b8, 1, 7}},
    };
    for (const Case &c : cases) {
        s_raised.clear();
        // Sends the drop menu's chosen notification by hand, so the test needs no open list. The
        // code entry's row has the agent before the type, unlike load and save.
        const FrameMsgNotify chosen{Drop(menu), 0, UI_CTL_DROP_MENU_NOTIFY_CHOSEN, intptr_t(c.code), 0};
        Send(menu, FRAME_MSG_CHILD_NOTIFY, &chosen);
        ASSERT_EQ(s_raised.size(), 1u) << c.code;
        EXPECT_EQ(s_raised[0][0], c.raised[0]);
        EXPECT_EQ(s_raised[0][1], c.raised[1]);
        EXPECT_EQ(s_raised[0][2], c.raised[2]);
    }
}

TEST(TemplatesStorageButton, PartsDrawTheirImages) {
    struct Case {
        int32_t part;
        uint32_t icon;
        bool draws;
        uint32_t list, image;
    } cases[] = {
        {UI_CTL_TOGGLE_PART_BOX_OPEN, 0, true, TEMPLATES_STORAGE_LIST_BACKGROUND, 1},
        {UI_CTL_TOGGLE_PART_BOX, 0, true, TEMPLATES_STORAGE_LIST_BACKGROUND, 0},
        {UI_CTL_TOGGLE_PART_HOVER, 0, true, TEMPLATES_STORAGE_LIST_HIGHLIGHT, 0},
        {UI_CTL_TOGGLE_PART_VALUE_OPEN, 3, true, TEMPLATES_STORAGE_LIST_ICONS, 7},
        {UI_CTL_TOGGLE_PART_VALUE, 4, true, TEMPLATES_STORAGE_LIST_ICONS, 8},
        {UI_CTL_TOGGLE_PART_VALUE, 5, false, 0, 0},  // past the icons
        {9, 0, false, 0, 0},
    };
    // Icon 3 open gives 3 * 2 + 1 = 7 and icon 4 closed gives 8. For parts that draw nothing the
    // outputs are not compared, as they are not written.
    for (const Case &c : cases) {
        uint32_t list = 0, image = 0;
        EXPECT_EQ(TemplatesStorageButtonImage(c.part, c.icon, &list, &image), c.draws) << c.part;
        if (c.draws) {
            EXPECT_EQ(list, c.list) << c.part;
            EXPECT_EQ(image, c.image) << c.part;
        }
    }
}

}  // namespace

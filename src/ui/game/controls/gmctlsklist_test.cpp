/*
 * Exercises the skill list frame, the functions that group skills, and the menus the list is built
 * with. A test first writes skill records into a client test world, then makes a list, drives it
 * with messages, preference changes or faked child notifications, and reads the result back from
 * the child frames and the notices its parent recorded. Records have to be filled before a skill
 * is added, since its group is derived from them. Preferences, the mission id, the image cache and
 * the skill list context are shared by the whole process, so the fixture sets them up before a
 * test and resets or releases most of them afterwards.
 */
#include "ui/game/controls/gmctlsklist.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "char/cli/charcliattrib.h"
#include "char/cli/testsupport/charclitest.h"
#include "const/consthero.h"
#include "const/constmission.h"
#include "const/constskill.h"
#include "const/programmer/constchar.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frform.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frrect.h"
#include "engine/frame/testsupport/frformwrite.h"
#include "engine/text/textapi.h"
#include "ksdata/datashell.h"
#include "mission/cli/mscliapi.h"
#include "pref/prapi.h"
#include "ui/controls/uictldropmenu.h"
#include "ui/game/controls/gmctlskcard.h"
#include "ui/game/controls/gmctlskimage.h"
#include "ui/game/controls/gmctlsklistcontext.h"
#include "ui/game/controls/gmctlsklistgroup.h"
#include "ui/game/skills/gmskhelpers.h"

namespace {

constexpr uint32_t ME = 7;
constexpr uint32_t PLAYER = 3;
// A skill with this attribute and TITLE_NONE belongs to neither kind, and the attribute method
// files it under code 51, behind the attribute and title groups.
constexpr uint32_t ATTRIB_NONE = CHAR_ATTRIBS;
constexpr uint32_t TITLE_NONE = TITLES;
// With this mission id in force when a list is created, the list gets its filter menu.
constexpr uint32_t SEALED_MISSION = 796;

using Words = std::vector<char16_t>;

// Copies the words out of the text buffer, because a group title is valid just until the buffers
// are flushed. Null gives an empty vector, so a missing title compares unequal to a real one
// instead of crashing the test.
Words Coded(const char16_t *coded) {
    return coded ? TextWords(coded) : Words{};
}

class GmCtlSkillListTest : public CtlTest {
protected:
    // The base fixture comes first. Preferences and mission id are put to 0 before a test makes
    // its list, because the list reads them while it is created.
    void SetUp() override {
        CtlTest::SetUp();
        world = std::make_unique<CharCliTestWorld>();
        PrefSetValue(GM_CTL_SKILL_LIST_PREF_SORT, 0);
        PrefSetValue(GM_CTL_SKILL_LIST_PREF_VIEW, 0);
        PrefSetFlag(GM_CTL_SKILL_LIST_PREF_FLAG_FILTER, 0);
        MissionCliContextGet()->missionId = 0;
        // Paired with the release in TearDown, which runs once the frames that draw skill images
        // are gone.
        GmCtlSkillImageCacheAcquire();
        // The card is built from forms, so they are written to a file of their own and loaded from
        // it. A failed write ends SetUp here, and gtest then skips the test body but still runs
        // TearDown.
        std::vector<DataForm> forms;
        DataShellGameSkCardForms(&forms);
        formPath = FrameTestFormPath("sklist");
        ASSERT_TRUE(DataFormWrite(formPath, forms));
        FrameLoadFormFile(formPath.c_str());
    }
    // Undoes SetUp from the frames downwards: the parent goes first and takes the lists with it,
    // so no list is alive when the image cache, the context and the world they draw on are
    // dropped.
    void TearDown() override {
        if (FrameIsValid(parent))
            FrameDestroy(parent);
        GmCtlSkillImageCacheRelease();
        // Group states are kept outside the list, so a group closed by one test would still be
        // closed in the next without this reset.
        GmCtlSkillListContext().Reset();
        MissionCliContextGet()->missionId = 0;
        FrameFormReset();
        // The path is held in char16_t and std::remove takes char, so each unit is narrowed to one
        // char. This relies on an ASCII path.
        std::remove(std::string(formPath.begin(), formPath.end()).c_str());
        world.reset();
        CtlTest::TearDown();
    }
    // Fills in the fields the list and card need and returns the record, so that a test can set
    // more on it. The other fields are left as they were. The name id is 7000 + id, which lets the
    // card be checked by text: skill 10 shows text 7010.
    ConstSkill &Skill(uint32_t id, uint32_t attribute = ATTRIB_NONE, uint32_t title = TITLE_NONE) {
        ConstSkill &s = world->Skill(id);
        s.attribute = uint8_t(attribute);
        s.title = uint8_t(title);
        s.nameId = 7000 + id;
        s.iconFileId = GM_CTL_SKILL_IMAGE_ART_EMPTY;
        return s;
    }
    // The default rectangle is tall enough for the card to be shown. What the list reports to its
    // parent ends up in notices.
    FrameId List(uint32_t styles = 0, FrameRect rect = {0, 0, 300, 500}) {
        return Make(GmCtlSkillListProc, styles, rect);
    }
    static FrameId Child(FrameId f, int32_t code) { return FrameGetChild(f, code); }
    // For messages that take a plain value: the value itself travels in the message pointer and
    // points at nothing.
    static void Msg(FrameId f, uint32_t msgId, uintptr_t value) {
        FrameSendMsg(f, msgId, reinterpret_cast<const void *>(value), nullptr);
    }
    static GmCtlSkListMenuShown Shown(FrameId menu) {
        GmCtlSkListMenuShown shown{};
        FrameSendMsg(menu, GM_CTL_SKLIST_MENU_MSG_GET_SHOWN, nullptr, &shown);
        return shown;
    }
    // The groups are not direct children of the list. They sit in the frame list that is the page
    // of its scrolling view.
    static FrameId GroupList(FrameId list) { return CtlViewGetPage(Child(list, GM_CTL_SKILL_LIST_CHILD_VIEW)); }
    // The group code serves as the item code in the frame list, so a group can be fetched directly
    // by the code GmCtlSkillListGroupOf gives.
    static FrameId Group(FrameId list, uint32_t code) {
        return CtlFrameListGetItemFrameId(GroupList(list), int32_t(code));
    }
    // Group codes in list order.
    static std::vector<uint32_t> GroupCodes(FrameId list) {
        // Walks the siblings from the first child on. The order is kept, so callers that just want
        // the set of codes sort the result themselves.
        std::vector<uint32_t> codes;
        const FrameId groups = GroupList(list);
        for (FrameId at = FrameGetRelation(groups, FRAME_RELATION_FIRST_CHILD, 0); at;
             at = FrameGetRelation(groups, FRAME_RELATION_NEXT_CHILD, at))
            codes.push_back(uint32_t(FrameGetChildCode(at)));
        return codes;
    }
    static void Add(FrameId list, uint32_t skill, uint32_t flags = 0) {
        const GmSkillListEntry entry{skill, flags};
        FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_ADD, &entry, nullptr);
    }
    static uint32_t Copies(FrameId list, uint32_t skill) {
        // Starts at 99 so that a query nobody answers can't pass for a count of 0.
        uint32_t count = 99;
        FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_COPY_COUNT, reinterpret_cast<const void *>(uintptr_t(skill)),
                     &count);
        return count;
    }
    static uint32_t IsEmpty(FrameId list) {
        uint32_t empty = 99;
        FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_IS_EMPTY, nullptr, &empty);
        return empty;
    }
    static GmSkillListEntry Selection(FrameId list) {
        // Starts at {99, 99}, since {0, 0} is the list's real answer for no selection.
        GmSkillListEntry entry{99, 99};
        FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_GET_SELECTION, nullptr, &entry);
        return entry;
    }
    static uint32_t SortCode(FrameId group) {
        uint32_t code = 0;
        FrameSendMsg(group, GM_CTL_SKILL_LIST_GROUP_MSG_GET_SORT_CODE, nullptr, &code);
        return code;
    }
    // A group is open when its inner entry list is shown. Closing hides that list, and the entries
    // in it still exist.
    static bool Expanded(FrameId group) {
        return FrameIsShown(Child(group, GM_CTL_SKILL_LIST_GROUP_CHILD_LIST)) != 0;
    }
    static std::vector<FrameId> Entries(FrameId group) {
        std::vector<FrameId> entries;
        const FrameId items = Child(group, GM_CTL_SKILL_LIST_GROUP_CHILD_LIST);
        for (FrameId at = FrameGetRelation(items, FRAME_RELATION_FIRST_CHILD, 0); at;
             at = FrameGetRelation(items, FRAME_RELATION_NEXT_CHILD, at))
            entries.push_back(at);
        return entries;
    }
    // Announces a preference value without going through PrefSetValue, so a list can be told the
    // value it already has.
    static void PrefNotice(uint32_t pref, uint32_t value) {
        const uint32_t words[2] = {pref, value};
        FrameBroadcastMsg(UI_MSG_PREF_VALUE, words, nullptr);
    }
    // Sends the state change straight to the lists instead of asking the context for it, so a test
    // can choose each part of the key freely.
    static void GroupState(uint32_t agent, uint32_t prefType, uint32_t method, uint32_t value, uint32_t state) {
        const UiMsgSkillListGroupState msg{agent, prefType, method, value, state};
        FrameBroadcastMsg(UI_MSG_SKILL_LIST_GROUP_STATE, &msg, nullptr);
    }
    // The name the card shows, as coded text.
    static std::u16string CardName(FrameId list) {
        const FrameId name = Child(Child(list, GM_CTL_SKILL_LIST_CHILD_CARD), GM_CTL_SKILL_CARD_CHILD_NAME);
        TArray<char16_t> coded;
        FrameSendMsg(name, CTLTEXT_MSG_GET_TEXT, nullptr, &coded);
        // The pointer is read up to its terminating zero, so it is used only when the array holds
        // something.
        return coded.Count() ? std::u16string(coded.Ptr()) : std::u16string();
    }
    // Turns position and size into edges. y grows upwards: menus at the top of a list 500 high
    // have y1 = 500, and the card at the bottom has y0 = 0.
    static FrameRect Rect(FrameId f) {
        FramePoint pos{0, 0};
        FrameSize size{0, 0};
        FrameGetPlacement(f, &pos, &size, nullptr, nullptr);
        return {pos.x, pos.y, pos.x + size.w, pos.y + size.h};
    }

    // Owns the skill records and the agents. It is released in TearDown after the frames that read
    // them.
    std::unique_ptr<CharCliTestWorld> world;
    // Kept from SetUp so that TearDown can delete the form file.
    std::u16string formPath;
};

// ------------------------------------------------------------ grouping

TEST_F(GmCtlSkillListTest, EachSortMethodGivesItsGroupSortCodeAndTitle) {
    // The agent has primary profession 2 and secondary 5, which the profession method ranks 1 and
    // 2. Profession 9 is neither and ranks 3.
    world->EnterControlled(ME, PLAYER);
    CharCliProfessionSet(ME, 2, 5, 0);
    constexpr uint32_t ENERGY_INDEX = 3;
    // A skill record stores an index into the energy table, not the cost, so the expected cost is
    // looked up the same way. It must not be 0, because the energy title below would then have no
    // cost to show.
    const uint32_t energy = *ConstSkillGetEnergyTable(ENERGY_INDEX);
    ASSERT_NE(energy, 0u);

    Skill(10, 4);                  // attribute 4
    Skill(11, ATTRIB_NONE, 7);     // title 7
    Skill(12);                     // neither
    Skill(13).chapter = 2;
    Skill(14).energyCost = uint8_t(ENERGY_INDEX);
    Skill(15).adrenaline = 101;
    Skill(16).flags = SKILLFLAG_ELITE;
    Skill(17).profession = 2;
    Skill(18).profession = 5;
    Skill(19).profession = 9;
    Skill(20).recharge = SKILL_RECHARGE_NEVER;
    Skill(21).recharge = 8;
    // Activation is held in seconds and coded in thousandths, so 1.25 becomes group and sort code
    // 1250.
    Skill(22).activation = 1.25f;

    struct Case {
        uint32_t method, skill, agent, code, sortCode;
        Words title;
    };
    // The attribute text is copied at once, before the many encoded texts of the table below are
    // made.
    const char16_t *attr = GmSkillGetAttributeText(10);
    const Words attrText = Coded(attr);
    // One row per branch of each method. Attribute codes are used as they are, while titles are
    // moved up by 52, so title 7 becomes 59 and can't be taken for an attribute. Costs carry a
    // marker: adrenaline 101 gives 5 + 0x10000 and energy adds 0x20000, so equal amounts stay
    // apart and the order is free, adrenaline, energy. Skill 19 is there twice: with the agent it
    // falls under other professions (sort code 3), and with agent 0 it is named after its own
    // profession (sort code 4).
    const std::vector<Case> cases = {
        {0, 10, ME, 4, 0, attrText},
        {0, 11, ME, 7 + 52, 1, Coded(TextEncodeId(ConstTitleGetClientData(7).nameId))},
        {0, 12, ME, 51, 2, Coded(TextEncodeId(886))},
        {1, 12, ME, 0, 0, Coded(TextEncodeId(888))},
        {1, 13, ME, 2, 2, Coded(TextEncodeId(ConstChapterGetSkillGroupNameId(2)))},
        {2, 14, ME, energy + 0x20000, energy + 0x20000,
         Coded(TextEncode(58916, TEXT_PARAM_NUM1, energy, TEXT_PARAM_NONE))},
        {2, 15, ME, 5 + 0x10000, 5 + 0x10000, Coded(TextEncode(58915, TEXT_PARAM_NUM1, 5u, TEXT_PARAM_NONE))},
        {2, 12, ME, 0, 0, Coded(TextEncodeId(892))},
        {3, 16, ME, 0, 0, Coded(TextEncodeId(59869))},
        {3, 12, ME, 1, 1, Coded(TextEncodeId(59870))},
        {4, 12, ME, 0, 0, Coded(TextEncodeId(57818))},
        {4, 17, ME, 2, 1, Coded(TextEncodeId(57820))},
        {4, 18, ME, 5, 2, Coded(TextEncodeId(57822))},
        {4, 19, ME, 9, 3, Coded(TextEncodeId(57819))},
        {4, 19, 0, 9, 4,
         Coded(TextEncode(57821, TEXT_PARAM_CODED1, TextEncodeId(ConstCharGetProfessionNameId(9)), TEXT_PARAM_NONE))},
        {5, 12, ME, 0, 0, Coded(TextEncode(58917, TEXT_PARAM_NUM1, 0u, TEXT_PARAM_NONE))},
        {5, 20, ME, uint32_t(SKILL_RECHARGE_NEVER), uint32_t(SKILL_RECHARGE_NEVER),
         Coded(TextEncode(58918, TEXT_PARAM_NUM1, 0u, TEXT_PARAM_NONE))},
        {5, 21, ME, 8, 8, Coded(TextEncode(58919, TEXT_PARAM_NUM1, 8u, TEXT_PARAM_NONE))},
        {6, 12, ME, GmCtlSkillListTypeCode(12), 0, Coded(GmSkillGetTypeText(12))},
        {7, 12, ME, 0, 0, Coded(TextEncodeId(58920))},
        {7, 22, ME, 1250, 1250,
         Coded(TextEncode(58921, TEXT_PARAM_CODED1, GmSkillFormatQuarters(1.25f), TEXT_PARAM_NONE))},
    };
    for (const Case &c : cases) {
        GmCtlSkillListGroupKey key{};
        ASSERT_TRUE(GmCtlSkillListGroupOf(c.method, c.skill, c.agent, &key));
        // The title is copied before anything else is encoded, since it lives in the text buffers.
        const Words title = Coded(key.title);
        EXPECT_EQ(key.code, c.code) << "method " << c.method << " skill " << c.skill;
        EXPECT_EQ(key.sortCode, c.sortCode) << "method " << c.method << " skill " << c.skill;
        EXPECT_EQ(title, c.title) << "method " << c.method << " skill " << c.skill;
    }
    GmCtlSkillListGroupKey key{};
    // The count of methods is the first number out of range and has to be refused.
    EXPECT_FALSE(GmCtlSkillListGroupOf(GM_CTL_SKILL_LIST_SORT_METHODS, 12, ME, &key));
}

TEST_F(GmCtlSkillListTest, TypeCodePacksComboDetailTypeAndProfession) {
    struct Case {
        uint32_t type, flags, attackCompat, combo, profession, code;
    };
    // The code is built as combo << 28, detail << 16, type << 8 and a low byte. The fifth row
    // gives 0x20050E0B: combo 2, attack kind 5, type 14, low byte 11. Combo state 0 is written as
    // 4. The low byte is 7 in the row with profession 7 and 11 in the rows with profession 0.
    const Case cases[] = {
        {3, 0, 0, 0, 0, (4u << 28) + (3u << 8) + 11},
        {16, 0, 0, 0, 0, (4u << 28) + (10u << 8) + 11},                  // shown among type 10
        {6, 1u << 23, 0, 0, 0, (4u << 28) + (1u << 16) + (6u << 8) + 11},  // the flag's detail
        {6, 0, 0, 0, 0, (4u << 28) + (6u << 8) + 11},
        {14, 0, 0x5, 2, 0, (2u << 28) + (5u << 16) + (14u << 8) + 11},   // combo and attack kind
        {22, 0, 0, 0, 7, (4u << 28) + (22u << 8) + 7},                   // by profession
    };
    for (const Case &c : cases) {
        // The same record serves each row, so all five inputs are written again and nothing
        // carries over from the row before.
        ConstSkill &s = Skill(30);
        s.type = c.type, s.flags = c.flags, s.attackCompat = c.attackCompat, s.comboState = uint8_t(c.combo);
        s.profession = uint8_t(c.profession);
        EXPECT_EQ(GmCtlSkillListTypeCode(30), c.code) << "type " << c.type;
    }
}

TEST_F(GmCtlSkillListTest, GroupsOrderBySortCodeThenTitle) {
    struct Group {
        uint32_t sortCode;
        std::u16string title;
    };
    // Static so that the hook below can read it without a capture. Each case overwrites both
    // elements before comparing.
    static Group s_groups[2];
    // Stands in for real groups, so sort codes and titles can be chosen freely. It answers the two
    // queries the comparison makes and passes everything else on. The frame's user data tells
    // which element of s_groups it speaks for.
    FrameTestGetClass(1).hook = [](const FrameMsgHdr *hdr, const void *, void *out) {
        if (hdr->msgId == GM_CTL_SKILL_LIST_GROUP_MSG_GET_SORT_CODE) {
            *static_cast<uint32_t *>(out) = s_groups[FrameGetUserData(hdr->frameId)].sortCode;
            return 0;
        }
        if (hdr->msgId == GM_CTL_SKILL_LIST_GROUP_MSG_GET_TITLE) {
            *static_cast<std::u16string *>(out) = s_groups[FrameGetUserData(hdr->frameId)].title;
            return 0;
        }
        return FRAME_TEST_PASS;
    };
    const FrameId p = Make(g_frameTestProcs[1], 0, {0, 0, 10, 10}, 0, 1);
    const FrameId q = Make(g_frameTestProcs[1], 0, {0, 0, 10, 10}, 0, 2);
    FrameSetUserData(p, 0);
    FrameSetUserData(q, 1);
    struct Case {
        Group p, q;
        int32_t after;
    };
    // The answer is 1 just when p comes strictly after q. Equal groups give 0, and so does an
    // empty title against "A". The first two rows have titles that would sort the other way, which
    // proves that the sort code decides first.
    const Case cases[] = {
        {{2, u"A"}, {1, u"B"}, 1},  // codes decide before titles
        {{1, u"B"}, {2, u"A"}, 0},
        {{1, u"B"}, {1, u"A"}, 1},
        {{1, u"A"}, {1, u"B"}, 0},
        {{1, u"A"}, {1, u"A"}, 0},
        {{0, u""}, {0, u"A"}, 0},
    };
    for (const Case &c : cases) {
        s_groups[0] = c.p, s_groups[1] = c.q;
        EXPECT_EQ(GmCtlSkillListCompareGroups(p, q), c.after);
    }
    // The hook belongs to the shared test class and not to these frames, so it is taken out before
    // the test ends.
    FrameTestGetClass(1).hook = nullptr;
}

// ------------------------------------------------------------ menus

TEST_F(GmCtlSkillListTest, MenuIconDrawsThePartsFromItsThreeLists) {
    struct Case {
        int32_t part;
        uint32_t icon;
        bool enabled;
        uint32_t list, image;
    };
    constexpr uint32_t BG = GM_CTL_SKLIST_MENU_ICON_LIST_BACKGROUND, ICONS = GM_CTL_SKLIST_MENU_ICON_LIST_ICONS,
                       HI = GM_CTL_SKLIST_MENU_ICON_LIST_HIGHLIGHT;
    // An enabled value has a closed and an open image side by side: icon 0 uses 16 closed and 17
    // open. A disabled value has one image for both states, shared within a menu's icons: 3 and 4
    // give 6, 0 and 2 give 11. The box goes 0 disabled, 1 closed, 2 open.
    const Case cases[] = {
        {UI_CTL_TOGGLE_PART_HOVER, 5, true, HI, 0},
        {UI_CTL_TOGGLE_PART_BOX_OPEN, 5, true, BG, 2},
        {UI_CTL_TOGGLE_PART_BOX, 5, true, BG, 1},
        {UI_CTL_TOGGLE_PART_BOX, 5, false, BG, 0},
        {UI_CTL_TOGGLE_PART_VALUE_OPEN, 0, true, ICONS, 17},
        {UI_CTL_TOGGLE_PART_VALUE, 0, true, ICONS, 16},
        {UI_CTL_TOGGLE_PART_VALUE, 3, true, ICONS, 9},
        {UI_CTL_TOGGLE_PART_VALUE, 14, true, ICONS, 0},
        {UI_CTL_TOGGLE_PART_VALUE_OPEN, 16, true, ICONS, 33},
        {UI_CTL_TOGGLE_PART_VALUE, 4, false, ICONS, 6},
        {UI_CTL_TOGGLE_PART_VALUE_OPEN, 3, false, ICONS, 6},
        {UI_CTL_TOGGLE_PART_VALUE, 2, false, ICONS, 11},
        {UI_CTL_TOGGLE_PART_VALUE, 0, false, ICONS, 11},
    };
    for (const Case &c : cases) {
        uint32_t list = 99, image = 99;
        ASSERT_TRUE(GmCtlSkListMenuIconImage(c.part, c.icon, c.enabled, &list, &image)) << c.part << " " << c.icon;
        EXPECT_EQ(list, c.list) << c.part << " " << c.icon;
        EXPECT_EQ(image, c.image) << c.part << " " << c.icon;
    }
    uint32_t list = 0, image = 0;
    // Icon 16 is still drawn in the table above, while 17 is refused.
    EXPECT_FALSE(GmCtlSkListMenuIconImage(UI_CTL_TOGGLE_PART_VALUE, 17, true, &list, &image));
}

TEST_F(GmCtlSkillListTest, MenuOffersItsModesValuesInOrderAndReportsTheChoice) {
    struct Case {
        uint32_t msgId;
        uint32_t value;
        std::vector<int32_t> order;
        uint32_t icon, label, tip;
        uint32_t chosen, chosenIcon;
        int32_t notifyCode;
    };
    // The order column lists values as the drop menu shows them, which differs from their
    // numbering: sorting offers attribute, profession, type, cost, activation, recharge, elite and
    // campaign, so 0, 4, 6, 2, 7, 5, 3, 1. The filter mode reports with the same notification code
    // as the view mode, so a parent has to tell the two apart by which child is speaking.
    const Case cases[] = {
        {GM_CTL_SKLIST_MENU_MSG_RARITY, 1, {2, 1, 0}, 1, 57740, 57741, 2, 2, GM_CTL_SKLIST_MENU_NOTIFY_RARITY},
        {GM_CTL_SKLIST_MENU_MSG_FLAG, 0, {0, 1}, 4, 57749, 57750, 1, 3, GM_CTL_SKLIST_MENU_NOTIFY_FLAG},
        {GM_CTL_SKLIST_MENU_MSG_SORT, 4, {0, 4, 6, 2, 7, 5, 3, 1}, 8, 57816, 57817, 3, 2,
         GM_CTL_SKLIST_MENU_NOTIFY_SORT},
        {GM_CTL_SKLIST_MENU_MSG_VIEW, 2, {2, 1, 0}, 14, 57751, 57752, 1, 13, GM_CTL_SKLIST_MENU_NOTIFY_VIEW},
        {GM_CTL_SKLIST_MENU_MSG_FILTER, 0, {1, 0}, 16, 89072, 89073, 1, 15, GM_CTL_SKLIST_MENU_NOTIFY_VIEW},
    };
    for (const Case &c : cases) {
        const FrameId menu = Make(GmCtlSkListMenuProc, 0, {0, 0, 24, 24});
        Msg(menu, c.msgId, c.value);
        const GmCtlSkListMenuShown shown = Shown(menu);
        // Modes are numbered from the message that sets them, less 69. The list tests below meet
        // the last three: 3 for sort, 4 for view, 5 for the filter.
        EXPECT_EQ(shown.mode, c.msgId - 69);
        EXPECT_EQ(shown.icon, c.icon);
        EXPECT_EQ(shown.labelText, c.label);
        EXPECT_EQ(shown.tipText, c.tip);
        // Taking the codes also empties the record, so the one notice counted further down comes
        // from the choice alone.
        EXPECT_TRUE(TakeCodes().empty()) << "setting a value raises nothing";

        // Opening the drop menu lists the values in menu order.
        const FrameId drop = Child(menu, 0);
        FrameId button = 0;
        FrameSendMsg(drop, UI_CTL_DROP_MENU_MSG_GET_BUTTON, nullptr, &button);
        ASSERT_TRUE(button);
        Update();
        Mouse(button, FRAME_MSG_MOUSE_DOWN, 0, {5, 5}, button);
        const FrameId entries = Child(drop, CTL_LIST_ENTRIES);
        ASSERT_TRUE(entries);
        std::vector<int32_t> order;
        // The user data of an entry is the value it stands for, so walking the siblings gives the
        // values in the order shown.
        for (FrameId at = FrameGetRelation(entries, FRAME_RELATION_FIRST_CHILD, 0); at;
             at = FrameGetRelation(entries, FRAME_RELATION_NEXT_CHILD, at))
            order.push_back(FrameGetUserData(at));
        EXPECT_EQ(order, c.order);

        // A choice shows the value and is reported with it.
        FrameNotifyParent(drop, UI_CTL_DROP_MENU_NOTIFY_CHOSEN, intptr_t(c.chosen), 0);
        EXPECT_EQ(Shown(menu).icon, c.chosenIcon);
        const Notices heard = TakeNotices();
        ASSERT_EQ(heard.size(), 1u);
        EXPECT_EQ(heard[0], std::make_pair(c.notifyCode, intptr_t(c.chosen)));
        FrameDestroy(menu);
    }
}

// ------------------------------------------------------------ the list

TEST_F(GmCtlSkillListTest, CreationTakesSortMethodAndViewModeFromPreferences) {
    // Both preferences are set before the list exists, so the values its menus show can only come
    // from creation and not from a change notice.
    PrefSetValue(GM_CTL_SKILL_LIST_PREF_SORT, 6);
    PrefSetValue(GM_CTL_SKILL_LIST_PREF_VIEW, 1);
    const FrameId list = List();
    EXPECT_EQ(Shown(Child(list, GM_CTL_SKILL_LIST_CHILD_MENU_SORT)).value, 6u);
    EXPECT_EQ(Shown(Child(list, GM_CTL_SKILL_LIST_CHILD_MENU_SORT)).mode, 3u);
    EXPECT_EQ(Shown(Child(list, GM_CTL_SKILL_LIST_CHILD_MENU_VIEW)).value, 1u);
    EXPECT_EQ(Shown(Child(list, GM_CTL_SKILL_LIST_CHILD_MENU_VIEW)).mode, 4u);
    EXPECT_FALSE(Child(list, GM_CTL_SKILL_LIST_CHILD_MENU_FILTER)) << "only on sealed-deck missions";
    EXPECT_TRUE(Child(list, GM_CTL_SKILL_LIST_CHILD_CARD));
    const FrameId caption = Child(list, GM_CTL_SKILL_LIST_CHILD_CAPTION);
    ASSERT_TRUE(caption);
    // The list hands the coded text on to its caption child, where it is read back unchanged.
    FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_CAPTION, TextEncodeId(7123), nullptr);
    TArray<char16_t> coded;
    FrameSendMsg(caption, CTLTEXT_MSG_GET_TEXT, nullptr, &coded);
    EXPECT_EQ(std::u16string(coded.Ptr()), std::u16string(TextEncodeId(7123)));

}

TEST_F(GmCtlSkillListTest, MenuChoicesGoThroughThePreferences) {
    const FrameId list = List();
    const FrameId sort = Child(list, GM_CTL_SKILL_LIST_CHILD_MENU_SORT);
    const FrameId view = Child(list, GM_CTL_SKILL_LIST_CHILD_MENU_VIEW);
    // Child 0 of a menu is its drop menu. The choice goes from there through the menu to the list,
    // which writes the preference. The menus are then checked to show the new value too.
    FrameNotifyParent(Child(sort, 0), UI_CTL_DROP_MENU_NOTIFY_CHOSEN, 5, 0);
    FrameNotifyParent(Child(view, 0), UI_CTL_DROP_MENU_NOTIFY_CHOSEN, 2, 0);
    EXPECT_EQ(PrefGetValue(GM_CTL_SKILL_LIST_PREF_SORT), 5u);
    EXPECT_EQ(PrefGetValue(GM_CTL_SKILL_LIST_PREF_VIEW), 2u);
    EXPECT_EQ(Shown(sort).value, 5u);
    EXPECT_EQ(Shown(view).value, 2u);

    // Another list follows the preference change.
    const FrameId other = List();
    // Changed without any menu, so both lists can learn of it only from the preference notice. The
    // list that made the earlier choice has to follow as well.
    PrefSetValue(GM_CTL_SKILL_LIST_PREF_SORT, 1);
    EXPECT_EQ(Shown(Child(other, GM_CTL_SKILL_LIST_CHILD_MENU_SORT)).value, 1u);
    EXPECT_EQ(Shown(sort).value, 1u);
}

TEST_F(GmCtlSkillListTest, SealedDeckMissionsGetTheFilterMenuWhichBroadcastsTheDeck) {
    // Has to come before List(), because the filter menu is made at creation or not at all.
    MissionCliContextGet()->missionId = SEALED_MISSION;
    // These feed the broadcast: preference 34 gives the seed, 35 the count and flags 73 to 77 the
    // words c0 to c4. Odd flags are set, so the five words are 1, 0, 1, 0, 1, and the chosen value
    // 1 comes last.
    PrefSetValue(34, 77);
    PrefSetValue(35, 12);
    for (uint32_t pref = 73; pref <= 77; ++pref)
        PrefSetFlag(pref, pref % 2);
    const FrameId list = List();
    const FrameId filter = Child(list, GM_CTL_SKILL_LIST_CHILD_MENU_FILTER);
    ASSERT_TRUE(filter);
    EXPECT_EQ(Shown(filter).mode, 5u);
    // Listens for 32 bytes, eight words of four. It has to be in place before the choice, as the
    // broadcast goes out while the notification is handled.
    FrameTestRecorder recorder({UI_MSG_SKILL_LIST_SEALED_FILTER}, 32);
    FrameNotifyParent(Child(filter, 0), UI_CTL_DROP_MENU_NOTIFY_CHOSEN, 1, 0);
    ASSERT_EQ(recorder.notices.size(), 1u);
    const auto *words = reinterpret_cast<const uint32_t *>(recorder.notices[0].bytes.data());
    ASSERT_EQ(recorder.notices[0].bytes.size(), 32u);
    EXPECT_EQ(std::vector<uint32_t>(words, words + 8), (std::vector<uint32_t>{77, 12, 1, 0, 1, 0, 1, 1}));
    // SetUp doesn't touch these two preferences, so the test puts them back itself.
    PrefSetValue(34, 0);
    PrefSetValue(35, 0);
}

TEST_F(GmCtlSkillListTest, LayoutPutsMenusOnTopTheCardBelowAndTheViewBetween) {
    struct Case {
        uint32_t styles;
        float height;
        bool cardShown;
    };
    const Case cases[] = {
        {0, 500, true},
        {0, 233, true},    // 233 - 23 - 2 - 145 - 3 = 60 left: enough
        {0, 232, false},   // 59 left: the card goes and the view takes it all
        {GM_CTL_SKILL_LIST_STYLE_NO_CARD, 500, false},
    };
    for (const Case &c : cases) {
        const FrameId list = List(c.styles, {0, 0, 300, c.height});
        // Placement is computed here. Rectangles read before this would not reflect the list's
        // size.
        Update();
        const FrameId card = Child(list, GM_CTL_SKILL_LIST_CHILD_CARD);
        const FrameRect menu = Rect(Child(list, GM_CTL_SKILL_LIST_CHILD_MENU_SORT));
        const FrameRect viewMenu = Rect(Child(list, GM_CTL_SKILL_LIST_CHILD_MENU_VIEW));
        const FrameRect view = Rect(Child(list, GM_CTL_SKILL_LIST_CHILD_VIEW));
        const float menuHeight = viewMenu.y1 - viewMenu.y0;
        EXPECT_EQ(menuHeight, 23) << c.height;
        EXPECT_EQ(viewMenu.x1, 300) << "the view menu at the right";
        EXPECT_EQ(menu.x1, viewMenu.x0) << "the sort menu left of it";
        EXPECT_EQ(viewMenu.y1, c.height) << "menus at the top";
        // The view ends 2 below the menus: in a list 500 high its upper edge is at 500 - 23 - 2 =
        // 475.
        EXPECT_EQ(view.y1, c.height - menuHeight - 2) << c.height;
        EXPECT_EQ(view.x0, 0);
        EXPECT_EQ(view.x1, 300);
        // Two different reasons for no card: with the style the child is never made, while in a
        // list that is too short it exists but is hidden, so it can come back when there is room.
        if (c.styles & GM_CTL_SKILL_LIST_STYLE_NO_CARD) {
            EXPECT_FALSE(card);
        } else {
            ASSERT_TRUE(card);
            EXPECT_EQ(FrameIsShown(card) != 0, c.cardShown) << c.height;
        }
        if (c.cardShown) {
            const FrameRect r = Rect(card);
            EXPECT_EQ(r.y0, 0);
            EXPECT_EQ(r.y1, 145);
            EXPECT_EQ(r.x1 - r.x0, 300);
            // The card's 145 plus a gap of 3. In the list 233 high the view then runs from 148 to
            // 208, exactly the 60 it needs.
            EXPECT_EQ(view.y0, 148);
        } else {
            EXPECT_EQ(view.y0, 0) << c.height;
        }
        FrameDestroy(list);
    }
}

TEST_F(GmCtlSkillListTest, CardDragQueriesReachTheParent) {
    const FrameId list = List();
    const FrameId card = Child(list, GM_CTL_SKILL_LIST_CHILD_CARD);
    float size = 56;
    uint32_t allowed = 0;
    // The list changes the notification code to its own and leaves both parameters alone. param1
    // must stay the very same pointer, because the parent writes its answer through it.
    FrameNotifyParent(card, GM_CTL_SKILL_CARD_NOTIFY_DRAG_SIZE, reinterpret_cast<intptr_t>(&size), 3);
    FrameNotifyParent(card, GM_CTL_SKILL_CARD_NOTIFY_DRAG_QUERY, reinterpret_cast<intptr_t>(&allowed), 4);
    // The record was not cleared beforehand, so this also shows that making an empty list reports
    // nothing.
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[0].code, GM_CTL_SKILL_LIST_NOTIFY_DRAG_SIZE);
    EXPECT_EQ(notices[0].param1, reinterpret_cast<intptr_t>(&size));
    EXPECT_EQ(notices[0].param2, 3);
    EXPECT_EQ(notices[1].code, GM_CTL_SKILL_LIST_NOTIFY_DRAG_QUERY);
    EXPECT_EQ(notices[1].param1, reinterpret_cast<intptr_t>(&allowed));
    EXPECT_EQ(notices[1].param2, 4);
}

TEST_F(GmCtlSkillListTest, EntriesFileIntoGroupsAndCountCopies) {
    // Skills 10 and 11 share attribute 4 and so one group, 12 gets group 5, and 13 is never added,
    // to ask for a count of none.
    Skill(10, 4), Skill(11, 4), Skill(12, 5), Skill(13, 6);
    const FrameId list = List();
    EXPECT_EQ(IsEmpty(list), 1u);
    Add(list, 10, 0x3);
    // The first entry selects its group, which selects the entry and
    // reports it.
    int32_t selected = -1;
    EXPECT_TRUE(CtlFrameListGetSelection(GroupList(list), &selected));
    EXPECT_EQ(selected, 4);
    const GmSkillListEntry first = Selection(list);
    EXPECT_EQ(first.skillId, 10u);
    EXPECT_EQ(first.flags, 0x3u);
    ASSERT_FALSE(notices.empty());
    EXPECT_EQ(notices.back().code, GM_CTL_SKILL_LIST_NOTIFY_SELECTION);
    EXPECT_EQ(CardName(list), std::u16string(TextEncodeId(7010)));
    // Drops the selection notices of the first entry.
    notices.clear();

    Add(list, 10), Add(list, 11), Add(list, 12);
    std::vector<uint32_t> codes = GroupCodes(list);
    // Both groups have the same sort code and are ordered by title, so the codes are sorted before
    // comparing.
    std::sort(codes.begin(), codes.end());
    EXPECT_EQ(codes, (std::vector<uint32_t>{4, 5}));
    EXPECT_EQ(Copies(list, 10), 2u);
    EXPECT_EQ(Copies(list, 11), 1u);
    EXPECT_EQ(Copies(list, 12), 1u);
    EXPECT_EQ(Copies(list, 13), 0u);
    EXPECT_EQ(Entries(Group(list, 4)).size(), 3u);
    EXPECT_EQ(IsEmpty(list), 0u);
    EXPECT_EQ(Selection(list).skillId, 10u) << "later entries leave the selection";

    // Removing the last entry of a group removes the group.
    Msg(list, GM_CTL_SKILL_LIST_MSG_REMOVE, 12);
    EXPECT_EQ(GroupCodes(list), (std::vector<uint32_t>{4}));
    // Group 4 holds 10, 10 and 11 at this point. Removing 10 takes one copy and leaves the other,
    // and the group goes only with its third removal.
    Msg(list, GM_CTL_SKILL_LIST_MSG_REMOVE, 10);
    EXPECT_EQ(Copies(list, 10), 1u);
    Msg(list, GM_CTL_SKILL_LIST_MSG_REMOVE, 11);
    Msg(list, GM_CTL_SKILL_LIST_MSG_REMOVE, 10);
    EXPECT_TRUE(GroupCodes(list).empty());
    EXPECT_EQ(IsEmpty(list), 1u);

    Add(list, 11), Add(list, 12);
    Msg(list, GM_CTL_SKILL_LIST_MSG_CLEAR, 0);
    EXPECT_TRUE(GroupCodes(list).empty());
    EXPECT_EQ(IsEmpty(list), 1u);
    // Clearing drops the selection along with the entries, so the query answers {0, 0} and not the
    // skill selected before.
    EXPECT_EQ(Selection(list).skillId, 0u);
}

TEST_F(GmCtlSkillListTest, RegroupingUnderEverySortMethodKeepsEntriesOrderAndSelection) {
    // The agent's professions are needed for the profession method, which ranks groups against
    // them.
    world->EnterControlled(ME, PLAYER);
    CharCliProfessionSet(ME, 2, 5, 0);
    {
        ConstSkill &s = Skill(10, 4);
        s.profession = 2, s.chapter = 1, s.energyCost = 3, s.recharge = 8, s.type = 3, s.activation = 1;
    }
    {
        ConstSkill &s = Skill(11, ATTRIB_NONE, 7);
        s.profession = 5, s.chapter = 2, s.adrenaline = 50, s.recharge = 20, s.type = 6;
        s.flags = SKILLFLAG_ELITE;
    }
    {
        ConstSkill &s = Skill(12);
        s.profession = 9, s.type = 14, s.activation = 0.5f;
    }
    Skill(13, 4).profession = 2;
    const FrameId list = List();
    Msg(list, GM_CTL_SKILL_LIST_MSG_AGENT, ME);
    // Skill 13 is in twice, because regrouping has to carry over each copy and not just each
    // skill.
    const uint32_t skills[] = {10, 11, 12, 13, 13};
    for (const uint32_t skill : skills)
        Add(list, skill, skill == 12 ? 0x4 : 0);
    // Selects something other than the first entry, which gets selected by itself. A rebuild that
    // lost the selection and fell back to the first entry would otherwise go unnoticed.
    Msg(list, GM_CTL_SKILL_LIST_MSG_SELECT, 12);
    ASSERT_EQ(Selection(list).skillId, 12u);
    ASSERT_EQ(Selection(list).flags, 0x4u);

    // Method 0 is in force from SetUp, so starting with 4 makes each step a real change. Ending
    // with 0 leaves attribute groups for the check after the loop.
    for (const uint32_t method : {4u, 6u, 2u, 7u, 5u, 3u, 1u, 0u}) {
        PrefSetValue(GM_CTL_SKILL_LIST_PREF_SORT, method);
        // The expected groups come from the grouping function, with repeated codes dropped. Under
        // method 0, skills 10 and 13 both give 4, 11 gives 59 and 12 gives 51, so five entries
        // make three groups.
        std::vector<uint32_t> expected;
        for (const uint32_t skill : skills) {
            GmCtlSkillListGroupKey key{};
            ASSERT_TRUE(GmCtlSkillListGroupOf(method, skill, ME, &key));
            if (std::find(expected.begin(), expected.end(), key.code) == expected.end())
                expected.push_back(key.code);
        }
        // The order is checked first, while the codes are still in list order, and the set of
        // groups after sorting. Equal sort codes are allowed, since the title then decides.
        std::vector<uint32_t> codes = GroupCodes(list);
        // Groups follow their sort codes.
        for (size_t i = 1; i < codes.size(); ++i)
            EXPECT_LE(SortCode(Group(list, codes[i - 1])), SortCode(Group(list, codes[i]))) << "method " << method;
        std::sort(codes.begin(), codes.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(codes, expected) << "method " << method;
        EXPECT_EQ(Copies(list, 13), 2u) << "method " << method;
        EXPECT_EQ(Copies(list, 10), 1u) << "method " << method;
        EXPECT_EQ(Selection(list).skillId, 12u) << "method " << method;
        EXPECT_EQ(Selection(list).flags, 0x4u) << "method " << method;
    }

    // Choosing the method in force again rebuilds nothing.
    const FrameId group = Group(list, 4);
    ASSERT_TRUE(group);
    // The user data serves as a marker: a rebuilt group would be a new frame without the 1234.
    FrameSetUserData(group, 1234);
    PrefNotice(GM_CTL_SKILL_LIST_PREF_SORT, 0);
    EXPECT_EQ(FrameGetUserData(Group(list, 4)), 1234);
}

TEST_F(GmCtlSkillListTest, ViewModeReachesEveryEntry) {
    Skill(10, 4), Skill(11, 5);
    const FrameId list = List();
    Add(list, 10), Add(list, 11);
    struct Case {
        uint32_t mode;
        float side;
    };
    // The list starts in mode 0, so going through 1, 2 and 0 makes each step a change. The entries
    // are made before the first step, so this covers existing ones.
    for (const Case c : {Case{1, GM_CTL_SKILL_LIST_ENTRY_SMALL}, Case{2, GM_CTL_SKILL_LIST_ENTRY_ROW},
                         Case{0, GM_CTL_SKILL_LIST_ENTRY_LARGE}}) {
        PrefSetValue(GM_CTL_SKILL_LIST_PREF_VIEW, c.mode);
        EXPECT_EQ(Shown(Child(list, GM_CTL_SKILL_LIST_CHILD_MENU_VIEW)).value, c.mode);
        for (const uint32_t code : GroupCodes(list))
            for (const FrameId entry : Entries(Group(list, code)))
                EXPECT_EQ(FrameGetPreferredSize(entry, 200, 200).h, c.side) << "mode " << c.mode;
    }
}

TEST_F(GmCtlSkillListTest, GroupStatesFollowTheContextForThisListOnly) {
    world->EnterControlled(ME, PLAYER);
    Skill(10, 4), Skill(11, 5);
    const FrameId list = List();
    // Agent, preference type, sort method and group code together name a stored state, so the list
    // is given the first two before states are sent to it.
    Msg(list, GM_CTL_SKILL_LIST_MSG_AGENT, ME);
    Msg(list, GM_CTL_SKILL_LIST_MSG_PREF_TYPE, 2);
    Add(list, 10), Add(list, 11);
    ASSERT_TRUE(Expanded(Group(list, 4)));

    struct Case {
        uint32_t agent, prefType, method, value, state;
        bool expanded4, expanded5;
    };
    // The rows build on one another. The first closes group 4, and the next four each have one
    // part of the key wrong and must change nothing, so group 4 stays closed until the last row
    // opens it.
    const Case cases[] = {
        {ME, 2, 0, 4, 0, false, true},
        {ME + 1, 2, 0, 5, 0, false, true},  // another agent's list
        {ME, 3, 0, 5, 0, false, true},      // another preference type
        {ME, 2, 1, 5, 0, false, true},      // another sort method
        {ME, 2, 0, 9, 0, false, true},      // no such group
        {ME, 2, 0, 4, 1, true, true},
    };
    for (const Case &c : cases) {
        GroupState(c.agent, c.prefType, c.method, c.value, c.state);
        EXPECT_EQ(Expanded(Group(list, 4)), c.expanded4) << c.agent << " " << c.prefType << " " << c.value;
        EXPECT_EQ(Expanded(Group(list, 5)), c.expanded5) << c.agent << " " << c.prefType << " " << c.value;
    }

    // A header click toggles the state in the context, which closes the group.
    FrameNotifyParent(Group(list, 5), GM_CTL_SKILL_LIST_GROUP_NOTIFY_TOGGLE, 0, 0);
    EXPECT_EQ(GmCtlSkillListContext().GetGroupState(ME, 2, 0, 5), 0u);
    EXPECT_FALSE(Expanded(Group(list, 5)));

    // Another preference type applies its own states: attribute groups start
    // closed.
    Msg(list, GM_CTL_SKILL_LIST_MSG_PREF_TYPE, GM_CTL_SKILL_LIST_PREF_TYPE_ATTRIBUTES);
    EXPECT_FALSE(Expanded(Group(list, 4)));
    EXPECT_FALSE(Expanded(Group(list, 5)));
    // Going back finds group 5 still closed from the click and group 4 open, so states are read
    // anew for each preference type and switching doesn't overwrite them.
    Msg(list, GM_CTL_SKILL_LIST_MSG_PREF_TYPE, 2);
    EXPECT_TRUE(Expanded(Group(list, 4)));
    EXPECT_FALSE(Expanded(Group(list, 5)));
}

TEST_F(GmCtlSkillListTest, ProfessionChangeRegroupsOnlyByProfession) {
    world->EnterControlled(ME, PLAYER);
    CharCliProfessionSet(ME, 2, 5, 0);
    Skill(10, 4).profession = 2;
    struct Case {
        uint32_t method, code, sortBefore, sortAfter;
    };
    // Skill 10 has profession 2. Under method 4 it ranks 1 while that is the primary profession
    // and 2 once the professions are swapped. Under method 0 it stays in attribute group 4 with
    // sort code 0 throughout.
    for (const Case c : {Case{4, 2, 1, 2}, Case{0, 4, 0, 0}}) {
        PrefSetValue(GM_CTL_SKILL_LIST_PREF_SORT, c.method);
        const FrameId list = List();
        Add(list, 10);
        // Without an agent the profession group is named, not ranked; the
        // agent's arrival regroups it.
        if (c.method == 4) {
            EXPECT_EQ(SortCode(Group(list, c.code)), 4u);
        }
        Msg(list, GM_CTL_SKILL_LIST_MSG_AGENT, ME);
        const FrameId group = Group(list, c.code);
        ASSERT_TRUE(group);
        EXPECT_EQ(SortCode(group), c.sortBefore);
        // Marks the group frame again: the marker has to be gone after a regroup by profession and
        // still there under the attribute method.
        FrameSetUserData(group, 1234);
        CharCliProfessionSet(ME, 5, 2, 0);  // announces the change
        const FrameId after = Group(list, c.code);
        ASSERT_TRUE(after);
        EXPECT_EQ(SortCode(after), c.sortAfter) << "method " << c.method;
        EXPECT_EQ(FrameGetUserData(after) == 1234, c.method != 4) << "method " << c.method;
        EXPECT_EQ(Selection(list).skillId, 10u);
        // Puts the professions back, because the next row starts from primary 2 and secondary 5.
        CharCliProfessionSet(ME, 2, 5, 0);
        FrameDestroy(list);
    }
}

TEST_F(GmCtlSkillListTest, WithoutCardGroupsCarryTheStyle) {
    Skill(10, 4);
    const FrameId list = List(GM_CTL_SKILL_LIST_STYLE_NO_CARD);
    EXPECT_FALSE(Child(list, GM_CTL_SKILL_LIST_CHILD_CARD));
    Add(list, 10);
    const FrameId group = Group(list, 4);
    ASSERT_TRUE(group);
    // The style is handed down, as the entries of such a list have to show a selection of their
    // own accord without a card to do it.
    EXPECT_TRUE(FrameTestStyles(group, GM_CTL_SKILL_LIST_STYLE_NO_CARD));
    EXPECT_EQ(Selection(list).skillId, 10u);

    // The counterpart: a list made without the style must not pass it to its groups.
    const FrameId plain = List();
    Add(plain, 10);
    EXPECT_FALSE(FrameTestStyles(Group(plain, 4), GM_CTL_SKILL_LIST_STYLE_NO_CARD));
}

TEST_F(GmCtlSkillListTest, GroupQueriesAndSelectionReachTheParent) {
    Skill(10, 4);
    const FrameId list = List();
    Add(list, 10);
    // Adding the first entry reported a selection, which would spoil the count of two below.
    notices.clear();
    const FrameId group = Group(list, 4);
    float size = 56;
    uint32_t allowed = 0;
    FrameNotifyParent(group, GM_CTL_SKILL_LIST_GROUP_NOTIFY_DRAG_SIZE, reinterpret_cast<intptr_t>(&size), 5);
    FrameNotifyParent(group, GM_CTL_SKILL_LIST_GROUP_NOTIFY_DRAG_QUERY, reinterpret_cast<intptr_t>(&allowed), 6);
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[0].code, GM_CTL_SKILL_LIST_NOTIFY_DRAG_SIZE);
    EXPECT_EQ(notices[0].param1, reinterpret_cast<intptr_t>(&size));
    EXPECT_EQ(notices[0].param2, 5);
    EXPECT_EQ(notices[1].code, GM_CTL_SKILL_LIST_NOTIFY_DRAG_QUERY);
    EXPECT_EQ(notices[1].param1, reinterpret_cast<intptr_t>(&allowed));
    EXPECT_EQ(notices[1].param2, 6);
    notices.clear();

    // A cleared selection is reported as {0, 0}.
    static GmSkillListEntry s_reported{99, 99};
    // Copies the entry while the notification is being handled, since param1 is a pointer that
    // need not outlive it. Passing the message on keeps the parent's normal handling.
    FrameTestGetClass(0).hook = [this](const FrameMsgHdr *hdr, const void *msg, void *) {
        const auto *n = static_cast<const FrameMsgNotify *>(msg);
        if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY && hdr->frameId == parent &&
            n->notifyCode == GM_CTL_SKILL_LIST_NOTIFY_SELECTION)
            s_reported = *reinterpret_cast<const GmSkillListEntry *>(n->param1);
        return FRAME_TEST_PASS;
    };
    FrameNotifyParent(group, GM_CTL_SKILL_LIST_GROUP_NOTIFY_CLEARED, 0, 0);
    EXPECT_EQ(s_reported.skillId, 0u);
    EXPECT_EQ(s_reported.flags, 0u);
    EXPECT_EQ(CardName(list), std::u16string(TextEncodeId(GMSK_TEXT_EMPTY)));
    // Flags 0x5 differ from the entry that was added with 0, which shows that the list passes on
    // what the group reports and doesn't look the entry up.
    const GmSkillListEntry picked{10, 0x5};
    FrameNotifyParent(group, GM_CTL_SKILL_LIST_GROUP_NOTIFY_SELECTION, reinterpret_cast<intptr_t>(&picked), 0);
    EXPECT_EQ(s_reported.skillId, 10u);
    EXPECT_EQ(s_reported.flags, 0x5u);
    EXPECT_EQ(CardName(list), std::u16string(TextEncodeId(7010)));
}

TEST_F(GmCtlSkillListTest, RefreshLeavesTheGroupsAsTheyAre) {
    world->EnterControlled(ME, PLAYER);
    Skill(10, 4), Skill(11, 5);
    const FrameId list = List();
    Msg(list, GM_CTL_SKILL_LIST_MSG_AGENT, ME);
    // Skill 11 goes in twice so that the copy count can show whether a refresh loses or doubles
    // entries.
    Add(list, 10), Add(list, 11), Add(list, 11);
    for (const uint32_t code : GroupCodes(list))
        FrameSetUserData(Group(list, code), int32_t(code) + 1000);
    // Bit 0 ties the refresh to preference flag 53. The bit for numeric preference 16 is left out,
    // and both preferences are then changed.
    Msg(list, GM_CTL_SKILL_LIST_MSG_LIST_FLAGS, GM_CTL_SKILL_LIST_FLAG_REFRESH_ON_FILTER);
    PrefSetFlag(GM_CTL_SKILL_LIST_PREF_FLAG_FILTER, 1);
    PrefSetValue(GM_CTL_SKILL_LIST_PREF_REFRESH, 2);
    EXPECT_EQ(GroupCodes(list).size(), 2u);
    // The marks 1004 and 1005 are still on the group frames, so neither change rebuilt the groups.
    for (const uint32_t code : GroupCodes(list))
        EXPECT_EQ(FrameGetUserData(Group(list, code)), int32_t(code) + 1000);
    EXPECT_EQ(Copies(list, 11), 2u);
    EXPECT_EQ(Selection(list).skillId, 10u);
    // SetUp doesn't reset this preference, so it is put back here.
    PrefSetValue(GM_CTL_SKILL_LIST_PREF_REFRESH, 0);
}

}  // namespace

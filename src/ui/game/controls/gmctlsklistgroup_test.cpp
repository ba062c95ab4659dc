/*
 * Tests the skill group and its entries by sending them the messages an owner would send and
 * checking children, sizes, positions and notifications. The fixture sets up a skill table with
 * four skills, the image cache and a header form, and creates each control under a common parent.
 * Where notifications matter, AnswerDrags installs a hook that plays the owner: it records what
 * reaches the parent and answers the drag queries. TakeCodesAndEntries then empties the record, so
 * each check covers only what happened since the one before. Names are mostly supplied by hand as
 * decoded text; one test reads them from a real string file.
 */
#include "ui/game/controls/gmctlsklistgroup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/os/exe/exefileq.h"
#include "char/cli/testsupport/charclitest.h"
#include "const/constskill.h"
#include "const/testsupport/constskilltable.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/event/evtapi.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcursor.h"
#include "engine/frame/frform.h"
#include "engine/frame/frint.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frrect.h"
#include "engine/frame/frtext.h"
#include "engine/frame/frtip.h"
#include "engine/frame/testsupport/frformwrite.h"
#include "engine/frame/testsupport/frstrings.h"
#include "engine/text/textapi.h"
#include "ksdata/datashell.h"
#include "ksdata/datastrings.h"
#include "ui/controls/uictlgroupheader.h"
#include "ui/game/controls/gmctlselection.h"
#include "ui/game/controls/gmctlskcard.h"
#include "ui/game/controls/gmctlskimage.h"
#include "ui/game/controls/gmctlskstat.h"

// Stays outside the unnamed namespace, next to the type's own scope, so that argument-dependent
// lookup finds it from inside std::vector and the test macros.
static bool operator==(const GmSkillListEntry &a, const GmSkillListEntry &b) {
    return a.skillId == b.skillId && a.flags == b.flags;
}

namespace {

constexpr uint32_t SKILL_A = 33;
constexpr uint32_t SKILL_B = 34;
constexpr uint32_t SKILL_C = 35;
constexpr uint32_t ELITE = 36;
constexpr uint32_t AGENT = 5;
constexpr uint32_t SORT_CODE = 7;
constexpr uint32_t ENERGY_INDEX = 3;
// Distance between the child codes of two successive copies of a skill: the third copy of skill 33
// has the code 33 + 2 * 65536 = 131105.
constexpr int32_t COPY = 65536;

using Text = std::u16string;
using CodeList = std::vector<int32_t>;
using Entries = std::vector<GmSkillListEntry>;

// Packs a plain number into the pointer parameter, for messages that take their argument as a
// value.
const void *Value(uintptr_t v) {
    return reinterpret_cast<const void *>(v);
}

// Shared world for all tests here. Helpers for a group go through its messages, so the tests
// depend on little of its internals beyond child codes.
class GmCtlSkillListGroupTest : public CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        world = std::make_unique<CharCliTestWorld>();
        table = std::make_unique<CTestSkillTable>();
        for (uint32_t s : {SKILL_A, SKILL_B, SKILL_C, ELITE}) {
            ConstSkill &skill = table->Add(s, 1);
            skill.nameId = 7000 + s, skill.iconFileId = 265559;
            // Keeps the address of the table's record, so a test can change a skill after its
            // entry exists.
            skills.push_back(&skill);
        }
        ConstSkill &a = *skills[0];
        // Only skill A has a cost, an activation and a recharge, so only its detailed row is
        // expected to show stat children.
        a.energyCost = ENERGY_INDEX, a.activation = 1, a.recharge = 10;
        skills[3]->flags = SKILLFLAG_ELITE;
        GmCtlSkillImageCacheAcquire();
        formPath = FrameTestFormPath("sklistgroup");
        // The header takes its layout from a form, so a small one with a check box and a name
        // field is written to disk and loaded before any group is created.
        ASSERT_TRUE(DataFormWrite(formPath, {{UI_CTL_GROUP_HEADER_FORM,
                                              u"200,20",
                                              {DataFormControlMake(u"CheckOpen", 2, 2, 16, 16, u"LT"),
                                               DataFormControlMake(u"TxtName", 22, 0, 170, 20, u"LRT")}}}));
        FrameLoadFormFile(formPath.c_str());
    }
    void TearDown() override {
        // The hook holds a pointer to this fixture, and destroying frames can still send messages,
        // so it goes first.
        FrameTestGetClass(0).hook = nullptr;
        if (FrameIsValid(parent))
            FrameDestroy(parent);
        // Balances the acquire in SetUp, and comes after the parent is destroyed, when no entry
        // under it uses an image any more.
        GmCtlSkillImageCacheRelease();
        FrameFormReset();
        // Narrows the path one character at a time, which is right only for a path of plain ASCII
        // characters.
        std::remove(std::string(formPath.begin(), formPath.end()).c_str());
        table.reset();
        world.reset();
        CtlTest::TearDown();
    }

    FrameId Group(const char16_t *title, uint32_t styles = 0) {
        // A local is enough for the create param, as the group copies the title and hands over the
        // comparison while it is being created.
        const GmCtlSkillListGroupCreate create{SORT_CODE, title, GmCtlSkillListEntryCompareNames};
        return Make(GmCtlSkillListGroupProc, styles, {0, 0, 300, 400}, reinterpret_cast<uintptr_t>(&create));
    }
    FrameId Entry(GmSkillListEntry entry) {
        // Passes the address of the by-value argument, which is gone once this returns. The entry
        // therefore has to hold its own copy, as the later reads of its data confirm.
        return Make(GmCtlSkillListEntryProc, 0, {0, 0, 300, 26}, reinterpret_cast<uintptr_t>(&entry));
    }
    static void Add(FrameId group, uint32_t skill, uint32_t flags = 0) {
        const GmSkillListEntry entry{skill, flags};
        FrameSendMsg(group, GM_CTL_SKILL_LIST_GROUP_MSG_ADD, &entry, nullptr);
    }
    static void Msg(FrameId f, uint32_t msgId, uintptr_t value) { FrameSendMsg(f, msgId, Value(value), nullptr); }
    static FrameId List(FrameId group) { return FrameGetChild(group, GM_CTL_SKILL_LIST_GROUP_CHILD_LIST); }
    static FrameId Item(FrameId group, int32_t code) { return FrameGetChild(List(group), code); }
    // Keeps the list's own order, which makes it the helper for checks of sorting.
    static CodeList ItemCodes(FrameId group) {
        CodeList codes;
        const FrameId list = List(group);
        for (FrameId at = FrameGetRelation(list, FRAME_RELATION_FIRST_CHILD, 0); at;
             at = FrameGetRelation(list, FRAME_RELATION_NEXT_CHILD, at))
            codes.push_back(FrameGetChildCode(at));
        return codes;
    }
    static uint32_t Copies(FrameId group, uint32_t skill) {
        // Preset to an impossible count, so a message that writes no answer cannot pass for a
        // count of 0.
        uint32_t count = 0xFFFF;
        FrameSendMsg(group, GM_CTL_SKILL_LIST_GROUP_MSG_COPY_COUNT, Value(skill), &count);
        return count;
    }
    static bool IsEmpty(FrameId group) {
        // Starts at neither 0 nor 1 for the same reason.
        uint32_t empty = 2;
        FrameSendMsg(group, GM_CTL_SKILL_LIST_GROUP_MSG_IS_EMPTY, nullptr, &empty);
        return empty == 1;
    }
    static Entries AllEntries(FrameId group) {
        Entries entries;
        FrameSendMsg(group, GM_CTL_SKILL_LIST_GROUP_MSG_GET_ENTRIES, nullptr, &entries);
        return entries;
    }
    static GmSkillListEntry Selection(FrameId group) {
        // Preset to non-zero values, so a result of {0, 0} proves that the group wrote it.
        GmSkillListEntry entry{1, 1};
        FrameSendMsg(group, GM_CTL_SKILL_LIST_GROUP_MSG_GET_SELECTION, nullptr, &entry);
        return entry;
    }
    // Sorted by code, so checks of which children exist do not depend on the order in which they
    // were created.
    static CodeList Children(FrameId f) {
        CodeList codes;
        for (FrameId at = FrameGetRelation(f, FRAME_RELATION_FIRST_CHILD, 0); at;
             at = FrameGetRelation(f, FRAME_RELATION_NEXT_CHILD, at))
            codes.push_back(FrameGetChildCode(at));
        std::sort(codes.begin(), codes.end());
        return codes;
    }
    // Reads the coded text given to a label, not its decoded form, so it works without any string
    // file.
    static Text Stored(FrameId label) {
        TArray<char16_t> coded;
        FrameSendMsg(label, CTLTEXT_MSG_GET_TEXT, nullptr, &coded);
        return coded.Count() ? Text(coded.Ptr()) : Text();
    }
    // The codes heard, less `ignored` (a decode finishing when the text
    // module gives up on its missing files), and the selections reported.
    CodeList TakeCodesAndEntries(std::vector<GmSkillListEntry> *selected = nullptr) {
        CodeList codes;
        for (const CtlTestNotice &n : notices)
            if (n.code != ignored)
                codes.push_back(n.code);
        // Both records are emptied on every call, even when the caller asked only for the codes.
        notices.clear();
        if (selected)
            *selected = selections;
        selections.clear();
        return codes;
    }
    // Answers the drag queries as the list's owner would, recording all.
    // Codes as a group (true) or an entry (false) raises them.
    void AnswerDrags(uint32_t allow, float size, bool fromGroup) {
        // The level matters because the codes overlap: 9 is the permission query of an entry but
        // the size query of a group, whose permission query is 10.
        const int32_t query = fromGroup ? GM_CTL_SKILL_LIST_GROUP_NOTIFY_DRAG_QUERY
                                        : GM_CTL_SKILL_LIST_ENTRY_NOTIFY_DRAG_QUERY;
        const int32_t sizeQuery = fromGroup ? GM_CTL_SKILL_LIST_GROUP_NOTIFY_DRAG_SIZE
                                            : GM_CTL_SKILL_LIST_ENTRY_NOTIFY_DRAG_SIZE;
        // Captures the answers by value and replaces the hook set before, so each call starts a
        // new behaviour without undoing the last.
        FrameTestGetClass(0).hook = [this, allow, size, query, sizeQuery, fromGroup](const FrameMsgHdr *hdr, const void *msg, void *) {
            if (hdr->msgId == FRAME_MSG_DRAG_OVER) {
                const auto *d = static_cast<const FrameMsgDrag *>(msg);
                // Copied during the message, since the payload is looked at after the event that
                // delivered it.
                dragKind = d->kind;
                if (d->data)
                    dragged = *static_cast<const GmSkillDrag *>(d->data);
            }
            // Only notifications that arrive at the common parent count; those between a group and
            // its children are passed over.
            if (hdr->msgId != FRAME_MSG_CHILD_NOTIFY || hdr->frameId != parent)
                return FRAME_TEST_PASS;
            const auto *n = static_cast<const FrameMsgNotify *>(msg);
            // Codes below the start of the controls' own range are left out of the record.
            if (n->notifyCode < FRAME_NOTIFY_EX)
                return FRAME_TEST_PASS;
            notices.push_back({n->childId, n->notifyCode, n->param1, n->param2});
            if (fromGroup && n->notifyCode == GM_CTL_SKILL_LIST_GROUP_NOTIFY_SELECTION)
                selections.push_back(*reinterpret_cast<const GmSkillListEntry *>(n->param1));
            if (n->notifyCode == query) {
                // The query must arrive as a refusal, so that an owner that does not answer allows
                // no drag.
                EXPECT_EQ(*reinterpret_cast<uint32_t *>(n->param1), 0u);
                *reinterpret_cast<uint32_t *>(n->param1) = allow;
            }
            if (n->notifyCode == sizeQuery) {
                EXPECT_FLOAT_EQ(*reinterpret_cast<float *>(n->param1), GM_CTL_SKILL_LIST_ENTRY_DRAG_SIZE);
                // A size of 0 stands for an owner that leaves the preset of 56 as it is.
                if (size)
                    *reinterpret_cast<float *>(n->param1) = size;
            }
            return FRAME_TEST_PASS;
        };
    }
    // A mouse event at a point of the root, as the event layer gives it.
    static void Event(uint32_t eventId, FramePoint at, uint32_t button, uint32_t held) {
        const FrameSize root = FrameGetRootSize();
        // The event carries the position as a fraction of the root size, so points in pixels are
        // divided by it first.
        const FrameMouseEvent e{button, 0, at.x / root.w, at.y / root.h, held, 0};
        uint32_t stop = 0;
        EventInfo info{EVENT_FLAG_LIVE, eventId, sizeof(e), &stop, nullptr};
        // Goes through the real mouse handler, so hit testing and the start of a drag run as they
        // do for actual input.
        FrameMouseHandler(eventId)(&info, &e);
    }

    std::unique_ptr<CharCliTestWorld> world;
    std::unique_ptr<CTestSkillTable> table;
    std::vector<ConstSkill *> skills;  // A, B, C, the elite
    std::u16string formPath;
    std::vector<GmSkillListEntry> selections;
    // No notification has this code, so by default nothing is left out.
    int32_t ignored = -1;
    uint32_t dragKind = 0;
    GmSkillDrag dragged{0, 0, 0};
};

TEST_F(GmCtlSkillListGroupTest, CopiesOfASkillTakeCodesInTurnAndTheLastIsRemovedFirst) {
    const FrameId group = Group(TextEncodeId(886));
    // Each copy gets its own flags, which later shows which of the three was removed.
    for (int i = 0; i < 3; ++i)
        Add(group, SKILL_A, uint32_t(i));
    Add(group, SKILL_B);
    EXPECT_EQ(Children(List(group)),
              (CodeList{int32_t(SKILL_A), int32_t(SKILL_B), int32_t(SKILL_A) + COPY, int32_t(SKILL_A) + 2 * COPY}));
    EXPECT_EQ(Copies(group, SKILL_A), 3u);
    EXPECT_EQ(Copies(group, SKILL_B), 1u);
    // A skill that was never added answers 0 and does not trip an assertion, unlike its removal.
    EXPECT_EQ(Copies(group, SKILL_C), 0u);
    EXPECT_FALSE(IsEmpty(group));

    Msg(group, GM_CTL_SKILL_LIST_GROUP_MSG_REMOVE, SKILL_A);
    EXPECT_FALSE(Item(group, int32_t(SKILL_A) + 2 * COPY));
    EXPECT_EQ(Copies(group, SKILL_A), 2u);
    // The flags stay with their copies: the third (flags 2) went.
    Entries left = AllEntries(group);
    // The flags used are below 8, so the key orders by skill first and flags second: 33 * 8 + 1 =
    // 265 stays below 34 * 8 = 272.
    std::sort(left.begin(), left.end(), [](auto &a, auto &b) { return a.skillId * 8 + a.flags < b.skillId * 8 + b.flags; });
    EXPECT_EQ(left, (Entries{{SKILL_A, 0}, {SKILL_A, 1}, {SKILL_B, 0}}));

    // A new copy takes the freed index.
    Add(group, SKILL_A, 5);
    EXPECT_TRUE(Item(group, int32_t(SKILL_A) + 2 * COPY));
    // Takes out the three copies of A and the single B, which leaves the list empty for the next
    // check.
    for (uint32_t s : {SKILL_A, SKILL_A, SKILL_A, SKILL_B})
        Msg(group, GM_CTL_SKILL_LIST_GROUP_MSG_REMOVE, s);
    EXPECT_TRUE(IsEmpty(group));
    // Removing a skill that has no copy is a caller's mistake and stops at the assertion on the
    // copy count.
    EXPECT_DEATH(Msg(group, GM_CTL_SKILL_LIST_GROUP_MSG_REMOVE, SKILL_A), "skillCopyCount");
    // Skill and copy index share one 32-bit code, 16 bits each, so 65535 is the largest value
    // either may have.
    EXPECT_DEATH(GmCtlSkillListEntryCode(65536, 0), "skillId < \\(1 << 16\\)");
    EXPECT_DEATH(GmCtlSkillListEntryCode(1, 65536), "copyIndex < \\(1 << 16\\)");
}

TEST_F(GmCtlSkillListGroupTest, EntriesKeepTheOrderOfTheirDecodedNames) {
    const FrameId group = Group(TextEncodeId(886));
    for (uint32_t s : {SKILL_A, SKILL_B, SKILL_C})
        Add(group, s);
    // Names arrive in the order the entries were added, not in sorted order, so the entries must
    // move as they are decoded.
    Decoded(Item(group, SKILL_A), 0, u"Gamma");
    Decoded(Item(group, SKILL_B), 0, u"Alpha");
    Decoded(Item(group, SKILL_C), 0, u"Beta");
    // Alpha, Beta, Gamma: skills B, C, A.
    EXPECT_EQ(ItemCodes(group), (CodeList{SKILL_B, SKILL_C, SKILL_A}));
    Text name;
    FrameSendMsg(Item(group, SKILL_C), GM_CTL_SKILL_LIST_ENTRY_MSG_GET_NAME, nullptr, &name);
    EXPECT_EQ(name, u"Beta");

    // A name decoded again for a language change (param non-zero) is kept
    // but does not move the entry; the next plain decode does.
    Decoded(Item(group, SKILL_A), 1, u"Aardvark");
    // Aardvark would sort first, but A still stands last where Gamma had put it.
    EXPECT_EQ(ItemCodes(group), (CodeList{SKILL_B, SKILL_C, SKILL_A}));
    Decoded(Item(group, SKILL_A), 0, u"Aardvark");
    EXPECT_EQ(ItemCodes(group), (CodeList{SKILL_A, SKILL_B, SKILL_C}));
    uint32_t sortCode = 0;
    FrameSendMsg(group, GM_CTL_SKILL_LIST_GROUP_MSG_GET_SORT_CODE, nullptr, &sortCode);
    EXPECT_EQ(sortCode, SORT_CODE);
}

TEST_F(GmCtlSkillListGroupTest, EachViewModeBuildsItsChildrenAndPreferredSize) {
    using namespace std::string_literals;
    constexpr int32_t SEL = GM_CTL_SKILL_LIST_ENTRY_CHILD_SELECTION, ICON = GM_CTL_SKILL_LIST_ENTRY_CHILD_ICON,
                      COST = GM_CTL_SKILL_LIST_ENTRY_CHILD_STAT_COST,
                      ACT = GM_CTL_SKILL_LIST_ENTRY_CHILD_STAT_ACTIVATION,
                      RECH = GM_CTL_SKILL_LIST_ENTRY_CHILD_STAT_RECHARGE, NAME = GM_CTL_SKILL_LIST_ENTRY_CHILD_NAME,
                      TAG = GM_CTL_SKILL_LIST_ENTRY_CHILD_TAG;
    const Text name = u"Fireball";
    // The expected text for a tag behind the name: the name goes in as a literal string, the tag
    // as coded text in the second slot.
    const Text tagged = TextEncode(GM_CTL_SKILL_LIST_TEXT_NAME_TAG, TEXT_PARAM_STR1, name.c_str(), TEXT_PARAM_CODED1 + 1,
                                   TextEncodeId(GM_CTL_SKILL_LIST_TEXT_TAG_A), TEXT_PARAM_NONE);
    // One entry to build and what it should look like in the given view mode.
    struct Case {
        const char *what;
        uint32_t skill, flags, mode;
        CodeList children;
        FrameSize size;
        Text label;       // the name label's stored text (detailed rows)
        uint32_t tagText;  // 0: no tag label
    };
    // The flags are in binary: bit 0 desaturates, bits 1 and 2 are the tags. In a detailed row a
    // tag together with a desaturated icon takes the place of the stats; without desaturation it
    // joins the name and the stats stay.
    const Case cases[] = {
        {"large icon", SKILL_A, 0, 0, {ICON}, {84, 84}, {}, 0},
        {"small icon", SKILL_A, 0b111, 1, {ICON}, {44, 44}, {}, 0},
        {"nothing", SKILL_A, 0, 3, {}, {0, 0}, {}, 0},
        {"row with stats", SKILL_A, 0, 2, {SEL, ICON, COST, ACT, RECH, NAME}, {250, 26}, name, 0},
        {"row of a skill without stats", SKILL_B, 0, 2, {SEL, ICON, NAME}, {250, 26}, name, 0},
        {"tag beside a desaturated icon", SKILL_A, 0b011, 2, {SEL, ICON, NAME, TAG}, {250, 26}, name, 903},
        {"second tag", SKILL_A, 0b101, 2, {SEL, ICON, NAME, TAG}, {250, 26}, name, 904},
        {"tag after the name", SKILL_A, 0b010, 2, {SEL, ICON, COST, ACT, RECH, NAME}, {250, 26}, tagged, 0},
        {"desaturated without tag", SKILL_A, 0b001, 2, {SEL, ICON, COST, ACT, RECH, NAME}, {250, 26}, name, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const FrameId entry = Entry({c.skill, c.flags});
        EXPECT_TRUE(Children(entry).empty());  // nothing before a view mode
        // The name is decoded before any label exists, so the row built afterwards has to take it
        // from the entry's stored copy.
        Decoded(entry, 0, name.c_str());
        Msg(entry, GM_CTL_SKILL_LIST_ENTRY_MSG_VIEW_MODE, c.mode);
        EXPECT_EQ(Children(entry), c.children);
        // Icon views keep their fixed size whatever the width offered, while a detailed row takes
        // all 250 of it.
        const FrameSize size = FrameGetPreferredSize(entry, 250, 1000);
        EXPECT_FLOAT_EQ(size.w, c.size.w);
        EXPECT_FLOAT_EQ(size.h, c.size.h);
        // Icon and empty views have no name label; the check of the children above has already
        // settled whether one belongs here.
        if (const FrameId label = FrameGetChild(entry, NAME)) {
            EXPECT_EQ(Stored(label), c.label);
        }
        if (const FrameId tag = FrameGetChild(entry, TAG)) {
            EXPECT_EQ(Stored(tag), Text(TextEncodeId(c.tagText)));
        }
        GmSkillListEntry got{0, 0};
        FrameSendMsg(entry, GM_CTL_SKILL_LIST_ENTRY_MSG_GET_ENTRY, nullptr, &got);
        EXPECT_EQ(got, (GmSkillListEntry{c.skill, c.flags}));
        FrameDestroy(entry);
    }
    const FrameId entry = Entry({SKILL_A, 0});
    // 3 is the last view mode, so 4 is the first value to be refused.
    EXPECT_DEATH(Msg(entry, GM_CTL_SKILL_LIST_ENTRY_MSG_VIEW_MODE, 4), "No valid case for switch variable 'm_viewMode'");
    // A skill id of 0 means no entry in a group's answers, so an entry cannot be created with it.
    EXPECT_DEATH(Entry({0, 0}), "m_skillId");
}

TEST_F(GmCtlSkillListGroupTest, RowsColourEliteNamesAndPlaceStatsFromTheRight) {
    const FrameId elite = Entry({ELITE, 0});
    Msg(elite, GM_CTL_SKILL_LIST_ENTRY_MSG_VIEW_MODE, GM_CTL_SKILL_LIST_ENTRY_VIEW_DETAILED);
    uint32_t color = 0;
    FrameSendMsg(FrameGetChild(elite, GM_CTL_SKILL_LIST_ENTRY_CHILD_NAME), CTLTEXT_MSG_GET_COLOR, nullptr, &color);
    EXPECT_EQ(color, 0xFFE6B932u);
    // Adding the second flag to an elite skill changes the expected colour of its name.
    skills[3]->flags = SKILLFLAG_ELITE | 0x2000000;
    // Leaving the detailed view and coming back builds the row again, so that its label is
    // coloured from the changed flags.
    Msg(elite, GM_CTL_SKILL_LIST_ENTRY_MSG_VIEW_MODE, GM_CTL_SKILL_LIST_ENTRY_VIEW_NONE);
    Msg(elite, GM_CTL_SKILL_LIST_ENTRY_MSG_VIEW_MODE, GM_CTL_SKILL_LIST_ENTRY_VIEW_DETAILED);
    FrameSendMsg(FrameGetChild(elite, GM_CTL_SKILL_LIST_ENTRY_CHILD_NAME), CTLTEXT_MSG_GET_COLOR, nullptr, &color);
    EXPECT_EQ(color, 0xFFB932E6u);

    const FrameId row = Entry({SKILL_A, 0});
    Msg(row, GM_CTL_SKILL_LIST_ENTRY_MSG_VIEW_MODE, GM_CTL_SKILL_LIST_ENTRY_VIEW_DETAILED);
    // Positions are valid only after a layout pass, so it runs before any rectangle is read.
    Update();
    auto rect = [row](int32_t code) { return FrameGetFrameRect(FrameGetChild(row, code)); };
    const FrameRect whole = FrameGetFrameRect(row);
    const FrameRect icon = rect(GM_CTL_SKILL_LIST_ENTRY_CHILD_ICON);
    EXPECT_FLOAT_EQ(icon.x0 - whole.x0, 1);
    EXPECT_FLOAT_EQ(icon.x1 - icon.x0, 24);  // the height less 2
    EXPECT_FLOAT_EQ(icon.y1 - icon.y0, 24);
    // Recharge, activation and cost stand 35 apart from the right edge less 2.
    EXPECT_FLOAT_EQ(rect(GM_CTL_SKILL_LIST_ENTRY_CHILD_STAT_RECHARGE).x1, whole.x1 - 2);
    // One step of 35 further in: 2 + 35 = 37, and the cost column after it ends at 2 + 70 = 72.
    EXPECT_FLOAT_EQ(rect(GM_CTL_SKILL_LIST_ENTRY_CHILD_STAT_ACTIVATION).x1, whole.x1 - 37);
    EXPECT_FLOAT_EQ(rect(GM_CTL_SKILL_LIST_ENTRY_CHILD_STAT_COST).x1, whole.x1 - 72);
    const FrameRect name = rect(GM_CTL_SKILL_LIST_ENTRY_CHILD_NAME);
    // The icon covers 1 to 25, so the name starts at 28.
    EXPECT_FLOAT_EQ(name.x0, icon.x1 + 3);
    // The cost column is 35 wide as well, so the stats begin 72 + 35 = 107 from the right edge,
    // and the name stops at least 5 before that.
    EXPECT_LE(name.x1, whole.x1 - 107 - 5);
}

TEST_F(GmCtlSkillListGroupTest, TheHeaderShowsWhenTitledAndTheListOnlyWhileExpanded) {
    const FrameId titled = Group(TextEncodeId(886));
    // An empty title and a null one must both leave the header out.
    const FrameId untitled = Group(u"");
    const FrameId none = Group(nullptr);
    EXPECT_TRUE(FrameGetChild(titled, GM_CTL_SKILL_LIST_GROUP_CHILD_HEADER));
    EXPECT_FALSE(FrameGetChild(untitled, GM_CTL_SKILL_LIST_GROUP_CHILD_HEADER));
    EXPECT_FALSE(FrameGetChild(none, GM_CTL_SKILL_LIST_GROUP_CHILD_HEADER));
    for (FrameId group : {titled, untitled}) {
        Add(group, SKILL_A);
        Msg(group, GM_CTL_SKILL_LIST_GROUP_MSG_VIEW_MODE, GM_CTL_SKILL_LIST_ENTRY_VIEW_DETAILED);
        // Neither adding an entry nor setting a view mode opens the list; only the expanded
        // message does.
        EXPECT_FALSE(FrameIsShown(List(group)));
    }
    // Taken while collapsed, so the later difference is the height of the list alone.
    const FrameSize closed = FrameGetPreferredSize(titled, 300, 1000);
    Msg(titled, GM_CTL_SKILL_LIST_GROUP_MSG_EXPANDED, 1);
    Msg(untitled, GM_CTL_SKILL_LIST_GROUP_MSG_EXPANDED, 1);
    EXPECT_TRUE(FrameIsShown(List(titled)));
    int32_t open = 0;
    FrameSendMsg(FrameGetChild(titled, GM_CTL_SKILL_LIST_GROUP_CHILD_HEADER), UI_CTL_GROUP_HEADER_MSG_IS_OPEN, nullptr,
                 &open);
    EXPECT_EQ(open, 1);
    const FrameSize opened = FrameGetPreferredSize(titled, 300, 1000);
    EXPECT_FLOAT_EQ(opened.w, 300);
    // Expanding adds exactly one row, 26, for the single entry.
    EXPECT_FLOAT_EQ(opened.h, closed.h + GM_CTL_SKILL_LIST_ENTRY_ROW);
    EXPECT_FLOAT_EQ(FrameGetPreferredSize(untitled, 300, 1000).h, GM_CTL_SKILL_LIST_ENTRY_ROW);
    Update();
    // The list is indented under a header only.
    EXPECT_FLOAT_EQ(FrameGetFrameRect(List(titled)).x0 - FrameGetFrameRect(titled).x0, GM_CTL_SKILL_LIST_GROUP_INDENT);
    // Without a header the list starts at the group's own left edge.
    EXPECT_FLOAT_EQ(FrameGetFrameRect(List(untitled)).x0, FrameGetFrameRect(untitled).x0);

    Msg(titled, GM_CTL_SKILL_LIST_GROUP_MSG_EXPANDED, 0);
    EXPECT_FALSE(FrameIsShown(List(titled)));
    FrameSendMsg(FrameGetChild(titled, GM_CTL_SKILL_LIST_GROUP_CHILD_HEADER), UI_CTL_GROUP_HEADER_MSG_IS_OPEN, nullptr,
                 &open);
    EXPECT_EQ(open, 0);

    // The title read back is the header's decoded text.
    const FrameId headerName = FrameGetChild(FrameGetChild(titled, GM_CTL_SKILL_LIST_GROUP_CHILD_HEADER),
                                             UI_CTL_GROUP_HEADER_CHILD_NAME);
    // No string file is loaded in this test, so the header's text is delivered by hand.
    Decoded(headerName, 0, u"Fire Magic (1)");
    Text title = u"x";
    FrameSendMsg(titled, GM_CTL_SKILL_LIST_GROUP_MSG_GET_TITLE, nullptr, &title);
    EXPECT_EQ(title, u"Fire Magic (1)");
    // The string still holds the other group's title, so an empty result shows that the group
    // cleared it.
    FrameSendMsg(untitled, GM_CTL_SKILL_LIST_GROUP_MSG_GET_TITLE, nullptr, &title);
    EXPECT_EQ(title, u"");
}

// The header reads "title (count)" and follows the count as entries come
// and go; the entries decode their skills' names and take their places by
// them. Decoded from a string file of the test's own.
TEST_F(GmCtlSkillListGroupTest, TheHeaderCountsTheEntriesAndDecodedNamesOrderThem) {
    // Uses the id right after the header's format text, so that both come from the one file built
    // here.
    constexpr uint32_t TITLE = GM_CTL_SKILL_LIST_TEXT_GROUP_HEADER + 1;
    // Text ids are grouped into files of a fixed size: the quotient picks the file and the
    // remainder the slot in it.
    const uint32_t file = GM_CTL_SKILL_LIST_TEXT_GROUP_HEADER / TEXT_STRINGS_PER_FILE;
    // Slots left null have no text; only the few ids this test needs are filled in.
    std::vector<const char16_t *> strings(TEXT_STRINGS_PER_FILE, nullptr);
    // The English text of the project's data, the title a string beside it.
    uint32_t count = 0;
    const DataText *texts = DataShellGameSkListGrpTexts(&count);
    for (uint32_t i = 0; i < count; ++i)
        if (texts[i].id / TEXT_STRINGS_PER_FILE == file)
            strings[texts[i].id % TEXT_STRINGS_PER_FILE] = texts[i].text;
    strings[TITLE % TEXT_STRINGS_PER_FILE] = u"Fire Magic";
    // Chosen so that the order by name, B, C, A, differs from the order of the skill ids.
    const char16_t *names[3] = {u"Zeta", u"Alpha", u"Mu"};
    for (uint32_t i = 0; i < 3; ++i) {
        // The skills now point at the ids after the title, replacing the ones from SetUp.
        skills[i]->nameId = TITLE + 1 + i;
        strings[(TITLE + 1 + i) % TEXT_STRINGS_PER_FILE] = names[i];
    }
    std::vector<uint8_t> bytes;
    DataStringFileBuild(strings, &bytes);
    const std::string dir = FrameTestMakeDir("sklistgroup");
    const std::u16string path = FrameTestDirPath(dir, "strings");
    {
        // The inner scope closes the file, so its contents are complete on disk before the text
        // module reads it.
        std::ofstream out(std::string(path.begin(), path.end()), std::ios::binary);
        out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    }
    const std::u16string none = u"/nonexistent/ks-control-strings";
    // One path for each file index up to the one used. The others lead nowhere, so no text but the
    // test's own can turn up.
    std::vector<const char16_t *> paths(file + 1, none.c_str());
    paths[file] = path.c_str();
    // Requests for missing files are swallowed, so nothing is fetched.
    TextSetDownloadFunc([](uint32_t) {}, TEXT_STRINGS_PER_FILE);
    TextSetFileIds(TEXT_LANGUAGE_KOREAN, uint32_t(paths.size()), paths.data());
    // The language selected has to be the one the paths were registered for, or the file would not
    // be consulted.
    TextSetLanguage(TEXT_LANGUAGE_KOREAN);

    const FrameId group = Group(TextEncodeId(TITLE));
    auto title = [group] {
        // Decoding finishes over several updates. The bound of 400 rounds makes a decode that
        // never completes fail the comparison and not hang the test.
        for (int i = 0; i < 400 && FrameGetPendingTextDecodes(); ++i) {
            TextUpdate(32);
            ExeFileTaskDrain();
        }
        Text text;
        FrameSendMsg(group, GM_CTL_SKILL_LIST_GROUP_MSG_GET_TITLE, nullptr, &text);
        return text;
    };
    // The header carries a count even for an empty group.
    EXPECT_EQ(title(), u"Fire Magic (0)");
    Add(group, SKILL_A);
    Add(group, SKILL_A);
    Add(group, SKILL_B);
    Add(group, SKILL_C);
    // Both copies of A are counted, so three different skills make four entries.
    EXPECT_EQ(title(), u"Fire Magic (4)");
    CodeList order = ItemCodes(group);
    // Strips the copy index and leaves the skill: 65569 % 65536 = 33. Which of two equal names
    // comes first is thereby left open.
    for (int32_t &code : order)
        code %= COPY;
    EXPECT_EQ(order, (CodeList{SKILL_B, SKILL_C, SKILL_A, SKILL_A}));
    Msg(group, GM_CTL_SKILL_LIST_GROUP_MSG_REMOVE, SKILL_A);
    EXPECT_EQ(title(), u"Fire Magic (3)");
    // Destroyed before the directory, so that the group is gone by the time the string file is
    // removed.
    FrameDestroy(group);
    FrameTestRemoveDir(dir);
}

TEST_F(GmCtlSkillListGroupTest, IconViewsLayTheEntriesOutAsACentredGrid) {
    struct Case {
        uint32_t mode;
        float width;
        uint32_t count;
        FrameSize measured;
        float firstX;  // left of the first item within the list
    };
    // Worked through for the first case: 300 holds three cells of 84, 252 in all; five entries
    // need two rows, 168; the rest of 48 is split into 24 on each side. The third case gives (50 -
    // 84) / 2 = -17, so the cell hangs over both edges.
    const Case cases[] = {
        {0, 300, 5, {252, 168}, 24},  // three 84-wide cells a row
        {1, 300, 5, {264, 44}, 18},   // six 44-wide cells
        {0, 50, 2, {84, 168}, -17},   // narrower than a cell: still one a row
        {0, 300, 0, {0, 0}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.width << " " << c.count);
        const FrameId group = Group(u"");
        FrameSetRect(group, {0, 0}, {c.width, 400});
        // Copies of one skill are enough here, since the grid depends on the number of entries and
        // the cell size only.
        for (uint32_t i = 0; i < c.count; ++i)
            Add(group, SKILL_A);
        Msg(group, GM_CTL_SKILL_LIST_GROUP_MSG_VIEW_MODE, c.mode);
        Msg(group, GM_CTL_SKILL_LIST_GROUP_MSG_EXPANDED, 1);
        // Asks the list and not the group, so neither a header nor an indent enters into the
        // numbers.
        const FrameSize size = FrameGetPreferredSize(List(group), c.width, 1000);
        EXPECT_FLOAT_EQ(size.w, c.measured.w);
        EXPECT_FLOAT_EQ(size.h, c.measured.h);
        Update();
        if (c.count) {
            const FrameRect list = FrameGetFrameRect(List(group));
            const FrameRect first =
                FrameGetFrameRect(FrameGetRelation(List(group), FRAME_RELATION_FIRST_CHILD, 0));
            EXPECT_FLOAT_EQ(first.x0 - list.x0, c.firstX);
            // Vertical coordinates grow upwards, so y1 is the top edge of both rectangles.
            EXPECT_FLOAT_EQ(first.y1, list.y1);  // the first row at the top
        }
        // Rows again: every entry rebuilt with its name, the list a plain
        // stack of rows.
        Msg(group, GM_CTL_SKILL_LIST_GROUP_MSG_VIEW_MODE, GM_CTL_SKILL_LIST_ENTRY_VIEW_DETAILED);
        for (FrameId at = FrameGetRelation(List(group), FRAME_RELATION_FIRST_CHILD, 0); at;
             at = FrameGetRelation(List(group), FRAME_RELATION_NEXT_CHILD, at))
            EXPECT_TRUE(FrameGetChild(at, GM_CTL_SKILL_LIST_ENTRY_CHILD_NAME));
        // Leaving the grid must also drop its measure function: five rows give 5 * 26 = 130, not
        // the height of the cells.
        EXPECT_FLOAT_EQ(FrameGetPreferredSize(List(group), c.width, 1000).h,
                        float(c.count) * GM_CTL_SKILL_LIST_ENTRY_ROW);
        FrameDestroy(group);
    }
}

TEST_F(GmCtlSkillListGroupTest, SelectionMessagesAndPressesReportThroughTheGroup) {
    // Plays an owner that refuses every drag, and listens for the codes as a group raises them.
    AnswerDrags(0, 0, true);
    // The header's request for a new place can come whenever its text is decoded, which would make
    // the expected lists unreliable.
    ignored = GM_CTL_SKILL_LIST_GROUP_NOTIFY_REPOSITION;
    const FrameId group = Group(TextEncodeId(886));
    for (uint32_t s : {SKILL_A, SKILL_B})
        Add(group, s, s == SKILL_B ? 4 : 0);
    // B gets the earlier name, so the first entry in the list is not the first one added.
    Decoded(Item(group, SKILL_A), 0, u"Beta");
    Decoded(Item(group, SKILL_B), 0, u"Alpha");
    Msg(group, GM_CTL_SKILL_LIST_GROUP_MSG_VIEW_MODE, GM_CTL_SKILL_LIST_ENTRY_VIEW_DETAILED);
    Msg(group, GM_CTL_SKILL_LIST_GROUP_MSG_EXPANDED, 1);
    EXPECT_EQ(Selection(group), (GmSkillListEntry{0, 0}));
    // Discards what the setup raised.
    TakeCodesAndEntries();

    // 71 picks the first in name order, and only when nothing is selected.
    std::vector<GmSkillListEntry> reported;
    Msg(group, GM_CTL_SKILL_LIST_GROUP_MSG_SELECT_FIRST, 0);
    EXPECT_EQ(TakeCodesAndEntries(&reported), (CodeList{7, 13}));
    EXPECT_EQ(reported, (std::vector<GmSkillListEntry>{{SKILL_B, 4}}));
    EXPECT_EQ(Selection(group), (GmSkillListEntry{SKILL_B, 4}));
    // Only the selected bit is compared, as the state may hold others.
    EXPECT_EQ(GmCtlSelectionGetState(FrameGetChild(Item(group, SKILL_B), GM_CTL_SKILL_LIST_ENTRY_CHILD_SELECTION)) &
                  GM_CTL_SELECTION_SELECTED,
              GM_CTL_SELECTION_SELECTED);
    Msg(group, GM_CTL_SKILL_LIST_GROUP_MSG_SELECT_FIRST, 0);
    EXPECT_TRUE(TakeCodesAndEntries().empty());

    // 80 selects the first copy of a skill; an unknown skill does nothing.
    Add(group, SKILL_A, 1);
    TakeCodesAndEntries();
    reported.clear();
    Msg(group, GM_CTL_SKILL_LIST_GROUP_MSG_SELECT, SKILL_A);
    // The first 7 comes from the message itself, 8 from the list dropping the old selection, and
    // the second 7 with 13 from the report of the new one.
    EXPECT_EQ(TakeCodesAndEntries(&reported), (CodeList{7, 8, 7, 13}));
    // Flags of 0 identify the first copy; the second was added with 1.
    EXPECT_EQ(reported, (std::vector<GmSkillListEntry>{{SKILL_A, 0}}));
    // The group holds no copy of C, so it returns before announcing a change and the selection
    // stays.
    Msg(group, GM_CTL_SKILL_LIST_GROUP_MSG_SELECT, SKILL_C);
    EXPECT_TRUE(TakeCodesAndEntries().empty());
    EXPECT_EQ(GmCtlSelectionGetState(FrameGetChild(Item(group, SKILL_B), GM_CTL_SKILL_LIST_ENTRY_CHILD_SELECTION)) &
                  GM_CTL_SELECTION_SELECTED,
              0u);

    // 70 clears.
    Msg(group, GM_CTL_SKILL_LIST_GROUP_MSG_CLEAR_SELECTION, 0);
    EXPECT_EQ(TakeCodesAndEntries(), (CodeList{8}));
    EXPECT_EQ(Selection(group), (GmSkillListEntry{0, 0}));

    // A press selects the entry, then asks whether it may be dragged.
    reported.clear();
    // Presses the second copy, whose code lies one copy step above the first.
    Mouse(Item(group, SKILL_A + COPY), FRAME_MSG_MOUSE_DOWN, 0, {5, 5}, Item(group, SKILL_A + COPY));
    // The press notification of the entry does not appear, because the group does not pass it on;
    // its effect is seen as the selection.
    EXPECT_EQ(TakeCodesAndEntries(&reported), (CodeList{7, 13, GM_CTL_SKILL_LIST_GROUP_NOTIFY_DRAG_QUERY}));
    EXPECT_EQ(reported, (std::vector<GmSkillListEntry>{{SKILL_A, 1}}));
    EXPECT_FALSE(FrameGetDragFrame());
    // Removing the selected entry moves the selection to a neighbour.
    reported.clear();
    // Removal takes the last copy, which is the one just selected.
    Msg(group, GM_CTL_SKILL_LIST_GROUP_MSG_REMOVE, SKILL_A);
    EXPECT_EQ(TakeCodesAndEntries(&reported), (CodeList{8, 7, 13}));
    ASSERT_EQ(reported.size(), 1u);
    // The removed copy was the only entry with flags 1, so any other value proves that the report
    // names an entry still in the list.
    EXPECT_NE(reported[0].flags, 1u);
    // The header checks below need the reposition code to be heard again.
    ignored = -1;

    // The header: a click toggles, its name's notification asks for a place.
    const FrameId header = FrameGetChild(group, GM_CTL_SKILL_LIST_GROUP_CHILD_HEADER);
    // These are made by hand and sent straight to the group, so no real click or decoding is
    // involved.
    const FrameMsgNotify toggle{header, GM_CTL_SKILL_LIST_GROUP_CHILD_HEADER, UI_CTL_GROUP_HEADER_NOTIFY_OPEN, 1, 0};
    const FrameMsgNotify named{header, GM_CTL_SKILL_LIST_GROUP_CHILD_HEADER, UI_CTL_GROUP_HEADER_NOTIFY_NAME, 0, 0};
    const FrameMsgNotify renamed{header, GM_CTL_SKILL_LIST_GROUP_CHILD_HEADER, UI_CTL_GROUP_HEADER_NOTIFY_NAME, 1, 0};
    // Three are sent but only two are passed on: a name notification with a non-zero param1 does
    // not ask for a new place.
    for (const FrameMsgNotify *n : {&toggle, &named, &renamed})
        Send(group, FRAME_MSG_CHILD_NOTIFY, n);
    EXPECT_EQ(TakeCodesAndEntries(), (CodeList{GM_CTL_SKILL_LIST_GROUP_NOTIFY_TOGGLE,
                                            GM_CTL_SKILL_LIST_GROUP_NOTIFY_REPOSITION}));
}

TEST_F(GmCtlSkillListGroupTest, EntriesOfAGroupWithoutSelectionNeverShowItAndFollowTheAgent) {
    const FrameId group = Group(TextEncodeId(886), GM_CTL_SKILL_LIST_GROUP_STYLE_NO_SELECT);
    Add(group, SKILL_A);
    Msg(group, GM_CTL_SKILL_LIST_GROUP_MSG_VIEW_MODE, GM_CTL_SKILL_LIST_ENTRY_VIEW_DETAILED);
    Msg(group, GM_CTL_SKILL_LIST_GROUP_MSG_EXPANDED, 1);
    Msg(group, GM_CTL_SKILL_LIST_GROUP_MSG_SELECT, SKILL_A);
    // The style affects only the display: the list still selects the entry and the group still
    // reports it when asked.
    EXPECT_EQ(Selection(group), (GmSkillListEntry{SKILL_A, 0}));
    EXPECT_EQ(GmCtlSelectionGetState(FrameGetChild(Item(group, SKILL_A), GM_CTL_SKILL_LIST_ENTRY_CHILD_SELECTION)), 0u);

    // The agent reaches the entries' tooltips.
    Msg(group, GM_CTL_SKILL_LIST_GROUP_MSG_AGENT, AGENT);
    // A was present when the agent was set and B is added afterwards, which covers both ways an
    // entry learns of it.
    Add(group, SKILL_B);
    for (int32_t code : {int32_t(SKILL_A), int32_t(SKILL_B)})
        EXPECT_TRUE(FrameHasTooltip(Item(group, code))) << code;
}

TEST_F(GmCtlSkillListGroupTest, APressStartsADragOnlyWithTheOwnersConsentAtTheSizeItGives) {
    // Stands apart from the entry, at x from 400 to 500, as the place to drag to.
    const FrameId target = Make(g_frameTestProcs[0], 0, {400, 0, 500, 100});
    FrameSetMouseFlags(target, FRAME_MOUSE_DROP_TARGET, 0);
    // Created without a group, so its notifications reach the parent directly under the entry's
    // own codes.
    const FrameId entry = Entry({SKILL_A, 1});
    Msg(entry, GM_CTL_SKILL_LIST_ENTRY_MSG_AGENT, AGENT);
    Msg(entry, GM_CTL_SKILL_LIST_ENTRY_MSG_VIEW_MODE, GM_CTL_SKILL_LIST_ENTRY_VIEW_LARGE);
    FrameSetRect(entry, {0, 0}, {84, 84});
    Update();
    using N = std::vector<int32_t>;
    // Short names for the entry's codes, listed in the cases in the order they are raised.
    constexpr int32_t PRESS = GM_CTL_SKILL_LIST_ENTRY_NOTIFY_PRESSED, QUERY = GM_CTL_SKILL_LIST_ENTRY_NOTIFY_DRAG_QUERY,
                      SIZE = GM_CTL_SKILL_LIST_ENTRY_NOTIFY_DRAG_SIZE;
    struct Case {
        uint32_t button, allow;
        float size;
        N codes;
        float dragSide;  // 0: no drag
    };
    ignored = GM_CTL_SKILL_LIST_ENTRY_NOTIFY_NAME;
    // Only button 0 counts as a press. A refusal ends after the permission query, and the size is
    // asked for only once the drag is allowed.
    const Case cases[] = {
        {1, 1, 0, {}, 0},
        {0, 0, 0, {PRESS, QUERY}, 0},
        {0, 1, 0, {PRESS, QUERY, SIZE}, 56},
        {0, 1, 40, {PRESS, QUERY, SIZE}, 40},
    };
    for (const Case &c : cases) {
        const size_t i = size_t(&c - cases);
        AnswerDrags(c.allow, c.size, false);
        // Reset for each case, so that a payload from an earlier drag cannot satisfy the checks.
        dragKind = 0, dragged = {0, 0, 0};
        // Puts the mouse over the entry before the button goes down.
        Event(EVENT_MOUSE_MOVE, {40, 40}, 0, 0);
        // The last argument is the mask of held buttons: button 0 gives 1 and button 1 gives 2.
        Event(EVENT_BUTTON_DOWN, {40, 40}, c.button, 1u << c.button);
        EXPECT_EQ(TakeCodesAndEntries(), c.codes) << i;
        const FrameId drag = FrameGetDragFrame();
        EXPECT_EQ(drag != 0, c.dragSide > 0) << i;
        if (drag) {
            EXPECT_TRUE(FrameHasClass(drag, GmCtlSkillImageProc)) << i;
            // The drag image was only just created, so it has to be laid out before its size can
            // be read.
            FrameLayoutUpdate();
            const FrameRect r = FrameGetFrameRect(drag);
            EXPECT_NEAR(r.x1 - r.x0, c.dragSide, 0.01f) << i;
            // Over a drop target the payload shows: the skill, the agent and
            // no bar slot.
            Event(EVENT_MOUSE_MOVE, {450, 50}, 0, 1u << c.button);
            EXPECT_EQ(dragKind, MOUSE_OP_DRAG_SKILL) << i;
            EXPECT_EQ(dragged.skill, SKILL_A) << i;
            EXPECT_EQ(dragged.agent, AGENT) << i;
            EXPECT_EQ(dragged.hotKey, GM_SKILL_DRAG_NOT_FROM_BAR) << i;
            // Ends the drag without a drop, so that the next case starts with none in progress.
            FrameDragCancel();
            EXPECT_FALSE(FrameGetDragFrame()) << i;
        }
        Event(EVENT_BUTTON_UP, {40, 40}, c.button, 0);
        // Drops whatever the cancel and the release raised, so it does not count towards the next
        // case.
        TakeCodesAndEntries();
    }
}

}  // namespace

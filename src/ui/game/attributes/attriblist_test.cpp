/*
 * Tests the attribute list together with the tooltip text for one attribute. The tests set points,
 * professions and ranks through the AttribTest helpers, open the list, and read back row codes,
 * button states, colours and coded text. In several tests the rank or the points change while the
 * list is open, so its refresh is covered as well as its first build. Expected tooltips are built
 * with the same text encoder and compared as coded words, so no translated string matters. The
 * last test presses the buttons and checks both the outgoing messages and the client's own rank
 * and points.
 */
#include <gtest/gtest.h>

#include <vector>

#include "const/constattrib.h"
#include "const/constmission.h"
#include "ui/game/attributes/attrib.h"
#include "ui/game/attributes/testsupport/attribtest.h"
#include "ui/game/agents/gmtipcharattrib.h"

namespace {

constexpr uint32_t ATTRIB = 1;  // a secondary attribute of the profession

class AttribListTest : public AttribTest {
protected:
    // The style selects the part of the tooltip: rank, cost or refund. Style 0 gives the
    // attribute's name and description.
    static Words Tip(uint32_t styles, uint32_t attrib = ATTRIB) {
        return CodedWords(GmTipCharAttribText(styles, ME, attrib));
    }
    static Words Name(uint32_t attrib = ATTRIB) { return TextId(ConstAttribGetNameId(attrib)); }
    static bool Shown(FrameId frame) { return FrameIsShown(frame) != 0; }
    static bool Enabled(FrameId frame) { return FrameIsEnabled(frame) != 0; }
};

TEST_F(AttribListTest, RowsFollowTheClientsOrderAndItsAdditionsAndRemovals) {
    Attributes(10);
    const FrameId list = OpenList();
    EXPECT_EQ(RowCodes(list), (std::vector<int32_t>{0, 1, 2, 3}));
    for (uint32_t a = 0; a < 4; ++a)
        EXPECT_TRUE(FrameGetChild(Row(list, a), ATTRIB_ROW_CHILD_NAME)) << a;

    // A second profession brings its attributes; a second notice of one
    // attribute adds nothing.
    ServerChar(184, {ME, PROFESSION, 4, 0});
    // Attribute 4 stands for those the second profession brought. The whole row list is kept, so
    // the repeated notice for attribute 5 below can be compared against it exactly.
    const std::vector<int32_t> both = RowCodes(list);
    EXPECT_EQ(std::count(both.begin(), both.end(), 4), 1);
    Rank(5, 0, 0);
    EXPECT_EQ(RowCodes(list), both);

    // Taking the profession away removes its attributes again.
    ServerChar(184, {ME, PROFESSION, 0, 0});
    EXPECT_EQ(RowCodes(list), (std::vector<int32_t>{0, 1, 2, 3}));

    // Another agent's changes leave the list alone; agent 0 empties it.
    FrameSendMsg(list, ATTRIB_LIST_MSG_AGENT, FrameMsgFromValue(0), nullptr);
    EXPECT_TRUE(RowCodes(list).empty());
}

TEST_F(AttribListTest, AnAgentWithoutAttributesShowsNoRowsAndSaysSo) {
    // The result is dropped here. The lines that matter are those read after the list opens.
    Log();
    const FrameId list = OpenList(99);
    EXPECT_TRUE(RowCodes(list).empty());
    const std::vector<std::string> lines = Log();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [](const std::string &l) { return l.find("agent 99 has no attributes") != l.npos; }));
    // The tooltip must cope with the same agent: without attributes it yields text id 0 and no
    // name or cost.
    EXPECT_EQ(CodedWords(GmTipCharAttribText(0, 99, ATTRIB)), TextId(0));
}

TEST_F(AttribListTest, CostsAndRefundsFollowTheRank) {
    // With 200 points no raise here is limited by points, so whether a button shows depends on the
    // rank alone.
    Attributes(200);
    const FrameId list = OpenList();
    // A refund equals the cost of the step being undone: going from rank 11 to 12 costs 20, and
    // lowering from 12 gives 20 back. Cost 0 at rank 12 is a filler, because the cost tooltip is
    // not checked when no raise is offered.
    struct Case {
        uint32_t rank;
        uint32_t cost, refund;
        bool dec, inc;
    } cases[] = {
        {0, 1, 0, false, true},     // nothing to lower at rank 0
        {1, 2, 1, true, true},      // lowering from rank 1 refunds 1
        {11, 20, 16, true, true},   // raising from rank 11 costs 20
        {12, 0, 20, true, false},   // lowering from rank 12 refunds 20; the top
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rank);
        Rank(ATTRIB, c.rank, c.rank);
        // The rank limits are read from the holder around each button, which is hidden at the end
        // of the range. Lack of points or a mission rule disables the button inside instead.
        EXPECT_EQ(Shown(Holder(list, ATTRIB, ATTRIB_ROW_CHILD_DEC)), c.dec);
        EXPECT_EQ(Shown(Holder(list, ATTRIB, ATTRIB_ROW_CHILD_INC)), c.inc);
        if (c.inc) {
            EXPECT_TRUE(Contains(Tip(GM_TIP_CHAR_ATTRIB_STYLE_COST),
                                 CodedWords(TextEncode(711, TEXT_PARAM_NUM1, c.cost, TEXT_PARAM_NUM1 + 1, c.rank,
                                                       TEXT_PARAM_NUM1 + 2, c.rank + 1, TEXT_PARAM_CODED1,
                                                       TextEncodeId(ConstAttribGetNameId(ATTRIB)), TEXT_PARAM_NONE))));
        }
        // This guard also keeps c.rank - 1 from wrapping, since rank 0 has no lower button.
        if (c.dec) {
            EXPECT_TRUE(Contains(Tip(GM_TIP_CHAR_ATTRIB_STYLE_REFUND),
                                 CodedWords(TextEncode(709, TEXT_PARAM_NUM1, c.refund, TEXT_PARAM_NUM1 + 1, c.rank,
                                                       TEXT_PARAM_NUM1 + 2, c.rank - 1, TEXT_PARAM_CODED1,
                                                       TextEncodeId(ConstAttribGetNameId(ATTRIB)), TEXT_PARAM_NONE))));
        }
    }
}

TEST_F(AttribListTest, MissingPointsDisableTheRaiseAndEndItsTooltip) {
    // Raising from rank 11 costs 20, so 19 points leave exactly 1 missing. That 1 is the number
    // expected in text 712 below.
    Attributes(19);
    Rank(ATTRIB, 11, 11);
    const FrameId list = OpenList();
    EXPECT_TRUE(Shown(Holder(list, ATTRIB, ATTRIB_ROW_CHILD_INC)));
    // Too few points leave the button visible but disabled, so the player can still hover it and
    // read what is missing.
    EXPECT_FALSE(Enabled(Button(list, ATTRIB, ATTRIB_ROW_CHILD_INC)));
    const Words missing = CodedWords(TextEncode(712, TEXT_PARAM_CODED1, TextEncodeId(ConstAttribGetNameId(ATTRIB)),
                                                TEXT_PARAM_NUM1, 1u, TEXT_PARAM_NONE));
    EXPECT_TRUE(EndsWith(Tip(GM_TIP_CHAR_ATTRIB_STYLE_COST), missing));

    // One more point is enough.
    Points(20);
    EXPECT_TRUE(Enabled(Button(list, ATTRIB, ATTRIB_ROW_CHILD_INC)));
    EXPECT_FALSE(Contains(Tip(GM_TIP_CHAR_ATTRIB_STYLE_COST), TextId(712)));
}

TEST_F(AttribListTest, MissionsDecideWhereRanksMayChange) {
    Attributes(50);
    Rank(ATTRIB, 3, 3);
    // A mission that forbids raising outside outposts.
    std::vector<ConstMission> table(MISSIONS);
    // Starts from a copy of the real records so that just the flags of missions 0 and 1 differ.
    for (uint32_t m = 0; m < MISSIONS; ++m)
        table[m] = ConstMissionGetClientData(m);
    const uint32_t locked = 1;
    table[locked].flags = ATTRIB_MISSION_FLAG_NO_RAISE;
    table[0].flags = 0;
    // The table is a local vector, so the call with null at the end of the test has to come before
    // it goes out of scope.
    ConstMissionUseTable(table.data());
    // In an outpost the mission's flag does not matter. Elsewhere the flag blocks raising, while
    // lowering depends on the game flag: mission 0 allows a raise but no lowering, and the locked
    // mission with the game flag set allows the reverse.
    struct Case {
        uint32_t map, mission;
        bool flag1, dec, inc;
    } cases[] = {
        {MISSION_MAP_OUTPOST, locked, false, true, true},
        {MISSION_MAP_GAME, locked, false, false, false},
        {MISSION_MAP_GAME, locked, true, true, false},
        {MISSION_MAP_GAME, 0, false, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.map * 10 + c.flag1);
        // These fields are written directly, so no message reports the change to an open list.
        // Each case therefore opens a new list after setting them and destroys it before the next
        // case.
        MissionCliContextGet()->map = c.map;
        MissionCliContextGet()->missionId = c.mission;
        MissionCliContextGet()->gameFlags = c.flag1 ? MISSION_GAME_FLAG_1 : 0;
        const FrameId list = OpenList();
        EXPECT_EQ(Enabled(Button(list, ATTRIB, ATTRIB_ROW_CHILD_DEC)), c.dec);
        EXPECT_EQ(Enabled(Button(list, ATTRIB, ATTRIB_ROW_CHILD_INC)), c.inc);
        // Text 710 must appear in the refund tooltip exactly when lowering is disabled, which ties
        // the explanation to the button state.
        EXPECT_EQ(Contains(Tip(GM_TIP_CHAR_ATTRIB_STYLE_REFUND), TextId(710)), !c.dec);
        FrameDestroy(list);
    }
    ConstMissionUseTable(nullptr);
}

TEST_F(AttribListTest, TheLevelShowsBonusesAndPenaltiesInColour) {
    Attributes(10);
    const FrameId list = OpenList();
    // The base is the rank bought with points and the value is the effective level. Text 707 is
    // used when they are equal and 708 when they differ in either direction. The last case takes
    // the value down to 0, which must still be shown as a number.
    struct Case {
        uint32_t base, value, color, rankText;
    } cases[] = {
        {5, 5, ATTRIB_LEVEL_COLOR_EQUAL, 707},
        {5, 7, ATTRIB_LEVEL_COLOR_BONUS, 708},
        {5, 3, ATTRIB_LEVEL_COLOR_PENALTY, 708},
        {2, 0, ATTRIB_LEVEL_COLOR_PENALTY, 708},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        Rank(ATTRIB, c.base, c.value);
        EXPECT_EQ(Color(Level(list, ATTRIB)), c.color);
        TArray<char16_t> coded;
        FrameSendMsg(Level(list, ATTRIB), CTLTEXT_MSG_GET_TEXT, nullptr, &coded);
        // An empty array is passed on as null, so a level without text fails the comparison
        // instead of reading a missing buffer.
        EXPECT_EQ(CodedWords(coded.Count() ? coded.Ptr() : nullptr),
                  CodedWords(TextEncode(4, TEXT_PARAM_NUM1, c.value, TEXT_PARAM_NONE)));
        EXPECT_EQ(Tip(GM_TIP_CHAR_ATTRIB_STYLE_RANK),
                  CodedWords(TextEncode(c.rankText, TEXT_PARAM_NUM1, c.base, TEXT_PARAM_NUM1 + 1, c.value,
                                        TEXT_PARAM_CODED1, TextEncodeId(ConstAttribGetNameId(ATTRIB)),
                                        TEXT_PARAM_NONE)));
    }
    // The name's tooltip is the attribute's name and description.
    const Words plain = Tip(0);
    // Compares just the leading words, as many as the name has, because further text follows the
    // name.
    EXPECT_EQ(std::vector<uint32_t>(plain.begin(), plain.begin() + long(Name().size())), Name());
    EXPECT_TRUE(EndsWith(plain, TextId(ConstAttribGetDescId(ATTRIB))));
}

TEST_F(AttribListTest, ButtonImagesFollowTheirState) {
    // The index is a state from 0 to 3, plus 4 for the raise button. The states are normal 0,
    // hover 1, pushed 2 and disabled 3. Pushed wins over hover, and disabled wins over both, so a
    // disabled raise button gives 4 + 3 = 7.
    struct Case {
        bool increment, enabled, pushed, hover;
        uint32_t index;
    } cases[] = {
        {false, true, false, false, 0}, {false, true, false, true, 1}, {false, true, true, true, 2},
        {false, false, true, true, 3},  {true, true, false, false, 4}, {true, false, false, false, 7},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AttribBtnImageIndex(c.increment, c.enabled, c.pushed, c.hover), c.index) << c.index;
}

TEST_F(AttribListTest, RaisingAndLoweringGoToTheGameServer) {
    ConnectServer();
    Attributes(30);
    Rank(ATTRIB, 2, 2);
    const FrameId list = OpenList();
    // Drops what was sent during setup, so the messages checked below come from the button
    // presses.
    Sent();

    Press(Button(list, ATTRIB, ATTRIB_ROW_CHILD_INC));
    Words words;
    ASSERT_TRUE(Arrived(16, &words));
    ASSERT_EQ(words.size(), 4u);
    EXPECT_EQ(words[1], ME);
    EXPECT_EQ(words[3], ATTRIB);
    // Rank 2 to 3 costs 3, hence 30 - 3 = 27 points. The test feeds in no server notice between
    // the press and this check, so the client has to apply the change itself.
    EXPECT_EQ(CharCliAttribGet(ME, ATTRIB)->baseValue, 3u);
    EXPECT_EQ(CharCliAttribGetPointsAvail(ME), 27u);
    TArray<char16_t> coded;
    FrameSendMsg(Level(list, ATTRIB), CTLTEXT_MSG_GET_TEXT, nullptr, &coded);
    EXPECT_EQ(CodedWords(coded.Ptr()), CodedWords(TextEncode(4, TEXT_PARAM_NUM1, 3u, TEXT_PARAM_NONE)));
    // The tooltip must follow the new rank: from rank 3 the next step leads to rank 4 and also
    // costs 4, which is why 4 appears twice.
    EXPECT_TRUE(Contains(Tip(GM_TIP_CHAR_ATTRIB_STYLE_COST),
                         CodedWords(TextEncode(711, TEXT_PARAM_NUM1, 4u, TEXT_PARAM_NUM1 + 1, 3u, TEXT_PARAM_NUM1 + 2,
                                               4u, TEXT_PARAM_CODED1, TextEncodeId(ConstAttribGetNameId(ATTRIB)),
                                               TEXT_PARAM_NONE))));

    Press(Button(list, ATTRIB, ATTRIB_ROW_CHILD_DEC));
    ASSERT_TRUE(Arrived(14, &words));
    EXPECT_EQ(words[3], ATTRIB);
    EXPECT_EQ(CharCliAttribGet(ME, ATTRIB)->baseValue, 2u);
    // Lowering from 3 to 2 gives back the 3 points just spent, so a raise followed by a lower
    // loses nothing.
    EXPECT_EQ(CharCliAttribGetPointsAvail(ME), 30u);

    // Lowering to rank 0 hides the lower button.
    Press(Button(list, ATTRIB, ATTRIB_ROW_CHILD_DEC));
    Press(Button(list, ATTRIB, ATTRIB_ROW_CHILD_DEC));
    EXPECT_EQ(CharCliAttribGet(ME, ATTRIB)->baseValue, 0u);
    EXPECT_FALSE(FrameIsShown(Holder(list, ATTRIB, ATTRIB_ROW_CHILD_DEC)));
}

}  // namespace

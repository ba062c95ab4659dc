/*
 * Feeds the damage monitor with broadcast hits, simulated renders and size changes, then reads the
 * outcome from row messages, child frames, layout rectangles and vertex data. The fixture sets up
 * a world with a controlled player, a small skill table, the help guide and the icon overlays, and
 * takes them down in reverse order. Each test makes its own monitor, mostly sized as a number of
 * rows. Time advances only by the seconds that a test passes in, so ages and fades can be checked
 * against worked-out values.
 */
#include "ui/game/hud/gmdmgmonitor.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "agentview/avchardata.h"
#include "agentview/avchareffect.h"
#include "base/rtl/testsupport/rtltestarchive.h"
#include "char/cli/testsupport/charclitest.h"
#include "const/constids.h"
#include "const/testsupport/constskilltable.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frrect.h"
#include "engine/frame/frtip.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"
#include "engine/text/textapi.h"
#include "mission/cli/mscliapi.h"
#include "ui/game/hud/gmeffectfloater.h"
#include "ui/game/dialogs/gmhelp.h"
#include "ui/uiicon.h"

namespace {

constexpr uint32_t ME = 5, MY_PLAYER = 3;
// The same status bit that the monitor tests to hold rows while the player is dead.
constexpr uint32_t DEAD = 0x10;
constexpr uint32_t NAME_BASE = 7000;  // skill s is named text NAME_BASE + s

// A content model's rectangle as its world transform places it.
FrameRect Placed(HGrModel model) {
    // Only two opposite corners are transformed, which describes the placed quad as long as the
    // transform does not rotate it.
    const FrameRect b = FrameTestModelBounds(model);
    const GrMatrix *m = IGrModelGetWorldTransform(IGrModelFromHandle(model), 0);
    auto x = [m](float px, float py) { return m->m[0][0] * px + m->m[0][1] * py + m->m[0][3]; };
    auto y = [m](float px, float py) { return m->m[1][0] * px + m->m[1][1] * py + m->m[1][3]; };
    return {x(b.x0, b.y0), y(b.x0, b.y0), x(b.x1, b.y1), y(b.x1, b.y1)};
}

// Returns the text still in its encoded form, so tests compare it with a fresh encoding of the
// expected id or count.
std::u16string Coded(FrameId text) {
    return CtlTestReadText(text, [](FrameId f, TArray<char16_t> *out) {
        FrameSendMsg(f, CTLTEXT_MSG_GET_TEXT, nullptr, out);
    });
}

std::u16string Counter(uint32_t count) {
    return TextEncode(GM_DMG_TEXT_COUNT, 1u, count, 0);
}

// What a row shows.
struct Shown {
    uint32_t skill;
    uint32_t damage;
    bool counter;  // the counter is shown
    uint32_t count;
    // Equality lets a test compare the whole column as one vector; the output operator below makes
    // a mismatch readable.
    bool operator==(const Shown &) const = default;
};
std::ostream &operator<<(std::ostream &os, const Shown &s) {
    return os << "{skill " << s.skill << ", damage " << s.damage << ", counter " << s.counter << " " << s.count << "}";
}

class GmDmgMonitorTest : public CtlTest {
protected:
    void SetUp() override {
        m_archive.Open("gmdmgmonitor");  // icon files are looked up there
        CtlTest::SetUp();
        world = std::make_unique<CharCliTestWorld>();
        world->SetMakesViews(false);
        world->EnterControlled(ME, MY_PLAYER);
        skills = std::make_unique<CTestSkillTable>();
        // Registers skills 1 to 11. Skill 7, for example, gets the name id 7007, which ties a
        // row's name text to its skill.
        for (uint32_t s = 1; s < 12; ++s)
            skills->Add(s, 1).nameId = NAME_BASE + s;
        GmHelpGuideContextCreate();
        UiIconCreateSkillOverlays();
    }
    void TearDown() override {
        if (monitor && FrameIsValid(monitor))
            FrameDestroy(monitor);
        UiIconReleaseSkillOverlays();
        GmHelpGuideContextDestroy();
        skills.reset();
        world.reset();
        CtlTest::TearDown();
        m_archive.Close();
    }
    float RowHeight() const { return GmDmgRowHeight(monitor); }
    // A monitor with room for `rows` rows (and a little more).
    void Monitor(float rows, float width = 300, float x = 0) {
        // Made with a height of 1 and sized afterwards, because RowHeight needs the monitor's own
        // font and so an existing frame. The extra unit keeps rounding from costing the last row
        // its room.
        monitor = Make(GmDmgMonitorProc, 0, {x, 0, x + width, 1});
        FrameSetRect(monitor, {x, 0}, {width, rows * RowHeight() + 1});
        Update();
    }
    static void Hit(uint32_t skill, uint32_t damage = 10) {
        const GmDmgHit hit{damage, skill};
        // Broadcasting reaches the monitor through its registration for the message. The hit lives
        // on this stack frame, so it can be read only while the broadcast runs.
        FrameBroadcastMsg(AV_MSG_CHAR_POINTS, &hit, nullptr);
    }
    // One render: the rows age, then fades run and the layout is applied.
    void Render(float seconds) {
        const FrameMsgRenderBegin begin{seconds};
        // A row looks at its opacity here, before the fades advance in the next call. It therefore
        // sees the fade's state from the previous render, and needs one more render after a fade
        // ends to become free.
        FrameBroadcastSystemMsg(FRAME_MSG_RENDER_BEGIN, &begin, nullptr);
        FrameContentUpdate(seconds);
        Update();
    }
    // Lists every child, without the monitor's own filter for frames that are being destroyed.
    std::vector<FrameId> Rows() const {
        std::vector<FrameId> rows;
        const FrameId list = FrameGetChild(monitor, GM_DMG_MONITOR_CHILD_LIST);
        for (FrameId at = FrameGetRelation(list, FRAME_RELATION_FIRST_CHILD, 0); at;
             at = FrameGetRelation(list, FRAME_RELATION_NEXT_CHILD, at))
            rows.push_back(at);
        return rows;
    }
    static Shown Show(FrameId row) {
        GmDmgHit hit{};
        FrameSendMsg(row, GM_DMG_ROW_MSG_GET_HIT, nullptr, &hit);
        const FrameId counter = FrameGetChild(row, GM_DMG_ROW_CHILD_COUNT);
        // The count is found by encoding 1 to 9 and comparing each with the counter's text; 0
        // means that none matched. This checks the text itself, even while the counter is hidden.
        uint32_t count = 0;
        for (uint32_t n = 1; n < 10 && !count; ++n)
            if (Coded(counter) == Counter(n))
                count = n;
        return {hit.skill, hit.damage, FrameIsShown(counter) != 0, count};
    }
    std::vector<Shown> All() const {
        std::vector<Shown> out;
        for (FrameId row : Rows())
            out.push_back(Show(row));
        return out;
    }
    static float Age(FrameId row) {
        // No real age is negative, so -1 would reveal a row that did not answer.
        float age = -1;
        FrameSendMsg(row, GM_DMG_ROW_MSG_GET_AGE, nullptr, &age);
        return age;
    }

    // Whether the quad shows its picture upright: every vertex on the top edge
    // takes the texture's top row (the smaller v) in the frame's y-up space.
    static bool Upright(HGrModel model) {
        GrIdObject *geometry = IGrModelGetSubmodelGeometry(IGrModelFromHandle(model), 0);
        uint32_t count = 0, fvf = 0;
        const void *data = nullptr;
        GrGeosetGetVertexData(IGrIdObjectGetId(geometry), &count, &data, &fvf);
        const auto *v = static_cast<const float *>(data);
        // The stride is in bytes and the data is read as floats, hence the division by 4.
        const uint32_t stride = GrGeosetGetStride(fvf) / 4;
        const FrameRect bounds = FrameTestModelBounds(model);
        const FrameRect tex = TexBounds(model);
        bool upright = count == 4;
        // In each vertex, float 1 is y and float 4 is v. Comparing the two tests with each other
        // checks both directions: top vertices must take the top row, and the others must not.
        for (uint32_t i = 0; i < count; ++i)
            upright = upright && (v[i * stride + 1] == bounds.y1) == (v[i * stride + 4] == tex.y0);
        return upright;
    }

    CRtlTestArchive m_archive;
    std::unique_ptr<CharCliTestWorld> world;
    std::unique_ptr<CTestSkillTable> skills;
    FrameId monitor = 0;
};

TEST_F(GmDmgMonitorTest, HitsOfOneSkillShareARowWhoseCounterShowsFromTheSecondHit) {
    Monitor(3);
    Hit(7, 10);
    Hit(7, 15);
    Hit(9, 4);
    Hit(0, 99);  // no skill: nothing changes
    Update();
    // Skill 7 adds up 10 + 15 = 25 over two hits and shows its counter. Skill 9 has a single hit,
    // so its counter holds 1 but stays hidden.
    EXPECT_EQ(All(), (std::vector<Shown>{{7, 25, true, 2}, {9, 4, false, 1}}));
    const std::vector<FrameId> rows = Rows();
    for (size_t i = 0; i < rows.size(); ++i) {
        const FrameId name = FrameGetChild(rows[i], GM_DMG_ROW_CHILD_NAME);
        EXPECT_EQ(Coded(name), std::u16string(TextEncodeId(NAME_BASE + (i ? 9 : 7)))) << i;
        uint32_t argb = 0;
        FrameSendMsg(name, CTLTEXT_MSG_GET_COLOR, nullptr, &argb);
        EXPECT_EQ(argb, GM_DMG_TEXT_COLOR);
        EXPECT_TRUE(FrameHasTooltip(FrameGetChild(rows[i], GM_DMG_ROW_CHILD_ICON))) << i;
    }
    // The help guide heard of each skill; the last one is the most recent.
    const uint32_t *recent = nullptr;
    // Two entries although skill 7 hit twice: the repeat does not take a second place, and the hit
    // without a skill is not noted.
    ASSERT_EQ(GmHelpGuideGetRecentSkills(&recent), 2u);
    EXPECT_EQ(recent[0], 9u);
    EXPECT_EQ(recent[1], 7u);
}

TEST_F(GmDmgMonitorTest, TheIconPopsFrom8To48AndSettlesAt32InTheRowsTopCorner) {
    Monitor(1);
    Hit(7);
    Update();
    const FrameId icon = FrameGetChild(Rows()[0], GM_DMG_ROW_CHILD_ICON);
    ASSERT_TRUE(icon);
    // The icon's frame stays 32 on a side and touches the row's top edge; only the model inside it
    // grows to 48.
    const FrameRect box = FrameGetFrameRect(icon);
    EXPECT_NEAR(box.x1 - box.x0, GM_DMG_ICON_SIDE, 0.01f);
    EXPECT_NEAR(box.y1 - box.y0, GM_DMG_ICON_SIDE, 0.01f);
    EXPECT_NEAR(box.y1, FrameGetFrameRect(Rows()[0]).y1, 0.01f);
    struct Step {
        float seconds;
        float side;
    } const steps[] = {{0, 8}, {0.05f, 48}, {0.10f, 32}, {3, 32}};
    for (const Step &s : steps) {
        const FrameMsgTick tick{s.seconds, s.seconds};
        FrameBroadcastSystemMsg(FRAME_MSG_TICK, &tick, nullptr);
        Update();
        const HGrModel *models = nullptr;
        ASSERT_EQ(FrameContentGetModels(icon, GM_EFFECT_FLOATER_LAYER, &models), 1u);
        const FrameRect r = Placed(models[0]);
        EXPECT_NEAR(r.x1 - r.x0, s.side, 1e-3f) << s.seconds;
        EXPECT_NEAR((r.x0 + r.x1) / 2, 16, 1e-3f) << s.seconds;
        EXPECT_NEAR((r.y0 + r.y1) / 2, 16, 1e-3f) << s.seconds;
        EXPECT_TRUE(Upright(models[0]));
    }
    EXPECT_EQ(FrameGetChild(Rows()[0], GM_DMG_ROW_CHILD_ICON), icon);  // the row keeps its finished icon
}

TEST_F(GmDmgMonitorTest, WithEveryRowInUseAndNoRoomTheOldestRowIsReusedWithItsCounterHidden) {
    Monitor(3);
    Hit(1);
    Hit(1);
    Render(1);
    Hit(2);
    Render(1);
    Hit(3);
    Hit(2);  // set again: its age starts over
    // The ages are now 2.5 s for skill 1 and 0.5 s for skills 2 and 3, as the second hit of skill
    // 2 started its age over. That makes the first row the oldest.
    Render(0.5f);
    EXPECT_EQ(All(), (std::vector<Shown>{{1, 20, true, 2}, {2, 20, true, 2}, {3, 10, false, 1}}));
    Hit(4, 3);
    // The new skill takes over the first row's place in the list, with its own damage and a count
    // of 1 instead of the old 20 and 2.
    EXPECT_EQ(All(), (std::vector<Shown>{{4, 3, false, 1}, {2, 20, true, 2}, {3, 10, false, 1}}));
    EXPECT_EQ(Age(Rows()[0]), 0);
    EXPECT_EQ(Coded(FrameGetChild(Rows()[0], GM_DMG_ROW_CHILD_NAME)), std::u16string(TextEncodeId(NAME_BASE + 4)));
}

TEST_F(GmDmgMonitorTest, RowsFadeAfterTheirTimeUnlessThePlayerIsDeadOrTheIconIsHovered) {
    enum Hold { NONE, DEAD_PLAYER, DEAD_OBSERVER, HOVER };
    struct Case {
        const char *what;
        Hold hold;
        bool fades;
    } const cases[] = {
        {"alive", NONE, true},
        {"dead", DEAD_PLAYER, false},
        {"dead but observing", DEAD_OBSERVER, true},
        {"icon hovered", HOVER, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Monitor(2);
        Hit(7);
        const FrameId row = Rows()[0];
        // The hold is set up before the first render, so it covers the row's whole life up to the
        // release below.
        if (c.hold == DEAD_PLAYER || c.hold == DEAD_OBSERVER)
            CharDataSetStatus(ME, DEAD, false);
        if (c.hold == DEAD_OBSERVER)
            MissionCliContextGet()->playerFlags |= PLAYER_FLAG_OBSERVER;
        if (c.hold == HOVER)
            SetMouseOver(FrameGetChild(row, GM_DMG_ROW_CHILD_ICON), true);
        Render(4.5f);
        EXPECT_EQ(FrameGetOpacity(row), 1);  // not yet
        // The age reaches 5.0 s, past the 4.75 s limit, so the fade begins here. The two renders
        // that follow complete it and let the row notice its low opacity.
        Render(0.5f);
        Render(0.25f);
        Render(0.01f);
        // 4.5 + 0.5 + 0.25 + 0.01 = 5.26.
        EXPECT_FLOAT_EQ(Age(row), 5.26f);  // the age grows whatever holds the row
        EXPECT_EQ(Show(row).skill, c.fades ? 0u : 7u);
        EXPECT_EQ(FrameGetOpacity(row) < GM_DMG_FREE_OPACITY, c.fades);
        // Once nothing holds it, the row fades at the next renders.
        CharDataSetStatus(ME, 0, false);
        MissionCliContextGet()->playerFlags &= ~PLAYER_FLAG_OBSERVER;
        if (c.hold == HOVER)
            SetMouseOver(FrameGetChild(row, GM_DMG_ROW_CHILD_ICON), false);
        // A released row is already older than the limit, so it starts fading in this render and
        // is free after the next.
        Render(0.25f);
        Render(0.01f);
        EXPECT_EQ(Show(row).skill, 0u);
        // A free row takes the next skill at full opacity.
        Hit(9);
        // The same frame is used again although the column has room for a second row, as free rows
        // are preferred to new ones.
        EXPECT_EQ(Rows(), std::vector<FrameId>{row});
        EXPECT_EQ(Show(row), (Shown{9, 10, false, 1}));
        Render(0.01f);
        EXPECT_EQ(FrameGetOpacity(row), 1);
        // The next case starts with a monitor of its own.
        FrameDestroy(monitor);
    }
}

TEST_F(GmDmgMonitorTest, RowsLayOutFromTheNearSideAndNamesNeedRoom) {
    // Room beyond icon and counter: width - (32 + f/2) - 25 - f, f the font height.
    const float f = FrameGetFontHeight(parent);  // the rows' font, as every frame's here
    // With a font height of 16 this is 32 + 8 + 25 + 16 = 81, so the cases below have widths of
    // 181 and 180 and leave the name exactly 100 or 99 units.
    const float fixed = GM_DMG_ICON_SIDE + f / 2 + GM_DMG_COUNT_WIDTH + f;
    struct Case {
        const char *what;
        float x, width;
        bool mirrored, named;
    } const cases[] = {
        {"wide", 0, fixed + 100, false, true},
        {"narrow", 0, fixed + 99, false, false},
        {"right of three quarters of the screen", 700, fixed + 100, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Monitor(1, c.width, c.x);
        Hit(7);
        Update();
        const FrameId row = Rows()[0];
        const FrameRect r = FrameGetFrameRect(row);
        const FrameRect icon = FrameGetFrameRect(FrameGetChild(row, GM_DMG_ROW_CHILD_ICON));
        const FrameRect count = FrameGetFrameRect(FrameGetChild(row, GM_DMG_ROW_CHILD_COUNT));
        EXPECT_NEAR(r.x1 - r.x0, c.width, 0.01f);
        EXPECT_NEAR(r.y1 - r.y0, RowHeight(), 0.01f);
        // A mirrored row has the same gaps counted from its right edge: the icon, half a font
        // height, the counter, a whole font height, then the name.
        if (c.mirrored) {
            EXPECT_NEAR(icon.x1, r.x1, 0.01f);
            EXPECT_NEAR(count.x1, icon.x0 - f / 2, 0.01f);
        } else {
            EXPECT_NEAR(icon.x0, r.x0, 0.01f);
            EXPECT_NEAR(count.x0, icon.x1 + f / 2, 0.01f);
        }
        EXPECT_NEAR(count.x1 - count.x0, GM_DMG_COUNT_WIDTH, 0.01f);
        const FrameId name = FrameGetChild(row, GM_DMG_ROW_CHILD_NAME);
        EXPECT_EQ(FrameIsShown(name) != 0, c.named);
        if (c.named) {
            const FrameRect n = FrameGetFrameRect(name);
            if (c.mirrored) {
                EXPECT_NEAR(n.x1, count.x0 - f, 0.01f);
            } else {
                EXPECT_NEAR(n.x0, count.x1 + f, 0.01f);
            }
        }
        FrameDestroy(monitor);
    }
}

TEST_F(GmDmgMonitorTest, AColumnWithoutRoomForARowDropsHitsAndShrinkingRemovesRows) {
    // Not laid out yet, then shorter than one row: the hit is dropped.
    monitor = Make(GmDmgMonitorProc, 0, {0, 0, 300, 0});
    // With a height of 0 the monitor has kept no size, so there is neither room for a new row nor
    // an old row to take over.
    Hit(7);
    EXPECT_TRUE(Rows().empty());
    FrameSetRect(monitor, {0, 0}, {300, RowHeight() - 1});
    Update();
    Hit(7);
    EXPECT_TRUE(Rows().empty());
    // A skill outside the table is refused with a log line.
    FrameSetRect(monitor, {0, 0}, {300, 3 * RowHeight() + 1});
    Update();
    // Valid ids are below SKILLS, so this is the first one out of range.
    Hit(SKILLS);
    EXPECT_TRUE(Rows().empty());
    EXPECT_TRUE(text->LogHas("Damage monitor"));
    for (uint32_t s : {1u, 2u, 3u})
        Hit(s);
    ASSERT_EQ(Rows().size(), 3u);
    // Room for one row keeps at most two.
    FrameSetRect(monitor, {0, 0}, {300, RowHeight() + 1});
    Update();
    // The height divided by the row height rounds down to 1, and one more is kept. The row of
    // skill 3 goes because it is last in the list.
    EXPECT_EQ(All(), (std::vector<Shown>{{1, 10, false, 1}, {2, 10, false, 1}}));
}

}  // namespace

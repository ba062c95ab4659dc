/*
 * Drives the skill icon control through its messages and checks what it leaves behind: overlay
 * children, painted models and reference counts in the shared icon cache. The fixture writes two
 * icon files into a test archive and fills a skill table whose entries point at them. A test then
 * makes an image frame, sends it a skill and further messages, and lets an update or a tick pass
 * before reading results that depend on painting or time. The cache is shared by the images in a
 * test, so the counts expected there depend on which frames are still alive.
 */
#include "ui/game/controls/gmctlskimage.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "base/rtl/exe/exefilemgr.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/testsupport/rtltestarchive.h"
#include "const/testsupport/constskilltable.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frrect.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"
#include "ksdata/dataart.h"
#include "ui/game/controls/gmctlskimageeffect.h"
#include "ui/game/controls/gmctltexturecache.h"

namespace {

// Skill 12 has no constant of its own; SetUp points it at FILE_LATE, which stays unwritten until
// the placeholder test puts it in the archive.
constexpr uint32_t SKILL_A = 10, SKILL_B = 11;
constexpr uint32_t FILE_A = 0x9010, FILE_B = 0x9011, FILE_LATE = 0x9012;
constexpr uint32_t LAYER_ICON = GM_CTL_SKILL_IMAGE_LAYER_ICON;

// A plain icon file in the test's archive, made by the data writer.
void PutIcon(uint32_t fileId, uint32_t argb) {
    std::vector<uint8_t> bytes;
    // A failed ASSERT returns from this helper only, so the calling test carries on without the
    // icon.
    ASSERT_TRUE(DataArtBuild(DataImageCreate(64, 64, argb), &bytes));
    ExeFileRec *opened = nullptr;
    ASSERT_TRUE(ExeFileWrite(FileGetArchiveObject(nullptr), fileId, 0, bytes.data(), uint32_t(bytes.size()),
                             EXE_FILE_WRITE_UNCOMPRESSED, &opened));
    // The write hands back an open file record, which has to be closed here because nothing else
    // keeps it.
    ExeFileClose(&opened);
}

// A content model's rectangle as its world transform places it.
FrameRect Placed(HGrModel model) {
    const FrameRect b = FrameTestModelBounds(model);
    const GrMatrix *m = IGrModelGetWorldTransform(IGrModelFromHandle(model), 0);
    // Applies the first two rows of the matrix to a point with z taken as 0; column 3 is the
    // translation. Only two opposite corners are mapped, which describes the quad fully as long as
    // the transform scales and moves but does not rotate.
    auto x = [m](float px, float py) { return m->m[0][0] * px + m->m[0][1] * py + m->m[0][3]; };
    auto y = [m](float px, float py) { return m->m[1][0] * px + m->m[1][1] * py + m->m[1][3]; };
    return {x(b.x0, b.y0), y(b.x0, b.y0), x(b.x1, b.y1), y(b.x1, b.y1)};
}

// Several messages carry an id, key code or flag in the pointer argument itself. The result is a
// number in pointer form and must not be dereferenced.
const void *Value(uintptr_t v) {
    return reinterpret_cast<const void *>(v);
}

// Owns the archive and the skill table, so both outlast the frames of a test, which go in the base
// class's TearDown.
class GmCtlSkillImageTest : public CtlTest {
protected:
    void SetUp() override {
        m_archive.Open("gmctlskimage");  // before the frame system's context
        CtlTest::SetUp();
        m_skills.Add(SKILL_A, 1).iconFileId = FILE_A;
        m_skills.Add(SKILL_B, 1, SKILLFLAG_ELITE).iconFileId = FILE_B;
        // No PutIcon follows for this one: an image of skill 12 starts with its icon file absent.
        m_skills.Add(12, 1).iconFileId = FILE_LATE;
        PutIcon(FILE_A, 0xFFFF0000);
        PutIcon(FILE_B, 0xFF0000FF);
    }
    void TearDown() override {
        CtlTest::TearDown();
        // Can only be checked after the base TearDown, since live image frames keep the cache in
        // being.
        EXPECT_EQ(GmCtlSkillImageGetCache(), nullptr);  // the class let go with the last frame
        m_archive.Close();
    }
    // The frame is 56 units square, the size the geometry checks expect. Skill 0 is sent like any
    // other and gives the empty slot.
    FrameId Image(uint32_t skill, uint32_t styles = 0) {
        const FrameId f = Make(GmCtlSkillImageProc, styles, {0, 0, 56, 56});
        Send(f, GM_CTL_SKILL_IMAGE_MSG_SKILL, Value(skill));
        return f;
    }
    static void Flag(FrameId f, uint32_t msgId, bool on) { FrameSendMsg(f, msgId, Value(on), nullptr); }
    // Tells whether the child exists, even if hidden; Shown also needs it to be visible. A
    // suppressed overlay may be either hidden or removed, so tests of suppression mostly use
    // Shown.
    static bool Has(FrameId f, int32_t code) { return FrameGetChild(f, code) != 0; }
    static bool Shown(FrameId f, int32_t code) {
        const FrameId c = FrameGetChild(f, code);
        return c && FrameIsShown(c);
    }
    // Needs at least one live image, because the cache pointer is null when nobody holds it.
    static int32_t Refs(uint32_t fileId) { return GmCtlSkillImageGetCache()->GetReferenceCount(fileId); }
    // Sends the tick message directly. Timers and content animation are advanced by separate
    // calls, as the placeholder test does.
    static void Tick(float seconds) {
        const FrameMsgTick tick{seconds, seconds};
        FrameBroadcastSystemMsg(FRAME_MSG_TICK, &tick, nullptr);
    }

    CRtlTestArchive m_archive;
    CTestSkillTable m_skills;
};

TEST_F(GmCtlSkillImageTest, BorderAndTypeColourFollowTheSkill) {
    struct Case {
        uint32_t type, profession, flags, styles;
        uint32_t border, colour;
    };
    constexpr uint32_t TYPED = GM_CTL_SKILL_IMAGE_STYLE_TYPE_BORDER;
    // Without the typed style the type is ignored and the border is 8, or 9 for an elite skill.
    // With it, the type picks an even index and elite adds one: type 4 gives 4, then 5. Type 6
    // also depends on the profession: 10 gives border 10, while 3 gives border 2.
    const Case cases[] = {
        {8, 1, 0, 0, 8, 0xFFC3C1BB},           // plain border whatever the type
        {8, 1, SKILLFLAG_ELITE, 0, 9, 0xFFC3C1BB},
        {8, 1, 0, TYPED, 0, 0xFFDFB13E},
        {8, 1, SKILLFLAG_ELITE, TYPED, 1, 0xFFDFB13E},
        {6, 10, 0, TYPED, 10, 0xFFBE9F49},
        {6, 10, SKILLFLAG_ELITE, TYPED, 11, 0xFFBE9F49},
        {6, 3, 0, TYPED, 2, 0xFFA8D438},
        {6, 3, SKILLFLAG_ELITE, TYPED, 3, 0xFFA8D438},
        {4, 1, 0, TYPED, 4, 0xFFE93DB5},
        {4, 1, SKILLFLAG_ELITE, TYPED, 5, 0xFFE93DB5},
        {14, 1, 0, TYPED, 6, 0xFF4E9C49},
        {14, 1, SKILLFLAG_ELITE, TYPED, 7, 0xFF4E9C49},
    };
    for (const Case &c : cases) {
        // Every row adds id 20 again, so the lookups must see the latest entry. Add takes no type,
        // which is why it is set through the returned reference.
        ConstSkill &s = m_skills.Add(20, c.profession, c.flags);
        s.type = c.type;
        EXPECT_EQ(GmCtlSkillImageGetBorderIndex(20, c.styles), c.border) << c.type << " " << c.flags;
        EXPECT_EQ(GmCtlSkillImageGetTypeColor(20, c.styles), c.colour) << c.type << " " << c.flags;
    }
    EXPECT_EQ(GmCtlSkillImageGetBorderIndex(0, TYPED), 8u);  // no skill: the empty slot
    EXPECT_EQ(GmCtlSkillImageGetTypeColor(0, TYPED), 0xFFFFFFFFu);
}

TEST_F(GmCtlSkillImageTest, TheIconIsOneModelOnItsLayerAtTheControlsSize) {
    for (uint32_t skill : {0u, SKILL_A}) {
        const FrameId f = Image(skill);
        Update();
        const HGrModel *models = nullptr;
        ASSERT_EQ(FrameContentGetModels(f, LAYER_ICON, &models), 1u) << skill;
        const std::vector<FrameRect> quads = {Placed(models[0])};
        EXPECT_NEAR(quads[0].x0, 0, 0.01f);
        EXPECT_NEAR(quads[0].y0, 0, 0.01f);
        EXPECT_NEAR(quads[0].x1, 56, 0.01f);
        EXPECT_NEAR(quads[0].y1, 56, 0.01f);
        // Icon and border share the single model on the icon layer, so anything found on another
        // layer is an error.
        for (uint32_t layer = 0; layer < FRAME_CONTENT_LAYERS; ++layer) {
            if (layer != LAYER_ICON) {
                EXPECT_TRUE(Quads(f, layer).empty()) << layer;
            }
        }
        // Desaturating builds the icon again.
        Flag(f, GM_CTL_SKILL_IMAGE_MSG_DESATURATE, true);
        Update();
        EXPECT_EQ(Quads(f, LAYER_ICON).size(), 1u);
        // The copy reports its rectangle in unit coordinates, hence x1 is 1 and not 56. It belongs
        // to the caller and is closed below.
        GmCtlSkillImageModel copy{};
        Send(f, GM_CTL_SKILL_IMAGE_MSG_GET_MODEL, nullptr, &copy);
        ASSERT_NE(copy.model, nullptr);
        EXPECT_FLOAT_EQ(copy.x1, 1.0f);
        HandleClose(HandleToRec(copy.model));
        FrameDestroy(f);
    }
}

TEST_F(GmCtlSkillImageTest, TheCacheHoldsTheShownIconsOnly) {
    // Kept until the end of the test, so the cache pointer taken next stays valid while the other
    // images change skill or go away.
    const FrameId empty = Image(0);
    CGmCtlTextureCache *cache = GmCtlSkillImageGetCache();
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(Refs(GM_CTL_SKILL_IMAGE_ART_EMPTY), 1);  // the class's empty-slot icon
    EXPECT_EQ(cache->GetCount(), 1u);                   // skill 0 holds nothing
    const FrameId f = Image(SKILL_A);
    const FrameId g = Image(SKILL_A);
    EXPECT_EQ(Refs(FILE_A), 2);
    Send(f, GM_CTL_SKILL_IMAGE_MSG_SKILL, Value(SKILL_A));  // unchanged: nothing
    EXPECT_EQ(Refs(FILE_A), 2);
    // Changing skill moves this image's reference: FILE_A drops from 2 to 1 because g still shows
    // it, and FILE_B rises to 1.
    Send(f, GM_CTL_SKILL_IMAGE_MSG_SKILL, Value(SKILL_B));
    EXPECT_EQ(Refs(FILE_A), 1);
    EXPECT_EQ(Refs(FILE_B), 1);
    FrameDestroy(g);
    EXPECT_EQ(Refs(FILE_A), 0);  // released, still cached
    Send(f, GM_CTL_SKILL_IMAGE_MSG_SKILL, Value(0));
    EXPECT_EQ(Refs(FILE_B), 0);
    // The three entries are the empty-slot icon, FILE_A and FILE_B; the last two stay cached with
    // no references.
    EXPECT_EQ(cache->GetCount(), 3u);
    // The death test runs its statement in a child process, so f is still intact here and can be
    // destroyed normally.
    EXPECT_DEATH(Send(f, GM_CTL_SKILL_IMAGE_MSG_SKILL, Value(SKILLS)), "skillId < SKILLS");
    FrameDestroy(f);
    FrameDestroy(empty);
}

// Each flag message shows or removes its overlay; every overlay takes no
// mouse input and draws one model on its layer 0.
TEST_F(GmCtlSkillImageTest, FlagsShowAndRemoveTheirOverlays) {
    struct Case {
        uint32_t msgId;
        int32_t child;
    };
    const Case cases[] = {
        {GM_CTL_SKILL_IMAGE_MSG_DISABLED, GM_CTL_SKILL_IMAGE_CHILD_DISABLED},
        {GM_CTL_SKILL_IMAGE_MSG_NOT_ALLOWED, GM_CTL_SKILL_IMAGE_CHILD_NOT_ALLOWED},
        {GM_CTL_SKILL_IMAGE_MSG_SELECTED, GM_CTL_SKILL_IMAGE_CHILD_SELECTED},
        {GM_CTL_SKILL_IMAGE_MSG_HOVER, GM_CTL_SKILL_IMAGE_CHILD_HOVER},
        {GM_CTL_SKILL_IMAGE_MSG_PENDING, GM_CTL_SKILL_IMAGE_CHILD_USE_PENDING},
        {GM_CTL_SKILL_IMAGE_MSG_ACTIVE, GM_CTL_SKILL_IMAGE_CHILD_ACTIVE},
        {GM_CTL_SKILL_IMAGE_MSG_DROP_TARGET, GM_CTL_SKILL_IMAGE_CHILD_DROP_TARGET},
    };
    const FrameId f = Image(SKILL_A);
    for (const Case &c : cases) {
        // Each flag is cleared before the next row sets its own, so no two overlays compete for
        // display on the shared frame.
        Flag(f, c.msgId, true);
        ASSERT_TRUE(Has(f, c.child)) << c.msgId;
        Update();
        const FrameId child = FrameGetChild(f, c.child);
        EXPECT_EQ(Quads(child, GM_CTL_SKILL_IMAGE_EFFECT_LAYER).size(), 1u) << c.msgId;
        // Passing zero for both arguments uses the call as a read of the current mouse flags.
        EXPECT_EQ(FrameSetMouseFlags(child, 0, 0), 0u) << c.msgId;
        Flag(f, c.msgId, false);
        EXPECT_FALSE(Has(f, c.child)) << c.msgId;
    }
    // Not part of the table because this message carries no flag and so has no matching off
    // message.
    Send(f, GM_CTL_SKILL_IMAGE_MSG_CAPTURE, nullptr);  // the capture glow plays over the icon
    const FrameId glow = FrameGetChild(f, GM_CTL_SKILL_IMAGE_CHILD_CAPTURE);
    ASSERT_TRUE(glow);
    Update();
    EXPECT_NEAR(FrameGetFrameRect(glow).x1 - FrameGetFrameRect(glow).x0, 56, 0.01f);
}

TEST_F(GmCtlSkillImageTest, OneOverlayOfTheExclusiveSetShowsAndTheGlowOnlyWithoutThem) {
    const FrameId f = Image(SKILL_A);
    Flag(f, GM_CTL_SKILL_IMAGE_MSG_USABLE, true);
    EXPECT_TRUE(Has(f, GM_CTL_SKILL_IMAGE_CHILD_USABLE));
    // 1 of 2 is below the maximum, so the fill stays; it also pushes out the usable glow although
    // that flag remains set.
    const GmCtlSkillImageAdrenaline half{1, 2};
    Send(f, GM_CTL_SKILL_IMAGE_MSG_ADRENALINE, &half);
    EXPECT_TRUE(Shown(f, GM_CTL_SKILL_IMAGE_CHILD_ADRENALINE));
    EXPECT_FALSE(Has(f, GM_CTL_SKILL_IMAGE_CHILD_USABLE));
    const GmCtlSkillImageRecharge recharge{2, 4};
    Send(f, GM_CTL_SKILL_IMAGE_MSG_RECHARGE, &recharge);
    Flag(f, GM_CTL_SKILL_IMAGE_MSG_PENDING, true);
    EXPECT_TRUE(Shown(f, GM_CTL_SKILL_IMAGE_CHILD_RECHARGE));
    EXPECT_FALSE(Shown(f, GM_CTL_SKILL_IMAGE_CHILD_USE_PENDING));  // the sweep wins
    EXPECT_TRUE(Shown(f, GM_CTL_SKILL_IMAGE_CHILD_ADRENALINE));    // beside the sweep
    Flag(f, GM_CTL_SKILL_IMAGE_MSG_NOT_ALLOWED, true);
    EXPECT_TRUE(Shown(f, GM_CTL_SKILL_IMAGE_CHILD_NOT_ALLOWED));
    EXPECT_FALSE(Shown(f, GM_CTL_SKILL_IMAGE_CHILD_RECHARGE));
    EXPECT_FALSE(Shown(f, GM_CTL_SKILL_IMAGE_CHILD_ADRENALINE));
    // With the not-allowed mark and the sweep both gone, the pending flag set earlier takes effect
    // without being sent again.
    Flag(f, GM_CTL_SKILL_IMAGE_MSG_NOT_ALLOWED, false);
    Send(f, GM_CTL_SKILL_IMAGE_MSG_RECHARGE, nullptr);
    EXPECT_TRUE(Shown(f, GM_CTL_SKILL_IMAGE_CHILD_USE_PENDING));
    EXPECT_FALSE(Shown(f, GM_CTL_SKILL_IMAGE_CHILD_ADRENALINE));  // pending use hides the fill
    Flag(f, GM_CTL_SKILL_IMAGE_MSG_PENDING, false);
    // Both pairs meet current >= maximum: 0 >= 0 and 5 >= 4. Half is sent first each time so that
    // there is a fill to remove.
    for (const GmCtlSkillImageAdrenaline &a : {GmCtlSkillImageAdrenaline{0, 0}, GmCtlSkillImageAdrenaline{5, 4}}) {
        Send(f, GM_CTL_SKILL_IMAGE_MSG_ADRENALINE, &half);
        Send(f, GM_CTL_SKILL_IMAGE_MSG_ADRENALINE, &a);  // maximum 0, or full: the fill goes
        EXPECT_FALSE(Has(f, GM_CTL_SKILL_IMAGE_CHILD_ADRENALINE));
    }
    // The glow returns from the flag sent at the start of the test, which the control remembered
    // while other overlays were up.
    EXPECT_TRUE(Has(f, GM_CTL_SKILL_IMAGE_CHILD_USABLE));
    Flag(f, GM_CTL_SKILL_IMAGE_MSG_USABLE, false);
    EXPECT_FALSE(Has(f, GM_CTL_SKILL_IMAGE_CHILD_USABLE));
}

TEST_F(GmCtlSkillImageTest, TheSweepEndsItselfAndTheCountdownFollowsItsValue) {
    const FrameId f = Image(SKILL_A);
    // One second is left of four, so two ticks of 0.5 bring it exactly to 0 and the sweep removes
    // itself without a further message.
    const GmCtlSkillImageRecharge recharge{1, 4};
    Send(f, GM_CTL_SKILL_IMAGE_MSG_RECHARGE, &recharge);
    Update();
    EXPECT_EQ(Quads(FrameGetChild(f, GM_CTL_SKILL_IMAGE_CHILD_RECHARGE), 0).size(), 1u);
    Tick(0.5f);
    EXPECT_TRUE(Has(f, GM_CTL_SKILL_IMAGE_CHILD_RECHARGE));
    Tick(0.5f);
    EXPECT_FALSE(Has(f, GM_CTL_SKILL_IMAGE_CHILD_RECHARGE));
    const GmCtlSkillImageCountdown countdown{3, 10};
    Send(f, GM_CTL_SKILL_IMAGE_MSG_COUNTDOWN, &countdown);
    EXPECT_TRUE(Has(f, GM_CTL_SKILL_IMAGE_CHILD_COUNTDOWN));
    const GmCtlSkillImageCountdown over{0, 10};
    Send(f, GM_CTL_SKILL_IMAGE_MSG_COUNTDOWN, &over);
    EXPECT_FALSE(Has(f, GM_CTL_SKILL_IMAGE_CHILD_COUNTDOWN));
}

TEST_F(GmCtlSkillImageTest, TheHotKeyLabelSitsBottomRightAndKeyNoneRemovesIt) {
    const FrameId f = Image(SKILL_A);
    Send(f, GM_CTL_SKILL_IMAGE_MSG_HOT_KEY, Value(100));
    Update();
    const FrameId label = FrameGetChild(f, GM_CTL_SKILL_IMAGE_CHILD_HOT_KEY);
    ASSERT_TRUE(label);
    const FrameRect r = FrameGetFrameRect(label);
    EXPECT_NEAR(r.x1 - r.x0, 24, 0.01f);
    EXPECT_NEAR(r.y1 - r.y0, 24, 0.01f);
    // The 24 x 24 label is pinned to the image's corner at x1 and y0.
    EXPECT_NEAR(r.x1, FrameGetFrameRect(f).x1, 0.01f);
    EXPECT_NEAR(r.y0, FrameGetFrameRect(f).y0, 0.01f);
    EXPECT_EQ(Quads(label, 0).size(), 1u);
    // A key without a glyph keeps the label frame but leaves it with nothing to draw; only the
    // none key removes the frame.
    Send(f, GM_CTL_SKILL_IMAGE_MSG_HOT_KEY, Value(44));  // no glyph
    Update();
    EXPECT_TRUE(Quads(label, 0).empty());
    Send(f, GM_CTL_SKILL_IMAGE_MSG_HOT_KEY, Value(GM_CTL_SKILL_IMAGE_KEY_NONE));
    EXPECT_FALSE(Has(f, GM_CTL_SKILL_IMAGE_CHILD_HOT_KEY));
    // The bound is inclusive: 117 is accepted as the none key, and 118 is the first value to fail.
    EXPECT_DEATH(Send(f, GM_CTL_SKILL_IMAGE_MSG_HOT_KEY, Value(118)), "key <= KEYS");
}

// An icon not yet in the archive: the placeholder polls every second and
// fades out once the file is there.
TEST_F(GmCtlSkillImageTest, ThePendingFilePlaceholderWaitsForTheIconThenFades) {
    const FrameId f = Image(12);
    Update();  // the icon's paint finds no file and makes the placeholder
    // The second update lets the newly made placeholder paint its own model, which is counted
    // below.
    Update();
    const FrameId pending = FrameGetChild(f, GM_CTL_SKILL_IMAGE_CHILD_PENDING_FILE);
    ASSERT_TRUE(pending);
    EXPECT_EQ(Quads(pending, 0).size(), 1u);
    // Three polls pass with the file still absent, and the content updates between them must not
    // start the fade.
    for (int i = 0; i < 3; ++i) {
        FrameTimersAdvance(1.0f);
        FrameContentUpdate(0.5f);
        EXPECT_FLOAT_EQ(FrameGetOpacity(pending), 1.0f);
    }
    PutIcon(FILE_LATE, 0xFF00FF00);
    // This second triggers the poll that finds the file; the fade itself then runs on content
    // updates. After 0.75 s opacity is 0.5, and a further 1.0 s is enough to finish it.
    FrameTimersAdvance(1.0f);
    FrameContentUpdate(0.75f);
    EXPECT_TRUE(FrameIsValid(pending));
    EXPECT_NEAR(FrameGetOpacity(pending), 0.5f, 0.01f);
    FrameContentUpdate(1.0f);
    // The empty update and the flush let the removal of the faded child complete before it is
    // looked up again.
    FrameContentUpdate(0);
    FrameIdFlush();
    EXPECT_FALSE(Has(f, GM_CTL_SKILL_IMAGE_CHILD_PENDING_FILE));
    Update();  // the file is there now: no new placeholder
    EXPECT_FALSE(Has(f, GM_CTL_SKILL_IMAGE_CHILD_PENDING_FILE));
}

}  // namespace

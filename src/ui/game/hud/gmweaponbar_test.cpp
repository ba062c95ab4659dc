#include "ui/game/hud/gmweaponbar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "char/cli/testsupport/charclitest.h"
#include "char/cli/testsupport/charclitestwire.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frrect.h"
#include "engine/frame/testsupport/frfixture.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"
#include "item/cli/itcliapi.h"
#include "pref/prapi.h"
#include "ui/uiicon.h"

namespace {

struct GridCase {
    float w, h;
    uint32_t columns, rows;
    float cell;
};

TEST(GmWeaponBarGridTest, PicksTheNearestGridAndTheCellThatFits) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const GridCase cases[] = {
        {0, 0, 4, 1, 0},
        {0, 100, 1, 4, 0},
        {400, 100, 4, 1, 100},           // the height limits it
        {100, 100, 2, 2, 100 / 1.75f},
        {100, 400, 1, 4, 100},
        {300, 100, 4, 1, 300 / 3.25f},
        {62.5f, 100, 1, 4, 100 / 3.25f},  // 0.625 ties 0.25 and 1: fewer columns
        {250, 100, 2, 2, 100 / 1.75f},   // 2.5 ties 1 and 4
        {inf, 100, 4, 1, 0},             // no finite aspect: the empty answer
        {100, inf, 1, 4, 100},           // aspect 0: the width alone limits
        {nan, 100, 4, 1, 0},
        {inf, inf, 4, 1, 0},
    };
    for (const GridCase &c : cases) {
        uint32_t columns = 99, rows = 99;
        float cell = -1;
        GmWeaponBarGrid(FrameSize{c.w, c.h}, &columns, &rows, &cell);
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        EXPECT_EQ(columns, c.columns);
        EXPECT_EQ(rows, c.rows);
        EXPECT_NEAR(cell, c.cell, 0.005f);
    }
}

// Set frames that keep the set index they were told.
std::vector<std::pair<int32_t, uint32_t>> s_told;
int32_t SetFrameProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == GM_WEAPON_BAR_MSG_SET) {
        const auto *m = static_cast<const GmWeaponBarSetMsg *>(msg);
        s_told.emplace_back(FrameGetChildCode(hdr->frameId), m->setIndex);
        return 0;
    }
    return FrameDefProc(hdr, msg, out);
}

class GmWeaponBarNotifySlotsTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        s_told.clear();
        bar = FrameCreate(root, 0, 113, SetFrameProc, 0, u"WeaponBar");
    }
    FrameId bar = 0;
};

TEST_F(GmWeaponBarNotifySlotsTest, TellsOnlyTheSetFramesThatExistInOrder) {
    GmWeaponBarNotifySlots(bar, 2);
    EXPECT_TRUE(s_told.empty());
    FrameCreate(bar, 0, GM_WEAPON_BAR_CHILD_SET + 3, SetFrameProc, 0, u"Slot4");
    FrameCreate(bar, 0, GM_WEAPON_BAR_CHILD_SET + 1, SetFrameProc, 0, u"Slot2");
    GmWeaponBarNotifySlots(bar, 2);
    const std::vector<std::pair<int32_t, uint32_t>> want{{GM_WEAPON_BAR_CHILD_SET + 1, 2},
                                                         {GM_WEAPON_BAR_CHILD_SET + 3, 2}};
    EXPECT_EQ(s_told, want);
}

TEST(GmWeaponBarLabelTest, KeyCellsAndFadeAlpha) {
    const std::pair<uint32_t, uint32_t> cells[] = {{0x31, 0}, {0x39, 8}, {0x30, 9}, {0x60, 0}, {0x68, 8},
                                                   {0x5f, 9}, {0x20, 10}, {0x2b, 21}, {0x2c, 24}, {0x41, 24},
                                                   {0xFFFFFFFF, 24}};
    for (const auto &[key, cell] : cells)
        EXPECT_EQ(GmWeaponBarKeyCell(key), cell) << key;
    EXPECT_EQ(GmWeaponBarAlpha(0.75f), 0u);
    EXPECT_EQ(GmWeaponBarAlpha(1.0f), 255u);
    EXPECT_EQ(GmWeaponBarAlpha(0.875f), 128u);  // 127.5 rounds up
}

class GmWeaponBarTest : public CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        world = std::make_unique<CharCliTestWorld>();
        world->SetMakesViews(false);
        wire = std::make_unique<CharTestWire>();
        world->EnterControlled(7, 3);
        for (uint32_t s = 0; s < GM_WEAPON_BAR_SETS; ++s)
            PrefSetFlag(GM_WEAPON_BAR_PREF_FIRST + s, 1);
        bar = FrameCreate(parent, 0, 113, GmWeaponBarProc, 0, u"WeaponBar");
    }
    void TearDown() override {
        FrameDestroy(bar);
        for (uint32_t s = 0; s < GM_WEAPON_BAR_SETS; ++s)
            PrefSetFlag(GM_WEAPON_BAR_PREF_FIRST + s, 1);
        wire.reset();
        world.reset();
        CtlTest::TearDown();
    }
    void Hide(uint32_t set) {
        PrefSetFlag(GM_WEAPON_BAR_PREF_FIRST + set, 0);
        const uint32_t pref[2] = {GM_WEAPON_BAR_PREF_FIRST + set, 0};
        FrameBroadcastMsg(GM_WEAPON_BAR_MSG_PREF, pref, nullptr);
    }
    void Answer(uint32_t set) {
        const GmWeaponBarSetMsg m{0, set};
        FrameBroadcastMsg(GM_WEAPON_BAR_MSG_SET, &m, nullptr);
    }
    FrameId Slot(uint32_t set) const { return FrameGetChild(bar, GM_WEAPON_BAR_CHILD_SET + int32_t(set)); }
    // The game messages sent since the last call, as words (id first).
    std::vector<std::vector<uint32_t>> Sent() {
        std::vector<std::vector<uint32_t>> all;
        for (const CharTestWire::Message &m : wire->Received()) {
            std::vector<uint32_t> w(m.record.size() / 4);
            std::memcpy(w.data(), m.record.data(), w.size() * 4);
            all.push_back(w);
        }
        std::vector<std::vector<uint32_t>> fresh(all.begin() + long(std::min(all.size(), seen)), all.end());
        seen = all.size();
        return fresh;
    }
    std::unique_ptr<CharCliTestWorld> world;
    std::unique_ptr<CharTestWire> wire;
    size_t seen = 0;
    FrameId bar = 0;
};

TEST_F(GmWeaponBarTest, LaysTheSlotsInTheGridOfItsShape) {
    struct Case {
        float w, h;
        float x[4], y[4];  // bottom-left of each slot
    } cases[] = {
        {400, 100, {0, 75, 150, 225}, {0, 0, 0, 0}},
        {100, 400, {0, 0, 0, 0}, {300, 225, 150, 75}},
    };
    for (const Case &c : cases) {
        FrameSetRect(bar, {0, 0}, {c.w, c.h});
        FrameLayoutUpdate();
        for (uint32_t s = 0; s < GM_WEAPON_BAR_SETS; ++s) {
            const FrameRect r = FrameGetFrameRect(Slot(s));
            EXPECT_NEAR(r.x0, c.x[s], 0.01f) << c.w << " slot " << s;
            EXPECT_NEAR(r.y0, c.y[s], 0.01f) << c.w << " slot " << s;
            EXPECT_NEAR(r.x1 - r.x0, 100, 0.01f);
        }
    }
    // Square: 2 x 2, the first row at the top.
    FrameSetRect(bar, {0, 0}, {175, 175});
    FrameLayoutUpdate();
    EXPECT_NEAR(FrameGetFrameRect(Slot(1)).x0, 75, 0.01f);
    EXPECT_NEAR(FrameGetFrameRect(Slot(0)).y0, 75, 0.01f);
    EXPECT_NEAR(FrameGetFrameRect(Slot(2)).y0, 0, 0.01f);
}

TEST_F(GmWeaponBarTest, SwitchingWaitsForTheServerAndCyclingSkipsHiddenSets) {
    Hide(2);
    Hide(3);
    EXPECT_FALSE(Slot(2));
    EXPECT_TRUE(Slot(1));
    EXPECT_EQ(GmWeaponBarNextShownSet(1, true), 0u);
    EXPECT_EQ(GmWeaponBarNextShownSet(0, false), 1u);

    Sent();
    FrameSendMsg(bar, GM_WEAPON_BAR_MSG_USE, FrameMsgFromValue(1), nullptr);
    EXPECT_EQ(GmWeaponBarGetPending(bar), 1);
    FrameSendMsg(bar, GM_WEAPON_BAR_MSG_USE, FrameMsgFromValue(0), nullptr);  // ignored while pending
    EXPECT_EQ(GmWeaponBarGetPending(bar), 1);
    EXPECT_EQ(Sent(), (std::vector<std::vector<uint32_t>>{{57, 1}}));
    Answer(1);
    EXPECT_EQ(GmWeaponBarGetPending(bar), -1);
    EXPECT_EQ(GmWeaponBarGetCurrent(bar), 1u);

    FrameSendMsg(bar, GM_WEAPON_BAR_MSG_CYCLE, FrameMsgFromValue(1), nullptr);
    EXPECT_EQ(GmWeaponBarGetPending(bar), 0);
    EXPECT_EQ(Sent(), (std::vector<std::vector<uint32_t>>{{57, 0}}));
    FrameBroadcastMsg(GM_WEAPON_BAR_MSG_REFUSED, nullptr, nullptr);
    EXPECT_EQ(GmWeaponBarGetPending(bar), -1);
    EXPECT_EQ(GmWeaponBarGetCurrent(bar), 1u);
    // Hidden sets and the current one send nothing.
    FrameSendMsg(bar, GM_WEAPON_BAR_MSG_USE, FrameMsgFromValue(3), nullptr);
    FrameSendMsg(bar, GM_WEAPON_BAR_MSG_USE, FrameMsgFromValue(1), nullptr);
    EXPECT_EQ(GmWeaponBarGetPending(bar), -1);
    EXPECT_EQ(Sent(), (std::vector<std::vector<uint32_t>>{}));
}

// What a material draws: per layer its texture, flags and texture
// transform slot, and the material's flags and sort.
struct MaterialLayers {
    std::vector<uint32_t> textures, flags;
    std::vector<int32_t> transforms;
    uint32_t materialFlags = 0, sort = 0;
};

MaterialLayers LayersOf(CIGrMaterial *material) {
    MaterialLayers out;
    GrMaterialDrawInfo info{};
    GrMaterialGetDrawInfo(material, &info);
    out.materialFlags = info.materialFlags;
    out.sort = info.sortOrder;
    uint32_t count = 0;
    const uint32_t *ids = nullptr;
    GrTextureSetGetLayers(info.textureSetId, &count, &ids);
    // The texture stages of every pass, in drawing order, asked for as a
    // driver does: each pass after the earlier ones as they were answered.
    uint32_t last = 0, done[8] = {};
    for (uint32_t pass = 0; pass < 8 && !last; ++pass) {
        uint32_t counts[8];
        for (uint32_t p = 0; p < 8; ++p)
            counts[p] = p < pass ? done[p] : 8;
        DdiStageDef stages[16] = {};
        uint32_t shaderFlags = 0;
        GrShaderGetPass(info.shaderId, pass, counts, stages, &shaderFlags, &last);
        done[pass] = counts[pass];
        for (uint32_t i = 0; i < counts[pass]; ++i) {
            const int32_t layer = stages[i].layer;
            if (layer < 0)
                continue;
            out.textures.push_back(uint32_t(layer) < count ? ids[layer] : 0);
            out.flags.push_back(stages[i].texFlags & 0xFFFF);
            out.transforms.push_back(stages[i].texTransform);
        }
    }
    return out;
}

// Where a texture transform takes the texture coordinates (u, v).
std::pair<float, float> Map(const GrMatrix &m, float u, float v) {
    return {m.m[0][0] * u + m.m[0][1] * v + m.m[0][3], m.m[1][0] * u + m.m[1][1] * v + m.m[1][3]};
}

class GmWeaponBarModelTest : public GmWeaponBarTest {
protected:
    void SetUp() override {
        GmWeaponBarTest::SetUp();
        ASSERT_TRUE(ItemCliOnBasic(ItemCliBasic{SWORD, 0x5201, 2, 0, 0, 0, 0, 0, 1}));
        ASSERT_TRUE(ItemCliOnBasic(ItemCliBasic{SHIELD, 0x5202, 24, 0, 0, 0, 0, 0, 1}));
    }
    void TearDown() override {
        UiIconCacheEmpty(UiIconGetCache(UI_ICON_KIND_ITEMS));
        GmWeaponBarTest::TearDown();
    }
    static uint32_t IconId(uint32_t item) {
        HGrTexture icon = UiIconGetItemTexture(item);
        const uint32_t id = GrTextureGetId(icon);
        GrTextureClose(icon);
        return id;
    }
    static constexpr uint32_t SWORD = 21, SHIELD = 22;
};

TEST_F(GmWeaponBarModelTest, TheSetMaterialHoldsTheIconsOfTheSetsItems) {
    constexpr uint32_t FLAGS = 0x980, FLAGS_RIM = 0x99a;
    const uint32_t sword = IconId(SWORD), shield = IconId(SHIELD);
    ASSERT_NE(sword, shield);
    struct Case {
        uint32_t first, second;
        std::vector<uint32_t> icons;  // after the two background layers, in drawing order
    } cases[] = {
        {SWORD, SHIELD, {shield, sword}},  // the first item is drawn over the second
        {SWORD, 0, {sword}},
        {0, SHIELD, {shield}},
        {0, 0, {}},
    };
    uint32_t background = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << ", " << c.second);
        HGrMaterial material = GmWeaponBarSetMaterial(c.first, c.second);
        ASSERT_NE(material, nullptr);
        const MaterialLayers layers = LayersOf(IGrMaterialFromHandle(material));
        ASSERT_EQ(layers.textures.size(), 2 + c.icons.size());
        if (!background)
            background = layers.textures[0];
        EXPECT_EQ(layers.textures[0], background);
        EXPECT_EQ(layers.textures[1], background);
        EXPECT_EQ(std::vector<uint32_t>(layers.textures.begin() + 2, layers.textures.end()), c.icons);
        std::vector<uint32_t> flags{FLAGS, FLAGS_RIM};
        std::vector<int32_t> transforms{int32_t(GM_WEAPON_BAR_TEX_WELL), int32_t(GM_WEAPON_BAR_TEX_RIM)};
        for (size_t i = 0; i < c.icons.size(); ++i) {
            flags.push_back(FLAGS);
            transforms.push_back(int32_t(GM_WEAPON_BAR_TEX_ITEMS));
        }
        EXPECT_EQ(layers.flags, flags);
        EXPECT_EQ(layers.transforms, transforms);
        EXPECT_EQ(layers.materialFlags, 0x3e0u);
        EXPECT_EQ(layers.sort, 11u);
        GrMaterialClose(material);
    }
    EXPECT_NE(background, 0u);
    EXPECT_NE(background, sword);

    // The model: the set quad and the label quad, whose transforms show the
    // background's left half, its right half, the label's cell and the icons
    // shifted right.
    HGrMaterial material = GmWeaponBarSetMaterial(SWORD, SHIELD);
    HGrModel model = GmWeaponBarCreateModel(material, 12);
    GrMaterialClose(material);
    ASSERT_NE(model, nullptr);
    CIGrModel *m = IGrModelFromHandle(model);
    ASSERT_EQ(m->m_submodel.size(), 2u);
    EXPECT_EQ(LayersOf(m->m_submodel[0].material).textures.size(), 4u);
    const MaterialLayers label = LayersOf(m->m_submodel[1].material);
    EXPECT_EQ(label.flags, (std::vector<uint32_t>{FLAGS}));
    EXPECT_EQ(label.transforms, (std::vector<int32_t>{int32_t(GM_WEAPON_BAR_TEX_LABEL)}));
    EXPECT_EQ(label.materialFlags, 0x3e0u);
    EXPECT_EQ(label.sort, 15u);
    EXPECT_EQ(m->m_category, GM_WEAPON_BAR_CATEGORY);
    uint32_t count = 0;
    const GrMatrix *tex = nullptr;
    IGrModelGetTextureTransforms(m, &count, &tex);
    ASSERT_EQ(count, 4u);
    const struct {
        uint32_t slot;
        float u, v, wantU, wantV;
    } maps[] = {
        {GM_WEAPON_BAR_TEX_WELL, 1, 1, 0.5f, 1},
        {GM_WEAPON_BAR_TEX_WELL, 0, 0, 0, 0},
        {GM_WEAPON_BAR_TEX_RIM, 0, 0, 0.5f, 0},
        {GM_WEAPON_BAR_TEX_RIM, 1, 1, 1, 1},
        {GM_WEAPON_BAR_TEX_ITEMS, 0, 0, -0.09375f, 0},
        {GM_WEAPON_BAR_TEX_ITEMS, 1, 1, 0.90625f, 1},
        // Cell 12: column 2, row 2 of 24-texel cells, a texel inside.
        {GM_WEAPON_BAR_TEX_LABEL, 0, 0, (48 + 0.9375f) / 128, (48 + 0.9375f) / 128},
        {GM_WEAPON_BAR_TEX_LABEL, 1, 1, (72 + 0.9375f) / 128, (72 + 0.9375f) / 128},
    };
    for (const auto &c : maps) {
        const auto [u, v] = Map(tex[c.slot], c.u, c.v);
        EXPECT_NEAR(u, c.wantU, 1e-5f) << "slot " << c.slot << " at " << c.u;
        EXPECT_NEAR(v, c.wantV, 1e-5f) << "slot " << c.slot << " at " << c.v;
    }
    HandleClose(HandleToRec(model));
}

TEST_F(GmWeaponBarModelTest, PaintingPlacesAndFadesTheModel) {
    FrameSetRect(bar, {0, 0}, {400, 100});
    Update();
    const HGrModel active = GmWeaponBarSlotModel(Slot(0)), other = GmWeaponBarSlotModel(Slot(1));
    ASSERT_NE(active, nullptr);
    ASSERT_NE(other, nullptr);
    // The active set full size and opaque; the others at three quarters,
    // centred, and clear.
    const struct {
        HGrModel model;
        float scale, at;
        uint32_t alpha;
    } cases[] = {{active, 100.0f / 52, 0, 255}, {other, 75.0f / 52, 12.5f, 0}};
    for (const auto &c : cases) {
        CIGrModel *m = IGrModelFromHandle(c.model);
        for (const GrSubmodel &sub : m->m_submodel)
            EXPECT_EQ(sub.color >> 24, c.alpha);
        const GrMatrix *world = IGrModelGetWorldTransform(m, 0);
        EXPECT_NEAR(world->m[0][0], c.scale, 1e-4f);
        EXPECT_NEAR(world->m[0][3], c.at, 1e-4f);
        EXPECT_NEAR(world->m[1][3], c.at, 1e-4f);
    }
    FrameInvalidate(Slot(0));
    Update();
    EXPECT_EQ(GmWeaponBarSlotModel(Slot(0)), active);
    FrameSetRect(bar, {0, 0}, {200, 50});
    Update();
    const HGrModel resized = GmWeaponBarSlotModel(Slot(0));
    ASSERT_NE(resized, nullptr);
    EXPECT_NEAR(IGrModelGetWorldTransform(IGrModelFromHandle(resized), 0)->m[0][0], 50.0f / 52, 1e-4f);
}

}  // namespace

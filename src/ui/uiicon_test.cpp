/*
 * Tests the icon caches and the composed skill images against art drawn in known colours, so that
 * a texel tells which layer it came from. The fixture writes that art and the skill records,
 * builds image lists and reads composed images back as 56 x 56 texels. It also takes the count of
 * live textures after setup and expects the same count after shutdown, so a reference left open by
 * the icon code or by a test fails that test. The cases cover eviction, forgetting, variant keys,
 * overlays, shutdown and the holders of the overlays, the last with a real game view.
 */
#include "ui/uiicon.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "composite/testsupport/cpstestclass.h"
#include "composite/testsupport/cpstesticons.h"
#include "composite/testsupport/cpstestparts.h"
#include "const/constitempvp.h"
#include "const/constskill.h"
#include "engine/frame/testsupport/frfixture.h"
#include "engine/gr/grtex2d.h"
#include "ui/game/gmcontext.h"
#include "ui/game/view/gmview.h"
#include "ui/uiservices.h"

namespace {

// Transparent, so the icon shows through wherever an overlay has this texel.
constexpr uint32_t CLEAR = 0x00000000;
// Colours a DXT page stores exactly.
constexpr uint32_t RED = 0xFFFF0000, BLUE = 0xFF0000FF, GREEN = 0xFF00FF00;
// Each overlay has a colour of its own, which makes the topmost layer at a sampled point
// recognisable.
constexpr uint32_t FRAME = 0xFFFFFF00, EMPTY = 0xFF808080, ELITE = 0xFFFF00FF;
constexpr uint32_t MARK_3 = 0xFF00FFFF, MARK_4 = 0xFFFFFFFF;
constexpr uint32_t PLACEHOLDER = 0xFF00FF00;

// Where each overlay of the test art draws within its 56 x 56 image: the
// frame a 4-texel rim, marks 8 x 8 squares at these corners.
constexpr uint32_t ELITE_SPOT[2] = {8, 8}, MARK_3_SPOT[2] = {20, 8}, MARK_4_SPOT[2] = {36, 8};
// At adds 4 to each coordinate, so this samples (32, 40), which lies outside the rim and below the
// three squares.
constexpr uint32_t CENTRE[2] = {28, 36};
// Sampled without an offset: x = 1 is inside the 4-texel rim.
constexpr uint32_t RIM[2] = {1, 30};

constexpr uint32_t SKILL_PLAIN = 10, SKILL_ELITE = 11, SKILL_NO_ICON = 12;
constexpr uint32_t FILE_SKILL_PLAIN = 0x9010, FILE_SKILL_ELITE = 0x9011, FILE_PICTURE = 0x9100;
// Gives each item a file of its own: item 55 uses 0x5037.
constexpr uint32_t FILE_ITEM_ICON = 0x5000;  // + item id

// Half-open on both axes: the spot {8, 8} covers 8 to 15.
bool InSpot(uint32_t x, uint32_t y, const uint32_t spot[2]) {
    return x >= spot[0] && x < spot[0] + 8 && y >= spot[1] && y < spot[1] + 8;
}

// The 256 x 128 overlay art: images of 56 x 56 four to a row.
uint32_t OverlayTexel(uint32_t x, uint32_t y) {
    // The images fill 224 x 112 texels; the strip to the right and below belongs to none of them.
    if (x >= 4 * UI_ICON_SIZE || y >= 2 * UI_ICON_SIZE)
        return CLEAR;
    // Texel (36, 64) is column 0, row 1, so image 0 + 4 * 1 = 4, at local position (36, 8): the
    // corner of the MARK_4 square.
    const uint32_t image = x / UI_ICON_SIZE + 4 * (y / UI_ICON_SIZE);
    const uint32_t lx = x % UI_ICON_SIZE, ly = y % UI_ICON_SIZE;
    switch (image) {
    case 0:
        // Rim texels are 0 to 3 and 52 to 55 on either axis.
        return lx < 4 || ly < 4 || lx >= UI_ICON_SIZE - 4 || ly >= UI_ICON_SIZE - 4 ? FRAME : CLEAR;
    case 1:
        return EMPTY;
    case 2:
        return InSpot(lx, ly, ELITE_SPOT) ? ELITE : CLEAR;
    case 3:
        return InSpot(lx, ly, MARK_3_SPOT) ? MARK_3 : CLEAR;
    case 4:
        return InSpot(lx, ly, MARK_4_SPOT) ? MARK_4 : CLEAR;
    default:
        return CLEAR;
    }
}

// Sized 64 x 64 like the skill icons, so the 4-texel inset still leaves a full 56 x 56 image.
void PutSolid(uint32_t fileId, uint32_t argb) {
    CpsTestPutImage(fileId, 64, 64, [argb](uint32_t, uint32_t) { return argb; });
}

class UiIconTest : public CpsClassTest {
protected:
    // The baseline is taken after the base class has set up, so textures made there don't count as
    // leaks.
    void SetUp() override {
        CpsClassTest::SetUp();
        GrTextureLimitModifications(false);
        m_baseline = GrTextureGetLiveCount();
    }
    // Icons and lists are released before the count is compared, and the comparison comes before
    // the base class tears down, because the baseline includes what that class made.
    void TearDown() override {
        UiIconShutdown();
        for (HFrameImageList list : m_lists)
            FrameImageListClose(list);
        CpsTestSettleTextures();
        EXPECT_EQ(GrTextureGetLiveCount(), m_baseline);
        GrTextureLimitModifications(true);
        CpsClassTest::TearDown();
    }
    // Must run before a test asks for skill icons or overlays, as the makers read these files and
    // records.
    void PutSkillArt() {
        CpsTestPutImage(UI_ICON_ART_SKILL_OVERLAYS, 256, 128, OverlayTexel);
        PutSolid(UI_ICON_ART_PLACEHOLDER, PLACEHOLDER);
        PutSolid(FILE_SKILL_PLAIN, RED);
        PutSolid(FILE_SKILL_ELITE, BLUE);
        m_chars->Skill(SKILL_PLAIN).iconFileId = FILE_SKILL_PLAIN;
        m_chars->Skill(SKILL_ELITE).iconFileId = FILE_SKILL_ELITE;
        m_chars->Skill(SKILL_ELITE).flags = SKILLFLAG_ELITE;
        m_chars->Skill(SKILL_NO_ICON).iconFileId = 0;
    }
    // An item whose icon is a model file's interface image of one colour.
    void PutIconItem(uint32_t itemId, uint32_t argb) {
        // One colour over the whole image, so a test can sample it at any texel.
        CpsTestPutIconModel(FILE_ITEM_ICON + itemId, CpsTestIconImage(8, argb), {});
        PutItem(itemId, 2, FILE_ITEM_ICON + itemId);
    }
    // The fixture owns the list and closes it in TearDown; tests must not close it.
    HFrameImageList SkillList() {
        m_lists.push_back(UiIconCreateImageList(1, UI_ICON_LIST_SKILLS));
        return m_lists.back();
    }
    // The image as the list composes its layers, once every file is read.
    static std::vector<uint32_t> Composed(HFrameImageList list, uint32_t index) {
        // Settles twice: here so that the icon and overlay files are read before the layers are
        // composed, and again below before the composed texture is read back.
        EXPECT_TRUE(CpsTestSettleTextures());
        FrameTexPoint dims, pos;
        HGrTexture texture = FrameImageListCreateTexture(list, index, &dims, &pos);
        EXPECT_TRUE(CpsTestSettleTextures());
        uint32_t size[2];
        const std::vector<uint32_t> texels = CpsTestReadTexture(texture, size);
        GrTextureClose(texture);
        // The image lies at the top left of a texture of power-of-two sides.
        EXPECT_FLOAT_EQ(pos.u * float(size[0]), 0.5f);
        // Both values are measured from texel centres: the first centre is at 0.5, and from the
        // first to the last of 56 texels is 55.
        EXPECT_FLOAT_EQ(dims.u * float(size[0]), float(UI_ICON_SIZE - 1));
        // A texture too small for the image yields an empty vector, which callers notice by its
        // size, instead of a copy past the end.
        if (texels.size() < size_t(size[0]) * UI_ICON_SIZE || size[0] < UI_ICON_SIZE)
            return {};
        std::vector<uint32_t> image;
        // Rows are size[0] texels wide, so only the first 56 of each are kept. In a texture 64
        // wide, row 2 starts at texel 128.
        for (uint32_t y = 0; y < UI_ICON_SIZE; ++y)
            image.insert(image.end(), texels.begin() + y * size[0], texels.begin() + y * size[0] + UI_ICON_SIZE);
        return image;
    }
    // The default offset of 4 moves from the corner of an 8 x 8 square to its middle, away from
    // neighbouring texels. MARK_3_SPOT {20, 8} reads (24, 12), index 12 * 56 + 24 = 696. An index
    // past the end gives a value that is none of the test colours.
    static uint32_t At(const std::vector<uint32_t> &texels, const uint32_t xy[2], uint32_t dx = 4, uint32_t dy = 4) {
        const size_t i = size_t(xy[1] + dy) * UI_ICON_SIZE + xy[0] + dx;
        return i < texels.size() ? texels[i] : 0xDEADBEEF;
    }
    // Reads a texture directly, so the row width is the texture's own and not 56.
    static uint32_t Pixel(HGrTexture texture, uint32_t x, uint32_t y) {
        EXPECT_TRUE(CpsTestSettleTextures());
        uint32_t size[2];
        const std::vector<uint32_t> texels = CpsTestReadTexture(texture, size);
        const size_t i = size_t(y) * size[0] + x;
        return i < texels.size() ? texels[i] : 0xDEADBEEF;
    }

    // TheGameViewMakesTheOverlaysAndShutsTheIconsDown takes it again after a first view has come
    // and gone.
    uint32_t m_baseline = 0;
    std::vector<HFrameImageList> m_lists;
};

TEST_F(UiIconTest, TheLeastRecentlyUsedItemIconMakesRoomAndComesBackAsANewTexture) {
    UiIconCache *items = UiIconGetCache(UI_ICON_KIND_ITEMS);
    // Item 1 alone is red, so its icon can be told from the others when it is made a second time.
    for (uint32_t item = 1; item <= UI_ICON_ITEMS_MAX + 1; ++item)
        PutIconItem(item, item == 1 ? RED : GREEN);
    for (uint32_t item = 1; item <= UI_ICON_ITEMS_MAX + 1; ++item) {
        HGrTexture icon = UiIconGetItemTexture(item);
        ASSERT_NE(icon, nullptr);
        // Compares ids and not handles, because the getter returns a duplicate of the cache's
        // handle.
        EXPECT_EQ(GrTextureGetId(icon), GrTextureGetId(UiIconCachePeek(items, item)));
        // Closed at once, so that the live count below sees only the references of the cache.
        GrTextureClose(icon);
    }
    // The 55th evicted the first, whose texture went with it.
    EXPECT_EQ(items->count, UI_ICON_ITEMS_MAX);
    EXPECT_EQ(UiIconCachePeek(items, 1), nullptr);
    EXPECT_EQ(GrTextureGetLiveCount(), m_baseline + UI_ICON_ITEMS_MAX);
    // A hit makes item 2 the most recent; item 1 asked again is made anew and
    // takes the place of item 3, now the least recently used.
    const HGrTexture second = UiIconCachePeek(items, 2);
    // Peek above left the order at 2, 3, ... 55; this hit turns it into 3, ... 55, 2. Both handles
    // are the cache's own, so they can be compared directly.
    EXPECT_EQ(UiIconCacheGet(items, 2), second);
    HGrTexture first = UiIconGetItemTexture(1);
    EXPECT_EQ(Pixel(first, 3, 3), RED);
    GrTextureClose(first);
    EXPECT_NE(UiIconCachePeek(items, 1), nullptr);
    EXPECT_EQ(UiIconCachePeek(items, 2), second);
    EXPECT_EQ(UiIconCachePeek(items, 3), nullptr);
    EXPECT_EQ(items->count, UI_ICON_ITEMS_MAX);
    EXPECT_EQ(GrTextureGetLiveCount(), m_baseline + UI_ICON_ITEMS_MAX);
}

TEST_F(UiIconTest, ForgettingAnItemDropsItsIconAndTellsTheWindowsUnlessQuiet) {
    UiIconCache *items = UiIconGetCache(UI_ICON_KIND_ITEMS);
    PutIconItem(1, RED);
    PutIconItem(2, GREEN);
    GrTextureClose(UiIconGetItemTexture(1));
    GrTextureClose(UiIconGetItemTexture(2));
    FrameTestRecorder recorder({UI_MSG_ICON_FORGET}, 4);
    UiIconForgetItem(1);
    UiIconForgetItemQuiet(2);
    UiIconForgetItem(7);  // not cached: still told
    // Both forms drop the entry; they differ only in the message.
    EXPECT_EQ(items->count, 0u);
    // Items 1 and 7 are told, item 2 is not.
    ASSERT_EQ(recorder.notices.size(), 2u);
    // The payload is the 32-bit item id, lowest byte first.
    EXPECT_EQ(recorder.notices[0].bytes, (std::vector<uint8_t>{1, 0, 0, 0}));
    EXPECT_EQ(recorder.notices[1].bytes, (std::vector<uint8_t>{7, 0, 0, 0}));
    EXPECT_EQ(GrTextureGetLiveCount(), m_baseline);
}

TEST_F(UiIconTest, PvpVariantsAndUnlocksAreSeparateEntries) {
    const uint32_t icon = 0xFFFF00FF;  // exact in DXT3
    // Both PvP records need art, since the test asks for indexes 6 and 7.
    for (uint32_t index : {6u, 7u})
        CpsTestPutIconModel(ConstItemPvpGet(index).fileId, CpsTestIconImage(64, icon), CpsTestIconImage(64, MARK_4));
    CpsTestPutIconModel(ConstItemPvpGetUnlock(5).fileId, CpsTestIconImage(8, GREEN), {});
    UiIconCache *pvp = UiIconGetCache(UI_ICON_KIND_PVP_ITEMS);
    HGrTexture plain = UiIconGetPvpItemTexture(7, 0);
    HGrTexture dyed = UiIconGetPvpItemTexture(7, 3);
    // 6 x 340 + 340 and 7 x 340 + 0 name different icons.
    HGrTexture other = UiIconGetPvpItemTexture(6, ITEM_PVP_ITEM_COUNT);
    // The keys are 0x700000000, 0x700000003 and 0x600000154, with 340 = 0x154. A key built as
    // index * 340 + variant would give 2380 for both the first and the third, and leave two
    // entries.
    EXPECT_EQ(pvp->count, 3u);
    EXPECT_EQ(Pixel(plain, 32, 32), icon);
    EXPECT_NE(Pixel(dyed, 32, 32), icon);  // the dye's colour where the mask is opaque
    // Variant 0 is still looked up as a variant: the plain key 7 would be a different 64-bit
    // value.
    EXPECT_EQ(GrTextureGetId(UiIconCachePeekVariant(pvp, 7, 0)), GrTextureGetId(plain));
    EXPECT_EQ(GrTextureGetId(UiIconCachePeekVariant(pvp, 6, ITEM_PVP_ITEM_COUNT)), GrTextureGetId(other));
    HGrTexture unlock = UiIconGetUnlockTexture(5);
    EXPECT_EQ(Pixel(unlock, 2, 2), GREEN);
    // The unlock went to the cache of its own kind.
    EXPECT_EQ(UiIconGetCache(UI_ICON_KIND_UNLOCKS)->count, 1u);
    for (HGrTexture t : {plain, dyed, other, unlock})
        GrTextureClose(t);
}

TEST_F(UiIconTest, KeyZeroIsACallerError) {
    // EXPECT_DEATH runs the statement in a child process, so the assertion ends only the child.
    // The first three messages name the getter's own parameter, which shows that it checks before
    // the cache does; the last is the cache's check.
    EXPECT_DEATH(UiIconGetItemTexture(0), "itemId");
    EXPECT_DEATH(UiIconGetPvpItemTexture(0, 1), "pvpIndex");
    EXPECT_DEATH(UiIconGetUnlockTexture(0), "unlockIndex");
    EXPECT_DEATH(UiIconCacheGet(UiIconGetCache(UI_ICON_KIND_SKILLS), 0), "id");
}

TEST_F(UiIconTest, ASkillAskedTwiceIsOneEntryAndOneTexture) {
    PutSkillArt();
    UiIconCache *skills = UiIconGetCache(UI_ICON_KIND_SKILLS);
    // Asked before the overlays exist: the cache doesn't depend on them, only the painting does.
    const HGrTexture once = UiIconCacheGet(skills, SKILL_PLAIN);
    EXPECT_EQ(UiIconCacheGet(skills, SKILL_PLAIN), once);
    EXPECT_EQ(skills->count, 1u);
    UiIconCreateSkillOverlays();
    HFrameImageList list = SkillList();
    const uint32_t index = FrameImageListAllocIndex(list);
    UiIconSetSkillImage(list, index, SKILL_PLAIN, 0);
    // Paints the same image again. Desaturation works on a composed copy, so the cached texture
    // must still be the same one afterwards.
    UiIconSetSkillImage(list, index, SKILL_PLAIN, UI_ICON_DESATURATE);
    EXPECT_EQ(skills->count, 1u);
    EXPECT_EQ(UiIconCachePeek(skills, SKILL_PLAIN), once);
}

TEST_F(UiIconTest, ASkillImageIsTheIconUnderItsOverlays) {
    PutSkillArt();
    UiIconCreateSkillOverlays();
    // The same five values as DESATURATED in uiicon.cpp; the two must change together.
    const float values[5] = {0.0f, 1.0f, 0.0f, 0.25f, 1.0f};
    const uint32_t greyRed = CpsTestAdjusted(RED, values);
    // Expected colours at four points of the image. The spots of overlays that were not asked for
    // must show the icon, which proves that nothing extra was blended; the placeholder over an
    // elite skill shows no elite border for that reason.
    struct Case {
        const char *name;
        uint32_t skill, flags;
        uint32_t centre, eliteSpot, mark3Spot, mark4Spot;
    } const cases[] = {
        {"plain skill", SKILL_PLAIN, 0, RED, RED, RED, RED},
        {"elite skill", SKILL_ELITE, 0, BLUE, ELITE, BLUE, BLUE},
        {"marks", SKILL_PLAIN, UI_ICON_MARK_3 | UI_ICON_MARK_4, RED, RED, MARK_3, MARK_4},
        {"empty slot", 0, 0, EMPTY, EMPTY, EMPTY, EMPTY},
        {"placeholder over a skill", SKILL_ELITE, UI_ICON_PLACEHOLDER, PLACEHOLDER, PLACEHOLDER, PLACEHOLDER,
         PLACEHOLDER},
        {"placeholder without a skill", 0, UI_ICON_PLACEHOLDER, PLACEHOLDER, PLACEHOLDER, PLACEHOLDER, PLACEHOLDER},
        {"desaturated", SKILL_PLAIN, UI_ICON_DESATURATE, greyRed, greyRed, greyRed, greyRed},
        // A record without an icon file shows the placeholder rather than ending the client.
        {"skill without an icon", SKILL_NO_ICON, 0, PLACEHOLDER, PLACEHOLDER, PLACEHOLDER, PLACEHOLDER},
    };
    HFrameImageList list = SkillList();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new image for each case, so no overlay of an earlier case can show through.
        const uint32_t index = FrameImageListAllocIndex(list);
        UiIconSetSkillImage(list, index, c.skill, c.flags);
        const std::vector<uint32_t> texels = Composed(list, index);
        ASSERT_EQ(texels.size(), size_t(UI_ICON_SIZE) * UI_ICON_SIZE);
        const std::pair<const uint32_t *, uint32_t> spots[] = {
            {CENTRE, c.centre}, {ELITE_SPOT, c.eliteSpot}, {MARK_3_SPOT, c.mark3Spot}, {MARK_4_SPOT, c.mark4Spot}};
        for (const auto &[spot, want] : spots) {
            const uint32_t got = At(texels, spot);
            // The icon layer is compressed: each channel within 8.
            for (uint32_t shift : {0u, 8u, 16u, 24u})
                EXPECT_NEAR(int(got >> shift & 0xFF), int(want >> shift & 0xFF), 8)
                    << std::hex << got << " for " << want << " at " << std::dec << spot[0] << "," << spot[1];
        }
        // The frame keeps its colour, also over a desaturated icon.
        EXPECT_EQ(At(texels, RIM, 0, 0), c.skill || (c.flags & UI_ICON_PLACEHOLDER) ? FRAME : EMPTY);
    }
    // Without this an adjustment that changed nothing would still pass the desaturated case, since
    // both sides would be plain red.
    EXPECT_NE(greyRed & 0xFFFFFF, RED & 0xFFFFFF);
    // Written by MakeSkill when the last case asked for the skill whose icon file is 0.
    EXPECT_TRUE(LoggedLine("Skill 12 has no icon file"));
}

TEST_F(UiIconTest, AnImageFromAFileWearsTheFrame) {
    PutSkillArt();
    PutSolid(FILE_PICTURE, BLUE);
    UiIconCreateSkillOverlays();
    HFrameImageList list = SkillList();
    const uint32_t index = FrameImageListAllocIndex(list);
    char16_t path[3];
    UiIconSetImageFromFile(list, index, UiArtPath(FILE_PICTURE, path));
    const std::vector<uint32_t> texels = Composed(list, index);
    // Exact despite the compressed layer, because blue is one of the colours it stores without
    // loss.
    EXPECT_EQ(At(texels, CENTRE), BLUE);
    EXPECT_EQ(At(texels, RIM, 0, 0), FRAME);
    // The brackets are escaped because the expected text is a regular expression, where they would
    // form a character class.
    EXPECT_DEATH(UiIconSetImageFromFile(list, index, u""), "filename && filename\\[0\\]");
}

TEST_F(UiIconTest, ShutdownReleasesOverlaysPlaceholderAndEveryCache) {
    PutSkillArt();
    PutIconItem(1, RED);
    UiIconCreateSkillOverlays();
    UiIconCreateSkillOverlays();  // a second holder: shutdown ends both
    HFrameImageList list = SkillList();
    // The placeholder flag wins over the skill, so this makes the placeholder texture and leaves
    // the skill cache alone; the next line is what fills that cache.
    UiIconSetSkillImage(list, FrameImageListAllocIndex(list), SKILL_PLAIN, UI_ICON_PLACEHOLDER);
    UiIconSetSkillImage(list, FrameImageListAllocIndex(list), SKILL_ELITE, 0);
    GrTextureClose(UiIconGetItemTexture(1));
    UiIconShutdown();
    // The PvP and unlock caches were never used here, so the loop also covers emptying a cache
    // that has no entries.
    for (uint32_t kind = 0; kind < UI_ICON_KINDS; ++kind)
        EXPECT_EQ(UiIconGetCache(UiIconKind(kind))->count, 0u) << kind;
    // The overlays can be made again (the next game view).
    UiIconCreateSkillOverlays();
}

// The game view holds the overlays while it lives and empties the caches
// when it goes.
// Another holder (character creation) keeps them through the view's end.
TEST_F(UiIconTest, TheGameViewMakesTheOverlaysAndShutsTheIconsDown) {
    PutSkillArt();
    PutIconItem(1, RED);
    UiIconCache *skills = UiIconGetCache(UI_ICON_KIND_SKILLS);
    FrameTestRecorder root({});
    GmContextCreate();  // the game view keeps its records in the game-UI context
    // The HUD's controls keep their classes' materials while any frame
    // lives: they are not the icons'.
    FrameDestroy(FrameCreate(0, 0, 0, CONTROL_GAME_VIEW, 0, nullptr));
    // Brings the icons back to nothing, so that the new baseline holds just the textures the
    // view's classes keep.
    UiIconShutdown();
    CpsTestSettleTextures();
    m_baseline = GrTextureGetLiveCount();
    const FrameId view = FrameCreate(0, 0, 0, CONTROL_GAME_VIEW, 0, nullptr);
    ASSERT_NE(view, 0u);
    // Fills two caches while the view is the only holder, so that destroying it has something to
    // empty.
    UiIconCacheGet(skills, SKILL_PLAIN);
    GrTextureClose(UiIconGetItemTexture(1));
    FrameDestroy(view);
    EXPECT_EQ(skills->count, 0u);
    EXPECT_EQ(UiIconGetCache(UI_ICON_KIND_ITEMS)->count, 0u);

    const FrameId next = FrameCreate(0, 0, 0, CONTROL_GAME_VIEW, 0, nullptr);  // the next view makes them again
    // The count goes from 1 to 2, so destroying the view leaves 1 and no shutdown happens: the
    // item cached next survives.
    UiIconCreateSkillOverlays();                                                // a second holder
    GrTextureClose(UiIconGetItemTexture(1));
    FrameDestroy(next);
    GmContextDestroy();
    EXPECT_EQ(UiIconGetCache(UI_ICON_KIND_ITEMS)->count, 1u);
    HFrameImageList list = SkillList();
    // Would stop at the overlay assertion if the view's end had released them.
    UiIconSetSkillImage(list, FrameImageListAllocIndex(list), SKILL_PLAIN, 0);  // the overlays are still there
    // The count falls from 1 to 0, which runs the shutdown and empties the item cache.
    UiIconReleaseSkillOverlays();
    EXPECT_EQ(UiIconGetCache(UI_ICON_KIND_ITEMS)->count, 0u);
    // The count is 0 by now, so one more release is a caller error and must not wrap it.
    EXPECT_DEATH(UiIconReleaseSkillOverlays(), "s_overlayUsers");
}

}  // namespace

// The item image headless on the recording device: what it draws into each
// content layer in each state, its count and key label, the placeholder
// that polls for the icon file until the test writes it into the archive,
// and the tooltip it registers.
#include "ui/game/controls/gmctlitemimage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "base/os/exe/exefileq.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/rtltime.h"
#include "base/rtl/testsupport/rtltestarchive.h"
#include "const/constitempvp.h"
#include "download/dlapi.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frrect.h"
#include "engine/frame/frtip.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/testsupport/frfixture.h"
#include "engine/text/textapi.h"
#include "item/cli/itcliapi.h"
#include "pref/prapi.h"
#include "pref/print.h"
#include "ui/uiicon.h"

namespace {

// SetUp gives the item client records for SWORD and ARROWS but writes SWORD_FILE alone to the
// archive, so ARROWS starts with its icon file missing. GONE gets no record at all, which makes it
// stand for an item the client does not know.
constexpr uint32_t SWORD = 7, ARROWS = 8, GONE = 9;
constexpr uint32_t SWORD_FILE = 0x5101, ARROWS_FILE = 0x5102;
// A height of 72 scales the models' unit square to 80.
constexpr float HEIGHT = 72, S = 80;

// 0 and 1 yield no digits, so a single item stays unlabelled. 0xFFFFFFFE is the largest value
// below GM_CTL_ITEM_COUNT_NONE and still has to clamp to 9999.
TEST(GmCtlItemImageMath, CountsShowTheirDigitsAndLargeQuantitiesStopAtFourNines) {
    const struct {
        uint32_t count;
        std::vector<uint32_t> digits;
    } cases[] = {
        {0, {}},         {1, {}},         {2, {2}},          {9, {9}},          {10, {1, 0}},
        {99, {9, 9}},    {100, {1, 0, 0}}, {250, {2, 5, 0}}, {1000, {1, 0, 0, 0}}, {9999, {9, 9, 9, 9}},
        {10000, {9, 9, 9, 9}},  // the server's quantities may be larger than four digits
        {0xFFFFFFFE, {9, 9, 9, 9}},
    };
    for (const auto &c : cases) {
        uint32_t digits[4] = {};
        const uint32_t n = GmCtlItemImageDigits(c.count, digits);
        // Building the vector from the first n entries checks the returned length and the digit
        // order at once: 250 must return 3 and fill 2, 5, 0, while 0 must return 0 and give an
        // empty range.
        EXPECT_EQ(std::vector<uint32_t>(digits, digits + n), c.digits) << c.count;
    }
}

TEST(GmCtlItemImageMath, KeyCodesPickTheirLabelCells) {
    // Two runs of ten codes share cells 0 to 9, with the lowest code of a run taking the last
    // cell: 49 to 57 map to 0 to 8 and 48 to 9, just as 96 to 104 map to 0 to 8 and 95 to 9. The
    // table checks the ends of both runs, two single keys and two codes without a label.
    const struct {
        uint32_t key;
        int32_t cell;
    } cases[] = {{48, 9}, {49, 0}, {57, 8}, {95, 9}, {96, 0}, {104, 8}, {32, 10}, {43, 21}, {44, -1}, {0, -1}};
    for (const auto &c : cases)
        EXPECT_EQ(GmCtlItemImageKeyCell(c.key), c.cell) << c.key;
}

TEST(GmCtlItemImageMath, CellsOfTheArtAndPlateTints) {
    // Cell 3 of the 52 x 64 plates of a 128 x 128 art: (52, 64), half a
    // texel inside.
    const GmCtlItemImageCell inset = GmCtlItemImageInsetCell(3, 128, 128, 52, 64);
    // Two 52-wide cells fit into 128, so index 3 is column 1, row 1 and spans texels 52 to 104 by
    // 64 to 128. Half a texel off each side gives 52.5 to 103.5 and 64.5 to 127.5.
    EXPECT_FLOAT_EQ(inset.s0, 52.5f / 128);
    EXPECT_FLOAT_EQ(inset.t0, 64.5f / 128);
    EXPECT_FLOAT_EQ(inset.s1, 103.5f / 128);
    EXPECT_FLOAT_EQ(inset.t1, 127.5f / 128);
    // Digit 7 of the 20 x 20 cells of a 128 x 64 art: six to a row.
    const GmCtlItemImageCell plain = GmCtlItemImagePlainCell(7, 128, 64, 20, 20);
    // Index 7 with six cells to a row is column 1, row 1, so texels 20 to 40 both ways. The art is
    // not square: s divides by 128 and t by 64, and a mix-up of the two would show here.
    EXPECT_FLOAT_EQ(plain.s0, 20.0f / 128);
    EXPECT_FLOAT_EQ(plain.t0, 20.0f / 64);
    EXPECT_FLOAT_EQ(plain.s1, 40.0f / 128);
    EXPECT_FLOAT_EQ(plain.t1, 40.0f / 64);
    // Bits combine by precedence: 0x10000000 alone leaves the plate white but turns the tint of
    // 0x10 from green to red, and 0x420000 carries both 0x400000 and 0x20000 and takes the tint of
    // 0x400000.
    const struct {
        uint32_t flags, tint;
    } tints[] = {{0, 0xFFFFFFFF},          {0x10, 0xFF00FF00},         {0x10000010, 0xFFED1C24},
                 {0x400000, 0xFFAF78FF},   {0x420000, 0xFFAF78FF},     {0x20000, 0xFFFFD232},
                 {0x10000000, 0xFFFFFFFF}};
    for (const auto &t : tints)
        EXPECT_EQ(GmCtlItemImageTint(t.flags), t.tint) << std::hex << t.flags;
}

// Fixture with a test archive, two known items and a list of the controls made. Tests change a
// control through messages, call Step to let it repaint, then count or measure the models in its
// layers.
class GmCtlItemImageTest : public CtlTest {
protected:
    void SetUp() override {
        // The archive is opened before the base fixture starts and closed after the base fixture
        // has ended, so it is there for the whole life of the controls.
        files.Open("ksitemimage");
        CtlTest::SetUp();
        DownloadTestSetFileClient(nullptr);
        TimeSetContext(0x01DC000000000000ull, 1);
        PrefInitialize();
        // A failed ASSERT here makes the test framework skip the test body, but TearDown still
        // runs. The third argument of ItemCliOnDetail is the quantity that the count tests read
        // back: 1 for the sword, 250 for the arrows.
        ASSERT_TRUE(ItemCliOnBasic(ItemCliBasic{SWORD, SWORD_FILE, 2, 0, 0, 0, 0, 0x10, 1}));
        ASSERT_TRUE(ItemCliOnDetail(SWORD, 0, 1, u"Sword", nullptr, 0));
        ASSERT_TRUE(ItemCliOnBasic(ItemCliBasic{ARROWS, ARROWS_FILE, 10, 0, 0, 0, 0, 0, 1}));
        ASSERT_TRUE(ItemCliOnDetail(ARROWS, 0, 250, u"Arrows", nullptr, 0));
        PutFile(SWORD_FILE);
    }
    void TearDown() override {
        // Tests may destroy controls themselves while their ids stay in m_made, hence the validity
        // check. The controls go before the icon caches are emptied and before the base fixture
        // shuts down.
        for (FrameId f : m_made)
            if (FrameIsValid(f))
                FrameDestroy(f);
        UiIconCacheEmpty(UiIconGetCache(UI_ICON_KIND_ITEMS));
        UiIconCacheEmpty(UiIconGetCache(UI_ICON_KIND_PVP_ITEMS));
        PrefDestroy();
        CtlTest::TearDown();
        files.Close();
    }
    // Writes a file of four arbitrary bytes, enough because the tests look at presence, models and
    // opacity and not at pixels. The ASSERT leaves this helper alone, so a caller carries on after
    // a failed open.
    static void PutFile(uint32_t fileId) {
        HFile f = FileOpenInArchive(nullptr, fileId, 0, FILE_OPEN_WRITE, nullptr);
        ASSERT_NE(f, nullptr);
        const uint8_t bytes[4] = {1, 2, 3, 4};
        EXPECT_TRUE(FileWrite(f, bytes, sizeof(bytes)));
        FileClose(f);
        ExeFileTaskDrain();
    }
    // With the default type GM_CTL_ITEM_TYPES the control starts without an item. The create
    // parameter lives on this stack frame and is gone once Make returns. The last argument grows
    // with m_made, which never shrinks, so 100, 101 and so on do not repeat within a test even
    // after a control is destroyed.
    FrameId Make(uint32_t styles, uint32_t item = 0, uint32_t type = GM_CTL_ITEM_TYPES) {
        const GmCtlItemImageCreate create{styles, 0, item, type};
        const FrameId id = CtlTest::Make(GmCtlItemImageProc, 0, {100, 100, 164, 100 + HEIGHT},
                                         reinterpret_cast<uintptr_t>(&create), int32_t(100 + m_made.size()));
        m_made.push_back(id);
        return id;
    }
    // One render after the seconds given: timers, then layout and content
    // with their fades.
    void Step(float seconds = 0) {
        // A step of zero seconds still runs layout and content, so pending repaints happen while
        // timers and fades stand still.
        FrameTimersAdvance(seconds);
        FrameLayoutUpdate();
        FrameContentUpdate(seconds);
    }
    static void Set(FrameId id, uint32_t item, uint32_t type = GM_CTL_ITEM_TYPE_ITEM, uint32_t extra = 0) {
        // The payload starts with extra, unlike the parameter order of this helper.
        const GmCtlItemImageSet set{extra, item, type};
        FrameSendMsg(id, GM_CTL_ITEM_MSG_SET, &set, nullptr);
    }
    // Returns a copy of the handle list, so a caller must fetch it again after a repaint. An empty
    // layer gives n = 0 and an empty vector, even if the pointer stays null.
    static std::vector<HGrModel> Models(FrameId id, uint32_t layer) {
        const HGrModel *models = nullptr;
        const uint32_t n = FrameContentGetModels(id, layer, &models);
        return std::vector<HGrModel>(models, models + n);
    }
    // Model counts of the plate, icon, frame, marks and digit layers.
    static std::vector<size_t> Counts(FrameId id) {
        // The order of layers here is the order of the numbers in the expected count lists.
        std::vector<size_t> out;
        for (uint32_t layer : {GM_CTL_ITEM_LAYER_PLATE, GM_CTL_ITEM_LAYER_ICON, GM_CTL_ITEM_LAYER_FRAME,
                               GM_CTL_ITEM_LAYER_MARKS, GM_CTL_ITEM_LAYER_DIGITS})
            out.push_back(Models(id, layer).size());
        return out;
    }
    // Compares each edge by itself with a tolerance of one unit, in the control's own coordinates.
    static void ExpectBounds(HGrModel model, FrameRect want, const char *what) {
        const FrameRect got = FrameTestModelBounds(model);
        EXPECT_NEAR(got.x0, want.x0, 1) << what;
        EXPECT_NEAR(got.y0, want.y0, 1) << what;
        EXPECT_NEAR(got.x1, want.x1, 1) << what;
        EXPECT_NEAR(got.y1, want.y1, 1) << what;
    }

    CRtlTestArchive files;
    std::vector<FrameId> m_made;
};

TEST_F(GmCtlItemImageTest, EachStateDrawsItsModelsIntoTheirLayers) {
    const struct {
        const char *what;
        uint32_t styles, item, key;
        std::vector<size_t> counts;  // plate, icon, frame, marks, digits
    } cases[] = {
        {"empty", 0, 0, 0, {0, 0, 1, 0, 0}},
        {"empty without plate: the frame stays", 0x3, 0, 0, {0, 0, 1, 0, 0}},
        {"item", 0, SWORD, 0, {1, 1, 1, 0, 0}},
        {"no plate", 0x1, SWORD, 0, {0, 1, 1, 0, 0}},
        {"no plate either way", 0x2, SWORD, 0, {0, 1, 1, 0, 0}},
        {"marker A", 0x40, SWORD, 0, {1, 1, 1, 1, 0}},
        {"marker B wins", 0xC0, SWORD, 0, {1, 1, 1, 1, 0}},
        {"key label", 0, SWORD, 48, {1, 1, 1, 1, 0}},
        {"key without label", 0, SWORD, 44, {1, 1, 1, 0, 0}},
        {"marker and key", 0x40, SWORD, 104, {1, 1, 1, 2, 0}},
        {"count of one", 0x20, SWORD, 0, {1, 1, 1, 0, 0}},
        {"count of 250", 0x20, ARROWS, 0, {1, 1, 1, 0, 3}},
        {"no key label without item", 0x40, 0, 32, {0, 0, 1, 0, 0}},
    };
    for (const auto &c : cases) {
        const FrameId id = Make(c.styles);
        if (c.item)
            Set(id, c.item);
        // The value travels in the message pointer itself, so there is no payload to keep alive.
        // The cases with key 0 send it too, which draws no label.
        FrameSendMsg(id, GM_CTL_ITEM_MSG_SET_KEY, FrameMsgFromValue(int32_t(c.key)), nullptr);
        Step();
        EXPECT_EQ(Counts(id), c.counts) << c.what;
        // Destroying the control per case keeps the cases apart; TearDown skips the stale id.
        FrameDestroy(id);
    }
}

TEST_F(GmCtlItemImageTest, ModelsStandAtTheirPlacesScaledByTheHeight) {
    // Count, marker B and dimming together, so one control fills all five layers.
    const FrameId id = Make(0x20 | 0x80 | 0x8);
    Set(id, ARROWS);
    FrameSendMsg(id, GM_CTL_ITEM_MSG_SET_KEY, FrameMsgFromValue(57), nullptr);
    Step();
    ASSERT_EQ(Counts(id), (std::vector<size_t>{1, 1, 1, 2, 3}));
    // In units, plate and frame are 58.75 wide and the icon 65, all 80 high. Marker B spans 25 to
    // 65 across, and the key label starts 2.5 above the top edge. The marks layer holds the marker
    // first and the key label second.
    ExpectBounds(Models(id, GM_CTL_ITEM_LAYER_PLATE)[0], {0, 0, 0.734375f * S, S}, "plate");
    ExpectBounds(Models(id, GM_CTL_ITEM_LAYER_ICON)[0], {0, 0, 0.8125f * S, S}, "icon");
    ExpectBounds(Models(id, GM_CTL_ITEM_LAYER_FRAME)[0], {0, 0, 0.734375f * S, S}, "frame");
    ExpectBounds(Models(id, GM_CTL_ITEM_LAYER_MARKS)[0], {0.3125f * S, 0, 0.8125f * S, 0.5f * S}, "marker B");
    ExpectBounds(Models(id, GM_CTL_ITEM_LAYER_MARKS)[1], {0.34375f * S, -0.03125f * S, 0.84375f * S, 0.46875f * S},
                 "key label");
    // 250: three digits in the first three digit places.
    const std::vector<HGrModel> digits = Models(id, GM_CTL_ITEM_LAYER_DIGITS);
    for (uint32_t i = 0; i < digits.size(); ++i) {
        // Places are 15 units apart but digits are 25 wide, so neighbours overlap by 10: 0 to 25,
        // 15 to 40, 30 to 55.
        const float x0 = 0.1875f * float(i) * S;
        ExpectBounds(digits[i], {x0, 0.625f * S, x0 + 0.3125f * S, 0.9375f * S}, "digit");
    }
    // A dimmed icon is drawn at alpha 192.
    EXPECT_EQ(FrameTestModelAlpha(Models(id, GM_CTL_ITEM_LAYER_ICON)[0]), 192u);
}

TEST_F(GmCtlItemImageTest, TheCountOverrideShowsAtTheNextRepaintAndClearingItShowsTheQuantityAgain) {
    const FrameId id = Make(0x20);
    Set(id, ARROWS);
    Step();
    uint32_t count = 0;
    FrameSendMsg(id, GM_CTL_ITEM_MSG_GET_COUNT, nullptr, &count);
    EXPECT_EQ(count, 250u);
    EXPECT_EQ(Models(id, GM_CTL_ITEM_LAYER_DIGITS).size(), 3u);
    FrameSendMsg(id, GM_CTL_ITEM_MSG_SET_COUNT, FrameMsgFromValue(5), nullptr);
    // The override is readable at once, although the digits on screen still belong to the old
    // count.
    FrameSendMsg(id, GM_CTL_ITEM_MSG_GET_COUNT, nullptr, &count);
    EXPECT_EQ(count, 5u);
    Step();
    EXPECT_EQ(Models(id, GM_CTL_ITEM_LAYER_DIGITS).size(), 3u);  // 72 does not repaint
    FrameInvalidate(id);
    Step();
    EXPECT_EQ(Models(id, GM_CTL_ITEM_LAYER_DIGITS).size(), 1u);
    // -1 has the bits of GM_CTL_ITEM_COUNT_NONE and removes the override. Sending the style again,
    // though unchanged, is what causes the repaint here, since message 72 does not.
    FrameSendMsg(id, GM_CTL_ITEM_MSG_SET_COUNT, FrameMsgFromValue(-1), nullptr);
    FrameSendMsg(id, GM_CTL_ITEM_MSG_SET_STYLE, FrameMsgFromValue(0x20), nullptr);
    Step();
    EXPECT_EQ(Models(id, GM_CTL_ITEM_LAYER_DIGITS).size(), 3u);
    // A quantity past four digits from the server shows four nines.
    ASSERT_TRUE(ItemCliOnQuantity(ARROWS, 70000));
    // The new quantity is followed by an explicit invalidate, so the test relies on no automatic
    // repaint.
    FrameInvalidate(id);
    Step();
    EXPECT_EQ(Models(id, GM_CTL_ITEM_LAYER_DIGITS).size(), 4u);
}

TEST_F(GmCtlItemImageTest, APlaceholderCoversTheIconUntilItsFileArrivesThenFades) {
    const FrameId id = Make(0);
    Set(id, ARROWS);
    Step();
    const FrameId loading = FrameGetChild(id, GM_CTL_ITEM_CHILD_LOADING);
    ASSERT_NE(loading, 0u);
    Step();  // made while its parent painted, it draws at the next render
    EXPECT_EQ(Models(loading, 0).size(), 1u);
    EXPECT_EQ(Models(id, GM_CTL_ITEM_LAYER_ICON).size(), 1u);
    // It keeps polling while the file is missing.
    for (int i = 0; i < 5; ++i)
        Step(0.1f);
    // Five steps of one poll interval each pass without the file, and the placeholder must still
    // be fully opaque.
    ASSERT_TRUE(FrameIsValid(loading));
    EXPECT_FLOAT_EQ(FrameGetOpacity(loading), 1.0f);
    PutFile(ARROWS_FILE);
    // Two steps let a poll find the file and the fade begin. At most 0.2 of the fade's 0.75
    // seconds can have passed, so the child must still exist, partly transparent.
    Step(0.1f);
    Step(0.1f);
    ASSERT_TRUE(FrameIsValid(loading));
    EXPECT_LT(FrameGetOpacity(loading), 1.0f);
    // Another second outlasts the fade, after which the placeholder is destroyed and its child
    // slot is empty.
    for (int i = 0; i < 10; ++i)
        Step(0.1f);
    EXPECT_FALSE(FrameIsValid(loading));
    EXPECT_EQ(FrameGetChild(id, GM_CTL_ITEM_CHILD_LOADING), 0u);
    EXPECT_EQ(Models(id, GM_CTL_ITEM_LAYER_ICON).size(), 1u);
    // Present from the start: no placeholder.
    const FrameId other = Make(0, SWORD, GM_CTL_ITEM_TYPE_ITEM);
    Step();
    EXPECT_EQ(FrameGetChild(other, GM_CTL_ITEM_CHILD_LOADING), 0u);
    EXPECT_EQ(Models(other, GM_CTL_ITEM_LAYER_ICON).size(), 1u);
}

TEST_F(GmCtlItemImageTest, SettingAnItemRegistersItsTooltipAndAPvpItemWithoutIconEmptiesTheControl) {
    const FrameId id = Make(0);
    EXPECT_FALSE(FrameHasTooltip(id));  // none until an item is set
    Set(id, SWORD);
    EXPECT_TRUE(FrameHasTooltip(id));
    uint32_t item = 0;
    FrameSendMsg(id, GM_CTL_ITEM_MSG_GET_ITEM, nullptr, &item);
    EXPECT_EQ(item, SWORD);
    // PvP indexes without an icon file, or PvP and unlock indexes past their
    // tables (they come from the server), leave the control empty without
    // tooltip, whether set or given at creation.
    std::vector<std::pair<uint32_t, uint32_t>> empty = {{ITEM_PVP_ITEM_COUNT, GM_CTL_ITEM_TYPE_PVP},
                                                        {0xFFFFFFFF, GM_CTL_ITEM_TYPE_PVP},
                                                        {ITEM_PVP_UNLOCK_COUNT, GM_CTL_ITEM_TYPE_UNLOCK}};
    // Looks up the first PvP index from 1 on whose table entry has no icon file; if there is none,
    // the list keeps its three out-of-range cases.
    for (uint32_t i = 1; i < ITEM_PVP_ITEM_COUNT; ++i) {
        if (!ConstItemPvpGet(i).fileId) {
            empty.push_back({i, GM_CTL_ITEM_TYPE_PVP});
            break;
        }
    }
    for (const auto &[index, type] : empty) {
        // Putting the sword in first gives the control an item and a tooltip, so the checks below
        // prove that the second Set removes them.
        Set(id, SWORD);
        Set(id, index, type);
        EXPECT_EQ(GmCtlItemImageGetItem(id), 0u) << index;
        EXPECT_FALSE(FrameHasTooltip(id)) << index;
        Step();
        EXPECT_EQ(Counts(id), (std::vector<size_t>{0, 0, 1, 0, 0})) << index;
        // The same index given through the create parameter must end in the same empty state as
        // one set by message.
        const FrameId made = Make(0, index, type);
        EXPECT_EQ(GmCtlItemImageGetItem(made), 0u) << index;
        Step();
        EXPECT_EQ(Counts(made), (std::vector<size_t>{0, 0, 1, 0, 0})) << index;
    }
    // Styles 0x8 and 0x400 leave the tooltip alone.
    for (uint32_t styles : {0x8u, 0x400u}) {
        const FrameId quiet = Make(styles);
        Set(quiet, SWORD);
        EXPECT_FALSE(FrameHasTooltip(quiet)) << styles;
    }
    // An item the server took away draws its frame and a blank icon.
    const FrameId gone = Make(0);
    // With no client record the plate, icon and frame models are still drawn, and no placeholder
    // is made to wait for a file.
    Set(gone, GONE);
    Step();
    EXPECT_EQ(Counts(gone), (std::vector<size_t>{1, 1, 1, 0, 0}));
    EXPECT_EQ(FrameGetChild(gone, GM_CTL_ITEM_CHILD_LOADING), 0u);
}

}  // namespace

/*
 * Drives the performance overlay through device commands, window events and direct calls, then
 * checks the graph records, the text textures and the recorded device calls. The fixture points
 * the core's query, toggle and creation callbacks at one table of counts, which SetUp clears
 * before each test. Order matters throughout: values make a graph once Show(1) has made the
 * overlay, and they are kept once the graph has a layout. The last test builds a hud by hand,
 * draws it on the OpenGL back-end and reads the pixels back.
 */
#include "base/os/oswindow.h"
#include "engine/gr/dx9/dx9perfhud.h"

#include "engine/gr/dx9/dx9int.h"
#include "engine/gr/dx9/testsupport/dxtestcore.h"
#include "engine/gr/grperf.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// The stand-in core's graphs: graph id -> series and toggle counts.
struct FakeGraphs {
    // An id left at zero series stands for a graph the core does not know; the first test expects
    // no graph for such an id.
    uint32_t series[8];
    uint32_t toggleCount[8];
    uint32_t toggles[8];
    // The last mask the overlay reported back, held apart from the mask Query hands out so that a
    // test can tell the two directions apart.
    uint32_t setToggles[8];
    // Creation reports of id type 6, counted per graph id so that a second report would show.
    uint32_t marked[8];
};
FakeGraphs s_graphs;
const char16_t *const s_names[8] = {u"a", u"b", u"c", u"d", u"e", u"f", u"g", u"h"};
const uint32_t s_colors[8] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, 0xFF00FFFF, 0xFFFF00FF, 1, 2};

// Ids from 8 up leave the info as the caller set it. The others share the range 0 to 100, on which
// the pixel positions expected in the layout test rest.
void Query(uint32_t id, GrPerfGraphInfo *info) {
    if (id >= 8)
        return;
    info->title = u"Frame";
    info->seriesCount = s_graphs.series[id];
    info->seriesNames = s_names;
    info->seriesColors = s_colors;
    info->range[0] = 0;
    info->range[1] = 100;
    info->toggleCount = s_graphs.toggleCount[id];
    info->toggleNames = s_names;
    info->toggles = s_graphs.toggles[id];
}

class DxPerfHudTest : public DxTest {
protected:
    void SetUp() override {
        DxTest::SetUp();
        s_graphs = FakeGraphs{};
        s_table.perfGraphQuery = Query;
        s_table.perfGraphSetToggles = [](uint32_t id, uint32_t toggles) { s_graphs.setToggles[id] = toggles; };
        // Objects of other types are reported through this callback too, so the type is tested
        // before counting, and the id test keeps the index inside the table.
        s_table.markCreated = [](uint32_t, uint32_t type, uint32_t id) -> const uint32_t * {
            if (type == 6 && id < 8)
                s_graphs.marked[id] += 1;
            return nullptr;
        };
        ASSERT_EQ(CreateLive(0), DDI_OK);
        m_context = DxGetContext(0);
    }
    uint32_t Show(uint32_t show) {
        DdiCmdPerfHud cmd{};
        cmd.show = show;
        return Send(0, cmd, DDI_CMD_PERF_HUD);
    }
    // The command carries a pointer and no count, so the array must hold a float for each series
    // of the graph and live until Send returns.
    uint32_t Values(uint32_t id, const float *values) {
        DdiCmdPerfGraph cmd{};
        cmd.graphId = id;
        cmd.values = values;
        return Send(0, cmd, DDI_CMD_PERF_GRAPH);
    }
    DxPerfHud *Hud() { return m_context->perfHud; }
    // The table is indexed by graph id and grows as graphs are made, so an id past its end reads
    // as a graph that does not exist.
    DxPerfGraph *Graph(uint32_t id) { return id < Hud()->graphs.size() ? Hud()->graphs[id] : nullptr; }
    DxContext *m_context = nullptr;
};

TEST_F(DxPerfHudTest, GraphsAreMadeOnTheirFirstValuesWithTextTexturesOfPowerOfTwoHeight) {
    const float none[8] = {};
    EXPECT_EQ(Values(1, none), DDI_OK);  // no overlay yet: nothing
    ASSERT_EQ(Show(1), DDI_OK);
    ASSERT_NE(Hud(), nullptr);
    // Heights are 16 per line raised to a power of two: 3 series need 48 and get 64, 5 need 80 and
    // get 128, 1 stays at 16. Without toggles there is no text, so the height stays 0 and no
    // texture is made.
    struct Case {
        uint32_t series, toggles, legendHeight, toggleHeight;
    } cases[] = {{3, 0, 64, 0}, {4, 2, 64, 32}, {5, 0, 128, 0}, {1, 0, 16, 0}};
    for (uint32_t i = 0; i < 4; ++i) {
        const uint32_t id = i + 1;
        s_graphs.series[id] = cases[i].series;
        s_graphs.toggleCount[id] = cases[i].toggles;
        Values(id, none);
        DxPerfGraph *g = Graph(id);
        ASSERT_NE(g, nullptr) << id;
        EXPECT_EQ(g->legend.height, cases[i].legendHeight) << id;
        EXPECT_EQ(g->toggleText.height, cases[i].toggleHeight) << id;
        EXPECT_EQ(g->header.height, 64u);
        EXPECT_EQ(g->toggleText.texture != nullptr, cases[i].toggles != 0) << id;
        // Id 1 was already sent once before the overlay existed; a count of 1 shows that the early
        // call made nothing.
        EXPECT_EQ(s_graphs.marked[id], 1u);
    }
    EXPECT_NE(DxRecFind("CreateTexture 128x64"), -1);
    // A graph the core does not know is not made.
    Values(6, none);
    EXPECT_EQ(Graph(6), nullptr);
}

TEST_F(DxPerfHudTest, AxisLabels) {
    struct Case {
        float minimum, maximum;
        uint32_t line;
        const char *text;
    } cases[] = {
        {0, 100, 0, "10"}, {0, 100, 9, "100"}, {0, 1, 0, "0.10"}, {0, 1, 9, "1.00"}, {20, 40, 4, "30"},
        {0, 15, 1, "3.00"},
    };
    for (const Case &c : cases) {
        char buffer[32];
        DxPerfHudFormatLabel(c.minimum, c.maximum, c.line, buffer, sizeof(buffer));
        EXPECT_STREQ(buffer, c.text);
    }
}

TEST_F(DxPerfHudTest, LayoutValuesAndHistory) {
    ASSERT_EQ(Show(1), DDI_OK);
    s_graphs.series[2] = 2;
    s_graphs.toggleCount[2] = 3;
    s_graphs.toggles[2] = 0x2;
    const float before[2] = {50, 50};
    Values(2, before);
    DxPerfGraph *g = Graph(2);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->points[0].size(), 0u);  // dropped: no layout yet
    DxPerfHudLayout(Hud(), g, 1024, 768);
    // The right edge lies 188 pixels inside the width (1024 - 188 = 836), the top at a fifth of
    // the height (153.6, rounded to 154) and the bottom at four fifths (614.4, rounded to 614).
    EXPECT_EQ(g->plot[0], 4);
    EXPECT_EQ(g->plot[2], 836);
    EXPECT_EQ(g->plot[3], 154);
    EXPECT_EQ(g->plot[1], 614);
    // One point for every two pixels of plot width: (836 - 4) / 2 = 416. All of them start on the
    // bottom edge, so an unfilled history draws as a flat line.
    ASSERT_EQ(g->points[0].size(), 416u);
    EXPECT_EQ(g->points[1][415].x, 4 + 2 * 415);
    EXPECT_EQ(g->points[1][0].y, 614);
    EXPECT_EQ(g->points[1][0].color, s_colors[1]);
    // Plot box (4 lines), 9 grid lines, legend box, toggle box, 3 toggle boxes and one check mark.
    EXPECT_EQ(g->outline.size() / 2, 4u + 9 + 4 + 4 + 3 * 4 + 2);
    // Six vertices for each label, two triangles to a quad. Ten lines need 160 pixels of texture,
    // raised to 256.
    EXPECT_EQ(g->labels.quads.size(), 10u * 6);
    EXPECT_EQ(g->labels.height, 256u);

    // Each row is one command with a value per series. The plot is 614 - 154 = 460 high, so 25 of
    // 100 lies 115 above the bottom and 75 lies 345 above it.
    const float values[3][2] = {{-20, 25}, {100, 500}, {75, 0}};
    for (const auto &v : values)
        Values(2, v);
    EXPECT_EQ(g->points[0][0].y, 614);        // below the minimum: the bottom edge
    EXPECT_EQ(g->points[1][0].y, 614 - 115);  // a quarter up
    EXPECT_EQ(g->points[0][1].y, 154);        // at the maximum: the top
    EXPECT_EQ(g->points[1][1].y, 154);        // above it: the top
    EXPECT_EQ(g->points[0][2].y, 614 - 345);
    // Three commands since the layout; the one dropped before it did not move the cursor.
    EXPECT_EQ(g->cursor, 3u);

    // Hiding keeps the graphs and what they drew.
    Show(0);
    EXPECT_EQ(Hud()->visible, 0u);
    Show(1);
    EXPECT_EQ(Graph(2), g);
    EXPECT_EQ(g->points[0][1].y, 154);
    // 413 more commands bring the cursor from 3 to 416, the number of points, where it returns to
    // 0.
    for (uint32_t i = 3; i < 416; ++i)
        Values(2, values[0]);
    EXPECT_EQ(g->cursor, 0u);  // wrapped
}

TEST_F(DxPerfHudTest, PagingKeysAndFrees) {
    ASSERT_EQ(Show(1), DDI_OK);
    const float v[2] = {1, 1};
    for (uint32_t id : {2u, 5u}) {
        s_graphs.series[id] = 1;
        Values(id, v);
    }
    DxPerfHud *hud = Hud();
    EXPECT_EQ(hud->page, 0u);
    DxPerfHudPage(hud, false);
    EXPECT_EQ(hud->page, 2u);
    DxPerfHudPage(hud, false);
    EXPECT_EQ(hud->page, 5u);
    DxPerfHudPage(hud, false);
    EXPECT_EQ(hud->page, 2u);  // wraps past the empty entries
    DxPerfHudPage(hud, true);
    EXPECT_EQ(hud->page, 5u);

    // Digits give bits 0 to 9 and letters go on from 10, taken modulo 32: 'w' would be 32 and
    // wraps to bit 0, 'z' would be 35 and gives 3. Bit 0 is switched twice here, so the test
    // compares the change and not the mask.
    struct Key {
        char16_t ch;
        uint32_t bit;
    } keys[] = {{u'0', 0}, {u'9', 9}, {u'a', 10}, {u'v', 31}, {u'w', 0}, {u'z', 3}};
    for (const Key &k : keys) {
        const uint32_t before = Graph(5)->toggles;
        DxPerfHudKey(hud, k.ch);
        EXPECT_EQ(Graph(5)->toggles ^ before, 1u << k.bit) << char(k.ch);
        EXPECT_EQ(s_graphs.setToggles[5], Graph(5)->toggles);
        EXPECT_EQ(Graph(5)->layoutStale, 1u);
    }
    const uint32_t kept = Graph(5)->toggles;
    DxPerfHudKey(hud, u'!');
    EXPECT_EQ(Graph(5)->toggles, kept);

    // Freeing the page's graph moves the page on.
    DdiCmdFree free{};
    free.idType = 6;
    free.id = 5;
    Send(0, free, DDI_CMD_FREE);
    EXPECT_EQ(Graph(5), nullptr);
    EXPECT_EQ(hud->page, 2u);
    free.id = 40;  // past the table: nothing
    Send(0, free, DDI_CMD_FREE);
    free.id = 2;
    Send(0, free, DDI_CMD_FREE);
    EXPECT_EQ(hud->page, 0u);
    // With page 0 the key must not reach the table, whose entry 0 is a null pointer.
    DxPerfHudKey(hud, u'1');  // no page: nothing
}

// The device window hands Tab (Shift+Tab backwards) and Alt+key to the
// overlay while there is one; without it they are left to the input layer.
TEST_F(DxPerfHudTest, DeviceWindowRoutesTabAndAltKeysToTheOverlay) {
    OsWindow *window = m_context->devWindow;
    EXPECT_FALSE(OsWindowDispatch(window, {OS_WINDOW_EVENT_CHAR, '\t', 0}));
    EXPECT_FALSE(OsWindowDispatch(window, {OS_WINDOW_EVENT_SYSCHAR, 'a', 0}));
    ASSERT_EQ(Show(1), DDI_OK);
    const float v[2] = {1, 1};
    for (uint32_t id : {2u, 5u}) {
        s_graphs.series[id] = 1;
        Values(id, v);
    }
    EXPECT_TRUE(OsWindowDispatch(window, {OS_WINDOW_EVENT_CHAR, '\t', 0}));
    EXPECT_EQ(Hud()->page, 2u);
    // The last field at 1 stands for Shift: going back from page 2 wraps round to 5.
    EXPECT_TRUE(OsWindowDispatch(window, {OS_WINDOW_EVENT_CHAR, '\t', 1}));
    EXPECT_EQ(Hud()->page, 5u);
    EXPECT_FALSE(OsWindowDispatch(window, {OS_WINDOW_EVENT_CHAR, 'x', 0}));
    EXPECT_TRUE(OsWindowDispatch(window, {OS_WINDOW_EVENT_SYSCHAR, 'a', 0}));
    EXPECT_EQ(Graph(5)->toggles, 1u << 10);
    EXPECT_EQ(s_graphs.setToggles[5], 1u << 10);
}

TEST_F(DxPerfHudTest, EndOfFrameDrawsTheShownPage) {
    ASSERT_EQ(Show(1), DDI_OK);
    s_graphs.series[1] = 2;
    const float v[2] = {10, 20};
    Values(1, v);
    DxRecClearLog();
    ASSERT_EQ(EndFrame(0), DDI_OK);
    // No key has chosen a page, so drawing itself moves from page 0 to the first graph.
    EXPECT_EQ(Hud()->page, 1u);
    EXPECT_NE(DxRecFind("SetFVF 0x44"), -1);
    EXPECT_NE(DxRecFind("DrawPrimitiveUP 2 "), -1);  // outline lines
    EXPECT_NE(DxRecFind("DrawPrimitiveUP 3 "), -1);  // series
    EXPECT_NE(DxRecFind("SetFVF 0x144"), -1);
    EXPECT_NE(DxRecFind("DrawPrimitiveUP 4 "), -1);  // text quads
    // A missing call is found at -1, which would pass this comparison; the checks above rule that
    // out for the draws.
    EXPECT_LT(DxRecFind("DrawPrimitiveUP"), DxRecFind("Present"));
    Show(0);
    DxRecClearLog();
    EndFrame(0);
    EXPECT_EQ(DxRecFind("DrawPrimitiveUP"), -1);
}

}  // namespace

// ---- on the OpenGL back-end

#include "engine/gr/dx9/gl/dxgl.h"
#include "engine/gr/testsupport/grtestgl.h"

namespace {

TEST(DxPerfHudGlTest, PlotOutlineSeriesAndTextReachThePixels) {
    constexpr uint32_t W = 400, H = 200;
    IDxSystem *system = DxGlCreateSystem();
    if (!system)
        GR_TEST_NO_GL("no OpenGL here");
    IDxDevice *device = nullptr;
    ASSERT_EQ(DxTestCreatePixelDevice(system, W, H, &device), D3D_OK);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1, 0);
    auto *hud = new DxPerfHud;
    hud->device = device;
    hud->visible = 1;
    auto *g = new DxPerfGraph;
    g->id = 1;
    g->seriesCount = 1;
    g->colors = {0xFF00FF00};
    g->points.resize(1);
    g->minimum = 0;
    g->maximum = 100;
    g->legend = DxPerfHudMakeText(device, {u"a"});
    // The table starts with its null entry 0, so the graph lands at index 1, matching the id set
    // above.
    hud->graphs.push_back(g);
    DxPerfHudLayout(hud, g, W, H);
    // Plot from x 4 to 212, y 40 to 160; the series at 50 runs along y 100.
    for (uint32_t i = 0; i < g->points[0].size(); ++i)
        g->points[0][i].y = 100;
    DxPerfHudDraw(hud, device);
    const std::vector<uint32_t> pixels = DxTestReadBack(device, W, H);
    auto at = [&](uint32_t x, uint32_t y) { return pixels[size_t(y) * W + x] & 0xFFFFFF; };
    EXPECT_EQ(at(100, 40), 0xFFFFFFu);  // the plot's top edge
    EXPECT_EQ(at(4, 70), 0xFFFFFFu);    // its left edge
    EXPECT_EQ(at(100, 100), 0x00FF00u);  // the series
    EXPECT_EQ(at(100, 70), 0x000000u);   // inside the plot, off the grid lines
    // The legend's text quad: letters blend in, the rest of the quad stays clear.
    EXPECT_EQ(at(390, 45), 0x000000u);
    // White text takes the series colour from the quad, so a letter pixel has green and neither
    // red nor blue. Counting a few such pixels avoids depending on the exact glyph shape.
    uint32_t lit = 0;  // green letters of the series name "a"
    for (uint32_t y = 40; y < 56; ++y)
        for (uint32_t x = 278; x < 300; ++x)
            lit += (at(x, y) & 0x00FF00) != 0 && (at(x, y) & 0xFF00FF) == 0;
    EXPECT_GT(lit, 3u);
    // The hud's textures come from the device, so the hud goes before the device, and the device
    // before the system.
    DxPerfHudDestroy(hud);
    DxSafeRelease(device);
    DxSafeRelease(system);
}

}  // namespace

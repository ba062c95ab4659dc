/*
 * Checks the run-length decoder by itself, then the marker, indicator and map messages through a
 * test wire. The decoder tests build coded bands by hand and compare the resulting bits. The
 * fixture tests send server messages, then look at the stored state, the log and the broadcasts
 * that a recording frame gathered in s_seen.
 */
#include "char/cli/charclimarker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/rtl/rtlbits.h"
#include "char/cli/charclictx.h"
#include "char/cli/testsupport/charclitest.h"
#include "char/cli/testsupport/charclitestwire.h"
#include "engine/frame/frapi.h"

namespace {

// Message id and one number: the argument itself, or the plane for the indicator.
std::vector<std::pair<uint32_t, uintptr_t>> s_seen;

int32_t RecorderProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == UI_MSG_MARKER_CHANGED || hdr->msgId == UI_MSG_MAP_EXPLORED)
        s_seen.emplace_back(hdr->msgId, reinterpret_cast<uintptr_t>(msg));
    if (hdr->msgId == UI_MSG_MAP_INDICATOR)
        s_seen.emplace_back(hdr->msgId, static_cast<const AgentPoint *>(msg)->plane);
    return FrameDefProc(hdr, msg, out);
}

// The cells of a decoded map, one string per row.
std::vector<std::string> Rows(const std::vector<uint32_t> &words, uint32_t x, uint32_t y) {
    std::vector<std::string> rows(y, std::string(x, '.'));
    for (uint32_t cy = 0; cy < y; ++cy)
        for (uint32_t cx = 0; cx < x; ++cx) {
            // The lowest bit of a word is its leftmost cell.
            uint32_t bit = cx + cy * x;
            if (words[bit / 32] >> (bit % 32) & 1)
                rows[cy][cx] = '#';
        }
    return rows;
}

// Row 0 of a 32 x 16 map decoded from one band, and the explored cells in all.
std::string Row0(std::vector<uint8_t> band, uint32_t *explored) {
    // Puts the two-byte length, low byte first, in front of the band.
    std::vector<uint8_t> data = {uint8_t(band.size()), uint8_t(band.size() >> 8)};
    data.insert(data.end(), band.begin(), band.end());
    // Starting with every bit set shows that the decoder clears the words itself.
    std::vector<uint32_t> words(16, 0xFFFFFFFF);
    CharCliMapDecode(data.data(), uint32_t(data.size()), 32, 16, words.data());
    *explored = 0;
    for (uint32_t w : words)
        *explored += uint32_t(__builtin_popcount(w));
    return Rows(words, 32, 16)[0];
}

TEST(CharMapDecode, RunsAlternateFromUnexplored) {
    // In the first case the codes 5, 9, 16 give 5 + 10 + 17 = 32 cells, exactly one row. In the
    // last, 255 has no byte after it and still counts as a run of 256.
    struct Case {
        std::vector<uint8_t> band;
        std::string row0;
        uint32_t explored;
    } cases[] = {
        {{5, 9, 16}, ".....##########.................", 10},
        {{0, 3}, "####............................", 4},  // a band ending inside a word keeps its cells
        {{}, "................................", 0},
        {{2, 200}, "..##############################", 201},  // runs go on into the band's next rows
        {{5, 255}, ".....###########################", 256},  // a code cut off counts what was read
    };
    for (const Case &c : cases) {
        uint32_t explored = 0;
        EXPECT_EQ(Row0(c.band, &explored), c.row0);
        EXPECT_EQ(explored, c.explored);
    }
}

// A band that ends inside a word keeps the cells it gave: the partial word
// is stored, and the next band still starts at its own first row.
TEST(CharMapDecode, BandsEndingInsideAWordKeepTheirCells) {
    // Each band is the length 2, 0 and then two codes. A band covers 16 words at this width, so
    // the second starts at word 16.
    const std::vector<uint8_t> data = {2, 0, 0, 3, 2, 0, 1, 1};
    std::vector<uint32_t> words(32, 0xFFFFFFFF);
    CharCliMapDecode(data.data(), uint32_t(data.size()), 32, 32, words.data());
    std::vector<uint32_t> want(32, 0);
    want[0] = 0xF;   // band 0: four explored cells
    want[16] = 0x6;  // band 1 (row 16): one unexplored, then two explored
    EXPECT_EQ(words, want);
}

// The first code is the plain sum of its bytes: 255, 255, 3 leaves 513 cells unexplored. As a
// later code the same bytes mean 514 explored cells.
TEST(CharMapDecode, LongCodesAndTheirCellCounts) {
    // A 64-wide map: 1024 cells per band.
    struct Case {
        std::vector<uint8_t> band;
        uint32_t firstExplored;  // index of the first explored cell
        uint32_t explored;       // explored cells
    } cases[] = {
        {{255, 0, 0}, 255, 1},
        {{255, 255, 3, 0}, 513, 1},
        {{0, 255, 0}, 0, 256},
        {{0, 255, 255, 3}, 0, 514},
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> data = {uint8_t(c.band.size()), 0};
        data.insert(data.end(), c.band.begin(), c.band.end());
        std::vector<uint32_t> words(64 * 16 / 32);
        CharCliMapDecode(data.data(), uint32_t(data.size()), 64, 16, words.data());
        // Starts above any cell index, so the first set bit found always lowers it.
        uint32_t first = 0xFFFFFFFF, count = 0;
        for (uint32_t bit = 0; bit < 64 * 16; ++bit) {
            if (words[bit / 32] >> (bit % 32) & 1) {
                first = std::min(first, bit);
                ++count;
            }
        }
        EXPECT_EQ(first, c.firstExplored);
        EXPECT_EQ(count, c.explored);
    }
    // An empty map has no words: nothing is written.
    const uint8_t band[] = {2, 0, 1, 2};
    // With no rows there is no band to decode, so the null output is never written to.
    CharCliMapDecode(band, sizeof(band), 0, 0, nullptr);
}

class CharMarkerTest : public ::testing::Test {
protected:
    void SetUp() override {
        s_seen.clear();
        CharCliMarkerInstall();
        m_frame = FrameCreate(0, 0, 0, RecorderProc, 0, nullptr);
        for (uint32_t id : {UI_MSG_MARKER_CHANGED, UI_MSG_MAP_EXPLORED, UI_MSG_MAP_INDICATOR})
            FrameRegisterMsg(m_frame, id);
    }
    void TearDown() override {
        FrameDestroy(m_frame);
        s_seen.clear();
    }
    void Recv(uint32_t id, std::initializer_list<CharTestValue> values) { ASSERT_TRUE(m_wire.Send(CharTestRecv(id, values))); }
    // Returns the recorded broadcasts and empties the list, so each check sees only what came
    // since the last one.
    std::vector<std::pair<uint32_t, uintptr_t>> Take() { return std::exchange(s_seen, {}); }

    CharCliTestWorld m_world;
    CharTestWire m_wire;
    FrameId m_frame = 0;
};

TEST_F(CharMarkerTest, MarkersFollowTheServer) {
    // The values are id, x, y, plane, the three marker values and the text, so 7 is the plane and
    // 8, 9, 10 are the values.
    Recv(141, {4, CharCliTestBits(1.5f), CharCliTestBits(2.5f), 7, 8, 9, 10, u"camp"});
    Recv(144, {4, 3});
    Recv(145, {4, 11});
    // Marker 4 made slots 0 to 4, so slot 2 exists but is empty. This edit and the next must
    // change nothing and send nothing.
    Recv(144, {2, 3});  // empty slot
    Recv(145, {90, 3});  // beyond the table
    CharMarker m;
    ASSERT_TRUE(CharCliMarkerGet(4, &m));
    EXPECT_EQ(m.markerPos.x, 1.5f);
    EXPECT_EQ(m.markerPos.plane, 7u);
    EXPECT_EQ(m.markerValue5, 3u);
    EXPECT_EQ(m.markerValue6, 9u);
    EXPECT_EQ(m.markerValue7, 11u);
    EXPECT_EQ(std::u16string(m.markerText), u"camp");
    uint32_t index = 0;
    ASSERT_TRUE(CharCliMarkerEnum(&index, &m));
    EXPECT_EQ(m.markerId, 4u);
    // The index now stands past slot 4, the last one.
    EXPECT_FALSE(CharCliMarkerEnum(&index, &m));
    Recv(143, {4});
    EXPECT_FALSE(CharCliMarkerGet(4, &m));
    // The lookup failed, yet the output was reset, so the old text pointer is gone.
    EXPECT_EQ(m.markerText, nullptr);
    // One broadcast each for placing, the two edits that hit and the removal.
    EXPECT_EQ(Take(), (std::vector<std::pair<uint32_t, uintptr_t>>{
                          {UI_MSG_MARKER_CHANGED, 4}, {UI_MSG_MARKER_CHANGED, 4}, {UI_MSG_MARKER_CHANGED, 4},
                          {UI_MSG_MARKER_CHANGED, 4}}));

    Recv(103, {CharCliTestBits(3), CharCliTestBits(4), 2});
    AgentPoint p;
    CharCliMapIndicatorGet(&p);
    EXPECT_EQ(p.x, 3.0f);
    EXPECT_EQ(p.plane, 2u);
    CharCliMarkerReset();
    CharCliMapIndicatorGet(&p);
    EXPECT_TRUE(std::isinf(p.x));
}

TEST_F(CharMarkerTest, ExploredMapArrivesInPiecesAndIsMarkedAroundTheCharacter) {
    Recv(140, {0, 0});  // no map yet
    EXPECT_TRUE(Take().empty());
    // 64 x 32: two bands; the second explores its first 3 cells.
    std::vector<uint8_t> image = {1, 0, 10, 2, 0, 0, 2};
    // The words are copied as raw bytes, so the first image byte goes in the lowest one.
    std::vector<uint32_t> w1 = {uint32_t(image[0] | image[1] << 8 | image[2] << 16 | image[3] << 24)};
    std::vector<uint32_t> w2 = {uint32_t(image[4] | image[5] << 8 | image[6] << 16)};
    Recv(139, {64, 32, uint32_t(image.size())});
    Recv(138, {w1});
    EXPECT_EQ(CharCliMapGetDims()[0], 0u);  // not complete
    Recv(138, {w2});
    EXPECT_EQ(CharCliMapGetDims()[0], 64u);
    // Bit 64 * 16 is the first cell of row 16, where the second band begins.
    EXPECT_TRUE(CharCliMapGetBits()->BitTest(64 * 16 + 2));
    EXPECT_FALSE(CharCliMapGetBits()->BitTest(64 * 16 + 3));
    Recv(138, {w2});  // nothing started: dropped
    // Each cell marks itself and its neighbours, cut at the edges: the corner 0, 0 gives columns 0
    // and 1 of rows 0 and 1, while 63, 5 gives columns 62 and 63 of rows 4 to 6.
    struct Case {
        uint32_t cx, cy;
        std::vector<uint32_t> bits;
    } cases[] = {
        {0, 0, {0, 1, 64, 65}},
        {63, 5, {4 * 64 + 62, 4 * 64 + 63, 5 * 64 + 62, 6 * 64 + 63}},
        {63, 31, {64 * 32 - 1, 30 * 64 + 62}},
    };
    for (const Case &c : cases) {
        Recv(140, {c.cx, c.cy});
        for (uint32_t bit : c.bits)
            EXPECT_TRUE(CharCliMapGetBits()->BitTest(bit)) << c.cx << "," << c.cy << " bit " << bit;
    }
    // Column 2 lies just outside the block around cell 0, 0.
    EXPECT_FALSE(CharCliMapGetBits()->BitTest(2));
    // One broadcast for each explore message; finishing the image sends none.
    EXPECT_EQ(Take().size(), 3u);

    // An empty image clears the map at once; the map outlives a reset.
    Recv(139, {32, 16, 0});
    // The size is known but no word is stored, since every cell is unexplored.
    EXPECT_EQ(CharCliMapGetBits()->WordCount(), 0u);
    EXPECT_EQ(CharCliMapGetDims()[1], 16u);
    // Marking must work on a map that holds no words yet.
    Recv(140, {31, 15});
    CharCliContextReset();
    EXPECT_TRUE(CharCliMapGetBits()->BitTest(32 * 16 - 1));
}

TEST_F(CharMarkerTest, ImpossibleImagesAndCellsAreDropped) {
    struct Case {
        uint32_t id;
        std::vector<uint32_t> v;
        const char *log;
    } cases[] = {
        {139, {33, 16, 4}, "map width 33"},
        {139, {0x10000, 0x10000, 4}, "map cells 4294967296"},
        {139, {0x80000000, 0x80000000, 4}, "map cells"},  // 32-bit product would wrap
        {139, {32, 16, 0x7FFFFFFF}, "map image bytes"},
        {141, {0x10000}, "marker 65536"},
    };
    for (const Case &c : cases) {
        if (c.id == 139)
            Recv(139, {c.v[0], c.v[1], c.v[2]});
        else
            Recv(141, {c.v[0], 0, 0, 0, 0, 0, 0, u""});
        auto log = m_world.TakeLog();
        // Exactly one log line per case, so a rejected message must stop at its first failed
        // check.
        ASSERT_EQ(log.size(), 1u) << c.log;
        EXPECT_NE(log[0].find(c.log), std::string::npos) << log[0];
    }
    // A valid empty map comes first, so that the next two messages fail on their cell and not for
    // want of a map.
    Recv(139, {32, 16, 0});
    // Column 32 and row 16 are each one past the last.
    Recv(140, {32, 0});
    Recv(140, {0, 16});
    EXPECT_EQ(m_world.TakeLog().size(), 2u);
    EXPECT_TRUE(Take().empty());
}

}  // namespace

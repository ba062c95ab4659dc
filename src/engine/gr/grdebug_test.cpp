/*
 * Checks the debug material sets through an engine device and the recording driver. Layer colours
 * are read from the textures and compared with colours sent through the same DXT1 encoder,
 * substituted bindings are compared with the entry they should come from, and clears and overlay
 * requests are taken from the driver's log after a flush. Some tests switch modes on one device,
 * which replaces its set.
 */
#include "engine/gr/grdebug.h"

#include "engine/gr/grddirec.h"
#include "engine/gr/grdevint.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtex.h"
#include "engine/gr/img/imgdxt.h"
#include "engine/gr/testsupport/grtestdev.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

class GrDebugTest : public GrDeviceTest {
protected:
    // Mode 0 drops the set while the device still exists, before the base fixture takes it down.
    void TearDown() override {
        GrDeviceSetDebugMode(m_device, 0);
        GrDeviceTest::TearDown();
    }
    CGrDebugMaterialSet *Set() { return static_cast<CGrDebugMaterialSet *>(IGrDeviceFromHandle(m_device)->m_debugObject); }
    // The show word of every overlay request sent.
    static std::vector<uint32_t> OverlayRequests() {
        std::vector<uint32_t> shows;
        for (const DdiRecRequest &req : DdiRecGetLog())
            if (req.type == DDI_CMD_PERF_HUD)
                shows.push_back(req.Word(8));
        return shows;
    }
    // The colour of each layer of an entry's texture set, as drawn.
    static std::vector<uint32_t> LayerColors(const GrDebugEntry &entry) {
        uint32_t count;
        const uint32_t *ids;
        GrTextureSetGetLayers(entry.textureSetId, &count, &ids);
        std::vector<uint32_t> colors;
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t pixels[16] = {};
            // The pitch is 16 bytes for 4 pixels of 4 bytes, and index 5 is the pixel in row 1,
            // column 1.
            DdiTextureBlt(ids[i], pixels, GR_FORMAT_ARGB8888, 16, 0);
            colors.push_back(pixels[5]);
        }
        return colors;
    }
    // DXT1 stores its end colours in 16 bits, so a colour may change on the way. Encoding and
    // decoding it here gives the value the texture can really show.
    static uint32_t Solid(uint32_t argb) {
        uint32_t block[2], pixels[16];
        ImgDxtEncodeSolidBlock(block, argb, false);
        ImgDxtDecodeBlock(pixels, block, 1, 0);
        return pixels[5];
    }
};

TEST_F(GrDebugTest, ModeFiveSeparatesThreeGroupsInTwoVariants) {
    GrDeviceSetDebugMode(m_device, 5);
    CGrDebugMaterialSet *set = Set();
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->m_entryCount, 6u);
    EXPECT_EQ(set->m_forcedClear, 0u);
    const uint32_t colors[6] = {0xFFE0E0E0, 0xFF00A0FF, 0xFFFF0000, 0xFFFF0000, 0xFFE000E0, 0xFFE000E0};
    for (uint32_t e = 0; e < 6; ++e) {
        EXPECT_EQ(LayerColors(set->m_entries[e]), std::vector<uint32_t>{Solid(colors[e])}) << e;
        EXPECT_EQ(set->m_entries[e].flags, (e & 1) ? 0x180u : 0x100u) << e;
    }
    // The last row adds 4 for bit 19 and 1 for bit 7, which makes entry 5.
    struct Case {
        uint32_t shaderWord, flags, entry;
    } cases[] = {
        {0, 0, 0},
        {0, 0x80, 1},
        {1u << 26, 0, 2},
        {1u << 26, 0x80, 3},
        {1u << 26, 1u << 18, 4},  // flags bits 17-19 win over the shader word
        {0xFFFFFFFF, 1u << 17, 4},
        {0, (1u << 19) | 0x80, 5},
    };
    for (const Case &c : cases) {
        // The filler ids show whether the call overwrites them.
        uint32_t shaderId = 0xAAAA, word = c.shaderWord, textureSet = 0xBBBB, flags = c.flags;
        GrDebugSubstitute(set, &shaderId, &word, &textureSet, &flags);
        const GrDebugEntry &want = set->m_entries[c.entry];
        EXPECT_EQ(shaderId, want.shaderId) << c.entry;
        EXPECT_EQ(word, want.shaderWord) << c.entry;
        EXPECT_EQ(textureSet, want.textureSetId) << c.entry;
        EXPECT_EQ(flags, want.flags) << c.entry;
    }
}

TEST_F(GrDebugTest, TwoEntryModesChooseByBitSeven) {
    struct Case {
        uint32_t mode;
        uint32_t forcedClear;
        std::vector<uint32_t> colors;
    } cases[] = {
        {2, 1, {Solid(0xFF202020)}},
        {3, 1, {Solid(0xFF202020), Solid(0xFF202020)}},
        {4, 0, {Solid(0xFFE0E0FF), Solid(0xFF303040)}},
    };
    for (const Case &c : cases) {
        GrDeviceSetDebugMode(m_device, c.mode);
        CGrDebugMaterialSet *set = Set();
        ASSERT_NE(set, nullptr) << c.mode;
        EXPECT_EQ(set->m_entryCount, 2u);
        EXPECT_EQ(set->m_forcedClear, c.forcedClear) << c.mode;
        for (uint32_t e = 0; e < 2; ++e)
            EXPECT_EQ(LayerColors(set->m_entries[e]), c.colors) << c.mode << " entry " << e;
        // In a set of six these bits would choose entry 5; with two entries bit 7 alone decides,
        // so entry 1 is expected.
        uint32_t shaderId = 0, word = 1u << 26, textureSet = 0, flags = 0x80 | (1u << 18);
        GrDebugSubstitute(set, &shaderId, &word, &textureSet, &flags);
        EXPECT_EQ(textureSet, set->m_entries[1].textureSetId) << c.mode;
        EXPECT_EQ(flags, 0x180u) << c.mode;
    }
}

TEST_F(GrDebugTest, ForcedClearInModesTwoAndThree) {
    struct Case {
        uint32_t mode, flags, argb, wantFlags, wantArgb;
    } cases[] = {
        {2, DDI_CLEAR_DEPTH, 0x11223344, DDI_CLEAR_DEPTH | DDI_CLEAR_COLOR, 0x00000080},
        {3, DDI_CLEAR_COLOR, 0x11223344, DDI_CLEAR_COLOR, 0x00000080},
        {4, DDI_CLEAR_DEPTH, 0x11223344, DDI_CLEAR_DEPTH, 0x11223344},
        {5, DDI_CLEAR_COLOR, 0x11223344, DDI_CLEAR_COLOR, 0x11223344},
        {0, DDI_CLEAR_DEPTH, 0x11223344, DDI_CLEAR_DEPTH, 0x11223344},
    };
    for (const Case &c : cases) {
        GrDeviceSetDebugMode(m_device, c.mode);
        // Clears of the previous mode must not be seen again. The overlay request is still queued
        // and arrives with the flush, so the loop has to filter by type.
        DdiRecClearLog();
        GrDeviceClear(m_device, c.flags, &c.argb);
        GrDeviceFlush(m_device);
        bool seen = false;
        for (const DdiRecRequest &req : DdiRecGetLog()) {
            if (req.type != DDI_CMD_CLEAR)
                continue;
            seen = true;
            EXPECT_EQ(req.Word(8), c.wantFlags) << c.mode;
            EXPECT_EQ(req.Word(12), c.wantArgb) << c.mode;
        }
        EXPECT_TRUE(seen) << c.mode;
        // Ends the frame so that the next mode starts with a new one.
        GrDeviceEndFrame(m_device);
    }
}

TEST_F(GrDebugTest, SwitchingModesFreesTheSetAndMovesTheOverlay) {
    const uint32_t before = GrMaterialGetLiveCount();
    GrDeviceSetDebugMode(m_device, 5);
    // Mode 5 makes one material for each of its six entries.
    EXPECT_EQ(GrMaterialGetLiveCount(), before + 6);
    GrDeviceSetDebugMode(m_device, 0);
    EXPECT_EQ(Set(), nullptr);
    EXPECT_EQ(GrMaterialGetLiveCount(), before);
    GrDeviceSetDebugMode(m_device, 1);
    EXPECT_EQ(Set(), nullptr);
    EXPECT_EQ(GrDeviceGetDebugMode(m_device), 1u);
    GrDeviceSetDebugMode(m_device, 4);
    // The overlay requests wait in the queue until this flush, so the log shows them in the order
    // of the mode changes: 5, 0, 1, 4.
    GrDeviceFlush(m_device);
    // Every mode tells the driver: shown in mode 1 only.
    EXPECT_EQ(OverlayRequests(), (std::vector<uint32_t>{0, 0, 1, 0}));
    // Mode 5 is the highest, so 6 must stop at the assertion.
    EXPECT_DEATH(GrDeviceSetDebugMode(m_device, 6), "debugMode < GR_DEBUGS");
}

}  // namespace

/*
 * Runs the state calls on a live context and compares what the recorder logged with the exact
 * calls expected. Set-up returns all managed states to their defaults and then clears the log, so
 * each test starts from a known state with nothing pending. A test applies blocks, takes the
 * logged calls through Sent, which empties the log again, and so checks one step at a time.
 * Constant name lookup is tested apart, without the log.
 */
#include "engine/gr/dx9/dx9state.h"

#include "engine/gr/dx9/testsupport/dxtestcore.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class DxStateTest : public DxTest {
protected:
    void SetUp() override {
        DxTest::SetUp();
        ASSERT_EQ(CreateLive(0), DDI_OK);
        m_context = DxGetContext(0);
        DxStateResetDevice(m_context);
        DxRecClearLog();
    }
    void TearDown() override {
        DxShaderReleaseAll(m_context);
        DxTest::TearDown();
    }
    // The state calls logged since the last look.
    static std::vector<std::string> Sent() {
        // Keeps lines such as SetRenderState and SetTextureStageState; the trailing "State " test
        // drops SetTexture and other device calls.
        std::vector<std::string> out;
        for (const std::string &line : DxRecGetLog())
            if (line.rfind("Set", 0) == 0 && line.find("State ") != std::string::npos)
                out.push_back(line);
        DxRecClearLog();
        return out;
    }
    static std::string Render(uint32_t state, uint32_t value) {
        return "SetRenderState " + std::to_string(state) + " " + std::to_string(value);
    }
    DxContext *m_context = nullptr;
};

using Lines = std::vector<std::string>;

TEST_F(DxStateTest, RenderBlocksSendOnlyChanges) {
    // Two mask words come first, then one value per set bit. Here bit 27 is set in the low mask,
    // the high mask is 0, and the single value 1 follows, so the count is 3.
    const uint32_t blendOn[] = {1u << D3DRS_ALPHABLENDENABLE, 0, 1};
    const uint32_t empty[] = {0, 0};
    const uint32_t cullDefault[] = {1u << D3DRS_CULLMODE, 0, D3DCULL_CCW};
    struct Step {
        const uint32_t *block;
        uint32_t count;
        Lines sent;
    } steps[] = {
        {blendOn, 3, {Render(D3DRS_ALPHABLENDENABLE, 1)}},
        {blendOn, 3, {}},  // the same block again sends nothing
        {empty, 2, {Render(D3DRS_ALPHABLENDENABLE, 0)}},
        {empty, 2, {}},
        // A block holding a state at its default sends it and keeps it held,
        // so the next block that drops it sends the default again.
        {cullDefault, 3, {Render(D3DRS_CULLMODE, D3DCULL_CCW)}},
        {empty, 2, {Render(D3DRS_CULLMODE, D3DCULL_CCW)}},
    };
    for (size_t i = 0; i < sizeof(steps) / sizeof(steps[0]); ++i) {
        DxStateApplyRender(m_context, steps[i].count, steps[i].block);
        EXPECT_EQ(Sent(), steps[i].sent) << "step " << i;
    }
    // A value off the default sets the state's mask bit and the default clears it again. The third
    // call repeats the value already sent, so two lines are logged, not three.
    DxStateSetRender(m_context, D3DRS_FILLMODE, D3DFILL_WIREFRAME);
    EXPECT_TRUE(m_context->renderMask[0] & (1u << D3DRS_FILLMODE));
    DxStateSetRender(m_context, D3DRS_FILLMODE, D3DFILL_SOLID);
    EXPECT_FALSE(m_context->renderMask[0] & (1u << D3DRS_FILLMODE));
    DxStateSetRender(m_context, D3DRS_FILLMODE, D3DFILL_SOLID);
    EXPECT_EQ(Sent(), (Lines{Render(D3DRS_FILLMODE, 2), Render(D3DRS_FILLMODE, 3)}));
    // An empty mask allows a count of exactly 2, so 3 must stop at the assertion. A state with no
    // default must stop as well.
    EXPECT_DEATH(DxStateApplyRender(m_context, 3, empty), "count == 2 \\+ bits");
    EXPECT_DEATH(DxStateRenderDefault(D3DRS_ZENABLE), "result != NODEF");
}

TEST_F(DxStateTest, StageAndSamplerBlocksPerStage) {
    const uint32_t stage[] = {(1u << D3DTSS_COLOROP) | (1u << D3DTSS_COLORARG1), D3DTOP_ADD, D3DTA_DIFFUSE};
    DxStateApplyStage(m_context, 1, 3, stage);
    DxStateApplyStage(m_context, 1, 3, stage);
    const uint32_t none[] = {0};
    DxStateApplyStage(m_context, 1, 1, none);
    // The repeated block adds nothing. Dropping it sends stage 1 its defaults: operation 7 goes
    // back to 1 (disable) and argument 0 back to 2 (texture).
    EXPECT_EQ(Sent(), (Lines{"SetTextureStageState 1 1 7", "SetTextureStageState 1 2 0", "SetTextureStageState 1 1 1",
                             "SetTextureStageState 1 2 2"}));
    EXPECT_EQ(DxStateStageDefault(3, D3DTSS_TEXCOORDINDEX), 3u);
    EXPECT_EQ(DxStateStageDefault(0, D3DTSS_COLOROP), D3DTOP_MODULATE);
    DxStateApply2D(m_context);
    EXPECT_FALSE(Sent().empty());
    DxStateApply2D(m_context);
    EXPECT_EQ(Sent(), Lines{});
}

// Names match by case and in full: "grLight" begins a known name yet gives 54, the value for no
// constant.
TEST_F(DxStateTest, ConstantNames) {
    const std::pair<const char *, uint32_t> cases[] = {
        {"grTime", 49},      {"grtime", 54},      {"Time", 54},     {"grProjection", 0}, {"grBones", 53},
        {"grWorldViewProj", 5}, {"grLightPtPos7", 38}, {"grLight", 54}, {"", 54},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DxShaderConstantId(c.first), c.second) << c.first;
}

}  // namespace

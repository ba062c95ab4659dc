/*
 * Runs the shader cache against a device whose calls are recorded and can be made to fail. The
 * fixture creates a live context and a cache on its device; each test registers programs as blobs
 * or asks for generated shaders, then compares pointers, constant lists and the count of shaders
 * created. Instruction limits and refusals set on the recorder force the step-down paths, and the
 * log lines show how many attempts were made. The last test needs no device: it computes keys from
 * a context with two fields set.
 */
#include "engine/gr/dx9/dx9shadercache.h"

#include "base/rtl/rtllog.h"
#include "engine/gr/dx9/dx9bc.h"
#include "engine/gr/dx9/dx9shadergen.h"
#include "engine/gr/dx9/dx9state.h"
#include "engine/gr/dx9/testsupport/dxasm.h"
#include "engine/gr/dx9/testsupport/dxsbbuild.h"
#include "engine/gr/dx9/testsupport/dxtestcore.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Lines logged since the watch began.
class LogWatch {
public:
    LogWatch() : m_queue(LogQueueCreate(0)) {}
    ~LogWatch() { LogQueueDestroy(m_queue); }
    // Drains the queue into m_lines before counting, so lines read by an earlier call still count:
    // the result is a running total since construction, not the number since the last call. A line
    // holding the text twice counts once.
    uint32_t Count(const std::u16string &part) {
        int severity = 0;
        while (const char16_t *line = LogQueueRead(m_queue, &severity))
            m_lines.emplace_back(line);
        uint32_t n = 0;
        for (const std::u16string &l : m_lines)
            n += l.find(part) != std::u16string::npos;
        return n;
    }

private:
    HLogQueue m_queue;
    std::vector<std::u16string> m_lines;
};

// Names in the order they were first asked for; the index is the number given out. It is static,
// so SetUp resets it to keep one test's names from shifting the next one's numbers.
std::vector<std::string> s_matConsts;
// A known name gets its old index back and a new one is appended, so within a test a name keeps
// its number. With only materialTint present, a second name would get 1.
uint32_t MatConstRegister(const char *name, uint32_t) {
    for (size_t i = 0; i < s_matConsts.size(); ++i)
        if (s_matConsts[i] == name)
            return uint32_t(i);
    s_matConsts.push_back(name);
    return uint32_t(s_matConsts.size() - 1);
}

class ShaderCacheTest : public DxTest {
protected:
    // The material hook is in the table before the context is created, and the log is cleared last
    // so that a test does not see the calls made by set-up.
    void SetUp() override {
        DxTest::SetUp();
        s_matConsts = {"materialTint"};
        s_table.matConstRegister = MatConstRegister;
        ASSERT_EQ(CreateLive(0), DDI_OK);
        m_context = DxGetContext(0);
        m_cache = ShaderCacheCreate(m_context->device);
        DxRecClearLog();
    }
    // The cache was made from the context's device, so it goes before the base class tears its
    // part down.
    void TearDown() override {
        ShaderCacheDestroy(m_cache);
        DxTest::TearDown();
    }

    // Takes the whole path from program to id: written as a blob, read back, then registered. The
    // names vector ends with this call, while the bytes stay in m_blobs.
    uint32_t Register(const DxSbProgram &program) {
        m_blobs.push_back(DxSbWriteProgram(program));
        const std::vector<uint8_t> &bytes = m_blobs.back();
        ShaderBlob blob;
        std::vector<const char *> names;
        EXPECT_TRUE(ShaderBlobRead(bytes.data(), bytes.data() + bytes.size(), &blob, &names));
        return ShaderCacheRegister(m_cache, blob);
    }

    DxContext *m_context = nullptr;
    ShaderCache *m_cache = nullptr;
    // Keeps the bytes behind each registered blob. When the outer vector grows it moves the inner
    // ones, so pointers into their data stay valid.
    std::vector<std::vector<uint8_t>> m_blobs;
};

// The constant word 0x10001 is one register starting at c1, the one the mul reads.
const DxSbProgram PIXEL = {DxAsm("ps_2_0; dcl v0; mul oC0, v0, c1"), {0x10001}, {"grWorld"}};
// 0x40000 is four registers from c0, the matrix of the m4x4; 0x10005 is one register at c5.
const DxSbProgram VERTEX = {DxAsm("vs_1_1; dcl_position v0; m4x4 oPos, v0, c0"), {0x40000, 0x10005},
                            {"grWorldViewProj", "materialTint"}};

// Each registration holds a reference, so after the first release both distinct programs are still
// alive, and the second release of the same id drops the count from 2 to 1.
TEST_F(ShaderCacheTest, IdenticalProgramsShareOneIdUntilBothRelease) {
    const uint32_t a = Register(PIXEL), b = Register(PIXEL);
    EXPECT_EQ(a, b);
    DxSbProgram other = PIXEL;
    other.names[0] = "grView";  // differs only by a name
    const uint32_t c = Register(other);
    EXPECT_NE(c, a);
    ShaderCacheRelease(m_cache, a);
    EXPECT_EQ(ShaderCacheLiveCount(m_cache), 2u);
    ShaderCacheRelease(m_cache, a);
    EXPECT_EQ(ShaderCacheLiveCount(m_cache), 1u);
    // The freed id is the next one given.
    EXPECT_EQ(Register(VERTEX), a);
    EXPECT_DEATH(ShaderCacheRelease(m_cache, 7), "index < m_count");
}

// A constant list is a flat row of pairs: the constant's number, then its register word, ordered
// by number.
TEST_F(ShaderCacheTest, StoredProgramsGetSortedConstantLists) {
    const uint32_t id = Register(VERTEX);
    const std::vector<uint32_t> *constants = nullptr;
    IDxVertexShader *vs = ShaderCacheGetVertexShader(m_cache, &constants, id, 0, 0, 0, nullptr, 0);
    ASSERT_TRUE(vs);
    // grWorldViewProj is 5; materialTint is material constant 0, so 54.
    EXPECT_EQ(*constants, (std::vector<uint32_t>{5, 0x40000, 54, 0x10005}));
    // The same request finds the entry; releasing the program drops it.
    const std::vector<uint32_t> *again = nullptr;
    // The key and format differ from the first request, yet the same shader comes back: for a
    // stored program the id decides.
    EXPECT_EQ(ShaderCacheGetVertexShader(m_cache, &again, id, 0x1234, 0x56, 0, nullptr, 0), vs);
    EXPECT_EQ(DxRecShadersCreated(), 1u);
    ShaderCacheRelease(m_cache, id);
    // The program gets the same id again, so a shader entry left over from before the release
    // would be found here. The creation count of 2 shows that a new one was made.
    EXPECT_EQ(Register(VERTEX), id);
    EXPECT_NE(ShaderCacheGetVertexShader(m_cache, &again, id, 0, 0, 0, nullptr, 0), nullptr);
    EXPECT_EQ(DxRecShadersCreated(), 2u);
    // A pixel program's list sorts grWorld (3) alone.
    const uint32_t ps = Register(PIXEL);
    ASSERT_TRUE(ShaderCacheGetPixelShader(m_cache, ps, &constants));
    EXPECT_EQ(*constants, (std::vector<uint32_t>{3, 0x10001}));
}

// The words are part of what identifies a generated shader, and so is their number: seven zero
// words and six zero words give two shaders. Seven is the largest count taken; eight stops at the
// assertion.
TEST_F(ShaderCacheTest, GeneratedShadersAreMadeOncePerKey) {
    const std::vector<uint32_t> *constants = nullptr;
    const uint32_t words[7] = {0, 0, 0, 0, 0, 0, 0};
    const uint32_t fvf = D3DFVF_XYZ | 1 << D3DFVF_TEXCOUNT_SHIFT;
    IDxVertexShader *a = ShaderCacheGetVertexShader(m_cache, &constants, 0xFFFFFFFF, 0x80, fvf, 7, words, 0);
    ASSERT_TRUE(a);
    EXPECT_EQ(ShaderCacheGetVertexShader(m_cache, &constants, 0xFFFFFFFF, 0x80, fvf, 7, words, 0), a);
    // Only the words in use take part in the key.
    const uint32_t other[7] = {0, 0, 0, 0, 0, 0, 5};
    EXPECT_EQ(ShaderCacheGetVertexShader(m_cache, &constants, 0xFFFFFFFF, 0x80, fvf, 6, other, 0),
              ShaderCacheGetVertexShader(m_cache, &constants, 0xFFFFFFFF, 0x80, fvf, 6, words, 0));
    // One creation for the seven-word request and one for the six-word request; the repeats made
    // none.
    EXPECT_EQ(DxRecShadersCreated(), 2u);
    EXPECT_DEATH(ShaderCacheGetVertexShader(m_cache, &constants, 0xFFFFFFFF, 0x80, fvf, 8, words, 0),
                 "texGenCount < arrsize");
}

TEST_F(ShaderCacheTest, RefusedGeneratedShadersLoseLightsThenFog) {
    LogWatch log;
    // Three point lights need more instructions than the device takes; two fit.
    const uint32_t key = 0x100 | 3 << 3;  // diffuse, fog from depth
    const uint32_t fvf = D3DFVF_XYZ | D3DFVF_NORMAL;
    std::vector<uint32_t> tokens, two;
    // Taking 1 << 3 from the key turns three point lights into two. The length of that shader
    // becomes the device's limit, so the first attempt fails and the second just fits.
    VsGenerate(&tokens, &two, key - (1 << 3), fvf, 0, nullptr, 0);
    DxBcProgram program;
    ASSERT_TRUE(DxBcParse(tokens.data(), tokens.size(), &program, nullptr));
    DxRecSetShaderInstructionLimit(uint32_t(program.code.size()));
    const std::vector<uint32_t> *constants = nullptr;
    IDxVertexShader *vs = ShaderCacheGetVertexShader(m_cache, &constants, 0xFFFFFFFF, key, fvf, 0, nullptr, 0);
    EXPECT_TRUE(vs);
    EXPECT_EQ(log.Count(u"Failed to create vertex shader, reducing complexity."), 1u);
    EXPECT_EQ(*constants, two);  // only the pairs of the shader made
    // The entry keeps its key: no new attempt.
    EXPECT_EQ(ShaderCacheGetVertexShader(m_cache, &constants, 0xFFFFFFFF, key, fvf, 0, nullptr, 0), vs);
    EXPECT_EQ(log.Count(u"Failed to create vertex shader"), 1u);
    // A device that takes nothing: one line per step, down to no fog, then null.
    DxRecSetFaults(DX_REC_FAULT_REFUSE_SHADER);
    EXPECT_EQ(ShaderCacheGetVertexShader(m_cache, &constants, 0xFFFFFFFF, 0x102, fvf, 0, nullptr, 0), nullptr);
    // The watch still holds the one line from the first shader. The four new ones are the refused
    // attempts with two lights, one light, no light, and finally no fog.
    EXPECT_EQ(log.Count(u"Failed to create vertex shader"), 1u + 4u);  // 2 lights, fog, then nothing left
    // Even when no shader could be made, the caller's list pointer is set, here to an empty list.
    EXPECT_TRUE(constants->empty());
}

TEST_F(ShaderCacheTest, RefusedPixelProgramIsTriedOnce) {
    DxRecSetFaults(DX_REC_FAULT_REFUSE_SHADER);
    const uint32_t id = Register(PIXEL);
    const std::vector<uint32_t> *constants = nullptr;
    // The refusal is remembered: five requests answer null, but the device is asked once.
    for (int draw = 0; draw < 5; ++draw)
        EXPECT_EQ(ShaderCacheGetPixelShader(m_cache, id, &constants), nullptr);
    int refused = 0;
    for (const std::string &line : DxRecGetLog())
        refused += line == "CreatePixelShader refused";
    EXPECT_EQ(refused, 1);
    // The list is filled in although the shader was refused: one pair for the one constant.
    EXPECT_EQ(constants->size(), 2u);
}

TEST_F(ShaderCacheTest, BlobsWithFieldsOutsideTheirDataAreRejected) {
    const std::vector<uint8_t> good = DxSbWriteProgram(VERTEX);
    ShaderBlob blob;
    std::vector<const char *> names;
    ASSERT_TRUE(ShaderBlobRead(good.data(), good.data() + good.size(), &blob, &names));
    // Cuts the blob at each multiple of four bytes from the empty one up, so the end falls inside
    // or before each field in turn.
    for (size_t cut = 0; cut < good.size(); cut += 4) {
        const std::vector<uint8_t> part(good.begin(), good.begin() + long(cut));
        EXPECT_FALSE(ShaderBlobRead(part.data(), part.data() + part.size(), &blob, &names)) << cut;
    }
    std::vector<uint8_t> zeroCount = good;
    // The second constant word's register count.
    const size_t words = 20 + size_t(int32_t(zeroCount[20] | zeroCount[21] << 8));
    // The word is stored low byte first, so bytes 2 and 3 hold the register count: 0x10005 becomes
    // 0x00005, register 5 with a count of 0.
    zeroCount[words + 4 + 2] = 0;
    zeroCount[words + 4 + 3] = 0;
    EXPECT_FALSE(ShaderBlobRead(zeroCount.data(), zeroCount.data() + zeroCount.size(), &blob, &names));
}

}  // namespace

namespace {

TEST_F(ShaderCacheTest, ARefusedShaderOfEightLightsStepsDownToSeven) {
    LogWatch log;
    const uint32_t fvf = D3DFVF_XYZ | D3DFVF_NORMAL;
    // With no fog in the key, the light count is what is left to reduce.
    const uint32_t base = VS_KEY_DIFFUSE | VS_HAZE_NONE << VS_KEY_HAZE_SHIFT;
    std::vector<uint32_t> tokens, seven;
    ASSERT_TRUE(VsGenerate(&tokens, &seven, base | VsKeyFromLightCounts(0, 7), fvf, 0, nullptr, 0));
    DxBcProgram program;
    ASSERT_TRUE(DxBcParse(tokens.data(), tokens.size(), &program, nullptr));
    DxRecSetShaderInstructionLimit(uint32_t(program.code.size()));
    const std::vector<uint32_t> *constants = nullptr;
    EXPECT_TRUE(ShaderCacheGetVertexShader(m_cache, &constants, 0xFFFFFFFF, base | VsKeyFromLightCounts(0, 8), fvf,
                                           0, nullptr, 0));
    // A single log line together with the list of the seven-light shader shows that one step
    // removes exactly one light.
    EXPECT_EQ(log.Count(u"Failed to create vertex shader, reducing complexity."), 1u);
    EXPECT_EQ(*constants, seven);
}

}  // namespace

namespace {

// The generated vertex shader's key: no fog when the context's fog is off or
// the draw turns it off (even with haze on), haze over fog otherwise; draw
// flag 0x800 adds variant bit 3 to the pass's variant word.
TEST(ShaderVertexKeyTest, FogModeAndVariantFollowTheContextAndDrawFlags) {
    // In the fifth case the variant 0x13 gains bit 3 from the draw flag and becomes 0x1B, which
    // sits at bit 8 of the key as 0x1B00. In the last case the bit is set on both sides and stays
    // a single 0x800.
    struct Case {
        int32_t fog, haze;
        uint32_t drawFlags, variant, expected;
    } cases[] = {
        {1, 0, 0, 0, VS_HAZE_FOG << VS_KEY_HAZE_SHIFT},
        {1, 1, 0, 0, VS_HAZE_HAZE << VS_KEY_HAZE_SHIFT},
        {0, 1, 0, 0, VS_HAZE_NONE << VS_KEY_HAZE_SHIFT},
        {1, 1, DX_DRAW_NO_FOG, 0, VS_HAZE_NONE << VS_KEY_HAZE_SHIFT},
        {1, 0, DX_DRAW_VARIANT, 0x13, VS_HAZE_FOG << VS_KEY_HAZE_SHIFT | 0x1B00},
        {1, 0, DX_DRAW_VARIANT | DX_DRAW_NO_FOG, 0x8, VS_HAZE_NONE << VS_KEY_HAZE_SHIFT | 0x800},
    };
    for (const Case &c : cases) {
        DxContext context;
        context.fogEnabled = c.fog;
        context.hazeEnabled = c.haze;
        // The light counts are the same in all cases and are joined with an or, so they must not
        // disturb the fog and variant bits.
        EXPECT_EQ(DxShaderVertexKey(&context, c.drawFlags, c.variant, 2, 8),
                  c.expected | VsKeyFromLightCounts(2, 8))
            << c.fog << c.haze << " flags " << c.drawFlags << " variant " << c.variant;
    }
}

}  // namespace

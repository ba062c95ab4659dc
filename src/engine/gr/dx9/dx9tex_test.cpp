/*
 * Checks how device textures are created, filled, bound, updated, reduced and freed, using a table
 * of fake core callbacks and a device that logs its calls. A test describes textures in
 * s_textures, calls the texture functions directly or sends command records, and compares what the
 * callbacks noted in s_calls with what the device logged. Live must run before m_context is used,
 * and both logs are usually emptied just before the step under test, so that earlier work does not
 * count. The last test needs no device and checks the format tables alone.
 */
#include "engine/gr/dx9/dx9tex.h"

#include "engine/gr/dx9/testsupport/dxtestcore.h"
#include "engine/gr/grint.h"
#include "engine/gr/img/imgfmt.h"

#include <map>
#include <string>
#include <vector>

namespace {

// The stand-in core's textures.
struct CoreTexture {
    // Plain and the cube test fill this struct by position, so a new or moved field changes what
    // their braces mean.
    uint32_t type, width, height, levels, flags;
    std::vector<uint32_t> candidates;  // GrFormats, best first
};
// Exists answers for an id that is not here, while the callbacks that read a texture through at()
// throw. Code under test therefore has to establish that an id exists before asking for its
// details.
std::map<uint32_t, CoreTexture> s_textures;
std::vector<std::string> s_calls;

uint32_t GetType(uint32_t id) {
    return s_textures.at(id).type;
}
void GetInfo(uint32_t id, uint32_t dims[2], uint32_t *levels, uint32_t *flags) {
    const CoreTexture &t = s_textures.at(id);
    dims[0] = t.width;
    dims[1] = t.height;
    *levels = t.levels;
    *flags = t.flags;
}
// Walks the candidates by index; false past the last one ends the list. The depth answered is 32
// whatever the format, compressed ones included.
bool GetFormat(uint32_t id, uint32_t index, uint32_t *format, uint32_t *bpp) {
    const CoreTexture &t = s_textures.at(id);
    if (index >= t.candidates.size())
        return false;
    *format = t.candidates[index];
    *bpp = 32;
    return true;
}
bool Exists(uint32_t id) {
    return s_textures.count(id) != 0;
}
// Level n of texture id is filled with the byte id * 16 + n.
void Blt(uint32_t id, void *dest, uint32_t format, uint32_t pitch, uint32_t level) {
    // An entry is id, GrFormat and level, so "blt 3 0 2" is level 2 of texture 3 in format 0.
    // Tests compare whole strings, so the layout is part of what they expect.
    s_calls.push_back("blt " + std::to_string(id) + " " + std::to_string(format) + " " + std::to_string(level));
    const CoreTexture &t = s_textures.at(id);
    // A side never goes below one texel: a height of 4 gives 1 at level 2 and stays 1 beyond.
    // Filling is kept to the 32-bit format because a block format has one row of memory for four
    // rows of texels, and pitch times height would run past its end.
    uint32_t h = std::max(1u, t.height >> level);
    if (format == GR_FORMAT_ARGB8888)
        std::memset(dest, int(id * 16 + level), size_t(pitch) * h);
}
// Writes no pixels, so cube tests can check which faces and levels were asked for but not their
// contents.
void CubeBlt(uint32_t id, uint32_t face, void *, uint32_t, uint32_t, uint32_t level) {
    s_calls.push_back("cube " + std::to_string(id) + " " + std::to_string(face) + " " + std::to_string(level));
}
void BltRect(uint32_t id, void *const *levels, uint32_t, const uint32_t pos[2], const uint32_t dims[2],
             const uint32_t *pitches, const uint32_t rect[4], uint32_t count) {
    // The entry reads id, position, texture size, right and bottom edge, number of levels. The
    // mark written below assumes four bytes a texel, so it suits 32-bit textures.
    s_calls.push_back("rect " + std::to_string(id) + " " + std::to_string(pos[0]) + "," + std::to_string(pos[1]) +
                      " " + std::to_string(dims[0]) + "x" + std::to_string(dims[1]) + " " + std::to_string(rect[2]) +
                      "," + std::to_string(rect[3]) + " " + std::to_string(count));
    // Texel (left, top) of level 0 becomes 0xEE.
    static_cast<uint8_t *>(levels[0])[size_t(rect[1]) * pitches[0] + rect[0] * 4] = 0xEE;
}
void Uploaded(uint32_t id) {
    s_calls.push_back("uploaded " + std::to_string(id));
}

class DxTextureTest : public DxTest {
protected:
    void SetUp() override {
        // The base goes first so that nothing it does to s_table can undo the entries set below.
        DxTest::SetUp();
        // Both containers are statics that outlive a test; without this, textures and calls of the
        // previous test would leak into the next.
        s_textures.clear();
        s_calls.clear();
        s_table.textureGetType = GetType;
        s_table.textureGetInfo = GetInfo;
        s_table.textureGetFormat = GetFormat;
        s_table.textureExists = Exists;
        s_table.textureBlt = Blt;
        s_table.textureCubeBlt = CubeBlt;
        s_table.textureBltRect = BltRect;
        s_table.textureUploaded = Uploaded;
    }
    void Live() {
        ASSERT_EQ(CreateLive(0), DDI_OK);
        m_context = DxGetContext(0);
        // Creating the device logs calls of its own; dropping them leaves the test with what it
        // caused itself.
        DxRecClearLog();
    }
    static CoreTexture Plain(uint32_t w, uint32_t h, uint32_t levels, uint32_t flags = 0,
                             std::vector<uint32_t> candidates = {GR_FORMAT_ARGB8888}) {
        return CoreTexture{DX_TEXTURE_TYPE_2D, w, h, levels, flags, std::move(candidates)};
    }
    // The position in the list is the sampler, and the one distance applies to all the ids given.
    void Bind(std::vector<uint32_t> ids, float distance = 1.0f) {
        DxTextureBind(m_context, uint32_t(ids.size()), ids.data(), distance);
    }

    DxContext *m_context = nullptr;
};

TEST_F(DxTextureTest, FormatIsTheFirstCandidateTheDeviceTakes) {
    struct Case {
        std::vector<uint32_t> candidates;
        uint32_t flags, compat;
        std::vector<uint32_t> refused;  // device formats
        uint32_t chosen;                // GrFormat
        // The log prints device formats as decimal numbers, which is why the expected text is
        // built from the D3DFMT values.
        std::string created;            // size and device format made
        size_t blts;
    };
    const std::string dxt5 = std::to_string(D3DFMT_DXT5), argb4 = std::to_string(D3DFMT_A4R4G4B4);
    // Case 0 refuses DXT5, so the second candidate wins. Cases 1 and 2 differ only in compat flag
    // 0x200000, which together with texture flag 0x80 moves the choice from DXT1 to DXT5. In case
    // 3 flag 0x8000 passes over ARGB8888 though the device takes it. The last case shows that the
    // placeholder is made in ARGB4444 even when that very format was refused.
    const Case cases[] = {
        {{GR_FORMAT_DXT5, GR_FORMAT_ARGB8888}, 0, 0, {D3DFMT_DXT5}, GR_FORMAT_ARGB8888, "64x32 21", 2},
        {{GR_FORMAT_DXT1, GR_FORMAT_DXT5}, 0x80, 0x200000, {}, GR_FORMAT_DXT5, "64x32 " + dxt5, 2},
        {{GR_FORMAT_DXT1, GR_FORMAT_DXT5}, 0x80, 0, {}, GR_FORMAT_DXT1, "64x32 " + std::to_string(D3DFMT_DXT1), 2},
        {{GR_FORMAT_ARGB8888, GR_FORMAT_ARGB4444}, 0, 0x8000, {}, GR_FORMAT_ARGB4444, "64x32 " + argb4, 2},
        {{GR_FORMAT_DXTN}, 0, 0, {}, GR_FORMAT_DXTN, "64x32 " + dxt5, 2},
        // Nothing usable: a 4x4 placeholder with nothing uploaded.
        {{GR_FORMAT_P8, GR_FORMAT_AL8}, 0, 0, {}, GR_FORMAT_ARGB4444, "4x4 " + argb4, 0},
        {{GR_FORMAT_ARGB4444}, 0, 0, {D3DFMT_A4R4G4B4}, GR_FORMAT_ARGB4444, "4x4 " + argb4, 0},
    };
    Live();
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const Case &c = cases[i];
        // Refusals add up, so those of the case before go first. Probing follows once the refusals
        // and compat flags of this case are in place, or it would describe the previous device.
        DxRecClearRefusedFormats();
        for (uint32_t f : c.refused)
            DxRecRefuseFormat(f, false);
        m_context->adapter.compatFlags = c.compat;
        DxTextureProbeFormats(m_context);
        // A fresh id for each case, so that none meets a texture made by an earlier one.
        s_textures[uint32_t(i)] = Plain(64, 32, 2, c.flags, c.candidates);
        s_calls.clear();
        DxRecClearLog();
        DxTexture *t = DxTextureCreate(m_context, uint32_t(i));
        EXPECT_EQ(t->format, c.chosen);
        EXPECT_NE(DxRecFind("CreateTexture " + c.created), -1);
        EXPECT_EQ(s_calls.size(), c.blts);  // one blt per level
    }
}

TEST_F(DxTextureTest, GlobalSkipAndAccountedBytes) {
    Live();
    struct Case {
        CoreTexture texture;
        uint32_t global;
        uint32_t skip;
        uint32_t bytes;
    };
    // Bytes are those of the first level kept, times 4/3 for the smaller levels, rounded down:
    // skipping one of 256 x 256 leaves 128 x 128 x 4 = 65536, and 65536 x 4/3 gives 87381. A
    // texture of one level is counted without the third.
    const Case cases[] = {
        {Plain(256, 256, 9), 1, 1, 87381},           // 128 x 128 x 4, times 4/3
        {Plain(256, 256, 9), 0, 0, 349525},
        {Plain(128, 128, 8), 10, 7, 5},              // at most levels - 1: 1x1 x 4 x 4/3
        {Plain(4, 4, 3), 2, 0, 85},                  // 4x4 is never reduced
        {Plain(64, 64, 7, 0x8), 2, 1, 5461},         // one level less
        {Plain(64, 64, 7, 0x10), 2, 0, 21845},       // no skipping
        {Plain(64, 64, 1), 3, 0, 16384},             // one level: nothing to skip
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        DxTextureSetGlobalSkip(m_context, cases[i].global);
        s_textures[uint32_t(i)] = cases[i].texture;
        DxTexture *t = DxTextureCreate(m_context, uint32_t(i));
        EXPECT_EQ(t->skip, cases[i].skip);
        EXPECT_EQ(t->bytes, cases[i].bytes);
        // The skip has to reach the device texture too; the accounting alone would not change what
        // is sampled.
        EXPECT_EQ(t->texture->GetLOD(), cases[i].skip);
    }
}

TEST_F(DxTextureTest, LevelsAndCubeFacesAreUploaded) {
    Live();
    s_textures[3] = Plain(8, 4, 3, DX_TEXTURE_TRANSFER);
    s_textures[4] = CoreTexture{DX_TEXTURE_TYPE_CUBE, 16, 16, 2, 0, {GR_FORMAT_ARGB8888}};
    DxTextureCreate(m_context, 3);
    EXPECT_EQ(s_calls, (std::vector<std::string>{"blt 3 0 0", "blt 3 0 1", "blt 3 0 2", "uploaded 3"}));
    // The level memory holds what the core wrote for that level.
    auto *texture = static_cast<IDxTexture *>(DxTextureFind(m_context, 3)->texture);
    D3DLOCKED_RECT locked = {};
    ASSERT_EQ(texture->LockRect(2, &locked, nullptr, 0), D3D_OK);
    // Level 2 of texture 3 is filled with 3 * 16 + 2 = 50. A level written into another's memory
    // would show a different byte.
    EXPECT_EQ(static_cast<uint8_t *>(locked.pBits)[0], 3 * 16 + 2);
    texture->UnlockRect(2);

    s_calls.clear();
    m_context->adapter.caps |= DX_CAPS_CUBE_MIP_POINT;
    DxTextureCreate(m_context, 4);
    // Six faces of two levels make 12 calls. The exact count also shows that no "uploaded" call
    // follows for a texture without the transfer flag. It is asserted, since the lines below index
    // up to 11.
    ASSERT_EQ(s_calls.size(), 12u);
    EXPECT_EQ(s_calls[0], "cube 4 0 0");
    EXPECT_EQ(s_calls[11], "cube 4 5 1");
    // The texture must go before the capability changes: the number of levels is settled at
    // creation.
    DxTextureFree(m_context, 4);
    // Without cube mip-mapping a cube gets one level.
    s_calls.clear();
    m_context->adapter.caps &= ~DX_CAPS_CUBE_MIP_POINT;
    DxTextureCreate(m_context, 4);
    EXPECT_EQ(s_calls.size(), 6u);
}

TEST_F(DxTextureTest, BindingChangesOnlyWhatDiffers) {
    Live();
    for (uint32_t id : {5u, 6u, 7u})
        s_textures[id] = Plain(16, 16, 1);
    Bind({5, 6}, 10.0f);
    EXPECT_EQ(DxRecGetTexture(0), DxTextureFind(m_context, 5)->texture);
    EXPECT_EQ(DxRecGetTexture(1), DxTextureFind(m_context, 6)->texture);
    // Each texture is 16 x 16 x 4 = 1024 bytes and is counted on its first use in the frame.
    EXPECT_EQ(m_context->resourceBytes, 2u * 1024);
    DxRecClearLog();
    Bind({5, DDI_INVALID_ID}, 3.0f);
    EXPECT_EQ(DxRecGetLog(), (std::vector<std::string>{"SetTexture 1 none"}));  // sampler 0 untouched
    // A new id on sampler 0 of a texture used this frame: its nearest distance drops, bytes stay.
    Bind({6}, 2.0f);
    // Texture 6 was bound at 10 before, and the smaller distance wins. Its bytes were already
    // counted this frame, so the total stays at 2048.
    EXPECT_EQ(DxTextureFind(m_context, 6)->nearest, 2.0f);
    EXPECT_EQ(m_context->resourceBytes, 2u * 1024);
    DxTextureUnbindAll(m_context);
    EXPECT_EQ(DxRecGetTexture(0), nullptr);
    EXPECT_EQ(m_context->texBoundCount, 0u);
}

TEST_F(DxTextureTest, PreloadNamesTexturesByBits) {
    Live();
    s_textures[0] = Plain(8, 8, 1);
    s_textures[63] = Plain(8, 8, 1);
    struct {
        DdiCmdTextureCreate hdr;
        uint32_t words[2];
    } cmd{};
    cmd.hdr.count = 2;
    // Bit b of word w names texture w * 32 + b: bit 0 of word 0 is texture 0, and bit 31 of word 1
    // is texture 63.
    cmd.words[0] = 0x1;
    cmd.words[1] = 0x80000000u;
    ASSERT_EQ(Send(0, cmd, DDI_CMD_TEXTURE_CREATE), DDI_OK);
    EXPECT_NE(DxTextureFind(m_context, 0), nullptr);
    EXPECT_NE(DxTextureFind(m_context, 63), nullptr);
    // Preloading counts towards the frame's bytes as binding does: 8 x 8 x 4 = 256 for each.
    EXPECT_EQ(m_context->resourceBytes, 2u * 256);
    // A count larger than the record reads nothing past it.
    DxTextureFree(m_context, 63);
    cmd.hdr.count = 1000;
    ASSERT_EQ(Send(0, cmd, DDI_CMD_TEXTURE_CREATE), DDI_OK);
    EXPECT_NE(DxTextureFind(m_context, 63), nullptr);
}

TEST_F(DxTextureTest, RectangleUpdateIsClippedAndMarkedDirty) {
    Live();
    s_textures[2] = Plain(32, 16, 2);
    DxTextureCreate(m_context, 2);
    s_calls.clear();
    DxRecClearLog();
    DdiCmdTextureUpdate cmd{};
    cmd.textureId = 2;
    // Left, top, right, bottom. The right edge of 100 lies beyond the 32 texels of width and is
    // cut to 32, as both the core's callback and the dirty rectangle show.
    const uint32_t rect[4] = {4, 2, 100, 8};
    std::memcpy(cmd.rect, rect, sizeof(rect));
    ASSERT_EQ(Send(0, cmd, DDI_CMD_TEXTURE_UPDATE), DDI_OK);
    EXPECT_EQ(s_calls, (std::vector<std::string>{"rect 2 4,2 32x16 32,8 2"}));
    EXPECT_NE(DxRecFind("AddDirtyRect 4 2 32 8"), -1);
    auto *texture = static_cast<IDxTexture *>(DxTextureFind(m_context, 2)->texture);
    D3DLOCKED_RECT locked = {};
    texture->LockRect(0, &locked, nullptr, 0);
    // Row 2, texel 4: four texels of four bytes put the mark 16 bytes into the row.
    EXPECT_EQ(static_cast<uint8_t *>(locked.pBits)[2 * locked.Pitch + 16], 0xEE);
    texture->UnlockRect(0);
    // Empty after clipping, and unknown ids: nothing.
    s_calls.clear();
    // The left edge of 40 is now past the clipped right edge of 32, so nothing remains to update.
    cmd.rect[0] = 40;
    Send(0, cmd, DDI_CMD_TEXTURE_UPDATE);
    cmd.textureId = 77;
    Send(0, cmd, DDI_CMD_TEXTURE_UPDATE);
    EXPECT_TRUE(s_calls.empty());
}

TEST_F(DxTextureTest, RenderTargetsReadBackAndSurviveALostDevice) {
    Live();
    s_textures[9] = Plain(64, 64, 1, DX_TEXTURE_TARGET);
    s_textures[10] = Plain(64, 64, 1);
    uint32_t format = 0, w = 0, h = 0;
    IDxSurface *surface = nullptr;
    // Nothing has created texture 9 yet; asking for its surface does. The caller gets a reference
    // of its own and has to release it, as is done after each successful call here.
    ASSERT_EQ(DxTextureGetTarget(m_context, 9, false, &format, &w, &h, &surface), DDI_OK);
    ASSERT_NE(surface, nullptr);
    D3DSURFACE_DESC desc = {};
    surface->GetDesc(&desc);
    EXPECT_EQ(desc.Pool, D3DPOOL_DEFAULT);
    EXPECT_EQ(desc.Usage, D3DUSAGE_RENDERTARGET);
    // Pixels written into the target come back through the staging copy.
    D3DLOCKED_RECT locked = {};
    surface->LockRect(&locked, nullptr, 0);
    static_cast<uint32_t *>(locked.pBits)[5] = 0xFF123456u;
    surface->UnlockRect();
    surface->Release();
    ASSERT_EQ(DxTextureGetTarget(m_context, 9, true, &format, &w, &h, &surface), DDI_OK);
    surface->LockRect(&locked, nullptr, D3DLOCK_READONLY);
    EXPECT_EQ(static_cast<uint32_t *>(locked.pBits)[5], 0xFF123456u);
    surface->UnlockRect();
    surface->Release();
    // Not a render target: no read-back.
    EXPECT_EQ(DxTextureGetTarget(m_context, 10, true, &format, &w, &h, &surface), DDI_ERR_NOT_SUPPORTED);
    // A failed call also clears the pointer, which until then still held the surface released
    // above.
    EXPECT_EQ(surface, nullptr);
    EXPECT_EQ(DxTextureGetTarget(m_context, 99, false, &format, &w, &h, &surface), DDI_ERR_OUT_OF_VIDEO_MEMORY);

    // Lost: the target's texture goes, the managed one stays; the reset
    // makes the target again.
    DxRecSetFaults(DX_REC_FAULT_DEVICE_LOST);
    // The loss is met at the end of the frame while the fault is on. With the fault off, the next
    // Clear brings the device back, and only then can the default-pool target be made again.
    EndFrame(0);
    DxRecSetFaults(0);
    Clear(0, 0);
    ASSERT_FALSE(m_context->devLost);
    EXPECT_NE(DxTextureFind(m_context, 9)->texture, nullptr);
    EXPECT_NE(DxTextureFind(m_context, 10)->texture, nullptr);
    EXPECT_EQ(DxTextureFind(m_context, 9)->pool, 0u);
    // While lost, an update request frees the texture instead.
    DxRecSetFaults(DX_REC_FAULT_DEVICE_LOST);
    EndFrame(0);
    DdiCmdTextureUpdate update{};
    // The rectangle is left at zero; the request still frees the texture, so on a lost device the
    // rectangle does not matter.
    update.textureId = 10;
    Send(0, update, DDI_CMD_TEXTURE_UPDATE);
    EXPECT_EQ(DxTextureFind(m_context, 10), nullptr);
    DxRecSetFaults(0);
}

TEST_F(DxTextureTest, FreeRequestDestroysTheObject) {
    Live();
    s_textures[12] = Plain(16, 16, 1);
    Bind({12});
    DdiCmdFree cmd{};
    cmd.idType = DDI_ID_TEXTURE;
    cmd.id = 12;
    ASSERT_EQ(Send(0, cmd, DDI_CMD_FREE), DDI_OK);
    EXPECT_EQ(DxTextureFind(m_context, 12), nullptr);
    // The sampler must let go as well, or the device would go on holding a texture whose id is
    // gone.
    EXPECT_EQ(DxRecGetTexture(0), nullptr);
}

// With little video memory the far textures of the frame lose their top
// level first, four at most per frame; once memory frees and 600 frames
// have passed, the nearest of the most reduced gets one level back.
TEST_F(DxTextureTest, VideoMemoryPressureDropsFarLevelsAndRestoresThem) {
    Live();
    for (uint32_t id = 0; id < 6; ++id)
        s_textures[id] = Plain(256, 256, 9);  // 349,525 bytes each
    uint32_t frame = m_context->frameNumber;
    for (uint32_t id = 0; id < 6; ++id)
        Bind({id}, float(id + 1));  // texture 5 is the farthest
    uint32_t used = m_context->resourceBytes;
    ASSERT_EQ(used, 6u * 349525);
    const uint32_t video = 4u << 20;
    m_context->resetVideoMemory = video;  // frame buffers take most of it
    // Textures take 2,097,150 bytes, and the other bytes are chosen so that the total is
    // 4,194,305, one over the 4 MB. Dropping the top level of texture 5 frees 262,144, which is
    // enough.
    DxTextureManageMemory(m_context, video - used + 1);
    EXPECT_EQ(m_context->texReduced, 1);
    EXPECT_EQ(m_context->texReduceFrame, frame);
    std::vector<uint32_t> skips;
    for (uint32_t id = 0; id < 6; ++id)
        skips.push_back(DxTextureFind(m_context, id)->skip);
    EXPECT_EQ(skips, (std::vector<uint32_t>{0, 0, 0, 0, 0, 1}));  // one farthest level was enough

    // Far short: four at most in a frame, farthest first.
    DxTextureManageMemory(m_context, video / 8 * 7 - 1);
    skips.clear();
    for (uint32_t id = 0; id < 6; ++id)
        skips.push_back(DxTextureFind(m_context, id)->skip);
    EXPECT_EQ(skips, (std::vector<uint32_t>{0, 1, 1, 1, 1, 1}));
    // Frame buffers alone past seven eighths: nothing is done.
    DxTextureManageMemory(m_context, video / 8 * 7);
    // Texture 0 is the one still at full size, so it would show a further reduction.
    EXPECT_EQ(DxTextureFind(m_context, 0)->skip, 0u);

    // Memory frees: nothing before 600 frames, then the nearest of the most
    // reduced comes back a level.
    m_context->frameNumber = frame + 600;
    // No real frame runs here, so the frame number and byte count are set by hand. Binding
    // everything again then counts the textures as used in this frame, with their distances.
    m_context->resourceBytes = 0;
    for (uint32_t id = 0; id < 6; ++id)
        Bind({id}, float(id + 1));
    DxTextureManageMemory(m_context, 0);
    // Exactly 600 frames after the reduction is still too early; the level comes back at 601.
    EXPECT_EQ(DxTextureFind(m_context, 1)->skip, 1u);
    m_context->frameNumber = frame + 601;
    m_context->resourceBytes = 0;
    for (uint32_t id = 0; id < 6; ++id)
        Bind({id}, float(id + 1));
    DxTextureManageMemory(m_context, 0);
    EXPECT_EQ(DxTextureFind(m_context, 1)->skip, 0u);  // the nearest of the most reduced
    // One call gives back one level of one texture, so the next nearest has to wait.
    EXPECT_EQ(DxTextureFind(m_context, 2)->skip, 1u);
    // The global skip resets every texture and forgets the reduction.
    DxTextureSetGlobalSkip(m_context, 0);
    EXPECT_EQ(DxTextureFind(m_context, 5)->skip, 0u);
    EXPECT_EQ(m_context->texReduced, 0);
}

TEST(DxTextureFormats, DeviceFormatsAndBits) {
    struct Case {
        uint32_t gr, d3d, bits;
        bool alpha;
    };
    // DXTL shares the device format of DXT5 but reports no alpha, and DXTA reports alpha without
    // having a device format. The alpha flag therefore belongs to the GrFormat and cannot be
    // derived from the device format.
    const Case cases[] = {
        {GR_FORMAT_ARGB8888, D3DFMT_A8R8G8B8, 32, true}, {GR_FORMAT_RGB888, D3DFMT_R8G8B8, 24, false},
        {GR_FORMAT_RGB565, D3DFMT_R5G6B5, 16, false},    {GR_FORMAT_A8, D3DFMT_A8, 8, true},
        {GR_FORMAT_DXT1, D3DFMT_DXT1, 4, true},          {GR_FORMAT_DXTL, D3DFMT_DXT5, 8, false},
        {GR_FORMAT_AL8, 0, 0, false},                    {GR_FORMAT_DXTA, 0, 0, true},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(DxTextureDeviceFormat(c.gr), c.d3d) << c.gr;
        // The bits are looked up by device format, not by GrFormat; 0, meaning no format, gives 0
        // bits.
        EXPECT_EQ(DxTextureFormatBits(c.d3d), c.bits) << c.gr;
        EXPECT_EQ(DxTextureFormatHasAlpha(c.gr), c.alpha) << c.gr;
    }
    // This value is one past the last of the 23 formats, so the lookup has to check its range.
    EXPECT_EQ(DxTextureDeviceFormat(DX_TEXTURE_NO_FORMAT), 0u);
}

}  // namespace

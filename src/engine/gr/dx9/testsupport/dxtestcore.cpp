/*
 * Stands in for the graphics core while the device layer is tested. The callbacks read and write
 * one global record, g_dxCore, and SetUp places them in s_table, whose address CreateDevice passes
 * to the layer. Tests drive the layer through small wrappers that fill a command and send it, then
 * look at the record to see what was reported. The free functions at the end serve pixel tests:
 * they create a device, read its back buffer and build the expected picture.
 */
#include "engine/gr/dx9/testsupport/dxtestcore.h"

#include "engine/gr/img/imgfmt.h"

#include <cstring>

DxTestCore g_dxCore;
DdiCallbackTable DxTest::s_table;

namespace {

// Answers for the current mode only. A metric that was not set gives false and leaves value alone,
// which keeps unset apart from a stored 0. One bit per metric in a 32-bit word limits metric to 0
// to 31.
bool QueryMetric(uint32_t, uint32_t metric, uint32_t *value) {
    uint32_t m = g_dxCore.mode;
    if (!((g_dxCore.set[m] >> metric) & 1))
        return false;
    *value = g_dxCore.metrics[m][metric];
    return true;
}

bool QueryMode(uint32_t, uint32_t *mode) {
    *mode = g_dxCore.mode;
    return true;
}

void *OwnerWindow(uint32_t) {
    return nullptr;
}

const char *Title(uint32_t) {
    return "Test window";
}

// Unlike SetMetric, this also keeps in notified which metrics came with the notify flag; a later
// report without it does not clear the bit.
void ReportMetric(uint32_t, uint32_t mode, uint32_t metric, uint32_t value, uint32_t notify) {
    g_dxCore.metrics[mode][metric] = value;
    g_dxCore.set[mode] |= 1u << metric;
    if (notify)
        g_dxCore.notified[mode] |= 1u << metric;
}

void ReportMode(uint32_t, uint32_t mode, uint32_t) {
    g_dxCore.mode = mode;
}

void ReportReset(uint32_t) {
    g_dxCore.resets += 1;
}

void PerfAdd(uint32_t counter, uint32_t amount) {
    if (counter < 32)
        g_dxCore.counters[counter] += amount;
}

// Fills a fixed 32 x 32 block, so dest needs room for 32 rows. For A8 just the alpha byte is
// written, 0x80 of 0x80FF0000; other formats take four bytes per texel.
void TextureBlt(uint32_t, void *dest, uint32_t format, uint32_t pitch, uint32_t) {
    for (uint32_t y = 0; y < 32; ++y) {
        auto *row = static_cast<uint8_t *>(dest) + size_t(y) * pitch;
        for (uint32_t x = 0; x < 32; ++x) {
            if (format == GR_FORMAT_A8)
                row[x] = uint8_t(g_dxCore.textureColor >> 24);
            else
                std::memcpy(row + x * 4, &g_dxCore.textureColor, 4);
        }
    }
}

}  // namespace

void DxTest::SetUp() {
    DxResetForTests();
    DxRecReset();
    DxSetSystemFactory(DxRecCreateSystem);
    DxSetConfiguredVideoMemory(256ull << 20);
    DxSetLayerHooks(DxLayerHooks{});
    std::memset(&g_dxCore, 0, sizeof(g_dxCore));
    g_dxCore.mode = GR_MODE_WINDOWED;
    // The table is treated as an array of function pointers, so it may hold nothing else. Filling
    // it first gives each slot a callable default; done after the assignments below, it would wipe
    // them.
    DdiCallback *slots = reinterpret_cast<DdiCallback *>(&s_table);
    for (size_t i = 0; i < sizeof(s_table) / sizeof(DdiCallback); ++i)
        slots[i] = DdiDoNothing;
    s_table.queryMetric = QueryMetric;
    s_table.queryMode = QueryMode;
    s_table.queryOwnerWindow = OwnerWindow;
    s_table.queryTitle = Title;
    s_table.reportMetric = ReportMetric;
    s_table.reportMode = ReportMode;
    s_table.reportReset = ReportReset;
    s_table.perfAddCounter = PerfAdd;
    s_table.textureBlt = TextureBlt;
    // No textures unless a test sets them up.
    s_table.textureExists = [](uint32_t) { return false; };
    s_table.textureGetType = [](uint32_t) { return 0u; };
    s_table.textureGetFormat = [](uint32_t, uint32_t, uint32_t *, uint32_t *) { return false; };
    s_table.textureGetInfo = [](uint32_t, uint32_t dims[2], uint32_t *levels, uint32_t *flags) {
        dims[0] = dims[1] = 0;
        *levels = 1;
        *flags = 0;
    };
}

void DxTest::TearDown() {
    // The reset goes first so that the two checks count only what outlives it. Factory, clock and
    // hooks are put back afterwards so that they do not carry over into the next test.
    DxResetForTests();
    EXPECT_EQ(DxGetRefCount(), 0u);
    EXPECT_EQ(DxRecLiveObjects(), 0) << "device objects leaked";
    DxSetSystemFactory(nullptr);
    DxSetFrameClock(nullptr, nullptr);
    DxSetLayerHooks(DxLayerHooks{});
}

void DxTest::SetMetric(uint32_t mode, uint32_t metric, uint32_t value) {
    g_dxCore.metrics[mode][metric] = value;
    g_dxCore.set[mode] |= 1u << metric;
}

bool DxTest::HasMetric(uint32_t mode, uint32_t metric) {
    return (g_dxCore.set[mode] >> metric) & 1;
}

uint32_t DxTest::SendEmpty(uint32_t device, uint32_t type) {
    // A command without a body is just its header, and the size it states includes that header.
    DdiCommand cmd{8, type};
    return DdiProc(device, sizeof(cmd), &cmd);
}

uint32_t DxTest::CreateDevice(uint32_t device, uint32_t adapter) {
    DdiCmdCreateDevice cmd{};
    cmd.adapter = adapter;
    cmd.callbacks = &s_table;
    return Send(device, cmd, DDI_CMD_CREATE_DEVICE);
}

uint32_t DxTest::Update(uint32_t device, uint32_t bits) {
    DdiCmdUpdateState cmd{};
    cmd.pending = bits;
    return Send(device, cmd, DDI_CMD_UPDATE_STATE);
}

uint32_t DxTest::CreateLive(uint32_t device) {
    // The full update is sent only once creation has succeeded; otherwise the creation error is
    // returned.
    uint32_t result = CreateDevice(device);
    if (result != DDI_OK)
        return result;
    return Update(device, GR_PENDING_ALL);
}

uint32_t DxTest::Clear(uint32_t device, uint32_t argb, uint32_t flags) {
    DdiCmdClear cmd{};
    cmd.flags = flags;
    cmd.argb = argb;
    return Send(device, cmd, DDI_CMD_CLEAR);
}

uint32_t DxTest::EndFrame(uint32_t device, uint32_t skipPresent) {
    DdiCmdEndFrame cmd{};
    cmd.skipPresent = skipPresent;
    return Send(device, cmd, DDI_CMD_END_FRAME);
}

DxHresult DxTestCreatePixelDevice(IDxSystem *system, uint32_t width, uint32_t height, IDxDevice **device) {
    D3DPRESENT_PARAMETERS pp = {};
    pp.BackBufferWidth = width;
    pp.BackBufferHeight = height;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.Windowed = 1;
    pp.EnableAutoDepthStencil = 1;
    pp.AutoDepthStencilFormat = D3DFMT_D24S8;
    return system->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, device);
}

std::vector<uint32_t> DxTestReadBack(IDxDevice *device, uint32_t width, uint32_t height) {
    IDxSurface *back = nullptr;
    IDxSurface *copy = nullptr;
    EXPECT_EQ(device->GetBackBuffer(&back), D3D_OK);
    EXPECT_EQ(device->CreateOffscreenPlainSurface(width, height, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &copy), D3D_OK);
    // The copy in system memory is there because it can be locked for reading. Direct3D wants both
    // surfaces to match in size and format, so width and height must be those of the back buffer.
    EXPECT_EQ(device->GetRenderTargetData(back, copy), D3D_OK);
    D3DLOCKED_RECT locked = {};
    EXPECT_EQ(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    std::vector<uint32_t> pixels(size_t(width) * height);
    // Rows are copied one at a time since Pitch may be larger than width * 4.
    for (uint32_t y = 0; y < height; ++y)
        std::memcpy(&pixels[size_t(y) * width], static_cast<uint8_t *>(locked.pBits) + y * size_t(locked.Pitch),
                    size_t(width) * 4);
    copy->UnlockRect();
    copy->Release();
    back->Release();
    return pixels;
}

std::vector<uint32_t> DxTestPicture(uint32_t width, uint32_t height, uint32_t background, int x0, int y0, int x1,
                                    int y1, uint32_t inside) {
    std::vector<uint32_t> p(size_t(width) * height, background);
    // Nothing is clipped: the rectangle must lie within the picture. With x0 >= x1 or y0 >= y1
    // only the background remains.
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            p[size_t(y) * width + size_t(x)] = inside;
    return p;
}

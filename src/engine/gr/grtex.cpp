/*
 * Connects texture handles, views and data: a handle refers to a view, a view points at its data,
 * and several views may share one data object until one of them has to write.
 * GrTextureViewMakePrivate is where a view leaves shared data for its own copy. Around that sit
 * the building of missing mip levels and of solid textures from a single compressed block. The Ddi
 * functions near the end work from a texture id and reach the data without a view, among other
 * things to list the formats a texture may be converted to.
 */
#include "engine/gr/grtex.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmath.h"
#include "base/rtl/rtlprop.h"
#include "engine/gr/grchange.h"
#include "engine/gr/grid.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtexcube.h"
#include "engine/gr/grtexfile.h"
#include "engine/gr/grimage.h"
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgmip.h"

#include <algorithm>
#include <atomic>
#include <cstring>

const uint8_t g_grTexturePlaceholder[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

namespace {

// Both counters rise together in GrTextureViewMakePrivate, when a view trades its data for a copy.
std::atomic<uint32_t> s_copyCount{0};
std::atomic<uint32_t> s_dataGeneration{0};

// Substitute formats after the texture's own, in order, each with the
// condition under which it is offered.
bool Offered(uint32_t entry, GrFormat f, uint32_t flags) {
    const bool noAlpha = !(flags & IMG_FMT_ALPHA);
    switch (entry) {
    case 0:
        return (flags & IMG_FMT_PACKED_LUMINANCE) != 0;
    case 1:
        return f == GR_FORMAT_RGB888 || f == GR_FORMAT_XRGB1555 || f == GR_FORMAT_DXTA || f == GR_FORMAT_DXT1;
    case 2:
        return noAlpha && f != GR_FORMAT_RGB565;
    case 3:
        return noAlpha && f != GR_FORMAT_XRGB1555;
    case 4:
        return !(flags & IMG_FMT_ALPHA_MULTIBIT) && f != GR_FORMAT_XRGB1555 && f != GR_FORMAT_ARGB1555;
    case 5:
        return f != GR_FORMAT_ARGB4444;
    case 6:
        return noAlpha && f != GR_FORMAT_RGB888;
    case 7:
        return noAlpha && f != GR_FORMAT_RGB888 && f != GR_FORMAT_XRGB8888;
    case 8:
        return f != GR_FORMAT_RGB888 && f != GR_FORMAT_ARGB8888;
    }
    return false;
}

// Valid only for an entry that Offered has accepted. Entry 1 has no fixed format, and its default
// branch then stands for DXT1.
GrFormat Substitute(uint32_t entry, GrFormat f) {
    static const GrFormat kFixed[9] = {GR_FORMAT_A8L8,     GR_FORMATS,         GR_FORMAT_RGB565,
                                       GR_FORMAT_XRGB1555, GR_FORMAT_ARGB1555, GR_FORMAT_ARGB4444,
                                       GR_FORMAT_RGB888,   GR_FORMAT_XRGB8888, GR_FORMAT_ARGB8888};
    if (entry != 1)
        return kFixed[entry];
    switch (f) {
    case GR_FORMAT_RGB888:
        return GR_FORMAT_ARGB8888;
    case GR_FORMAT_XRGB1555:
        return GR_FORMAT_ARGB1555;
    case GR_FORMAT_DXTA:
        return GR_FORMAT_DXT5;
    default:
        return GR_FORMAT_DXT3;
    }
}

HandleRec *MakeHandle(CIGrTextureView *view, const char *typeName) {
    ASSERT(PropIsInteractive());
    return HandleCreate(view, typeName, HANDLE_KEY_GRTEXTURE, nullptr, nullptr);
}

CIGrTextureView *ViewOf(HandleRec *rec) {
    auto *view = static_cast<CIGrTextureView *>(HandleGetObject(rec, HANDLE_KEY_GRTEXTURE));
    ASSERTMSG(view, "texturePtr");
    return view;
}

}  // namespace

// The order of the tests matters: a render target first gains GR_TEXTURE_NO_MIP_LEVELS and,
// through that, GR_TEXTURE_FULL_DETAIL. The ownership flag is dropped from the result.
uint32_t GrTextureNormalizeFlags(uint32_t flags) {
    flags &= ~GR_TEXTURE_TRANSFER_OWNERSHIP;
    if (flags & (DDI_TEXTURE_RENDER_TARGET | GR_TEXTURE_CURSOR))
        flags |= GR_TEXTURE_NO_MIP_LEVELS;
    if (flags & GR_TEXTURE_NO_MIP_LEVELS)
        flags |= GR_TEXTURE_FULL_DETAIL;
    if (flags & GR_TEXTURE_ENABLE_MODIFICATION)
        flags |= GR_TEXTURE_BLIT_SOURCE;
    return flags;
}

// Fills the levels from provided up to levels - 1, by the format's own mip filter if there is one,
// else by a trip through ARGB8888, else by skipping pixels. At least one level must be provided,
// as the last way reads level - 1.
void GrTextureBuildLevels(ImgBits bits, GrFormat format, Coord2u dims, uint32_t provided, uint32_t levels) {
    if (provided >= levels)
        return;
    if (ImgMipFindFilter(format)) {
        ImgMipBuild(bits, format, dims, nullptr, provided, levels);
        return;
    }
    if (ImgBltFind(ImgBltKey{GR_FORMAT_ARGB8888, format, 0}) && ImgBltFind(ImgBltKey{format, GR_FORMAT_ARGB8888, 0})) {
        GrImageBuildMips(bits, nullptr, format, dims, provided, levels, 0.0f);
        return;
    }
    // No filter and no way through ARGB8888 (signed data): each level takes
    // every other pixel (or block) of the level above.
    Coord2u block;
    ImgFmtBlockDims(&block, format);
    // A 4x4 block at 4 bits a pixel takes 8 bytes. The row and column counts below round up, so a
    // 2x2 or 1x1 level still holds one whole block.
    const uint32_t blockBytes = ImgFmtBitsPerPixel(format) * block.x * block.y / 8;
    for (uint32_t level = provided; level < levels; ++level) {
        const Coord2u src = ImgCalcLevelDims(dims, level - 1), dst = ImgCalcLevelDims(dims, level);
        const uint32_t srcCols = (src.x + block.x - 1) / block.x, srcRows = (src.y + block.y - 1) / block.y;
        const uint32_t dstCols = (dst.x + block.x - 1) / block.x, dstRows = (dst.y + block.y - 1) / block.y;
        const auto *from = static_cast<const uint8_t *>(bits[level - 1]);
        auto *to = static_cast<uint8_t *>(bits[level]);
        for (uint32_t y = 0; y < dstRows; ++y)
            for (uint32_t x = 0; x < dstCols; ++x)
                std::memcpy(to + (size_t(y) * dstCols + x) * blockBytes,
                            from + (size_t(std::min(2 * y, srcRows - 1)) * srcCols + std::min(2 * x, srcCols - 1)) *
                                       blockBytes,
                            blockBytes);
    }
}

// ---- views

CIGrTextureView::~CIGrTextureView() {
    // The callback runs before the release, while the view still has its data.
    if (m_callback)
        m_callback(this, m_callbackContext);
    if (m_data)
        m_data->ReleaseOwner(this);
}

CIGrTextureView *GrTextureViewCreate(CIGrTextureData *data, bool readOnly) {
    ASSERTMSG(data, "data");
    auto *view = new CIGrTextureView;
    view->m_data = data;
    data->AddOwner(view, readOnly);
    return view;
}

void GrTextureViewAddRef(CIGrTextureView *view) {
    view->m_refCount.fetch_add(1);
}

void GrTextureViewRelease(CIGrTextureView *view) {
    // fetch_sub returns the count before the subtraction, so only the caller that sees 1 deletes
    // the view.
    int32_t prev = view->m_refCount.fetch_sub(1);
    ASSERT(prev > 0);
    if (prev == 1)
        delete view;
}

void GrTextureViewPrepare(CIGrTextureView *view) {
    view->m_data->Update();
}

uint32_t GrTextureViewGetId(CIGrTextureView *view) {
    return view->m_data->m_id;
}

uint32_t GrTextureViewGetType(CIGrTextureView *view) {
    return view->m_data->GetType();
}

uint32_t GrTextureViewIsReady(CIGrTextureView *view) {
    return view->m_data->IsReady();
}

// Data that PrepareModify accepts is changed in place; otherwise the view moves to a duplicate
// made with the same flags. A view's id is read from its data, so an id fetched earlier should be
// fetched again after this call.
void GrTextureViewMakePrivate(CIGrTextureView *view) {
    CIGrTextureData *data = view->m_data;
    if (data->PrepareModify())
        return;
    CIGrTextureData *copy = data->Duplicate(data->GetFlags());
    // The duplicate is owned before the old data may go.
    view->m_data = copy;
    copy->AddOwner(view, false);
    data->ReleaseOwner(view);
    s_copyCount.fetch_add(1);
    s_dataGeneration.fetch_add(1);
    GrNoteChange();
}

void GrTextureViewMakeExclusive(CIGrTextureView *view) {
    GrTextureViewMakePrivate(view);
}

uint32_t GrTextureCopyCount() {
    return s_copyCount.load();
}

uint32_t GrTextureGetDataGeneration() {
    return s_dataGeneration.load();
}

// There is one slot: a second call replaces the first, and a null callback turns it off.
void GrTextureViewSetCallback(CIGrTextureView *view, GrTextureViewCallback callback, void *context) {
    view->m_callback = callback;
    view->m_callbackContext = context;
}

// ---- handles

HGrTexture GrTextureHandleCreate(CIGrTextureView *view) {
    return HandleFromRec<HGrTexture>(MakeHandle(view, "HGrTexture"));
}

HGrTextureCube GrTextureCubeHandleCreate(CIGrTextureView *view) {
    return HandleFromRec<HGrTextureCube>(MakeHandle(view, "HGrTextureCube"));
}

CIGrTextureView *GrTextureViewFromHandle(HGrTexture texture) {
    return ViewOf(HandleToRec(texture));
}

CIGrTextureView *GrTextureCubeViewFromHandle(HGrTextureCube texture) {
    return ViewOf(HandleToRec(texture));
}

// A null handle gives null here instead of reaching the assertion in ViewOf.
CIGrTextureData *GrTextureDataFromHandle(HGrTexture texture) {
    return texture ? ViewOf(HandleToRec(texture))->m_data : nullptr;
}

void GrTextureClose(HGrTexture texture) {
    HandleClose(HandleToRec(texture));
}

void GrTextureCubeClose(HGrTextureCube texture) {
    HandleClose(HandleToRec(texture));
}

// No pixels are copied here. Modifiable data gets a second view, so that one handle can later move
// to its own copy while the other keeps the old data. Without that flag both handles share one
// view.
HGrTexture GrTextureDuplicate(HGrTexture texture) {
    CIGrTextureView *view = ViewOf(HandleToRec(texture));
    ASSERT(PropIsInteractive());
    if (view->m_data->GetFlags() & GR_TEXTURE_ENABLE_MODIFICATION)
        view = GrTextureViewCreate(view->m_data, false);
    return GrTextureHandleCreate(view);
}

uint32_t GrTextureGetId(HGrTexture texture) {
    return ViewOf(HandleToRec(texture))->m_data->m_id;
}

// ---- solid textures

GrFormat GrSolidBlockEncode(uint32_t argb, uint8_t block[16]) {
    const uint32_t alpha = argb >> 24;
    uint32_t words[2];
    // Equal endpoints put a DXT1 block in its three-colour mode, where index 3 means transparent.
    // The colour part of argb is lost.
    if (!alpha) {
        std::memset(block, 0xFF, 8);
        return GR_FORMAT_DXT1;
    }
    if (alpha == 255) {
        ImgDxtEncodeSolidBlock(words, argb, true);
        std::memcpy(block, words, 8);
        return GR_FORMAT_DXT1;
    }
    // Both alpha endpoints hold the value and the zero index bits pick the first one. 0x80FF0000
    // gives 0x80 twice, six zero bytes, then the colour block from byte 8.
    std::memset(block, 0, 8);
    block[0] = uint8_t(alpha);
    block[1] = uint8_t(alpha);
    ImgDxtEncodeSolidBlock(words, argb, false);
    std::memcpy(block + 8, words, 8);
    return GR_FORMAT_DXT5;
}

HGrTexture GrTextureCreateSolidEx(const uint32_t *argb, uint32_t flags) {
    uint8_t block[16];
    GrFormat format = GrSolidBlockEncode(*argb, block);
    // The levels measure 4x4, 2x2 and 1x1 and each takes one whole block, so the same block serves
    // all three. The ownership flag must be cleared because the block lives on the stack.
    void *levels[3] = {block, block, block};
    return GrTextureCreate(levels, format, Coord2u{4, 4}, 3, flags & ~GR_TEXTURE_TRANSFER_OWNERSHIP);
}

HGrTexture GrTextureCreateSolid(const uint32_t *argb) {
    return GrTextureCreateSolidEx(argb, 0);
}

HGrTextureCube GrTextureCubeCreateSolid(const uint32_t *argb, uint32_t flags) {
    uint8_t block[16];
    GrFormat format = GrSolidBlockEncode(*argb, block);
    void *levels[3] = {block, block, block};
    // All six faces share the one level list.
    void **faces[IMG_CUBE_FACES] = {levels, levels, levels, levels, levels, levels};
    return GrTextureCubeCreate(faces, format, Coord2u{4, 4}, 3, flags & ~GR_TEXTURE_TRANSFER_OWNERSHIP);
}

// ---- driver callbacks

CIGrTextureData *GrTextureDataFromId(uint32_t textureId) {
    return static_cast<CIGrTextureData *>(GrIdObjectFromId(DDI_ID_TEXTURE, textureId));
}

void DdiTextureUploaded(uint32_t textureId) {
    GrTextureDataFromId(textureId)->DiscardBits();
}

void DdiTextureGetInfo(uint32_t textureId, uint32_t dims[2], uint32_t *levels, uint32_t *flags) {
    Coord2u d{0, 0};
    GrTextureDataFromId(textureId)->Describe(&d, levels, flags);
    dims[0] = d.x;
    dims[1] = d.y;
}

// Index 0 is the texture's own format, and 1 and up walk the substitutes in table order. A false
// answer leaves GR_FORMATS and 0 bits in the outputs, so a caller can count up until the list
// ends.
bool DdiTextureGetFormat(uint32_t textureId, uint32_t index, uint32_t *format, uint32_t *bitsPerPixel) {
    const GrFormat own = GrTextureDataFromId(textureId)->GetFormat();
    *format = GR_FORMATS;
    *bitsPerPixel = 0;
    if (own >= GR_FORMATS)
        return false;
    GrFormat found = GR_FORMATS;
    if (!index) {
        found = own;
    } else {
        const uint32_t flags = ImgFmtClassify(own);
        // Signed data has no substitutes, so only index 0 succeeds for it.
        if (flags & IMG_FMT_SIGNED)
            return false;
        uint32_t remaining = index;
        for (uint32_t entry = 0; entry < 9; ++entry) {
            // The list of an RGB888 texture ends before its 16/32-bit tail.
            if (entry == 6 && own == GR_FORMAT_RGB888)
                break;
            if (!Offered(entry, own, flags))
                continue;
            // Only offered entries count against the index. For DXT5, with the alpha and multibit
            // alpha flags set, entries 5 and 8 pass: index 1 gives ARGB4444, index 2 gives
            // ARGB8888 and index 3 runs off the list.
            if (!--remaining) {
                found = Substitute(entry, own);
                break;
            }
        }
        if (found == GR_FORMATS)
            return false;
    }
    *format = found;
    *bitsPerPixel = ImgFmtBitsPerPixel(found);
    return true;
}

uint32_t DdiTextureGetType(uint32_t textureId) {
    return GrTextureDataFromId(textureId)->GetType();
}

bool DdiTextureExists(uint32_t textureId) {
    // Asks the id manager only, so an id can be tested here before the other callbacks use its
    // data.
    return IdMgrIsValid(GrIdGetMgr(DDI_ID_TEXTURE), textureId);
}

// True means the size is refused: 4x4 passes, 2x8 is too small and 12x8 is not a power of two.
bool GrTextureCheckDimsError(Coord2u dims) {
    return dims.x < 4 || dims.y < 4 || !MathIsPow2(dims.x) || !MathIsPow2(dims.y);
}

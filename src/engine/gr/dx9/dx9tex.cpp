/*
 * Keeps a context's textures: picks a format the device takes, creates the device texture, lets
 * the core's callbacks write its texels into locked levels, and binds it to samplers. Textures sit
 * in a table by id and in a list ordered by use; binding or preloading an unknown id creates it.
 * The formats must be probed before the first texture is created, since the choice reads the
 * probed masks. Each first use in a frame adds to the context's byte total, which the memory
 * manager compares with video memory to drop or restore mip levels. Around a device reset,
 * default-pool objects are released first and recreated afterwards from the records left in the
 * table.
 */
#include "engine/gr/dx9/dx9tex.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"
#include "engine/gr/dx9/dx9int.h"
#include "engine/gr/grint.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

struct FormatRow {
    uint32_t d3d;
    bool alpha;
};

// By GrFormat; 0 = no device format.
const FormatRow s_formats[DX_TEXTURE_FORMATS] = {
    {D3DFMT_A8R8G8B8, true},  {D3DFMT_X8R8G8B8, false}, {D3DFMT_A4R4G4B4, true}, {D3DFMT_A1R5G5B5, true},
    {D3DFMT_R8G8B8, false},   {D3DFMT_R5G6B5, false},   {D3DFMT_X1R5G5B5, false}, {D3DFMT_R32F, false},
    {D3DFMT_A8L8, true},      {D3DFMT_A4L4, true},      {0, false},               {D3DFMT_L8, false},
    {D3DFMT_A8, true},        {0, false},               {D3DFMT_V8U8, false},     {D3DFMT_DXT1, true},
    {D3DFMT_DXT2, true},      {D3DFMT_DXT3, true},      {D3DFMT_DXT4, true},      {D3DFMT_DXT5, true},
    {0, true},                {D3DFMT_DXT5, false},     {D3DFMT_DXT5, false},
};

constexpr uint32_t GR_ARGB8888 = 0, GR_XRGB8888 = 1, GR_ARGB4444 = 2, GR_RGB888 = 4, GR_DXT1 = 15;
constexpr uint32_t COMPAT_RT16_NEEDS_16BIT_DISPLAY = 0x4;
constexpr uint32_t COMPAT_NO_RENDER_TARGET_TEXTURES = 0x1000;
constexpr uint32_t COMPAT_NO_32BIT_TEXTURES = 0x8000;
constexpr uint32_t COMPAT_NO_ALPHA_DXT1 = 0x200000;
// Limits how many textures lose a level in one call, so a large excess is worked off over several
// calls.
constexpr uint32_t REDUCE_AT_MOST = 4;
// One megabyte must stay free after a level is restored; without this gap a texture could be
// reduced and restored in turn around the limit.
constexpr uint32_t RESTORE_HEADROOM = 1u << 20;

// The list head is linked on first use, so a fresh context needs no separate set-up before
// textures are added.
DxLink *List(DxContext *context) {
    if (!DxListLinked(&context->textureList))
        DxListInit(&context->textureList);
    return &context->textureList;
}

// The link is embedded in the texture, so its owner is found by stepping back by the link's
// offset.
DxTexture *OfLink(DxLink *link) {
    return DxListOwner<DxTexture>(link, offsetof(DxTexture, link));
}

// Estimates the video memory in use after skipped levels. A mip chain adds about a third: 256 by
// 256 at 4 bits is 32768 bytes, or 43690 with its chain, and with one level skipped 10922. The sum
// is done in 64 bits and capped at the largest 32-bit value.
uint32_t Bytes(const DxTexture *t) {
    uint32_t s = t->levels > 1 ? t->skip : 0;
    uint64_t w = std::max(1u, t->width >> s), h = std::max(1u, t->height >> s);
    uint64_t bytes = w * h * t->bpp / 8;
    if (t->levels >= 2)
        bytes = bytes * 4 / 3;
    return uint32_t(std::min<uint64_t>(bytes, 0xFFFFFFFFu));
}

bool Is16BitDisplay(uint32_t format) {
    return format == D3DFMT_R5G6B5 || format == D3DFMT_X1R5G5B5 || format == D3DFMT_A1R5G5B5 ||
           format == D3DFMT_A4R4G4B4 || format == D3DFMT_X4R4G4B4;
}

// Direct3D honours a level skip for managed textures, which is pool 1 here. Textures of at most 4
// by 4 are left alone, as there is next to nothing to save.
bool Skippable(const DxTexture *t) {
    return t->pool == 1 && !(t->flags & DX_TEXTURE_NO_SKIP) && (t->width > 4 || t->height > 4);
}

// A skip that stays at or above the global one counts as "reduced".
void CountSkipped(DxTexture *t, int32_t sign) {
    // The counter is unsigned, so a sign of -1 wraps round and subtracts one. Call with -1 before
    // the skip changes and with 1 after it, or the count drifts.
    if (t->skip > t->context->textureDetail)
        t->context->texSkippedCount += uint32_t(sign);
}

// The record must still be in its table slot. The skip count is adjusted and the link removed
// before the delete, because both read the record.
void Destroy(DxTexture *t) {
    DxContext *context = t->context;
    ASSERTMSG(t->id < context->texArray.size() && context->texArray[t->id] == t,
              "this == m_context->texArray[m_textureId]");
    context->texArray[t->id] = nullptr;
    CountSkipped(t, -1);
    DxSafeRelease(t->texture);
    DxSafeRelease(t->staging);
    DxListRemove(&t->link);
    delete t;
}

// Asks the core for candidate formats by rising index until it has no more, and takes the first
// one the device supports. The core's order is therefore the order of preference.
uint32_t ChooseFormat(DxContext *context, DxTexture *t) {
    const DdiCallbackTable &cb = DxCallbacks();
    bool target = t->flags & DX_TEXTURE_TARGET;
    uint32_t mask = target ? context->texSupportedRenderTargets : context->texSupportedTextures;
    uint32_t display = IDxDeviceGetDisplayFormat(context);
    uint32_t compat = context->adapter.compatFlags;
    uint32_t format = 0, bits = 0;
    for (uint32_t index = 0; cb.textureGetFormat && cb.textureGetFormat(t->id, index, &format, &bits); ++index) {
        // The range test comes first: it guards both the shift here and the table lookup further
        // down.
        if (format >= DX_TEXTURE_FORMATS || !((mask >> format) & 1))
            continue;
        if (format == GR_DXT1 && (t->flags & DX_TEXTURE_ALPHA_DXT1) && (compat & COMPAT_NO_ALPHA_DXT1))
            continue;
        // On adapters with this flag a 16-bit render target is passed over unless the display is
        // 16-bit too; a later candidate may still fit.
        if (target && (compat & COMPAT_RT16_NEEDS_16BIT_DISPLAY) && !Is16BitDisplay(display) &&
            DxTextureFormatBits(s_formats[format].d3d) == 16)
            continue;
        return format;
    }
    // No candidate fitted, or the core offers none; the creator then makes a placeholder.
    return DX_TEXTURE_NO_FORMAT;
}

// Leaves the texture pointer null on failure, so callers can test the pointer as well as the
// result. Cube faces are square, so the width alone gives their size.
DxHresult CreateDeviceTexture(DxContext *context, DxTexture *t, uint32_t d3dFormat, uint32_t usage, uint32_t pool) {
    DxHresult hr = D3DERR_INVALIDCALL;
    if (t->type == DX_TEXTURE_TYPE_2D) {
        IDxTexture *texture = nullptr;
        hr = context->device->CreateTexture(t->width, t->height, t->levels, usage, d3dFormat, pool, &texture);
        t->texture = DxFailed(hr) ? nullptr : texture;
    } else if (t->type == DX_TEXTURE_TYPE_CUBE) {
        IDxCubeTexture *texture = nullptr;
        hr = context->device->CreateCubeTexture(t->width, t->levels, usage, d3dFormat, pool, &texture);
        t->texture = DxFailed(hr) ? nullptr : texture;
    } else {
        ASSERTMSG(false, "0");
    }
    return hr;
}

// The core writes straight into each locked level using the pitch the device returned. A level
// that fails to lock is left out and the rest still go up.
void Upload(DxContext *context, DxTexture *t) {
    const DdiCallbackTable &cb = DxCallbacks();
    if (t->type == DX_TEXTURE_TYPE_2D) {
        auto *texture = static_cast<IDxTexture *>(t->texture);
        for (uint32_t level = 0; level < texture->GetLevelCount(); ++level) {
            D3DLOCKED_RECT locked = {};
            if (DxFailed(texture->LockRect(level, &locked, nullptr, 0)))
                continue;
            if (cb.textureBlt)
                cb.textureBlt(t->id, locked.pBits, t->format, uint32_t(locked.Pitch), level);
            texture->UnlockRect(level);
        }
    } else {
        auto *texture = static_cast<IDxCubeTexture *>(t->texture);
        for (uint32_t face = 0; face < 6; ++face) {
            for (uint32_t level = 0; level < texture->GetLevelCount(); ++level) {
                D3DLOCKED_RECT locked = {};
                if (DxFailed(texture->LockRect(face, level, &locked, nullptr, 0)))
                    continue;
                if (cb.textureCubeBlt)
                    cb.textureCubeBlt(t->id, face, locked.pBits, t->format, uint32_t(locked.Pitch), level);
                texture->UnlockRect(face, level);
            }
        }
    }
    // Sent after the last level is unlocked, so the core hears of it once per texture and not per
    // level.
    if ((t->flags & DX_TEXTURE_TRANSFER) && cb.textureUploaded)
        cb.textureUploaded(t->id);
    (void)context;
}

// Counts a texture as used this frame and moves it to the end of the use list.
void MarkUsed(DxContext *context, DxTexture *t, float distance) {
    // The first use in a frame adds the bytes and restarts the nearest distance; later uses only
    // lower it. Uses at 50, 20 and 70 count the bytes once and leave 20.
    if (t->lastFrame != context->frameNumber) {
        t->lastFrame = context->frameNumber;
        context->resourceBytes += t->bytes;
        t->nearest = distance;
    } else {
        t->nearest = std::min(t->nearest, distance);
    }
    DxListRemove(&t->link);
    DxListPushTail(List(context), &t->link);
}

DxTexture *FindOrCreate(DxContext *context, uint32_t id) {
    DxTexture *t = DxTextureFind(context, id);
    return t ? t : DxTextureCreate(context, id);
}

}  // namespace

// Gives 0 both for an index past the table and for a format that has no device counterpart.
uint32_t DxTextureDeviceFormat(uint32_t grFormat) {
    return grFormat < DX_TEXTURE_FORMATS ? s_formats[grFormat].d3d : 0;
}

bool DxTextureFormatHasAlpha(uint32_t grFormat) {
    return grFormat < DX_TEXTURE_FORMATS && s_formats[grFormat].alpha;
}

// Bits per pixel, averaged for block formats: a DXT1 block holds 16 pixels in 8 bytes, hence 4,
// and the other DXT formats use 16 bytes, hence 8. Unlisted formats give 0.
uint32_t DxTextureFormatBits(uint32_t d3dFormat) {
    switch (d3dFormat) {
    case D3DFMT_R8G8B8:
        return 24;
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_A2B10G10R10:
    case D3DFMT_G16R16:
    case 64:
        return 32;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_A8R3G3B2:
    case D3DFMT_X4R4G4B4:
    case D3DFMT_A8P8:
    case D3DFMT_V8U8:
        return 16;
    case D3DFMT_R3G3B2:
    case D3DFMT_A8:
    case D3DFMT_DXT2:
    case D3DFMT_DXT3:
    case D3DFMT_DXT4:
    case D3DFMT_DXT5:
        return 8;
    case D3DFMT_DXT1:
        return 4;
    default:
        return 0;
    }
}

DxTexture *DxTextureFind(DxContext *context, uint32_t textureId) {
    return textureId < context->texArray.size() ? context->texArray[textureId] : nullptr;
}

// Rebuilds both support masks, one bit per format index. They are cleared first, so without a
// device every format counts as unsupported.
void DxTextureProbeFormats(DxContext *context) {
    IDxSystem *system = DxGetD3D();
    context->texSupportedTextures = 0;
    context->texSupportedRenderTargets = 0;
    context->texHasRenderTarget = 0;
    context->texHasAlphaRenderTarget = 0;
    if (!system || !context->device)
        return;
    // The format of the depth surface now on the device takes precedence over the recorded one,
    // since render targets have to match the depth buffer they are drawn with.
    uint32_t depthFormat = context->depthFormat;
    IDxSurface *depth = nullptr;
    if (!DxFailed(context->device->GetDepthStencilSurface(&depth)) && depth) {
        D3DSURFACE_DESC desc = {};
        if (!DxFailed(depth->GetDesc(&desc)))
            depthFormat = desc.Format;
        // Getting the surface added a reference, which has to be given back here or the surface
        // would outlive its use.
        depth->Release();
    }
    uint32_t display = IDxDeviceGetDisplayFormat(context);
    uint32_t compat = context->adapter.compatFlags;
    uint32_t adapter = context->adapter.ordinal, type = context->adapter.deviceType;
    for (uint32_t f = 0; f < DX_TEXTURE_FORMATS; ++f) {
        uint32_t d3d = s_formats[f].d3d;
        if (!d3d)
            continue;
        // With this flag the format is dropped both as a texture and as a render target, as
        // neither check below is reached.
        if ((compat & COMPAT_NO_32BIT_TEXTURES) && (f == GR_ARGB8888 || f == GR_XRGB8888 || f == GR_RGB888))
            continue;
        DxHresult hr = system->CheckDeviceFormat(adapter, type, display, 0, D3DRTYPE_TEXTURE, d3d);
        ASSERTMSG(hr == D3D_OK || hr == D3DERR_NOTAVAILABLE, "(result == D3D_OK) || (result == D3DERR_NOTAVAILABLE)");
        if (hr == D3D_OK)
            context->texSupportedTextures |= 1u << f;
        if (compat & COMPAT_NO_RENDER_TARGET_TEXTURES)
            continue;
        hr = system->CheckDeviceFormat(adapter, type, display, D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, d3d);
        ASSERTMSG(hr == D3D_OK || hr == D3DERR_NOTAVAILABLE, "(result == D3D_OK) || (result == D3DERR_NOTAVAILABLE)");
        if (hr != D3D_OK)
            continue;
        // Being allowed as a render target is not enough: the format must also work with the
        // current depth format before its bit is set.
        hr = system->CheckDepthStencilMatch(adapter, type, display, d3d, depthFormat);
        ASSERTMSG(hr == D3D_OK || hr == D3DERR_NOTAVAILABLE, "(result == D3D_OK) || (result == D3DERR_NOTAVAILABLE)");
        if (hr != D3D_OK)
            continue;
        context->texSupportedRenderTargets |= 1u << f;
        context->texHasRenderTarget = 1;
        if (s_formats[f].alpha)
            context->texHasAlphaRenderTarget = 1;
    }
}

// Builds the record from what the core reports, chooses a format, creates the device object and
// enters the record in the table and use list. The record is returned even if the device refused
// the texture, so callers must test its device pointer.
DxTexture *DxTextureCreate(DxContext *context, uint32_t textureId) {
    // Grows in steps of 64 slots to avoid a resize per id: id 70 makes the table 128 long. New
    // slots are null.
    if (context->texArray.size() <= textureId)
        context->texArray.resize((size_t(textureId) / 64 + 1) * 64, nullptr);
    ASSERTMSG(!context->texArray[textureId], "!context->texArray[textureId]");
    const DdiCallbackTable &cb = DxCallbacks();
    auto *t = new DxTexture{};
    t->context = context;
    t->id = textureId;
    // Larger than any real distance, so a texture that has only been preloaded counts as far away.
    t->nearest = 3.4e38f;
    t->pool = 1;
    t->format = DX_TEXTURE_NO_FORMAT;
    t->type = cb.textureGetType ? cb.textureGetType(textureId) : DX_TEXTURE_TYPE_2D;
    uint32_t dims[2] = {0, 0};
    if (cb.textureGetInfo)
        cb.textureGetInfo(textureId, dims, &t->levels, &t->flags);
    t->width = dims[0];
    t->height = dims[1];
    // Without this capability a cube map is made with its top level alone.
    if (t->type == DX_TEXTURE_TYPE_CUBE && !(context->adapter.caps & DX_CAPS_CUBE_MIP_POINT))
        t->levels = 1;
    // At least one level is needed, because the skip is later limited to the level count minus
    // one, which would wrap at 0.
    if (!t->levels)
        t->levels = 1;

    t->format = ChooseFormat(context, t);
    bool target = t->flags & DX_TEXTURE_TARGET;
    if (target && t->format == DX_TEXTURE_NO_FORMAT) {
        LogMsgA(2, "Format %u, BB format %u, Tex formats 0x%x, Rt formats 0x%x, devCaps 0x%x\n", t->format,
                context->backBufferDesc.Format, context->texSupportedTextures, context->texSupportedRenderTargets,
                context->adapter.caps);
        ASSERTMSG(context->texSupportedRenderTargets & (1u << (t->format & 31)),
                  "context->texSupportedRenderTargets & (1 << m_format)");
    }
    if (t->format == DX_TEXTURE_NO_FORMAT) {
        // Nothing the device takes: a small placeholder, nothing uploaded.
        t->flags &= ~DX_TEXTURE_TARGET;
        // The size, level count and format are overwritten to describe the placeholder, so the
        // table lookup for its bit depth and the byte estimate below stay valid.
        t->width = t->height = 4;
        t->levels = 1;
        t->format = GR_ARGB4444;
        CreateDeviceTexture(context, t, D3DFMT_A4R4G4B4, 0, D3DPOOL_MANAGED);
    } else {
        uint32_t d3d = s_formats[t->format].d3d;
        // Direct3D allows render targets in the default pool only, whose contents are lost on a
        // reset. Other textures are managed, so the runtime restores them by itself.
        t->pool = target ? 0 : 1;
        uint32_t usage = target ? D3DUSAGE_RENDERTARGET : 0;
        uint32_t pool = target ? D3DPOOL_DEFAULT : D3DPOOL_MANAGED;
        DxHresult hr = CreateDeviceTexture(context, t, d3d, usage, pool);
        // A failed render target gets one more try after managed resources are evicted from video
        // memory. The buffers are released too, but not while a batch is being drawn.
        if (DxFailed(hr) && target) {
            context->device->EvictManagedResources();
            if (!context->drawInBatch)
                DxBufferReleaseAll(context);
            CreateDeviceTexture(context, t, d3d, usage, pool);
        }
        if (t->texture) {
            if (t->flags & DX_TEXTURE_PRELOAD) {
                t->texture->SetPriority(1);
                t->texture->PreLoad();
            }
            // A render target gets its contents by drawing, so the core is not asked for texels.
            if (!target)
                Upload(context, t);
        }
    }
    // Has to be set before the level skip below, because the byte estimate made there reads it.
    t->bpp = DxTextureFormatBits(s_formats[t->format].d3d);
    context->texArray[textureId] = t;
    DxListPushTail(List(context), &t->link);
    uint32_t global = context->textureDetail;
    // The global skip is above 0 here, so taking one off cannot wrap: a global skip of 2 gives 1
    // for a texture flagged for one level less, and 1 gives 0.
    if (global > 0 && Skippable(t)) {
        uint32_t skip = global - ((t->flags & DX_TEXTURE_ONE_LEVEL_LESS) ? 1 : 0);
        DxTextureSetLod(t, skip);
    }
    // Needed even after the skip is applied, since that call returns early for textures it does
    // not handle and then leaves the bytes unset.
    t->bytes = Bytes(t);
    if (cb.markCreated)
        cb.markCreated(context->deviceId, DDI_ID_TEXTURE, textureId);
    return t;
}

// Changes how many top levels the device leaves out, and keeps the byte estimate and the skip
// count in step. Cube maps, render targets, tiny textures and those without a device object are
// left as they are.
void DxTextureSetLod(DxTexture *t, uint32_t skip) {
    if (t->pool != 1 || t->type != DX_TEXTURE_TYPE_2D || !t->texture || !Skippable(t))
        return;
    // The smallest level always stays: with 3 levels a request for 5 becomes 2. Callers can
    // compare the skip before and after to see whether anything changed.
    skip = std::min(skip, t->levels - 1);
    CountSkipped(t, -1);
    t->skip = skip;
    t->texture->SetLOD(skip);
    t->bytes = Bytes(t);
    CountSkipped(t, 1);
}

// Makes the samplers hold exactly the given ids, sending only differences. Samplers no longer
// needed are cleared first, then new textures are set, created on the spot if need be.
void DxTextureBind(DxContext *context, uint32_t samplerCount, const uint32_t *ids, float distance) {
    ASSERTMSG(samplerCount <= DX_TEXTURE_SAMPLERS, "samplerCount <= SHADER_MAX_STAGES");
    // Slots past the bound count may hold old ids, so they are marked empty before the comparison
    // below reads them.
    for (uint32_t i = context->texBoundCount; i < samplerCount; ++i)
        context->texBound[i] = DDI_INVALID_ID;
    context->texBoundCount = std::max(context->texBoundCount, samplerCount);
    for (uint32_t i = context->texBoundCount; i-- > 0;) {
        // The index test must come first, as the id array has no entries from the sampler count
        // on.
        if ((i >= samplerCount || ids[i] == DDI_INVALID_ID) && context->texBound[i] != DDI_INVALID_ID) {
            context->device->SetTexture(i, nullptr);
            context->texBound[i] = DDI_INVALID_ID;
        }
    }
    for (uint32_t i = samplerCount; i-- > 0;) {
        if (ids[i] == DDI_INVALID_ID || ids[i] == context->texBound[i])
            continue;
        DxTexture *t = FindOrCreate(context, ids[i]);
        ASSERTMSG(t, "texture");
        MarkUsed(context, t, distance);
        if (t->texture) {
            DxHresult hr = context->device->SetTexture(i, t->texture);
            if (DxFailed(hr))
                LogMsgA(2, "SetTexture(%u) failed 0x%08x\n", i, uint32_t(hr));
        }
        context->texBound[i] = ids[i];
    }
    // The bound list shrinks to the samplers now in use.
    while (context->texBoundCount && context->texBound[context->texBoundCount - 1] == DDI_INVALID_ID)
        --context->texBoundCount;
}

// Forgets the ids as well as clearing the device, so the next bind sends every texture again.
void DxTextureUnbindAll(DxContext *context) {
    for (uint32_t i = context->texBoundCount; i-- > 0;) {
        if (context->texBound[i] != DDI_INVALID_ID)
            context->device->SetTexture(i, nullptr);
        context->texBound[i] = DDI_INVALID_ID;
    }
    context->texBoundCount = 0;
}

// Reads a bit set of texture ids: the record size at offset 0, the word count at 8 and the words
// from 12. Bit 5 of word 2 stands for id 69. Each named texture is created if missing and counted
// as used this frame.
void DxTexturePreload(DxContext *context, const uint8_t *record) {
    uint32_t size, count;
    std::memcpy(&size, record, 4);
    std::memcpy(&count, record + 8, 4);
    // Never past the record, whatever the count says.
    count = std::min(count, size >= 12 ? (size - 12) / 4 : 0u);
    for (uint32_t k = 0; k < count; ++k) {
        uint32_t word;
        std::memcpy(&word, record + 12 + 4 * k, 4);
        for (uint32_t b = 0; b < 32; ++b) {
            if (!((word >> b) & 1))
                continue;
            DxTexture *t = FindOrCreate(context, 32 * k + b);
            // Counts the bytes once per frame, as binding does, but leaves the nearest distance
            // alone because a preload has none.
            if (t->lastFrame != context->frameNumber) {
                t->lastFrame = context->frameNumber;
                context->resourceBytes += t->bytes;
            }
            DxListRemove(&t->link);
            DxListPushTail(List(context), &t->link);
        }
    }
}

// Refreshes a rectangle in all levels of an existing texture. The record holds the id, left, top,
// right and bottom from offset 8. An unknown id is ignored, as the texels are fetched in full when
// it is created.
void DxTextureUpdate(DxContext *context, const uint8_t *record) {
    uint32_t words[5];
    std::memcpy(words, record + 8, sizeof(words));
    DxTexture *t = DxTextureFind(context, words[0]);
    if (!t || !t->texture)
        return;
    ASSERTMSG(t->type == DX_TEXTURE_TYPE_2D, "m_type == DDI_TEXTURE_2D");
    // Clamps the edges to the texture, so a rectangle wholly outside becomes empty and returns
    // below before anything is locked.
    uint32_t rect[4] = {std::min(words[1], t->width), std::min(words[2], t->height), std::min(words[3], t->width),
                        std::min(words[4], t->height)};
    if (rect[0] >= rect[2] || rect[1] >= rect[3])
        return;
    auto *texture = static_cast<IDxTexture *>(t->texture);
    // A default-pool render target cannot be locked, so the texels go into a system-memory copy,
    // which is kept for later updates.
    if (t->pool == 0 && !t->staging) {
        DxHresult hr = context->device->CreateTexture(t->width, t->height, texture->GetLevelCount(), 0,
                                                      s_formats[t->format].d3d, D3DPOOL_SYSTEMMEM, &t->staging);
        ASSERTMSG(!DxFailed(hr) && t->staging, "m_bufferStaging");
    }
    IDxTexture *target = t->staging ? t->staging : texture;
    uint32_t levels = target->GetLevelCount();
    std::vector<void *> bits(levels);
    std::vector<uint32_t> pitches(levels);
    for (uint32_t level = 0; level < levels; ++level) {
        D3DLOCKED_RECT locked = {};
        // All levels stay locked together, since one callback fills them all. The flag stops the
        // lock from marking the whole level as changed; the rectangle is marked by hand
        // afterwards.
        target->LockRect(level, &locked, nullptr, D3DLOCK_NO_DIRTY_UPDATE);
        ASSERTMSG(locked.pBits, "lock.pBits");
        bits[level] = locked.pBits;
        pitches[level] = uint32_t(locked.Pitch);
    }
    const uint32_t pos[2] = {rect[0], rect[1]};
    const uint32_t dims[2] = {t->width, t->height};
    if (DxCallbacks().textureBltRect)
        DxCallbacks().textureBltRect(t->id, bits.data(), t->format, pos, dims, pitches.data(), rect, levels);
    for (uint32_t level = 0; level < levels; ++level)
        target->UnlockRect(level);
    const DxRect dirty = {int32_t(rect[0]), int32_t(rect[1]), int32_t(rect[2]), int32_t(rect[3])};
    // Limits the transfer to the changed part. Without it the runtime would not know of the new
    // texels, as the locks did not record them.
    target->AddDirtyRect(&dirty);
    if (t->staging)
        context->device->UpdateTexture(t->staging, texture);
}

// Does nothing for an unknown id. The render target in use must be switched away before it is
// freed.
void DxTextureFree(DxContext *context, uint32_t textureId) {
    DxTexture *t = DxTextureFind(context, textureId);
    if (!t)
        return;
    if (t->flags & DX_TEXTURE_TARGET)
        ASSERTMSG(textureId != IDxDeviceGetRenderTarget(context), "textureId != IDxDeviceGetRenderTarget(context)");
    // Every sampler holding the texture is cleared. A leftover id would make a later bind of a new
    // texture with the same id look already done.
    for (uint32_t i = 0; i < context->texBoundCount; ++i) {
        if (context->texBound[i] == textureId) {
            if (context->device)
                context->device->SetTexture(i, nullptr);
            context->texBound[i] = DDI_INVALID_ID;
        }
    }
    Destroy(t);
    ASSERTMSG(!context->texArray[textureId], "!context->texArray[textureId]");
}

// Hands out level 0 of a texture, or for a read-back a system-memory copy of it. On success the
// surface carries a reference the caller must release; on failure it stays null.
uint32_t DxTextureGetTarget(DxContext *context, uint32_t textureId, bool readBack, uint32_t *format, uint32_t *width,
                            uint32_t *height, IDxSurface **surface) {
    *surface = nullptr;
    *width = *height = 0;
    *format = DX_TEXTURE_NO_FORMAT;
    DxTexture *t = DxTextureFind(context, textureId);
    if (!t) {
        // An id the core does not know is refused here instead of being created from empty
        // information.
        if (DxCallbacks().textureExists && !DxCallbacks().textureExists(textureId))
            return DDI_ERR_OUT_OF_VIDEO_MEMORY;
        t = DxTextureCreate(context, textureId);
    }
    if (!t->texture || t->type != DX_TEXTURE_TYPE_2D)
        return DDI_ERR_OUT_OF_VIDEO_MEMORY;
    *format = t->format;
    *width = t->width;
    *height = t->height;
    bool target = t->flags & DX_TEXTURE_TARGET;
    // The device can read back render targets only, so a plain texture is turned down.
    if (readBack && !target)
        return DDI_ERR_NOT_SUPPORTED;
    IDxSurface *level0 = nullptr;
    static_cast<IDxTexture *>(t->texture)->GetSurfaceLevel(0, &level0);
    ASSERTMSG(level0, "textureSurface");
    if (!readBack) {
        *surface = level0;
        return DDI_OK;
    }
    // The copy is made on the first read-back and kept with the texture, so repeated reads do not
    // allocate again.
    if (!t->staging) {
        DxHresult hr = context->device->CreateTexture(t->width, t->height, 1, 0, s_formats[t->format].d3d,
                                                      D3DPOOL_SYSTEMMEM, &t->staging);
        if (DxFailed(hr) || !t->staging) {
            t->staging = nullptr;
            level0->Release();
            return DDI_ERR_OUT_OF_VIDEO_MEMORY;
        }
    }
    IDxSurface *staging = nullptr;
    t->staging->GetSurfaceLevel(0, &staging);
    ASSERTMSG(staging, "stagingSurface");
    DxHresult hr = context->device->GetRenderTargetData(level0, staging);
    level0->Release();
    uint32_t result = DDI_OK;
    // A driver error also asks for a device reset, whereas a lost device is just reported to the
    // caller.
    if (hr == D3DERR_DRIVERINTERNALERROR) {
        context->resetPending = 1;
        result = DDI_ERR_TARGET;
    } else if (hr == D3DERR_DEVICELOST) {
        result = DDI_ERR_DEVICE_LOST;
    } else if (hr == D3DERR_NOTAVAILABLE) {
        result = DDI_ERR_NOT_SUPPORTED;
    } else if (DxFailed(hr)) {
        LogMsgA(2, "GetRenderTargetData failed 0x%08x\n", uint32_t(hr));
        result = DDI_ERR_UNKNOWN;
    }
    if (result != DDI_OK) {
        // The surface reference is given back on failure, but the staging texture itself stays for
        // the next attempt.
        staging->Release();
        return result;
    }
    *surface = staging;
    return DDI_OK;
}

// Answers for textures already created and never creates one; on false the outputs are untouched.
// The size ignores skipped levels, and a placeholder reports 4 by 4.
bool DxTextureGetSize(DxContext *context, uint32_t textureId, uint32_t *width, uint32_t *height) {
    DxTexture *t = DxTextureFind(context, textureId);
    if (!t)
        return false;
    *width = t->width;
    *height = t->height;
    return true;
}

// With destroy set, the records go too. Otherwise just the default-pool objects are released, as
// Direct3D demands before a reset, and their records stay with a null texture for the recreate
// step to find.
void DxTextureReleaseAll(DxContext *context, bool destroy) {
    if (destroy) {
        for (DxTexture *t : context->texArray) {
            if (t)
                Destroy(t);
        }
        context->texArray = {};
        context->texBoundCount = 0;
        return;
    }
    for (DxTexture *t : context->texArray) {
        if (t && t->pool == 0) {
            DxSafeRelease(t->texture);
            DxSafeRelease(t->staging);
        }
    }
    context->texBoundCount = 0;
}

// Probes again first, since the display or depth format may have changed, then rebuilds each
// record without a device object. That also gives textures whose earlier creation failed another
// try.
void DxTextureRecreate(DxContext *context) {
    DxTextureProbeFormats(context);
    std::vector<DxTexture *> lost;
    for (DxTexture *t : context->texArray) {
        if (t && !t->texture)
            lost.push_back(t);
    }
    // Render targets come first, then preloaded textures, then the larger ones, so the most
    // demanding allocations are made while video memory is emptiest.
    std::stable_sort(lost.begin(), lost.end(), [](const DxTexture *a, const DxTexture *b) {
        bool ta = a->flags & DX_TEXTURE_TARGET, tb = b->flags & DX_TEXTURE_TARGET;
        if (ta != tb)
            return ta;
        bool pa = a->flags & DX_TEXTURE_PRELOAD, pb = b->flags & DX_TEXTURE_PRELOAD;
        if (pa != pb)
            return pa;
        return a->bytes > b->bytes;
    });
    // The ids are copied out because destroying a record frees the object the sorted list points
    // to. It must be destroyed before creating, which expects an empty slot.
    std::vector<uint32_t> ids;
    for (DxTexture *t : lost)
        ids.push_back(t->id);
    for (uint32_t id : ids) {
        Destroy(context->texArray[id]);
        DxTextureCreate(context, id);
    }
}

// The new value is stored before the recount because it is the threshold for counting. The count
// must be right before any skip changes, as each change subtracts the old state and adds the new.
void DxTextureSetGlobalSkip(DxContext *context, uint32_t skip) {
    context->textureDetail = skip;
    context->texReduced = 0;
    context->texSkippedCount = 0;
    for (DxTexture *t : context->texArray) {
        if (t)
            CountSkipped(t, 1);
    }
    // On a lost device the setting is stored but the existing textures keep their skip.
    if (context->devLost)
        return;
    for (DxTexture *t : context->texArray) {
        if (!t)
            continue;
        // A global skip of 0 stays 0 for flagged textures too, where taking one off would wrap.
        uint32_t s = (t->flags & DX_TEXTURE_ONE_LEVEL_LESS) && skip ? skip - 1 : skip;
        DxTextureSetLod(t, s);
    }
}

// Compares this frame's texture bytes plus the other usage with video memory. Above the limit it
// drops levels from a few textures; well below it, and after a long wait, it gives back one level.
void DxTextureManageMemory(DxContext *context, uint32_t otherBytes) {
    uint64_t video = context->resetVideoMemory;
    // Does nothing when the memory size is unknown, or when other resources take seven eighths or
    // more: with 256 MB, from 224 MB on, shrinking textures would help little.
    if (!video || uint64_t(otherBytes) >= video / 8 * 7)
        return;
    uint64_t total = uint64_t(otherBytes) + context->resourceBytes;
    std::vector<DxTexture *> used;
    if (total > video) {
        context->texReduceFrame = context->frameNumber;
        context->texReduced = 1;
        for (DxLink *l = List(context)->next; l != List(context); l = l->next) {
            DxTexture *t = OfLink(l);
            // Textures unused this frame are left out, since their bytes are not in the total. A
            // texture already down to its last level has nothing left to drop.
            if (t->lastFrame == context->frameNumber && t->pool == 1 &&
                !(t->flags & (DX_TEXTURE_NO_SKIP | DX_TEXTURE_KEEP_LEVELS)) && t->skip + 1 != t->levels)
                used.push_back(t);
        }
        // The least reduced go first, and among those the farthest, where lost detail shows least.
        std::stable_sort(used.begin(), used.end(), [](const DxTexture *a, const DxTexture *b) {
            return a->skip != b->skip ? a->skip < b->skip : a->nearest > b->nearest;
        });
        uint32_t reduced = 0;
        for (DxTexture *t : used) {
            if (reduced == REDUCE_AT_MOST || total <= video)
                break;
            uint32_t before = t->bytes, skip = t->skip;
            DxTextureSetLod(t, skip + 1);
            // Cube maps and tiny textures refuse the skip; they do not use up one of the
            // reductions allowed.
            if (t->skip == skip)
                continue;
            ++reduced;
            total -= before - t->bytes;
        }
        return;
    }
    // Waits until more than 600 frames have passed since the total was last over the limit, so
    // that levels do not come and go with short peaks.
    if (!context->texReduced || context->frameNumber - context->texReduceFrame <= 600 ||
        total + RESTORE_HEADROOM >= video)
        return;
    for (DxLink *l = List(context)->next; l != List(context); l = l->next) {
        DxTexture *t = OfLink(l);
        if (t->lastFrame == context->frameNumber && t->skip > context->textureDetail)
            used.push_back(t);
    }
    if (used.empty())
        return;
    // The opposite order to reducing: the most reduced first, and among those the nearest, where
    // the regained detail shows most.
    std::stable_sort(used.begin(), used.end(), [](const DxTexture *a, const DxTexture *b) {
        return a->skip != b->skip ? a->skip > b->skip : a->nearest < b->nearest;
    });
    DxTexture *t = used[0];
    // A copy is used to work out the size with one more level without touching the device. Its
    // skip is above the global one, so at least 1, and taking one off cannot wrap.
    DxTexture probe = *t;
    probe.skip -= 1;
    uint32_t after = Bytes(&probe);
    // One level of one texture is restored per call, and just when the new total still leaves the
    // headroom.
    if (total - t->bytes + after + RESTORE_HEADROOM < video)
        DxTextureSetLod(t, t->skip - 1);
}

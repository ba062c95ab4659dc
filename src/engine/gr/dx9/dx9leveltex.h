// A texture as a row of level surfaces: both device back-ends answer the
// level queries by passing them to the surface of that level.
#pragma once
#include "engine/gr/dx9/dx9api.h"

#include <cstdint>
#include <vector>

// Block-compressed formats keep 4x4 texels in 8 (DXT1) or 16 bytes.
inline bool DxFormatIsBlock(uint32_t format) {
    return format == D3DFMT_DXT1 || format == D3DFMT_DXT2 || format == D3DFMT_DXT3 || format == D3DFMT_DXT4 ||
           format == D3DFMT_DXT5;
}

// Bytes of one row of texels (of blocks for compressed formats) and the
// number of such rows in a level.
inline uint32_t DxFormatPitch(uint32_t format, uint32_t width) {
    if (DxFormatIsBlock(format))
        return ((width + 3) / 4) * (format == D3DFMT_DXT1 ? 8 : 16);
    switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_A2B10G10R10:
    case D3DFMT_G16R16:
    case D3DFMT_R32F:
    case D3DFMT_D24S8:
        return width * 4;
    case D3DFMT_R8G8B8:
        return width * 3;
    case D3DFMT_A8:
    case D3DFMT_L8:
    case D3DFMT_A4L4:
    case D3DFMT_R3G3B2:
        return width;
    case D3DFMT_Q16W16V16U16:
        return width * 8;
    default:
        return width * 2;
    }
}
inline uint32_t DxFormatRows(uint32_t format, uint32_t height) {
    return DxFormatIsBlock(format) ? (height + 3) / 4 : height;
}

// The level of detail and priority every texture keeps.
template <class Counted>
class DxTextureBase : public Counted {
public:
    uint32_t SetLOD(uint32_t lod) override {
        uint32_t old = m_lod;
        m_lod = lod;
        return old;
    }
    uint32_t GetLOD() override { return m_lod; }
    uint32_t SetPriority(uint32_t priority) override {
        uint32_t old = m_priority;
        m_priority = priority;
        return old;
    }
    void PreLoad() override {}

protected:
    uint32_t m_lod = 0;
    uint32_t m_priority = 0;
};

// CountedTexture is the back-end's reference-counted IDxTexture.
template <class Surface, class CountedTexture>
class DxLevelTexture : public DxTextureBase<CountedTexture> {
public:
    uint32_t GetLevelCount() override { return uint32_t(m_levels.size()); }
    uint32_t GetType() override { return D3DRTYPE_TEXTURE; }
    DxHresult AddDirtyRect(const DxRect *) override { return D3D_OK; }
    DxHresult GetLevelDesc(uint32_t level, D3DSURFACE_DESC *desc) override {
        return level < m_levels.size() ? m_levels[level]->GetDesc(desc) : D3DERR_INVALIDCALL;
    }
    DxHresult GetSurfaceLevel(uint32_t level, IDxSurface **surface) override {
        if (level >= m_levels.size())
            return D3DERR_INVALIDCALL;
        m_levels[level]->AddRef();
        *surface = m_levels[level];
        return D3D_OK;
    }
    DxHresult LockRect(uint32_t level, D3DLOCKED_RECT *locked, const DxRect *rect, uint32_t flags) override {
        return level < m_levels.size() ? m_levels[level]->LockRect(locked, rect, flags) : D3DERR_INVALIDCALL;
    }

protected:
    std::vector<Surface *> m_levels;
};

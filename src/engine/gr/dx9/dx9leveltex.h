// A texture as a row of level surfaces: both device back-ends answer the
// level queries by passing them to the surface of that level.
#pragma once
#include "engine/gr/dx9/dx9api.h"

#include <cstdint>
#include <vector>

// CountedTexture is the back-end's reference-counted IDxTexture.
template <class Surface, class CountedTexture>
class DxLevelTexture : public CountedTexture {
public:
    uint32_t GetLevelCount() override { return uint32_t(m_levels.size()); }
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

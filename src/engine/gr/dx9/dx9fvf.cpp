// Vertex formats of the graphics core as device codes, and the cached
// declarations of codes the device's fixed formats cannot express.
#include "engine/gr/dx9/dx9fvf.h"

#include "base/os/exe/errdump/ederror.h"
#include "engine/gr/dx9/dx9int.h"

namespace {

// Vertex format bits of the graphics core.
constexpr uint32_t FVF_POSITION = 0x1;
constexpr uint32_t FVF_WEIGHT = 0x2;
constexpr uint32_t FVF_NORMAL = 0x4;
constexpr uint32_t FVF_DIFFUSE = 0x8;
constexpr uint32_t FVF_TANGENT = 0x10;
constexpr uint32_t FVF_BITANGENT = 0x20;
constexpr uint32_t FVF_TANGENT_FRAME = 0x40;

struct FvfPair {
    uint32_t grBits;
    uint32_t fvf;
};
// The order matters: position with weight must come before position alone. Otherwise the position
// bit would be used up first and the weight bit would be left over, which fails the final
// assertion.
const FvfPair s_pairs[] = {
    {FVF_POSITION | FVF_WEIGHT, D3DFVF_XYZB1 | D3DFVF_LASTBETA_D3DCOLOR},
    {FVF_POSITION, D3DFVF_XYZ},
    {FVF_NORMAL, D3DFVF_NORMAL},
    {FVF_TANGENT, D3DFVF_TANGENT},
    {FVF_BITANGENT, D3DFVF_BITANGENT},
    {FVF_DIFFUSE, D3DFVF_DIFFUSE},
    {FVF_TANGENT_FRAME, D3DFVF_TANGENT_FRAME},
};

D3DVERTEXELEMENT9 Element(uint16_t offset, uint8_t type, uint8_t usage, uint8_t index = 0) {
    return D3DVERTEXELEMENT9{0, offset, type, 0, usage, index};
}

}  // namespace

// Each matched pattern is removed from the remaining bits, so whatever is left at the end has no
// device code and fails the assertion.
uint32_t DxFvfFromGr(uint32_t grFlags) {
    ASSERTMSG(!(grFlags & FVF_TANGENT_FRAME) || !(grFlags & (FVF_NORMAL | FVF_TANGENT | FVF_BITANGENT)),
              "!(grfvf & (GR_FVF_NORMAL | GR_FVF_TANGENT | GR_FVF_BITANGENT))");
    uint32_t fvf = 0;
    uint32_t left = grFlags;
    for (const FvfPair &pair : s_pairs) {
        // The whole pattern must be present, so a weight without a position matches nothing.
        if ((left & pair.grBits) == pair.grBits) {
            fvf |= pair.fvf;
            left &= ~pair.grBits;
        }
    }
    if (left & 0xFF00) {
        // Only the highest bit decides the number of texture sets: bit 8 gives 1 and bit 15 gives
        // 8. The test above keeps zero away from the bit scan, whose result would be undefined.
        uint32_t highest = 31 - uint32_t(__builtin_clz(left & 0xFF00));
        fvf |= (highest - 7) << D3DFVF_TEXCOUNT_SHIFT;
        left &= ~0xFF00u;
    }
    ASSERTMSG(!left, "currFlag");
    return fvf;
}

// Lays the elements out tightly in stream 0; the order of the steps is the order of the fields in
// the vertex, so changing it breaks existing vertex data. Returns the count without the end
// marker.
uint32_t DxBuildDeclaration(uint32_t fvf, bool ubyte4, D3DVERTEXELEMENT9 *elements) {
    uint32_t n = 0;
    uint16_t offset = 12;
    elements[n++] = Element(0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION);
    if ((fvf & D3DFVF_POSITION_MASK) == D3DFVF_XYZB1) {
        // Both types take four bytes, so the choice does not move the fields that follow from
        // offset 16.
        uint8_t type = ubyte4 ? D3DDECLTYPE_UBYTE4 : D3DDECLTYPE_D3DCOLOR;
        elements[n++] = Element(12, type, D3DDECLUSAGE_BLENDINDICES);
        offset = 16;
    }
    auto add = [&](uint8_t type, uint8_t usage, uint16_t bytes, uint8_t index = 0) {
        elements[n++] = Element(offset, type, usage, index);
        offset = uint16_t(offset + bytes);
    };
    if (fvf & D3DFVF_NORMAL)
        add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 12);
    if (fvf & D3DFVF_TANGENT)
        add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_TANGENT, 12);
    if (fvf & D3DFVF_BITANGENT)
        add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_BINORMAL, 12);
    if (fvf & D3DFVF_DIFFUSE)
        add(D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 4);
    // The packed frame takes 3 x 4 = 12 bytes, against 36 for three separate float vectors.
    if (fvf & D3DFVF_TANGENT_FRAME) {
        add(D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_NORMAL, 4);
        add(D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_TANGENT, 4);
        add(D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_BINORMAL, 4);
    }
    uint32_t sets = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    for (uint32_t set = 0; set < sets; ++set)
        add(D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 8, uint8_t(set));
    elements[n] = D3DDECL_END;
    return n;
}

void DxSetVertexFormat(DxContext *context, uint32_t fvf) {
    if (!(fvf & DX_FVF_OWN_CODES)) {
        DX_CHECK(context->device->SetFVF(fvf));
        return;
    }
    ASSERTMSG(!(fvf & D3DFVF_TANGENT_FRAME) || !(fvf & (D3DFVF_NORMAL | D3DFVF_TANGENT | D3DFVF_BITANGENT)),
              "!(fvf & D3DFVF_TANGENT_FRAME) || !(fvf & (D3DFVF_NORMAL | D3DFVF_TANGENT | D3DFVF_BITANGENT))");
    // The lookup inserts an empty entry on first use, and the reference lets creation fill it in
    // place. The caps come from the context's own adapter, so the format code alone is enough as a
    // key.
    IDxVertexDeclaration *&decl = context->declarations[fvf];
    if (!decl) {
        // Large enough for a converted format: at most 14 elements with 8 texture sets, plus the
        // end marker.
        D3DVERTEXELEMENT9 elements[16];
        DxBuildDeclaration(fvf, (context->adapter.caps & DX_CAPS_UBYTE4) != 0, elements);
        if (DxFailed(context->device->CreateVertexDeclaration(elements, &decl)) || !decl) {
            // Removing the entry lets a later call try again. The reference is dead after this, so
            // the function must return at once, leaving the device's current format as it was.
            context->declarations.erase(fvf);
            return;
        }
    }
    DX_CHECK(context->device->SetVertexDeclaration(decl));
}

// The list holds the declarations created above, so they are released before the entries are
// dropped; later use of a format builds its declaration anew.
void DxReleaseDeclarations(DxContext *context) {
    for (auto &entry : context->declarations)
        DxSafeRelease(entry.second);
    context->declarations.clear();
}

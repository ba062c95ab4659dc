/*
 * Packs images of one size into a grid on shared texture pages and hands out materials to draw
 * them with. An image is known by an index, which is turned into a page and a pixel position by
 * arithmetic alone. Page textures are made when first needed, and each page has one cached
 * material combining its layers. An index has to come from the art file's initial count or from an
 * allocation before it is used, and is invalid once freed. Writes all end in FrameImageListBlt,
 * which can cause a page's material to be rebuilt on the next request.
 */
#include "engine/frame/frimglist.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlarray.h"
#include "engine/frame/frcontent.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/grmodel.h"

#include <vector>

namespace {

constexpr uint32_t PAGE_FLAGS = 112;

// State behind an HFrameImageList. It owns one reference to each page texture and material it
// stores, and gives them up in the destructor.
class CFrameImageList : public CHandleObject {
public:
    ~CFrameImageList() override {
        for (std::vector<HGrTexture> &pages : m_pages) {
            for (HGrTexture t : pages)
                HandleCloseSafe(HandleToRec(t));
        }
        for (HGrMaterial m : m_materials)
            HandleCloseSafe(HandleToRec(m));
    }
    uint32_t m_layerCount = 1;
    GrFormat m_format[FRAME_IMAGE_LIST_LAYERS] = {};
    uint32_t m_op[FRAME_IMAGE_LIST_LAYERS] = {};
    uint32_t m_layerFlags[FRAME_IMAGE_LIST_LAYERS] = {};
    // Indexed by layer, then page. An entry is null while that page has not been made, which
    // happens when a later page is needed first.
    std::vector<HGrTexture> m_pages[FRAME_IMAGE_LIST_LAYERS];
    // One per page, shared by all images on it. Null means it has to be built by the next
    // FrameImageListGetMaterial.
    std::vector<HGrMaterial> m_materials;
    Coord2u m_imgDims{};
    Coord2u m_pageDims{};
    // One past the highest index ever handed out. It does not go down when indices are freed.
    uint32_t m_nextIndex = 0;
    std::vector<uint32_t> m_free;
    uint32_t m_materialFlags = 0;
    uint32_t m_sortValue = 0;
};

CFrameImageList *Get(HFrameImageList list) {
    ASSERTMSG(list, "imgList");
    auto *ptr = static_cast<CFrameImageList *>(HandleGetObject(HandleToRec(list), 0));
    ASSERTMSG(ptr, "ptr");
    return ptr;
}

HFrameImageList MakeHandle(CFrameImageList *list) {
    return HandleFromRec<HFrameImageList>(HandleCreate(list, "HFrameImageList", 0, nullptr, nullptr));
}

// Asserts that the index has been handed out and is not free at present. As
// FrameImageListFreeIndex checks this first, an index can't be in m_free twice. The search is
// linear in the number of free indices.
void CheckIndex(const CFrameImageList *l, uint32_t index) {
    ASSERTMSG(index < l->m_nextIndex, "index < m_nextIndex");
    for (uint32_t freed : l->m_free)
        ASSERTMSG(index != freed, "index != *ptr");
}

// Page and pixel position of an image.
uint32_t Place(const CFrameImageList *l, uint32_t index, Coord2u *pos) {
    // Slots fill a page row by row, and a strip too narrow for a whole image stays unused. For
    // example, 32 x 32 images on a 128 x 64 page give 4 per row and 8 per page, so index 13 is
    // slot 5 of page 1, at pixel (32, 32).
    const uint32_t perRow = l->m_pageDims.x / l->m_imgDims.x;
    const uint32_t perPage = perRow * (l->m_pageDims.y / l->m_imgDims.y);
    const uint32_t slot = index % perPage;
    *pos = {(slot % perRow) * l->m_imgDims.x, (slot / perRow) * l->m_imgDims.y};
    ASSERTMSG(pos->x < l->m_pageDims.x, "pos->x < m_pageDims.x");
    ASSERTMSG(pos->y < l->m_pageDims.y, "pos->y < m_pageDims.y");
    return index / perPage;
}

// Returns the texture of a page, creating an empty one if there is none. The result still belongs
// to the list.
HGrTexture PageTexture(CFrameImageList *l, uint32_t layer, uint32_t page) {
    std::vector<HGrTexture> &pages = l->m_pages[layer];
    if (page < pages.size() && pages[page])
        return pages[page];
    if (pages.size() <= page)
        pages.resize(page + 1, nullptr);
    pages[page] = GrTextureCreateEmpty(l->m_format[layer], l->m_pageDims, 0, PAGE_FLAGS);
    // The page's material is made again with the new layer.
    if (page < l->m_materials.size() && l->m_materials[page]) {
        // The cached material was built without this texture. References handed out earlier keep
        // the old material, so a caller must ask again to see the new layer.
        GrMaterialClose(l->m_materials[page]);
        l->m_materials[page] = nullptr;
    }
    return pages[page];
}

// Insets the rectangle by half a texel on each side, so that filtering does not pick up the
// neighbouring image. A 32-pixel image at x 32 on a 128-pixel page runs from 32.5/128 to 63.5/128:
// position 32.5/128, size 31/128.
void TexRect(const CFrameImageList *l, Coord2u pos, FrameTexPoint *texDims, FrameTexPoint *texPos) {
    const float pw = float(l->m_pageDims.x), ph = float(l->m_pageDims.y);
    *texDims = {float(l->m_imgDims.x - 1) / pw, float(l->m_imgDims.y - 1) / ph};
    *texPos = {(float(pos.x) + 0.5f) / pw, (float(pos.y) + 0.5f) / ph};
}

// Doubles from 1 until v is reached, so 80 gives 128, 64 stays 64 and 0 gives 1. The result is at
// most 512.
uint32_t RoundPow2(uint32_t v) {
    uint32_t p = 1;
    while (p < v && p < 512)
        p <<= 1;
    return p;
}

}  // namespace

HFrameImageList FrameImageListCreate(GrFormat format, uint32_t op, uint32_t flags, Coord2u imgDims, Coord2u artDims,
                                     const char16_t *artFilename, uint32_t imageCount) {
    ASSERTMSG(artFilename, "artFilename");
    ASSERTMSG(imgDims.x, "imgDims.x");
    ASSERTMSG(imgDims.y, "imgDims.y");
    // A page must hold at least one whole image, because Place divides by the number of images per
    // row and per page.
    ASSERTMSG(artDims.x >= imgDims.x, "artDims.x >= imgDims.x");
    ASSERTMSG(artDims.y >= imgDims.y, "artDims.y >= imgDims.y");
    auto *l = new CFrameImageList;
    l->m_format[0] = format;
    l->m_op[0] = op;
    l->m_layerFlags[0] = flags | 0x180;
    l->m_imgDims = imgDims;
    l->m_pageDims = artDims;
    // Indices 0 to imageCount - 1 are valid at once, and the first allocation returns imageCount.
    l->m_nextIndex = imageCount;
    // The art becomes page 0 of layer 0. Images past its grid go to further pages of the same
    // size, which start empty.
    l->m_pages[0].push_back(GrTextureCreateFromFile(artFilename, PAGE_FLAGS));
    return MakeHandle(l);
}

HFrameImageList FrameImageListCreateEmpty(GrFormat format, uint32_t op, uint32_t flags, Coord2u imgDims) {
    ASSERTMSG(imgDims.x, "imgDims.x");
    ASSERTMSG(imgDims.y, "imgDims.y");
    auto *l = new CFrameImageList;
    l->m_format[0] = format;
    l->m_op[0] = op;
    l->m_layerFlags[0] = flags | 0x180;
    l->m_imgDims = imgDims;
    l->m_pageDims = {RoundPow2(imgDims.x), RoundPow2(imgDims.y)};
    return MakeHandle(l);
}

// Only records the layer's settings. Its textures are made page by page when images are first
// written to it, and until then the pages keep drawing without it.
void FrameImageListAddLayer(HFrameImageList list, GrFormat format, uint32_t op, uint32_t flags) {
    CFrameImageList *l = Get(list);
    const uint32_t layer = l->m_layerCount;
    ASSERTMSG(layer < FRAME_IMAGE_LIST_LAYERS, "layer < LAYERS");
    ++l->m_layerCount;
    l->m_format[layer] = format;
    l->m_op[layer] = op;
    l->m_layerFlags[layer] = flags | 0x180;
}

uint32_t FrameImageListAllocIndex(HFrameImageList list) {
    CFrameImageList *l = Get(list);
    // The index freed last is reused first, which keeps the number of pages down.
    if (!l->m_free.empty()) {
        const uint32_t index = l->m_free.back();
        l->m_free.pop_back();
        return index;
    }
    return l->m_nextIndex++;
}

// Leaves the pixels on the page, so whoever gets this index next sees the old image until a new
// one is written.
void FrameImageListFreeIndex(HFrameImageList list, uint32_t index) {
    CFrameImageList *l = Get(list);
    CheckIndex(l, index);
    l->m_free.push_back(index);
}

FrameTexPoint FrameImageListGetImageDims(HFrameImageList list) {
    const CFrameImageList *l = Get(list);
    return {float(l->m_imgDims.x), float(l->m_imgDims.y)};
}

HGrMaterial FrameImageListGetMaterial(HFrameImageList list, uint32_t index, FrameTexPoint *texDims,
                                      FrameTexPoint *texPos) {
    ASSERTMSG(texDims, "texDims");
    ASSERTMSG(texPos, "texPos");
    CFrameImageList *l = Get(list);
    CheckIndex(l, index);
    Coord2u pos;
    const uint32_t page = Place(l, index, &pos);
    if (l->m_materials.size() <= page)
        l->m_materials.resize(page + 1, nullptr);
    if (!l->m_materials[page]) {
        HGrTexture textures[FRAME_IMAGE_LIST_LAYERS];
        uint32_t count = 0;
        // Layers that have no texture for this page yet are left out of the material.
        for (uint32_t layer = 0; layer < l->m_layerCount; ++layer) {
            if (page < l->m_pages[layer].size() && l->m_pages[layer][page])
                textures[count++] = l->m_pages[layer][page];
        }
        // A material needs at least one texture, so an image that was never written gets an empty
        // page on layer 0.
        if (!count)
            textures[count++] = PageTexture(l, 0, page);
        l->m_materials[page] = GrMaterialCreate(count, textures, l->m_op, l->m_layerFlags, nullptr, nullptr,
                                                l->m_materialFlags | 0x3E0, l->m_sortValue);
    }
    TexRect(l, pos, texDims, texPos);
    // The list keeps its own reference for the next image on this page; the caller must close the
    // one returned.
    return HandleFromRec<HGrMaterial>(HandleDuplicate(HandleToRec(l->m_materials[page])));
}

// Copies one image, with its layers combined, into a texture of its own that the caller must
// close. Later changes to the list don't affect it. Pages not made yet are skipped rather than
// created. The returned rectangle has the same half-texel inset as TexRect, measured on the new
// texture: an 80-pixel width in 128 gives a size of 79/128 at 0.5/128.
HGrTexture FrameImageListCreateTexture(HFrameImageList list, uint32_t index, FrameTexPoint *texDims,
                                       FrameTexPoint *texPos) {
    ASSERTMSG(texDims, "texDims");
    ASSERTMSG(texPos, "texPos");
    CFrameImageList *l = Get(list);
    CheckIndex(l, index);
    Coord2u pos;
    const uint32_t page = Place(l, index, &pos);
    const Coord2u dims = l->m_imgDims;
    // Textures are a power of two on each side: the image sits at the top
    // left of one.
    const Coord2u texSize{RoundPow2(dims.x), RoundPow2(dims.y)};
    HGrTexture texture = GrTextureCreateEmpty(GR_FORMAT_ARGB8888, texSize, 0, PAGE_FLAGS);
    HGrTexture scratch = GrTextureCreateEmpty(GR_FORMAT_ARGB8888, texSize, 0, PAGE_FLAGS);
    for (uint32_t layer = 0; layer < l->m_layerCount; ++layer) {
        if (page >= l->m_pages[layer].size() || !l->m_pages[layer][page])
            continue;
        // Each layer passes through scratch, which is overwritten over the same area every time
        // and can therefore be shared.
        GrTextureBlt(scratch, {0, 0}, l->m_pages[layer][page], {pos.x, pos.y, pos.x + dims.x, pos.y + dims.y}, 0, 0);
        GrTextureCopy(texture, {0, 0}, scratch, layer ? 1 : 0);
    }
    GrTextureClose(scratch);
    *texDims = {float(dims.x - 1) / float(texSize.x), float(dims.y - 1) / float(texSize.y)};
    *texPos = {0.5f / float(texSize.x), 0.5f / float(texSize.y)};
    return texture;
}

// The caller keeps offset plus the size of srcRect within one image, as pixels beyond that belong
// to the neighbouring slots.
void FrameImageListBlt(HFrameImageList list, uint32_t index, Coord2u offset, HGrTexture source, Rect2u srcRect,
                       uint32_t arg, uint32_t flags) {
    CFrameImageList *l = Get(list);
    CheckIndex(l, index);
    const uint32_t layer = (flags >> 1) & 1;
    // Layer 1 exists only after FrameImageListAddLayer.
    ASSERTMSG(layer < l->m_layerCount, "layer < m_layerCount");
    Coord2u pos;
    const uint32_t page = Place(l, index, &pos);
    // The first write to a page on this layer creates its texture and drops the page's cached
    // material.
    HGrTexture target = PageTexture(l, layer, page);
    GrTextureBlt(target, {pos.x + offset.x, pos.y + offset.y}, source, srcRect, arg, flags & 1);
}

void FrameImageListSetImage(HFrameImageList list, uint32_t index, HGrTexture source, Coord2u srcPos, uint32_t arg,
                            uint32_t flags) {
    const CFrameImageList *l = Get(list);
    // Right and bottom are one past the last pixel: a 32-pixel image taken from x 10 spans 10 to
    // 42.
    const Rect2u rect{srcPos.x, srcPos.y, srcPos.x + l->m_imgDims.x, srcPos.y + l->m_imgDims.y};
    FrameImageListBlt(list, index, {0, 0}, source, rect, arg, flags);
}

// Reads layer 0 of the source whatever the flags say; they apply to the destination, where bit 1
// picks the layer. Both lists must have the same image size, but their page sizes may differ since
// each index is placed in its own list.
void FrameImageListCopyImage(HFrameImageList dstList, uint32_t dstIndex, HFrameImageList srcList, uint32_t srcIndex,
                             uint32_t flags) {
    ASSERTMSG(dstList, "dstList");
    ASSERTMSG(srcList, "srcList");
    CFrameImageList *src = Get(srcList);
    const CFrameImageList *dst = Get(dstList);
    ASSERTMSG(dst->m_imgDims.x == src->m_imgDims.x && dst->m_imgDims.y == src->m_imgDims.y,
              "m_imgDims == srcList.m_imgDims");
    CheckIndex(src, srcIndex);
    Coord2u pos;
    const uint32_t page = Place(src, srcIndex, &pos);
    // Creates an empty page if the source image was never written, so there is a texture to copy
    // from.
    HGrTexture source = PageTexture(src, 0, page);
    const Rect2u rect{pos.x, pos.y, pos.x + src->m_imgDims.x, pos.y + src->m_imgDims.y};
    FrameImageListBlt(dstList, dstIndex, {0, 0}, source, rect, 0, flags);
}

// The values are read when a page's material is built, so set them before the first
// FrameImageListGetMaterial; materials already cached keep the old ones.
void FrameImageListSetMaterialFlags(HFrameImageList list, uint32_t flags, uint32_t sortValue) {
    CFrameImageList *l = Get(list);
    l->m_materialFlags = flags;
    l->m_sortValue = sortValue;
}

void FrameImageListClose(HFrameImageList list) {
    ASSERTMSG(list, "imgList");
    HandleClose(HandleToRec(list));
}

// Unlike PageTexture this creates nothing. The handle is returned without a new reference, so the
// caller must not close it.
HGrTexture FrameImageListGetPage(HFrameImageList list, uint32_t layer, uint32_t page) {
    const CFrameImageList *l = Get(list);
    return layer < FRAME_IMAGE_LIST_LAYERS && page < l->m_pages[layer].size() ? l->m_pages[layer][page] : nullptr;
}

void FrameContentAddImage(FrameId frameId, const FrameRect *rect, HFrameImageList list, uint32_t index,
                          uint32_t layer, HGrModel *outModel) {
    ASSERTMSG(rect, "rect");
    FrameTexPoint texDims, texPos;
    HGrMaterial material = FrameImageListGetMaterial(list, index, &texDims, &texPos);
    ASSERTMSG(material, "material");
    FrameContentAddMaterial(frameId, rect, material, texDims, texPos, layer, outModel);
    // Releases the reference that FrameImageListGetMaterial added for this call; the list still
    // holds its own.
    GrMaterialClose(material);
}

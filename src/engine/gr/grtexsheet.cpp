/*
 * Packs many small images into one shared texture. A tree of cuts hands out rectangles, and each
 * rectangle goes to the caller as a view onto the sheet's single texture data. Releasing that view
 * runs a callback that returns the rectangle and merges free neighbours. The texture is created on
 * first need, and its system-memory bits on the first copy. A record ties each view to its tree
 * node and sheet, and it may outlive the sheet, so the destructor detaches the records still in
 * use.
 */
#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlprop.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtex2dint.h"
#include "engine/gr/img/imgblt.h"

#include <algorithm>
#include <cstring>
#include <list>
#include <vector>

namespace {

// Held by every node in the tree and cleared when a node is recycled, so a stale pointer trips the
// check until the node is reused.
constexpr uint32_t NODE_GUARD_VALUE = 0xC4EE1C4E;

struct SheetRect;

}  // namespace

// Guillotine packer: a binary tree of cuts over the sheet.
class CIGrRectangleSheet {
public:
    struct Node {
        static constexpr uint32_t GUARD_VALUE = NODE_GUARD_VALUE;
        uint32_t guardValue = GUARD_VALUE;
        Node *parent = nullptr;
        // Both are set or both are null; a node with children is a cut and is not itself handed
        // out.
        Node *child[2] = {nullptr, nullptr};
        uint32_t used = 0;
        Rect2u rect{0, 0, 0, 0};
    };

    void Init(Coord2u dims) {
        m_totalTexels = dims.x * dims.y;
        m_freeTexels = m_totalTexels;
        m_root = NewNode(nullptr, Rect2u{0, 0, dims.x, dims.y});
    }

    ~CIGrRectangleSheet() {
        // The pool lists every node ever allocated, including the spare ones, so deleting through
        // the spare list too would free nodes twice.
        for (Node *node : m_pool)
            delete node;
    }

    // Returns a free leaf of exactly w by h, cutting a larger one if needed, or null. A leaf is
    // cut only once the size is known to fit, so a failed search leaves the tree as it was. With
    // probe set the cuts are still made but the leaf is not marked used, and the caller must undo
    // them with FreeLeaf.
    Node *Find(Node *node, uint32_t w, uint32_t h, bool probe) {
        Check(node);
        if (node->child[0]) {
            ASSERTMSG(node->child[1], "node->child[1]");
            // A first child of the same height is tried first, which fills an existing strip
            // before opening another. Otherwise the search starts in the second child, the
            // remainder of the cut.
            const uint32_t first = Height(node->child[0]) == h ? 0 : 1;
            if (Node *found = Find(node->child[first], w, h, probe))
                return found;
            return Find(node->child[1 - first], w, h, probe);
        }
        if (node->used || Width(node) < w || Height(node) < h)
            return nullptr;
        if (Width(node) == w && Height(node) == h) {
            if (!probe)
                node->used = 1;
            return node;
        }
        const Rect2u r = node->rect;
        const bool isChild0 = node->parent && node->parent->child[0] == node;
        // At most two cuts reach the exact size. In a 256x256 root, 64x16 first cuts off a 256x16
        // strip; that strip now has the right height, so the next cut is vertical and yields
        // 64x16. A first child that is too wide is cut vertically even when its height differs.
        if (h == Height(node) || (isChild0 && w != Width(node))) {
            node->child[0] = NewNode(node, Rect2u{r.x0, r.y0, r.x0 + w, r.y1});
            node->child[1] = NewNode(node, Rect2u{r.x0 + w, r.y0, r.x1, r.y1});
        } else {
            node->child[0] = NewNode(node, Rect2u{r.x0, r.y0, r.x1, r.y0 + h});
            node->child[1] = NewNode(node, Rect2u{r.x0, r.y0 + h, r.x1, r.y1});
        }
        return Find(node->child[0], w, h, probe);
    }

    Node *Alloc(uint32_t w, uint32_t h) {
        // Widened to 64 bits so that a huge request cannot wrap; past this test the 32-bit product
        // below is exact. Enough free texels do not guarantee a rectangle, so the search can still
        // fail.
        if (uint64_t(w) * h > m_freeTexels)
            return nullptr;
        Node *node = Find(m_root, w, h, false);
        if (node)
            m_freeTexels -= w * h;
        return node;
    }

    void FreeLeaf(Node *node) {
        Check(node);
        ASSERTMSG(!node->child[0] && !node->child[1], "!node->child[0] && !node->child[1]");
        // A probed leaf was never charged against the free count, so only a used one is credited.
        if (node->used) {
            m_freeTexels += Width(node) * Height(node);
            ASSERTMSG(m_freeTexels <= Width(m_root) * Height(m_root), "m_freeTexels <= rootWidth * rootHeight");
            node->used = 0;
        }
        // Climbs while both halves of a cut are free, turning the parent back into a leaf. It
        // stops at a sibling that is used or still cut, and at the root, which is therefore never
        // recycled.
        while (Node *parent = node->parent) {
            Node *sibling = parent->child[0] == node ? parent->child[1] : parent->child[0];
            Check(sibling);
            if (sibling->child[0] || sibling->used)
                break;
            Recycle(parent->child[0]);
            Recycle(parent->child[1]);
            parent->child[0] = parent->child[1] = nullptr;
            node = parent;
        }
    }

    bool CanFit(uint32_t w, uint32_t h) {
        const uint64_t area = uint64_t(w) * h;
        if (area > m_freeTexels)
            return false;
        // From a quarter of the sheet upward, the free count alone decides. True then means enough
        // texels in total, not that a rectangle of this shape exists, so callers must still handle
        // a failed allocation.
        if (area * 4 >= m_totalTexels)
            return true;
        Node *node = Find(m_root, w, h, true);
        if (!node)
            return false;
        // Takes back the cuts the probe made; the free count does not change.
        FreeLeaf(node);
        return true;
    }

    uint32_t m_totalTexels = 0;
    // Falls in Alloc and rises in FreeLeaf by the same area, and never exceeds the root's area.
    uint32_t m_freeTexels = 0;
    Node *m_root = nullptr;

private:
    static uint32_t Width(const Node *n) { return n->rect.x1 - n->rect.x0; }
    static uint32_t Height(const Node *n) { return n->rect.y1 - n->rect.y0; }
    static void Check(const Node *node) {
        ASSERTMSG(node->guardValue == Node::GUARD_VALUE, "node->guardValue == Node::GUARD_VALUE");
    }
    Node *NewNode(Node *parent, Rect2u rect) {
        Node *node;
        if (!m_spare.empty()) {
            node = m_spare.back();
            m_spare.pop_back();
            *node = Node{};
        } else {
            node = new Node;
            m_pool.push_back(node);
        }
        node->parent = parent;
        node->rect = rect;
        return node;
    }
    void Recycle(Node *node) {
        node->guardValue = 0;
        m_spare.push_back(node);
    }

    // Owns the nodes; the spare list only points at those ready for reuse.
    std::vector<Node *> m_pool;
    std::vector<Node *> m_spare;
};

struct CIGrTextureSheet : public CHandleObject {
    ~CIGrTextureSheet() override;
    // Records whose views are alive. When a view goes, its record moves to the spare list, which
    // the sheet owns.
    std::list<SheetRect *> m_rects;
    uint32_t m_textureFlags = 0;
    GrFormat m_format = GR_FORMAT_ARGB8888;
    CIGrRectangleSheet m_packer;
    std::vector<SheetRect *> m_spareRects;
    // Null until EnsureTexture runs; the sheet then holds its own reference, released in the
    // destructor.
    CIGrTextureView *m_texture = nullptr;
};

namespace {

// Context of a view's release callback. A null sheet means the sheet died first and the record
// must delete itself.
struct SheetRect {
    CIGrRectangleSheet::Node *node = nullptr;
    CIGrTextureSheet *sheet = nullptr;
};

void FreeRectCallback(CIGrTextureView *, void *context) {
    IGrTextureSheetFreeRect(static_cast<SheetRect *>(context));
}

CIGrTexture2dData *SheetData(CIGrTextureSheet *sheet) {
    return static_cast<CIGrTexture2dData *>(sheet->m_texture->m_data);
}

void EnsureTexture(CIGrTextureSheet *sheet) {
    if (sheet->m_texture)
        return;
    const Rect2u root = sheet->m_packer.m_root->rect;
    // The root starts at 0,0, so its far corner is the sheet's size.
    const Coord2u dims{root.x1, root.y1};
    const uint32_t flags = sheet->m_textureFlags | GR_TEXTURE_ENABLE_MODIFICATION;
    auto *data = new CIGrTexture2dData(flags);
    bool rejected = false;
    data->SetBits(nullptr, sheet->m_format, dims, 0, (flags & GR_TEXTURE_NO_MIP_LEVELS) ? 1 : 0, false, &rejected);
    sheet->m_texture = GrTextureViewCreate(data, false);
    GrTextureViewAddRef(sheet->m_texture);
}

void CopyInto(CIGrTexture2dData *tex, Rect2u dest, ImgBits bits, GrFormat format, Coord2u dataDims, uint32_t levels) {
    ASSERTMSG(tex->m_ready, "m_ready");
    // The first copy allocates the bits and clears every level, so texels that no image has
    // covered read as zero.
    const bool created = !tex->m_bits;
    if (created) {
        tex->m_bits = ImgMemAlloc(tex->m_format, tex->m_dims, tex->m_levels, nullptr);
        for (uint32_t level = 0; level < tex->m_levels; ++level)
            std::memset(tex->m_bits[level], 0, ImgCalcFormatLevelSize(tex->m_format, tex->m_dims, level));
    }
    // Copies the overlap of rectangle and image: a 16x16 image in a 32x16 rectangle fills the left
    // half, and a 16-row image in a 10-row rectangle loses its last 6 rows.
    const Rect2u source{0, 0, std::min(dest.x1 - dest.x0, dataDims.x), std::min(dest.y1 - dest.y0, dataDims.y)};
    ImgBlt(tex->m_bits, nullptr, tex->m_format, Coord2u{dest.x0, dest.y0}, tex->m_dims, nullptr, bits, nullptr, format,
           source, dataDims, nullptr, std::min(levels, tex->m_levels), 0, nullptr);
    // After the first copy the whole texture is new, cleared texels included; later copies touch
    // only their rectangle.
    if (created)
        tex->MarkChanged();
    else
        tex->MarkDirty(dest);
}

// The view handed out for one rectangle; its release gives the rectangle back.
CIGrTextureView *Allocate(CIGrTextureSheet *sheet, Coord2u dims, Rect2u *rect, ImgBits bits, GrFormat format,
                          Coord2u dataDims, uint32_t levels) {
    // Reserved before anything else, so a full sheet returns null without creating a texture or
    // writing the rectangle.
    CIGrRectangleSheet::Node *node = sheet->m_packer.Alloc(dims.x, dims.y);
    if (!node)
        return nullptr;
    if (rect)
        *rect = node->rect;
    EnsureTexture(sheet);
    if (bits) {
        if (sheet->m_textureFlags & GR_TEXTURE_NO_MIP_LEVELS)
            ASSERTMSG(levels == 1, "!mipLevels || levels == 1");
        CopyInto(SheetData(sheet), node->rect, bits, format, dataDims, levels);
    }
    SheetRect *record;
    if (!sheet->m_spareRects.empty()) {
        record = sheet->m_spareRects.back();
        sheet->m_spareRects.pop_back();
    } else {
        record = new SheetRect;
    }
    record->node = node;
    record->sheet = sheet;
    sheet->m_rects.push_back(record);
    // Each view shares the sheet's texture data, so all rectangles have the same texture id and
    // differ only in their coordinates.
    CIGrTextureView *view = GrTextureViewCreate(sheet->m_texture->m_data, false);
    GrTextureViewSetCallback(view, FreeRectCallback, record);
    return view;
}

}  // namespace

CIGrTextureSheet::~CIGrTextureSheet() {
    if (m_texture)
        GrTextureViewRelease(m_texture);
    for (SheetRect *spare : m_spareRects)
        delete spare;
    // Views still alive free only their record later.
    for (SheetRect *record : m_rects)
        record->sheet = nullptr;
}

void IGrTextureSheetFreeRect(void *recordPtr) {
    auto *record = static_cast<SheetRect *>(recordPtr);
    CIGrTextureSheet *sheet = record->sheet;
    // Must come first: with the sheet gone, the node pointer is stale as well.
    if (!sheet) {
        delete record;
        return;
    }
    sheet->m_rects.remove(record);
    sheet->m_packer.FreeLeaf(record->node);
    record->node = nullptr;
    sheet->m_spareRects.push_back(record);
}

CIGrTextureSheet *IGrTextureSheetCreate(Coord2u dims, GrFormat format, uint32_t flags) {
    auto *sheet = new CIGrTextureSheet;
    sheet->m_textureFlags = flags;
    sheet->m_format = format;
    sheet->m_packer.Init(dims);
    sheet->m_refCount.fetch_add(1);
    return sheet;
}

void IGrTextureSheetRelease(CIGrTextureSheet *sheet) {
    if (sheet->m_refCount.fetch_sub(1) == 1)
        delete sheet;
}

HGrTextureSheet GrTextureSheetCreate(Coord2u dims) {
    ASSERT(PropIsInteractive());
    CIGrTextureSheet *sheet = IGrTextureSheetCreate(
        dims, GR_FORMAT_ARGB8888, DDI_TEXTURE_RENDER_TARGET | GR_TEXTURE_FORCE_MIP_LEVELS | GR_TEXTURE_FULL_DETAIL);
    HandleRec *rec = HandleCreate(sheet, "HGrTextureSheet", HANDLE_KEY_GRTEXSHEET, nullptr, nullptr);
    // Drops the reference from creation, leaving the handle to keep the sheet alive.
    IGrTextureSheetRelease(sheet);
    return HandleFromRec<HGrTextureSheet>(rec);
}

CIGrTextureSheet *GrTextureSheetFromHandle(HGrTextureSheet sheet) {
    auto *ptr = HandleGetObjectT<CIGrTextureSheet>(sheet, HANDLE_KEY_GRTEXSHEET);
    ASSERTMSG(ptr, "ptr");
    return ptr;
}

void GrTextureSheetClose(HGrTextureSheet sheet) {
    HandleClose(HandleToRec(sheet));
}

HGrTexture GrTextureSheetAlloc(HGrTextureSheet sheet, Coord2u dims, Rect2u *rect) {
    // No bits are passed, so nothing is copied and the format and level count go unused.
    CIGrTextureView *view = Allocate(GrTextureSheetFromHandle(sheet), dims, rect, nullptr, GR_FORMATS, dims, 0);
    return view ? GrTextureHandleCreate(view) : nullptr;
}

CIGrTextureView *IGrTextureSheetAdd(CIGrTextureSheet *sheet, Coord2u dims, ImgBits bits, GrFormat format,
                                    Coord2u dataDims, uint32_t levels, Rect2u *rect) {
    // An image may be taller than its rectangle: a text band trimmed to its
    // visible rows reserves fewer rows than its image has, and only the rows
    // that fit are copied.
    ASSERTMSG(dataDims.x <= dims.x, "dataDims.x <= dims.x");
    // On success the caller gets a reference, and releasing it gives the rectangle back. Null
    // means no room.
    CIGrTextureView *view = Allocate(sheet, dims, rect, bits, format, dataDims, levels);
    if (view)
        GrTextureViewAddRef(view);
    return view;
}

bool GrTextureSheetCanFit(HGrTextureSheet sheet, Coord2u dims) {
    return GrTextureSheetFromHandle(sheet)->m_packer.CanFit(dims.x, dims.y);
}

HGrTexture GrTextureSheetGetTexture(HGrTextureSheet sheet) {
    CIGrTextureSheet *ptr = GrTextureSheetFromHandle(sheet);
    EnsureTexture(ptr);
    return GrTextureHandleCreate(ptr->m_texture);
}

bool GrTextureSheetIsFull(HGrTextureSheet sheet) {
    // True only when no texel is left; a sheet that is not full may still have no rectangle of the
    // wanted shape.
    return !GrTextureSheetFromHandle(sheet)->m_packer.m_freeTexels;
}

uint32_t IGrTextureSheetGetFreeTexels(CIGrTextureSheet *sheet) {
    return sheet->m_packer.m_freeTexels;
}

/*
 * Shows guild tabards in a control and shares the drawn result between all controls with the same
 * design. A control turns its record and styles into a key, acquires an id for it from the cache,
 * and holds that one reference until the design changes or the control goes away. The composite
 * texture and its material are built only when an entry is first drawn, then reused by every
 * holder. The last release deletes the entry, so each TabardAcquire must be matched by one
 * TabardRelease.
 */
#include "ui/uitabard.h"

#include <cstring>

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlarray.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/rtlhandle.h"
#include "base/rtl/rtlhash.h"
#include "composite/cpsapi.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frmouse.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtrans.h"
#include "guild/cli/gucliapi.h"
#include "ui/controls/uictlinstance.h"
#include "ui/neighbours/uinbctl.h"

namespace {

constexpr uint32_t ID_GROWTH = 64;
constexpr uint32_t MATERIAL_FLAGS = 0x3E0;
constexpr uint32_t OVERLAY_LOAD_FLAGS = 16;
constexpr uint32_t LAYER_OP = 7, OVERLAY_LAYER_OP = 13;
constexpr uint32_t BUFFER_OP = 7;
constexpr uint32_t TABARD_STAGE_OP = 0;
constexpr uint32_t UNPACK_DIRECTION = 1;
constexpr uint32_t TEXTURE_STACK = 3;
constexpr uint32_t PAINT_LAYER_BIT = 1u << UI_TABARD_LAYER;

// Equality and hash both work on the raw bytes of the key, so every byte counts, including fields
// a design does not use. Keys must start zeroed, or equal designs would get separate entries.
struct TabardHashKey {
    TabardKey m_key;
    uint32_t GetHash() const { return TabardKeyHash(m_key); }
    bool Equals(const TabardHashKey &other) const { return !memcmp(&m_key, &other.m_key, sizeof(m_key)); }
};

struct TabardEntry : TabardHashKey {
    THashLink m_link;
    // Counts outstanding TabardAcquire calls. Material handles given out by TabardGetMaterial are
    // counted separately, by the handle itself.
    uint32_t m_refCount = 0;
    HGrMaterial m_material = nullptr;  // one reference kept here once drawn
    uint32_t m_tabardId = 0;
};

// Entries by design, and the id manager: entries by id (0 never used) and
// the ids given back, newest last.
struct TabardCache {
    THashTable<TabardEntry, TabardHashKey> m_table{LIST_LINK_OFFSET(TabardEntry, m_link)};
    TArray<TabardEntry *> m_ids{ID_GROWTH};
    TArray<uint32_t> m_free{ID_GROWTH};
    uint32_t m_count = 0;

    // True only for an id in use: 0, an id past the end and a released id, whose slot is null, all
    // fail.
    bool Validate(uint32_t tabardId) const {
        return tabardId && tabardId < m_ids.Count() && m_ids[tabardId];
    }
};

TabardCache s_cache;

TabardEntry *TabardGet(uint32_t tabardId) {
    ASSERTMSG(s_cache.Validate(tabardId), "m_idMgr.Validate(tabardId)");
    return s_cache.m_ids[tabardId];
}

// Reuses the id released last, or else appends a slot. The first call fills slot 0 with null and
// so returns 1. If 1 and then 2 are released while 3 stays in use, the next call returns 2.
uint32_t IdTake(TabardEntry *entry) {
    uint32_t id;
    if (s_cache.m_free.Count()) {
        id = s_cache.m_free.Pop();
    } else {
        if (!s_cache.m_ids.Count())
            s_cache.m_ids.Add(nullptr);  // id 0 means none
        id = s_cache.m_ids.Add(nullptr);
    }
    s_cache.m_ids[id] = entry;
    return id;
}

void IdRelease(uint32_t tabardId) {
    ASSERTMSG(s_cache.Validate(tabardId), "m_idMgr.Validate(tabardId)");
    // The null marks the id as free for Validate, so releasing the same id twice asserts instead
    // of listing it twice.
    s_cache.m_ids[tabardId] = nullptr;
    s_cache.m_free.Add(tabardId);
}

void SetQuarterTurn(HGrModel model) {
    // (u, v) -> (-v, u): the composite texture lies on its side.
    static constexpr float ROWS[3][4] = {{0, -1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}};
    // The multiply combines with what the stack already holds, so it has to start from identity.
    // Transform 0 set on the model is the one the material's texture stages name.
    GrTransformSetIdentity(TEXTURE_STACK);
    GrTransformMultiply(TEXTURE_STACK, ROWS[0], ROWS[1], ROWS[2]);
    GrModelSetTextureTransform(model, 0);
}

// Draws the design into a new texture and wraps it in a material that the caller owns. The flags
// choose the texture size, whether the cape data is used, and whether a second texture from the
// overlay file is laid on top.
HGrMaterial BuildMaterial(const TabardKey &key) {
    HGrTexture tabard = CompositeCreateTabardTexture((key.flags & TABARD_FLAG_LOW_RES) ? 1 : 0);
    CompositeDrawTabard(tabard, (key.flags & TABARD_FLAG_LOW_RES) ? 1 : 0, key.value,
                        (key.flags & TABARD_FLAG_PLAIN) ? nullptr : key.cape);
    GrTextureUnpack(tabard, UNPACK_DIRECTION);
    HGrMaterial material = nullptr;
    if (key.flags & TABARD_FLAG_OVERLAY) {
        char16_t path[3];
        BuildArchiveFilePath(UI_TABARD_OVERLAY_FILE, path);
        HGrTexture overlay = GrTextureCreateFromFile(path, OVERLAY_LOAD_FLAGS);
        const HGrTexture textures[2] = {tabard, overlay};
        const uint32_t stageCount = 2, args[2] = {0, 0};
        const uint32_t ops[2] = {TABARD_STAGE_OP, OVERLAY_LAYER_OP};
        const uint32_t texFlags[2] = {GR_TEXFLAG_TRANSFORM, GR_TEXFLAG_TRANSFORM};
        const int32_t transforms[2] = {0, 0};
        material = GrMaterialCreatePasses(1, &BUFFER_OP, &stageCount, 2, args, textures, ops, ops, texFlags, nullptr,
                                          transforms, MATERIAL_FLAGS, 0);
        // The single pass with two texture stages is tried first. If the device rejects it, the
        // material is closed and rebuilt as two separate layers with the same textures and
        // transforms.
        if (material && !GrDeviceValidateMaterial(nullptr, material)) {
            GrMaterialClose(material);
            const uint32_t layerOps[2] = {LAYER_OP, OVERLAY_LAYER_OP};
            material = GrMaterialCreate(2, textures, layerOps, texFlags, nullptr, transforms, MATERIAL_FLAGS, 0);
        }
        if (overlay)
            GrTextureClose(overlay);
    } else {
        const uint32_t texFlags = GR_TEXFLAG_TRANSFORM;
        const int32_t transform = 0;
        material = GrMaterialCreate(1, &tabard, &LAYER_OP, &texFlags, nullptr, &transform, MATERIAL_FLAGS, 0);
    }
    // The local texture references end here, after the material has been created from them;
    // closing earlier would hand it dead handles.
    GrTextureClose(tabard);
    ASSERTMSG(material, "material");
    return material;
}

class CUiTabard : public CUiCtlInstance {
public:
    void OnCreate(const void *msg) override {
        // The creation message is a word holding the address of the record, not the record itself.
        // The address may be null, and then the control stays empty until UI_TABARD_MSG_SET
        // arrives.
        const auto *record = reinterpret_cast<const UiTabardRecord *>(*static_cast<const uintptr_t *>(msg));
        // This style takes precedence: a record passed along with it is ignored, and the control
        // follows the guild's change messages instead.
        if (FrameTestStyles(ThisFrame(), UI_TABARD_STYLE_OWN_GUILD)) {
            FrameRegisterMsg(ThisFrame(), UI_MSG_GUILD_CHANGED);
            FollowOwnGuild();
        } else if (record) {
            TabardSet(*record);
        }
        FrameSetMouseFlags(ThisFrame(), 0, 0xFFFFFFFF);
    }
    void OnDestroy() override { Release(); }
    void OnRebuildContent(const FrameMsgPaint *msg) override { TabardDraw(*msg); }
    void OnMeasure(const FrameMsgMeasure *m) override {
        const FrameSize size = TabardMeasure(m->maxWidth, m->maxHeight);
        m->size[0] = size.w;
        m->size[1] = size.h;
    }

    void FollowOwnGuild() {
        // Without cape data nothing is set, and the control keeps what it had.
        if (const uint32_t *cape = GuildCliGuildGetCape(0))
            TabardSet({0, cape});
    }

    void TabardSet(const UiTabardRecord &record) {
        // The braces zero the whole key, which the bytewise hash and comparison need; a plain
        // tabard leaves its cape bytes at 0.
        TabardKey key{};
        key.value = record.value;
        const uint32_t styles = FrameTestStyles(m_frameId, UI_TABARD_STYLE_LOW_RES | UI_TABARD_STYLE_OVERLAY);
        if (!record.cape)
            key.flags |= TABARD_FLAG_PLAIN;
        else
            memcpy(key.cape, record.cape, sizeof(key.cape));
        if (styles & UI_TABARD_STYLE_LOW_RES)
            key.flags |= TABARD_FLAG_LOW_RES;
        if (styles & UI_TABARD_STYLE_OVERLAY)
            key.flags |= TABARD_FLAG_OVERLAY;
        // The new design is acquired before the old one is released. If both are the same and this
        // control is the only holder, the opposite order would delete the entry and its finished
        // material just to build them again.
        const uint32_t id = TabardAcquire(key);
        Release();
        m_tabardId = id;
        FrameInvalidate(m_frameId);
    }

    void TabardDraw(const FrameMsgPaint &paint) {
        if (!m_tabardId || !(paint.layers & PAINT_LAYER_BIT))
            return;
        const float w = paint.width, h = paint.height;
        if (w <= 0 || h <= 0)
            return;
        const float a = w / h;
        // Fits a shape twice as high as wide into the area and centres it. An area of 100 by 100
        // has a ratio of 1 and gives 50 by 100; one of 40 by 100 has 0.4 and gives 40 by 80. The
        // check above keeps the division away from zero height.
        const FrameSize drawn = a > 0.5f ? FrameSize{0.5f / a * w, h} : FrameSize{w, 2 * a * h};
        const FrameRect rect{(w - drawn.w) / 2, (h - drawn.h) / 2, (w + drawn.w) / 2, (h + drawn.h) / 2};
        HGrMaterial material = TabardGetMaterial(m_tabardId);
        HGrModel model = nullptr;
        FrameContentAddMaterial(m_frameId, &rect, material, {1, 1}, {0, 0}, UI_TABARD_LAYER, &model);
        if (model) {
            SetQuarterTurn(model);
            HandleClose(HandleToRec(model));
        }
        // Closes the reference TabardGetMaterial handed out; the cache entry still keeps its own.
        GrMaterialClose(material);
    }

    // Can be called with nothing held. Clearing the id keeps a later call from giving up the same
    // reference twice.
    void Release() {
        if (m_tabardId)
            TabardRelease(m_tabardId);
        m_tabardId = 0;
    }

    uint32_t m_tabardId = 0;
};

CUiTabard *TabardOf(const FrameMsgHdr *hdr) {
    // The frame's parameter holds a pointer to the base class, so it is read as that first and
    // only then cast down.
    return static_cast<CUiTabard *>(reinterpret_cast<CUiCtlInstance *>(*hdr->param));
}

}  // namespace

uint32_t TabardKeyHash(const TabardKey &key) {
    return HashBytes(&key, sizeof(key));
}

// Finds the entry with an equal key or creates one with a fresh id, then adds one reference in
// both cases. No texture is made here, so acquiring a design that is never drawn stays cheap.
uint32_t TabardAcquire(const TabardKey &key) {
    TabardHashKey find;
    find.m_key = key;
    TabardEntry *entry = s_cache.m_table.Find(find);
    if (!entry) {
        entry = new TabardEntry;
        entry->m_key = key;
        s_cache.m_table.Add(entry);
        entry->m_tabardId = IdTake(entry);
        ++s_cache.m_count;
    }
    ++entry->m_refCount;
    return entry->m_tabardId;
}

void TabardRelease(uint32_t tabardId) {
    TabardEntry *entry = TabardGet(tabardId);
    ASSERTMSG(entry->m_refCount, "m_refCount");
    if (--entry->m_refCount)
        return;
    IdRelease(tabardId);
    if (entry->m_material)
        GrMaterialClose(entry->m_material);
    // The table links run through the entry itself, so it must be unlinked before it is deleted.
    s_cache.m_table.Remove(entry);
    delete entry;
    --s_cache.m_count;
    // Both arrays go together, since the free list holds indexes into the id array. The next
    // IdTake finds it empty and sets up slot 0 again.
    if (!s_cache.m_count) {
        // Nothing shows a tabard: give the id memory back.
        s_cache.m_ids.Free();
        s_cache.m_free.Free();
    }
}

HGrMaterial TabardGetMaterial(uint32_t tabardId) {
    ASSERTMSG(tabardId, "m_tabardId");
    TabardEntry *entry = TabardGet(tabardId);
    if (!entry->m_material)
        entry->m_material = BuildMaterial(entry->m_key);
    // The caller gets a reference of its own and must close it, while the entry's reference lets
    // the material survive between paints.
    return HandleFromRec<HGrMaterial>(HandleDuplicate(HandleToRec(entry->m_material)));
}

uint32_t TabardGetRefCount(uint32_t tabardId) {
    return TabardGet(tabardId)->m_refCount;
}

uint32_t TabardGetCount() {
    return s_cache.m_count;
}

// Takes the largest 1 to 2 shape within the limits. Unless the width cap is below 100, a space of
// 100 by 120 first gives 100 by 200, which is too high, and so becomes 60 by 120.
FrameSize TabardMeasure(float maxW, float maxH) {
    float w = maxW < UI_TABARD_MAX_WIDTH ? maxW : UI_TABARD_MAX_WIDTH;
    float h = 2 * w;
    if (maxH < h) {
        h = maxH;
        w = maxH / 2;
    }
    return {w, h};
}

int32_t UiTabardProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    // These two concern the class rather than one control, so they are answered before any code
    // looks for an instance.
    case FRAME_MSG_CLASS_INIT:
    case FRAME_MSG_CLASS_SHUTDOWN:
        return 0;
    case UI_TABARD_MSG_SET:
        TabardOf(hdr)->TabardSet(*static_cast<const UiTabardRecord *>(msg));
        return 0;
    // Arrives only at controls that registered for it in OnCreate, those with the own-guild style.
    case UI_MSG_GUILD_CHANGED:
        TabardOf(hdr)->FollowOwnGuild();
        return 0;
    default:
        return UiCtlInstanceProc<CUiTabard>(hdr, msg, out);
    }
}

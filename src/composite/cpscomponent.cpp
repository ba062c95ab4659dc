// Components of a player composite: one part's geometry, its four textures
// from the shared cache and the colours they are blitted with.
#include "composite/cpsint.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"
#include "composite/data/cpsdata.h"
#include "engine/gr/grtex2d.h"

namespace {

// Offset of sex 1's files in an entry's file list. From either base, slot 0 is the geometry and
// slots 1 to 4 are textures 0 to 3, so with a base of 5 texture 2 of sex 1 is file[8].
constexpr uint32_t SEX1_FILE_BASE = COMPOSITE_SLOT_GEOMETRY_SEX1;
constexpr uint32_t TEXTURE_SLOTS = 4;

// Nulling each handle lets a second release of the same component find nothing to close.
void CloseTextures(CompositeComponent *c) {
    for (HGrTexture &t : c->m_texture) {
        if (t)
            GrTextureClose(t);
        t = nullptr;
    }
}

// The component owns its colours, so the old one is freed first. The shift must not refer into the
// colour held in the slot, as that is gone before the copy is made.
void SetColor(CCompositeColor **slot, const ConstColorShift &shift) {
    delete *slot;
    *slot = new CCompositeColor(shift);
}

uint32_t RequestFlags(const CompositeComponent *c) {
    return (c->flags & COMPONENT_HALF_RES) ? COMPOSITE_REQUEST_HALF : COMPOSITE_REQUEST_SUBSTITUTE;
}

}  // namespace

void CCompositeColor::Apply(HGrTexture texture) const {
    GrTextureAdjust(texture, m_shift.s[0], m_shift.s[1], m_shift.s[2], m_shift.s[3], m_shift.s[4]);
}

// The component must be zeroed or already in use, because handles found in it are closed. Colours
// set earlier survive a change to another known id.
void CompositeComponentSet(CompositeComponent *component, uint32_t id, uint32_t sex, uint32_t resolution,
                           bool *pending) {
    ASSERTMSG(id, "id");
    const CompositeDataEntry *entry = CompositeDataGetEntry(id);
    if (!entry) {
        // Ids reach here from the server's item data as well as from the data file.
        LogMsgA(2, "Composite: no data for composite id %u", id);
        // Drops the colours as well as the textures, and leaves m_id at 0, which
        // CompositeComponentGetGeometry asserts against.
        CompositeComponentRelease(component);
        if (pending)
            *pending = false;
        return;
    }
    const uint32_t base = sex == 1 ? SEX1_FILE_BASE : 0;
    uint32_t flags = 0;
    if (entry->word & COMPOSITE_WORD_OVERLAY)
        flags |= COMPONENT_OVERLAY;
    if (resolution == 1)
        flags |= COMPONENT_HALF_RES;
    // An item takes the first colour only if it has texture 1 (slot base + 2), the mask of texture
    // 0. The second needs texture 3 (slot base + 4) or the entry's own bit. Lower classes take
    // both, masks or not.
    if ((entry->word >> COMPOSITE_WORD_CLASS_SHIFT) >= COMPOSITE_CLASS_FIRST_ITEM) {
        if (entry->file[base + 2])
            flags |= COMPONENT_FIRST_COLOR;
        if (entry->file[base + 4] || (entry->word & COMPOSITE_WORD_SECOND_COLOR))
            flags |= COMPONENT_SECOND_COLOR;
    } else {
        flags |= COMPONENT_FIRST_COLOR | COMPONENT_SECOND_COLOR;
    }
    // Stored ahead of the texture loop, which reads the resolution from here and adds the
    // substitute bits.
    component->flags = flags;
    component->fileBase = base;
    component->m_id = id;
    component->geometry = entry->file[base];
    for (uint32_t t = 0; t < TEXTURE_SLOTS; ++t) {
        if (component->m_texture[t])
            GrTextureClose(component->m_texture[t]);
        component->m_texture[t] = nullptr;
        if (const uint32_t fileId = entry->file[base + 1 + t]) {
            bool substitute = false;
            component->m_texture[t] = CompositeTextureCacheGet(fileId, RequestFlags(component), &substitute);
            if (substitute)
                component->flags |= COMPONENT_SUBSTITUTE_0 << t;
        }
    }
    if (pending)
        *pending = component->flags >= COMPONENT_SUBSTITUTE_0;
}

void CompositeComponentRelease(CompositeComponent *component) {
    component->flags = 0;
    component->fileBase = 0;
    component->m_id = 0;
    component->geometry = 0;
    CloseTextures(component);
    delete component->firstColor;
    delete component->secondColor;
    component->firstColor = nullptr;
    component->secondColor = nullptr;
}

void CompositeComponentSetFirstColor(CompositeComponent *component, const ConstColorRecord &record) {
    ConstColorShift shift;
    ConstItemColorRecordToShift(record, &shift);
    SetColor(&component->firstColor, shift);
}

void CompositeComponentSetSecondColor(CompositeComponent *component, const ConstColorRecord &record) {
    ConstColorShift shift;
    ConstItemColorRecordToShift(record, &shift);
    SetColor(&component->secondColor, shift);
}

// Each slot gets a copy of its own, since the two are deleted separately.
void CompositeComponentSetDye(CompositeComponent *component, const ConstColorShift &dye) {
    SetColor(&component->firstColor, dye);
    SetColor(&component->secondColor, dye);
}

uint32_t CompositeComponentGetGeometry(const CompositeComponent *component, bool *overlay) {
    ASSERTMSG(component->m_id, "m_id");
    ASSERTMSG(overlay, "overlay");
    *overlay = (component->flags & COMPONENT_OVERLAY) != 0;
    return component->geometry;
}

// Meant to be called repeatedly: each call swaps in the full textures that have arrived and leaves
// the rest pending.
void CompositeComponentCheckSubstitutes(CompositeComponent *component, bool *pending) {
    if (component->flags < COMPONENT_SUBSTITUTE_0) {
        if (pending)
            *pending = false;
        return;
    }
    // The tables go at shutdown while a handle may still hold the composite:
    // it keeps the pictures it has and waits for nothing more.
    const CompositeDataEntry *entry = CompositeDataGetEntry(component->m_id);
    if (!entry) {
        // Keeps the flags below the substitute bits, so later calls return at the first test.
        component->flags &= COMPONENT_SUBSTITUTE_0 - 1;
        if (pending)
            *pending = false;
        return;
    }
    const uint32_t request = (component->flags & COMPONENT_HALF_RES) ? COMPOSITE_REQUEST_HALF : 0;
    for (uint32_t t = 0; t < TEXTURE_SLOTS; ++t) {
        const uint32_t bit = COMPONENT_SUBSTITUTE_0 << t;
        if (!(component->flags & bit))
            continue;
        const uint32_t fileId = entry->file[component->fileBase + 1 + t];
        ASSERTMSG(fileId, "fileId");
        bool substitute = false;
        HGrTexture texture = CompositeTextureCacheGet(fileId, request, &substitute);
        if (substitute) {
            // Every request returns a handle of its own, so this extra one is closed and the
            // component keeps the one it holds.
            GrTextureClose(texture);
            continue;
        }
        ASSERTMSG(component->m_texture[t], "m_texture[index]");
        GrTextureClose(component->m_texture[t]);
        component->m_texture[t] = texture;
        // Clears this texture's bit alone: 0x1E0 with texture 2 arrived becomes 0x160, which is
        // still pending.
        component->flags &= ~bit;
    }
    if (pending)
        *pending = component->flags >= COMPONENT_SUBSTITUTE_0;
}

void CompositeComponentBlit(const CompositeComponent *component, HModel model, uint32_t profession, uint32_t sex,
                            uint32_t componentIndex, uint32_t resolution) {
    ASSERTMSG(model, "model");
    // Texture 2 is the skin part, coloured through its mask texture 3.
    if (HGrTexture skin = component->m_texture[2]) {
        // The mask can be null here, when the entry's bit or a lower class grants the colour
        // without a texture 3.
        if ((component->flags & COMPONENT_SECOND_COLOR) && component->secondColor)
            Composite::ITextureBlit(model, skin, profession, sex, COMPOSITE_BLIT_SKIN, componentIndex, resolution, 1,
                                    component->secondColor, component->m_texture[3]);
        else
            CompositeBlitRegions(model, skin, profession, sex, COMPOSITE_BLIT_SKIN, componentIndex, resolution, 1);
    }
    // Texture 0 is the armour and body part, coloured through its mask texture 1.
    if (HGrTexture armor = component->m_texture[0]) {
        // An item without texture 1 lacks the flag, so its picture is copied unchanged even after
        // CompositeComponentSetDye gave it a colour.
        if ((component->flags & COMPONENT_FIRST_COLOR) && component->firstColor)
            Composite::ITextureBlit(model, armor, profession, sex, COMPOSITE_BLIT_ARMOR, componentIndex, resolution,
                                    0, component->firstColor, component->m_texture[1]);
        else
            CompositeBlitRegions(model, armor, profession, sex, COMPOSITE_BLIT_ARMOR, componentIndex, resolution, 0);
    }
}

// The zones' name table: sizes of the ground-cover textures from the stored
// list, and sizes and view distances of the placed models from their files.
#include "engine/map/zones/znint.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/rtlmem.h"
#include "base/rtl/rtlstr.h"

#include <new>

namespace {

// The table stays usable; HashDestroy after it frees the slots.
template <class T, class Key>
void HashDeleteNodes(THashTable<T, Key> *hash) {
    // A node's m_str points at its name, so the node leaves the table before that string is freed.
    while (T *node = hash->Head()) {
        hash->Remove(node);
        MemDelete(node->name);
        delete node;
    }
}

}  // namespace

void ZoneModelsInit(ZoneModels *table) {
    table->m_layers.Reserve(3);
}

void ZoneModelsDestroy(ZoneModels *table) {
    HashDeleteNodes(&table->m_texHash);
    HashDeleteNodes(&table->m_modelHash);
    HashDestroy(&table->m_texHash);
    HashDestroy(&table->m_modelHash);
    table->m_layers.Free();
}

// Replaces the whole texture list and numbers the distinct names from 1 in the order given. For a,
// b, a, c the numbers are 1, 2 and 3: the second a takes no number, and its size is ignored.
void ZoneModelsSetTextures(ZoneModels *table, uint32_t count, const char16_t *const names[],
                           const ZoneTexSize sizes[]) {
    HashDeleteNodes(&table->m_texHash);
    uint32_t next = 1;
    for (uint32_t i = 0; i < count; ++i) {
        if (ZoneModelsFindTexture(table, names[i]))
            continue;
        auto *node = new (std::nothrow) ZoneTexName;
        if (!node)
            return;
        node->name = StrDup(names[i]);
        node->m_str = node->name;
        node->index = next++;
        node->width = sizes[i].width;
        node->height = sizes[i].height;
        table->m_texHash.Add(node);
    }
}

// Fills every entry even when a name is unknown: that one gets 0 x 0 and the result turns false. A
// count of 0 gives true.
bool ZoneModelsGetTextureSizes(const ZoneModels *table, uint32_t count, const char16_t *const names[],
                               ZoneTexSize sizesOut[]) {
    bool all = true;
    for (uint32_t i = 0; i < count; ++i) {
        const ZoneTexName *node = ZoneModelsFindTexture(table, names[i]);
        sizesOut[i] = node ? ZoneTexSize{node->width, node->height} : ZoneTexSize{0, 0};
        all = all && node;
    }
    return all;
}

ZoneTexName *ZoneModelsFindTexture(const ZoneModels *table, const char16_t *name) {
    THashKeyStrI key;
    key.m_str = name;
    return table->m_texHash.Find(key);
}

// Kind 0 sets the view distance, kind 1 the radius and height. For height 100 and radius 30 the
// size is the larger of 100 and 60, and 100 * 5.2083335 / 0.767327 gives about 679 before the two
// limits apply. With several records of kind 0 the last one sets the distance.
void ZoneModelInfoFromLayers(ZoneModelInfo *info, uint32_t fileFlags, const ModelLayerRecord *layers,
                             uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        const ModelLayerRecord &r = layers[i];
        if (r.kind == 0) {
            // Only fills a height still at 0, so a nonzero one from an earlier kind 1 record
            // stays; a later kind 1 record overwrites it.
            if (info->height == 0)
                info->height = r.height;
            float size = r.height > 2 * r.radius ? r.height : 2 * r.radius;
            float far = size * 5.2083335f / 0.767327f;
            // Written as a negated test so that a NaN from the file also ends at the default.
            if (!(far > ZONE_MODEL_FAR_DEFAULT))
                far = ZONE_MODEL_FAR_DEFAULT;
            if (far >= ZONE_MODEL_FAR_LIMIT)
                far = ZONE_MODEL_FAR_LIMIT;
            info->farDist = far;
        } else if (r.kind == 1) {
            info->radius = r.radius;
            info->height = r.height;
        }
    }
    info->fadeExempt = (fileFlags >> 6) & 1;
}

// Reads a model's file on the first request only and answers later ones from the table, which owns
// the entry.
ZoneModelInfo *ZoneModelsGetModel(ZoneModels *table, const char16_t *name) {
    THashKeyStrI key;
    key.m_str = name;
    if (ZoneModelInfo *found = table->m_modelHash.Find(key))
        return found;
    auto *info = new (std::nothrow) ZoneModelInfo;
    if (!info)
        return nullptr;
    info->name = StrDup(name);
    info->m_str = info->name;
    info->radius = 0;
    info->height = 0;
    info->farDist = ZONE_MODEL_FAR_DEFAULT;
    info->fadeExempt = 0;
    // Filed before the file is opened: a model whose file does not open keeps these defaults and
    // is not tried again.
    table->m_modelHash.Add(info);

    HFile file = ModelOpenCollisionFile(name, nullptr);
    if (!file)
        return info;
    // One buffer serves all models, so the records of the previous one are dropped first.
    table->m_layers.Clear();
    uint32_t flags = 0;
    ModelFileReadCollision(file, nullptr, &flags, &table->m_layers);
    FileClose(file);
    ZoneModelInfoFromLayers(info, flags, table->m_layers.Ptr(), table->m_layers.Count());
    return info;
}

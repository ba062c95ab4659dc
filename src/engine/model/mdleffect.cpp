// Model effects: the two effect tables, an instance's active effects and
// what they put on its materials and submodels.
#include "base/os/exe/errdump/ederror.h"
#include "base/os/osshell.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/rtllog.h"
#include "engine/gr/grid.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtrans.h"
#include "engine/model/mdlamet.h"
#include "engine/model/mdlint.h"

#include <algorithm>
#include <cstring>

namespace {

// Slot 0 holds the table loaded by file id, slot 1 the one loaded by path. A pointer to a table
// outlives a reload; the header and textures inside it do not.
ModelEffectTable s_tables[2];

// The graphics model's submodels: walks over the geometry's submodels stop
// at its end.
uint32_t GrSubmodelCount(HGrModel model) {
    return uint32_t(IGrModelFromHandle(model)->m_submodel.size());
}
// Roots the relative paths of a path-keyed table and the name keys of
// binary materials; set at each successful load.
std::u16string s_artRoot = u"C:\\art\\";
constexpr size_t ART_ROOT_MAX = 260;

}  // namespace

void ModelEffectReadArtRoot() {
    std::u16string root;
    if (!OsShellGetEnv("ArtRoot", &root))
        root = u"C:\\art\\";
    // A root of 260 units or more is cut to 259; one of 259 passes unchanged.
    if (root.size() >= ART_ROOT_MAX)
        root.resize(ART_ROOT_MAX - 1);
    s_artRoot = root;
}

ModelEffectTable *ModelEffectTableGet(uint32_t which) {
    ASSERT(which < 2);
    return &s_tables[which];
}

const char16_t *ModelEffectArtRoot() {
    return s_artRoot.c_str();
}

// Ends the life of whatever was taken from the table: its textures are closed, and header, which
// points into bytes, is reset with them. Null entries mark textures that were never created.
void ModelEffectsClear(ModelEffectTable *table) {
    ASSERT(table);
    for (HGrTexture t : table->textures)
        if (t)
            GrTextureClose(t);
    for (HGrTexture t : table->colorTextures)
        if (t)
            GrTextureClose(t);
    table->textures.clear();
    table->colorTextures.clear();
    table->header = nullptr;
    table->bytes.clear();
}

void ModelEffectsInitialize(ModelEffectTable *table, const char16_t *path) {
    ASSERT(table);
    ASSERT(path);
    // A table holds one file: its header is the buffer's first byte.
    ModelEffectsClear(table);
    if (!AmetRead(path, &table->bytes, &table->header)) {
        LogMsg(2, u"ModelEffectsInitialize() failed on file '%s'", MdlPrintableName(path).c_str());
        table->header = nullptr;
        table->bytes.clear();
        return;
    }
    const AmetHeader *h = table->header;
    // Lookups hand out the converted ops and flags, so this runs once per read of the file, before
    // anything uses a layer.
    AmetConvert(h);
    // Read after the file is accepted and before the paths are joined below, so a failed load
    // keeps the former root.
    ModelEffectReadArtRoot();
    const bool ids = AmetFlags(h) & AMET_FLAG_FILE_IDS;
    for (uint32_t i = 0; i < AmetTextureCount(h); ++i) {
        std::u16string name;
        if (ids) {
            char16_t idPath[3];
            uint32_t id = AmetTextureFileId(h, i);
            if (id) {
                BuildArchiveFilePath(id, idPath);
                name = idPath;
            }
        } else {
            name = s_artRoot + AmetTexturePath(h, i);
        }
        // An entry goes in even when there is no texture: layers name textures by position, so
        // skipping id 0 would shift the ones after it.
        table->textures.push_back(name.empty() ? nullptr : GrTextureCreateFromFile(name.c_str(), 0));
    }
    for (uint32_t i = 0; i < AmetColorCount(h); ++i) {
        uint32_t argb = AmetColor(h, i);
        table->colorTextures.push_back(GrTextureCreateSolid(&argb));
    }
}

// Both tables are emptied before either load, so a zero id or a null path leaves its slot empty
// instead of keeping old data.
void ModelEffectsLoad(uint32_t fileId, const char16_t *path) {
    ModelEffectsClear(&s_tables[0]);
    ModelEffectsClear(&s_tables[1]);
    if (fileId) {
        char16_t idPath[3];
        BuildArchiveFilePath(fileId, idPath);
        ModelEffectsInitialize(&s_tables[0], idPath);
    }
    if (path)
        ModelEffectsInitialize(&s_tables[1], path);
}

// Appends the effect's layers after those already in layers and ORs its flags into resultFlags.
// The key is matched whole: 0x0305, effects 5 and 3 together, needs its own entry. With no table
// or no match the outputs stay untouched.
bool ModelEffectGetLayers(const ModelEffectTable *table, uint32_t key, ModelMtlLayers *layers, uint32_t envSlot,
                          uint32_t *resultFlags, const uint8_t **effectRecord) {
    ASSERTMSG(table, "effectTable");
    ASSERT(layers);
    if (!table->header)
        return false;
    const AmetHeader *h = table->header;
    int32_t index = AmetFindEffect(h, key);
    if (index < 0)
        return false;
    AmetLayered effect = AmetGetLayered(h, uint32_t(index));
    // Types and indexes were checked against the file when it loaded.
    for (uint32_t l = 0; l < effect.layerCount && layers->count <= MDLEXP_MAX_MTL_SHADERS - 1; ++l) {
        HGrTexture texture = nullptr;
        uint32_t texIndex = effect.texIndexes[l];
        switch (effect.texTypes[l]) {
        case AMET_TEX_COLOR:
            ASSERTMSG(texIndex < table->colorTextures.size(), "effect->texIndex[layerIndex]<effectData->colorCount");
            texture = table->colorTextures[texIndex];
            break;
        case AMET_TEX_TABLE:
            ASSERTMSG(texIndex < table->textures.size(), "effect->texIndex[layerIndex]<effectData->texCount");
            texture = table->textures[texIndex];
            break;
        case AMET_TEX_NONE:
            break;
        default:
            ASSERTMSG(false, "No valid case for switch variable 'effect->texType'");
            return false;
        }
        uint32_t n = layers->count;
        layers->textures[n] = texture;
        layers->texOps[n] = effect.texOps[l];
        layers->flags[n] = effect.layerFlags[l];
        layers->coordSources[n] = effect.coordSources[l];
        layers->transforms[n] = effect.flags & AMET_EFFECT_ENV_TRANSFORM ? int32_t(envSlot) : 0;
        layers->count = n + 1;
    }
    // These belong to the effect, not to its layers, so they are set even when layers were dropped
    // above.
    if (resultFlags) {
        if (effect.flags & AMET_EFFECT_OWNS_COLOR)
            *resultFlags |= MODEL_FLAG_EFFECT_COLOR;
        if (effect.flags & AMET_EFFECT_ENV_TRANSFORM)
            *resultFlags |= MODEL_FLAG_ENV_TEX_TRANSFORM;
    }
    if (effectRecord)
        *effectRecord = effect.record;
    return true;
}

namespace {

// Rebuilds the opaque set for the instance's key and puts it on the submodels.
// Keys of distinct descending ids never reach the negative kinds (-1, -2).
void RebuildForKey(CModel *m, bool added) {
    ModelMtlsGet(m->m_geom, int32_t(ModelEffectKey(m)), m->blitTexs, ModelEnvironmentSlot(m), &m->m_iOpaqueMtls,
                 &m->m_flags);
    ModelApplyEffectConstants(m, m->m_iOpaqueMtls);
    // The flags tested here are as ModelMtlsGet left them. A removal leaves the submodel colours
    // and the environment matrix as they stand.
    if (added) {
        if (m->m_flags & MODEL_FLAG_EFFECT_COLOR)
            ModelApplyParamColor(m);
        if ((m->m_flags & MODEL_FLAG_ENV_TEX_TRANSFORM) && m->m_grModel &&
            !(m->m_geom->m_geometryFlags & MODEL_GEOMETRY_FLAG_RESERVE_TEX_PROJECTION_TRANSFORM)) {
            // Environment coordinates (-1..1) onto the texture (0..1, v down).
            GrTransformPush(GR_TRANSFORM_TEXTURE);
            GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
            const float half[3] = {0.5f, 0.5f, 0.0f};
            const float flip[3] = {0.5f, -0.5f, 1.0f};
            // The scale, set second, acts on a point first: y = 1 gives 1 * -0.5 + 0.5 = 0. The
            // other order would scale the offset too and give (1 + 0.5) * -0.5 = -0.75.
            GrTransformTranslate(GR_TRANSFORM_TEXTURE, half);
            GrTransformScale(GR_TRANSFORM_TEXTURE, flip);
            // Takes the current texture matrix, so it must come before the pop, which brings back
            // the caller's.
            GrModelSetTextureTransform(m->m_grModel, ModelEnvironmentSlot(m));
            GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
        }
    }
    ModelSelectMaterials(m);
}

}  // namespace

// Keeps the ids distinct and descending, with zeros at the end, so the same active ids give the
// same key whatever order they came in. With 9, 8, 7, 6 active, adding 10 gives 10, 9, 8, 7 and
// the 6 is lost; adding 2 finds no place.
void ModelInstEffectAdd(CModel *m, uint32_t id) {
    ASSERT(m);
    ASSERTMSG(id <= 255, "id<=255");
    if (!(m->m_flags & MODEL_FLAG_HAS_GEOMETRY))
        return;
    uint32_t place = 0;
    while (place < 4 && m->m_effects[place] > id)
        ++place;
    if (place == 4 || m->m_effects[place] == id)
        return;
    // From the tail down, so an id is copied before its slot is overwritten.
    for (uint32_t i = 3; i > place; --i)
        m->m_effects[i] = m->m_effects[i - 1];
    m->m_effects[place] = uint8_t(id);
    RebuildForKey(m, true);
}

// Zero marks an empty slot, so it is refused as an id; it would otherwise match a free slot and
// rebuild for nothing.
void ModelInstEffectRemove(CModel *m, uint32_t id) {
    ASSERT(m);
    ASSERTMSG(id <= 255, "id<=255");
    if (!(m->m_flags & MODEL_FLAG_HAS_GEOMETRY) || !id)
        return;
    uint32_t place = 0;
    while (place < 4 && m->m_effects[place] != id)
        ++place;
    if (place == 4)
        return;
    // Closing the gap keeps the descending order: 255, 10, 9, 8 without 9 becomes 255, 10, 8, 0.
    for (uint32_t i = place; i < 3; ++i)
        m->m_effects[i] = m->m_effects[i + 1];
    m->m_effects[3] = 0;
    RebuildForKey(m, false);
}

// Stores the four words as raw float bits. Parameter 0 reaches the submodels at once if an effect
// owns the colour, parameter 3 raises a flag, and 1 and 2 are just kept.
void ModelInstSetEffectParam(CModel *m, uint32_t index, const uint32_t value[4]) {
    ASSERT(m);
    ASSERT(value);
    const bool geometry = m->m_flags & MODEL_FLAG_HAS_GEOMETRY;
    if (index > 3) {
        ASSERTMSG(!geometry, "No valid case for switch variable 'param'");
        return;
    }
    memcpy(m->m_effectParams[index], value, sizeof(m->m_effectParams[index]));
    if (!geometry)
        return;
    if (index == 0 && (m->m_flags & MODEL_FLAG_EFFECT_COLOR))
        ModelApplyParamColor(m);
    else if (index == 3)
        m->m_flags |= MODEL_FLAG_PUSH_COLORS;
}

void ModelApplyEffectConstants(CModel *m, CModelMtls *mtls) {
    ASSERT(m);
    ASSERTMSG(mtls && m->m_iOpaqueMtls, "iMtls&&m_iOpaqueMtls");
    const AmetHeader *h = mtls->effectTable;
    if (!h || !m->m_grModel || !m->m_geom)
        return;
    const uint32_t submodels = std::min(GrSubmodelCount(m->m_grModel), ModelSubmodelCount(m->m_geom));
    for (uint32_t s = 0; s < submodels; ++s) {
        uint32_t mtlIndex = ModelSubmodelMtlIndex(m->m_geom, s);
        // A null entry means the effect has no replacement for this material.
        if (mtlIndex >= mtls->effectEntries.size() || !mtls->effectEntries[mtlIndex])
            continue;
        AmetBinaryEntry entry = AmetDecodeBinaryEntry(h, mtls->effectEntries[mtlIndex]);
        for (uint32_t q = 0; q < entry.constCount; ++q) {
            if (entry.constTypes[q] != AMET_CONST_FIXED)
                continue;
            float value[4];
            memcpy(value, AmetConstValue(h, entry.valueIndexes[q]), sizeof(value));
            GrModelSetSubmodelConstant(m->m_grModel, s, GrMatConstRegister(AmetConstName(h, entry.constNames[q])),
                                       value);
        }
    }
}

namespace {

// Truncates: 0.5 gives 127.5 and so 127, 0.999 gives 254. The negated test also sends NaN to 0,
// which the cast could not take.
uint32_t ColorByte(float v) {
    float scaled = v * 255.0f;
    // Out-of-range parameters saturate rather than wrap.
    if (!(scaled > 0.0f))
        return 0;
    return scaled >= 255.0f ? 255u : uint32_t(scaled);
}

}  // namespace

void ModelApplyParamColor(CModel *m) {
    ASSERT(m);
    if (!m->m_grModel || !m->m_geom)
        return;
    const float *p = m->m_effectParams[0];
    // Alpha is forced to full and p[3] is not used: 1.0, 0.5, 0.2 gives 0xFFFF7F33.
    const uint32_t argb = 0xFF000000u | ColorByte(p[0]) << 16 | ColorByte(p[1]) << 8 | ColorByte(p[2]);
    const CModelGeometry *g = m->m_geom;
    const uint32_t submodels = GrSubmodelCount(m->m_grModel);
    for (uint32_t i = 0; i < g->m_geoCount && i < submodels; ++i)
        GrModelSetSubmodelColor(m->m_grModel, i, &argb);
    // Submodels run geosets, clouds, cloths, and clouds keep their colour: with 2, 1 and 1 of
    // them, indexes 0, 1 and 3 are written.
    const uint32_t firstCloth = g->m_geoCount + g->m_cloudCount;
    for (uint32_t i = firstCloth; i < firstCloth + g->m_clothCount && i < submodels; ++i)
        GrModelSetSubmodelColor(m->m_grModel, i, &argb);
}

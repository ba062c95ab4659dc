// Temporary stand-ins for the neighbouring model modules the material sets
// call, until those modules arrive: effect tables read only as far as the
// layered records, no program forms (as on a device that refuses them),
// binary materials as the white built-in, textures as solid colours.
#include "base/os/exe/errdump/ederror.h"
#include "engine/gr/grtex.h"
#include "engine/model/mdlamet.h"
#include "engine/model/mdlint.h"

#include <cstring>

namespace {

// Shared by all callers and picked by the low bit of the index in ModelEffectTableGet, so callers
// get a pointer they must not free.
ModelEffectTable s_tables[2];

// Takes a byte offset, not a word index; the copy avoids reading through a pointer that may not be
// aligned.
uint32_t Word(const AmetHeader *h, uint32_t at) {
    uint32_t v;
    std::memcpy(&v, reinterpret_cast<const uint8_t *>(h) + at, 4);
    return v;
}

// Offsets count from the field that holds them, not from the start of the table: a field at byte
// 20 holding 12 leads to byte 32.
const uint8_t *Follow(const uint8_t *field) {
    uint32_t v;
    std::memcpy(&v, field, 4);
    return field + v;
}

// Gives the caller a handle of its own, so closing the result does not close the built-in's
// handle.
HGrMaterial Duplicate(HGrMaterial material) {
    return HandleFromRec<HGrMaterial>(HandleDuplicate(HandleToRec(material)));
}

}  // namespace

CModel::~CModel() = default;

void ModelSelectMaterials(CModel *) {}

uint32_t ModelEnvironmentSlot(const CModel *) {
    return 0;
}

ModelEffectTable *ModelEffectTableGet(uint32_t which) {
    return &s_tables[which & 1];
}

// The handles are closed before the vectors are cleared, since clearing would drop them without
// closing. With the header null, ModelEffectGetLayers returns false until the table is filled
// again.
void ModelEffectsClear(ModelEffectTable *table) {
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

// Returns the position of the first matching id, which is the effect index AmetGetLayered takes,
// or -1 when none matches or the table has no effects.
int32_t AmetFindEffect(const AmetHeader *h, uint32_t key) {
    const uint32_t n = Word(h, 16);
    const uint8_t *ids = Follow(reinterpret_cast<const uint8_t *>(h) + 20);
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t id;
        std::memcpy(&id, ids + 4 * i, 4);
        if (id == key)
            return int32_t(i);
    }
    return -1;
}

// The header field at byte 28 leads to an array of offsets, one per effect, and each of these
// leads to its record. The index is not checked here, so it must come from AmetFindEffect. The
// returned pointers point into the table's bytes and last no longer than those do.
AmetLayered AmetGetLayered(const AmetHeader *h, uint32_t effectIndex) {
    const uint8_t *r = Follow(Follow(reinterpret_cast<const uint8_t *>(h) + 28) + 4 * effectIndex);
    AmetLayered l;
    l.record = r;
    std::memcpy(&l.flags, r, 4);
    std::memcpy(&l.layerCount, r + 4, 4);
    l.texOps = reinterpret_cast<const uint32_t *>(Follow(r + 8));
    l.texTypes = reinterpret_cast<const uint32_t *>(Follow(r + 12));
    l.texIndexes = reinterpret_cast<const uint32_t *>(Follow(r + 16));
    l.layerFlags = reinterpret_cast<const uint32_t *>(Follow(r + 20));
    l.coordSources = reinterpret_cast<const int32_t *>(Follow(r + 24));
    return l;
}

AmetBinaryEntry AmetDecodeBinaryEntry(const AmetHeader *, const uint8_t *entry) {
    AmetBinaryEntry e;
    e.entry = entry;
    return e;
}

bool ModelEffectGetLayers(const ModelEffectTable *table, uint32_t key, ModelMtlLayers *layers, uint32_t envSlot,
                          uint32_t *resultFlags, const uint8_t **effectRecord) {
    ASSERTMSG(table, "effectTable");
    if (!table->header)
        return false;
    // A missing header or an unknown key returns false before anything is written to the outputs.
    const int32_t e = AmetFindEffect(table->header, key);
    if (e < 0)
        return false;
    const AmetLayered l = AmetGetLayered(table->header, uint32_t(e));
    // Layers are added after those already present, up to 16 in all: starting from a count of 14,
    // an effect with 5 layers adds two and drops the rest.
    for (uint32_t i = 0; i < l.layerCount && layers->count <= 15; ++i) {
        const uint32_t n = layers->count;
        // The type picks the list: 0 the colour textures, 1 the plain ones, and another type gets
        // no texture. The handles are not duplicated, so the layers must not be used after
        // ModelEffectsClear.
        layers->textures[n] = l.texTypes[i] == 0 ? table->colorTextures[l.texIndexes[i]]
                              : l.texTypes[i] == 1 ? table->textures[l.texIndexes[i]]
                                                   : nullptr;
        layers->texOps[n] = l.texOps[i];
        layers->flags[n] = l.layerFlags[i];
        layers->coordSources[n] = l.coordSources[i];
        layers->transforms[n] = (l.flags & 2) ? int32_t(envSlot) : 0;
        layers->count = n + 1;
    }
    // Flags are or-ed into what the caller passed, so it must be initialised: record flags of 3
    // add 0x1800.
    if (l.flags & 1)
        *resultFlags |= 0x1000;
    if (l.flags & 2)
        *resultFlags |= 0x800;
    *effectRecord = l.record;
    return true;
}

HGrMaterial ModelMtlCreateProgram(const ModelMtlLayers &, uint32_t, uint32_t, const uint8_t *, bool) {
    return nullptr;
}
HGrMaterial ModelMtlCreateTranslucentPass(const ModelMtlLayers &, uint32_t, uint32_t) {
    return nullptr;
}
HGrMaterial ModelMtlCreateTranslucentPair(const ModelMtlLayers &, uint32_t, uint32_t) {
    return nullptr;
}
HGrMaterial ModelMtlCreateAlphaLayers(const ModelMtlLayers &, uint32_t, uint32_t) {
    return nullptr;
}

const std::vector<uint8_t> &ModelMtlProgramData() {
    // Being static, the bytes outlive the call, so the returned reference stays valid.
    static const std::vector<uint8_t> s_bytes = {0x01, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00};
    return s_bytes;
}

// ModelMtlInitBuiltins passes the count 12 as a literal beside this array, so both must change
// together.
const char *const MODEL_MTL_PROGRAM_CONSTANTS[12] = {
    "grConstColor", "mdlGlowExtrude", "grCamera",     "mdlGlowAnim",  "mdlGlowColor", "grZhot",
    "grViewProjT0", "grViewProjT1",   "grViewProjT2", "grViewProjT3", "grOne",        "grHalf"};

// The final out parameter is left unwritten, so a caller has to set it beforehand.
HGrMaterial ModelMtlBuildBinary(CModelGeometry *, const MdlBinaryMtl *, uint32_t, const HGrTexture *, uint32_t,
                                uint32_t, uint32_t, const AmetHeader *, const HGrTexture *, const uint8_t **) {
    return Duplicate(ModelMtlBuiltinMaterial('C'));
}

HGrMaterial ModelMtlBuildBinaryMipView(CModelGeometry *, const MdlBinaryMtl *, uint32_t, uint32_t) {
    return Duplicate(ModelMtlBuiltinMaterial('C'));
}

// Each call creates a new texture, whatever the names are.
HGrTexture MdlTex(const char16_t *, const char16_t *) {
    static constexpr uint32_t s_blue = 0xFF0000FF;
    return GrTextureCreateSolid(&s_blue);
}

// Fills just the empty slots, so textures supplied by the caller win. The geometry keeps its own
// handles, as the caller gets duplicates.
void ModelLoadTextures(CModelGeometry *geom, uint32_t, HGrTexture blitTexs[MODEL_NUM_TEX_BLITIDS], uint32_t) {
    for (uint32_t i = 0; i < MODEL_NUM_TEX_BLITIDS; ++i)
        if (!blitTexs[i] && geom->m_slotTexs[i])
            blitTexs[i] = GrTextureDuplicate(geom->m_slotTexs[i]);
}

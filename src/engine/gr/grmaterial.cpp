/*
 * Builds materials from a texture set, a shader and flags, and shares equal ones through hash
 * tables. A creator resolves its handles, writes the shader's stage data and derives its driver
 * flags; then the sort order is settled, the shader interned and the material interned on top of
 * it. That order matters because the driver flags are part of a shader's key and the shader
 * pointer is part of a material's. Drawing code later fetches passes, texture ids and program
 * bytes by id. Each intern call hands its caller a reference, and a material owns one on its set
 * and one on its shader.
 */
#include "engine/gr/grmaterial.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlhash.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlprop.h"
#include "engine/gr/grid.h"
#include "engine/gr/grmatint.h"
#include "engine/gr/grtex.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace {

// The tables are multimaps because different objects can share a hash, so each lookup also
// compares contents. They hold no references: a destructor takes its object out.
std::unordered_multimap<size_t, GrMaterialTextureSet *> s_textureSets;
std::unordered_multimap<size_t, GrMaterialShader *> s_shaders;
std::unordered_multimap<size_t, CIGrMaterial *> s_materials;      // array-built
std::unordered_multimap<size_t, CIGrMaterial *> s_fileMaterials;  // file and data
uint32_t s_liveMaterials = 0;

// Removes just this object and leaves others under the same key. The key must be the one the
// object was filed under; with another key nothing is found and the entry stays.
template <class T>
void EraseEntry(std::unordered_multimap<size_t, T *> &table, size_t key, T *object) {
    auto range = table.equal_range(key);
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second == object) {
            table.erase(it);
            return;
        }
    }
}

// The sort order is not part of the key, so materials that differ only there meet under one key
// and GrMaterialIntern tells them apart. Changing the set, flags or shader of a filed material
// changes its key, which is why GrMaterialSwapShader takes it out first.
size_t MaterialKey(const CIGrMaterial *m) {
    return reinterpret_cast<size_t>(m->m_textureSet) ^ m->m_flags ^ reinterpret_cast<size_t>(m->m_shader);
}

size_t HashWords(size_t seed, const void *data, size_t bytes) {
    // Multiplying the seed before adding makes the order of chained blocks count.
    return seed * 31 + HashBytes(data, bytes);
}

// ---- layer shader

bool OpaqueKept(uint32_t op) {
    // For ops outside these six, CreateLayers strips GR_TEXFLAG_OPAQUE, so such a layer counts as
    // lacking it in Derive.
    return op == 1 || op == 2 || op == 4 || op == 5 || op == 7 || op == 8;
}

// Keeps the layers as given, in four arrays of equal length, and works out the records of a pass
// on each request instead of storing them.
class LayerShader : public GrMaterialShader {
public:
    std::vector<uint32_t> m_ops, m_flags;
    // A transform of -1 marks a layer without one. A negative array index marks a layer that
    // CreateLayers flagged as procedural.
    std::vector<int32_t> m_texArray, m_texTransform;

    // capacity[pass] holds the room for records on entry and is read as the number of records
    // after GrStagePlan. If planning fails, *isLast is left untouched.
    bool GetPass(uint32_t pass, uint32_t *capacity, DdiStageDef *records, uint32_t *isLast) override {
        uint32_t done = 0;
        if (!GrStagePlan(uint32_t(m_ops.size()), m_ops.data(), m_flags.data(), pass, capacity, records, &done))
            return false;
        *isLast = done;
        GrMaterialFinishLayerRecords(capacity[pass], records,
                                     GrLayerArrays{m_texArray.data(), m_texTransform.data(), nullptr,
                                                   uint32_t(m_ops.size())});
        return true;
    }
    // The transforms are compared here but are not in the hash, so shaders that differ only in
    // them share a key and part here. The cast yields null for another shader class, which then
    // never matches.
    bool SameAs(const GrMaterialShader *other) const override {
        auto *o = dynamic_cast<const LayerShader *>(other);
        return o && o->m_driverFlags == m_driverFlags && o->m_ops == m_ops && o->m_flags == m_flags &&
               o->m_texArray == m_texArray && o->m_texTransform == m_texTransform;
    }
    // Works out index ranges and driver flags from the filled arrays. It reads the first and last
    // op, so at least one layer is needed. It must run before interning, which uses the flags as
    // part of the key.
    void Derive() {
        const uint32_t n = uint32_t(m_ops.size());
        bool anyLacksOpaque = false;
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t f = m_flags[i];
            // A range is the highest index plus one: arrays 0 and 2 give 3. Negative indices name
            // no array and are left out.
            if (m_texArray[i] >= 0)
                m_texArrayRange = std::max(m_texArrayRange, uint32_t(m_texArray[i]) + 1);
            if ((f & GR_TEXFLAG_TRANSFORM) && m_texTransform[i] >= 0)
                m_texTransformRange = std::max(m_texTransformRange, uint32_t(m_texTransform[i]) + 1);
            if (m_texArray[i] == -2 || m_texArray[i] == -3)
                m_driverFlags |= 0x100000;
            if (f & GR_TEXFLAG_DXTL)
                m_driverFlags |= 0x40000;
            else if (f & (GR_TEXFLAG_ARG_COLOR_CONSTANT | GR_TEXFLAG_ARG_ALPHA_CONSTANT))
                m_driverFlags |= 0x20000;
            if (f & (GR_TEXFLAG_ARG_COLOR_DIFFUSE | GR_TEXFLAG_ARG_ALPHA_DIFFUSE))
                m_driverFlags |= 0x80000;
            if (!(f & GR_TEXFLAG_OPAQUE))
                anyLacksOpaque = true;
            if (f & GR_TEXFLAG_NEW_PASS)
                m_driverFlags |= 0x40000000;
        }
        const uint32_t first = m_ops[0], last = m_ops[n - 1];
        if (first != 0)
            m_driverFlags |= 0x8000000;
        // The material is translucent only if the first op is no load, the last op is neither 1
        // nor 2, and at least one layer lacks the opaque flag.
        if (!CheckLoadOp(first) && last != 1 && last != 2 && anyLacksOpaque) {
            m_driverFlags |= GR_SHADER_DRIVER_TRANSLUCENT;
            // Ops {3, 3} leave this false, {3, 13} turn it true in the loop, and {7, 7} start out
            // true: only an unbroken run of op 3 or of op 13 does without the blend-passes flag.
            bool differs = first != 3 && first != 13;
            for (uint32_t i = 1; i < n; ++i)
                differs |= m_ops[i] != first;
            if (differs)
                m_driverFlags |= GR_SHADER_DRIVER_BLEND_PASSES;
        }
    }
};

// ---- pass and program shaders: records built once

class RecordShader : public GrMaterialShader {
public:
    std::vector<uint32_t> m_counts;  // records per pass, end record included
    // The records of all passes lie end to end, so the counts must add up to the size of this
    // vector.
    std::vector<DdiStageDef> m_records;

    // With counts {3, 2}, pass 1 copies two records starting at index 3. A pass that does not
    // exist, or too little room, returns false before any output is written.
    bool GetPass(uint32_t pass, uint32_t *capacity, DdiStageDef *records, uint32_t *isLast) override {
        if (pass >= m_counts.size() || capacity[pass] < m_counts[pass])
            return false;
        size_t start = 0;
        for (uint32_t p = 0; p < pass; ++p)
            start += m_counts[p];
        std::memcpy(records, &m_records[start], m_counts[pass] * sizeof(DdiStageDef));
        capacity[pass] = m_counts[pass];
        *isLast = pass + 1 == m_counts.size();
        return true;
    }
};

// The empty case is settled first because data() of an empty vector may be null, which memcmp does
// not accept.
bool SameRecords(const std::vector<DdiStageDef> &a, const std::vector<DdiStageDef> &b) {
    return a.size() == b.size() && (a.empty() || !std::memcmp(a.data(), b.data(), a.size() * sizeof(DdiStageDef)));
}

class PassShader : public RecordShader {
public:
    bool SameAs(const GrMaterialShader *other) const override {
        auto *o = dynamic_cast<const PassShader *>(other);
        return o && o->m_driverFlags == m_driverFlags && o->m_counts == m_counts && SameRecords(o->m_records, m_records);
    }
};

// Owns a reference on each program it lists. Programs are shared by kind and bytes, so comparing
// pointers is enough to compare programs.
class ProgramShader : public RecordShader {
public:
    ~ProgramShader() override;
    std::vector<GrIdObject *> m_programs, m_secondPrograms;  // second entries may be null
    bool SameAs(const GrMaterialShader *other) const override {
        auto *o = dynamic_cast<const ProgramShader *>(other);
        if (!o || o->m_driverFlags != m_driverFlags || o->m_counts != m_counts || o->m_programs != m_programs ||
            o->m_secondPrograms != m_secondPrograms || o->m_records.size() != m_records.size())
            return false;
        // Only four fields need comparing. The others follow from the counts and program lists
        // already checked: stage arguments and alpha op are fixed, layers are numbered in
        // sequence, and end records take their ids from the programs.
        for (size_t i = 0; i < m_records.size(); ++i) {
            const DdiStageDef &a = m_records[i], &b = o->m_records[i];
            if (a.colorOp != b.colorOp || a.texFlags != b.texFlags || a.texArray != b.texArray ||
                a.texTransform != b.texTransform)
                return false;
        }
        return true;
    }
};

// Also runs for a duplicate that GrMaterialShaderIntern deletes, and so gives back the references
// taken while it was being built.
ProgramShader::~ProgramShader() {
    for (GrIdObject *p : m_programs)
        GrIdObjectRelease(p);
    for (GrIdObject *p : m_secondPrograms)
        if (p)
            GrIdObjectRelease(p);
}

// ---- programs

class GrMaterialConstants {
public:
    std::vector<std::string> m_names;
    // Points into the strings of m_names, so that list must not change once this one is filled.
    std::vector<const char *> m_pointers;
    uint32_t m_refs = 0;
};

std::vector<GrMaterialConstants *> s_constantLists;

// Returns a shared list with a reference for the caller, or null for no names. Order counts: the
// same names in another order make another list.
GrMaterialConstants *ConstantsIntern(uint32_t count, const char *const *names) {
    if (!count)
        return nullptr;
    for (GrMaterialConstants *c : s_constantLists) {
        if (c->m_names.size() != count)
            continue;
        bool same = true;
        for (uint32_t i = 0; i < count && same; ++i)
            same = c->m_names[i] == names[i];
        if (same) {
            c->m_refs += 1;
            return c;
        }
    }
    auto *c = new GrMaterialConstants;
    for (uint32_t i = 0; i < count; ++i)
        c->m_names.emplace_back(names[i]);
    // The pointers are taken in a second loop because growing m_names in the first can move the
    // strings.
    for (const std::string &n : c->m_names)
        c->m_pointers.push_back(n.c_str());
    c->m_refs = 1;
    s_constantLists.push_back(c);
    return c;
}

// Accepts null, which is what a program without constants holds.
void ConstantsRelease(GrMaterialConstants *c) {
    if (c && --c->m_refs == 0) {
        s_constantLists.erase(std::find(s_constantLists.begin(), s_constantLists.end(), c));
        delete c;
    }
}

class GrMaterialProgram : public GrIdObject {
public:
    ~GrMaterialProgram() override;
    std::vector<uint8_t> m_bytes;
    uint32_t m_kind = 0;
    GrMaterialConstants *m_constants = nullptr;
};

// Holds no references; a program takes itself out when it is destroyed. Each program is entered
// when it is created, so the search in the destructor finds it.
std::vector<GrMaterialProgram *> s_programs;

GrMaterialProgram::~GrMaterialProgram() {
    s_programs.erase(std::find(s_programs.begin(), s_programs.end(), this));
    ConstantsRelease(m_constants);
}

void ProgramQuery(uint32_t type, uint32_t programId, uint32_t *bytes, const void **data, uint32_t *constantCount,
                  const char *const **constants) {
    // The type must be the one the program was registered under. The pointers handed out belong to
    // the program and last only as long as it does; without constants the count is 0 and the list
    // null.
    auto *p = static_cast<GrMaterialProgram *>(GrIdObjectFromId(type, programId));
    *bytes = uint32_t(p->m_bytes.size());
    *data = p->m_bytes.data();
    *constantCount = p->m_constants ? uint32_t(p->m_constants->m_names.size()) : 0;
    *constants = p->m_constants ? p->m_constants->m_pointers.data() : nullptr;
}

// ---- sort orders

uint32_t ChooseSortOrder(uint32_t flags, uint32_t sortOrder, bool translucent) {
    // For the default order the first of the three flag bits that is set decides, so 0x300000
    // gives 12. With none set, translucent materials get 11 and opaque ones 2.
    if (sortOrder == GR_SORT_DEFAULT) {
        if (flags & 0x100000)
            return 12;
        if (flags & 0x200000)
            return 13;
        if (flags & 0x400000)
            return 14;
        return translucent ? 11 : 2;
    }
    // An order that does not suit the material is logged and replaced, not refused: a translucent
    // material asking for 3 gets 11.
    if (translucent) {
        if (sortOrder <= 3) {
            LogMsgA(2, "Sort order %u not valid for translucent material", sortOrder);
            return 11;
        }
        return sortOrder;
    }
    // Opaque materials may use 0 to 3 and 12 to 14; asking for 7 gives 2.
    if (sortOrder <= 3 || (sortOrder >= 12 && sortOrder <= 14))
        return sortOrder;
    LogMsgA(2, "Sort order %u not valid for opaque material", sortOrder);
    return 2;
}

// Interns the shader, settles the sort order (sort order 1 has a shader of
// its own) and builds the material.
CIGrMaterial *FinishArrayMaterial(GrMaterialTextureSet *set, GrMaterialShader *shader, uint32_t flags,
                                  uint32_t sortOrder) {
    // Translucency comes from the flags derived earlier, so the creator must have finished those
    // before calling.
    const bool translucent = shader->m_driverFlags & GR_SHADER_DRIVER_TRANSLUCENT;
    const uint32_t sort = ChooseSortOrder(flags, sortOrder, translucent);
    // Part of the material's flags goes into the shader, so equal stages under different material
    // flags can become different shaders. This has to precede interning, which keys and compares
    // by these flags.
    shader->m_driverFlags |= GrMaterialDriverFlags(flags, sort) & GR_MATERIAL_SHADER_FLAG_MASK;
    bool isNew = false;
    // The shader passed in may be deleted here, so from now on only the returned one may be used.
    GrMaterialShader *interned = GrMaterialShaderIntern(shader, &isNew);
    // Without blend passes these three bits are dropped, so that materials differing only in them
    // become one.
    if (!(interned->m_driverFlags & GR_SHADER_DRIVER_BLEND_PASSES))
        flags &= ~uint32_t(0x20000 | 0x40000 | 0x80000);
    return GrMaterialAssemble(set, interned, flags, sort);
}

// Enforces its rules through assertions alone; the result is true in each case.
bool CheckTexFlags(uint32_t count, const uint32_t *texFlags) {
    bool anyDxtl = false, anyConstant = false;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t f = texFlags[i];
        const uint32_t color = f & GR_TEXFLAG_ARG_COLOR_MASK, alpha = f & GR_TEXFLAG_ARG_ALPHA_MASK;
        ASSERTMSG(!(f & GR_TEXFLAG_TEXTURE_IDENTITY) || (f & GR_TEXFLAG_OP_ARG_MASK),
                  "!(flags & GR_TEXFLAG_TEXTURE_IDENTITY) || (flags & GR_TEXFLAG_OP_ARG_MASK)");
        ASSERTMSG(!(f & GR_TEXFLAG_OP_ARG_MASK) || color || alpha,
                  "!(flags & GR_TEXFLAG_OP_ARG_MASK) || (flags & GR_TEXFLAG_ARG_COLOR_MASK) || "
                  "(flags & GR_TEXFLAG_ARG_ALPHA_MASK)");
        ASSERTMSG(!(color | alpha) || (f & GR_TEXFLAG_OP_ARG_MASK),
                  "!(flags & (GR_TEXFLAG_ARG_COLOR_MASK | GR_TEXFLAG_ARG_ALPHA_MASK)) || (flags & GR_TEXFLAG_OP_ARG_MASK)");
        // x & (0 - x) keeps the lowest set bit, so the test passes for no bit or a single one:
        // 0b0110 gives 0b0010 and fails, while 0b0100 passes.
        ASSERTMSG(color == (color & (0u - color)), "colorArg == MathLowBitValue(colorArg)");
        ASSERTMSG(alpha == (alpha & (0u - alpha)), "alphaArg == MathLowBitValue(alphaArg)");
        ASSERTMSG((f & GR_TEXFLAG_OP_ARG_MASK) == ((f & GR_TEXFLAG_OP_ARG_MASK) & (0u - (f & GR_TEXFLAG_OP_ARG_MASK))),
                  "opArg == MathLowBitValue(opArg)");
        ASSERTMSG(!(f & GR_TEXFLAG_DXTL) || !(f & GR_TEXFLAG_OP_ARG_MASK),
                  "!(flags & GR_TEXFLAG_DXTL) || !(flags & GR_TEXFLAG_OP_ARG_MASK)");
        anyDxtl |= (f & GR_TEXFLAG_DXTL) != 0;
        anyConstant |= (f & (GR_TEXFLAG_ARG_COLOR_CONSTANT | GR_TEXFLAG_ARG_ALPHA_CONSTANT)) != 0;
    }
    // Holds across layers: DXTL on one layer rules out a constant argument on another.
    ASSERTMSG(!anyDxtl || !anyConstant, "!anyDxtl || !anyConstant");
    return true;
}

// Shared by both layer creators. The views are borrowed; the texture set takes its own references.
// texFlags, texArray and texTransform may be null and then read as zeros.
CIGrMaterial *CreateLayers(uint32_t layerCount, const std::vector<CIGrTextureView *> &views, const uint32_t *texOp,
                           const uint32_t *texFlags, const int32_t *texArray, const int32_t *texTransform,
                           uint32_t flags, uint32_t sortOrder) {
    if (texFlags)
        CheckTexFlags(layerCount, texFlags);
    auto *shader = new LayerShader;
    shader->m_ops.assign(texOp, texOp + layerCount);
    shader->m_flags.assign(layerCount, 0);
    shader->m_texArray.assign(layerCount, 0);
    shader->m_texTransform.assign(layerCount, 0);
    for (uint32_t i = 0; i < layerCount; ++i) {
        ASSERTMSG(texOp[i] < GR_TEXOPS, "texOp < GR_TEXOPS");
        uint32_t f = texFlags ? texFlags[i] : 0;
        const int32_t a = texArray ? texArray[i] : 0;
        if (!OpaqueKept(texOp[i]))
            f &= ~GR_TEXFLAG_OPAQUE;
        // The sign of the array index decides: a negative one marks the layer as procedural, any
        // other loses the projected flag.
        if (a < 0)
            f |= DDI_TEXFLAG_PROCEDURAL_3D;
        else
            f &= ~GR_TEXFLAG_PROJECTED;
        shader->m_flags[i] = f;
        shader->m_texArray[i] = a;
        // An absent list reads as zeros: a transformed layer then takes
        // transform 0.
        if (f & GR_TEXFLAG_TRANSFORM)
            shader->m_texTransform[i] = texTransform ? texTransform[i] : 0;
        else
            shader->m_texTransform[i] = -1;
    }
    shader->Derive();
    // Seeded with the layer count and chained over ops, flags and arrays, at four bytes an entry.
    // The transforms are left to LayerShader::SameAs.
    shader->m_hash = HashWords(HashWords(HashWords(shader->m_ops.size(), shader->m_ops.data(), layerCount * 4),
                                         shader->m_flags.data(), layerCount * 4),
                               shader->m_texArray.data(), layerCount * 4);
    GrMaterialTextureSet *set = GrMaterialTextureSetIntern(views);
    CIGrMaterial *m = FinishArrayMaterial(set, shader, flags, sortOrder);
    return m;
}

}  // namespace

// ---- texture sets

GrMaterialTextureSet::~GrMaterialTextureSet() {
    // m_hash must still be the value the set was filed under, or the table would keep a pointer to
    // a destroyed set.
    EraseEntry(s_textureSets, m_hash, this);
    for (CIGrTextureView *v : m_textures)
        GrTextureViewRelease(v);
}

// Sets are equal when they hold the same views in the same order. On a match only the set gains a
// reference; it already holds its own on the views.
GrMaterialTextureSet *GrMaterialTextureSetIntern(const std::vector<CIGrTextureView *> &textures) {
    // An empty list skips the hash function, since its data pointer may be null, and is filed
    // under 0.
    const size_t hash = textures.empty() ? 0 : HashBytes(textures.data(), textures.size() * sizeof(void *));
    auto range = s_textureSets.equal_range(hash);
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second->m_textures == textures) {
            GrIdObjectAddRef(it->second);
            return it->second;
        }
    }
    auto *set = new GrMaterialTextureSet;
    set->m_textures = textures;
    set->m_hash = hash;
    set->m_ids.assign(textures.size(), DDI_INVALID_ID);
    // A stamp that differs from the current generation makes the first GrTextureSetGetLayers call
    // fill in the ids, which are invalid until then.
    set->m_stamp = GrTextureGetDataGeneration() - 1;
    for (size_t i = 0; i < textures.size(); ++i) {
        GrTextureViewAddRef(textures[i]);
        // The mask has one bit per texture for the first 32; the bound on i keeps the shift within
        // its width.
        if (GrTextureViewGetType(textures[i]) == DDI_TEXTURE_CUBE && i < 32)
            set->m_typeMask |= 1u << i;
    }
    GrIdObjectAssignId(set, DDI_ID_TEXTURE_SET);
    s_textureSets.emplace(hash, set);
    GrIdObjectAddRef(set);
    return set;
}

// Ids are looked up again only when the texture data generation has moved since the last call. The
// list handed out belongs to the set, and a later call may rewrite it.
void GrTextureSetGetLayers(uint32_t textureSetId, uint32_t *count, const uint32_t **textureIds) {
    auto *set = static_cast<GrMaterialTextureSet *>(GrIdObjectFromId(DDI_ID_TEXTURE_SET, textureSetId));
    const uint32_t generation = GrTextureGetDataGeneration();
    if (set->m_stamp != generation) {
        set->m_stamp = generation;
        // Counts down without going below zero, which an unsigned index could not show: for three
        // textures it visits 2, 1, 0.
        for (size_t i = set->m_textures.size(); i-- > 0;)
            set->m_ids[i] = GrTextureViewGetId(set->m_textures[i]);
    }
    *count = uint32_t(set->m_ids.size());
    *textureIds = set->m_ids.data();
}

// ---- shaders

GrMaterialShader::~GrMaterialShader() {
    // A duplicate dropped by GrMaterialShaderIntern never entered the table and must not search
    // it.
    if (m_interned)
        EraseEntry(s_shaders, m_hash, this);
}

// By default all textures count as used, so GrMaterialReportTextureUse passes on a full mask.
uint32_t GrMaterialShader::GetTextureMask(uint32_t) {
    return 0xFFFFFFFF;
}

bool GrMaterialShader::IsBinary() const {
    return false;
}

// Takes over the shader: it is either filed or, if an equal one exists, deleted. Callers must go
// on with the returned pointer, which carries a reference for them.
GrMaterialShader *GrMaterialShaderIntern(GrMaterialShader *shader, bool *isNew) {
    const size_t key = shader->m_hash ^ shader->m_driverFlags;
    auto range = s_shaders.equal_range(key);
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second->SameAs(shader)) {
            delete shader;
            GrIdObjectAddRef(it->second);
            *isNew = false;
            return it->second;
        }
    }
    // Stores the full key, driver flags included, because the destructor looks the shader up by
    // m_hash. Driver flags changed later therefore do not disturb the removal.
    shader->m_hash = key;
    shader->m_interned = true;
    GrIdObjectAssignId(shader, DDI_ID_SHADER);
    s_shaders.emplace(key, shader);
    GrIdObjectAddRef(shader);
    *isNew = true;
    return shader;
}

// Writes one untextured stage and one closing record without checking capacity, so records needs
// room for two.
void GrMaterialWriteFallback(uint32_t pass, uint32_t *capacity, DdiStageDef *records) {
    capacity[pass] = 2;
    records[0] = DdiStageDef{0x10, 0, 16, 0, -1, -1, -1, -1, -1};
    records[1] = DdiStageDef{0, 0, 24, 0, -1, -1, -1, -1, -1};
}

// Completes planned layer records by turning the flags of each stage into argument bits and its
// layer number into array, transform and texture slot. Each alpha bit is the matching colour bit
// shifted left by one: 0x1 and 0x2 for the texture, 0x4 and 0x8 for the constant, 0x10 and 0x20
// for the diffuse colour.
void GrMaterialFinishLayerRecords(uint32_t recordCount, DdiStageDef *records, const GrLayerArrays &arrays) {
    for (uint32_t r = 0; r < recordCount; ++r) {
        DdiStageDef &rec = records[r];
        rec.program = -1;
        rec.secondProgram = -1;
        rec.args = 0;
        const bool end = rec.alphaOp == GR_TEXOPS;
        const bool first = r == 0;
        const bool textured = rec.layer >= 0;
        const uint32_t f = rec.texFlags;
        if (!end) {
            // Without a texture the stage needs another source. The diffuse colour goes before the
            // constant, and with neither the stage keeps the current colour.
            if (!textured) {
                if (f & GR_TEXFLAG_ARG_COLOR_DIFFUSE)
                    rec.args = 0x10;
                else if (f & GR_TEXFLAG_ARG_COLOR_CONSTANT)
                    rec.args = 0x4;
                else
                    rec.colorOp = GR_TEXOP_SELECT_CURRENT;
            } else {
                rec.args = 0x1;
                // Only the first record joins the texture with a second source, since no earlier
                // result exists. With diffuse for both colour and alpha, args becomes 0x401 | 0x2
                // | 0x802 = 0xC03. With no second source the op falls back to 0.
                if (first) {
                    if (f & GR_TEXFLAG_ARG_COLOR_DIFFUSE)
                        rec.args = 0x401;
                    else if (f & (GR_TEXFLAG_ARG_COLOR_CONSTANT | GR_TEXFLAG_DXTL))
                        rec.args = 0x101;
                    else
                        rec.colorOp = 0;
                }
            }
            // A stage that keeps the current alpha gets no alpha bits at all.
            if (rec.alphaOp != GR_TEXOP_SELECT_CURRENT) {
                if (!textured) {
                    if (f & GR_TEXFLAG_ARG_ALPHA_DIFFUSE)
                        rec.args |= 0x20;
                    else if (f & GR_TEXFLAG_ARG_ALPHA_CONSTANT)
                        rec.args |= 0x8;
                    else
                        rec.alphaOp = GR_TEXOP_SELECT_CURRENT;
                } else {
                    rec.args |= 0x2;
                    if (first) {
                        if (f & GR_TEXFLAG_ARG_ALPHA_DIFFUSE)
                            rec.args |= 0x802;
                        else if (f & GR_TEXFLAG_ARG_ALPHA_CONSTANT)
                            rec.args |= 0x202;
                        else
                            rec.alphaOp = 0;
                    }
                }
            }
        }
        // Also covers the end record. 0x7FFFFFFF stands for no texture array, because the negative
        // values are taken by procedural ones.
        if (!textured) {
            rec.texArray = 0x7FFFFFFF;
            rec.texTransform = -1;
            continue;
        }
        // Read before rec.layer may be replaced by a texture slot below, as the array and
        // transform lists are indexed by layer.
        const uint32_t layer = uint32_t(rec.layer);
        ASSERTMSG(layer < arrays.count, "curr->texLayer < m_data->normal.texArray.Count()");
        rec.texArray = arrays.texArray[layer];
        rec.texTransform = arrays.texTransform[layer];
        if (arrays.textureSlot)
            rec.layer = arrays.textureSlot[layer];
    }
}

// stageCount is indexed by pass: room on entry, records written on return. If the shader cannot
// supply the pass, the caller still gets a drawable fallback marked as the last pass, so a loop
// over passes ends; false tells the two apart.
bool GrShaderGetPass(uint32_t shaderId, uint32_t pass, uint32_t *stageCount, DdiStageDef *stages,
                      uint32_t *shaderFlags, uint32_t *isLastPass) {
    auto *shader = static_cast<GrMaterialShader *>(GrIdObjectFromId(DDI_ID_SHADER, shaderId));
    *isLastPass = 0;
    bool ok = shader->GetPass(pass, stageCount, stages, isLastPass);
    *shaderFlags = shader->m_driverFlags;
    if (!ok) {
        GrMaterialWriteFallback(pass, stageCount, stages);
        *isLastPass = 1;
    }
    return ok;
}

bool DdiShaderIsFile(uint32_t shaderId) {
    return static_cast<GrMaterialShader *>(GrIdObjectFromId(DDI_ID_SHADER, shaderId))->IsBinary();
}

// ---- material records

CIGrMaterial::~CIGrMaterial() {
    // Only a filed record is in a table. The duplicate that GrMaterialIntern deletes skips this
    // step but still gives back its references on set and shader.
    if (m_interned)
        EraseEntry(m_fileKind ? s_fileMaterials : s_materials, MaterialKey(this), this);
    if (m_textureSet)
        GrIdObjectRelease(m_textureSet);
    if (m_shader)
        GrIdObjectRelease(m_shader);
    s_liveMaterials -= 1;
}

uint32_t GrMaterialGetLiveCount() {
    return s_liveMaterials;
}

// Translates material flags and sort order into driver flags. For example, flags 0x9 at sort order
// 2 give 0x2 | 0x20 | 0x4 = 0x26.
uint32_t GrMaterialDriverFlags(uint32_t flags, uint32_t sortOrder) {
    uint32_t d = 0;
    if (flags & 0x1)
        d |= 0x2;
    if (flags & 0x8)
        d |= 0x20;
    if (flags & 0x10)
        d |= 0x40;
    if (flags & 0x20)
        d |= 0x80;
    if (flags & 0x40)
        d |= 0x100;
    if (flags & 0x400)
        d |= 0x800 | 0x20000000;
    if (flags & 0x8000)
        d |= 0x8000 | 0x20000000;
    // Counts only when none of the three bits in 0x700000 is set.
    if ((flags & 0x10000) && !(flags & 0x700000))
        d |= 0x10000;
    // The first set bit wins, in the same order as in ChooseSortOrder, so flag and default sort
    // order agree.
    if (flags & 0x100000)
        d |= 0x800000;
    else if (flags & 0x200000)
        d |= 0x1000000;
    else if (flags & 0x400000)
        d |= 0x2000000;
    if (flags & 0x800000)
        d |= 0x20000;
    if (flags & 0x1000000)
        d |= 0x80000;
    // Exactly one of 0x10, 0x8 and 0x4 is set. Disabling culling goes before the choice that flag
    // 0x200000 makes.
    if (flags & GR_MATERIAL_DISABLE_CULLING)
        d |= 0x10;
    else if (flags & 0x200000)
        d |= 0x8;
    else
        d |= 0x4;
    // This bit is why sort order 1 leads to a separate shader.
    if (sortOrder == 1)
        d |= 0x2000;
    return d;
}

// Maps fewer bits than GrMaterialDriverFlags and sets no culling bit unless culling is disabled.
// Flag 0x4000 is translated only here.
uint32_t GrMaterialFileDriverFlags(uint32_t flags) {
    uint32_t d = 0;
    if (flags & GR_MATERIAL_DISABLE_CULLING)
        d |= 0x10;
    if (flags & 0x1)
        d |= 0x2;
    if (flags & 0x40)
        d |= 0x100;
    if (flags & 0x20)
        d |= 0x80;
    if (flags & 0x4000)
        d |= 0x1000;
    return d;
}

// Takes over the record and returns the shared one with a reference for the caller. The pointer
// passed in must not be used afterwards.
CIGrMaterial *GrMaterialIntern(CIGrMaterial *material) {
    auto &table = material->m_fileKind ? s_fileMaterials : s_materials;
    const size_t key = MaterialKey(material);
    auto range = table.equal_range(key);
    for (auto it = range.first; it != range.second; ++it) {
        CIGrMaterial *m = it->second;
        // Set and shader are interned themselves, so comparing pointers suffices. For file records
        // the sort order is not compared.
        if (m->m_textureSet == material->m_textureSet && m->m_shader == material->m_shader &&
            m->m_flags == material->m_flags && (material->m_fileKind || m->m_sortOrder == material->m_sortOrder)) {
            // Deleting the duplicate releases the references it owned on set and shader; the
            // record already filed has its own.
            delete material;
            m->m_refCount.fetch_add(1);
            return m;
        }
    }
    material->m_interned = true;
    table.emplace(key, material);
    material->m_refCount.fetch_add(1);
    return material;
}

// Takes over the caller's references on set and shader: none is added here, yet the destructor
// releases both.
CIGrMaterial *GrMaterialNewRecord(GrMaterialTextureSet *set, GrMaterialShader *shader, uint32_t flags,
                                  uint32_t sortOrder, bool fileKind) {
    auto *m = new CIGrMaterial;
    s_liveMaterials += 1;
    m->m_textureSet = set;
    m->m_shader = shader;
    m->m_flags = flags;
    m->m_sortOrder = sortOrder;
    m->m_fileKind = fileKind;
    // Records built from arrays are complete at once. File records start unresolved, and
    // IGrMaterialIsReady may report them as not ready until that changes.
    m->m_resolved = fileKind ? 0 : 1;
    return m;
}

CIGrMaterial *GrMaterialAssemble(GrMaterialTextureSet *set, GrMaterialShader *shader, uint32_t flags,
                                 uint32_t sortOrder) {
    return GrMaterialIntern(GrMaterialNewRecord(set, shader, flags, sortOrder, false));
}

// Replaces the shader of a live material, releasing the old one and taking over the caller's
// reference on the new one.
void GrMaterialSwapShader(CIGrMaterial *material, GrMaterialShader *shader) {
    auto &table = material->m_fileKind ? s_fileMaterials : s_materials;
    // Must come before the pointer changes, because the key is computed from it; afterwards the
    // old entry could no longer be found.
    if (material->m_interned)
        EraseEntry(table, MaterialKey(material), material);
    GrIdObjectRelease(material->m_shader);
    material->m_shader = shader;
    if (material->m_interned)
        table.emplace(MaterialKey(material), material);
}

HGrMaterial GrMaterialHandleCreate(CIGrMaterial *material) {
    HandleRec *rec = HandleCreate(material, "HGrMaterial", HANDLE_KEY_GRMATERIAL, nullptr, nullptr);
    IGrMaterialRelease(material);  // the handle holds the caller's reference now
    return HandleFromRec<HGrMaterial>(rec);
}

CIGrMaterial *IGrMaterialFromHandle(HGrMaterial material) {
    return static_cast<CIGrMaterial *>(HandleGetObject(HandleToRec(material), HANDLE_KEY_GRMATERIAL));
}

void IGrMaterialAddRef(CIGrMaterial *material) {
    material->m_refCount.fetch_add(1);
}

void IGrMaterialRelease(CIGrMaterial *material) {
    // fetch_sub returns the count before the decrement, so 1 means this was the last reference.
    const int32_t prevCount = material->m_refCount.fetch_sub(1);
    ASSERT(prevCount);
    if (prevCount == 1)
        delete material;
}

void GrMaterialClose(HGrMaterial material) {
    HandleClose(HandleToRec(material));
}

// Borrows the views without adding references. It stops at the first handle without a view, which
// leaves the list partly filled, so a caller must drop it on false.
bool GrMaterialResolveTextures(uint32_t count, const HGrTexture *textures, std::vector<CIGrTextureView *> *views) {
    views->clear();
    for (uint32_t i = 0; i < count; ++i) {
        auto *view = static_cast<CIGrTextureView *>(HandleGetObject(HandleToRec(textures[i]), HANDLE_KEY_GRTEXTURE));
        ASSERTMSG(view, "texturePtr[layer]");
        if (!view)
            return false;
        views->push_back(view);
    }
    return true;
}

// ---- creators

CIGrMaterial *IGrMaterialCreate(uint32_t layerCount, CIGrTextureView *const *textures, const uint32_t *texOp,
                                const uint32_t *texFlags, const int32_t *texArray, const int32_t *texTransform,
                                uint32_t flags, uint32_t sortOrder) {
    // Takes views directly and keeps every layer, while GrMaterialCreate drops those hidden by a
    // later load. The result is a counted pointer, not a handle.
    std::vector<CIGrTextureView *> views(textures, textures + layerCount);
    return CreateLayers(layerCount, views, texOp, texFlags, texArray, texTransform, flags, sortOrder);
}

HGrMaterial GrMaterialCreate(uint32_t layerCount, const HGrTexture *textures, const uint32_t *texOp,
                             const uint32_t *texFlags, const int32_t *texArray, const int32_t *texTransform,
                             uint32_t flags, uint32_t sortOrder) {
    ASSERT(PropIsInteractive());
    ASSERTMSG(layerCount, "layerCount");
    ASSERTMSG(textures, "texture");
    ASSERTMSG(texOp, "texOp");
    ASSERTMSG(sortOrder < GR_SORTS, "sortOrder < GR_SORTS");
    // A load replaces everything drawn before it: drop the layers before the
    // last load.
    uint32_t start = 0;
    // Searches from the top down to layer 1. If only layer 0 is a load, or none is, start stays 0
    // and all layers remain. With a load at layer 1 of three, start is 1 and two layers are kept.
    for (uint32_t i = layerCount; i-- > 1;) {
        if (texOp[i] == GR_TEXOP_LOAD) {
            start = i;
            break;
        }
        ASSERTMSG(texOp[i] < GR_TEXOP_FIRST_EFFECT, "texOp[layer] < GR_TEXOP_FIRST_EFFECT");
    }
    const uint32_t n = layerCount - start;
    std::vector<CIGrTextureView *> views;
    // Gives up before anything is allocated, so there is nothing to undo.
    if (!GrMaterialResolveTextures(n, textures + start, &views))
        return nullptr;
    // An optional list is moved forward only if it exists; adding to a null pointer would make it
    // look present.
    CIGrMaterial *m = CreateLayers(n, views, texOp + start, texFlags ? texFlags + start : nullptr,
                                   texArray ? texArray + start : nullptr, texTransform ? texTransform + start : nullptr,
                                   flags, sortOrder);
    return GrMaterialHandleCreate(m);
}

// Builds explicit passes: bufferOp and stageCount have one entry per pass, while the stage lists
// run on through all passes. Stages without a texture are allowed here, so null handles are not
// refused.
HGrMaterial GrMaterialCreatePasses(uint32_t passCount, const uint32_t *bufferOp, const uint32_t *stageCount,
                                   uint32_t stageTotalCount, const uint32_t *stageArgs, const HGrTexture *textures,
                                   const uint32_t *texColorOp, const uint32_t *texAlphaOp, const uint32_t *texFlags,
                                   const int32_t *texArray, const int32_t *texTransform, uint32_t flags,
                                   uint32_t sortOrder) {
    ASSERT(PropIsInteractive());
    ASSERTMSG(passCount, "passCount");
    ASSERTMSG(bufferOp, "bufferOp");
    ASSERTMSG(stageCount, "stageCount");
    ASSERTMSG(stageTotalCount, "stageTotalCount");
    ASSERTMSG(textures, "texture");
    ASSERTMSG(texColorOp, "texColorOp");
    ASSERTMSG(texAlphaOp, "texAlphaOp");
    uint32_t sum = 0;
    for (uint32_t p = 0; p < passCount; ++p)
        sum += stageCount[p];
    ASSERTMSG(sum == stageTotalCount, "stageTotalCount == sum(stageCount)");
    std::vector<CIGrTextureView *> views;
    // Texture slots are packed: for textures {A, null, B} the set holds A and B, and index becomes
    // {0, -1, 1}.
    std::vector<int32_t> index(stageTotalCount, -1);
    for (uint32_t i = 0; i < stageTotalCount; ++i) {
        auto *view = textures[i] ? static_cast<CIGrTextureView *>(
                                       HandleGetObject(HandleToRec(textures[i]), HANDLE_KEY_GRTEXTURE))
                                 : nullptr;
        if (view) {
            index[i] = int32_t(views.size());
            views.push_back(view);
        }
    }
    auto *shader = new PassShader;
    uint32_t s = 0;
    for (uint32_t p = 0; p < passCount; ++p) {
        // The two pass flags spread from the stage that sets them to all later stages of the pass
        // and to its end record, and start afresh with the next pass.
        uint32_t carry = 0;
        for (uint32_t k = 0; k < stageCount[p]; ++k, ++s) {
            ASSERTMSG(texColorOp[s] < GR_TEXOPS, "texColorOp < GR_TEXOPS");
            ASSERTMSG(texAlphaOp[s] < GR_TEXOPS, "texAlphaOp < GR_TEXOPS");
            uint32_t f = texFlags ? texFlags[s] : 0;
            const int32_t a = texArray ? texArray[s] : 0;
            if (a < 0)
                f |= DDI_TEXFLAG_PROCEDURAL_3D;
            else
                f &= ~GR_TEXFLAG_PROJECTED;
            if (texColorOp[s] == 23 || texAlphaOp[s] == 23)
                f |= DDI_TEXFLAG_BUMP;
            f |= carry;
            carry |= f & (GR_TEXFLAG_NEW_PASS | GR_TEXFLAG_CARRY_PASS);
            const int32_t t = (f & GR_TEXFLAG_TRANSFORM) && texTransform ? texTransform[s] : -1;
            shader->m_records.push_back(
                DdiStageDef{stageArgs ? stageArgs[s] : 0, texColorOp[s], texAlphaOp[s], f, index[s], a, t, -1, -1});
        }
        uint32_t op = bufferOp[p];
        ASSERTMSG(op < GR_TEXOPS, "bufferOp < GR_TEXOPS");
        static const uint32_t s_stored[6] = {1, 2, 4, 5, 7, 8};
        // Ops 17 to 22 are stored as their counterparts in the table: 19 becomes entry 2, which is
        // 4. Other ops stay as they are.
        if (op >= 17 && op <= 22)
            op = s_stored[op - 17];
        // Closes the pass. GR_TEXOPS as the alpha op marks the record as an end, the colour op
        // carries the buffer op, and the count below includes it.
        shader->m_records.push_back(DdiStageDef{0x7FFFFFFF, op, GR_TEXOPS, carry, -1, 0x7FFFFFFF, 0x7FFFFFFF, -1, -1});
        shader->m_counts.push_back(stageCount[p] + 1);
    }
    // Derived flags over the stage records.
    uint32_t texArrayBits = 0;
    bool anyLoadBlend = false;
    for (const DdiStageDef &r : shader->m_records) {
        if (r.alphaOp == GR_TEXOPS) {
            anyLoadBlend |= r.colorOp == 0;
            continue;
        }
        // The upper bound keeps the shift below within 32 bits.
        if (r.texArray >= 0 && r.texArray < 32) {
            texArrayBits |= 1u << r.texArray;
            shader->m_texArrayRange = std::max(shader->m_texArrayRange, uint32_t(r.texArray) + 1);
        }
        if ((r.texFlags & GR_TEXFLAG_TRANSFORM) && r.texTransform >= 0)
            shader->m_texTransformRange = std::max(shader->m_texTransformRange, uint32_t(r.texTransform) + 1);
        if (r.colorOp == 23 || r.alphaOp == 23)
            shader->m_driverFlags |= 0x4000;
        if (r.texArray == -2 || r.texArray == -3)
            shader->m_driverFlags |= 0x100000;
        // 0x30C gathers the constant-colour argument bits and 0xC30, tested next, the diffuse
        // ones, each for colour and alpha.
        if (r.args & 0x30C)
            shader->m_driverFlags |= 0x20000;
        if (r.args & 0xC30)
            shader->m_driverFlags |= 0x80000;
        if (r.texFlags & GR_TEXFLAG_NEW_PASS)
            shader->m_driverFlags |= 0x40000000;
    }
    // The arrays in use must be numbered from 0 without gaps: 0 and 1 give 0b11 on both sides,
    // while 0 and 2 give 0b111 against 0b101.
    ASSERTMSG((1u << shader->m_texArrayRange) - 1 == texArrayBits, "(1u << m_texArrayRange) - 1 == texArrayBits");
    if (!anyLoadBlend)
        shader->m_driverFlags |= 0x8000000;
    bool translucent = false;
    // Unlike the carry above, this holds the opaque flag of the latest stage in the pass that does
    // not merely keep the current alpha.
    uint32_t carry = 0;
    for (const DdiStageDef &r : shader->m_records) {
        if (r.alphaOp != GR_TEXOPS) {
            if (r.alphaOp != GR_TEXOP_SELECT_CURRENT)
                carry = r.texFlags & GR_TEXFLAG_OPAQUE;
            continue;
        }
        const uint32_t op = r.colorOp;
        // A pass with buffer op 0 makes the whole material opaque, whatever earlier passes found,
        // so the search can end.
        if (op == 0) {
            translucent = false;
            break;
        }
        // A pass with buffer op 3 makes the material translucent if its carried opaque flag is
        // clear and leaves it opaque if that flag is set.
        if (!(op == 1 || op == 2 || op == 16 || op == 17 || op == 18) && !carry)
            translucent = true;
        carry = 0;
    }
    if (translucent) {
        shader->m_driverFlags |= GR_SHADER_DRIVER_TRANSLUCENT;
        // Passes that all use op 3, or all use op 13, do without the blend-passes flag; {3, 13}
        // sets it.
        bool same = true;
        for (uint32_t p = 1; p < passCount; ++p)
            same &= bufferOp[p] == bufferOp[0];
        if (!(same && (bufferOp[0] == 3 || bufferOp[0] == 13)))
            shader->m_driverFlags |= GR_SHADER_DRIVER_BLEND_PASSES;
    }
    // The records name texture slots and not textures, so materials with different textures can
    // share one shader.
    shader->m_hash = HashWords(HashWords(0, shader->m_counts.data(), shader->m_counts.size() * 4),
                               shader->m_records.data(), shader->m_records.size() * sizeof(DdiStageDef));
    GrMaterialTextureSet *set = GrMaterialTextureSetIntern(views);
    return GrMaterialHandleCreate(FinishArrayMaterial(set, shader, flags, sortOrder));
}

// Builds passes that run programs: each has its texture stages followed by an end record that
// carries the blend op and the program ids. At least one pass is needed, since frameBlend[0] is
// read to judge translucency.
HGrMaterial GrMaterialCreateFromPrograms(uint32_t passCount, const HGrMaterialProgram *pixelProgram,
                                         const HGrMaterialProgram *secondProgram, const uint32_t *textureCount,
                                         const HGrTexture *textures, const uint32_t *texFlags, const int32_t *texArray,
                                         const int32_t *texTransform, const uint32_t *frameBlend, uint32_t flags,
                                         uint32_t sortOrder) {
    ASSERT(PropIsInteractive());
    ASSERTMSG(pixelProgram, "pixelProgram");
    ASSERTMSG(textureCount, "textureCount");
    ASSERTMSG(frameBlend, "frameBlend");
    uint32_t total = 0;
    for (uint32_t p = 0; p < passCount; ++p)
        total += textureCount[p];
    ASSERTMSG(!total || textures, "texture");
    std::vector<CIGrTextureView *> views;
    if (!GrMaterialResolveTextures(total, textures, &views))
        return nullptr;
    auto *shader = new ProgramShader;
    uint32_t t = 0;
    for (uint32_t p = 0; p < passCount; ++p) {
        auto *program = static_cast<GrMaterialProgram *>(
            HandleGetObject(HandleToRec(pixelProgram[p]), HANDLE_KEY_GRMATPROGRAM));
        ASSERTMSG(program, "pixelProgram");
        GrMaterialProgram *second = nullptr;
        if (secondProgram && secondProgram[p])
            second = static_cast<GrMaterialProgram *>(
                HandleGetObject(HandleToRec(secondProgram[p]), HANDLE_KEY_GRMATPROGRAM));
        // The shader needs references of its own, because the caller may close the program handles
        // once the material exists.
        GrIdObjectAddRef(program);
        shader->m_programs.push_back(program);
        if (second)
            GrIdObjectAddRef(second);
        // Null is stored as well, to keep both lists at one entry per pass; the destructor skips
        // it.
        shader->m_secondPrograms.push_back(second);
        for (uint32_t k = 0; k < textureCount[p]; ++k, ++t) {
            uint32_t f = texFlags ? texFlags[t] : 0;
            const int32_t a = texArray ? texArray[t] : 0;
            if (a < 0)
                f |= DDI_TEXFLAG_PROCEDURAL_3D;
            const int32_t tt = (f & GR_TEXFLAG_TRANSFORM) && texTransform ? texTransform[t] : -1;
            // t runs on across passes, so the layer is the position in the whole texture set: with
            // counts {2, 1} the second pass uses texture 2.
            shader->m_records.push_back(DdiStageDef{3, 0, 16, f, int32_t(t), a, tt, -1, -1});
        }
        ASSERTMSG(frameBlend[p] < GR_TEXOPS, "stage->colorOp < GR_TEXOPS");
        shader->m_records.push_back(DdiStageDef{0x7FFFFFFF, frameBlend[p], GR_TEXOPS, 0, -1, 0x7FFFFFFF, 0x7FFFFFFF,
                                                int32_t(program->m_id), second ? int32_t(second->m_id) : -1});
        shader->m_counts.push_back(textureCount[p] + 1);
    }
    shader->m_driverFlags = 0x10000000;
    if (secondProgram)
        shader->m_driverFlags |= 0x20000000;
    // The first pass alone decides translucency: {0, 7} is opaque. Once translucent, an end op
    // other than 3 and 13 in any pass asks for blend passes.
    if (frameBlend[0] > 2) {
        shader->m_driverFlags |= GR_SHADER_DRIVER_TRANSLUCENT;
        for (const DdiStageDef &r : shader->m_records)
            if (r.alphaOp == GR_TEXOPS && r.colorOp != 3 && r.colorOp != 13)
                shader->m_driverFlags |= GR_SHADER_DRIVER_BLEND_PASSES;
    }
    for (const DdiStageDef &r : shader->m_records) {
        // End records hold 0x7FFFFFFF here, which would otherwise blow the range up to 0x80000000.
        if (r.texArray >= 0 && r.texArray != 0x7FFFFFFF)
            shader->m_texArrayRange = std::max(shader->m_texArrayRange, uint32_t(r.texArray) + 1);
        if (r.alphaOp != GR_TEXOPS && (r.texFlags & GR_TEXFLAG_TRANSFORM) && r.texTransform >= 0)
            shader->m_texTransformRange = std::max(shader->m_texTransformRange, uint32_t(r.texTransform) + 1);
        if (r.texFlags & DDI_TEXFLAG_BUMP)
            shader->m_driverFlags |= 0x4000;
    }
    // Covers only the counts and program pointers. Shaders that differ in blend ops or texture
    // flags share this hash and are told apart by ProgramShader::SameAs.
    shader->m_hash = HashWords(HashWords(0, shader->m_counts.data(), shader->m_counts.size() * 4),
                               shader->m_programs.data(), shader->m_programs.size() * sizeof(void *));
    GrMaterialTextureSet *set = GrMaterialTextureSetIntern(views);
    return GrMaterialHandleCreate(FinishArrayMaterial(set, shader, flags, sortOrder));
}

HGrMaterial GrMaterialCreateSolid(const uint32_t *argb, uint32_t materialFlags, uint32_t textureFlags) {
    HGrTexture texture = GrTextureCreateSolidEx(argb, textureFlags);
    // The top byte is the alpha: 0xFFFF0000 is opaque and takes op 0, while 0x80FF0000 takes op 7.
    const uint32_t op = (*argb >> 24) == 0xFF ? 0 : 7;
    HGrMaterial m = GrMaterialCreate(1, &texture, &op, nullptr, nullptr, nullptr, materialFlags, GR_SORT_DEFAULT);
    // The handle can go, because the material's texture set holds its own reference on the view.
    GrTextureClose(texture);
    return m;
}

HGrMaterial GrMaterialCreateSolidColor(const uint32_t *argb) {
    return GrMaterialCreateSolid(argb, 0, 0);
}

// ---- queries

bool IGrMaterialIsReady(CIGrMaterial *m) {
    // The cheap answers come first. A material without flag 0x2 is ready without a look at its
    // textures, and an unresolved one is reported as not ready instead of being resolved here.
    if (!m->m_valid)
        return false;
    if (!(m->m_flags & 0x2))
        return true;
    if (!m->m_resolved)
        return false;
    GrMaterialTextureSet *set = m->m_textureSet;
    if (set->m_allReady)
        return true;
    for (CIGrTextureView *v : set->m_textures)
        if (!GrTextureViewIsReady(v))
            return false;
    // Remembered on the set, so all materials sharing it skip the loop from then on.
    set->m_allReady = 1;
    return true;
}

bool GrMaterialIsReady(HGrMaterial material) {
    return IGrMaterialIsReady(IGrMaterialFromHandle(material));
}

// Resolving comes first because a file record starts out unresolved; shader and sort order are
// read only after that.
void GrMaterialGetDrawInfo(CIGrMaterial *material, GrMaterialDrawInfo *info) {
    GrMaterialResolve(material);
    ASSERTMSG(material->m_sortOrder != GR_SORT_DEFAULT, "m_sortOrder != GR_SORT_DEFAULT");
    ASSERTMSG(material->m_shader, "m_shader");
    info->shaderId = material->m_shader->m_id;
    info->shaderFlags = material->m_shader->m_driverFlags;
    info->textureSetId = material->m_textureSet->m_id;
    info->materialFlags = material->m_flags;
    info->sortOrder = material->m_sortOrder;
}

uint32_t GrMaterialGetTexArrayRange(CIGrMaterial *material) {
    GrMaterialResolve(material);
    return material->m_shader->m_texArrayRange;
}

uint32_t GrMaterialGetTexTransformRange(CIGrMaterial *material) {
    GrMaterialResolve(material);
    return material->m_shader->m_texTransformRange;
}

// Resolves the material if needed, whereas IGrMaterialIsReady only looks at its present state.
bool GrMaterialIsValid(CIGrMaterial *material) {
    GrMaterialResolve(material);
    return material->m_valid;
}

void GrMaterialReportTextureUse(CIGrMaterial *material, uint32_t device, uint32_t shaderLevel, float depth) {
    const uint32_t mask = material->m_shader->GetTextureMask(shaderLevel);
    uint32_t count = 0;
    const uint32_t *ids = nullptr;
    // Going through the set's id brings the texture ids up to date before they are reported.
    GrTextureSetGetLayers(material->m_textureSet->m_id, &count, &ids);
    GrIdMarkTexturesUsed(device, count, ids, mask, depth);
}

// ---- programs

HGrMaterialProgram GrMaterialProgramCreate(uint32_t kind, uint32_t size, const void *data, uint32_t constantCount,
                                           const char *const *constants) {
    ASSERTMSG(size, "size");
    ASSERTMSG(data, "data");
    ASSERTMSG(!constantCount || constants, "!constantCount || constants");
    // Bad input still returns null if the assertions above let execution go on.
    if (!size || !data || (constantCount && !constants))
        return nullptr;
    const auto *bytes = static_cast<const uint8_t *>(data);
    GrMaterialProgram *program = nullptr;
    // Programs with equal kind and bytes are shared. A match keeps the constant list it was first
    // created with, and the names passed now are not looked at.
    for (GrMaterialProgram *p : s_programs) {
        if (p->m_kind == kind && p->m_bytes.size() == size && !std::memcmp(p->m_bytes.data(), bytes, size)) {
            program = p;
            break;
        }
    }
    if (!program) {
        program = new GrMaterialProgram;
        program->m_bytes.assign(bytes, bytes + size);
        program->m_kind = kind;
        program->m_constants = ConstantsIntern(constantCount, constants);
        // The id type decides which query finds the program: DdiProgramQuery for kind 0,
        // DdiProgramOtherQuery for the rest.
        GrIdObjectAssignId(program, kind == 0 ? DDI_ID_PROGRAM : DDI_ID_PROGRAM_OTHER);
        s_programs.push_back(program);
    }
    return HandleFromRec<HGrMaterialProgram>(
        HandleCreate(program, "HGrMaterialProgram", HANDLE_KEY_GRMATPROGRAM, nullptr, nullptr));
}

void GrMaterialProgramClose(HGrMaterialProgram program) {
    HandleClose(HandleToRec(program));
}

void DdiProgramQuery(uint32_t programId, uint32_t *bytes, const void **data, uint32_t *constantCount,
                     const char *const **constants) {
    ProgramQuery(DDI_ID_PROGRAM, programId, bytes, data, constantCount, constants);
}

void DdiProgramOtherQuery(uint32_t programId, uint32_t *bytes, const void **data, uint32_t *constantCount,
                          const char *const **constants) {
    ProgramQuery(DDI_ID_PROGRAM_OTHER, programId, bytes, data, constantCount, constants);
}

// The merge of part files into one composite geometry record: the driver,
// the gathering of parts into material sets, the merged path lists and the
// merged material tables. The skeleton side is in mdlcombskel.cpp, the
// geometry side in mdlcombgeo.cpp.
//
// Part files come from the data archive: anything of a part the merge
// cannot take (an unknown visibility kind, lights in a part, a material or
// geoset it cannot merge) is logged and left out, never asserted.
#include "engine/model/mdlcombine.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/os/ospath.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlpath.h"
#include "base/rtl/rtlstr.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grmaterial.h"

#include <algorithm>
#include <cstring>

namespace MdlCombine {

namespace {

// Size in char16_t units of every path buffer here, and the limit passed to PathJoin, StrCopy and
// PathGetDir, so the buffers and the limits must change together.
constexpr uint32_t PATH_CHARS = 260;
// Texture path words keep the path index in their low 7 bits; 0x7F is
// left for a layer without a texture file.
constexpr uint32_t TEX_PATH_INDEX_MASK = 0x7F;
constexpr uint32_t TEX_PATH_NONE = 0x7F;
constexpr uint32_t TEX_PATH_LIMIT = TEX_PATH_NONE;  // merged paths 0-126
// With this bit in the merged geometry flags, a material is dropped when one of its layers uses a
// blit slot for which the caller passed no texture.
constexpr uint32_t GEOMETRY_FLAG_BLIT_FILTER = 0x10;
// The low 5 bits of a slot word are the blit slot, 0 to 31. Values from MODEL_NUM_TEX_BLITIDS up
// stand for a layer without a blit slot. The higher bits are ignored when sets are compared and
// are dropped when the merged tables are written.
constexpr uint32_t SLOT_MASK = 0x1F;

std::u16string Printable(const CModelFile *f) {
    return MdlPrintableName(f->m_fileName.c_str());
}

// Rotating between XORs makes the material key depend on the order of the layers, and no bits are
// lost: 0x20000001 becomes 0x00000009, its top bits coming back at the bottom.
uint32_t RotateLeft3(uint32_t v) {
    return (v << 3) | (v >> 29);
}

// The part's texture word with the merged path index (0x7F: no file).
uint32_t TexWord(uint32_t raw, uint32_t index) {
    // The bits above the index are the part's own and pass through: raw 0x185 with merged index 3
    // gives 0x183, and with an unresolved path 0x1FF.
    return (raw & ~TEX_PATH_INDEX_MASK) | (index == TEX_PATH_UNRESOLVED ? TEX_PATH_NONE : index);
}

// A null blitTexs array counts as having no texture in any slot. A layer without a blit slot is
// never reported.
bool BlitMissing(const ComboTable *t, uint32_t slotWord) {
    const uint32_t slot = slotWord & SLOT_MASK;
    return slot < MODEL_NUM_TEX_BLITIDS && !(t->blitTexs && t->blitTexs[slot]);
}

// Index of the path in the table, registering it when new.
uint32_t PathFindOrAdd(ComboPathTable *table, const char16_t *text) {
    // Several paths can share a hash, so the hash only narrows the candidates and StrCmpI decides.
    // Paths that differ only in case become one entry, which keeps the spelling seen first.
    const uint32_t hash = StrHashI(text);
    auto range = table->hash.equal_range(hash);
    for (auto it = range.first; it != range.second; ++it)
        if (!StrCmpI(table->paths[it->second].text.c_str(), text))
            return it->second;
    // The index is the position in the vector. Sets and blit slots store it, so entries may be
    // appended, but never reordered or removed from the middle.
    const uint32_t index = uint32_t(table->paths.size());
    table->paths.push_back(ComboPath{hash, index, text});
    table->hash.emplace(hash, index);
    // Counts UTF-16 bytes with the terminator, so "ab" adds 6. WritePathList takes its reserve
    // size from this sum.
    table->bytes += uint32_t(2 * (table->paths.back().text.size() + 1));
    return index;
}

// The part's path joined to its folder when the folder is known and the
// path relative.
void PartPath(char16_t *out, const char16_t *folder, const char16_t *path) {
    if (folder[0] && PathIsRelative(path))
        PathJoin(out, folder, path, PATH_CHARS);
    else
        StrCopy(out, path, PATH_CHARS);
}

// Leaves the folder empty when the part has no file name or its name is an archive file id, as
// neither gives a directory. PartPath then copies the paths as they are.
void PartFolder(const CModelGeometry *part, char16_t folder[PATH_CHARS]) {
    folder[0] = 0;
    uint32_t stream = 0;
    if (!part->m_fileName.empty() && !ExtractArchiveFileId(part->m_fileName.c_str(), &stream))
        PathGetDir(folder, part->m_fileName.c_str(), PATH_CHARS);
}

// The name list of the paths in index order: the strings, then the table.
void WritePathList(const ComboPathTable &table, MdlNameList *out) {
    // Works in two passes because names holds pointers into text: all strings must be in place
    // before the first pointer is taken, since a later growth of text could move the buffer and
    // leave the pointers dangling.
    MdlNameListClear(out);
    out->text.reserve(table.bytes / 2);
    for (const ComboPath &p : table.paths)
        out->text.insert(out->text.end(), p.text.c_str(), p.text.c_str() + p.text.size() + 1);
    out->names.reserve(table.paths.size());
    size_t at = 0;
    for (const ComboPath &p : table.paths) {
        out->names.push_back(out->text.data() + at);
        at += p.text.size() + 1;
    }
    out->count = uint32_t(out->names.size());
    ASSERTMSG(out->count == table.paths.size(), "index == pathCount");
}

// Cloth transform groups and single-transform records must name bones of
// the skeleton; groups hold 1 to MAX_TRANSFORM_IDS transforms and add up.
bool ClothOk(const uint8_t *h, uint32_t boneCount) {
    // The header is followed by one 32-bit count per group and then by the flat transform list.
    // The sizes come from the header itself, and the 64-bit casts keep the offsets from wrapping.
    const uint32_t groups = MdlRead32(h), transforms = MdlRead32(h + 4);
    const uint8_t *counts = h + MDL_CLOTH_EXPANDED_HEAD_BYTES;
    const uint8_t *list = counts + 4 * uint64_t(groups);
    uint64_t sum = 0;
    for (uint32_t g = 0; g < groups; ++g) {
        const uint32_t n = MdlRead32(counts + 4 * uint64_t(g));
        if (n == 0 || n > MAX_TRANSFORM_IDS)
            return false;
        sum += n;
    }
    // The counts must cover the list exactly, so that walking it group by group ends at its last
    // entry: counts 2, 1 and 4 need 7 transforms.
    if (sum != transforms)
        return false;
    for (uint32_t i = 0; i < transforms; ++i)
        if (MdlRead32(list + 4 * uint64_t(i)) >= boneCount)
            return false;
    // The collider records lie behind several variable arrays, so their start has to be added up
    // from the header fields. With 3 transforms, words 10, 10 at h+20, 1 at h[19] and 24 at h+22
    // it is 4*13 + 10*20 + 48 = 300 bytes past the list. Each record is 36 bytes and begins with
    // its transform index.
    const uint32_t words = (h[12] & 0x40) ? MdlRead16(h + 20) : MdlRead32(h + 26);
    const uint8_t *collider = list + 4 * (uint64_t(transforms) + words) +
                              uint64_t(MdlRead16(h + 20)) * (12 + 8 * uint64_t(h[19])) + 2 * uint64_t(MdlRead32(h + 22));
    for (uint32_t k = MdlRead32(h + 30); k; --k, collider += 36)
        if (MdlRead32(collider) >= boneCount)
            return false;
    return true;
}

constexpr uint32_t COMBINE_FVF_NEEDED = GR_FVF_POSITION | GR_FVF_GROUP | GR_FVF_NORMAL;

// Why a geoset cannot be merged, or null: the format, its groups, bones,
// vertex group words, indices and seam entries are all read by the steps
// that follow.
const char *GeosetProblem(const MdlGeoset &s, uint32_t boneCount) {
    // The tests build on one another: format and size come first because the vertex loop reads the
    // group word at offset 12 of each stride, and the group counts are matched to boneRefCount
    // before the transforms are looked at. The returned text is a literal for the log line, so
    // nobody frees it.
    if ((s.fvf & COMBINE_FVF_NEEDED) != COMBINE_FVF_NEEDED || (s.fvf & GR_FVF_DIFFUSE))
        return "vertex format without position, group and normal, or with diffuse";
    // The size computed from the format must equal the stored stride. 28 bytes is the smallest
    // vertex that holds the needed fields: position 12, group word 4, normal 12.
    const uint32_t size = GrFvfGetVertexSize(s.fvf);
    if (size != s.stride || size < 28)
        return "vertex size";
    uint64_t refs = 0;
    for (uint32_t g = 0; g < s.groupCount; ++g) {
        if (s.groups[g] == 0 || s.groups[g] > MAX_TRANSFORM_IDS)
            return "group of no or more than four transforms";
        refs += s.groups[g];
    }
    if (refs != s.boneRefCount)
        return "group transform counts do not add up";
    for (uint32_t i = 0; i < s.boneRefCount; ++i)
        if (s.boneRefs[i] >= boneCount)
            return "transform beyond the skeleton";
    for (uint32_t v = 0; v < s.vertexCount; ++v)
        if (MdlRead32(s.vertices + uint64_t(v) * s.stride + 12) >= s.groupCount)
            return "vertex group beyond the groups";
    for (int level = 0; level < 3; ++level)
        for (uint32_t i = 0; i < s.indexCount[level]; ++i)
            if (s.indexes[level][i] >= s.vertexCount)
                return "index beyond the vertices";
    if (s.seamCount && !(s.fvf & GR_FVF_TEXCOORD_MASK))
        return "seam vertices without texture coordinates";
    // Each seam entry is three values, the first being the vertex. The vertices must rise
    // strictly, so a duplicate is refused too: 4, 9, 9 fails at the third entry.
    for (uint32_t k = 0; k < s.seamCount; ++k) {
        const uint32_t v = s.seams[3 * k];
        if (v >= s.vertexCount || (k && v <= s.seams[3 * (k - 1)]))
            return "seam entries out of order";
    }
    return nullptr;
}

// Sorts one part's clouds, cloths and geosets into material sets, creating the sets as they are
// first needed. The sets keep pointers into the part's own arrays instead of copies, so the part
// must stay alive and unchanged until the merged geometry has been written.
void GatherPart(ComboTable *t, const CModelGeometry *part) {
    const CModelSkeleton *skel = t->skel;
    const uint32_t boneCount = skel->m_geoAnimCount;
    const std::u16string name = Printable(part);

    // Visibility bytes: a later list overrides an earlier one.
    std::vector<uint8_t> geoByte(part->m_geoCount), cloudByte(part->m_cloudCount), clothByte(part->m_clothCount);
    for (uint32_t n = 0; n < part->m_visListCount && n < part->m_visLists.size(); ++n) {
        const MdlVisList &list = part->m_visLists[n];
        // A list's number is also its track number in the skeleton, so a list without a track has
        // nothing to drive it. Only one that has entries is worth a log line.
        if (n >= skel->m_visTrackCount) {
            if (list.count)
                LogMsgA(2, "Combine: visibility list %u of '%S' beyond the skeleton's tracks, left out", n,
                        name.c_str());
            continue;
        }
        // Byte 0 is left for geometry that no list names, so list 0 is stored as 1 and list 4 as
        // 5.
        const auto byte = uint8_t(n + 1);
        for (uint32_t i = 0; i < list.count; ++i) {
            const uint32_t kind = list.entries[2 * i], index = list.entries[2 * i + 1];
            switch (kind) {
                case MDL_VIS_GEOSET:
                    // An index beyond the part's own arrays is skipped silently, here and for
                    // clouds and cloths.
                    if (index < geoByte.size())
                        geoByte[index] = byte;
                    break;
                case MDL_VIS_CLOUD:
                    if (index < cloudByte.size())
                        cloudByte[index] = byte;
                    break;
                case MDL_VIS_CLOTH:
                    if (index < clothByte.size())
                        clothByte[index] = byte;
                    break;
                // Action points are a known kind but have no byte array here, so they pass without
                // a log line.
                case MDL_VIS_ACTION_POINT:
                    break;
                case MDL_VIS_LIGHT:
                    LogMsgA(2, "unsupported visobject");
                    break;
                default:
                    LogMsgA(2, "Combine: visibility entry of kind %u in '%S' left out", kind, name.c_str());
                    break;
            }
        }
    }

    // The flags must be merged before this part's sets are created, because ComboSetFindOrCreate
    // reads t->flags for the blit filter. They only accumulate: a filter bit brought in by one
    // part also applies to the parts after it, but not to sets already made.
    t->dest->m_classFlags |= part->m_classFlags;
    t->dest->m_geometryFlags |= part->m_geometryFlags;
    t->flags = t->dest->m_geometryFlags;

    if (part->m_lightCount || part->m_lightningSystemCount || part->m_streakSystemCount)
        LogMsgA(2, "Combine: lights, lightnings and streaks of '%S' left out", name.c_str());

    // Clouds with their emitters (in ordinal order) and obstacle planes.
    uint32_t firstPlane = 0;
    for (uint32_t k = 0; k < part->m_cloudCount; ++k) {
        const uint8_t *cloud = part->m_sClouds + size_t(MDL_CLOUD_BYTES) * k;
        // Planes are stored in one run for all clouds, so the start is a running sum. It has to
        // advance before a cloud can be rejected: with 2 and 3 planes, the second cloud starts at
        // plane 2 even when the first is left out.
        const uint32_t planes = MdlRead32(cloud + 84);
        const uint32_t plane0 = firstPlane;
        firstPlane += planes;
        const int32_t bone = MdlReadI32(cloud + 4);
        std::vector<const uint8_t *> emitters;
        // Transform -1 is accepted, while lower values or ones beyond the skeleton are not.
        // Written as >= 0, the scale test also refuses a NaN.
        bool ok = MdlReadF32(cloud + 16) >= 0 && bone >= -1 && (bone < 0 || uint32_t(bone) < boneCount);
        for (uint32_t e = 0; ok && e < part->m_emitterCount; ++e) {
            if (part->m_emitterCloud[e] != k)
                continue;
            const uint8_t *rec = part->m_emitters.data() + size_t(MDL_EMITTER_BYTES) * e;
            // One emitter with a transform beyond the skeleton rejects the whole cloud. The
            // emitters are collected locally first, so no set has been touched by then.
            ok = MdlRead32(rec) < boneCount;
            emitters.push_back(rec);
        }
        if (!ok) {
            LogMsgA(2, "Combine: cloud %u of '%S' (negative scale or a transform beyond the skeleton) left out", k,
                    name.c_str());
            continue;
        }
        ComboSet *set = ComboSetFindOrCreate(t, part, MdlRead32(cloud + 8), cloudByte[k]);
        if (!set)
            continue;
        // Emitters refer to their cloud by its position in the set, not in the part, since one set
        // can hold clouds of several parts.
        const auto cloudAt = uint32_t(set->clouds.size());
        set->clouds.push_back(cloud);
        for (const uint8_t *rec : emitters) {
            set->emitters.push_back(rec);
            set->emitterCloud.push_back(cloudAt);
        }
        for (uint32_t p = plane0; p < plane0 + planes && p < part->m_planeCount; ++p) {
            set->planes.push_back(part->m_planes + size_t(MDL_PLANE_BYTES) * p);
            set->drags.push_back(part->m_planeDrags[p]);
            set->types.push_back(part->m_planeTypes[p]);
        }
    }

    for (uint32_t k = 0; k < part->m_clothCount; ++k) {
        const uint8_t *cloth = part->m_clothHdrs[k];
        if (!ClothOk(cloth, boneCount)) {
            LogMsgA(2, "Combine: cloth %u of '%S' (transform groups) left out", k, name.c_str());
            continue;
        }
        if (ComboSet *set = ComboSetFindOrCreate(t, part, MdlRead32(cloth + 8), clothByte[k]))
            set->cloths.push_back(cloth);
    }

    for (uint32_t k = 0; k < part->m_geoCount; ++k) {
        const MdlGeoset &s = part->m_geoHdrs[k];
        if (const char *why = GeosetProblem(s, boneCount)) {
            LogMsgA(2, "Combine: geoset %u of '%S' left out: %s", k, name.c_str(), why);
            continue;
        }
        ComboSet *set = ComboSetFindOrCreate(t, part, s.mtlIndex, geoByte[k]);
        if (!set)
            continue;
        // The first geoset fixes the vertex format of the set, even when a cloud or cloth created
        // the set earlier. Past the 28 fixed bytes each texture coordinate pair takes 8, so a
        // stride of 44 gives 2 pairs.
        if (set->geosets.empty()) {
            set->fvf = s.fvf;
            set->vertexSize = s.stride;
            set->uvCount = (s.stride - 28) / 8;
        } else if (set->fvf != s.fvf) {
            LogMsgA(2, "Combine: geoset %u of '%S' left out: another vertex format in its material set", k,
                    name.c_str());
            continue;
        }
        // These totals cover just the geosets accepted into the set, so they must be added after
        // the format test.
        set->geosets.push_back(&s);
        set->vertexCount += s.vertexCount;
        for (int level = 0; level < 3; ++level)
            set->indexCounts[level] += s.indexCount[level];
    }
}

}  // namespace

// Turns a layer's part-local path index into an index in the merged table. A blit slot is bound to
// the first path resolved for it, and later layers with that slot get the same path whatever their
// own word says, so the order of the parts matters. An unresolved layer leaves its slot unbound,
// and a later layer can still bind it.
uint32_t ComboTextureResolve(ComboTable *t, const char16_t *partFolder, const CModelGeometry *part, uint32_t pathWord,
                             uint32_t slotWord) {
    const uint32_t slot = slotWord & SLOT_MASK;
    if (slot < MODEL_NUM_TEX_BLITIDS && t->blitSlotPath[slot] >= 0)
        return uint32_t(t->blitSlotPath[slot]);
    const uint32_t local = pathWord & TEX_PATH_INDEX_MASK;
    // Only a layer that samples no texture file may name a path the part
    // does not have (the loader refuses the others).
    if (local >= part->m_baseTexNames.count)
        return TEX_PATH_UNRESOLVED;
    char16_t path[PATH_CHARS];
    PartPath(path, partFolder, part->m_baseTexNames.names[local]);
    const uint32_t index = PathFindOrAdd(&t->texPaths, path);
    t->texPathCount = uint32_t(t->texPaths.paths.size());
    if (slot < MODEL_NUM_TEX_BLITIDS)
        t->blitSlotPath[slot] = int32_t(index);
    return index;
}

// Builds a candidate set for the material, resolves its paths to merged indices and then looks for
// an equal set. It returns the older set if there is one, else the new one, or null when the
// geometry must be left out. ComboTable owns every set it returns. Paths are registered before the
// last checks, so a candidate that is thrown away may still have added some.
ComboSet *ComboSetFindOrCreate(ComboTable *t, const CModelGeometry *part, uint32_t mtlIndex, uint8_t visByte) {
    const MdlLayeredMtls &L = part->m_layeredMtls;
    const MdlBinaryMtls &B = part->m_binaryMtls;
    const bool filter = (t->flags & GEOMETRY_FLAG_BLIT_FILTER) != 0;
    auto *set = new ComboSet;
    set->part = part;
    set->visByte = visByte;
    std::vector<uint32_t> slots;  // per shader or texture: the slot word

    if (mtlIndex < L.mtlCount) {
        set->mtlType = LAYERED_MTL;
        set->mtl = &L.mtls[mtlIndex];
        // Materials store only their layer count, so the first layer is the sum over those before:
        // with counts 2, 1 and 3, material 2 starts at layer 3.
        for (uint32_t i = 0; i < mtlIndex; ++i)
            set->firstShader += L.mtls[i].layerCount;
        set->shaderCount = set->mtl->layerCount;
        for (uint32_t i = 0; i < set->shaderCount; ++i) {
            const uint32_t at = set->firstShader + i;
            // The filter drops the material without a log line, unlike the refusals below, and
            // does so before any path is registered.
            if (filter && BlitMissing(t, L.blitSlot[at])) {
                delete set;
                return nullptr;
            }
        }
        const char *why = nullptr;
        if (set->shaderCount >= MDLEXP_MAX_MTL_SHADERS)
            why = "16 or more shaders";
        for (uint32_t i = 0; !why && i < set->shaderCount; ++i) {
            const uint32_t at = set->firstShader + i;
            if (L.texTransformHash[at] && !(L.flags[at] & GR_TEXFLAG_TRANSFORM))
                why = "a texture animation on a layer without a texture transform";
        }
        if (why) {
            LogMsgA(2, "Combine: geometry of material %u of '%S' left out: %s", mtlIndex,
                    Printable(part).c_str(), why);
            delete set;
            return nullptr;
        }
        for (uint32_t i = 0; i < set->shaderCount; ++i) {
            set->texPathWord.push_back(L.texSlot[set->firstShader + i]);
            slots.push_back(L.blitSlot[set->firstShader + i]);
        }
    } else {
        // Material indices run through the layered materials first and then the binary ones: with
        // 3 layered materials, index 4 is binary material 1. ComboAssignMaterials numbers the
        // merged ones the same way.
        const uint32_t b = mtlIndex - L.mtlCount;
        if (b >= B.mtlCount || B.mtls[b].amatIndex >= part->m_amatNames.count) {
            LogMsgA(2, "Combine: material %u of '%S' does not exist, its geometry left out", mtlIndex,
                    Printable(part).c_str());
            delete set;
            return nullptr;
        }
        set->mtlType = BINARY_MTL;
        set->binMtl = &B.mtls[b];
        for (uint32_t i = 0; i < b; ++i) {
            set->firstTexture += B.mtls[i].layerCount;
            set->firstUVAnim += B.mtls[i].transformRefCount;
        }
        set->firstConst = set->binMtl->firstConst;
        set->shaderCount = set->binMtl->layerCount;
        set->constCount = set->binMtl->endConst - set->binMtl->firstConst;
        set->uvAnimCount = set->binMtl->transformRefCount;
        for (uint32_t i = 0; i < set->shaderCount; ++i) {
            const MdlBinaryLayer &l = B.layers[set->firstTexture + i];
            if (filter && BlitMissing(t, l.blitSlot)) {
                delete set;
                return nullptr;
            }
            set->texPathWord.push_back(l.texSlot);
            slots.push_back(l.blitSlot);
        }
    }

    char16_t folder[PATH_CHARS];
    PartFolder(part, folder);
    for (uint32_t i = 0; i < set->shaderCount; ++i) {
        const uint32_t index = ComboTextureResolve(t, folder, part, set->texPathWord[i], slots[i]);
        set->texPathIndex.push_back(index);
        const uint32_t slot = slots[i] & SLOT_MASK;
        // Each slot counts once over the whole merge. The count ends up in blitSlotFlag of both
        // merged material tables.
        if (slot < MODEL_NUM_TEX_BLITIDS && !t->blitSlotUsed[slot]) {
            t->blitSlotUsed[slot] = 1;
            ++t->blitSlotUsedCount;
        }
    }
    // A merged index must fit the 7 bits of the texture path word.
    for (uint32_t index : set->texPathIndex) {
        if (index != TEX_PATH_UNRESOLVED && index >= TEX_PATH_LIMIT) {
            LogMsgA(2, "Combine: more than %u texture paths, geometry of material %u of '%S' left out",
                    TEX_PATH_LIMIT, mtlIndex, Printable(part).c_str());
            delete set;
            return nullptr;
        }
    }

    // The key only picks a chain, and ComboSetEqual decides. Everything mixed into it must also be
    // compared there, or two equal sets could get different keys and never be merged. Visibility
    // is not mixed in, so sets that differ only in it share a chain.
    uint32_t key = 0;
    if (set->mtlType == LAYERED_MTL) {
        key = set->mtl->renderFlags;
        for (uint32_t i = 0; i < set->shaderCount; ++i) {
            const uint32_t at = set->firstShader + i;
            key = RotateLeft3(key ^ L.texOp[at] ^ L.flags[at]);
        }
    } else {
        char16_t path[PATH_CHARS];
        PartPath(path, folder, part->m_amatNames.names[set->binMtl->amatIndex]);
        // Material files have a path table of their own. Using the merged index makes the key
        // independent of the part.
        set->amatPathIndex = PathFindOrAdd(&t->amatPaths, path);
        key = set->amatPathIndex;
        for (uint32_t index : set->texPathIndex)
            key = RotateLeft3(key ^ index);
    }
    set->key = key;

    auto head = t->setHash.find(key);
    if (head != t->setHash.end()) {
        // The map holds one entry per key, the head of a list linked through hashNext. A new set
        // goes in front of the older ones.
        for (ComboSet *old = head->second; old; old = old->hashNext) {
            if (old->key == key && ComboSetEqual(old, set)) {
                delete set;
                return old;
            }
        }
        set->hashNext = head->second;
        head->second = set;
    } else {
        t->setHash.emplace(key, set);
    }
    // Only a new set gets here, so the counters match the tables ComboWriteMaterials builds from
    // t->sets. That function asserts they agree.
    t->sets.push_back(set);
    if (set->mtlType == LAYERED_MTL) {
        ++t->layeredMtlCount;
        t->shaderCount += set->shaderCount;
    } else {
        ++t->binaryMtlCount;
        t->binaryTextureCount += set->shaderCount;
        t->binaryMtlConstCount += set->constCount;
        t->binaryMtlUVAnimCount += set->uvAnimCount;
    }
    return set;
}

// Two materials are equal only if the merged result could use either one's record for both. Both
// sets must have their path indices resolved already. The layer counts are compared first because
// the loops index both parts with a's count.
bool ComboSetEqual(const ComboSet *a, const ComboSet *b) {
    if (a->mtlType != b->mtlType || a->visByte != b->visByte || a->shaderCount != b->shaderCount)
        return false;
    if (a->mtlType == LAYERED_MTL) {
        const MdlMaterial &x = *a->mtl, &y = *b->mtl;
        if (x.renderFlags != y.renderFlags || x.stateBits != y.stateBits || x.modeCode != y.modeCode ||
            x.colourTrackKey != y.colourTrackKey || x.pixelShaderId != y.pixelShaderId)
            return false;
        const MdlLayeredMtls &A = a->part->m_layeredMtls, &B = b->part->m_layeredMtls;
        for (uint32_t i = 0; i < a->shaderCount; ++i) {
            const uint32_t p = a->firstShader + i, q = b->firstShader + i;
            // The merged path index is compared as well as the raw word, because the same word can
            // name different files in two parts.
            if (a->texPathIndex[i] != b->texPathIndex[i] || A.texSlot[p] != B.texSlot[q] ||
                (A.blitSlot[p] & SLOT_MASK) != (B.blitSlot[q] & SLOT_MASK) || A.flags[p] != B.flags[q] ||
                A.coordSource[p] != B.coordSource[q] || A.texTransformHash[p] != B.texTransformHash[q] ||
                A.texOp[p] != B.texOp[q])
                return false;
        }
        return true;
    }
    const MdlBinaryMtl &x = *a->binMtl, &y = *b->binMtl;
    // The part-local material-file index as well as the file it resolves to.
    if (x.renderFlags != y.renderFlags || x.stateBits != y.stateBits || x.amatIndex != y.amatIndex ||
        a->amatPathIndex != b->amatPathIndex ||
        x.colourTrackKey != y.colourTrackKey || a->uvAnimCount != b->uvAnimCount || a->constCount != b->constCount)
        return false;
    const MdlBinaryMtls &A = a->part->m_binaryMtls, &B = b->part->m_binaryMtls;
    for (uint32_t i = 0; i < a->shaderCount; ++i) {
        const MdlBinaryLayer &p = A.layers[a->firstTexture + i], &q = B.layers[b->firstTexture + i];
        if (a->texPathIndex[i] != b->texPathIndex[i] || p.texSlot != q.texSlot ||
            (p.blitSlot & SLOT_MASK) != (q.blitSlot & SLOT_MASK) || p.flags != q.flags)
            return false;
    }
    // The counts were found equal above, so one bound serves both sides. Order matters: the same
    // constants in another order make another material.
    for (uint32_t i = 0; i < a->constCount; ++i) {
        const MdlMtlConst &p = A.consts[a->firstConst + i], &q = B.consts[b->firstConst + i];
        if (p.flags != q.flags || p.trackKey != q.trackKey)
            return false;
    }
    for (uint32_t i = 0; i < a->uvAnimCount; ++i) {
        const MdlTransformRef &p = A.transformRefs[a->firstUVAnim + i], &q = B.transformRefs[b->firstUVAnim + i];
        if (p.flags != q.flags || p.hash != q.hash)
            return false;
    }
    return true;
}

// Both signatures must match the skeleton's. A result of 0 marks a skipped part, while an accepted
// one reports its class flags, even if some of its geometry was left out.
void ComboGather(ComboTable *t, uint32_t partCount, CModelGeometry *const *parts, uint32_t *partResults) {
    for (uint32_t i = 0; i < partCount; ++i) {
        const CModelGeometry *part = parts[i];
        partResults[i] = 0;
        // Parts of another skeleton are skipped without a word.
        if (!part || part->m_modelSignature != t->skel->m_modelSignature ||
            part->m_visSignature != t->skel->m_visSignature)
            continue;
        partResults[i] = part->m_classFlags;
        GatherPart(t, part);
    }
}

// Numbers restart at 0 in each set, and groups without flags get none. 256 groups still fit as 0
// to 255, and the next one sets tooManyGroups, which is logged once after all sets are done.
void ComboNumberGroups(ComboTable *t) {
    for (ComboSet *set : t->sets) {
        int32_t next = 0;
        for (GroupData *g = set->groupList; g; g = g->listNext) {
            if (!g->flags)
                continue;
            g->index = next++;
            if (g->index > 255)
                t->tooManyGroups = true;
        }
    }
    if (t->tooManyGroups)
        LogMsgA(2, "Too many groups for '%S'", Printable(t->skel).c_str());
}

void ComboWritePaths(ComboTable *t) {
    // Paths past the limit were named only by geometry left out.
    if (t->texPaths.paths.size() > TEX_PATH_LIMIT) {
        // Cutting the tail leaves indices 0 to 126 valid. The byte count is added up anew because
        // WritePathList reserves by it.
        t->texPaths.paths.resize(TEX_PATH_LIMIT);
        t->texPaths.bytes = 0;
        for (const ComboPath &p : t->texPaths.paths)
            t->texPaths.bytes += uint32_t(2 * (p.text.size() + 1));
    }
    WritePathList(t->texPaths, &t->dest->m_baseTexNames);
    WritePathList(t->amatPaths, &t->dest->m_amatNames);
}

// Layered sets come first, then binary ones, each in t->sets order. Sets in the order binary,
// layered, binary get 1, 0, 2. ComboWriteMaterials must walk the sets in the same order, or
// geometry would point at the wrong material.
void ComboAssignMaterials(ComboTable *t) {
    int32_t next = 0;
    for (ComboSet *set : t->sets)
        if (set->mtlType == LAYERED_MTL)
            set->mtlIndex = next++;
    for (ComboSet *set : t->sets)
        if (set->mtlType == BINARY_MTL)
            set->mtlIndex = next++;
}

void ComboWriteMaterials(ComboTable *t) {
    CModelGeometry *d = t->dest;
    MdlLayeredMtls &L = d->m_layeredMtls;
    L = MdlLayeredMtls{};
    L.mtlCount = t->layeredMtlCount;
    L.layerCount = t->shaderCount;
    L.blitSlotFlag = t->blitSlotUsedCount;
    uint32_t mtlIndex = 0, shaderIndex = 0;
    for (const ComboSet *set : t->sets) {
        if (set->mtlType != LAYERED_MTL)
            continue;
        MdlMaterial m = *set->mtl;
        m.colourTrackRow = 0;  // bound against the skeleton by the build
        L.mtls.push_back(m);
        ++mtlIndex;
        const MdlLayeredMtls &P = set->part->m_layeredMtls;
        for (uint32_t i = 0; i < set->shaderCount; ++i, ++shaderIndex) {
            const uint32_t at = set->firstShader + i;
            // The layer arrays run in parallel and are indexed by the same layer number, so each
            // one needs exactly one entry per layer.
            L.blitSlot.push_back(P.blitSlot[at] & SLOT_MASK);
            L.flags.push_back(P.flags[at]);
            L.coordSource.push_back(P.coordSource[at]);
            L.texTransformHash.push_back(P.texTransformHash[at]);
            L.texTransformIndex.push_back(0);
            L.texOp.push_back(P.texOp[at]);
            L.texSlot.push_back(TexWord(P.texSlot[at], set->texPathIndex[i]));
        }
    }
    ASSERTMSG(t->layeredMtlCount == mtlIndex, "tbl.layeredMtlCount==mtlIndex");
    ASSERTMSG(t->shaderCount == shaderIndex, "tbl.shaderCount==shaderIndex");

    MdlBinaryMtls &B = d->m_binaryMtls;
    B = MdlBinaryMtls{};
    B.mtlCount = t->binaryMtlCount;
    B.layerCount = t->binaryTextureCount;
    B.constCount = t->binaryMtlConstCount;
    B.transformRefCount = t->binaryMtlUVAnimCount;
    B.blitSlotFlag = t->blitSlotUsedCount;
    // Names are remembered as offsets because constNames still grows and may move. The pointers
    // are set once all names are in.
    std::vector<size_t> nameAt;
    for (const ComboSet *set : t->sets) {
        if (set->mtlType != BINARY_MTL)
            continue;
        const MdlBinaryMtls &P = set->part->m_binaryMtls;
        MdlBinaryMtl m = *set->binMtl;
        m.amatIndex = set->amatPathIndex;
        m.colourTrackRow = 0;
        // The constant range is rebased onto the merged array, with the end exclusive: sets with 3
        // and 2 constants get 0 to 3 and 3 to 5. amatIndex likewise changes from the part's index
        // to the merged one.
        m.firstConst = uint32_t(B.consts.size());
        m.endConst = m.firstConst + set->constCount;
        m.transformRefCount = set->uvAnimCount;
        B.mtls.push_back(m);
        for (uint32_t i = 0; i < set->shaderCount; ++i) {
            const MdlBinaryLayer &l = P.layers[set->firstTexture + i];
            B.layers.push_back(
                MdlBinaryLayer{l.flags, TexWord(l.texSlot, set->texPathIndex[i]), l.blitSlot & SLOT_MASK});
        }
        for (uint32_t i = 0; i < set->constCount; ++i) {
            const MdlMtlConst &k = P.consts[set->firstConst + i];
            // The register stays with its constant; the name is copied along.
            nameAt.push_back(B.constNames.size());
            const char *text = k.name ? k.name : "";
            B.constNames.insert(B.constNames.end(), text, text + std::strlen(text) + 1);
            B.consts.push_back(MdlMtlConst{k.flags, k.trackKey, 0, k.reg, nullptr});
        }
        for (uint32_t i = 0; i < set->uvAnimCount; ++i) {
            const MdlTransformRef &r = P.transformRefs[set->firstUVAnim + i];
            B.transformRefs.push_back(MdlTransformRef{r.flags, 0, r.hash});
        }
    }
    for (size_t i = 0; i < B.consts.size(); ++i)
        B.consts[i].name = B.constNames.data() + nameAt[i];
    ASSERTMSG(B.mtls.size() == B.mtlCount && B.layers.size() == B.layerCount && B.consts.size() == B.constCount &&
                  B.transformRefs.size() == B.transformRefCount,
              "binary material counts");

    // The skeleton keeps the texture animations the merged materials name.
    std::vector<uint32_t> ids;
    for (uint32_t h : L.texTransformHash)
        if (h)
            ids.push_back(h);
    for (const MdlTransformRef &r : B.transformRefs)
        if (r.hash)
            ids.push_back(r.hash);
    // binary_search needs the ids sorted. Duplicates do no harm, and 0 was left out above because
    // it stands for no animation.
    std::sort(ids.begin(), ids.end());
    CModelSkeleton *s = t->skel;
    std::vector<MdlTexAnim> kept;
    for (const MdlTexAnim &a : s->m_texAnims)
        if (a.id && std::binary_search(ids.begin(), ids.end(), a.id))
            kept.push_back(a);
    // This changes the caller's skeleton: animations that no merged material names are gone
    // afterwards. It happens only when the merge has not failed.
    s->m_texAnims = std::move(kept);
    s->m_texAnimCount = uint32_t(s->m_texAnims.size());
}

}  // namespace MdlCombine

using namespace MdlCombine;

// Runs the merge in phases over one ComboTable: gather the parts into sets, build and number
// groups, then compact the transforms, and only after that write paths, materials, vertices,
// indices and geosets into dest. dest must come in without geometry. On failure nothing is written
// from the parts and every part result is 0.
void ModelCombine(CModelGeometry *dest, CModelSkeleton *skel, uint32_t partCount, CModelGeometry *const *parts,
                  const HGrTexture blitTexs[MODEL_NUM_TEX_BLITIDS], uint32_t *partResults) {
    ASSERTMSG(dest, "dest");
    ASSERTMSG(skel, "skeleton");
    ASSERTMSG(!partCount || (parts && partResults), "parts");
    ASSERTMSG(!dest->m_geoCount && dest->m_geoHdrs.empty() && dest->m_geosets.empty(), "!dest->m_geoCount");
    ASSERTMSG(!dest->m_clothCount && dest->m_clothHdrs.empty(), "!dest->m_clothCount");
    ASSERTMSG(!dest->m_lightningSystemCount, "!dest->m_lightningSystemCount");

    // Saved before ComboGather, which ORs the parts' flags into dest, so that a failure can put
    // the caller's own flags back.
    const uint32_t callerClassFlags = dest->m_classFlags, callerGeometryFlags = dest->m_geometryFlags;
    ComboTable t;
    t.dest = dest;
    t.skel = skel;
    t.blitTexs = blitTexs;
    t.flags = dest->m_geometryFlags;

    dest->m_modelSignature = skel->m_modelSignature;
    dest->m_visSignature = skel->m_visSignature;
    ComboGather(&t, partCount, parts, partResults);
    // One remap entry per skeleton transform and one counter per visibility track, all starting
    // cleared for the group and visibility steps.
    t.remap.assign(skel->m_geoAnimCount, TransformRemap{});
    t.visTrackCounts.assign(skel->m_visTrackCount, 0);

    ComboBuildGroups(&t);
    ComboBuildRuns(&t);
    ComboBuildSeamGroups(&t);
    ComboNumberGroups(&t);
    ComboBuildVisLists(&t);
    if (!t.failed)
        ComboMergeActionPoints(&t);
    if (!t.failed)
        ComboCompactTransforms(&t);
    // Results filled in by ComboGather are reset too, so no part is reported as merged.
    if (t.failed) {
        // Nothing of the parts: the caller shows the placeholder.
        dest->m_visLists.clear();
        dest->m_visListCount = 0;
        dest->m_classFlags = callerClassFlags;
        dest->m_geometryFlags = callerGeometryFlags;
        std::fill(partResults, partResults + partCount, 0u);
    } else {
        ComboWritePaths(&t);
        // Material indices are assigned before the writing steps that follow, and the paths are
        // already final, because the indices in the sets refer to the path tables just written.
        ComboAssignMaterials(&t);
        ComboWriteMaterials(&t);
        ComboWriteVertices(&t);
        ComboWriteIndices(&t);
        ComboCreateGeosets(&t);
        ComboWriteClouds(&t);
        ComboWriteCloths(&t);
        dest->m_lightningSystemCount = 0;
        dest->m_lightningSystems = dest->m_lightningSources = dest->m_lightningTargets = nullptr;
        // The flag may have come from the caller or from any accepted part, as the merged flags
        // are tested here.
        if (dest->m_geometryFlags & MODEL_GEOMETRY_FLAG_ROOT_BONE)
            dest->m_neededTransforms = t.paletteCount;
    }

    // Runs while the sets still exist, since the group lists hang off them. The sets are plain
    // pointers owned by the table and are deleted on success and failure alike.
    ComboReleaseGeometry(&t);
    for (ComboSet *set : t.sets)
        delete set;
    t.sets.clear();
    t.setHash.clear();
}

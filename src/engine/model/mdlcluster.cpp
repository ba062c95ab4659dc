// Cluster descriptions: scenery the zone code batches itself (plants, grass
// tufts) asks for one geoset, one texture and two flags per simple model
// file. Files that are not that simple are logged and give nothing.
#include "engine/model/mdlint.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/os/ospath.h"
#include "base/rtl/exe/exefilemgr.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlpath.h"
#include "base/rtl/rtlstr.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grtex2d.h"

#include <vector>

namespace {

constexpr uint32_t PATH_CHARS = 260;
constexpr uint32_t CLUSTER_TEXTURE_FLAGS = 2;
// What a cluster material may ask for: no culling, and one layer that only
// carries the alpha-test bit and the plain blend.
constexpr uint32_t CLUSTER_RENDER_FLAGS = 0x80;  // GR_MATERIAL_DISABLE_CULLING
constexpr uint32_t CLUSTER_LAYER_FLAGS = 0x40000;
constexpr uint32_t CLUSTER_LAYER_BLEND = 7;
constexpr uint32_t CLUSTER_FVF_BITS = 0x300;

// A texture as the clusters share it: the folder part of folder (its first
// folderLen characters) and the texture name, both compared ignoring case.
struct TexKey {
    const char16_t *folder;
    uint32_t folderLen;
    const char16_t *name;
};

TexKey MakeKey(const char16_t *modelFileName, const char16_t *texName) {
    TexKey k;
    k.folder = PathIsRelative(texName) ? modelFileName : texName;
    k.folderLen = uint32_t(PathFindFileName(k.folder) - k.folder);
    k.name = texName;
    return k;
}

bool KeysEqual(const TexKey &a, const TexKey &b) {
    return a.folderLen == b.folderLen && !StrCmpI(a.name, b.name) &&
           (!a.folderLen || !StrCmpI(a.folder, b.folder, a.folderLen));
}

// A relative name is opened in the model's folder; an absolute one (its own
// folder) and a name without folder (an archive-id model) as they are.
HGrTexture OpenKey(const TexKey &k) {
    char16_t path[PATH_CHARS];
    if (k.folderLen && PathIsRelative(k.name)) {
        char16_t dir[PATH_CHARS];
        PathGetDir(dir, k.folder, PATH_CHARS);
        PathJoin(path, dir, k.name, PATH_CHARS);
    } else {
        StrCopy(path, k.name, PATH_CHARS);
    }
    return GrTextureCreateFromFile(path, CLUSTER_TEXTURE_FLAGS);
}

// One geoset on one material of either kind, no blit slots; a layered
// material with nothing beyond culling off and one plain alpha-tested layer.
// The file must name a texture, which the cluster takes.
bool ClusterFit(const CModelGeometry *g) {
    const MdlLayeredMtls &lm = g->m_layeredMtls;
    const MdlBinaryMtls &bm = g->m_binaryMtls;
    if (g->m_geoCount != 1 || lm.mtlCount + bm.mtlCount != 1 || lm.blitSlotFlag || bm.blitSlotFlag)
        return false;
    if (lm.mtlCount) {
        const MdlMaterial &mtl = lm.mtls[0];
        // A material without layers has no first layer to check.
        if ((mtl.renderFlags & ~CLUSTER_RENDER_FLAGS) || !mtl.layerCount || !lm.layerCount ||
            (lm.flags[0] & ~CLUSTER_LAYER_FLAGS) || lm.texOp[0] != CLUSTER_LAYER_BLEND)
            return false;
    }
    return g->m_baseTexNames.count && g->m_baseTexNames.names[0][0];
}

}  // namespace

void ModelLoadClusterParts(uint32_t count, const char16_t *const *fileNames, CModelGeometry **records) {
    // Every stream opened first, so that all reads are under way.
    std::vector<HFile> files(count);
    for (uint32_t i = 0; i < count; ++i)
        files[i] = MdlOpenExpanded(fileNames[i], FILE_OPEN_READ);
    for (uint32_t i = 0; i < count; ++i) {
        records[i] = nullptr;
        if (!files[i])
            continue;
        CModelGeometry *g = nullptr;
        MdlLoadFile(fileNames[i], &g, nullptr, nullptr);
        ModelFileAddInstance(g);
        FileClose(files[i]);
        if (!ModelSubmodelCount(g)) {
            ModelFileRelease(g, 1);
            continue;
        }
        records[i] = g;
    }
}

void ModelGetClusterInfo(uint32_t count, const char16_t *const *fileNames, HGrGeoset *geosets,
                         uint32_t *textureIndices, HGrTexture *textures, uint32_t *textureCount,
                         uint32_t *clusterFlags) {
    ASSERTMSG(count, "fileNameCount");
    ASSERTMSG(fileNames, "fileNames");
    ASSERTMSG(geosets, "geosets");
    ASSERTMSG(textureIndices, "textureIndices");
    ASSERTMSG(textures, "textures");
    ASSERTMSG(clusterFlags, "clusterFlags");
    ASSERTMSG(textureCount, "textureCount");

    std::vector<CModelGeometry *> records(count);
    ModelLoadClusterParts(count, fileNames, records.data());

    std::vector<TexKey> keys;
    for (uint32_t i = 0; i < count; ++i) {
        geosets[i] = nullptr;
        textureIndices[i] = 0;
        clusterFlags[i] = 0;
        CModelGeometry *g = records[i];
        if (!g)
            continue;
        if (!ClusterFit(g)) {
            LogMsgA(2, "Model: GetClusterInfo failed on '%S' %s", MdlPrintableName(fileNames[i]).c_str(),
                    "(undefined)");
            continue;
        }
        const MdlLayeredMtls &lm = g->m_layeredMtls;
        if (lm.mtlCount && !(lm.mtls[0].renderFlags & CLUSTER_RENDER_FLAGS))
            LogMsgA(1, "ClusterModel '%S' doesn't use GR_MATERIAL_DISABLE_CULLING",
                    MdlPrintableName(fileNames[i]).c_str());

        ASSERTMSG(g->m_geoCount == 1, "m_geoCount == 1");
        // A geoset the graphics core refused leaves the file out.
        ModelMakeGeosets(g);
        if (g->m_geosets.empty() || !g->m_geosets[0])
            continue;
        geosets[i] = HGrGeoset(HandleDuplicate(HandleToRec(g->m_geosets[0])));

        const TexKey key = MakeKey(fileNames[i], g->m_baseTexNames.names[0]);
        uint32_t index = 0;
        while (index < keys.size() && !KeysEqual(keys[index], key))
            ++index;
        if (index == keys.size()) {
            keys.push_back(key);
            textures[index] = OpenKey(key);
        }
        textureIndices[i] = index;

        clusterFlags[i] = ((g->m_geometryFlags & MODEL_GEOMETRY_FLAG_CLASS_1000) ? MODEL_CLUSTER_NO_CULLING : 0) |
                          ((g->m_geoHdrs[0].fvf & CLUSTER_FVF_BITS) ? MODEL_CLUSTER_TANGENTS : 0);
    }
    *textureCount = uint32_t(keys.size());
    for (uint32_t i = uint32_t(keys.size()); i < count; ++i)
        textures[i] = nullptr;
    // The keys point into the records' names: released only now.
    for (CModelGeometry *g : records)
        if (g)
            ModelFileRelease(g, 1);
}

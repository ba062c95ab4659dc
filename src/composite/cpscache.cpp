// The composite texture caches. Part textures are shared by file id across
// every composite; a full-resolution request whose file has not arrived yet
// gets the half-resolution file scaled up, replaced by the real one on the
// first request after it arrives. Monster skins are shared by class index.
#include "composite/cpsint.h"
#include "composite/cpsapi.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/rtllog.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtexfile.h"

#include <unordered_map>

namespace {

struct TextureNode {
    bool substitute;
    HGrTexture texture;
};

std::unordered_map<uint32_t, TextureNode> s_textures;
std::unordered_map<uint32_t, HGrTexture> s_monsterSkins;

HGrTexture Share(HGrTexture texture) {
    return HandleFromRec<HGrTexture>(HandleDuplicate(HandleToRec(texture)));
}

// The low-resolution image of fileId + 1 scaled up to twice its size, with
// its own levels below; null when that file is absent or does not decode.
HGrTexture CreateSubstitute(uint32_t fileId) {
    char16_t path[4];
    BuildArchiveFilePath(fileId + 1, path);
    if (!FileExistsPath(nullptr, path))
        return nullptr;
    ImgBits srcBits = nullptr;
    GrFormat format = GR_FORMATS;
    Coord2u dims{};
    uint32_t levels = 0;
    if (!GrImageLoad(path, &srcBits, nullptr, &format, &dims, &levels) || !srcBits) {
        LogMsgA(2, "Composite texture file %u could not be read.", fileId + 1);
        return nullptr;
    }
    const Coord2u big{dims.x * 2, dims.y * 2};
    // A file the texture layer would refuse (its own load logs it).
    if (dims.x < 4 || dims.y < 4 || GrTextureCheckDimsError(big) || ImgFmtClassify(format) & IMG_FMT_PALETTED) {
        LogMsgA(2, "Composite texture file %u could not be read.", fileId + 1);
        GrImageFree(srcBits);
        return nullptr;
    }
    ImgBits imgBits = GrImageAlloc(format, big, levels + 1, nullptr);
    GrImageScale(imgBits[0], nullptr, format, big, srcBits[0], nullptr, format, dims, 1.0f);
    GrImageBlt(imgBits + 1, nullptr, format, srcBits, nullptr, format, dims, levels, 0);
    HGrTexture texture = GrTextureCreate(imgBits, format, big, levels + 1, GR_TEXTURE_ENABLE_MODIFICATION);
    ASSERTMSG(texture, "texture");
    GrImageFree(imgBits);
    GrImageFree(srcBits);
    return texture;
}

}  // namespace

HGrTexture CompositeTextureCacheGet(uint32_t fileId, uint32_t requestFlags, bool *substitute) {
    ASSERTMSG(fileId, "fileId");
    const bool half = requestFlags & COMPOSITE_REQUEST_HALF;
    const uint32_t key = half ? fileId | COMPOSITE_CACHE_HALF_KEY : fileId;
    const uint32_t loadId = requestFlags == COMPOSITE_REQUEST_HALF ? fileId + 1 : fileId;
    char16_t path[4];
    BuildArchiveFilePath(loadId, path);
    const bool present = FileExistsPath(nullptr, path);

    auto it = s_textures.find(key);
    if (it != s_textures.end()) {
        if (!(it->second.substitute && !half && present)) {
            if (substitute)
                *substitute = it->second.substitute;
            return Share(it->second.texture);
        }
        // The full file has arrived: drop the stand-in.
        GrTextureClose(it->second.texture);
        s_textures.erase(it);
    }

    HGrTexture texture = nullptr;
    bool isSubstitute = false;
    if ((requestFlags & COMPOSITE_REQUEST_SUBSTITUTE) && !half && !present) {
        texture = CreateSubstitute(fileId);
        isSubstitute = texture != nullptr;
    }
    if (!texture) {
        texture = GrTextureCreateFromFile(path, GR_TEXTURE_ENABLE_MODIFICATION);
        if (!present)
            LogMsgA(2, "Composite texture file %u missing.", loadId);
        if (requestFlags == (COMPOSITE_REQUEST_HALF | COMPOSITE_REQUEST_SUBSTITUTE))
            GrTextureRemoveLevel(texture, true);
    }
    s_textures.emplace(key, TextureNode{isSubstitute, texture});
    if (substitute)
        *substitute = isSubstitute;
    return Share(texture);
}

void CompositeFlushCache() {
    CompositeTextureCacheClear();
}

void CompositeTextureCacheClear() {
    for (auto &[key, node] : s_textures)
        GrTextureClose(node.texture);
    s_textures.clear();
    for (auto &[key, texture] : s_monsterSkins)
        GrTextureClose(texture);
    s_monsterSkins.clear();
}

HGrTexture CompositeMonsterCacheFind(uint32_t classIndex) {
    auto it = s_monsterSkins.find(classIndex);
    return it == s_monsterSkins.end() ? nullptr : Share(it->second);
}

void CompositeMonsterCacheAdd(uint32_t classIndex, HGrTexture texture) {
    ASSERTMSG(texture, "texture");
    // The first skin of a class stays while the cache lives.
    if (!s_monsterSkins.count(classIndex))
        s_monsterSkins.emplace(classIndex, Share(texture));
}

/*
 * Stores the shader programs of materials and turns them into device shaders on demand.
 * ShaderBlobRead checks a blob and yields pointers into it, ShaderCacheRegister copies it and
 * returns an id shared by equal programs, and the two Get functions make the device shader and its
 * constant list on first use. Draws without a stored vertex program get one generated from their
 * key. Each Register is paired with a Release; the last one also ends the vertex entries made from
 * that program, while generated entries stay until the cache is destroyed.
 */
#include "engine/gr/dx9/dx9shadercache.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlhash.h"
#include "base/rtl/rtllog.h"
#include "engine/gr/dx9/dx9int.h"
#include "engine/gr/dx9/dx9shadergen.h"
#include "engine/gr/dx9/dx9state.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <unordered_map>

namespace {

struct VsCacheEntry;

// One stored program with its reference count. Its id is its index in m_shaderData, and names[i]
// belongs to constantWords[i].
struct ShaderData {
    std::atomic<uint32_t> refCount{0};
    uint32_t id = 0;
    bool isPixelShader = false;
    uint32_t hash = 0;
    std::vector<uint32_t> tokens;
    std::vector<uint32_t> constantWords;
    std::vector<std::string> names;
    // Pixel programs: the device object, made on first request.
    std::vector<uint32_t> constantList;
    IDxPixelShader *pixelShader = nullptr;
    // Kept apart from pixelShader because a null pointer alone can't tell "not asked for yet" from
    // "refused by the device".
    bool pixelTried = false;
    // Vertex programs: every cached entry made from it.
    std::vector<VsCacheEntry *> entries;
};

// Has two forms. For a stored program just vertexShaderId is set and the rest stays zero; for a
// generated one the id is 0xFFFFFFFF and the other fields describe the draw. Entries of texGen
// past texGenCount take no part in the comparison.
struct VsKey {
    uint32_t key = 0, fvf = 0, vertexShaderId = 0, texGenCount = 0;
    uint32_t texGen[8] = {};
    bool operator==(const VsKey &o) const {
        return key == o.key && fvf == o.fvf && vertexShaderId == o.vertexShaderId && texGenCount == o.texGenCount &&
               std::equal(texGen, texGen + texGenCount, o.texGen);
    }
};
// XOR ignores order, so texGen {1, 2} and {2, 1} share a hash; the key's operator== tells them
// apart. A field added to the key must go into that operator, while leaving it out here just costs
// more collisions.
struct VsKeyHash {
    size_t operator()(const VsKey &k) const {
        uint32_t h = k.key ^ k.fvf ^ k.vertexShaderId;
        for (uint32_t i = 0; i < k.texGenCount; ++i)
            h ^= k.texGen[i];
        return h;
    }
};

// Owned by the cache's entries map; ShaderData::entries merely points at it. It keeps its own key
// so that ShaderCacheRelease can find the map slot again.
struct VsCacheEntry {
    VsKey key;
    std::vector<uint32_t> constantList;
    IDxVertexShader *vertexShader = nullptr;
};

// Copies the bytes because fields in a blob may be unaligned.
uint32_t Word(const uint8_t *p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// The target of a relative field, or null when outside [base, end).
const uint8_t *Rel(const uint8_t *field, const uint8_t *base, const uint8_t *end) {
    if (field < base || field + 4 > end)
        return nullptr;
    const int32_t offset = int32_t(Word(field));
    // The offset is signed and counts from the field itself: a field at byte 12 holding 16 leads
    // to byte 28. The sum is done on integers so that no pointer outside the blob is formed before
    // the check. Success promises just one readable byte at the target; callers check the length
    // they need.
    const intptr_t target = reinterpret_cast<intptr_t>(field) + offset;
    if (target < reinterpret_cast<intptr_t>(base) || target >= reinterpret_cast<intptr_t>(end))
        return nullptr;
    return reinterpret_cast<const uint8_t *>(target);
}

// Names are added with their terminators, so {"ab", "c"} and {"a", "bc"} give different bytes.
// Equal hashes still don't prove equal programs, which is why ShaderCacheRegister goes on to
// SameContent.
uint32_t ContentHash(const ShaderData &d) {
    std::vector<uint8_t> bytes;
    auto add = [&](const void *p, size_t n) {
        const auto *b = static_cast<const uint8_t *>(p);
        bytes.insert(bytes.end(), b, b + n);
    };
    add(d.tokens.data(), d.tokens.size() * 4);
    add(d.constantWords.data(), d.constantWords.size() * 4);
    for (const std::string &n : d.names)
        add(n.c_str(), n.size() + 1);
    return HashBytes(bytes.data(), bytes.size());
}

bool SameContent(const ShaderData &a, const ShaderData &b) {
    return a.tokens == b.tokens && a.constantWords == b.constantWords && a.names == b.names;
}

// {constant id, constant word} pairs of a stored program, by id.
void BuildConstantList(const ShaderData &d, std::vector<uint32_t> *list) {
    list->clear();
    const DdiCallbackTable &cb = DxCallbacks();
    std::vector<std::pair<uint32_t, uint32_t>> pairs;
    for (size_t i = 0; i < d.names.size(); ++i) {
        uint32_t id = DxShaderConstantId(d.names[i].c_str());
        // A name this layer doesn't know is put to the core, if it has a real callback for it,
        // along with the upper half of the constant word (0x40000 passes 4). The answer is added
        // to DX_SHADER_CONSTANT_NONE, which sorts such constants behind the layer's own lower ids.
        // Without a callback the id stays at DX_SHADER_CONSTANT_NONE.
        if (id == DX_SHADER_CONSTANT_NONE && cb.matConstRegister &&
            reinterpret_cast<DdiCallback>(cb.matConstRegister) != DdiDoNothing)
            id = DX_SHADER_CONSTANT_NONE + cb.matConstRegister(d.names[i].c_str(), d.constantWords[i] >> 16);
        pairs.push_back({id, d.constantWords[i]});
    }
    if (pairs.size() >= 2)
        std::stable_sort(pairs.begin(), pairs.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    for (const auto &p : pairs) {
        list->push_back(p.first);
        list->push_back(p.second);
    }
}

// Doesn't unlink the entry from the map or from its program's list; callers must do so or be about
// to drop those containers.
void DestroyEntry(VsCacheEntry *entry) {
    DxSafeRelease(entry->vertexShader);
    delete entry;
}

}  // namespace

// Owns the stored programs and the vertex entries. A null slot in m_shaderData is a released id
// waiting in freeIds. The two hash tables are multimaps because different programs can share a
// hash, and tokens is a scratch buffer for generated code.
struct ShaderCache {
    std::vector<uint32_t> tokens;
    IDxDevice *device = nullptr;
    std::unordered_map<VsKey, VsCacheEntry *, VsKeyHash> entries;
    std::vector<ShaderData *> m_shaderData;
    std::vector<uint32_t> freeIds;
    std::unordered_multimap<uint32_t, ShaderData *> pixelData, vertexData;
};

// Reads a 28-byte header: token count at 8, tokens at 12, constant count at 16, constant words at
// 20 and name table at 24, the last two used just when there are constants. Returns false when a
// part falls outside the blob. The result points into the blob and into names, so both must
// outlive it.
bool ShaderBlobRead(const uint8_t *blob, const uint8_t *end, ShaderBlob *out, std::vector<const char *> *names) {
    if (!blob || blob + 28 > end)
        return false;
    const uint32_t tokenCount = Word(blob + 8);
    const uint8_t *tokens = Rel(blob + 12, blob, end);
    // Divides the space left instead of multiplying the count: 0x40000001 tokens times 4 would
    // wrap to 4 in 32 bits and pass.
    if (!tokenCount || !tokens || uint64_t(end - tokens) / 4 < tokenCount)
        return false;
    const uint32_t constantCount = Word(blob + 16);
    names->clear();
    const uint8_t *words = nullptr;
    if (constantCount) {
        words = Rel(blob + 20, blob, end);
        const uint8_t *table = Rel(blob + 24, blob, end);
        if (!words || !table || uint64_t(end - words) / 4 < constantCount || uint64_t(end - table) / 4 < constantCount)
            return false;
        for (uint32_t i = 0; i < constantCount; ++i) {
            if (!(Word(words + 4 * i) >> 16))
                return false;
            // Name offsets count from their own table slot, not from the table's start. The search
            // for a terminator matters because ShaderCacheRegister later reads the name as a C
            // string.
            const uint8_t *name = Rel(table + 4 * i, blob, end);
            if (!name || !std::memchr(name, 0, size_t(end - name)))
                return false;
            names->push_back(reinterpret_cast<const char *>(name));
        }
    }
    // Words may sit unaligned in the data: the cache copies them.
    out->tokenCount = tokenCount;
    out->tokens = reinterpret_cast<const uint32_t *>(tokens);
    out->constantCount = constantCount;
    out->constants = reinterpret_cast<const uint32_t *>(words);
    // Taken after the loop, since adding names may move the vector's storage.
    out->names = names->data();
    return true;
}

ShaderCache *ShaderCacheCreate(IDxDevice *device) {
    auto *cache = new ShaderCache;
    cache->device = device;
    cache->tokens.reserve(64);
    return cache;
}

// Deletes what is left whatever its reference count, so no id or constant list from this cache may
// be used afterwards. Accepts null.
void ShaderCacheDestroy(ShaderCache *cache) {
    if (!cache)
        return;
    for (auto &entry : cache->entries)
        DestroyEntry(entry.second);
    for (ShaderData *d : cache->m_shaderData) {
        if (d) {
            DxSafeRelease(d->pixelShader);
            delete d;
        }
    }
    delete cache;
}

// Returns the id of an equal program already stored, with one more reference, or stores a new one.
// Either way the caller owes one ShaderCacheRelease. The blob is copied, so it may go away after
// the call.
uint32_t ShaderCacheRegister(ShaderCache *cache, const ShaderBlob &blob) {
    ASSERTMSG(blob.tokenCount, "shader && shader->tokenCount");
    auto *data = new ShaderData;
    data->tokens.resize(blob.tokenCount);
    std::memcpy(data->tokens.data(), blob.tokens, size_t(blob.tokenCount) * 4);
    data->constantWords.resize(blob.constantCount);
    // With no constants, blob.constants may be null, which memcpy must not be given.
    if (blob.constantCount)
        std::memcpy(data->constantWords.data(), blob.constants, size_t(blob.constantCount) * 4);
    for (uint32_t i = 0; i < blob.constantCount; ++i)
        data->names.emplace_back(blob.names[i]);
    // The upper half of the version token gives the kind: 0xFFFF0200 is pixel shader 2.0, while
    // 0xFFFE0101 is vertex shader 1.1.
    data->isPixelShader = (data->tokens[0] >> 16) == 0xFFFF;
    data->hash = ContentHash(*data);
    auto &table = data->isPixelShader ? cache->pixelData : cache->vertexData;
    auto range = table.equal_range(data->hash);
    for (auto it = range.first; it != range.second; ++it) {
        if (SameContent(*it->second, *data)) {
            delete data;
            data = it->second;
            ++data->refCount;
            return data->id;
        }
    }
    // Released ids are used again, so an id held after its release may come to name another
    // program. With three slots and none free, the new id is 3 and the table grows to four.
    if (!cache->freeIds.empty()) {
        data->id = cache->freeIds.back();
        cache->freeIds.pop_back();
    } else {
        data->id = uint32_t(cache->m_shaderData.size());
    }
    if (cache->m_shaderData.size() < size_t(data->id) + 1)
        cache->m_shaderData.resize(size_t(data->id) + 1, nullptr);
    cache->m_shaderData[data->id] = data;
    table.emplace(data->hash, data);
    ++data->refCount;
    return data->id;
}

// Drops one reference. The last one empties the slot, frees the id, ends the vertex entries and
// device shader made from the program, and deletes it.
void ShaderCacheRelease(ShaderCache *cache, uint32_t id) {
    ASSERTMSG(id < cache->m_shaderData.size(), "index < m_count");
    ShaderData *data = cache->m_shaderData[id];
    ASSERTMSG(data, "ptr");
    if (data->refCount == 1) {
        cache->m_shaderData[id] = nullptr;
        cache->freeIds.push_back(id);
        for (VsCacheEntry *entry : data->entries) {
            // The map is searched with the key stored inside the entry, so this has to come before
            // DestroyEntry deletes it.
            cache->entries.erase(entry->key);
            DestroyEntry(entry);
        }
        data->entries.clear();
    }
    const uint32_t prev = data->refCount--;
    ASSERTMSG(prev, "prevCount");
    if (prev == 1) {
        auto &table = data->isPixelShader ? cache->pixelData : cache->vertexData;
        auto range = table.equal_range(data->hash);
        // Looks for the exact pointer, because other programs with the same hash may sit in this
        // range and must stay.
        for (auto it = range.first; it != range.second; ++it) {
            if (it->second == data) {
                table.erase(it);
                break;
            }
        }
        DxSafeRelease(data->pixelShader);
        delete data;
    }
}

// May return null when the device refused the program; the constant list is set even then. The
// list belongs to the stored program and lasts until its final release.
IDxPixelShader *ShaderCacheGetPixelShader(ShaderCache *cache, uint32_t id, const std::vector<uint32_t> **constants) {
    ASSERTMSG(id < cache->m_shaderData.size(), "pixelShaderId < m_shaderData.Count()");
    ShaderData *data = cache->m_shaderData[id];
    ASSERTMSG(data && data->id == id, "ptr->id == pixelShaderId");
    ASSERTMSG(data->isPixelShader, "ptr->isPixelShader");
    // One attempt: a refused program stays refused, and its list is built once.
    if (!data->pixelTried) {
        data->pixelTried = true;
        if (DxFailed(cache->device->CreatePixelShader(data->tokens.data(), data->tokens.size(), &data->pixelShader))) {
            data->pixelShader = nullptr;
            LogMsgA(2, "Device refused pixel program %u.", id);
        }
        BuildConstantList(*data, &data->constantList);
    }
    *constants = &data->constantList;
    return data->pixelShader;
}

// Finds or makes the vertex shader for a stored program, or generates one when vertexShaderId is
// 0xFFFFFFFF. A null result is cached too, so a refused request isn't tried again on each draw.
IDxVertexShader *ShaderCacheGetVertexShader(ShaderCache *cache, const std::vector<uint32_t> **constants,
                                            uint32_t vertexShaderId, uint32_t key, uint32_t fvf,
                                            uint32_t texGenCount, const uint32_t *texGen, uint32_t paletteSize) {
    VsKey k;
    k.vertexShaderId = vertexShaderId;
    // A stored program runs the same code whatever the draw's key or vertex format, so these stay
    // out of its cache key and all its draws share one entry.
    if (vertexShaderId == 0xFFFFFFFFu) {
        ASSERTMSG(texGenCount < 8, "texGenCount < arrsize(key.texGen)");
        k.key = key;
        k.fvf = fvf;
        k.texGenCount = texGenCount;
        std::copy(texGen, texGen + texGenCount, k.texGen);
    }
    auto found = cache->entries.find(k);
    if (found != cache->entries.end()) {
        *constants = &found->second->constantList;
        return found->second->vertexShader;
    }
    auto *entry = new VsCacheEntry;
    entry->key = k;
    cache->entries.emplace(k, entry);
    *constants = &entry->constantList;
    if (vertexShaderId != 0xFFFFFFFFu) {
        ASSERTMSG(vertexShaderId < cache->m_shaderData.size(), "vertexShaderId < m_shaderData.Count()");
        ShaderData *data = cache->m_shaderData[vertexShaderId];
        ASSERTMSG(data, "data");
        ASSERTMSG(data->id == vertexShaderId, "data->id == vertexShaderId");
        ASSERTMSG(!data->isPixelShader, "!vsData->isPixelShader");
        // Lets ShaderCacheRelease find this entry when the program's last reference goes.
        data->entries.push_back(entry);
        BuildConstantList(*data, &entry->constantList);
        // Material data is checked before it gets here; a device that still
        // refuses it leaves the entry without a shader.
        if (DxFailed(cache->device->CreateVertexShader(data->tokens.data(), data->tokens.size(), &entry->vertexShader))) {
            entry->vertexShader = nullptr;
            LogMsgA(2, "Device refused vertex program %u.", vertexShaderId);
        }
        return entry->vertexShader;
    }
    // Only this copy of the key is simplified. The entry stays filed under the full key, so the
    // next equal draw gets the reduced shader at once.
    uint32_t reduced = key;
    for (;;) {
        const bool generated =
            VsGenerate(&cache->tokens, &entry->constantList, reduced, fvf, texGenCount, texGen, paletteSize);
        if (generated &&
            !DxFailed(cache->device->CreateVertexShader(cache->tokens.data(), cache->tokens.size(), &entry->vertexShader)))
            break;
        entry->vertexShader = nullptr;
        LogMsgA(2, "Failed to create vertex shader, reducing complexity.\n");
        // Point lights go first, then directional lights, then fog. With one of each and fog on,
        // the attempts are 1 directional and 1 point, 1 and 0, none with fog, and none without
        // fog; if that fails too, the loop ends with null and an empty list.
        const uint32_t points = VsKeyPointLightCount(reduced);
        const uint32_t dirs = VsKeyDirLightCount(reduced);
        const uint32_t lightBits =
            VS_KEY_DIR_LIGHT_MASK | VS_KEY_POINT_LIGHT_MASK | VS_KEY_DIR_LIGHT_EIGHT | VS_KEY_POINT_LIGHT_EIGHT;
        if (points) {
            // The old count bits are cleared before the new counts go in, otherwise both would
            // mix.
            reduced = (reduced & ~lightBits) | VsKeyFromLightCounts(dirs, points - 1);
        } else if (dirs) {
            reduced = (reduced & ~lightBits) | VsKeyFromLightCounts(dirs - 1, 0);
        } else if (((reduced & VS_KEY_HAZE_MASK) >> VS_KEY_HAZE_SHIFT) == VS_HAZE_NONE) {
            entry->constantList.clear();
            break;
        } else {
            // Sets the haze field to none, so the next failure takes the branch that gives up and
            // the loop can't run on.
            reduced = (reduced & ~0x7Fu & ~VS_KEY_HAZE_MASK) | VS_HAZE_NONE << VS_KEY_HAZE_SHIFT;
        }
        // The failed attempt may have left tokens and constants behind; the retry starts empty.
        cache->tokens.clear();
        entry->constantList.clear();
    }
    return entry->vertexShader;
}

// Counts distinct stored programs, not references to them; generated vertex shaders have no slot
// here.
uint32_t ShaderCacheLiveCount(const ShaderCache *cache) {
    uint32_t n = 0;
    for (const ShaderData *d : cache->m_shaderData)
        n += d != nullptr;
    return n;
}

uint32_t DxShaderVertexKey(const DxContext *context, uint32_t drawFlags, uint32_t variant, uint32_t dirLights,
                           uint32_t pointLights) {
    if (drawFlags & DX_DRAW_VARIANT)
        variant |= 0x8;
    // Haze counts just when fog is enabled and the draw doesn't forbid it; with fog off,
    // hazeEnabled has no effect.
    const uint32_t fogMode = (!context->fogEnabled || (drawFlags & DX_DRAW_NO_FOG)) ? VS_HAZE_NONE
                             : context->hazeEnabled                                 ? VS_HAZE_HAZE
                                                                                    : VS_HAZE_FOG;
    // The five variant bits land in bits 8 to 12: variant 0x13 with the draw's 0x8 becomes 0x1B,
    // which adds 0x1B00 to the key.
    return VsKeyFromLightCounts(dirLights, pointLights) | fogMode << VS_KEY_HAZE_SHIFT | (variant & 0x1F) << 8;
}

// Binds the vertex shader for one pass and returns its constant list as id and word pairs for the
// caller. Returns null when no shader could be made, and the device then keeps the one it had.
const std::vector<uint32_t> *DxShaderCacheBindVertex(DxContext *context, DxShader *shader, uint32_t pass, uint32_t fvf,
                                                     uint32_t drawFlags, uint32_t dirLights, uint32_t pointLights) {
    if (!context->shaderCache)
        context->shaderCache = ShaderCacheCreate(context->device);
    // Stays -1 when the pass has no stored program; the cast below turns it into the 0xFFFFFFFF
    // that asks for a generated shader.
    int32_t vertexProgram = -1;
    uint32_t variant = 0, texGenCount = 0;
    const uint32_t *texGen = nullptr;
    shader->VertexInputs(pass, &vertexProgram, &variant, &texGenCount, &texGen);
    const uint32_t key = DxShaderVertexKey(context, drawFlags, variant, dirLights, pointLights);
    const std::vector<uint32_t> *constants = nullptr;
    IDxVertexShader *vs = ShaderCacheGetVertexShader(context->shaderCache, &constants, uint32_t(vertexProgram), key,
                                                     fvf, std::min(texGenCount, VS_TEXGEN_MAX), texGen,
                                                     context->maxBoneMatrices);
    if (!vs)
        return nullptr;
    // Compares device objects, so passes or draws that lead to the same cached shader cost one
    // SetVertexShader call.
    if (vs != context->currentVertexShader) {
        context->currentVertexShader = vs;
        DX_CHECK(context->device->SetVertexShader(vs));
    }
    return constants;
}

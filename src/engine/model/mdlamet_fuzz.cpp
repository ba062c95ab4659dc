// Fuzz target over the effect file loader: a file the checks accept must
// convert and answer every lookup without reading outside its buffer.
#include "engine/model/mdlamet.h"
#include "engine/model/mdlametwrite.h"
#include "fuzz/fuzzseed.h"

#include <cstring>

// Supplies one well-formed file for each table kind, file ids and paths, so both layouts are
// reached from the start.
void FuzzSeeds(std::vector<FuzzInput> *seeds) {
    AmetwFile ids;
    ids.materialIds = {100, 200};
    ids.textureIds = {900};
    ids.colors = {0xFF00FF00};
    ids.constNames = {"glowColor", "pulse"};
    ids.constValues = {{1, 2, 3, 4}};
    AmetwEffect a;
    a.id = 3;
    a.flags = 1;
    a.layers = {{1, 0, 0, 0xA, -3}, {13, 1, 0, 0x5, 1}};
    AmetwBinary b;
    b.fileId = 300;
    b.texTypes = {1, 2};
    // Index 3 lies beyond the single texture, but its type is 2, the model's own layer, so it is
    // not looked up in the texture table.
    b.texIndexes = {0, 3};
    b.constNames = {0, 1};
    b.constTypes = {3, 4};
    // The 2 belongs to an animated constant and does not index the constant values; the fixed
    // constant uses value 0.
    b.valueIndexes = {0, 2};
    a.binary = {AmetwBinary(), b};
    AmetwEffect c;
    c.id = 0x0305;
    c.flags = 2;
    c.layers = {{12, 2, 0, 0x3, -1}};
    ids.effects = {a, c};
    seeds->push_back(AmetwWrite(ids));

    AmetwFile paths;
    paths.flags = 0;
    paths.materialNames = {u"fx\\a.amat", u"fx\\glow.amat"};
    paths.texturePaths = {u"fx\\spark.dds"};
    paths.constNames = {"c"};
    paths.constValues = {{0, 0, 0, 0}};
    AmetwEffect p;
    p.id = 2;
    p.layers = {{2, 1, 0, 0x9, 0}};
    AmetwBinary pb;
    pb.path = u"fx\\glow2.amat";
    pb.texTypes = {1};
    pb.texIndexes = {0};
    pb.constNames = {0};
    pb.constTypes = {3};
    pb.valueIndexes = {0};
    // One entry for two material keys: the writer adds an empty entry for key 1.
    p.binary = {pb};
    paths.effects = {p};
    seeds->push_back(AmetwWrite(paths));
}

namespace {

// Volatile, so the compiler has to keep the reads whose results end up here.
volatile uint32_t s_sink;

// Reads every byte of the range, so a memory checker notices when part of it lies outside the
// buffer.
void Touch(const void *p, size_t bytes) {
    const auto *b = static_cast<const uint8_t *>(p);
    uint32_t sum = 0;
    for (size_t i = 0; i < bytes; ++i)
        sum += b[i];
    s_sink = s_sink + sum;
}

// Looks for the terminator first; a path without one would run off the buffer in this loop.
void TouchWide(const char16_t *s) {
    size_t n = 0;
    while (s[n])
        ++n;
    Touch(s, 2 * n);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 1 << 20)
        return 0;
    // AmetConvert writes in place and the input is const, so the work is done on a copy that
    // outlives the header pointer.
    std::vector<uint8_t> buffer(data, data + size);
    const AmetHeader *h = nullptr;
    if (!AmetAccept(buffer, &h))
        return 0;
    // Converting first means the types and indexes followed below are the ones left after the
    // rewrite, even where arrays in the file overlap.
    AmetConvert(h);
    const bool ids = AmetFlags(h) & AMET_FLAG_FILE_IDS;
    const uint32_t effects = AmetEffectCount(h), keys = AmetMaterialKeyCount(h);
    for (uint32_t e = 0; e < effects; ++e) {
        AmetLayered l = AmetGetLayered(h, e);
        for (uint32_t i = 0; i < l.layerCount; ++i) {
            Touch(&l.texOps[i], 4);
            Touch(&l.layerFlags[i], 4);
            Touch(&l.coordSources[i], 4);
            if (l.texTypes[i] == AMET_TEX_COLOR)
                s_sink = AmetColor(h, l.texIndexes[i]);
            else if (l.texTypes[i] == AMET_TEX_TABLE)
                s_sink = ids ? AmetTextureFileId(h, l.texIndexes[i]) : AmetTexturePath(h, l.texIndexes[i])[0];
        }
        for (uint32_t k = 0; k < keys; ++k) {
            AmetBinaryEntry b = AmetDecodeBinaryEntry(h, AmetBinaryEntryAt(h, e, k));
            if (!ids)
                TouchWide(b.path);
            // Only a table texture's index may be followed; for the model's own layer the index
            // word itself is read and nothing behind it.
            for (uint32_t t = 0; t < b.texCount; ++t)
                if (b.texTypes[t] == AMET_TEX_TABLE)
                    s_sink = ids ? AmetTextureFileId(h, b.texIndexes[t]) : AmetTexturePath(h, b.texIndexes[t])[0];
                else
                    Touch(&b.texIndexes[t], 4);
            for (uint32_t q = 0; q < b.constCount; ++q) {
                const char *name = AmetConstName(h, b.constNames[q]);
                Touch(name, strlen(name));
                // A fixed constant's index leads to four 32-bit values, hence 16 bytes; otherwise
                // just the index word is read.
                if (b.constTypes[q] == AMET_CONST_FIXED)
                    Touch(AmetConstValue(h, b.valueIndexes[q]), 16);
                else
                    Touch(&b.valueIndexes[q], 4);
            }
        }
        s_sink = uint32_t(AmetFindEffect(h, e * 7919u));
    }
    // Both lookups run whatever the table kind, so the one that does not fit the file is exercised
    // too. The cap of 64 bounds the time spent on files with many keys.
    for (uint32_t k = 0; k < keys && k < 64; ++k) {
        s_sink = uint32_t(AmetFindMaterialId(h, k * 100));
        s_sink = uint32_t(AmetFindMaterialName(h, u"fx\\glow.amat"));
    }
    // Walks the whole table, including textures that no layer or entry refers to.
    for (uint32_t t = 0; t < AmetTextureCount(h); ++t) {
        if (ids)
            s_sink = AmetTextureFileId(h, t);
        else
            TouchWide(AmetTexturePath(h, t));
    }
    for (uint32_t c = 0; c < AmetColorCount(h); ++c)
        s_sink = AmetColor(h, c);
    return 0;
}

// Temporary: the bit reader, the height decoder and the texturing state's
// setters until their own code lands. Weak, so that the real ones win. The
// height "decoder" reads raw f32 samples as the temporary test encoder
// writes them.
#include "engine/map/terrain/trncodec.h"
#include "engine/map/terrain/trnint.h"

#include <cmath>
#include <cstring>

__attribute__((weak)) void TrnBitReaderInit(TrnBitReader *reader, const uint8_t *bytes, uint32_t length) {
    *reader = TrnBitReader{};
    reader->cursor = bytes;
    reader->start = bytes;
    reader->end = bytes + length;
}

// Takes bits from the highest of each byte down. From the byte 10110100, a read of 3 gives 101,
// which is 5, and a read of 5 more gives 10100, which is 20.
__attribute__((weak)) uint32_t TrnBitReaderRead(TrnBitReader *reader, uint32_t bitCount) {
    // bitsLeft doubles as the bit position here.
    uint32_t value = 0;
    for (uint32_t i = 0; i < bitCount; ++i) {
        const uint32_t pos = reader->bitsLeft++;
        const uint8_t *byte = reader->start + pos / 8;
        // Past the end the bits read as 0 while the position still moves on, so a short input
        // gives no error.
        const uint32_t bit = byte < reader->end ? (*byte >> (7 - pos % 8)) & 1 : 0;
        value = value << 1 | bit;
    }
    return value;
}

__attribute__((weak)) bool TrnHeightDecode(const uint32_t dims[2], const uint8_t **cursor, const uint8_t *end,
                                           TArray<uint8_t> *out) {
    // Widened before multiplying: in 32 bits 65536 by 65536 would wrap to 0 and pass the length
    // check. Four bytes a sample make a 2 by 3 grid 24 bytes.
    const uint64_t bytes = uint64_t(dims[0]) * dims[1] * 4;
    // On a short input both the cursor and the output stay as they were.
    if (uint64_t(end - *cursor) < bytes)
        return false;
    out->AddRange(*cursor, uint32_t(bytes));
    *cursor += bytes;
    return true;
}

__attribute__((weak)) void TrnTexInit(TrnTex *tex) {
    tex->quality = uint32_t(TerrainPrefGet(TERRAIN_PREF_TEX_QUALITY));
    tex->ambient = TRN_DEFAULT_AMBIENT;
    tex->diffuse = TRN_DEFAULT_DIFFUSE;
    tex->sunAngle = TRN_DEFAULT_SUN_ANGLE;
    // The direction is derived from the angle, in radians, so the two must change together, as
    // they do in TrnTexSetSunAngle.
    tex->lightDir[0] = std::cos(tex->sunAngle);
    tex->lightDir[2] = std::sin(tex->sunAngle);
}

__attribute__((weak)) void TrnTexDestroy(TrnTex *tex) {
    tex->tileColors.Free();
    tex->textureNames.Free();
}

__attribute__((weak)) void TrnTexSetAmbient(CTerrain *terrain, float ambient) {
    terrain->tex.ambient = ambient;
}

__attribute__((weak)) void TrnTexSetDiffuse(CTerrain *terrain, float diffuse) {
    terrain->tex.diffuse = diffuse;
}

__attribute__((weak)) void TrnTexSetSunAngle(CTerrain *terrain, float angle) {
    terrain->tex.sunAngle = angle;
    terrain->tex.lightDir[0] = std::cos(angle);
    terrain->tex.lightDir[2] = std::sin(angle);
}

__attribute__((weak)) void TrnTexSetShadowColor565(CTerrain *terrain, uint16_t colour) {
    // Repeats the 16-bit colour in both halves of the word: 0x1234 becomes 0x12341234.
    terrain->tex.shadowColor = uint32_t(colour) * 0x10001u;
}

__attribute__((weak)) void TrnTexSetShadowColor(CTerrain *terrain, const uint8_t bgr[3]) {
    terrain->tex.shadowColor = uint32_t(bgr[0] | bgr[1] | bgr[2]) * 0x10001u;
}

__attribute__((weak)) void TrnTexSetMaterialVariant(CTerrain *terrain, uint32_t variant) {
    terrain->tex.materialVariant = variant;
}

__attribute__((weak)) void TrnTexSetQuality(TrnTex *tex, uint32_t quality) {
    tex->quality = quality;
}

// The string argument is ignored.
__attribute__((weak)) void TrnTexSetShininess(CTerrain *terrain, const char16_t *, float strength, float scale,
                                              float normalScale, float height) {
    terrain->tex.shinyStrength = strength;
    terrain->tex.shinyScale = scale;
    terrain->tex.normalScale = normalScale;
    terrain->tex.shinyHeight = height;
}

// Expects count zero-terminated names back to back and copies them with their terminators: "a" and
// "bc" add 5 characters, and an empty name adds just its terminator. The names must not lie in
// textureNames itself, which is cleared first.
__attribute__((weak)) void TrnTexSetTextures(CTerrain *terrain, uint32_t count, const char16_t *names) {
    TrnTex &tex = terrain->tex;
    tex.textureNames.Clear();
    tex.textureCount = count;
    for (uint32_t i = 0; i < count; ++i) {
        do
            tex.textureNames.Add(*names);
        while (*names++);
    }
}

// Ignores the middle array and takes the low 8 bits of each height's whole part: 300.7 gives 300,
// stored as 44. The step through int32_t is needed because converting an out-of-range float
// straight to uint8_t is undefined.
__attribute__((weak)) void TrnIntensityBuild(const uint32_t dims[2], const float *, const float *heights,
                                             TArray<uint8_t> *out) {
    const uint32_t n = dims[0] * dims[1];
    for (uint32_t i = 0; i < n; ++i)
        out->Add(uint8_t(int32_t(heights[i])));
}

__attribute__((weak)) uint8_t TrnIntensityDefault(const TrnTex *tex) {
    const float light = tex->ambient + tex->diffuse * std::sin(tex->sunAngle);
    // The cap at 1 keeps bright settings from wrapping past 255. Ambient 0.25 and diffuse 0.5 with
    // a sine of 1 make 0.75, which rounds to 191.
    return uint8_t(std::lround(255.0f * (light < 1.0f ? light : 1.0f)));
}

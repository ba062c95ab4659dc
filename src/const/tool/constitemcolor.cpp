/*
 * Turns packed colour words into five-float colour shifts. ConstItemColorUnpack picks one of two
 * readings by ITEM_FLAG_DYED: four-bit dye numbers, looked up by material and mixed by
 * ConstItemColorMixDyes, or five bit fields scaled through s_fields. Single and mixed dye records
 * both end in ConstItemColorRecordToShift, so one formula sets their scale. The tables are
 * compile-time constants, so lookups need no set-up call.
 */
#include "const/tool/constitemcolor.h"

#include <cmath>

#include "base/os/exe/errdump/ederror.h"
#include "base/services/color.h"

namespace {
constexpr float PI = 3.14159265f;

// ---- Data: the colour x material records and the colour names are a
// placeholder set until the game's item data replaces them. Colour 0 is the
// identity in every material; colours 1-13 step round the hue circle, and
// the material shades lightness a little.
constexpr ConstColorRecord Record(uint32_t color, uint32_t material) {
    if (!color)
        return {{128, 64, 0, 64, 128}};
    // The hue byte peaks at 13 * 19 = 247; a colour number of 14 would give 266 and wrap in the
    // cast. Only material % 10 counts, so materials ten apart share a record.
    return {{128, 64, uint8_t(color * 19), uint8_t(40 + color * 2), uint8_t(100 + (material % 10) * 4)}};
}

struct ColorTable {
    ConstColorRecord records[ITEM_COLORS][ITEM_MATERIALS];
};

constexpr ColorTable BuildColors() {
    ColorTable t{};
    for (uint32_t c = 0; c < ITEM_COLORS; ++c)
        for (uint32_t m = 0; m < ITEM_MATERIALS; ++m)
            t.records[c][m] = Record(c, m);
    return t;
}

constexpr ColorTable s_colors = BuildColors();
constexpr uint32_t s_colorName[ITEM_COLORS] = {94000, 94001, 94002, 94003, 94004, 94005, 94006,
                                               94007, 94008, 94009, 94010, 94011, 94012, 94013};
constexpr uint32_t s_creationChoice[ITEM_COLOR_CREATION_CHOICES] = {9, 2, 3, 4, 5, 6, 7, 8};

// ---- Packed appearance colours: five fields mapped onto [min, max].
struct Field {
    uint32_t shift;
    uint32_t width;
    float min;
    float max;
    float step;
};

constexpr Field MakeField(uint32_t shift, uint32_t width, float min, float max) {
    // Dividing by the largest field value makes all-zero bits give min and all-one bits give max:
    // two bits over 0.5 to 1.25 step by 0.25.
    return {shift, width, min, max, (max - min) / float((1u << width) - 1)};
}

// Index = shift value; the steps are worked out once, at compile time.
constexpr Field s_fields[5] = {
    MakeField(14, 2, -0.25f, 0.0f), MakeField(12, 2, 0.5f, 1.25f), MakeField(7, 5, 0.0f, 6.283185f),
    MakeField(2, 5, 0.0f, 2.214f),  MakeField(0, 2, 1.0f, 1.3f),
};

constexpr uint32_t MAX_DYES = 4;
constexpr uint32_t MATERIAL_FALLBACK = 1;

uint8_t ClampByte(float v) {
    long r = std::lround(v);
    return uint8_t(r < 0 ? 0 : r > 255 ? 255 : r);
}

void IdentityShift(ConstColorShift *shift) {
    *shift = {{0.0f, 1.0f, 0.0f, 1.0f, 1.0f}};
}
}  // namespace

const ConstColorRecord &ConstItemGetColorRecord(uint32_t color, uint32_t material) {
    ASSERTMSG(color < ITEM_COLORS, "color < ITEM_COLORS");
    ASSERTMSG(material < ITEM_MATERIALS, "material < ITEM_MATERIALS");
    return s_colors.records[color][material];
}

uint32_t ConstItemGetColorNameId(uint32_t color) {
    ASSERTMSG(color < ITEM_COLORS, "color < ITEM_COLORS");
    return s_colorName[color];
}

uint32_t ConstItemColorGetCreationChoice(uint32_t index) {
    return index < ITEM_COLOR_CREATION_CHOICES ? s_creationChoice[index] : 0;
}

// Bytes 1 and 3 reach 1.0 at 64 and byte 4 at 128, while byte 0 is centred on 128, which is how
// the identity record becomes {0, 1, 0, 1, 1}.
void ConstItemColorRecordToShift(const ConstColorRecord &record, ConstColorShift *shift) {
    shift->s[0] = (float(record.b[0]) - 128.0f) / 255.0f;
    shift->s[1] = float(record.b[1]) * 4.0f / 256.0f;
    shift->s[2] = float(record.b[2]) * 2.0f * PI / 256.0f;
    shift->s[3] = float(record.b[3]) * 4.0f / 256.0f;
    shift->s[4] = float(record.b[4]) * 2.0f / 256.0f;
}

// Saturation is full from byte 64 upward, and lightness is squeezed into 0.25 to 0.75, so mixing
// starts from mid-range colours.
void ConstItemColorRecordToRgb(const ConstColorRecord &record, uint8_t rgb[3]) {
    float saturation = float(record.b[3]) / 64.0f;
    float red, green, blue;
    ColorHslToRgb(float(record.b[2]) / 255.0f, saturation < 1.0f ? saturation : 1.0f,
                  float(record.b[4]) / 510.0f + 0.25f, &red, &green, &blue);
    rgb[0] = ClampByte(red * 255.0f);
    rgb[1] = ClampByte(green * 255.0f);
    rgb[2] = ClampByte(blue * 255.0f);
}

// Compares the packed word, not the resulting shift: a dyed 0xE unpacks to the identity shift but
// returns false here.
bool ConstItemColorIsIdentity(uint32_t packed, uint32_t itemFlags) {
    return packed == ((itemFlags & ITEM_FLAG_DYED) ? ITEM_COLOR_IDENTITY : ITEM_COLOR_APPEARANCE_IDENTITY);
}

void ConstItemColorUnpack(uint32_t packed, uint32_t itemFlags, uint32_t material, ConstColorShift *shift) {
    ASSERTMSG(shift, "shift");
    if (itemFlags & ITEM_FLAG_DYED) {
        // An item with the dye flag and no dye shows its own colours.
        if (packed == ITEM_COLOR_IDENTITY)
            IdentityShift(shift);
        else
            ConstItemColorMixDyes(packed, material, shift);
        return;
    }
    for (uint32_t i = 0; i < 5; ++i) {
        const Field &f = s_fields[i];
        // For 57400 the fields read 3, 2, 0, 14 and 0, giving 0, 1.0, 0, about 0.9999 and 1.0.
        // Bits above 15 are ignored.
        uint32_t value = (packed >> f.shift) & ((1u << f.width) - 1);
        shift->s[i] = f.min + float(value) * f.step;
    }
}

void ConstItemColorMixDyes(uint32_t packed, uint32_t material, ConstColorShift *shift) {
    ASSERTMSG(packed != ITEM_COLOR_IDENTITY, "packed != ITEM_COLOR_IDENTITY");
    ASSERTMSG(shift, "shift");
    if (material >= ITEM_MATERIALS)
        material = MATERIAL_FALLBACK;
    if (packed < 16) {
        // Dyes 14 and 15 do not exist: an item naming one alone keeps its colours.
        if (packed >= ITEM_COLORS)
            IdentityShift(shift);
        else
            ConstItemColorRecordToShift(ConstItemGetColorRecord(packed, material), shift);
        return;
    }

    uint8_t colors[MAX_DYES][3];
    uint32_t colorCount = 0;
    uint32_t sum0 = 0, sum1 = 0;
    // Walks the nibbles from the lowest up. An empty or unknown nibble is skipped without ending
    // the walk, so 0x501 still mixes dyes 1 and 5.
    for (uint32_t rest = packed; rest; rest >>= 4) {
        uint32_t dye = rest & 0xF;
        if (!dye || dye >= ITEM_COLORS)
            continue;
        // Packed words come from the server: dyes past the fourth are dropped
        // rather than trusted.
        if (colorCount == MAX_DYES)
            break;
        const ConstColorRecord &record = ConstItemGetColorRecord(dye, material);
        sum0 += record.b[0];
        sum1 += record.b[1];
        ConstItemColorRecordToRgb(record, colors[colorCount++]);
    }
    // Words such as 0xFE hold no known dye; leaving here also keeps the divisions by colorCount
    // below from dividing by zero.
    if (!colorCount) {
        IdentityShift(shift);
        return;
    }

    uint8_t average[3];
    ColorAverageRgb(colorCount, &colors[0][0], average);
    float hue, saturation, lightness;
    ColorRgbToHsl(float(average[0]) / 255.0f, float(average[1]) / 255.0f, float(average[2]) / 255.0f, &hue,
                  &saturation, &lightness);
    // Byte 1 gains 10 on every mix, even of one dye: an average of 64 becomes 74, a shift of
    // 1.15625. The sum can pass 255, hence the cap before the cast.
    uint32_t b1 = 10 + sum1 / colorCount;
    ConstColorRecord mixed = {{uint8_t(sum0 / colorCount), uint8_t(b1 > 255 ? 255 : b1), ClampByte(hue * 255.0f),
                               ClampByte((saturation + 0.1f) * 255.0f * 0.25f), ClampByte(lightness * 255.0f)}};
    ConstItemColorRecordToShift(mixed, shift);
}

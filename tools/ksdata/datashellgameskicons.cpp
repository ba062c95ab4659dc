// Skill icons of the built-in skill table: one 64 x 64 picture per row, a
// glyph by the skill's type (blade, bolt, shield, star, leaf, flame) on a
// ground of its profession's colour, lit from the top left.
#include <cmath>
#include <iterator>
#include <vector>

#include "const/constids.h"
#include "const/constskill.h"
#include "ksdata/dataart.h"
#include "ksdata/datashell.h"

namespace {

// Turns the skill table into a list of icon pictures and paints one when its file id is asked for.
// Icons collects the file ids once, and both public functions share that list. For a picture, Draw
// looks the skill up again by file id, takes the ground from its profession and the glyph from its
// type, then paints from back to front.
constexpr uint32_t SIDE = 64;

// Ground colours by profession (0: common skills).
constexpr uint32_t PROFESSION_COLOURS[] = {0xFF707070, 0xFFB04A2A, 0xFF3A8A3A, 0xFF6A4AA0, 0xFF2A5AA8,
                                           0xFF2A8AA0, 0xFFA83A6A, 0xFFA08A2A, 0xFF8A5A2A, 0xFF4A7A8A,
                                           0xFF5A5A8A};

// Scales the three colour channels by k, cuts off the fraction and keeps the alpha. For k = 2.2,
// 0xFFB04A2A gives 0xFFFFA25C: 176 is capped at 255, 74 becomes 162 and 42 becomes 92. k must not
// be negative, as a negative float has no defined conversion to uint32_t.
uint32_t Shade(uint32_t argb, float k) {
    uint32_t out = argb & 0xFF000000;
    for (uint32_t shift = 0; shift < 24; shift += 8) {
        // Without the cap a bright channel would spill into the bits of the next one.
        const float v = std::fmin(255.0f, float((argb >> shift) & 255) * k);
        out |= uint32_t(v) << shift;
    }
    return out;
}

// The values must stay 0 to 5 without gaps, because GlyphOf also makes a glyph from id % 6.
enum : uint32_t { GLYPH_BLADE, GLYPH_BOLT, GLYPH_SHIELD, GLYPH_STAR, GLYPH_LEAF, GLYPH_FLAME };

uint32_t GlyphOf(const ConstSkill &s) {
    switch (s.type) {
    case 14:
        return GLYPH_BLADE;
    case 10:
        return s.id % 2 ? GLYPH_BOLT : GLYPH_FLAME;
    case 6:
        return GLYPH_SHIELD;
    case 22:
        return GLYPH_STAR;
    case 3:
        return GLYPH_LEAF;
    default:
        // Types without a glyph of their own spread over all six by id: id 8 gives 2, the shield.
        return s.id % 6;
    }
}

// Shapes go down dark first, then smaller and light on top, which leaves a dark rim. The
// coordinates are fixed for a 64 x 64 picture and do not follow SIDE.
void Glyph(DataImage *image, uint32_t glyph, uint32_t light, uint32_t dark) {
    switch (glyph) {
    case GLYPH_BLADE:
        DataImageLine(image, 16, 48, 46, 18, 6, dark);
        DataImageLine(image, 17, 47, 45, 19, 3, light);
        DataImageTriangle(image, 42, 14, 50, 14, 50, 22, light);
        DataImageLine(image, 14, 38, 26, 50, 4, 0xFF6A4A20);  // cross guard
        DataImageLine(image, 10, 54, 18, 46, 4, 0xFF3A2410);  // grip
        break;
    case GLYPH_BOLT:
        DataImageTriangle(image, 36, 6, 18, 36, 32, 34, dark);
        DataImageTriangle(image, 30, 30, 46, 28, 26, 58, dark);
        DataImageTriangle(image, 35, 9, 21, 34, 31, 32, light);
        DataImageTriangle(image, 31, 31, 43, 30, 28, 53, light);
        break;
    case GLYPH_SHIELD:
        DataImageDisc(image, 32, 28, 18, dark);
        DataImageTriangle(image, 14, 30, 50, 30, 32, 56, dark);
        DataImageDisc(image, 32, 28, 15, light);
        DataImageTriangle(image, 17, 30, 47, 30, 32, 52, light);
        DataImageLine(image, 32, 14, 32, 50, 3, dark);
        break;
    case GLYPH_STAR:
        for (int i = 0; i < 5; ++i) {
            // a points at a tip, 72 degrees on per step, and b at the notch 36 degrees after it.
            // For i = 0 the tip lies at (32, 8). The second triangle takes the notch before the
            // tip, 0.63 being about the same 36 degrees in radians.
            const float a = 6.2831853f * float(i) / 5 - 1.5707963f, b = a + 6.2831853f / 10;
            DataImageTriangle(image, 32, 32, 32 + 24 * std::cos(a), 32 + 24 * std::sin(a), 32 + 9 * std::cos(b),
                              32 + 9 * std::sin(b), light);
            DataImageTriangle(image, 32, 32, 32 + 24 * std::cos(a), 32 + 24 * std::sin(a), 32 + 9 * std::cos(a - 0.63f),
                              32 + 9 * std::sin(a - 0.63f), light);
        }
        DataImageDisc(image, 32, 32, 5, dark);
        break;
    case GLYPH_LEAF:
        DataImageDisc(image, 28, 30, 14, dark);
        DataImageDisc(image, 36, 34, 14, dark);
        // Both dark discs come before both light ones, so no dark edge crosses the middle of the
        // leaf.
        DataImageDisc(image, 28, 30, 12, light);
        DataImageDisc(image, 36, 34, 12, light);
        DataImageLine(image, 16, 50, 46, 18, 2, dark);
        break;
    default:
        DataImageDisc(image, 32, 42, 14, dark);
        DataImageTriangle(image, 18, 42, 46, 42, 32, 8, dark);
        DataImageDisc(image, 32, 43, 11, light);
        DataImageTriangle(image, 22, 42, 42, 42, 34, 14, light);
        DataImageDisc(image, 32, 46, 6, 0xFFFFF0C0);
        break;
    }
}

const std::vector<DataArt> &Icons() {
    // Built on the first call and unchanged afterwards, so pointers into it stay good. Skills
    // whose icon file id is 0 are left out.
    static const std::vector<DataArt> s_list = [] {
        std::vector<DataArt> list;
        for (uint32_t id = 0; id < SKILLS; ++id)
            if (const uint32_t file = ConstSkillGet(id).iconFileId)
                list.push_back({file, SIDE, SIDE});
        return list;
    }();
    return s_list;
}

// If several skills share an icon, the one with the lowest id decides the picture. An id no skill
// has falls back to skill 0.
const ConstSkill &SkillOf(uint32_t fileId) {
    for (uint32_t id = 0; id < SKILLS; ++id)
        if (ConstSkillGet(id).iconFileId == fileId)
            return ConstSkillGet(id);
    return ConstSkillGet(0);
}

void Draw(uint32_t fileId, DataImage *image) {
    const ConstSkill &s = SkillOf(fileId);
    // The remainder keeps the index inside the eleven colours; a profession 11 would get the
    // common ground.
    const uint32_t ground = PROFESSION_COLOURS[s.profession % std::size(PROFESSION_COLOURS)];
    DataImageGradient(image, 0, 0, SIDE, SIDE, Shade(ground, 1.3f), Shade(ground, 0.35f));
    // A glow behind the glyph, off the middle towards the light.
    DataImageDisc(image, 28, 26, 22, Shade(ground, 1.6f) & 0x60FFFFFF);
    Glyph(image, GlyphOf(s), Shade(ground, 2.2f) | 0xFF000000, Shade(ground, 0.2f));
    // The frame comes after the glyph so that nothing covers the border; the thin light line then
    // sits just inside its two pixels.
    DataImageFrame(image, 0, 0, SIDE, SIDE, 2, 0xFF100C08);
    DataImageFillRect(image, 2, 2, SIDE - 4, 1, 0x60FFFFFF);
}

}  // namespace

const DataArt *DataShellGameSkillIconArtList(uint32_t *count) {
    *count = uint32_t(Icons().size());
    return Icons().data();
}

bool DataShellGameSkillIconArtImage(uint32_t fileId, DataImage *image) {
    return DataShellDrawListed(Icons().data(), uint32_t(Icons().size()), fileId, image, Draw);
}

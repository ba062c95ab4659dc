// Damage and healing numbers over agents, drawn as glyph quads of a number
// texture with a skill icon beside them or a label below; they move as
// model floaters.
#pragma once
#include <cstdint>

#include "ui/game/agenttext/atmodelfloat.h"

HANDLE_DECLARE(HGrMaterial);

// The number notification's record.
struct AtModelNumberCreate {
    uint32_t agent;
    uint32_t kind;
    const char16_t *label;  // coded, for label mode 2
    uint32_t unused3;
    uint32_t labelStyle;
    uint32_t unused5;
    uint32_t skill;
    uint32_t labelMode;
    uint32_t source;
    int32_t value;
};

// Glyphs 0-9 the digits, then minus and plus, in 4 x 4 cells of a texture.
inline constexpr uint32_t FLOATER_CHARACTERS = 12;
inline constexpr uint8_t AT_GLYPH_MINUS = 10;
inline constexpr uint8_t AT_GLYPH_PLUS = 11;
// A sign and the ten digits of the largest 32-bit magnitude.
inline constexpr uint32_t AT_NUMBER_MAX_GLYPHS = 11;
inline constexpr float AT_GLYPH_ADVANCE = 16;
inline constexpr float AT_GLYPH_SIZE = 32;
inline constexpr float AT_NUMBER_HEIGHT = 52;
inline constexpr float AT_NUMBER_ICON_GAP = 10;
inline constexpr float AT_NUMBER_ICON_WIDTH = 42;
inline constexpr uint32_t AT_NUMBER_MATERIALS = 5;
// The number textures, one per material, archive file ids.
inline constexpr uint32_t AT_NUMBER_TEXTURE_FILES[AT_NUMBER_MATERIALS] = {316001, 316002, 316003, 316004,
                                                                          316005};
inline constexpr uint32_t AT_NUMBER_LABEL_ICON = 1;
inline constexpr uint32_t AT_NUMBER_LABEL_TEXT = 2;
inline constexpr int32_t AT_NUMBER_CHILD_LABEL = 2;
inline constexpr uint32_t AT_NUMBER_LABEL_FRIEND = 0xFFFFFF00;
inline constexpr uint32_t AT_NUMBER_LABEL_FOE = 0xFFFF8080;
// Allegiance of a source whose numbers read as a foe's.
inline constexpr uint32_t AT_ALLEGIANCE_FOE = 3;

struct AtGlyphRect {
    float left, top, right, bottom;
};

class AtModelNumber : public AtModelFloat {
public:
    explicit AtModelNumber(FrameId frame);
    ~AtModelNumber() override;
    void Create(const void *record) override;
    void BuildModel();
    float ModelCentreX() const override;

    uint32_t m_skill = 0;
    uint32_t m_skillImage = ~0u;
    uint32_t m_labelMode = 0;
    uint32_t m_glyphCount = 0;
    uint32_t m_material = 0;
};

// The glyphs of a number, first to last; answers their count. Every digit
// of |value| shows, taken in 64 bits.
uint32_t AtModelNumberGetGlyphs(int32_t value, uint8_t glyphs[AT_NUMBER_MAX_GLYPHS]);
const AtGlyphRect &AtModelNumberGetGlyphRect(uint32_t glyph);
// Which of the number materials a number of a kind and value uses.
uint32_t AtModelNumberChooseMaterial(uint32_t kind, int32_t value, uint32_t source);
// The material of an index (null before set-up), for tests.
HGrMaterial AtModelNumberGetMaterial(uint32_t index);

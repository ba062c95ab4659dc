// The small health bar drawn above a hovered, targeted or hurt character,
// turned towards the camera, and the bobbing pointer above the current
// target. Every character view owns one bar record; the bar's material and
// the pointer model are shared and made at the character module's start.
#pragma once
#include <cstdint>

#include "base/rtl/rtlhandle.h"
#include "base/rtl/rtlmath.h"

HANDLE_DECLARE(HGrDynaset);
HANDLE_DECLARE(HGrModel);
HANDLE_DECLARE(HGrMaterial);
template <class T>
class TArray;
class CCharView;

// Geometry: four quads over a dynamic set of 16 vertices (position and two
// texture sets) and 24 indices.
inline constexpr uint32_t CHAR_BAR_FVF = 769;
inline constexpr uint32_t CHAR_BAR_QUADS = 4;
inline constexpr uint32_t CHAR_BAR_VERTICES = 4 * CHAR_BAR_QUADS;
inline constexpr uint32_t CHAR_BAR_INDICES = 6 * CHAR_BAR_QUADS;
// The bar is 27 units wide and 3 high around its centre.
inline constexpr float CHAR_BAR_HALF_WIDTH = 13.5f;
inline constexpr float CHAR_BAR_HALF_HEIGHT = 1.5f;
// Width of each rounded end, as a fraction of the bar; a bar shorter than
// two ends splits itself into two halves.
inline constexpr float CHAR_BAR_CAP = 0.015873017f;
inline constexpr float CHAR_BAR_CAP_MIN_VALUE = 0.031746034f;
// Rows of the fill art: the filled and the empty bar; rows of the frame art:
// the normal and the highlighted frame.
inline constexpr uint32_t CHAR_BAR_ROW_FILLED = 2;
inline constexpr uint32_t CHAR_BAR_ROW_EMPTY = 3;
inline constexpr uint32_t CHAR_BAR_MODE_NORMAL = 0;
inline constexpr uint32_t CHAR_BAR_MODE_HIGHLIGHT = 1;
// Placement above the head point (z grows downwards).
inline constexpr float CHAR_BAR_LIFT = 16.0f;
inline constexpr float CHAR_BAR_HIGHLIGHT_SCALE = 2.25f;
inline constexpr float CHAR_POINTER_LIFT = 29.0f;
inline constexpr float CHAR_POINTER_BOB = 2.5f;
inline constexpr float CHAR_POINTER_SCALE = 1.5f;
// Art sizes in texels; the bar art has rows of 32 texels with a 2-texel
// margin on every side of a row's 252 x 28 picture.
inline constexpr uint32_t CHAR_BAR_ART_WIDTH = 256;
inline constexpr uint32_t CHAR_BAR_ART_HEIGHT = 128;
inline constexpr uint32_t CHAR_BAR_ART_ROW = 32;
inline constexpr uint32_t CHAR_POINTER_ART_WIDTH = 64;
inline constexpr uint32_t CHAR_POINTER_ART_HEIGHT = 32;

struct CharBarVertex {
    float position[3];
    float uv1[2];
    float uv2[2];
};

// One quad of the bar: start x0 and art start u0 and width w, all fractions
// of the bar, and the fill art's row.
struct CharBarQuad {
    float x0;
    float u0;
    float w;
    uint32_t row;
};

// The overhead health bar record of a character view.
struct CharHealthBar {
    HGrDynaset vertexSet = nullptr;
    HGrModel bar = nullptr;
    HGrModel pointer = nullptr;
    float value = 1.0f;
    uint32_t mode = CHAR_BAR_MODE_NORMAL;
};

// The four quads of a bar showing `value`: left end, middle, right end (the
// filled part's right end takes the art's right end) and the empty rest.
void HealthBarLayout(float value, CharBarQuad out[CHAR_BAR_QUADS]);
// The four vertices of one quad in mode `mode`.
void HealthBarWriteQuad(const CharBarQuad &quad, uint32_t mode, CharBarVertex out[4]);
void HealthBarWriteIndices(uint16_t out[CHAR_BAR_INDICES]);
// The rows of the bar's placement: facing the camera's horizontal direction
// `camera` about the vertical axis, at `at` (a scale comes on top).
void HealthBarTransform(const MathVec2 &camera, const MathVec3 &at, float rows[3][4]);
// The art of the four texture layers: fill and frame of the bar, fill and
// rim of the pointer (ARGB, rows top first).
uint32_t HealthBarFillTexel(uint32_t x, uint32_t y);
uint32_t HealthBarFrameTexel(uint32_t x, uint32_t y);
uint32_t HealthBarPointerTexel(uint32_t x, uint32_t y);
uint32_t HealthBarPointerRimTexel(uint32_t x, uint32_t y);

// Module start and stop: the shared material of the bars and the pointer
// model every bar copies.
HGrMaterial HealthBarCreateMaterial();
HGrModel HealthBarCreatePointerModel();
void HealthBarReleaseMaterial(HGrMaterial material);
void HealthBarReleasePointerModel(HGrModel pointer);

// A bar over `material` showing `value` in the normal mode, with its own
// copy of `pointer`.
void HealthBarCreate(CharHealthBar *bar, float value, HGrMaterial material, HGrModel pointer);
void HealthBarClose(CharHealthBar *bar);
void HealthBarRebuild(CharHealthBar *bar, float value);
void HealthBarSetColour(CharHealthBar *bar, uint32_t colour);
// Places the bar above the head point `head` (and the pointer, for the
// target) and adds them to the render list.
void HealthBarDraw(CharHealthBar *bar, CCharView *view, const MathVec3 &head, TArray<HGrModel> *models);

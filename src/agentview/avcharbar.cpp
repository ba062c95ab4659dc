/*
 * Draws a character's health bar and target pointer as flat camera-facing quads, with textures
 * computed texel by texel at run time. The material and pointer model are made once and passed to
 * each bar's creation, which builds a vertex set of its own. A new value or highlight mode flows
 * through layout and quad writing into the vertices, while the indices stay as first written.
 * Drawing orients the models at the head and appends them to the caller's list; it renders nothing
 * itself. A bar has to be created before it is drawn, and closed to release its handles.
 */
#include "agentview/avcharbar.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "agentview/avchar.h"
#include "agentview/avprefs.h"
#include "agentview/avview.h"
#include "base/rtl/rtlarray.h"
#include "engine/gr/grdyn.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grstage.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtrans.h"

namespace {

// Both layers blend by their alpha and clamp their coordinates; the first
// is tinted by the model's colour (the character's name colour), the second
// is drawn as it is.
constexpr uint32_t LAYER_OPS[2] = {7, 7};
constexpr uint32_t LAYER_FLAGS[2] = {
    GR_TEXFLAG_CLAMP_U | GR_TEXFLAG_CLAMP_V | GR_TEXFLAG_ARG_COLOR_CONSTANT | GR_TEXFLAG_MODULATE_ARG,
    GR_TEXFLAG_CLAMP_U | GR_TEXFLAG_CLAMP_V};
// The first layer reads uv1 and the second uv2, so fill and frame can take different parts of the
// art on the same quad.
constexpr int32_t LAYER_COORDS[2] = {0, 1};
constexpr uint32_t ART_TEXTURE_FLAGS = GR_TEXTURE_FULL_DETAIL | GR_TEXTURE_NO_MIP_LEVELS;
constexpr uint32_t HIGHLIGHT_FLAGS = AV_VIEW_FLAG_HOVER | AV_VIEW_FLAG_TARGET | AV_VIEW_FLAG_AUTO_TARGET;

// The bar art: a picture of 252 x 28 texels in each 32-texel row.
constexpr float ART_SPAN = 252.0f;
constexpr float ART_MARGIN = 2.0f;
constexpr float ART_ROW_HEIGHT = 0.21875f;  // the picture's 28 of 128 rows
constexpr uint32_t ART_PICTURE_HEIGHT = 28;
constexpr uint32_t ART_CAP_TEXELS = 4;  // CHAR_BAR_CAP of the picture
constexpr uint32_t FRAME_TEXELS = 2;
// The fill colours are greys because the first layer is tinted: white shows the name colour in
// full, 0xB0 about 69% of it and 0x50 about 31%.
constexpr uint32_t FILL_CAP = 0xFFB0B0B0;
constexpr uint32_t FILL_MIDDLE = 0xFFFFFFFF;
constexpr uint32_t FILL_EMPTY = 0xFF505050;
constexpr uint32_t FRAME_NORMAL = 0xFF000000;
constexpr uint32_t FRAME_HIGHLIGHT = 0xFFFFFFFF;
constexpr uint32_t POINTER_RIM = 0xFF000000;
static_assert(LAYER_FLAGS[0] == 394 && LAYER_FLAGS[1] == 384);

constexpr float POINTER_HALF = 4.0f;

HGrTexture s_ArtTexture(uint32_t width, uint32_t height, uint32_t (*texel)(uint32_t, uint32_t)) {
    const Coord2u dims{width, height};
    ImgBits bits = GrImageAlloc(GR_FORMAT_ARGB8888, dims, 1, nullptr);
    auto *pixels = static_cast<uint32_t *>(bits[0]);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            pixels[size_t(y) * width + x] = texel(x, y);
    // The image is only a staging buffer with a single level; it is freed once the texture exists,
    // and the caller owns the returned texture.
    HGrTexture texture = GrTextureCreate(bits, GR_FORMAT_ARGB8888, dims, 1, ART_TEXTURE_FLAGS);
    GrImageFree(bits);
    return texture;
}

HGrMaterial s_ArtMaterial(uint32_t width, uint32_t height, uint32_t (*first)(uint32_t, uint32_t),
                          uint32_t (*second)(uint32_t, uint32_t)) {
    HGrTexture textures[2] = {s_ArtTexture(width, height, first), s_ArtTexture(width, height, second)};
    HGrMaterial material =
        GrMaterialCreate(2, textures, LAYER_OPS, LAYER_FLAGS, LAYER_COORDS, nullptr, 0, GR_SORT_DEFAULT);
    // The local texture handles are closed once the material is made, which leaves the caller just
    // the material to release.
    for (HGrTexture texture : textures)
        HandleCloseSafe(HandleToRec(texture));
    return material;
}

// Position of a texel within the row's picture: x and y from 0 at the
// picture's first texel, clamped into it (the margins repeat the edge).
void s_PictureTexel(uint32_t x, uint32_t y, uint32_t *px, uint32_t *py) {
    const uint32_t inRow = y % CHAR_BAR_ART_ROW;
    *px = std::clamp<uint32_t>(x, 2, CHAR_BAR_ART_WIDTH - 3) - 2;
    *py = std::clamp<uint32_t>(inRow, 2, CHAR_BAR_ART_ROW - 3) - 2;
}

// Replaces the current world transform instead of adding to it, so the caller has to push before
// and pop after.
void s_Place(const float rows[3][4], float scale) {
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    GrTransformMultiply(GR_TRANSFORM_WORLD, rows[0], rows[1], rows[2]);
    if (scale != 1.0f)
        GrTransformScaleUniform(GR_TRANSFORM_WORLD, scale);
}

}  // namespace

// Splits the bar into left cap, middle, right cap and empty rest, whose widths add up to 1. The
// value must lie in 0 to 1, as nothing is clamped here. Below the minimum value the caps shrink to
// half the value each and the middle gets width 0; at value 1 the empty rest has width 0. The
// right cap sits at value - c but takes its art from 1 - c, so the filled part ends in the art's
// right end at any value.
void HealthBarLayout(float value, CharBarQuad out[CHAR_BAR_QUADS]) {
    const float c = value >= CHAR_BAR_CAP_MIN_VALUE ? CHAR_BAR_CAP : value * 0.5f;
    out[0] = {0, 0, c, CHAR_BAR_ROW_FILLED};
    out[1] = {c, c, value - 2 * c, CHAR_BAR_ROW_FILLED};
    out[2] = {value - c, 1 - c, c, CHAR_BAR_ROW_FILLED};
    out[3] = {value, value, 1 - value, CHAR_BAR_ROW_EMPTY};
}

void HealthBarWriteQuad(const CharBarQuad &quad, uint32_t mode, CharBarVertex out[4]) {
    // Maps 0..1 along the bar to -half..+half: x0 = 0.5 lands on 0, the middle of the bar.
    const float y0 = 2 * CHAR_BAR_HALF_WIDTH * quad.x0 - CHAR_BAR_HALF_WIDTH;
    const float y1 = y0 + 2 * CHAR_BAR_HALF_WIDTH * quad.w;
    const float span = ART_SPAN * quad.w / float(CHAR_BAR_ART_WIDTH);
    const float u1 = (ART_SPAN * quad.u0 + ART_MARGIN) / float(CHAR_BAR_ART_WIDTH);
    const float v1 = (float(CHAR_BAR_ART_ROW * quad.row) + ART_MARGIN) / float(CHAR_BAR_ART_HEIGHT);
    // The frame is mapped by the position x0, not by the art position u0, so the outline runs on
    // unbroken across all four quads whatever the value. The mode selects its row.
    const float u2 = (ART_SPAN * quad.x0 + ART_MARGIN) / float(CHAR_BAR_ART_WIDTH);
    const float v2 = (float(CHAR_BAR_ART_ROW * mode) + ART_MARGIN) / float(CHAR_BAR_ART_HEIGHT);
    // Vertex order is left top, left bottom, right top, right bottom; the index pattern in
    // HealthBarWriteIndices depends on it.
    for (uint32_t k = 0; k < 4; ++k) {
        const bool right = k >= 2, bottom = (k & 1) != 0;
        CharBarVertex &v = out[k];
        v.position[0] = 0;
        v.position[1] = right ? y1 : y0;
        v.position[2] = bottom ? -CHAR_BAR_HALF_HEIGHT : CHAR_BAR_HALF_HEIGHT;
        v.uv1[0] = right ? u1 + span : u1;
        v.uv1[1] = bottom ? v1 + ART_ROW_HEIGHT : v1;
        v.uv2[0] = right ? u2 + span : u2;
        v.uv2[1] = bottom ? v2 + ART_ROW_HEIGHT : v2;
    }
}

void HealthBarWriteIndices(uint16_t out[CHAR_BAR_INDICES]) {
    static constexpr uint16_t QUAD[6] = {0, 2, 1, 1, 2, 3};
    // Each quad uses its own four vertices, so quad 1 gets 4, 6, 5, 5, 6, 7.
    for (uint32_t k = 0; k < CHAR_BAR_QUADS; ++k)
        for (uint32_t i = 0; i < 6; ++i)
            out[6 * k + i] = uint16_t(4 * k + QUAD[i]);
}

// Local x, the normal of the flat quads, turns against the view direction, local y runs sideways
// and local z is flipped, so positive local z ends up at smaller world z. The camera direction has
// to be of unit length, or the bar would be scaled as well.
void HealthBarTransform(const MathVec2 &camera, const MathVec3 &at, float rows[3][4]) {
    const float cx = camera.x, cy = camera.y;
    const float r[3][4] = {{-cx, cy, 0, at.x}, {-cy, -cx, 0, at.y}, {0, 0, -1, at.z}};
    std::memcpy(rows, r, sizeof(r));
}

uint32_t HealthBarFillTexel(uint32_t x, uint32_t y) {
    const uint32_t row = y / CHAR_BAR_ART_ROW;
    uint32_t px, py;
    s_PictureTexel(x, y, &px, &py);
    (void)py;
    if (row == CHAR_BAR_ROW_EMPTY)
        return FILL_EMPTY;
    if (row != CHAR_BAR_ROW_FILLED)
        return 0;
    // Four texels at each end are caps: 0 to 3 and 248 to 251 of the 252.
    const bool cap = px < ART_CAP_TEXELS || px >= uint32_t(ART_SPAN) - ART_CAP_TEXELS;
    return cap ? FILL_CAP : FILL_MIDDLE;
}

uint32_t HealthBarFrameTexel(uint32_t x, uint32_t y) {
    const uint32_t row = y / CHAR_BAR_ART_ROW;
    if (row > CHAR_BAR_MODE_HIGHLIGHT)
        return 0;
    // A two-texel outline around the picture; the rest lets the fill show.
    uint32_t px, py;
    s_PictureTexel(x, y, &px, &py);
    const uint32_t inRow = y % CHAR_BAR_ART_ROW;
    // Margin texels are clamped onto the picture's edge and would count as outline too; this test
    // keeps them transparent, so the frame stays two texels thick.
    const bool inside = x >= 2 && x <= CHAR_BAR_ART_WIDTH - 3 && inRow >= 2 && inRow <= CHAR_BAR_ART_ROW - 3;
    const bool edge = px < FRAME_TEXELS || px >= uint32_t(ART_SPAN) - FRAME_TEXELS || py < FRAME_TEXELS ||
                      py >= uint32_t(ART_PICTURE_HEIGHT) - FRAME_TEXELS;
    if (!inside || !edge)
        return 0;
    return row == CHAR_BAR_MODE_HIGHLIGHT ? FRAME_HIGHLIGHT : FRAME_NORMAL;
}

namespace {

// Distance inside the downward triangle of a half of the pointer art
// (negative outside): the top edge and the two slanted sides.
float s_PointerInside(uint32_t x, uint32_t y) {
    const uint32_t half = CHAR_POINTER_ART_WIDTH / 2;
    const float fx = float(x % half) + 0.5f, fy = float(y) + 0.5f;
    const float centre = float(half) / 2;
    // The half width shrinks linearly from nearly the full half at the top line to nearly 0 at the
    // bottom one. The distance to the slanted sides is measured horizontally, not at right angles
    // to them.
    const float halfWidth = (float(CHAR_POINTER_ART_HEIGHT) - fy) * centre / float(CHAR_POINTER_ART_HEIGHT);
    return std::min(halfWidth - std::fabs(fx - centre), fy);
}

}  // namespace

// The right half of the art holds the white body and the left half the rim; both fold onto the
// same triangle through x % half.
uint32_t HealthBarPointerTexel(uint32_t x, uint32_t y) {
    if (x < CHAR_POINTER_ART_WIDTH / 2)
        return 0;
    return s_PointerInside(x, y) > 0 ? FILL_MIDDLE : 0;
}

uint32_t HealthBarPointerRimTexel(uint32_t x, uint32_t y) {
    if (x >= CHAR_POINTER_ART_WIDTH / 2)
        return 0;
    const float inside = s_PointerInside(x, y);
    // Texel centres lie at 0.5, 1.5, 2.5 and so on, so the top two lines of the triangle are all
    // rim, and from the third on only texels within 1.5 of a slanted side are.
    return inside > 0 && inside <= 1.5f ? POINTER_RIM : 0;
}

HGrMaterial HealthBarCreateMaterial() {
    // The order matters: the fill goes into the tinted layer, the frame into the untinted one.
    return s_ArtMaterial(CHAR_BAR_ART_WIDTH, CHAR_BAR_ART_HEIGHT, HealthBarFillTexel, HealthBarFrameTexel);
}

HGrModel HealthBarCreatePointerModel() {
    HGrMaterial material = s_ArtMaterial(CHAR_POINTER_ART_WIDTH, CHAR_POINTER_ART_HEIGHT, HealthBarPointerTexel,
                                         HealthBarPointerRimTexel);
    const float h = POINTER_HALF;
    // uv1 spans the right half of the art (body) and uv2 the left half (rim), which lays the rim
    // over the body. These vertices run left top, right top, left bottom, right bottom, unlike the
    // bar's, hence the different index list.
    const CharBarVertex vertices[4] = {
        {{0, -h, h}, {0.5f, 0}, {0, 0}},
        {{0, h, h}, {1.0f, 0}, {0.5f, 0}},
        {{0, -h, -h}, {0.5f, 1}, {0, 1}},
        {{0, h, -h}, {1.0f, 1}, {0.5f, 1}},
    };
    static constexpr uint16_t INDICES[6] = {0, 1, 2, 2, 1, 3};
    HGrGeoset geoset = GrGeosetCreate(4, CHAR_BAR_FVF, vertices, 6, INDICES, 0);
    HandleRec *geometry = HandleToRec(geoset);
    HGrModel model = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
    HandleCloseSafe(geometry);
    HandleCloseSafe(HandleToRec(material));
    return model;
}

void HealthBarReleaseMaterial(HGrMaterial material) {
    HandleCloseSafe(HandleToRec(material));
}

void HealthBarReleasePointerModel(HGrModel pointer) {
    HandleCloseSafe(HandleToRec(pointer));
}

void HealthBarCreate(CharHealthBar *bar, float value, HGrMaterial material, HGrModel pointer) {
    *bar = {};
    bar->vertexSet = GrDynasetCreate(CHAR_BAR_FVF, 0);
    uint16_t *indices = GrDynasetLockIndices(bar->vertexSet, CHAR_BAR_INDICES);
    // The indices do not depend on value or mode, so they are written once here and
    // HealthBarRebuild touches only vertices.
    HealthBarWriteIndices(indices);
    GrDynasetUnlockIndices(bar->vertexSet);
    HealthBarRebuild(bar, value);
    HandleRec *geometry = HandleToRec(bar->vertexSet);
    if (material)
        bar->bar = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
    // Each bar takes a copy because its colour and transform are set per character.
    if (pointer)
        bar->pointer = GrModelCopy(pointer);
}

void HealthBarClose(CharHealthBar *bar) {
    HandleCloseSafe(HandleToRec(bar->pointer));
    HandleCloseSafe(HandleToRec(bar->bar));
    HandleCloseSafe(HandleToRec(bar->vertexSet));
    *bar = {};
}

// The value is stored even without a vertex set, and HealthBarDraw passes it back in when only the
// mode changes.
void HealthBarRebuild(CharHealthBar *bar, float value) {
    bar->value = value;
    if (!bar->vertexSet)
        return;
    CharBarQuad quads[CHAR_BAR_QUADS];
    HealthBarLayout(value, quads);
    auto *vertices = static_cast<CharBarVertex *>(GrDynasetLockVertices(bar->vertexSet, CHAR_BAR_VERTICES));
    for (uint32_t k = 0; k < CHAR_BAR_QUADS; ++k)
        HealthBarWriteQuad(quads[k], bar->mode, vertices + 4 * k);
    // The bounds cover the whole bar at any value, since the empty quad fills what the filled ones
    // leave.
    const float lo[3] = {0, -CHAR_BAR_HALF_WIDTH, -CHAR_BAR_HALF_HEIGHT};
    const float hi[3] = {0, CHAR_BAR_HALF_WIDTH, CHAR_BAR_HALF_HEIGHT};
    GrDynasetUnlockVertices(bar->vertexSet, lo, hi);
}

void HealthBarSetColour(CharHealthBar *bar, uint32_t colour) {
    if (bar->bar)
        GrModelSetColor(bar->bar, &colour);
    if (bar->pointer)
        GrModelSetColor(bar->pointer, &colour);
}

void HealthBarDraw(CharHealthBar *bar, CCharView *view, const MathVec3 &head, TArray<HGrModel> *models) {
    const uint32_t mode = (view->m_viewFlags & HIGHLIGHT_FLAGS) ? CHAR_BAR_MODE_HIGHLIGHT : CHAR_BAR_MODE_NORMAL;
    // The mode is baked into the uv2 coordinates, so a change needs the vertices rewritten; an
    // unchanged mode costs nothing.
    if (mode != bar->mode) {
        bar->mode = mode;
        HealthBarRebuild(bar, bar->value);
    }
    const MathVec2 &camera = AvGetViewCamera()->direction2d;
    float rows[3][4];
    GrTransformPush(GR_TRANSFORM_WORLD);
    if (bar->bar) {
        const float scale = mode == CHAR_BAR_MODE_HIGHLIGHT ? CHAR_BAR_HIGHLIGHT_SCALE : 1.0f;
        HealthBarTransform(camera, {head.x, head.y, head.z - CHAR_BAR_LIFT}, rows);
        s_Place(rows, scale);
        // The model's transform has to be set while the world transform is in place, before the
        // pop below.
        GrModelSetTransform(bar->bar, 0);
        models->Add(bar->bar);
    }
    // The pointer shows for the target alone, whereas hovering or auto-targeting also highlights
    // the bar.
    if ((view->m_viewFlags & AV_VIEW_FLAG_TARGET) && bar->pointer) {
        // The sine moves the pointer by up to CHAR_POINTER_BOB to either side of its lifted
        // height.
        const float z = head.z - CHAR_POINTER_LIFT + CHAR_POINTER_BOB * std::sin(CharViewGetPointerBob());
        HealthBarTransform(camera, {head.x, head.y, z}, rows);
        s_Place(rows, CHAR_POINTER_SCALE);
        GrModelSetTransform(bar->pointer, 0);
        models->Add(bar->pointer);
    }
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
}

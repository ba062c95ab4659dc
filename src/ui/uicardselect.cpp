/*
 * Shows a carousel of picture cards along a curved path in 3D and turns mouse, keys and frame
 * messages into a scroll position, a selection and notifications. UiCardSelectProc routes messages
 * to the object; at the start of a render CardSelectUpdate eases the scroll and fades, places the
 * cards and hit-tests them, and CardSelectRender then draws the collected models with a camera of
 * its own. Captions are decoded asynchronously and need a viewport size before they can be laid
 * out. m_cards and m_fadeIn share their indices and must grow and empty together; the glow model
 * is shared by the live cards through a count.
 */
#include "ui/uicardselect.h"

#include <cmath>
#include <cstring>
#include <new>

#include "base/os/osmem.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/rtlstr.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frtext.h"
#include "base/rtl/rtlhandle.h"
#include "engine/frame/frcontent.h"
#include "engine/gr/grddi.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grstage.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtrans.h"
#include "ui/uidefs.h"
#include "ui/uiservices.h"

namespace {

constexpr float CARD_SELECT_PI = 3.1415927f;
constexpr float CARD_SELECT_HALF_PI = 1.5707963f;
// The picture area takes seven eighths of the card's width and height.
constexpr float INNER_RATIO = 0.875f;
// HitCard tests against this plane. Negative depth lies towards the eye, since the camera looks
// along positive z.
constexpr float PICTURE_DEPTH = -0.005f;
constexpr float HIT_TOLERANCE = 0.01f;
// Mouse positions run from -1 to 1, so beyond 0.75 lies the outer eighth of the view on either
// side, where the carousel scrolls by itself.
constexpr float EDGE = 0.75f;
// While the scroll is further than this from its target, it is still easing and edge scrolling
// stays off.
constexpr float SETTLED = 0.001f;
// A fraction of the caption box measured from its centre. The box ends at 0.5, so the text keeps
// 1/32 of the box's size clear of the edge.
constexpr float CAPTION_DROP = 0.46875f;
constexpr uint32_t CAPTION_ENABLED = 0xFFFFFFFF;
constexpr uint32_t CAPTION_DISABLED = 0xFFA0A0A0;
// The language whose turned captions run top to bottom, one character under the other.
constexpr uint32_t LANGUAGE_VERTICAL_SCRIPT = 7;

// Default value of m_playSound: turns an archive file id into a path for the interface's sound
// player.
void PlayShellSound(uint32_t fileId) {
    char16_t path[3];
    BuildArchiveFilePath(fileId, path);
    UiPlaySound(path, 0);
}

// The vector must not be zero. MouseRay passes one with z of 1, and PlaceCard tests the tangent's
// length first.
MathVec3 Normalized(const MathVec3 &v) {
    float inv = MathDot3(v, v);
    MathFastInvSqrt(&inv);
    return MathScale3(v, inv);
}

// Position and tangent at f (0..1) of the Catmull-Rom segment from p1 to p2.
void CatmullRomSegment(const MathVec3 &p0, const MathVec3 &p1, const MathVec3 &p2, const MathVec3 &p3, float f,
                       MathVec3 *position, MathVec3 *tangent) {
    // A, B and C are the cubic, square and linear coefficients. At f = 0 the position is p1 and
    // the tangent C = (p2 - p0) / 2; at f = 1 the sum A + B + C + p1 gives p2. If p0, p1 and p2
    // are the same point, the tangent at f = 0 is zero.
    const MathVec3 A = MathScale3(MathAdd3(MathSub3(MathScale3(p1, 3), p0), MathSub3(p3, MathScale3(p2, 3))), 0.5f);
    const MathVec3 B = MathScale3(MathSub3(MathAdd3(MathScale3(p0, 2), MathScale3(p2, 4)), MathAdd3(MathScale3(p1, 5), p3)), 0.5f);
    const MathVec3 C = MathScale3(MathSub3(p2, p0), 0.5f);
    *position = MathAdd3(MathScale3(MathAdd3(MathScale3(MathAdd3(MathScale3(A, f), B), f), C), f), p1);
    *tangent = MathAdd3(MathScale3(MathAdd3(MathScale3(A, 3 * f), MathScale3(B, 2)), f), C);
}

// ---- card models

constexpr uint32_t CARD_TEXTURE_FLAGS = 0x20;
constexpr uint32_t BORDER_LAYER_OP = 3;
constexpr uint32_t BORDER_LAYER_FLAGS = 0x300;
constexpr uint32_t BORDER_LAYER_FLAGS_SECOND = 0x300 | 0x800;
constexpr uint32_t BORDER_MATERIAL_FLAGS = 384;
constexpr uint32_t BORDER_SORT = 15;
// Without depth writes (0x40): the glow is added behind the picture and must
// not hide the neighbouring cards drawn after it.
constexpr uint32_t GLOW_MATERIAL_FLAGS = 0x180 | 0x40;
// The glow's additive layers make it translucent to the material system,
// which draws those in order 11 (the first translucent order).
constexpr uint32_t GLOW_SORT = 11;
// Must agree with the 32 * 32 array that CardSelectGlowTexels fills.
constexpr uint32_t GLOW_SIDE = 32;
// One group for each corner of the card. CardSelectPlaceCard sets as many transforms on the model.
constexpr uint32_t GLOW_GROUPS = 4;
// Half the side of a glow corner's square, in card units; the glow lies
// just behind the card, so it shows around the picture, not over it.
constexpr float GLOW_HALF = 0.08f;
constexpr float GLOW_DEPTH = 0.005f;

// The field order is the vertex format given to GrGeosetCreate: position, normal, one pair of
// texture coordinates.
struct PictureVertex {
    float x, y, z;
    float nx, ny, nz;
    float u, v;
};
// The group number sits between position and texture coordinates, as the format flags ask, and
// picks the transform that moves the vertex.
struct GlowVertex {
    float x, y, z;
    uint32_t group;
    float u, v;
};

// Counts the live cards of all carousels together; s_glow is built for the first and closed with
// the last.
uint32_t s_cardCount;
HGrModel s_glow;

HGrTexture OpenArt(uint32_t fileId) {
    char16_t path[3];
    BuildArchiveFilePath(fileId, path);
    return GrTextureCreateFromFile(path, CARD_TEXTURE_FLAGS);
}

// Takes over the geosets: they are closed on success and on failure, while the materials stay with
// the caller. The local array has room for two, so count must not exceed 2.
HGrModel ModelOf(uint32_t count, HGrGeoset *geosets, const HGrMaterial *materials) {
    HandleRec *geometry[2] = {};
    for (uint32_t i = 0; i < count; ++i) {
        // One missing geoset drops the whole model. Others in the array may be null too, hence
        // HandleCloseSafe here and HandleClose below.
        if (!geosets[i]) {
            for (uint32_t j = 0; j < count; ++j)
                HandleCloseSafe(HandleToRec(geosets[j]));
            return nullptr;
        }
        geometry[i] = HandleToRec(geosets[i]);
    }
    HGrModel model = GrModelCreate(count, geometry, materials, nullptr, nullptr);
    for (uint32_t i = 0; i < count; ++i)
        HandleClose(geometry[i]);
    return model;
}

// The picture quad with the card's UV rectangle: v runs down from the top.
HGrModel BuildPicture(const float r[4], HGrMaterial material, const float uv[4]) {
    const float z = CARD_SELECT_PICTURE_DEPTH;
    // r holds left, bottom, right and top. The corners run bottom left, top left, bottom right,
    // top right, with normals towards the eye.
    const PictureVertex v[4] = {
        {r[0], r[1], z, 0, 0, -1, uv[0], uv[3]},
        {r[0], r[3], z, 0, 0, -1, uv[0], uv[1]},
        {r[2], r[1], z, 0, 0, -1, uv[2], uv[3]},
        {r[2], r[3], z, 0, 0, -1, uv[2], uv[1]},
    };
    // Two triangles share the diagonal between corners 1 and 2, and both wind clockwise as seen
    // from the eye.
    static const uint16_t INDICES[6] = {0, 1, 2, 2, 1, 3};
    HGrGeoset geoset = GrGeosetCreate(4, GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEXCOORDS(1), v, 6, INDICES, 0);
    return ModelOf(1, &geoset, &material);
}

// Builds the border as two strips of the same shape, each with a material of its own over the same
// art. Any missing part gives a null model, and the card is then drawn without a border.
HGrModel BuildBorder(const float r[4]) {
    HGrTexture texture = OpenArt(CARD_SELECT_BORDER_ART);
    if (!texture)
        return nullptr;
    const uint32_t op = BORDER_LAYER_OP;
    const int32_t transform = 0;
    const uint32_t layerFlags[2] = {BORDER_LAYER_FLAGS, BORDER_LAYER_FLAGS_SECOND};
    HGrMaterial materials[2];
    for (uint32_t i = 0; i < 2; ++i)
        materials[i] = GrMaterialCreate(1, &texture, &op, &layerFlags[i], nullptr, &transform, BORDER_MATERIAL_FLAGS,
                                        BORDER_SORT);
    GrTextureClose(texture);
    HGrModel model = nullptr;
    if (materials[0] && materials[1]) {
        HGrGeoset geosets[2];
        // The first strip takes the lower half of the art, v 0.5 to 1, and the second the upper
        // half, v 0 to 0.5.
        const float vs[2][2] = {{0.5f, 1}, {0, 0.5f}};
        for (uint32_t i = 0; i < 2; ++i) {
            CardSelectBorderStrip strip;
            CardSelectBuildBorder(r, CARD_SELECT_BORDER_DEPTH, CARD_SELECT_BORDER_WIDTH, vs[i][0], vs[i][1], &strip);
            // Two rings of five vertices make 10, and four quads of six indices make 24.
            geosets[i] = GrGeosetCreate(10, GR_FVF_POSITION | GR_FVF_TEXCOORDS(1), strip.vertices, 24, strip.indices,
                                        0);
        }
        model = ModelOf(2, geosets, materials);
    }
    for (HGrMaterial m : materials)
        if (m)
            GrMaterialClose(m);
    return model;
}

// The shared glow: a square spot on each corner group, texture coordinates
// -1..1 across it (the model's texture transform maps them to 0..1).
HGrModel BuildGlow() {
    ImgBits bits = GrImageAlloc(GR_FORMAT_ARGB8888, {GLOW_SIDE, GLOW_SIDE}, 1, nullptr);
    // The spot is computed in memory; the image can be freed as soon as the texture has been made
    // from it.
    CardSelectGlowTexels(static_cast<uint32_t *>(bits[0]));
    HGrTexture textures[2] = {OpenArt(CARD_SELECT_GLOW_ART),
                              GrTextureCreate(bits, GR_FORMAT_ARGB8888, {GLOW_SIDE, GLOW_SIDE}, 1, 0)};
    GrImageFree(bits);
    HGrMaterial material = nullptr;
    if (textures[0] && textures[1]) {
        // Each layer is added to what is drawn: the art, then the spot.
        const uint32_t ops[2] = {3, 3};
        const uint32_t layerFlags[2] = {0x300 | GR_TEXFLAG_TRANSFORM, 0x300 | GR_TEXFLAG_TRANSFORM};
        const int32_t transforms[2] = {0, 0};
        material = GrMaterialCreate(2, textures, ops, layerFlags, nullptr, transforms, GLOW_MATERIAL_FLAGS, GLOW_SORT);
    }
    for (HGrTexture t : textures)
        if (t)
            GrTextureClose(t);
    if (!material)
        return nullptr;
    GlowVertex v[GLOW_GROUPS * 4];
    uint16_t indices[GLOW_GROUPS * 6];
    // Each group has one transform, and group g uses transform g. CardSelectPlaceCard relies on
    // this numbering when it places the corners.
    const uint32_t groupTransforms[GLOW_GROUPS] = {1, 1, 1, 1};
    const uint32_t transformIndex[GLOW_GROUPS] = {0, 1, 2, 3};
    // Groups in the order of their placement: top left, top right, bottom
    // left, bottom right; each spot centred on its corner of the card.
    const float corner[GLOW_GROUPS][2] = {{-CARD_SELECT_GLOW_INSET, CARD_SELECT_GLOW_INSET},
                                          {CARD_SELECT_GLOW_INSET, CARD_SELECT_GLOW_INSET},
                                          {-CARD_SELECT_GLOW_INSET, -CARD_SELECT_GLOW_INSET},
                                          {CARD_SELECT_GLOW_INSET, -CARD_SELECT_GLOW_INSET}};
    for (uint32_t g = 0; g < GLOW_GROUPS; ++g) {
        for (uint32_t c = 0; c < 4; ++c) {
            // Bit 1 of c picks the side in x and bit 0 the side in y, so the corners come in the
            // same order as in BuildPicture and the same index pattern fits.
            const float x = c & 2 ? 1.0f : -1.0f, y = c & 1 ? 1.0f : -1.0f;
            v[g * 4 + c] = {corner[g][0] + x * GLOW_HALF, corner[g][1] + y * GLOW_HALF, GLOW_DEPTH, g, x, y};
        }
        const uint16_t b = uint16_t(g * 4);
        const uint16_t quad[6] = {b, uint16_t(b + 1), uint16_t(b + 2), uint16_t(b + 2), uint16_t(b + 1),
                                  uint16_t(b + 3)};
        memcpy(indices + g * 6, quad, sizeof(quad));
    }
    HGrGeoset geoset =
        GrGeosetCreateGrouped(GLOW_GROUPS * 4, GR_FVF_POSITION | GR_FVF_GROUP | GR_FVF_TEXCOORDS(1), v,
                              GLOW_GROUPS * 6, indices, GLOW_GROUPS, groupTransforms, GLOW_GROUPS, transformIndex, 0);
    HGrModel model = ModelOf(1, &geoset, &material);
    GrMaterialClose(material);
    return model;
}

// Clearing the handle makes a second close do nothing and lets s_glow be tested for null.
void CloseModel(HGrModel *model) {
    if (*model)
        HandleClose(HandleToRec(*model));
    *model = nullptr;
}

}  // namespace

void CardSelectBuildBorder(const float r[4], float depth, float width, float v0, float v1,
                           CardSelectBorderStrip *strip) {
    // Both rings walk from the corner (x0, y1) round the four corners and back.
    const float in[4] = {r[0] + width, r[1] + width, r[2] - width, r[3] - width};
    const float *rings[2] = {r, in};
    const float vs[2] = {v0, v1};
    for (uint32_t ring = 0; ring < 2; ++ring) {
        const float *q = rings[ring];
        // The fifth point repeats the first so that u can run 0, 0.25, 0.5, 0.75, 1. With four
        // points the last side would have to run from 0.75 back to 0.
        const float xs[5] = {q[0], q[2], q[2], q[0], q[0]};
        const float ys[5] = {q[3], q[3], q[1], q[1], q[3]};
        for (uint32_t i = 0; i < 5; ++i)
            strip->vertices[ring * 5 + i] = {xs[i], ys[i], depth, 0.25f * float(i), vs[ring]};
    }
    for (uint16_t i = 0; i < 4; ++i) {
        // Joins outer points i and i + 1 to inner points i + 5 and i + 6; for i = 0 the triangles
        // are 0, 5, 1 and 1, 5, 6.
        const uint16_t quad[6] = {i, uint16_t(i + 5), uint16_t(i + 1), uint16_t(i + 1), uint16_t(i + 5),
                                  uint16_t(i + 6)};
        memcpy(strip->indices + i * 6, quad, sizeof(quad));
    }
}

void CardSelectGlowTexels(uint32_t texels[32 * 32]) {
    for (uint32_t y = 0; y < GLOW_SIDE; ++y) {
        for (uint32_t x = 0; x < GLOW_SIDE; ++x) {
            // Samples at the texel's centre, mapped to -1..1: x = 0 gives -0.96875.
            const float nx = (float(x) + 0.5f) / float(GLOW_SIDE) * 2 - 1;
            const float ny = (float(y) + 0.5f) / float(GLOW_SIDE) * 2 - 1;
            // Falls from 1 in the middle to 0 at distance 1. The square's corners lie further out,
            // so the difference is held at 0.
            const float fall = std::fmax(0.0f, 1 - std::sqrt(nx * nx + ny * ny));
            // The square softens the rim. A texel next to the middle has fall of about 0.956 and
            // so a grey of 182; none reaches 200.
            const uint32_t grey = uint32_t(std::floor(200 * fall * fall));
            texels[y * GLOW_SIDE + x] = 0xFF000000 | grey << 16 | grey << 8 | grey;
        }
    }
}

// Returns the shared glow model. It is null while no card is alive, and also when the glow could
// not be built.
HGrModel CardSelectGlowMaterial() {
    return s_glow;
}

uint32_t CardSelectGetCardCount() {
    return s_cardCount;
}

CardSelectCard *CardSelectCardCreate(const float inner[4], HGrMaterial material, const float uv[4]) {
    // Built by placement new in MEMALLOC memory, so CardSelectCardDestroy has to call the
    // destructor and MemFree itself.
    auto *card = new (MEMALLOC(sizeof(CardSelectCard))) CardSelectCard;
    memcpy(card->rect, inner, sizeof(card->rect));
    memcpy(card->uv, uv, sizeof(card->uv));
    card->material = material;
    // Without a material the picture stays unbuilt; SetMaterial can build it later from the
    // rectangle and uv kept in the card.
    if (material)
        card->picture = BuildPicture(card->rect, material, card->uv);
    card->border = BuildBorder(card->rect);
    // The count goes up even if the glow fails, so another attempt comes only after the last card
    // has gone.
    if (!s_cardCount++)
        s_glow = BuildGlow();
    // A copy of its own lets each card hold its own corner transforms.
    if (s_glow)
        card->glow = GrModelCopy(s_glow);
    return card;
}

void CardSelectCardDestroy(CardSelectCard *card) {
    for (uint32_t i = 0; i < card->glyphs.Count(); ++i)
        HandleClose(HandleToRec(card->glyphs[i]));
    card->glyphs.Clear();
    CloseModel(&card->picture);
    CloseModel(&card->border);
    CloseModel(&card->glow);
    MemFree(card->text);
    MemFree(card->decoded);
    card->~CardSelectCard();
    MemFree(card);
    ASSERTMSG(s_cardCount, "s_cardCount");
    // The card's copy is already closed here, so with the last card the shared model can go too.
    if (!--s_cardCount)
        CloseModel(&s_glow);
}

// Both are function pointers: notifications go to the parent frame and sounds to the interface
// unless something else is set.
CUiCardSelect::CUiCardSelect() : m_notify(FrameNotifyParent), m_playSound(PlayShellSound) {}

CUiCardSelect::~CUiCardSelect() {
    CardSelectClear();
}

void CUiCardSelect::OnCreate(const void *msg) {
    // The message holds the address of the parameters. CardSelectSetParams copies them, so the
    // creator's record need not outlive this call.
    const auto *params = reinterpret_cast<const CardSelectParams *>(*static_cast<const uintptr_t *>(msg));
    ASSERTMSG(params, "params");
    CardSelectSetParams(*params);
    FrameRegisterMsg(ThisFrame(), FRAME_MSG_LANGUAGE);
    FrameRegisterMsg(ThisFrame(), FRAME_MSG_RENDER_BEGIN);
    // Relies on the key codes being one unbroken run that starts at BACK_A and ends at FORWARD_B.
    for (uint32_t key = CARD_SELECT_KEY_BACK_A; key <= CARD_SELECT_KEY_FORWARD_B; ++key)
        FrameRegisterKey(ThisFrame(), key, FRAME_KEY_ANY_MODIFIERS);
}

void CUiCardSelect::OnLanguageChange(const FrameMsgLanguage *) {
    CardSelectOnLanguage();
}

// Drops the decoded captions but keeps the source texts and sends them out for decoding again.
// Until CardSelectOnText gets an answer, a card shows no caption.
void CUiCardSelect::CardSelectOnLanguage() {
    for (uint32_t i = 0; i < m_cards.Count(); ++i) {
        CardSelectCard *card = m_cards[i];
        MemFree(card->decoded);
        card->decoded = nullptr;
        ReleaseGlyphs(card);
        if (card->text && m_frameId)
            FrameDecodeText(m_frameId, card->text, int32_t(i));
    }
}

void CUiCardSelect::CardSelectOnText(int32_t index, const char16_t *text) {
    // The card may have been cleared while its text was decoded.
    if (index < 0 || uint32_t(index) >= m_cards.Count() || !text)
        return;
    CardSelectCard *card = m_cards[uint32_t(index)];
    MemFree(card->decoded);
    card->decoded = StrDup(text);
    // Before the first layout this does nothing; CardSelectLayout then picks up the decoded text.
    CardSelectLayoutText(uint32_t(index));
}

void CUiCardSelect::OnLayout(const FrameMsgSize *msg) {
    const auto *size = static_cast<const FrameMsgSize *>(msg);
    // Empty sizes are passed over because the aspect ratio divides by the height, and unchanged
    // ones because nothing would differ.
    if (size->width > 0 && size->height > 0 && (size->width != m_viewportWidth || size->height != m_viewportHeight))
        CardSelectLayout(size->width, size->height);
}

// Rebuilds what depends on the viewport: the path and field of view first, then the caption sizes
// that use m_fov, then the captions themselves.
void CUiCardSelect::CardSelectLayout(float width, float height) {
    m_viewportWidth = width;
    m_viewportHeight = height;
    CardSelectBuildPath(width, height);
    // The inner rectangle as it shows at the far depth.
    const float depth = m_params.farDepth - CARD_SELECT_EYE_Z;
    // Half the view's width at distance 1; ty is half its height.
    const float tx = std::tan(m_fov * 0.5f);
    const float ty = tx / (width / height);
    const float innerW = m_inner[2] - m_inner[0];
    const float innerH = m_inner[3] - m_inner[1];
    // The width's share of the view at that depth, in pixels: with innerW 1, depth 4, tx 0.5,
    // width 800 and divisor 1 the caption is 200 pixels wide.
    m_captionPixels[0] = innerW / depth / tx * 0.5f * width / m_params.textDivisor;
    m_captionPixels[1] = innerH / depth / ty * 0.5f * height / m_params.textDivisor;
    // Takes text units back to card units, 1/200 in that example.
    m_textScale[0] = innerW / m_captionPixels[0];
    m_textScale[1] = innerH / m_captionPixels[1];
    m_textScale[2] = 1;
    for (uint32_t i = 0; i < m_cards.Count(); ++i)
        if (m_cards[i]->decoded)
            CardSelectLayoutText(i);
}

// glyphs and glyphDrop share their indices, so they are emptied together.
void CUiCardSelect::ReleaseGlyphs(CardSelectCard *card) {
    for (uint32_t i = 0; i < card->glyphs.Count(); ++i)
        HandleClose(HandleToRec(card->glyphs[i]));
    card->glyphs.Clear();
    card->glyphDrop.Clear();
}

void CUiCardSelect::CardSelectLayoutText(uint32_t index) {
    CardSelectCard *card = m_cards[index];
    if (m_viewportWidth <= 0 || !card->decoded)
        return;
    ReleaseGlyphs(card);
    // The colour goes into the glyph models, which is why Enable and Disable lay the text out
    // again.
    const uint32_t argb = card->flags & CARD_FLAG_ENABLED ? CAPTION_ENABLED : CAPTION_DISABLED;
    const bool turned = card->flags & CARD_FLAG_VERTICAL_TEXT;
    const float pw = m_captionPixels[0];
    const float ph = m_captionPixels[1];
    float bounds[4] = {};
    FrameTextParams params{FRAME_TEXT_WANT_BOUNDS, bounds, nullptr, nullptr, nullptr};
    if (turned && UiLanguageGetEffective(0) == LANGUAGE_VERTICAL_SCRIPT) {
        // One character at a time, each in a box of its own, stacked in order.
        const FrameRect box{0, -pw, ph, 0};
        float stacked = 0;
        for (const char16_t *c = card->decoded; *c; ++c) {
            bounds[0] = bounds[1] = bounds[2] = bounds[3] = 0;
            FrameLayoutText(m_frameId, c, 1, &box, 0, FRAME_TEXT_STYLE_DEFAULT, 0, argb, &params, &card->glyphs);
            // A character may add no glyph model or several; those it adds share one drop. With
            // heights 10, 12 and 9 the drops are 0, 10 and 22.
            while (card->glyphDrop.Count() < card->glyphs.Count())
                card->glyphDrop.Add(stacked);
            stacked += bounds[3] - bounds[1];
        }
        card->captionOffset[0] = -(bounds[0] + bounds[2]) / 2;
        card->captionOffset[1] = stacked - bounds[1] - CAPTION_DROP * ph;
    } else {
        const FrameRect box = turned ? FrameRect{0, -pw, ph, 0} : FrameRect{0, -ph, pw, 0};
        FrameLayoutText(m_frameId, card->decoded, StrLen(card->decoded), &box, 0, FRAME_TEXT_STYLE_DEFAULT, 0, argb,
                        &params, &card->glyphs);
        // Unstacked text needs no drop, but the two arrays must stay the same length.
        while (card->glyphDrop.Count() < card->glyphs.Count())
            card->glyphDrop.Add(0.0f);
        if (turned) {
            // Moves the start of the turned line to just inside the box's edge along its length
            // and its underside to just inside the edge across.
            card->captionOffset[0] = -CAPTION_DROP * ph - bounds[0];
            card->captionOffset[1] = -bounds[1] - CAPTION_DROP * pw;
        } else {
            // Centres the line and puts its lower edge at -0.46875 of the height: for 200 pixels
            // that is -93.75, against the box's edge at -100.
            card->captionOffset[0] = -(bounds[0] + bounds[2]) / 2;
            card->captionOffset[1] = -bounds[1] - CAPTION_DROP * ph;
        }
    }
    card->captionOffset[2] = 0;
}

void CUiCardSelect::CardSelectSetParams(const CardSelectParams &params) {
    m_params = params;
    // Card spacing divides by visibleCards - 1, so fewer than two cannot work.
    ASSERTMSG(m_params.visibleCards >= 2, "m_params.visibleCards >= 2");
    const float w = params.cardWidth * 0.5f;
    const float h = params.cardHeight * 0.5f;
    const float outer[4] = {-w, -h, w, h};
    for (int i = 0; i < 4; ++i) {
        m_outer[i] = outer[i];
        m_inner[i] = outer[i] * INNER_RATIO;
    }
    // A provisional path for a square view, so that positions can be evaluated before the first
    // layout replaces it.
    CardSelectBuildPath(1, 1);
}

// Chooses how much of the scene the view spans and lays the path's points on half an ellipse,
// nearest at the two ends and farthest in the middle.
void CUiCardSelect::CardSelectBuildPath(float width, float height) {
    const float a = width / height;
    const float b = 1.2f * m_params.cardHeight;
    // A view 2 units wide is 2 / a high. If that exceeds 1.2 card heights the width stays 2;
    // otherwise the view widens until the height fits.
    if (2 / a > b) {
        m_pathAspect = 2;
        m_fov = 1.308997f;
    } else {
        m_pathAspect = a * b;
        // The same angle rule as above, since a span of 2 also gives 1.308997. With a = 2 and a
        // card height of 1 the span is 2.4 and the angle about 1.49.
        m_fov = 2 * std::atan(a * b * 0.3836635f);
    }
    const uint32_t k = m_params.visibleCards - 1;
    // Half the view plus half a card, which puts the path's ends beyond the view's nominal edges.
    const float e = m_params.cardWidth * 0.5f + m_pathAspect * 0.5f;
    const float f = e * (m_params.farDepth - m_params.nearDepth);
    m_path.SetCount(k);
    for (uint32_t i = 0; i < k; ++i) {
        // A single point (two visible cards) sits at the path's left end.
        const float theta = k > 1 ? float(i) / float(k - 1) * CARD_SELECT_PI : 0;
        // With six visible cards the five points have angles 0, 45, 90, 135 and 180 degrees.
        m_path[i] = {-e * std::cos(theta), 0, f * std::sin(theta) + m_params.nearDepth};
    }
}

float CUiCardSelect::CardSelectPositionOf(uint32_t index) const {
    const float n = float(m_cards.Count());
    const float v1 = float(m_params.visibleCards - 1);
    // Neighbours lie 1 / (visibleCards - 1) apart around 0.5, and positive scroll moves them
    // right. Three cards with six visible and no scroll stand at 0.3, 0.5 and 0.7; 0 to 1 is on
    // the path.
    return 0.5f - (n - 1) * 0.5f / v1 + float(index) / v1 + m_scroll.current;
}

void CUiCardSelect::CardSelectEvalPath(float t, MathVec3 *position, MathVec3 *tangent) const {
    ASSERTMSG(t >= 0.0f && t <= 1.0f, "t >= 0.0f && t <= 1.0f");
    const uint32_t k = m_path.Count();
    // With five points, t = 0.3 gives u = 1.2: the segment from point 1 to point 2, at f = 0.2.
    const float u = t * float(k > 1 ? k - 1 : 0);
    const uint32_t i0 = uint32_t(std::floor(u));
    const uint32_t i1 = uint32_t(std::ceil(u));
    ASSERTMSG(i0 < k && i1 < k, "i < k");
    // At the ends the missing neighbour is replaced by the end point itself. At t = 0 this makes
    // the tangent zero, which PlaceCard handles.
    const MathVec3 &p0 = m_path[i0 ? i0 - 1 : 0];
    const MathVec3 &p1 = m_path[i0];
    const MathVec3 &p2 = m_path[i1];
    const MathVec3 &p3 = m_path[i1 + 1 < k ? i1 + 1 : i1];
    CatmullRomSegment(p0, p1, p2, p3, u - float(i0), position, tangent);
}

void CUiCardSelect::CardSelectAddCard(const CardSelectAddMsg &msg) {
    CardSelectCard *card = CardSelectCardCreate(m_inner, msg.material, msg.uv);
    card->flags = msg.enabled ? CARD_FLAG_ENABLED : 0;
    m_cards.Add(card);
    // Added together with the card, because fades are looked up by card index.
    m_fadeIn.Add({0.2f, 0, 1.0f, 0});
    ASSERTMSG(m_fadeIn.Count() == m_cards.Count(), "m_fadeIn.Count() == m_cards.Count()");
}

void CUiCardSelect::CardSelectClear() {
    for (uint32_t i = 0; i < m_cards.Count(); ++i)
        CardSelectCardDestroy(m_cards[i]);
    m_cards.Clear();
    // m_render holds handles it does not own, and their models have just been destroyed.
    m_render.Clear();
    m_fadeIn.Clear();
    // The selection named a card that is gone.
    m_selected = -1;
}

// Walks round the row from the card after start and comes to start itself last, so a lone enabled
// card finds itself. Returns -1 when no card is enabled or there are none.
int32_t CUiCardSelect::FirstEnabledFrom(int32_t start, int32_t step) const {
    const int32_t n = int32_t(m_cards.Count());
    for (int32_t i = 1; i <= n; ++i) {
        // The second modulo brings negative results back into range: with n = 4, start 0 and step
        // -1 the first index is 3.
        const int32_t index = ((start + step * i) % n + n) % n;
        if (m_cards[uint32_t(index)]->flags & CARD_FLAG_ENABLED)
            return index;
    }
    return -1;
}

void CUiCardSelect::Disable(uint32_t index) {
    ASSERTMSG(index < m_cards.Count(), "index < m_cards.Count()");
    m_cards[index]->flags &= ~CARD_FLAG_ENABLED;
    CardSelectLayoutText(index);
    if (m_selected != int32_t(index))
        return;
    // The flag is already cleared, so the search cannot return this card. If no other is enabled,
    // the selection stays here.
    const int32_t next = FirstEnabledFrom(int32_t(index), 1);
    // Goes through the ordinary selection, so the parent is notified and the sound plays.
    if (next >= 0)
        CardSelectSelect(uint32_t(next), 0);
}

void CUiCardSelect::Enable(uint32_t index) {
    ASSERTMSG(index < m_cards.Count(), "index < m_cards.Count()");
    m_cards[index]->flags |= CARD_FLAG_ENABLED;
    CardSelectLayoutText(index);
}

// Sends the cards back to the start of the fade, sounds included. The next two updates only count
// m_fadeState up, and the fade clock runs from the third.
void CUiCardSelect::RestartFade() {
    m_fadeState = 0;
    m_fadeTime = 0;
    for (uint32_t i = 0; i < m_fadeIn.Count(); ++i) {
        m_fadeIn[i].current = 0;
        m_fadeIn[i].target = 1;
    }
    for (uint32_t i = 0; i < m_cards.Count(); ++i)
        m_cards[i]->flags &= ~CARD_FLAG_FADE_SOUND;
}

// Unlike CardSelectSelect this plays no sound and sends no notification.
void CUiCardSelect::SetSelected(uint32_t index) {
    // (unsigned)-1 selects nothing.
    ASSERTMSG(index == uint32_t(-1) || index < m_cards.Count(), "index < m_cards.Count()");
    m_selected = index < m_cards.Count() ? int32_t(index) : -1;
    // Move the selected mark too, or the previous card would stay enlarged.
    for (uint32_t i = 0; i < m_cards.Count(); ++i)
        m_cards[i]->flags &= ~CARD_FLAG_SELECTED;
    if (m_selected < 0)
        return;
    m_cards[index]->flags |= CARD_FLAG_SELECTED;
    CardSelectScrollIntoView();
}

void CUiCardSelect::SetText(const CardSelectTextMsg &msg) {
    ASSERTMSG(msg.index < m_cards.Count(), "msg.index < m_cards.Count()");
    CardSelectCard *card = m_cards[msg.index];
    MemFree(card->text);
    // The card keeps its own copy; a null text leaves it without a caption.
    card->text = msg.text ? StrDup(msg.text) : nullptr;
    if (msg.flags & 1)
        card->flags |= CARD_FLAG_VERTICAL_TEXT;
    else
        card->flags &= ~CARD_FLAG_VERTICAL_TEXT;
    MemFree(card->decoded);
    // The old caption goes at once rather than staying until the new text is decoded.
    card->decoded = nullptr;
    ReleaseGlyphs(card);
    // The index comes back with the decoded text and is the only link from the answer to the card.
    if (card->text && m_frameId)
        FrameDecodeText(m_frameId, card->text, int32_t(msg.index));
}

// x and y run from -1 to 1 with 0 in the middle. The angle and the aspect fallback must match
// CardSelectSetProjection, or hits would not fall on the cards as drawn.
CardSelectRay CUiCardSelect::MouseRay(float x, float y) const {
    const float aspect = m_viewportWidth > 0 && m_viewportHeight > 0 ? m_viewportWidth / m_viewportHeight : 1;
    const float tx = std::tan(m_fov * 0.5f);
    CardSelectRay ray;
    ray.origin = {0, 0, CARD_SELECT_EYE_Z};
    ray.dir = Normalized({x * tx, y * tx / aspect, 1});
    return ray;
}

// Returns the distance along the ray to the card's picture area, or -1 for a miss. It uses the
// axes and origin of the last PlaceCard.
float CUiCardSelect::HitCard(uint32_t index, const CardSelectRay &ray) const {
    const CardSelectCard *card = m_cards[index];
    const MathVec3 &nz = card->axis[2];
    const float denom = MathDot3(ray.dir, nz);
    // The card is seen edge-on, and the division below would blow up.
    if (std::fabs(denom) < 1e-8f)
        return -1;
    const float scale = card->scale.current;
    // The picture's offset grows with the card, so the plane is scaled too.
    const MathVec3 planePoint = MathAdd3(card->origin, MathScale3(nz, PICTURE_DEPTH * scale));
    const float dist = MathDot3(MathSub3(planePoint, ray.origin), nz) / denom;
    if (dist < 0)
        return -1;
    const MathVec3 local = MathSub3(MathAdd3(ray.origin, MathScale3(ray.dir, dist)), card->origin);
    // The axes have unit length, so dividing by the scale gives card units that compare with the
    // unscaled m_inner.
    const float lx = MathDot3(local, card->axis[0]) / scale;
    const float ly = MathDot3(local, card->axis[1]) / scale;
    if (lx < m_inner[0] - HIT_TOLERANCE || lx > m_inner[2] + HIT_TOLERANCE || ly < m_inner[1] - HIT_TOLERANCE ||
        ly > m_inner[3] + HIT_TOLERANCE)
        return -1;
    return dist;
}

void CUiCardSelect::PlaceCard(uint32_t index, float t) {
    CardSelectCard *card = m_cards[index];
    MathVec3 p, tangent;
    CardSelectEvalPath(t, &p, &tangent);
    // Happens at the path's first point, where the spline has no direction; the card then faces
    // straight ahead.
    if (MathDot3(tangent, tangent) < 1e-8f)
        tangent = {1, 0, 0};
    else
        tangent = Normalized(tangent);
    // For a tangent pointing right, n points away from the eye and u points up.
    const MathVec3 n = Normalized(MathCross3(tangent, {0, 1, 0}));
    const MathVec3 u = MathCross3(n, tangent);
    // The card turns up from lying flat as it fades in.
    const float angle = m_fadeIn[index].current * CARD_SELECT_HALF_PI - CARD_SELECT_HALF_PI;
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    card->axis[0] = tangent;
    card->axis[1] = MathAdd3(MathScale3(u, c), MathScale3(n, s));
    card->axis[2] = MathSub3(MathScale3(n, c), MathScale3(u, s));
    card->origin = p;
}

// Replaces the world transform instead of adding to it. The card's axes and origin form the matrix
// columns, so scaling applied afterwards works about the card's centre.
void CUiCardSelect::LoadCardFrame(const CardSelectCard *card) const {
    const MathVec3 &x = card->axis[0], &y = card->axis[1], &z = card->axis[2], &o = card->origin;
    const float row0[4] = {x.x, y.x, z.x, o.x};
    const float row1[4] = {x.y, y.y, z.y, o.y};
    const float row2[4] = {x.z, y.z, z.z, o.z};
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    GrTransformMultiply(GR_TRANSFORM_WORLD, row0, row1, row2);
}

// Stores the transforms in the card's models for the later render and draws nothing itself. Both
// transform stacks end as they began.
void CUiCardSelect::CardSelectPlaceCard(CardSelectCard *card) {
    const float scale = card->scale.current;
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformPush(GR_TRANSFORM_TEXTURE);
    LoadCardFrame(card);
    GrTransformScaleUniform(GR_TRANSFORM_WORLD, scale);
    if (card->glow) {
        GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
        // Maps the glow's -1..1 coordinates to 0..1 with y turned over: (-1, 1) becomes (0, 0).
        const float half[3] = {0.5f, 0.5f, 0}, flip[3] = {0.5f, -0.5f, 1};
        GrTransformTranslate(GR_TRANSFORM_TEXTURE, half);
        GrTransformScale(GR_TRANSFORM_TEXTURE, flip);
        GrModelSetTextureTransform(card->glow, 0);
        const float *r = card->rect;
        const float in = CARD_SELECT_GLOW_INSET;
        // The glow's vertices already stand at plus or minus the inset, so adding it back here
        // puts each spot's centre on the card's corner: -in + r[0] + in = r[0].
        const float corners[4][3] = {{r[0] + in, r[3] - in, 0},
                                     {r[2] - in, r[3] - in, 0},
                                     {r[0] + in, r[1] + in, 0},
                                     {r[2] - in, r[1] + in, 0}};
        for (uint32_t g = 0; g < 4; ++g) {
            GrTransformPush(GR_TRANSFORM_WORLD);
            GrTransformTranslate(GR_TRANSFORM_WORLD, corners[g]);
            GrModelSetTransform(card->glow, g);
            GrTransformPop(GR_TRANSFORM_WORLD, 1);
        }
    }
    if (card->picture)
        GrModelSetTransform(card->picture, 0);
    if (card->border) {
        GrModelSetTransform(card->border, 0);
        GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
        // Slides the art along u, which follows the ring, so the pattern runs round the card.
        const float slide[3] = {-card->borderOffset, 0, 0};
        GrTransformTranslate(GR_TRANSFORM_TEXTURE, slide);
        GrModelSetTextureTransform(card->border, 0);
    }
    if (card->glyphs.Count()) {
        // Loading the frame again drops the card's scale, so captions keep their size while a card
        // grows.
        LoadCardFrame(card);
        GrTransformScale(GR_TRANSFORM_WORLD, m_textScale);
        // Stacked captions are already upright and must not be turned. The test mirrors the one in
        // CardSelectLayoutText.
        if ((card->flags & CARD_FLAG_VERTICAL_TEXT) && UiLanguageGetEffective(0) != LANGUAGE_VERTICAL_SCRIPT) {
            const float axis[3] = {0, 0, 1};
            GrTransformRotate(GR_TRANSFORM_WORLD, -1.5707964f, axis);
        }
        GrTransformTranslate(GR_TRANSFORM_WORLD, card->captionOffset);
        for (uint32_t i = 0; i < card->glyphs.Count(); ++i) {
            // Stacked characters go down the card one under the other.
            const float drop[3] = {0, i < card->glyphDrop.Count() ? -card->glyphDrop[i] : 0.0f, 0};
            GrTransformPush(GR_TRANSFORM_WORLD);
            GrTransformTranslate(GR_TRANSFORM_WORLD, drop);
            GrModelSetTransform(card->glyphs[i], 0);
            GrTransformPop(GR_TRANSFORM_WORLD, 1);
        }
    }
    GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
}

// A null material is recorded but leaves a picture already built as it is.
void CUiCardSelect::SetMaterial(uint32_t index, HGrMaterial material) {
    ASSERTMSG(index < m_cards.Count(), "msg.index < m_cards.Count()");
    CardSelectCard *card = m_cards[index];
    card->material = material;
    if (!material)
        return;
    if (card->picture)
        GrModelSetSubmodelMaterial(card->picture, 0, material);
    else
        card->picture = BuildPicture(card->rect, material, card->uv);
}

void CUiCardSelect::CardSelectSetProjection() const {
    const float eye[3] = {0, 0, CARD_SELECT_EYE_Z}, at[3] = {0, 0, 0}, up[3] = {0, 1, 0};
    GrTransformSetIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, eye, at, up);
    const float aspect = m_viewportWidth > 0 && m_viewportHeight > 0 ? m_viewportWidth / m_viewportHeight : 1;
    // Half the width at distance 100, the distance handed over with the rectangle, so the angle
    // stays m_fov.
    const float d = std::tan(m_fov * 0.5f) * 100;
    const float e = d / aspect;
    const float rect[4] = {-d, -e, d, e};
    GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformFrustum(GR_TRANSFORM_PROJECTION, rect, 100);
}

void CUiCardSelect::CardSelectCollect() {
    m_render.Clear();
    for (uint32_t i = 0; i < m_cards.Count(); ++i) {
        const CardSelectCard *card = m_cards[i];
        if (!(card->flags & CARD_FLAG_VISIBLE))
            continue;
        if (card->picture)
            m_render.Add(card->picture);
        for (uint32_t g = 0; g < card->glyphs.Count(); ++g)
            m_render.Add(card->glyphs[g]);
        // Only the selected card shows its border, though each card owns one and has it placed.
        if (m_selected == int32_t(i) && card->border)
            m_render.Add(card->border);
        if (card->glow)
            m_render.Add(card->glow);
    }
}

void CUiCardSelect::CardSelectRender() {
    CardSelectCollect();
    if (!m_render.Count())
        return;
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    CardSelectSetProjection();
    // Has to come between setting the projection and popping it, while this camera is current.
    GrModelArraySetFrustum(m_render.Count(), m_render.Ptr());
    if (GrDeviceExists()) {
        const uint32_t black = 0;
        // Clears depth but not colour: the cards are not hidden by what was drawn before, which
        // stays visible around them.
        GrDeviceClear(nullptr, DDI_CLEAR_DEPTH, &black);
        GrDeviceRenderModels(nullptr, m_render.Count(), m_render.Ptr(), 0);
    }
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
}

void CUiCardSelect::OnCustomRender(const FrameMsgRender *) {
    CardSelectRender();
}

void CUiCardSelect::NotifyHighlight(uint32_t hovered, uint32_t index) {
    m_notify(m_frameId, CARD_SELECT_NOTIFY_HIGHLIGHT, intptr_t(hovered), intptr_t(index));
}

// Advances one frame. The scroll is settled first, then each card on the path gets its scale,
// place and hit test, in that order, because HitCard reads what PlaceCard wrote.
void CUiCardSelect::CardSelectUpdate(float seconds) {
    ASSERTMSG(m_fadeIn.Count() == m_cards.Count(), "m_fadeIn.Count() == m_cards.Count()");
    if (m_fadeState < 2)
        ++m_fadeState;
    else
        m_fadeTime += seconds;
    const uint32_t n = m_cards.Count();
    for (uint32_t i = 0; i < n; ++i) {
        // Spreads the starts over half a second: five cards begin at 0, 0.125, 0.25, 0.375 and
        // 0.5.
        const float delay = n > 1 ? 0.5f * float(i) / float(n - 1) : 0;
        if (m_fadeTime - delay <= 0)
            continue;
        MathSmoothDamp(&m_fadeIn[i], seconds);
        if (!(m_cards[i]->flags & CARD_FLAG_FADE_SOUND)) {
            m_cards[i]->flags |= CARD_FLAG_FADE_SOUND;
            m_playSound(CARD_SELECT_SOUND_FADE_IN);
        }
    }
    const CardSelectRay ray = MouseRay(m_mouse[0], m_mouse[1]);
    MathSmoothDamp(&m_scroll, seconds);

    const float v = float(m_params.visibleCards);
    // Edge scrolling waits until an eased scroll has arrived, so it does not work against
    // CardSelectScrollIntoView.
    if (m_mouseOver && std::fabs(m_scroll.current - m_scroll.target) < SETTLED) {
        const float x = m_mouse[0];
        float step = 0;
        if (x < -EDGE) {
            // g goes from 0 at the zone's inner side to 1 at the view's edge, and speed grows with
            // its square. With six visible cards the edge gives 1.33 path lengths a second,
            // halfway in a quarter of that.
            const float g = (-EDGE - x) * 4;
            step = g * g * 8 / v * seconds;
        } else if (x > EDGE) {
            const float g = (x - EDGE) * 4;
            step = -g * g * 8 / v * seconds;
        }
        m_scroll.current += step;
        // Target and current move together, so the easing has nothing to pull back.
        m_scroll.target = m_scroll.current;
    }
    // The furthest scroll either way. Ten cards with six visible give 0.7, which stops the first
    // card at 0.3, one and a half spacings from the path's end.
    const float m = (0.5f * float(n ? n - 1 : 0) - (0.5f * v - 2)) / (v - 1);
    if (m >= 0 && float(n) > v - 2) {
        m_scroll.current = std::fmin(std::fmax(m_scroll.current, -m), m);
        m_scroll.target = std::fmin(std::fmax(m_scroll.target, -m), m);
    } else {
        m_scroll.current = 0;
        m_scroll.target = 0;
    }

    for (uint32_t i = 0; i < n; ++i) {
        CardSelectCard *card = m_cards[i];
        const float t = CardSelectPositionOf(i);
        // CardSelectEvalPath accepts only 0 to 1, so a card outside is hidden and neither placed
        // nor tested.
        if (t < 0 || t > 1) {
            card->flags &= ~CARD_FLAG_VISIBLE;
            continue;
        }
        if (m_fadeIn[i].current > 0)
            card->flags |= CARD_FLAG_VISIBLE;
        else
            card->flags &= ~CARD_FLAG_VISIBLE;
        card->scale.target = (card->flags & CARD_FLAG_SELECTED)      ? 1.2f
                             : (card->flags & CARD_FLAG_HIGHLIGHTED) ? 1.1f
                                                                     : 1.0f;
        MathSmoothDamp(&card->scale, seconds);
        // Wraps after two seconds, a whole width of the art, so the slide shows no jump.
        card->borderOffset = std::fmod(card->borderOffset + 0.5f * seconds, 1.0f);
        PlaceCard(i, t);
        CardSelectPlaceCard(card);
        const bool hit = HitCard(i, ray) >= 0;
        // The selected card counts as highlighted without the mouse.
        const bool highlighted = (hit && m_mouseOver) || m_selected == int32_t(i);
        if (highlighted != bool(card->flags & CARD_FLAG_HIGHLIGHTED)) {
            card->flags ^= CARD_FLAG_HIGHLIGHTED;
            // Passes whether the mouse ray hits the card, which can differ from the new highlight
            // state.
            NotifyHighlight(hit, i);
            // On the first update after a restart m_fadeState is 1, and highlight changes stay
            // silent.
            if (m_fadeState != 1)
                m_playSound(CARD_SELECT_SOUND_HIGHLIGHT);
        }
    }
}

// Value 0 makes the card the selected one in full. A nonzero value, sent for a double click, plays
// the sound, sets m_selected and notifies, but leaves marks and scroll alone.
void CUiCardSelect::CardSelectSelect(uint32_t index, uint32_t value) {
    m_playSound(CARD_SELECT_SOUND_SELECT);
    // Set before the notification, so a parent that asks for the selection in reply gets the new
    // card.
    m_selected = int32_t(index);
    m_notify(m_frameId, CARD_SELECT_NOTIFY_SELECT, intptr_t(value), intptr_t(index));
    if (value)
        return;
    for (uint32_t i = 0; i < m_cards.Count(); ++i)
        m_cards[i]->flags &= ~CARD_FLAG_SELECTED;
    m_cards[index]->flags |= CARD_FLAG_SELECTED;
    CardSelectScrollIntoView();
}

void CUiCardSelect::CardSelectScrollIntoView() {
    if (m_selected < 0)
        return;
    int32_t first = -1;
    for (uint32_t i = 0; i < m_cards.Count() && first < 0; ++i) {
        const float t = CardSelectPositionOf(i);
        if (t >= 0 && t <= 1)
            first = int32_t(i);
    }
    // Between 0.1 and 0.9 the card counts as in view and the scroll stays.
    const float c = CardSelectPositionOf(uint32_t(m_selected));
    int32_t anchor;
    if (c > 0.9f)
        anchor = first + int32_t(m_params.visibleCards) - 3;
    else if (c < 0.1f)
        anchor = first + 1;
    else
        return;
    // Positions differ by the index step alone, so a negative anchor is harmless.
    const float v1 = float(m_params.visibleCards - 1);
    // Brings the selected card to where the anchor card stands now. With six visible and cards at
    // 0.3, 0.5, 0.7 and so on, card 4 at 1.1 gets anchor 3 and the target drops by 0.2, which puts
    // it at 0.9. CardSelectUpdate clamps the target.
    m_scroll.target = m_scroll.current - float(m_selected - anchor) / v1;
}

void CUiCardSelect::CardSelectOnKey(uint32_t code) {
    const int32_t n = int32_t(m_cards.Count());
    if (!n)
        return;
    int32_t next;
    if (code == CARD_SELECT_KEY_FORWARD_A || code == CARD_SELECT_KEY_FORWARD_B)
        next = FirstEnabledFrom(m_selected >= 0 ? m_selected : n - 1, 1);
    else if (code == CARD_SELECT_KEY_BACK_A || code == CARD_SELECT_KEY_BACK_B)
        next = FirstEnabledFrom(m_selected >= 0 ? m_selected : 0, -1);
    else
        return;
    if (next >= 0)
        CardSelectSelect(uint32_t(next), 0);
}

void CUiCardSelect::CardSelectOnClick(float x, float y, uint32_t doubleClick) {
    const CardSelectRay ray = MouseRay(x, y);
    for (uint32_t i = 0; i < m_cards.Count(); ++i) {
        const float t = CardSelectPositionOf(i);
        // Uses the places from the last update, and the first card hit in index order takes the
        // click.
        if (t < 0 || t > 1 || HitCard(i, ray) < 0)
            continue;
        if (m_cards[i]->flags & CARD_FLAG_ENABLED)
            CardSelectSelect(i, doubleClick & 1);
        else
            m_notify(m_frameId, CARD_SELECT_NOTIFY_DISABLED, intptr_t(i), 0);
        return;
    }
}

// Only remembers the position; the next update works out highlight and edge scrolling from it.
void CUiCardSelect::CardSelectOnMouseMove(float x, float y, bool over) {
    m_mouse[0] = x;
    m_mouse[1] = y;
    m_mouseOver = over;
}

// Returns 1 for a message it handled. For 0 UiCardSelectProc passes the message on to the general
// handling.
int32_t CUiCardSelect::OnClassMsg(const FrameMsgHdr &hdr, const void *msg, void *out) {
    switch (hdr.msgId) {
    case CARD_SELECT_MSG_ADD:
        CardSelectAddCard(*static_cast<const CardSelectAddMsg *>(msg));
        return 1;
    case CARD_SELECT_MSG_CLEAR:
        CardSelectClear();
        return 1;
    case CARD_SELECT_MSG_DISABLE:
        Disable(uint32_t(FrameMsgValue(msg)));
        return 1;
    case CARD_SELECT_MSG_ENABLE:
        Enable(uint32_t(FrameMsgValue(msg)));
        return 1;
    case CARD_SELECT_MSG_GET_SELECTED:
        *static_cast<int32_t *>(out) = m_selected;
        return 1;
    case CARD_SELECT_MSG_IS_ON_PATH: {
        const uint32_t index = uint32_t(FrameMsgValue(msg));
        // An index past the end counts as off the path instead of failing an assertion.
        const float t = index < m_cards.Count() ? CardSelectPositionOf(index) : -1;
        *static_cast<uint32_t *>(out) = t >= 0 && t <= 1;
        return 1;
    }
    case CARD_SELECT_MSG_RESTART_FADE:
        RestartFade();
        return 1;
    case CARD_SELECT_MSG_SET_SELECTED:
        SetSelected(uint32_t(FrameMsgValue(msg)));
        return 1;
    case CARD_SELECT_MSG_SET_MATERIAL: {
        const auto *m = static_cast<const CardSelectMaterialMsg *>(msg);
        SetMaterial(m->index, m->material);
        return 1;
    }
    case CARD_SELECT_MSG_SET_TEXT:
        SetText(*static_cast<const CardSelectTextMsg *>(msg));
        return 1;
    default:
        return 0;
    }
}

int32_t UiCardSelectProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    // Asked before the object exists. The carousel draws itself with its own
    // camera: with this style the frame system calls its custom render.
    if (hdr->msgId == FRAME_MSG_GET_BASE_CLASS)
        *static_cast<const FrameMsgGetBaseClass *>(msg)->styles |= FRAME_STYLE_CLIP_CHILDREN;
    // The object pointer is looked at only once it is set, so class messages arriving without an
    // object go to the general handling.
    if (hdr->msgId >= FRAME_MSG_EX && hdr->param && *hdr->param)
        if (const int32_t result = UiCtlInstancePtr<CUiCardSelect>(hdr)->OnClassMsg(*hdr, msg, out))
            return result;
    return UiCtlInstanceProc<CUiCardSelect>(hdr, msg, out);
}

void CUiCardSelect::OnKeyDown(const FrameMsgKey *msg) {
    CardSelectOnKey(msg->code);
}

void CUiCardSelect::OnMouseDown(const FrameMsgMouse *mouse) {
    CardSelectOnClick(mouse->x, mouse->y, mouse->flag);
}

void CUiCardSelect::OnMouseMove(const FrameMsgMouse *mouse) {
    CardSelectOnMouseMove(mouse->x, mouse->y, mouse->over != 0);
}

void CUiCardSelect::OnTextDecoded(const FrameMsgText *text) {
    // param is the card index given to FrameDecodeText.
    CardSelectOnText(text->param, text->text);
}

void CUiCardSelect::OnRender(const FrameMsgRenderBegin *msg) {
    // Places and hit-tests the cards before the custom render draws them.
    CardSelectUpdate(msg->seconds);
}

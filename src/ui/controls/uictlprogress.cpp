/*
 * Implements four kinds of progress bar on top of the engine's CtlProgressProc base class. Each
 * public procedure forwards to the BarProc template, which looks after the bar's per-frame record
 * and hands drawing, ticks and messages to the overloads for that record type. Messages change the
 * record, then invalidate layers, adjust models or start the tick; the tick runs fades and flashes
 * and is switched off when they end. Fill art sits in file-level tables, loaded at class init and
 * released at class shutdown. The math functions near the end work out geometry and colour without
 * touching a frame.
 */
#include "ui/controls/uictlprogress.h"

#include <algorithm>
#include <cmath>

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlmath.h"
#include "const/programmer/constcolor.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctlprogress.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frimglist.h"
#include "engine/frame/frrect.h"
#include "engine/frame/frtext.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtex2d.h"
#include "ui/uiservices.h"

namespace {

// ------------------------------------------------------------ fill sources

inline constexpr uint32_t FILL_SOURCE_INDICES = 18;
// One past the last index, so StatSource turns it into null and DrawFill falls back to the
// placeholder.
inline constexpr uint32_t FILL_SOURCE_NONE = FILL_SOURCE_INDICES;
inline constexpr uint32_t FILL_SOURCE_INDEX_TEAM_HEALTH_FIRST = 10;
// The range is half open: indices 10 to 17 hold the tinted copies for colour ids 0 to 7, and 18 is
// both its end and the size of the stat table.
inline constexpr uint32_t FILL_SOURCE_INDEX_TEAM_HEALTH_TERM = 18;
inline constexpr uint32_t ACTION_SOURCES = 4;

// Image lists of fill sources: plain 32-bit images, blended, clamped.
inline constexpr uint32_t SOURCE_LIST_OP = 7;
inline constexpr uint32_t SOURCE_LIST_FLAGS = 18;
inline constexpr uint32_t ART_TEXTURE_FLAGS = 48;  // as the frame system loads art

// One image of a list, ready to be drawn as a fill. The columns a and b, in image pixels, fix
// where the edge of the fill lies: column a sits on the bar's left end at zero and column b on its
// right end at full.
struct FillSource {
    HGrMaterial material;
    FrameRect tex;  // u left, v bottom, u right, v top
    float width;
    float a, b;
};

struct FillSourceSet {
    HFrameImageList list;
    FillSource *sources;
    uint32_t count;
};

// In these tables a null material means "not loaded". LoadSource requires that state,
// ReleaseSources restores it, and DrawFill answers it with the placeholder.
FillSource s_actionSources[ACTION_SOURCES];
FillSource s_statSources[FILL_SOURCE_INDICES];
FillSource sm_fillBaseFillSource;
FillSource sm_fillMarkerFillSource;
HFrameImageList s_actionList;
HFrameImageList s_statList;
HFrameImageList s_fillList;

// Rate arrows: shared by the fill and stat bars from the first class init
// to the last class shutdown.
UiSharedImageList sm_rateArrowImageList;
inline constexpr uint32_t ART_RATE_ARROWS = 31522;
inline constexpr uint32_t ARROW_RISING = 1;
inline constexpr uint32_t ARROW_FALLING = 0;

// Puts one art file into a new slot of the list and fills the source from that slot. The texture
// handles opened on the way are closed here; the material stays open until ReleaseSources closes
// it.
void LoadSource(HFrameImageList list, FillSource *source, uint32_t fileId, float a, float b,
                const ConstTeamColorInfo *tint) {
    // Overwriting a live material would lose the handle that ReleaseSources has to close.
    ASSERTMSG(!source->material, "!fillSource->material");
    const uint32_t index = FrameImageListAllocIndex(list);
    char16_t path[3];
    HGrTexture art = GrTextureCreateFromFile(UiArtPath(fileId, path), ART_TEXTURE_FLAGS);
    FrameImageListSetImage(list, index, art, {0, 0}, 0, 0);
    GrTextureClose(art);
    FrameTexPoint dims{}, pos{};
    if (tint) {
        // The art is shared by name: tint a copy of the image, not the file.
        HGrTexture copy = FrameImageListCreateTexture(list, index, &dims, &pos);
        GrTextureAdjust(copy, tint->shift[0], tint->shift[1], tint->shift[2], tint->shift[3], tint->shift[4]);
        // The tinted copy replaces the plain art at the same index, so the material fetched below
        // shows the tint.
        FrameImageListSetImage(list, index, copy, {0, 0}, 0, 0);
        GrTextureClose(copy);
    }
    // Fetched last, once the slot holds its final image. It also returns the image's size and
    // place in texture coordinates, from which tex is built with the larger v as its bottom.
    source->material = FrameImageListGetMaterial(list, index, &dims, &pos);
    source->tex = {pos.u, pos.v + dims.v, pos.u + dims.u, pos.v};
    source->width = FrameImageListGetImageDims(list).u;
    source->a = a;
    source->b = b;
}

void ReleaseSources(FillSource *sources, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        if (sources[i].material)
            GrMaterialClose(sources[i].material);
        // Emptying the record lets the next class init pass LoadSource's assertion and keeps a
        // later call from closing the same material twice.
        sources[i] = FillSource{};
    }
}

HFrameImageList SourceList(Coord2u dims) {
    return FrameImageListCreateEmpty(GR_FORMAT_ARGB8888, SOURCE_LIST_OP, SOURCE_LIST_FLAGS, dims);
}

// Called from the class init of both the fill and the stat bar, so the list carries a count of its
// users. The two images are addressed by ARROW_FALLING and ARROW_RISING.
void TakeRateArrows() {
    UiSharedImageListTake(&sm_rateArrowImageList, {10, 16}, {32, 16}, ART_RATE_ARROWS, 2);
}

// Must pair with one TakeRateArrows; the assertion catches a shutdown without a matching init.
void GiveRateArrows() {
    ASSERTMSG(sm_rateArrowImageList.users, "sm_referenceCount");
    UiSharedImageListGive(&sm_rateArrowImageList);
}

// ------------------------------------------------------------ drawing

inline constexpr uint32_t LAYER_FILL = 4;
inline constexpr uint32_t LAYER_FILL2 = 5;
inline constexpr uint32_t LAYER_TEXT = 6;
inline constexpr uint32_t LAYER_BORDER = 8;
inline constexpr uint32_t LAYER_OVERLAY = 9;
// BIT_ values are masks for testing and invalidating layers, LAYER_ values are the layer numbers
// that models are added to. Mixing them up compiles but addresses the wrong layers.
inline constexpr uint32_t BIT_FILL = 1u << LAYER_FILL;
inline constexpr uint32_t BIT_FILL2 = 1u << LAYER_FILL2;
inline constexpr uint32_t BIT_TEXT = 1u << LAYER_TEXT;
inline constexpr uint32_t BIT_BORDER = 1u << LAYER_BORDER;
inline constexpr uint32_t BIT_OVERLAY = 1u << LAYER_OVERLAY;

inline constexpr uint32_t TEXT_ALIGN = FRAME_TEXT_CENTER | FRAME_TEXT_VCENTER | FRAME_TEXT_SINGLE_LINE;  // 21
inline constexpr uint32_t TEXT_COLOR = 0xfff0f0f0;
inline constexpr uint32_t NINE_GRID_OP = 7;
inline constexpr uint32_t FLASH_OP = 4;
inline constexpr uint32_t NINE_GRID_FLAGS = 26;

// Clamps before scaling, so products that leave the range cannot wrap in the byte, and rounds to
// nearest: 0.5 gives 127.5 + 0.5 = 128.
uint8_t Alpha(float opacity) {
    return uint8_t(std::clamp(opacity, 0.0f, 1.0f) * 255.0f + 0.5f);
}

// Adds one textured rectangle to a layer. Empty or inverted rectangles are dropped, which lets
// callers pass parts of zero width, such as the filled half of a placeholder at value 0.
void AddQuad(FrameId frameId, const FrameRect &rect, FrameTexPoint texPos, FrameTexPoint texEnd, HGrMaterial material,
             uint32_t layer) {
    if (rect.x1 <= rect.x0 || rect.y1 <= rect.y0)
        return;
    HGrModel model = FrameModelQuad(rect, texPos, texEnd, material);
    FrameContentAddModels(frameId, 1, &model, layer);
    // The layer has the model by now, so the local handle is released; otherwise each redraw would
    // leak one.
    HandleClose(HandleToRec(model));
}

// The material is made for this one quad and closed again, so a new colour needs a redraw of the
// layer. That is why RectRecolor invalidates instead of adjusting models.
void AddSolid(FrameId frameId, const FrameRect &rect, uint32_t argb, uint32_t layer) {
    HGrMaterial material = GrMaterialCreateSolid(&argb, 0x3E0, 0);
    AddQuad(frameId, rect, {0, 0}, {1, 1}, material, layer);
    GrMaterialClose(material);
}

// The fill of value of maximum in the horizontal bar rectangle; without a
// source the two-part placeholder.
void DrawFill(FrameId frameId, const FrameRect &bar, const FillSource *source, uint32_t value, uint32_t maximum,
              uint32_t layer) {
    if (!source || !source->material) {
        // A maximum of 0 counts as empty instead of dividing by zero, and a value above the
        // maximum stops at a full bar.
        const float f = maximum ? std::min(1.0f, float(value) / float(maximum)) : 0.0f;
        const float split = std::round(bar.x0 + f * (bar.x1 - bar.x0));
        AddSolid(frameId, {bar.x0, bar.y0, split, bar.y1}, UI_CTL_PROGRESS_PLACEHOLDER_FILLED, layer);
        AddSolid(frameId, {split, bar.y0, bar.x1, bar.y1}, UI_CTL_PROGRESS_PLACEHOLDER_EMPTY, layer);
        return;
    }
    UiCtlProgressSpan spans[3];
    const uint32_t n = UiCtlProgressFillSpans(bar.x0, bar.x1, value, maximum, source->width, source->a, source->b,
                                              spans);
    // Texture units per image pixel. The spans give their columns in pixels, so u0 * du is the
    // offset from the left edge of the image within its texture.
    const float du = (source->tex.x1 - source->tex.x0) / source->width;
    for (uint32_t i = 0; i < n; ++i) {
        const FrameTexPoint texPos{source->tex.x0 + spans[i].u0 * du, source->tex.y1};
        const FrameTexPoint texEnd{source->tex.x0 + spans[i].u1 * du, source->tex.y0};
        AddQuad(frameId, {spans[i].x0, bar.y0, spans[i].x1, bar.y1}, texPos, texEnd, source->material, layer);
    }
}

// Draws a stretched frame in one of two ways: art of size 16 is cut into thirds, larger art keeps
// fixed borders of 16 on each side and stretches what lies between them.
void NineGrid(FrameId frameId, const FrameRect &rect, uint32_t fileId, uint32_t artSize, uint32_t op,
              uint32_t layer) {
    char16_t path[3];
    if (artSize == 16) {
        FrameContentAddNineGridThirds(frameId, &rect, UiArtPath(fileId, path), {16, 16}, op, NINE_GRID_FLAGS, layer,
                                      nullptr);
        return;
    }
    const FrameBorders borders{16, 16, 16, 16};
    FrameContentAddNineGrid(frameId, &rect, &borders, UiArtPath(fileId, path), {artSize, artSize}, op,
                            NINE_GRID_FLAGS, layer, nullptr);
}

// Runs fn on the models now in the layer. Models added later are not covered, so the Draw
// functions apply their alpha or colour again after filling the layers.
void ForLayerModels(FrameId frameId, uint32_t layer, void (*fn)(HGrModel, uint32_t), uint32_t arg) {
    const HGrModel *models = nullptr;
    const uint32_t n = FrameContentGetModels(frameId, layer, &models);
    for (uint32_t i = 0; i < n; ++i)
        fn(models[i], arg);
}

void SetLayerAlpha(FrameId frameId, uint32_t layer, uint8_t alpha) {
    ForLayerModels(frameId, layer, [](HGrModel m, uint32_t a) { GrModelSetAlpha(m, uint8_t(a)); }, alpha);
}

void SetLayerColor(FrameId frameId, uint32_t layer, uint32_t argb) {
    ForLayerModels(frameId, layer, [](HGrModel m, uint32_t c) { GrModelSetColor(m, &c); }, argb);
}

// Vertical bars are drawn in the horizontal form, then turned back.
void TurnLayers(FrameId frameId, uint32_t layers) {
    for (uint32_t layer = 0; layer < FRAME_CONTENT_LAYERS; ++layer) {
        // The mask has to name just the layers filled by this draw. A layer kept from an earlier
        // draw has been turned already and would be turned a second time.
        if (!(layers & (1u << layer)))
            continue;
        const HGrModel *models = nullptr;
        const uint32_t n = FrameContentGetModels(frameId, layer, &models);
        if (n)
            CtlProgressDrawRotated(n, models);
    }
}

// Returns the rectangle to draw in and reports whether the bar is vertical. An invalid rectangle
// is passed on unchanged as horizontal. Callers that get true must finish with TurnLayers.
FrameRect Horizontal(const FrameRect &rect, bool *vertical) {
    FrameRect out = rect;
    *vertical = FrameRectIsValid(rect) && CtlProgressRectIsVertical(&rect);
    if (*vertical)
        CtlProgressRectToHorizontal(&out);
    return out;
}

FrameRect Grow(const FrameRect &r, float left, float bottom, float right, float top) {
    return {r.x0 - left, r.y0 - bottom, r.x1 + right, r.y1 + top};
}

// A label is drawn on a horizontal bar whose height takes the font.
bool TextFits(FrameId frameId, const FrameRect &bar) {
    // The bar may be a little lower than the font: a font height of 20 needs a bar at least 17
    // high.
    return 0.85f * FrameGetFontHeight(frameId) <= bar.y1 - bar.y0;
}

// Draws a zero-terminated string, which must not be null, and returns its measured width.
// Measuring uses the same rectangle, alignment and font flags as drawing, so the width matches
// what is shown.
float DrawText(FrameId frameId, const char16_t *text, const FrameRect &rect, uint32_t fontFlags, uint32_t layer) {
    uint32_t length = 0;
    while (text[length])
        ++length;
    FrameContentAddText(frameId, text, length, &rect, TEXT_ALIGN, FRAME_TEXT_STYLE_DEFAULT, fontFlags, TEXT_COLOR,
                        nullptr, nullptr, layer);
    return FrameMeasureText(frameId, text, length, &rect, TEXT_ALIGN, FRAME_TEXT_STYLE_DEFAULT, fontFlags, nullptr).w;
}

// Puts one arrow image into each rectangle from UiCtlProgressArrowRects, at most 32. The sign of
// count picks the image and the direction. Callers test for 0 first, because the rectangle
// function asserts on it.
void DrawArrows(FrameId frameId, const FrameRect &bar, int32_t count, float height, float textWidth, uint32_t layer) {
    ASSERTMSG(frameId, "frameId");
    ASSERTMSG(layer < FRAME_CONTENT_LAYERS, "contentLayer < FRAME_CONTENT_LAYERS");
    ASSERTMSG(FrameRectIsValid(bar), "MathRectIsValid(boundingRect)");
    if (!sm_rateArrowImageList.list)
        return;
    FrameRect rects[32];
    const uint32_t n = UiCtlProgressArrowRects(bar, count, height, textWidth, rects, 32);
    const uint32_t image = count > 0 ? ARROW_RISING : ARROW_FALLING;
    for (uint32_t i = 0; i < n; ++i)
        FrameContentAddImage(frameId, &rects[i], sm_rateArrowImageList.list, image, layer, nullptr);
}

void SetTick(FrameId frameId, bool on) {
    if (on)
        FrameRegisterMsg(frameId, FRAME_MSG_TICK);
    else
        FrameUnregisterMsg(frameId, FRAME_MSG_TICK);
}

uint32_t WordArg(const void *msg) {
    return uint32_t(CtlMsgArg(msg));
}

void Insets(void *out, float left, float bottom, float right, float top) {
    *static_cast<FrameRect *>(out) = {left, bottom, right, top};
}

// Asks for the full width on offer and a height of one text line plus 2.
void MeasureFontBar(FrameId frameId, const void *msg) {
    const auto *m = static_cast<const FrameMsgMeasure *>(msg);
    m->size[0] = m->maxWidth;
    m->size[1] = FrameGetFontHeight(frameId) + 2;
}

// Layers of a bar asked for again by the engine's invalidation bits.
void InvalidateFills(FrameId frameId, uint32_t bits, uint32_t textLayer) {
    // textLayer is a mask such as BIT_TEXT, not a layer number; 0 means that a changed label needs
    // no redraw in this bar.
    uint32_t layers = 0;
    if (bits & CTL_PROGRESS_INVALIDATE_BAR)
        layers |= BIT_FILL | BIT_FILL2;
    if ((bits & CTL_PROGRESS_INVALIDATE_LABEL) && textLayer)
        layers |= textLayer;
    if (layers)
        FrameInvalidateLayers(frameId, layers);
}

int32_t BaseClass(const void *msg) {
    *static_cast<const FrameMsgGetBaseClass *>(msg)->baseProc = CtlProgressProc;
    return 0;
}

template <class T>
T *Instance(const FrameMsgHdr *hdr) {
    return hdr->param && *hdr->param ? reinterpret_cast<T *>(*hdr->param) : nullptr;
}

// Every bar's record lives from the frame's create to its destroy; null
// outside that span.
template <class T> T *BarInstance(const FrameMsgHdr *hdr, bool ownOpacity) {
    // Creation comes before the lookup at the end, so the create message itself already finds a
    // record.
    if (hdr->msgId == FRAME_MSG_CREATE) {
        CtlInstanceCreate<T>(hdr, hdr->frameId);
        if (ownOpacity)
            FrameSetOwnOpacity(hdr->frameId, 1);
    } else if (hdr->msgId == FRAME_MSG_DESTROY) {
        // After the free the lookup below yields null, so the caller passes the destroy message
        // straight to the default procedure.
        if (auto *bar = Instance<T>(hdr))
            CtlInstanceFree(hdr, bar);
    }
    return Instance<T>(hdr);
}

float TickTime(const void *msg) {
    return static_cast<const FrameMsgTick *>(msg)->smoothed;
}

// A value set by message; the layers that show it redraw when it changes.
void SetRedraw(FrameId frameId, int32_t *field, const void *msg, uint32_t layers) {
    const auto value = int32_t(WordArg(msg));
    // Repeated messages with the same value cost no redraw.
    if (value == *field)
        return;
    *field = value;
    FrameInvalidateLayers(frameId, layers);
}

// A bar's fill changes to another source (or skin): the old one, kept
// in the second fill layer, fades out over `fade` seconds when both are
// shown; at once otherwise.
void FillSwap(FrameId frameId, uint32_t *prev, uint32_t *current, uint32_t next, uint32_t none, float *fadeLeft,
              float fade) {
    // Asking for the source already shown must not restart a fade. A change during a fade drops
    // the oldest source: going from A to B and then to C leaves B fading out over C, with the full
    // time again.
    if (next == *current)
        return;
    *prev = *current;
    *current = next;
    *fadeLeft = 0;
    // Without an old or a new source there is nothing to blend, so the change shows at the next
    // draw. A tick still running from an earlier fade sees fadeLeft at 0 and ends itself.
    if (*prev != none && next != none && fade > 0) {
        *fadeLeft = fade;
        SetTick(frameId, true);
    }
    // Both layers are redrawn because the source in the first one has changed and the second one
    // takes over the old source or becomes empty.
    FrameInvalidateLayers(frameId, BIT_FILL | BIT_FILL2);
}

// ------------------------------------------------------------ action bar

inline constexpr uint32_t ACTION_SKIN_NONE = UI_CTL_PROGRESS_ACTION_SKINS;
inline constexpr float ACTION_SKIN_FADE = 0.3f;
inline constexpr uint32_t ART_ACTION_BORDER = 205424;
inline constexpr uint32_t ART_ACTION_FLASH[2] = {205423, 205425};
inline constexpr uint32_t ACTION_FONT_FLAGS = 64;
// One past the last index of ART_ACTION_FLASH. The art table may be indexed with flash only after
// testing for this value.
inline constexpr uint32_t FLASH_IDLE = 2;
inline constexpr float FLASH_RISE = 0.2f;
inline constexpr float FLASH_END = 1.2f;
inline constexpr uint32_t ART_ACTION[ACTION_SOURCES] = {205419, 205420, 205421, 205422};

// State of one action bar. The skin fade and the flash run independently but share one tick, so
// the tick may stop only when both are done.
struct ActionBar {
    static constexpr bool OWN_OPACITY = true;
    static void ClassInit();
    static void ClassShutdown();
    FrameId frameId;
    float opacity = 1;
    float fadeLeft = 0;
    uint32_t prevSkin = ACTION_SKIN_NONE;
    uint32_t skin = ACTION_SKIN_NONE;
    float flashTime = 0;
    float flashAlpha = 0;
    uint32_t flash = FLASH_IDLE;
};

const FillSource *ActionSource(uint32_t skin) {
    return skin < ACTION_SOURCES ? &s_actionSources[skin] : nullptr;
}

// Sets the alpha of all five layers from the record. It changes models in place, so opacity, fade
// and flash can move on each tick without a redraw.
void ActionApplyAlpha(const ActionBar *bar) {
    const uint8_t full = Alpha(bar->opacity);
    for (uint32_t layer : {LAYER_FILL, LAYER_TEXT, LAYER_BORDER})
        SetLayerAlpha(bar->frameId, layer, full);
    // fadeLeft runs down from 0.3 to 0. The ease goes from 0 to 1 meanwhile, so the old skin
    // starts at the bar's opacity and ends invisible.
    SetLayerAlpha(bar->frameId, LAYER_FILL2,
                  Alpha(bar->opacity * (1 - UiCtlProgressEase(bar->fadeLeft, ACTION_SKIN_FADE))));
    SetLayerAlpha(bar->frameId, LAYER_OVERLAY, Alpha(bar->opacity * bar->flashAlpha));
}

FrameRect ActionFrameRect(const FrameRect &bar) {
    return Grow(bar, 3, 2, 4, 2);
}

// Fills just the layers the engine asks for. Everything is laid out in the horizontal form, then
// turned for vertical bars, and the alpha comes last because it is set on the new models.
void Draw(ActionBar *bar, uint32_t, const CtlProgressDraw *draw) {
    const FrameId id = bar->frameId;
    bool vertical = false;
    const FrameRect rect = Horizontal(draw->client, &vertical);
    if (draw->layers & BIT_FILL)
        DrawFill(id, rect, ActionSource(bar->skin), draw->current, draw->maximum, LAYER_FILL);
    if ((draw->layers & BIT_FILL2) && bar->fadeLeft > 0)
        DrawFill(id, rect, ActionSource(bar->prevSkin), draw->current, draw->maximum, LAYER_FILL2);
    // Labels are left out on vertical bars and on bars too low for the font. The text rectangle is
    // moved down by 1.
    if ((draw->layers & BIT_TEXT) && draw->label && !vertical && TextFits(id, rect))
        DrawText(id, draw->label, {rect.x0, rect.y0 - 1, rect.x1, rect.y1 - 1}, ACTION_FONT_FLAGS, LAYER_TEXT);
    if (draw->layers & BIT_BORDER)
        NineGrid(id, ActionFrameRect(rect), ART_ACTION_BORDER, 32, NINE_GRID_OP, LAYER_BORDER);
    if ((draw->layers & BIT_OVERLAY) && bar->flash != FLASH_IDLE)
        NineGrid(id, ActionFrameRect(rect), ART_ACTION_FLASH[bar->flash], 32, FLASH_OP, LAYER_OVERLAY);
    if (vertical)
        TurnLayers(id, draw->layers);
    ActionApplyAlpha(bar);
}

// The skin count itself is allowed and means no skin, which draws the placeholder.
void ActionSetSkin(ActionBar *bar, uint32_t skin) {
    ASSERTMSG(skin <= UI_CTL_PROGRESS_ACTION_SKINS, "skin <= UI_CTL_PROGRESS_ACTION_SKINS");
    FillSwap(bar->frameId, &bar->prevSkin, &bar->skin, skin, ACTION_SKIN_NONE, &bar->fadeLeft, ACTION_SKIN_FADE);
}

// kind indexes ART_ACTION_FLASH, so it must be 0 or 1. A flash that arrives during another one
// starts again from transparent, possibly with the other art.
void ActionFlash(ActionBar *bar, uint32_t kind) {
    bar->flash = kind;
    bar->flashTime = 0;
    bar->flashAlpha = 0;
    SetTick(bar->frameId, true);
    FrameInvalidateLayers(bar->frameId, BIT_OVERLAY);
}

// During a fade or flash only alphas change; layers are invalidated once, at the end, so that the
// models no longer wanted go away.
void Tick(ActionBar *bar, float dt) {
    const FrameId id = bar->frameId;
    if (bar->fadeLeft > 0) {
        bar->fadeLeft = std::max(0.0f, bar->fadeLeft - dt);
        if (bar->fadeLeft == 0)
            FrameInvalidateLayers(id, BIT_FILL | BIT_FILL2);
    }
    if (bar->flash != FLASH_IDLE) {
        bar->flashTime += dt;
        if (bar->flashTime < FLASH_RISE) {
            // The time left of the rise is passed in, so alpha climbs: 0 at the start, 0.5 after
            // 0.1 s and 1 at 0.2 s.
            bar->flashAlpha = UiCtlProgressEase(FLASH_RISE - bar->flashTime, FLASH_RISE);
        } else if (bar->flashTime <= FLASH_END) {
            // Here the elapsed time is passed in, so the ease runs backwards: 1 at 0.2 s, 0.5 at
            // 0.7 s and 0 at 1.2 s.
            bar->flashAlpha = UiCtlProgressEase(bar->flashTime - FLASH_RISE, 1);
        } else {
            bar->flash = FLASH_IDLE;
            bar->flashAlpha = 0;
            FrameInvalidateLayers(id, BIT_OVERLAY);
        }
    }
    ActionApplyAlpha(bar);
    // Stopping on one condition alone would freeze the other animation halfway.
    if (bar->fadeLeft == 0 && bar->flash == FLASH_IDLE)
        SetTick(id, false);
}

// ------------------------------------------------------------ fill bar

inline constexpr float COLOR_FADE = 0.5f;
inline constexpr uint32_t ART_FILL_BASE = 198581;
inline constexpr uint32_t ART_FILL_MARKER = 198582;
inline constexpr uint32_t ART_FILL_BORDER = 198583;

// A colour change in progress. time is what is left of COLOR_FADE, so 0 means that the colour has
// settled on to.
struct ColorFade {
    float time;
    uint32_t from;
    uint32_t to;
};

uint32_t FadeNow(const ColorFade &fade) {
    return UiCtlProgressFadeColor(fade.from, fade.to, fade.time, COLOR_FADE);
}

void FadeStart(ColorFade *fade, uint32_t argb) {
    // Starts from the colour on screen now, so a change during a fade does not jump. It has to be
    // computed before to and time are overwritten. The caller starts the tick.
    fade->from = FadeNow(*fade);
    fade->to = argb;
    fade->time = COLOR_FADE;
}

// State of one fill bar: a signed arrow count and separate colour fades for the border and the
// fill, both starting settled on opaque white.
struct FillBar {
    static constexpr bool OWN_OPACITY = false;
    static void ClassInit();
    static void ClassShutdown();
    FrameId frameId;
    int32_t arrows = 0;
    ColorFade border{0, 0xffffffff, 0xffffffff};
    ColorFade fill{0, 0xffffffff, 0xffffffff};
};

// Colours the fill and border models in place. The arrows sit in LAYER_TEXT and keep the colours
// of their art.
void FillRecolor(const FillBar *bar) {
    SetLayerColor(bar->frameId, LAYER_FILL, FadeNow(bar->fill));
    SetLayerColor(bar->frameId, LAYER_BORDER, FadeNow(bar->border));
}

void Draw(FillBar *bar, uint32_t, const CtlProgressDraw *draw) {
    const FrameId id = bar->frameId;
    bool vertical = false;
    const FrameRect rect = Horizontal(draw->client, &vertical);
    if (draw->layers & BIT_FILL)
        DrawFill(id, rect, &sm_fillBaseFillSource, draw->current, draw->maximum, LAYER_FILL);
    // The text layer holds the arrows here, since this bar draws no label. A text width of 0 makes
    // the arrows leave a gap of their own in the middle.
    if ((draw->layers & BIT_TEXT) && bar->arrows)
        DrawArrows(id, rect, bar->arrows, FrameGetFontHeight(id), 0, LAYER_TEXT);
    if (draw->layers & BIT_BORDER)
        NineGrid(id, Grow(rect, 3, 3, 3, 3), ART_FILL_BORDER, 16, NINE_GRID_OP, LAYER_BORDER);
    if (vertical)
        TurnLayers(id, draw->layers);
    // Newly added models need the current colours, even when no fade is running.
    FillRecolor(bar);
}

// Both fades count down together and share the tick, which ends when the later one reaches 0.
void Tick(FillBar *bar, float dt) {
    bar->border.time = std::max(0.0f, bar->border.time - dt);
    bar->fill.time = std::max(0.0f, bar->fill.time - dt);
    FillRecolor(bar);
    if (bar->border.time == 0 && bar->fill.time == 0)
        SetTick(bar->frameId, false);
}

// ------------------------------------------------------------ rectangle bar

inline constexpr float RECT_SMOOTH_TIME = 0.5f;
// The damped highlight approaches 0 ever more slowly, so below this value it is cut off and the
// tick can end.
inline constexpr float RECT_HIGHLIGHT_REST = 1.0f / 1024;
inline constexpr float RECT_MIN_FRACTION = 0.001f;

inline constexpr uint32_t RECT_LAYERS =
    (1u << UI_CTL_PROGRESS_RECT_LAYER_BACKGROUND) | (1u << UI_CTL_PROGRESS_RECT_LAYER_FOREGROUND);

// State of one rectangle bar, which is drawn from solid quads without art. highlight is the share
// of white mixed into the colour: a flash sets it to 1 and the damping brings it back to 0.
struct RectBar {
    static constexpr bool OWN_OPACITY = true;
    FrameId frameId;
    SmoothDamp highlight{RECT_SMOOTH_TIME, 0, 0, 0};
    float opacity = 1;
    uint32_t color = 0xffffffff;
};

// Moves each colour channel towards 255 by amount and replaces the alpha byte. With amount 0.5 a
// channel of 64 becomes 64 + 191 * 0.5 + 0.5 = 160.
uint32_t Lighten(uint32_t argb, float amount, uint8_t alpha) {
    const float h = std::clamp(amount, 0.0f, 1.0f);
    uint32_t out = uint32_t(alpha) << 24;
    for (uint32_t shift : {16u, 8u, 0u}) {
        const float c = float((argb >> shift) & 0xff);
        out |= uint32_t(c + (255 - c) * h + 0.5f) << shift;
    }
    return out;
}

// The colours live in the models' materials: a change redraws both layers.
void RectRecolor(const RectBar *bar) {
    FrameInvalidateLayers(bar->frameId, RECT_LAYERS);
}

// Rounds to a whole number of pixels: with a pixel size of 0.5, 3.3 becomes 3.5. A pixel size of 0
// leaves the value as it is, which avoids a division by zero.
float Snap(float v) {
    const float pixel = FrameGetPixelSize();
    return pixel > 0 ? std::round(v / pixel) * pixel : v;
}

void Draw(RectBar *bar, uint32_t, const CtlProgressDraw *draw) {
    const FrameId id = bar->frameId;
    bool vertical = false;
    FrameRect rect = Horizontal(draw->client, &vertical);
    // Snapped in the horizontal form, before the fill is cut from it, so both layers share the
    // same outer edges. The moving right edge of the fill is not snapped.
    rect = {Snap(rect.x0), Snap(rect.y0), Snap(rect.x1), Snap(rect.y1)};
    const uint32_t back = 1u << UI_CTL_PROGRESS_RECT_LAYER_BACKGROUND;
    const uint32_t fore = 1u << UI_CTL_PROGRESS_RECT_LAYER_FOREGROUND;
    // The opacity enters squared: 0.5 gives 0.25, an alpha of 64.
    const uint8_t alpha = Alpha(bar->opacity * bar->opacity);
    if (draw->layers & back)
        AddSolid(id, rect, uint32_t(alpha) << 24, UI_CTL_PROGRESS_RECT_LAYER_BACKGROUND);
    if (draw->layers & fore) {
        float f = draw->maximum ? float(draw->current) / float(draw->maximum) : 0.0f;
        // The lower limit keeps a thin strip of the foreground at value 0: 0.2 wide on a bar of
        // 200. The upper limit stops a value above the maximum at the bar's end.
        f = std::clamp(f, RECT_MIN_FRACTION, 1.0f);
        AddSolid(id, {rect.x0, rect.y0, rect.x0 + f * (rect.x1 - rect.x0), rect.y1},
                 Lighten(bar->color, bar->highlight.current, alpha), UI_CTL_PROGRESS_RECT_LAYER_FOREGROUND);
    }
    if (vertical)
        TurnLayers(id, draw->layers & (back | fore));
}

// Damps the highlight and asks for a redraw. The last tick redraws too, after the cut to 0, so
// that no trace of the highlight stays.
void Tick(RectBar *bar, float dt) {
    MathSmoothDamp(&bar->highlight, dt);
    if (bar->highlight.current < RECT_HIGHLIGHT_REST) {
        bar->highlight.current = 0;
        bar->highlight.velocity = 0;
        SetTick(bar->frameId, false);
    }
    RectRecolor(bar);
}

// ------------------------------------------------------------ stat bar

inline constexpr uint32_t STAT_SKIN_NONE = UI_CTL_PROGRESS_STAT_SKINS;
inline constexpr float STAT_SOURCE_FADE = 0.2f;
inline constexpr uint32_t ART_STAT_FRAME_LARGE = 205437;
inline constexpr uint32_t ART_STAT_FRAME = 205438;
inline constexpr uint32_t ART_STAT_OPTION1 = 205439;
inline constexpr uint32_t ART_STAT_OPTION2 = 205440;
inline constexpr uint32_t ART_STAT_OPTIONS = 205441;
inline constexpr uint32_t STAT_FONT_FLAGS = 16;
inline constexpr float STAT_WIDE_TEXT = 5000;
inline constexpr uint32_t STAT_OPTION1 = 0x1;
inline constexpr uint32_t STAT_OPTION2 = 0x2;
inline constexpr uint32_t ART_STAT_FIRST = 205426;  // skins 0-8
inline constexpr uint32_t ART_STAT_9 = 205436;
inline constexpr uint32_t ART_STAT_TEAM = 205435;

// State of one stat bar. source is derived from skin and colorId by StatPickSource and should be
// changed through StatUpdateSource, which also sets up the fade.
struct StatBar {
    static constexpr bool OWN_OPACITY = false;
    static void ClassInit();
    static void ClassShutdown();
    FrameId frameId;
    float fadeLeft = 0;
    uint32_t prevSource = FILL_SOURCE_NONE;
    uint32_t source = FILL_SOURCE_NONE;
    // A second fill drawn over the first while it lies from 0 up to but not including the maximum.
    // Negative values mean there is none.
    int32_t value2 = -1;
    int32_t arrows = 0;
    uint32_t skin = STAT_SKIN_NONE;
    uint32_t colorId = COLOR_IDS;
    // Width of the widest label drawn so far; it grows but is not reset, so the arrows do not move
    // back and forth as the label changes.
    float widestText = 0;
    uint32_t options = 0;
};

const FillSource *StatSource(uint32_t index) {
    return index < FILL_SOURCE_INDICES ? &s_statSources[index] : nullptr;
}

// Chooses the fill from skin and colour id. Without a colour id the skin decides; with one, skin 5
// has tinted sources and the other skins get none, so they show the placeholder.
uint32_t StatPickSource(const StatBar *bar) {
    if (bar->colorId >= COLOR_IDS) {
        // Skin numbers are not source indices: skins 7 and 8 use sources 8 and 9. The last entry
        // serves the "no skin" value, so a change in the number of skins needs a change here.
        static const uint32_t s_bySkin[UI_CTL_PROGRESS_STAT_SKINS + 1] = {0, 1, 2, 3, 4, 5, 6, 8, 9,
                                                                           FILL_SOURCE_NONE};
        return s_bySkin[bar->skin];
    }
    if (bar->skin != 5)
        return FILL_SOURCE_NONE;
    ASSERTMSG(bar->colorId < (FILL_SOURCE_INDEX_TEAM_HEALTH_TERM - FILL_SOURCE_INDEX_TEAM_HEALTH_FIRST),
              "m_teamColorId < (FILL_SOURCE_INDEX_TEAM_HEALTH_TERM - FILL_SOURCE_INDEX_TEAM_HEALTH_FIRST)");
    // Colour id 3, for example, gives index 10 + 3 = 13, the copy that ClassInit tinted for that
    // id.
    return FILL_SOURCE_INDEX_TEAM_HEALTH_FIRST + bar->colorId;
}

// Call after any change to skin or colorId. It does nothing when the pick stays the same; the
// no-fade style passes a fade of 0, so the new source shows at the next draw.
void StatUpdateSource(StatBar *bar, uint32_t styles) {
    FillSwap(bar->frameId, &bar->prevSource, &bar->source, StatPickSource(bar), FILL_SOURCE_NONE, &bar->fadeLeft,
             styles & UI_CTL_PROGRESS_STAT_STYLE_NO_FADE ? 0 : STAT_SOURCE_FADE);
}

void StatApplyAlpha(const StatBar *bar, uint32_t maximum) {
    // The second value's fill is solid; only the fading old source fades.
    if (bar->value2 >= 0 && uint32_t(bar->value2) < maximum)
        return;
    if (bar->fadeLeft > 0)
        SetLayerAlpha(bar->frameId, LAYER_FILL2, Alpha(1 - UiCtlProgressEase(bar->fadeLeft, STAT_SOURCE_FADE)));
}

// In this bar the frame art goes into LAYER_TEXT, and the label and arrows into LAYER_BORDER. Code
// that invalidates the label or the arrows has to use BIT_BORDER.
void Draw(StatBar *bar, uint32_t styles, const CtlProgressDraw *draw) {
    const FrameId id = bar->frameId;
    bool vertical = false;
    const FrameRect rect = Horizontal(draw->client, &vertical);
    if (draw->layers & BIT_FILL)
        DrawFill(id, rect, StatSource(bar->source), draw->current, draw->maximum, LAYER_FILL);
    if (draw->layers & BIT_FILL2) {
        // The second layer has two uses, and the second value wins over a fading source.
        // StatApplyAlpha repeats this test, and the two must agree or the second value's fill
        // would fade. With a maximum of 100, a second value of 100 is not drawn.
        if (bar->value2 >= 0 && uint32_t(bar->value2) < draw->maximum)
            DrawFill(id, rect, StatSource(bar->source), uint32_t(bar->value2), draw->maximum, LAYER_FILL2);
        else if (bar->fadeLeft > 0)
            DrawFill(id, rect, StatSource(bar->prevSource), draw->current, draw->maximum, LAYER_FILL2);
    }
    if (draw->layers & BIT_TEXT) {
        if (styles & UI_CTL_PROGRESS_STAT_STYLE_LARGE)
            NineGrid(id, Grow(rect, 7, 2, 7, 2), ART_STAT_FRAME_LARGE, 32, NINE_GRID_OP, LAYER_TEXT);
        else
            NineGrid(id, Grow(rect, 2, 2, 2, 2), ART_STAT_FRAME, 16, NINE_GRID_OP, LAYER_TEXT);
    }
    if (draw->layers & BIT_BORDER) {
        const bool always = styles & UI_CTL_PROGRESS_STAT_STYLE_TEXT_ALWAYS;
        float width = 0;
        if (draw->label && (always || (!vertical && TextFits(id, rect)))) {
            // Widened by 5000 on both sides, so a label longer than the bar still has room and its
            // centre stays on the bar.
            const FrameRect box = always ? Grow(rect, STAT_WIDE_TEXT, 0, STAT_WIDE_TEXT, 0) : rect;
            width = DrawText(id, draw->label, box, STAT_FONT_FLAGS, LAYER_BORDER);
            ASSERTMSG(width >= 0.0f, "textWidth >= 0.0f");
            bar->widestText = std::max(bar->widestText, width);
            // The arrows are placed by the widest label: after widths of 40 and then 36 they still
            // leave room for 40. Without a drawn label the width stays 0.
            width = bar->widestText;
        }
        if (bar->arrows)
            DrawArrows(id, rect, bar->arrows, rect.y1 - rect.y0, width, LAYER_BORDER);
    }
    if ((draw->layers & BIT_OVERLAY) && bar->options) {
        const uint32_t art = bar->options == (STAT_OPTION1 | STAT_OPTION2) ? ART_STAT_OPTIONS
                             : bar->options == STAT_OPTION2                 ? ART_STAT_OPTION2
                                                                            : ART_STAT_OPTION1;
        NineGrid(id, Grow(rect, 2, 2, 2, 2), art, 16, NINE_GRID_OP, LAYER_OVERLAY);
    }
    if (vertical)
        TurnLayers(id, draw->layers);
    StatApplyAlpha(bar, draw->maximum);
}

// Changes one bit and leaves the other alone. The overlay has separate art for each option and for
// both together, so a change needs a redraw.
void StatSetOption(StatBar *bar, uint32_t bit, bool on) {
    const uint32_t options = on ? bar->options | bit : bar->options & ~bit;
    if (options == bar->options)
        return;
    bar->options = options;
    FrameInvalidateLayers(bar->frameId, BIT_OVERLAY);
}

// Runs the source fade, the one thing this bar ticks for.
void Tick(StatBar *bar, float dt) {
    bar->fadeLeft = std::max(0.0f, bar->fadeLeft - dt);
    if (bar->fadeLeft == 0) {
        // Removes the old source from the second layer, or redraws the second value there if one
        // is set.
        FrameInvalidateLayers(bar->frameId, BIT_FILL | BIT_FILL2);
        SetTick(bar->frameId, false);
        return;
    }
    uint32_t maximum = 0;
    // The maximum belongs to the base class and is not kept in the record. StatApplyAlpha needs it
    // to tell which use the second layer has.
    FrameSendMsg(bar->frameId, CTL_PROGRESS_MSG_GET_MAX, nullptr, &maximum);
    StatApplyAlpha(bar, maximum);
}

// ------------------------------------------------------------ messages

// Each bar's own messages; true when answered, false when the default
// procedure takes the message too.

void ActionBar::ClassInit() {
    s_actionList = SourceList({256, 16});
    for (uint32_t i = 0; i < ACTION_SOURCES; ++i)
        LoadSource(s_actionList, &s_actionSources[i], ART_ACTION[i], 180, 186, nullptr);
}

void ActionBar::ClassShutdown() {
    // Materials are released before the list they came from is closed; the other class shutdowns
    // keep the same order.
    ReleaseSources(s_actionSources, ACTION_SOURCES);
    UiImageListClose(&s_actionList);
}

bool Message(ActionBar *bar, const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_GET_INSETS:
        Insets(out, 4, 2, 4, 2);
        return true;
    case FRAME_MSG_MEASURE:
        MeasureFontBar(hdr->frameId, msg);
        return true;
    case FRAME_MSG_OPACITY:
        bar->opacity = *static_cast<const float *>(msg);
        ActionApplyAlpha(bar);
        return true;
    case CTL_PROGRESS_MSG_INVALIDATE:
        InvalidateFills(hdr->frameId, WordArg(msg), BIT_TEXT);
        return true;
    case UI_CTL_PROGRESS_ACTION_MSG_FLASH:
    case UI_CTL_PROGRESS_ACTION_MSG_FLASH_ALT:
        // The difference of the message ids becomes the index of the flash art, so the alternative
        // flash must keep the id right after the plain one.
        ActionFlash(bar, hdr->msgId - UI_CTL_PROGRESS_ACTION_MSG_FLASH);
        return true;
    case UI_CTL_PROGRESS_ACTION_MSG_SKIN:
        ActionSetSkin(bar, WordArg(msg));
        return true;
    default:
        return false;
    }
}

void FillBar::ClassInit() {
    ASSERTMSG(!sm_fillBaseFillSource.material, "!sm_fillBaseFillSource.material");
    ASSERTMSG(!sm_fillMarkerFillSource.material, "!sm_fillMarkerFillSource.material");
    s_fillList = SourceList({16, 16});
    LoadSource(s_fillList, &sm_fillBaseFillSource, ART_FILL_BASE, 6, 5, nullptr);
    LoadSource(s_fillList, &sm_fillMarkerFillSource, ART_FILL_MARKER, 6, 5, nullptr);
    TakeRateArrows();
}

void FillBar::ClassShutdown() {
    ReleaseSources(&sm_fillBaseFillSource, 1);
    ReleaseSources(&sm_fillMarkerFillSource, 1);
    UiImageListClose(&s_fillList);
    GiveRateArrows();
}

bool Message(FillBar *bar, const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_GET_INSETS:
        Insets(out, 2, 2, 2, 2);
        return true;
    case FRAME_MSG_MEASURE:
        MeasureFontBar(id, msg);
        return true;
    case CTL_PROGRESS_MSG_INVALIDATE:
        // No text mask is passed, because this bar's text layer holds arrows, which are redrawn by
        // their own message.
        InvalidateFills(id, WordArg(msg), 0);
        return true;
    case UI_CTL_PROGRESS_FILL_MSG_BORDER_COLOR:
    case UI_CTL_PROGRESS_FILL_MSG_FILL_COLOR:
        FadeStart(hdr->msgId == UI_CTL_PROGRESS_FILL_MSG_BORDER_COLOR ? &bar->border : &bar->fill, WordArg(msg));
        SetTick(id, true);
        return true;
    case UI_CTL_PROGRESS_FILL_MSG_ARROWS:
        SetRedraw(id, &bar->arrows, msg, BIT_TEXT);
        return true;
    default:
        return false;
    }
}

bool Message(RectBar *bar, const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_GET_INSETS:
        Insets(out, 0, 0, 0, 0);
        return true;
    case FRAME_MSG_MEASURE: {
        const auto *m = static_cast<const FrameMsgMeasure *>(msg);
        m->size[0] = m->maxWidth;
        // Three pixels high whatever the font, since this bar has no label.
        m->size[1] = 3 * FrameGetPixelSize();
        return true;
    }
    case FRAME_MSG_OPACITY:
        bar->opacity = *static_cast<const float *>(msg);
        RectRecolor(bar);
        return true;
    case CTL_PROGRESS_MSG_INVALIDATE:
        if (WordArg(msg) & CTL_PROGRESS_INVALIDATE_BAR)
            FrameInvalidateLayers(id, RECT_LAYERS);
        return true;
    case FRAME_MSG_SIZE:
        FrameInvalidateLayers(id, RECT_LAYERS);
        // The solid quads are rebuilt for the new size, and the message goes on to the default
        // procedure as well.
        return false;
    case UI_CTL_PROGRESS_RECT_MSG_FLASH:
        // Sets the highlight to full white at once; the damping in Tick then brings the colour
        // back.
        bar->highlight.current = 1;
        SetTick(id, true);
        RectRecolor(bar);
        return true;
    case UI_CTL_PROGRESS_RECT_MSG_COLOR:
        bar->color = WordArg(msg);
        RectRecolor(bar);
        return true;
    default:
        return false;
    }
}

void StatBar::ClassInit() {
    s_statList = SourceList({16, 16});
    for (uint32_t i = 0; i < 9; ++i)
        LoadSource(s_statList, &s_statSources[i], ART_STAT_FIRST + i, 5, 4, nullptr);
    LoadSource(s_statList, &s_statSources[9], ART_STAT_9, 5, 4, nullptr);
    // The same art file is loaded once per colour id, each time into its own slot, so the tints do
    // not affect one another.
    for (uint32_t i = FILL_SOURCE_INDEX_TEAM_HEALTH_FIRST; i < FILL_SOURCE_INDEX_TEAM_HEALTH_TERM; ++i) {
        // Index 10 is colour id 0, shown in the colour of the last id.
        const uint32_t c = i - FILL_SOURCE_INDEX_TEAM_HEALTH_FIRST;
        const ConstTeamColorInfo &tint = ConstColorGetTeamColorInfo(c ? c : COLOR_TEAM_LAST);
        LoadSource(s_statList, &s_statSources[i], ART_STAT_TEAM, 5, 4, &tint);
    }
    TakeRateArrows();
}

void StatBar::ClassShutdown() {
    ReleaseSources(s_statSources, FILL_SOURCE_INDICES);
    UiImageListClose(&s_statList);
    GiveRateArrows();
}

bool Message(StatBar *bar, const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_GET_INSETS:
        if (hdr->styles & UI_CTL_PROGRESS_STAT_STYLE_LARGE)
            Insets(out, 0, 0, 0, 0);
        else
            Insets(out, 2, 2, 2, 2);
        return true;
    case FRAME_MSG_MEASURE:
        MeasureFontBar(id, msg);
        return true;
    case CTL_PROGRESS_MSG_INVALIDATE: {
        const uint32_t bits = WordArg(msg);
        uint32_t layers = 0;
        // Either bit redraws the first fill, but the second layer is included only with 0x2. The
        // label maps to BIT_BORDER because of where Draw puts it.
        if (bits & 0x2)
            layers |= BIT_FILL | BIT_FILL2;
        else if (bits & 0x1)
            layers |= BIT_FILL;
        if (bits & CTL_PROGRESS_INVALIDATE_LABEL)
            layers |= BIT_BORDER;
        if (layers)
            FrameInvalidateLayers(id, layers);
        return true;
    }
    case UI_CTL_PROGRESS_STAT_MSG_OPTION1:
    case UI_CTL_PROGRESS_STAT_MSG_OPTION2:
        StatSetOption(bar, hdr->msgId == UI_CTL_PROGRESS_STAT_MSG_OPTION1 ? STAT_OPTION1 : STAT_OPTION2,
                      WordArg(msg) != 0);
        return true;
    case UI_CTL_PROGRESS_STAT_MSG_VALUE2:
        SetRedraw(id, &bar->value2, msg, BIT_FILL2);
        return true;
    case UI_CTL_PROGRESS_STAT_MSG_ARROWS:
        SetRedraw(id, &bar->arrows, msg, BIT_BORDER);
        return true;
    case UI_CTL_PROGRESS_STAT_MSG_SKIN:
        ASSERTMSG(WordArg(msg) <= UI_CTL_PROGRESS_STAT_SKINS, "skin <= UI_CTL_PROGRESS_STAT_SKINS");
        bar->skin = WordArg(msg);
        StatUpdateSource(bar, hdr->styles);
        return true;
    case UI_CTL_PROGRESS_STAT_MSG_COLOR_ID:
        ASSERTMSG(WordArg(msg) <= COLOR_IDS, "colorId <= COLOR_IDS");
        bar->colorId = WordArg(msg);
        StatUpdateSource(bar, hdr->styles);
        return true;
    default:
        return false;
    }
}

// What every bar's procedure does around its own messages: names the base
// class, makes and frees the class's shared sources (for the bars that have
// them), keeps the record, ticks and draws it.
template <class B> int32_t BarProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    // True for bar types that declare ClassInit. RectBar has no shared art and declares none, so
    // its class messages run on to the default procedure.
    constexpr bool shared = requires { B::ClassInit(); };
    switch (hdr->msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        return BaseClass(msg);
    case FRAME_MSG_CLASS_INIT:
        if constexpr (shared) {
            B::ClassInit();
            return 0;
        }
        break;
    case FRAME_MSG_CLASS_SHUTDOWN:
        if constexpr (shared) {
            B::ClassShutdown();
            return 0;
        }
        break;
    default:
        break;
    }
    // Class messages with shared art have returned by now; what follows needs a record. Without
    // one the message goes to the default procedure untouched.
    B *bar = BarInstance<B>(hdr, B::OWN_OPACITY);
    if (!bar)
        return FrameDefProc(hdr, msg, out);
    switch (hdr->msgId) {
    case FRAME_MSG_TICK:
        // Tick, Draw and Message are chosen by the type of bar. A new bar type needs all three
        // overloads and an OWN_OPACITY constant.
        Tick(bar, TickTime(msg));
        break;
    case CTL_PROGRESS_MSG_DRAW:
        // A draw is complete here and does not reach the default procedure, whereas a tick goes on
        // to it.
        Draw(bar, hdr->styles, static_cast<const CtlProgressDraw *>(msg));
        return 0;
    default:
        if (Message(bar, hdr, msg, out))
            return 0;
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

}  // namespace

// ------------------------------------------------------------ shared math

float UiCtlProgressEase(float t, float T) {
    // A fade without length counts as finished, which also avoids dividing by zero.
    if (T <= 0)
        return 1;
    // t is the time left, so the result rises from 0 at t = T to 1 at t = 0, with a smooth start
    // and end. With a quarter of the time left, s is 0.75 and the result 0.5625 * 1.5 = 0.84375.
    const float s = std::clamp(1 - t / T, 0.0f, 1.0f);
    return s * s * (3 - 2 * s);
}

// Blends the four channels separately, alpha included. t is the time left: t = T gives from and t
// = 0 gives to. Halfway, a channel going from 0 to 255 stands at 128.
uint32_t UiCtlProgressFadeColor(uint32_t from, uint32_t to, float t, float T) {
    const float e = UiCtlProgressEase(t, T);
    uint32_t out = 0;
    for (uint32_t shift : {24u, 16u, 8u, 0u}) {
        const float a = float((from >> shift) & 0xff), b = float((to >> shift) & 0xff);
        out |= uint32_t(std::clamp(a + (b - a) * e + 0.5f, 0.0f, 255.0f)) << shift;
    }
    return out;
}

// Splits the bar into at most three parts, left to right: the image's first column stretched, the
// image at its own size, and its last column stretched. The edge art therefore moves with the
// value without being distorted. Returns the number of spans written.
uint32_t UiCtlProgressFillSpans(float x0, float x1, uint32_t value, uint32_t maximum, float imageWidth, float a,
                                float b, UiCtlProgressSpan spans[3]) {
    // A value past the maximum fills the bar, never more.
    const float f = maximum ? std::min(1.0f, float(value) / float(maximum)) : 0.0f;
    // p is where image column a lands. For a bar from 0 to 200 with a = 180, b = 186 and half the
    // maximum, p = round(0.5 * 194) = 97. At full it is 194, which puts column b on 200.
    const float p = std::round(x0 + f * (x1 - x0 - (b - a)));
    const float left = p - a, right = left + imageWidth;
    uint32_t n = 0;
    if (left > x0)
        spans[n++] = {x0, std::min(left, x1), 0, 1};
    // The visible part of the image. In the example, left is 97 - 180 = -83 and right is 173 for a
    // width of 256, so 0 to 173 shows columns 83 to 256 and the last column fills 173 to 200.
    const float m0 = std::max(x0, left), m1 = std::min(x1, right);
    if (m1 > m0)
        spans[n++] = {m0, m1, m0 - left, m1 - left};
    if (right < x1)
        spans[n++] = {std::max(right, x0), x1, imageWidth - 1, imageWidth};
    return n;
}

// Lays arrows out from the middle of the bar, to the right for a positive count and to the left
// for a negative one, leaving room for centred text. Returns how many fit; those that would pass
// the bar's end or the capacity are left out.
uint32_t UiCtlProgressArrowRects(const FrameRect &bar, int32_t count, float arrowHeight, float textWidth,
                                 FrameRect *rects, uint32_t capacity) {
    ASSERTMSG(count != 0, "0 != arrows");
    ASSERTMSG(arrowHeight > 0.0f, "arrowHeight > 0.0f");
    ASSERTMSG(textWidth >= 0.0f, "textWidth >= 0.0f");
    // Keeps the 10 by 16 proportions of the arrow images.
    const float w = arrowHeight * 10 / 16;
    // Negated in 64 bits, because the smallest 32-bit value has no positive counterpart in 32
    // bits.
    const uint32_t n = uint32_t(count < 0 ? -int64_t(count) : int64_t(count));
    const float middleY = (bar.y0 + bar.y1) / 2, middleX = (bar.x0 + bar.x1) / 2;
    // The gap is the text plus one arrow width on each side, or three arrow widths without text.
    // With a height of 16 and a text 40 wide it is 60, so on a bar from 0 to 200 rising arrows
    // start at 130.
    const float reserve = textWidth > 0 ? textWidth + 2 * w : 3 * w;
    const float y0 = middleY - arrowHeight / 2, y1 = middleY + arrowHeight / 2;
    uint32_t made = 0;
    if (count > 0) {
        // Kept inside the bar so that too many arrows lose the far ones,
        // not all of them.
        float x = std::max(bar.x0, std::min(bar.x1 - float(n + 1) * w, middleX + reserve / 2));
        // On a bar from 0 to 30 with five arrows 10 wide, x is held at 0 and the first three are
        // made.
        for (uint32_t i = 0; i < n && made < capacity && x + w <= bar.x1; ++i, x += w)
            rects[made++] = {x, y0, x + w, y1};
    } else {
        // The mirror image of the rising case: x is the right edge of the next arrow. In the
        // example above the first falling arrow covers 60 to 70.
        float x = std::min(bar.x1, std::max(bar.x0 + float(n + 1) * w, middleX - reserve / 2));
        for (uint32_t i = 0; i < n && made < capacity && x - w >= bar.x0; ++i, x -= w)
            rects[made++] = {x - w, y0, x, y1};
    }
    return made;
}

// ------------------------------------------------------------ procedures

int32_t UiCtlProgressActionProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return BarProc<ActionBar>(hdr, msg, out);
}

int32_t UiCtlProgressFillProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return BarProc<FillBar>(hdr, msg, out);
}

int32_t UiCtlProgressRectProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return BarProc<RectBar>(hdr, msg, out);
}

int32_t UiCtlProgressStatProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return BarProc<StatBar>(hdr, msg, out);
}

/*
 * Runs the row of character cards: a carousel child frame moves and selects them, while this code
 * owns what they show. Class messages change m_cards and the carousel together, so that one index
 * names the same slot in both; an empty slot is a null card. CharSelectorInit makes the shared
 * card material and, if the device allows, a ring of render targets. Each render-begin message
 * then draws the cards in view into the next targets and hands their materials to the carousel.
 * Selections come back as carousel notifications and go on to the parent with the character's
 * name.
 */
#include "ui/char/uicharselector.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "base/os/exe/errdump/ederror.h"
#include "base/os/osmem.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/rtlhandle.h"
#include "base/rtl/rtlstr.h"
#include "const/constids.h"
#include "const/constmission.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/gr/grddi.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtrans.h"
#include "engine/model/mdlapi.h"
#include "ui/char/charsummary.h"
#include "ui/uicardselect.h"

namespace {

constexpr uint32_t ART_TEXTURE_FLAGS = 32;
constexpr uint32_t STRIP_TEXTURE_FLAGS = 48;
constexpr uint32_t MATERIAL_FLAGS = 384;
constexpr uint32_t BACKDROP_MATERIAL_FLAGS = 448;
constexpr uint32_t TEXOP_BLEND_ALPHA = 7;
constexpr uint32_t LAYER_FLAGS = 0x12;
// Region 7 maps to this row too, so a character whose map is unknown gets the same picture as one
// from region 7, file 164404.
constexpr uint32_t BACKDROP_ROW_UNKNOWN = 7;
// The card names in order, for tests (out = std::u16string).
constexpr uint32_t SELECTOR_MSG_DESCRIBE = 0x7E57;

// Backdrop pictures by row.
constexpr uint32_t BACKDROP_ART[CHAR_SELECTOR_BACKDROP_ROWS] = {
    164400, 164406, 164414, 164418, 164410, 164402, 164422, 164404, 164420, 164408, 164416,
    164412, 256676, 256674, 256670, 256672, 256678, 283980, 283986, 283982, 283984, 293931};

// The carousel of the selector: eight card steps of 0.4 x 0.4 cards.
const CardSelectParams CAROUSEL_PARAMS{0.4f, 0.4f, 0.0f, 1.0f, 1.0f, 8};

// The portrait camera: from in front of and below the head point, looking
// up at it over a narrow square field (z runs down).
constexpr MathVec3 PORTRAIT_DEFAULT_TARGET = {0, 0, -60};
// About 81.9 units long. The camera and BuildBackdrop both use it, and the backdrop stays square
// to the view only while they share it.
constexpr MathVec3 PORTRAIT_EYE_OFFSET = {0, 77.077f, 27.728f};
// The full angle in radians, about 12 degrees.
constexpr float PORTRAIT_FOV = 0.21055f;
constexpr float PORTRAIT_DEPTH = 1000;
// The backdrop stands this far behind the head along the view, wide enough
// to fill the field there.
constexpr float BACKDROP_DISTANCE = 60;
// The backdrop is about 81.9 + 60 = 141.9 units from the eye, where the field reaches tan(0.105) *
// 141.9, or about 15 units, to each side. A half size of 20 covers that; a wider angle or a longer
// eye offset may need more.
constexpr float BACKDROP_HALF = 20;

// The art strip along the top of the selector.
constexpr float STRIP_HEIGHT = 256;
// Both ends fit whole from a frame width of 1004; below that DrawStrip cuts them.
constexpr float STRIP_END_WIDTH = 502;
// The art holds the strip at a quarter of its size: the ends take 502 of
// its 1024 units each, the middle the rest.
constexpr FramePixelSize STRIP_ART_DIMS = {256, 64};
constexpr float STRIP_ART_UNITS = 1024;
constexpr uint32_t STRIP_LAYER = 0;

HGrTexture OpenArt(uint32_t fileId, uint32_t flags) {
    char16_t path[3];
    BuildArchiveFilePath(fileId, path);
    return GrTextureCreateFromFile(path, flags);
}

HGrMaterial ArtMaterial(uint32_t fileId, uint32_t textureFlags, uint32_t materialFlags) {
    HGrTexture texture = OpenArt(fileId, textureFlags);
    // Without the texture there is no material, and a card then simply goes without its backdrop.
    if (!texture)
        return nullptr;
    const uint32_t op = TEXOP_BLEND_ALPHA, layerFlags = LAYER_FLAGS;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, &layerFlags, nullptr, nullptr, materialFlags, 0);
    // Closed whether or not the material was made, which leaves the caller only the material to
    // close.
    GrTextureClose(texture);
    return material;
}

// A quad square to the portrait camera's view, behind the head point (the
// origin of its own space), the picture upright (z runs down).
HGrModel BuildBackdrop(HGrMaterial material) {
    MathVec3 forward = MathSub3({0, 0, 0}, PORTRAIT_EYE_OFFSET);
    MathNormalize3InPlace(&forward);
    const MathVec3 right = MathCross3(forward, {0, 0, -1});
    // The view is tilted against the vertical axis, so the cross product is only about 0.94 long
    // and would make the quad too narrow. The up vector needs no such step, being the product of
    // two perpendicular unit vectors.
    MathVec3 r = right;
    MathNormalize3InPlace(&r);
    const MathVec3 up = MathCross3(r, forward);
    const MathVec3 c = {forward.x * BACKDROP_DISTANCE, forward.y * BACKDROP_DISTANCE, forward.z * BACKDROP_DISTANCE};
    struct Vertex {
        float x, y, z;
        float u, v;
    } v[4];
    for (uint32_t i = 0; i < 4; ++i) {
        // Bit 1 of i picks the side and bit 0 the height: 0 is bottom left, 1 top left, 2 bottom
        // right, 3 top right. The second texture coordinate runs against the height, so the top
        // corners get 0.
        const float sx = i & 2 ? 1.0f : -1.0f, sy = i & 1 ? 1.0f : -1.0f;
        v[i] = {c.x + (r.x * sx + up.x * sy) * BACKDROP_HALF, c.y + (r.y * sx + up.y * sy) * BACKDROP_HALF,
                c.z + (r.z * sx + up.z * sy) * BACKDROP_HALF, (sx + 1) / 2, (1 - sy) / 2};
    }
    // The two triangles share the edge 1-2 and turn the same way, so both face the camera alike.
    static const uint16_t INDICES[6] = {0, 1, 2, 2, 1, 3};
    HGrGeoset geoset = GrGeosetCreate(4, GR_FVF_POSITION | GR_FVF_TEXCOORDS(1), v, 6, INDICES, 0);
    if (!geoset)
        return nullptr;
    HandleRec *geometry[1] = {HandleToRec(geoset)};
    HGrModel model = GrModelCreate(1, geometry, &material, nullptr, nullptr);
    // The local geoset handle is closed even when no model came out of it.
    HandleClose(geometry[0]);
    return model;
}

void DrawStrip(FrameId frameId, const FrameRect &client) {
    const float w = client.x1 - client.x0;
    const bool narrow = w < 2 * STRIP_END_WIDTH;
    // On a narrow frame the two ends meet in the middle: at a width of 800 each is 400 wide and
    // the middle piece is left out.
    const float end = narrow ? w / 2 : STRIP_END_WIDTH;
    // A narrow frame shows as much of each end as fits.
    const float texel = float(STRIP_ART_DIMS.x) / STRIP_ART_UNITS;
    // 502 * 0.25 = 125.5 is cut to 125 texels, which leaves 256 - 250 = 6 for the middle piece.
    const uint32_t fullEndSrc = uint32_t(STRIP_END_WIDTH * texel);
    // At a width of 800 an end takes 400 * 0.25 = 100 texels, and the right one starts at texel
    // 156. The floor of 1 keeps the source from being empty on a frame less than 8 units wide.
    const uint32_t endSrc = std::max(1u, narrow ? uint32_t(end * texel) : fullEndSrc);
    const uint32_t middleSrc = STRIP_ART_DIMS.x - 2 * fullEndSrc;
    // Frame y grows upward, so the strip hangs down from y1 and keeps its height whatever the
    // height of the frame.
    const float y1 = client.y1, y0 = y1 - STRIP_HEIGHT;
    char16_t path[3];
    BuildArchiveFilePath(CHAR_SELECTOR_STRIP_ART, path);
    const FrameRect left{client.x0, y0, client.x0 + end, y1};
    const FrameRect middle{client.x0 + end, y0, client.x1 - end, y1};
    const FrameRect right{client.x1 - end, y0, client.x1, y1};
    FrameContentAddArt(frameId, &left, path, STRIP_ART_DIMS, {0, 0}, {endSrc, STRIP_ART_DIMS.y}, TEXOP_BLEND_ALPHA,
                       STRIP_TEXTURE_FLAGS, STRIP_LAYER, nullptr);
    if (middle.x1 > middle.x0)
        FrameContentAddArt(frameId, &middle, path, STRIP_ART_DIMS, {fullEndSrc, 0},
                           {middleSrc, STRIP_ART_DIMS.y}, TEXOP_BLEND_ALPHA, STRIP_TEXTURE_FLAGS, STRIP_LAYER,
                           nullptr);
    FrameContentAddArt(frameId, &right, path, STRIP_ART_DIMS, {STRIP_ART_DIMS.x - endSrc, 0},
                       {endSrc, STRIP_ART_DIMS.y}, TEXOP_BLEND_ALPHA, STRIP_TEXTURE_FLAGS, STRIP_LAYER, nullptr);
}

bool SameName(const char16_t *a, const char16_t *b) {
    // An empty first name matches nothing, so a card without a name cannot be found.
    return a[0] && !StrCmp(a, b, GC_NAME_CHARS);
}

}  // namespace

uint32_t CharSelectorBackdropRow(const CharacterInfo &info) {
    CharSummary summary;
    // A length above GC_SUMMARY_MAX counts as no summary at all, so the reader is not handed a
    // length past the record.
    const uint32_t bytes = info.summaryBytes <= GC_SUMMARY_MAX ? info.summaryBytes : 0;
    // The map is checked here because it indexes the mission table just below.
    if (!bytes || !CharSummaryRead(&summary, bytes, info.summary, nullptr) || summary.map >= MISSIONS)
        return BACKDROP_ROW_UNKNOWN;
    const uint32_t region = ConstMissionGetClientData(summary.map).loadingArt;
    if (region < CHAR_SELECTOR_BACKDROP_ROWS)
        return region;
    // Regions past the picture table borrow a row: region 23, for example, gives row 20 and so
    // file 283984.
    switch (region) {
    case 22:
        return 13;
    case 23:
        return 20;
    case 24:
        return 11;
    case 25:
    case 26:
        return 0;
    default:
        return BACKDROP_ROW_UNKNOWN;
    }
}

uint32_t CharSelectorBackdropArt(uint32_t row) {
    // A row out of range falls back to the unknown row, so every value of row gives a picture.
    return BACKDROP_ART[row < CHAR_SELECTOR_BACKDROP_ROWS ? row : BACKDROP_ROW_UNKNOWN];
}

SelectorCard *CharSelectorCardCreate(const CharSelectEntry &entry, CharStageModel *model) {
    // The card is built in memory from MEMALLOC, so it has to go through CharSelectorCardDestroy
    // and not through delete.
    auto *card = new (MEMALLOC(sizeof(SelectorCard))) SelectorCard;
    card->stageModel = model;
    // This reference keeps the model alive as long as the card; CharSelectorCardDestroy drops it.
    // The model must not be null here, which AddCard checks first.
    model->IncRef();
    // The card keeps its own copy, so the caller's entry may go away after the message, and Rename
    // edits only this copy.
    card->info = entry.info;
    const uint32_t row = CharSelectorBackdropRow(card->info);
    if (HGrMaterial material = ArtMaterial(CharSelectorBackdropArt(row), ART_TEXTURE_FLAGS, BACKDROP_MATERIAL_FLAGS)) {
        card->backdrop = BuildBackdrop(material);
        GrMaterialClose(material);
    }
    return card;
}

void CharSelectorCardDestroy(SelectorCard *card) {
    // Empty slots are null cards, so callers can pass on whatever a slot holds.
    if (!card)
        return;
    if (card->backdrop)
        HandleClose(HandleToRec(card->backdrop));
    if (card->stageModel)
        card->stageModel->DecRef();
    // The counterpart of the placement new: the destructor runs by hand to release the arrays,
    // then the memory goes back.
    card->~SelectorCard();
    MemFree(card);
}

void CharSelectorInit(CUiCharSelector *s) {
    // Clear drops the pointers without destroying the cards, and the handles below are overwritten
    // without being closed. Call this only on a selector that holds none of them yet.
    s->m_cards.Clear();
    s->m_backdrop = nullptr;
    // RenderPortraits steps before it draws, so starting at the last index makes target 0 the
    // first one used.
    s->m_lastTarget = CHAR_SELECTOR_PORTRAITS - 1;
    for (uint32_t i = 0; i < CHAR_SELECTOR_PORTRAITS; ++i) {
        s->m_portraitMaterials[i] = nullptr;
        s->m_portraitTargets[i] = nullptr;
    }
    s->m_renderToTexture =
        GrDeviceExists() && (GrDeviceGetMetric(nullptr, GR_METRIC_CAPS) & CHAR_SELECTOR_CAPS_RENDER_TO_TEXTURE);
    if (s->m_renderToTexture) {
        bool flushed = GrDeviceFlush(nullptr);
        for (uint32_t i = 0; i < CHAR_SELECTOR_PORTRAITS && flushed; ++i) {
            HGrTexture target =
                GrTextureCreateRenderTarget({CHAR_SELECTOR_PORTRAIT_SIZE, CHAR_SELECTOR_PORTRAIT_SIZE}, false);
            if (!target)
                break;
            s->m_portraitTargets[i] = target;
            GrDeviceSetRenderTarget(nullptr, target, true);
            // Flushing with the new target set shows whether the device accepts it; a failure ends
            // the loop before a material is made.
            flushed = GrDeviceFlush(nullptr);
            if (!flushed)
                break;
            const uint32_t op = TEXOP_BLEND_ALPHA, layerFlags = LAYER_FLAGS;
            s->m_portraitMaterials[i] =
                GrMaterialCreate(1, &target, &op, &layerFlags, nullptr, nullptr, MATERIAL_FLAGS, 0);
        }
        // The default target comes back even after a failure, or later drawing would go into a
        // portrait. The flush stands first in the next condition so that it runs in that case too.
        GrDeviceSetRenderTarget(nullptr, nullptr, true);
        flushed = GrDeviceFlush(nullptr) && flushed;
        // Eight targets or none: a device that refused one draws no portraits.
        bool complete = flushed;
        // A loop that stopped early leaves null materials behind, which this check finds as well
        // as a material that could not be made.
        for (uint32_t i = 0; i < CHAR_SELECTOR_PORTRAITS; ++i)
            complete = complete && s->m_portraitMaterials[i];
        if (!complete) {
            for (uint32_t i = 0; i < CHAR_SELECTOR_PORTRAITS; ++i) {
                if (s->m_portraitMaterials[i])
                    GrMaterialClose(s->m_portraitMaterials[i]);
                if (s->m_portraitTargets[i])
                    GrTextureClose(s->m_portraitTargets[i]);
                s->m_portraitMaterials[i] = nullptr;
                s->m_portraitTargets[i] = nullptr;
            }
            s->m_renderToTexture = false;
        }
    }
    // Needed with or without render targets: it is what a card shows while its slot is empty or
    // before its first portrait.
    s->m_backdrop = ArtMaterial(CHAR_SELECTOR_ART, ART_TEXTURE_FLAGS, MATERIAL_FLAGS);
}

CUiCharSelector::~CUiCharSelector() {
    // The carousel, if it can still be reached, is cleared before the materials its cards use are
    // closed below.
    RemoveAll();
    if (m_backdrop)
        GrMaterialClose(m_backdrop);
    for (uint32_t i = 0; i < CHAR_SELECTOR_PORTRAITS; ++i) {
        if (m_portraitMaterials[i])
            GrMaterialClose(m_portraitMaterials[i]);
        if (m_portraitTargets[i])
            GrTextureClose(m_portraitTargets[i]);
    }
}

void CUiCharSelector::OnCreate(const void *) {
    CharSelectorInit(this);
    // The carousel receives a pointer to the parameters, not a copy; they have static storage, so
    // it stays valid.
    FrameCreate(ThisFrame(), FRAME_STYLE_FILL_PARENT, CHAR_SELECTOR_CHILD_CAROUSEL, UiCardSelectProc,
                reinterpret_cast<uintptr_t>(&CAROUSEL_PARAMS), nullptr);
    // Asks for the message that leads to OnRender, and so to the portraits.
    FrameRegisterMsg(ThisFrame(), FRAME_MSG_RENDER_BEGIN);
}

FrameId CUiCharSelector::Carousel() const {
    // Gives 0 when the selector has no frame; callers then leave out the carousel part of their
    // work.
    return m_frameId ? FrameGetChild(m_frameId, CHAR_SELECTOR_CHILD_CAROUSEL) : 0;
}

void CUiCharSelector::AddCard(const CharSelectSlotParam *slot) {
    SelectorCard *card = nullptr;
    if (slot && slot->entry && slot->model)
        card = CharSelectorCardCreate(*slot->entry, slot->model);
    // A null card is added for an empty slot as well, since skipping it would shift later indices
    // against those of the carousel.
    m_cards.Add(card);
    if (const FrameId carousel = Carousel()) {
        // Each card starts with the shared material; RenderPortraits replaces it once the card is
        // in view.
        const CardSelectAddMsg add{1, m_backdrop, {0, 0, 1, 1}};
        FrameSendMsg(carousel, CARD_SELECT_MSG_ADD, &add, nullptr);
    }
}

void CUiCharSelector::RemoveAll() {
    if (const FrameId carousel = Carousel())
        FrameSendMsg(carousel, CARD_SELECT_MSG_CLEAR, nullptr, nullptr);
    for (uint32_t i = 0; i < m_cards.Count(); ++i)
        CharSelectorCardDestroy(m_cards[i]);
    m_cards.Clear();
}

int32_t CUiCharSelector::IndexOf(const char16_t *name) const {
    if (!name || !name[0])
        return -1;
    // The first match wins if two cards have the same name.
    for (uint32_t i = 0; i < m_cards.Count(); ++i)
        if (m_cards[i] && SameName(m_cards[i]->info.name, name))
            return int32_t(i);
    return -1;
}

void CUiCharSelector::SelectByName(const char16_t *name) {
    const int32_t index = IndexOf(name);
    ASSERTMSG(index == -1 || uint32_t(index) < m_cards.Count(), "index == (unsigned)-1 || index < m_cards.Count()");
    const FrameId carousel = Carousel();
    if (!carousel)
        return;
    // A name that is null, empty or unknown gives -1, which clears the selection.
    if (index >= 0)
        FrameSendMsg(carousel, CARD_SELECT_MSG_SET_SELECTED, FrameMsgFromValue(index), nullptr);
    else
        FrameSendMsg(carousel, CARD_SELECT_MSG_SET_SELECTED, FrameMsgFromValue(-1), nullptr);
}

void CUiCharSelector::Remove(const char16_t *name) {
    const int32_t index = IndexOf(name);
    if (index < 0)
        return;
    CharSelectorCardDestroy(m_cards[uint32_t(index)]);
    // The slot stays as a null entry, so the cards after it keep their indices.
    m_cards[uint32_t(index)] = nullptr;
    if (const FrameId carousel = Carousel()) {
        // Puts the shared material back; otherwise the slot would go on showing a portrait target.
        const CardSelectMaterialMsg material{uint32_t(index), m_backdrop};
        FrameSendMsg(carousel, CARD_SELECT_MSG_SET_MATERIAL, &material, nullptr);
    }
}

void CUiCharSelector::Rename(const CharSelectRename &names) {
    const int32_t index = IndexOf(names.oldName);
    // The name lives only in the card, so the carousel need not hear of the change.
    if (index >= 0)
        StrCopy(m_cards[uint32_t(index)]->info.name, names.newName, GC_NAME_CHARS);
}

void CUiCharSelector::OnNotify(const FrameMsgNotify *msg) {
    const auto *n = static_cast<const FrameMsgNotify *>(msg);
    if (n->childCode != CHAR_SELECTOR_CHILD_CAROUSEL || n->notifyCode != CARD_SELECT_NOTIFY_SELECT)
        return;
    const uint32_t index = uint32_t(n->param2);
    ASSERTMSG(index < m_cards.Count(), "index < m_cards.Count()");
    if (index >= m_cards.Count())
        return;
    const SelectorCard *card = m_cards[index];
    // The choice is on the stack and its name points into the card, so the receiver must copy what
    // it wants to keep past the notification.
    const CharSelectorChoice choice{card ? card->info.name : nullptr, uint32_t(n->param1), int32_t(index)};
    FrameNotifyParent(m_frameId, CHAR_SELECTOR_NOTIFY_SELECT, reinterpret_cast<intptr_t>(&choice), 0);
}

void CUiCharSelector::OnShow(const void *msg) {
    // Only showing restarts the fade; a zero value, for hiding, does nothing.
    if (FrameMsgValue(msg))
        if (const FrameId carousel = Carousel())
            FrameSendMsg(carousel, CARD_SELECT_MSG_RESTART_FADE, nullptr, nullptr);
}

void CUiCharSelector::RenderPortraits() {
    if (!m_renderToTexture || !FrameIsVisible(m_frameId))
        return;
    const FrameId carousel = Carousel();
    if (!carousel)
        return;
    for (uint32_t i = 0; i < m_cards.Count(); ++i) {
        SelectorCard *card = m_cards[i];
        if (!card)
            continue;
        // Preset to 0, so a card counts as out of view unless the carousel says otherwise.
        uint32_t inView = 0;
        FrameSendMsg(carousel, CARD_SELECT_MSG_IS_ON_PATH, FrameMsgFromValue(int32_t(i)), &inView);
        if (!inView)
            continue;
        // With m_lastTarget at 7, three cards in view take targets 0, 1 and 2, and the next pass
        // goes on from 3. Cards have no fixed target, which is why the material is sent again each
        // time.
        m_lastTarget = (m_lastTarget + 1) % CHAR_SELECTOR_PORTRAITS;
        RenderPortrait(card, m_lastTarget);
        const CardSelectMaterialMsg material{i, m_portraitMaterials[m_lastTarget]};
        FrameSendMsg(carousel, CARD_SELECT_MSG_SET_MATERIAL, &material, nullptr);
    }
}

void CUiCharSelector::RenderPortrait(SelectorCard *card, uint32_t target) {
    // The arrays are kept in the card from frame to frame; emptying them first means that
    // positions[0] cannot be an old point.
    card->positions.Clear();
    card->directions.Clear();
    CharStageModelGetActionPoints(card->stageModel, CHAR_STAGE_AIM_POINT_KEY, &card->positions, &card->directions);
    const MathVec3 aim = card->positions.Count() ? card->positions[0] : PORTRAIT_DEFAULT_TARGET;
    // For the default target (0, 0, -60) the eye is at (0, 77.077, -32.272); a larger z is lower,
    // so it looks up.
    const float eye[3] = {aim.x + PORTRAIT_EYE_OFFSET.x, aim.y + PORTRAIT_EYE_OFFSET.y, aim.z + PORTRAIT_EYE_OFFSET.z};
    const float at[3] = {aim.x, aim.y, aim.z}, up[3] = {0, 0, -1};

    // All three matrices are saved, since the code below replaces each of them; the pops at the
    // end must match.
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformSetIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, eye, at, up);
    // Half the width of the field at PORTRAIT_DEPTH, about 105.7 units; the rectangle is square
    // like the target.
    const float half = std::tan(PORTRAIT_FOV * 0.5f) * PORTRAIT_DEPTH;
    const float rect[4] = {-half, -half, half, half};
    GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformFrustum(GR_TRANSFORM_PROJECTION, rect, PORTRAIT_DEPTH);
    MathVec3 dir = MathSub3({at[0], at[1], at[2]}, {eye[0], eye[1], eye[2]});
    MathNormalize3InPlace(&dir);
    ModelSetView(eye[0], eye[1], eye[2], dir.x, dir.y, dir.z);

    TArray<HGrModel> list{64};
    CharStageModelCollect(card->stageModel, &list);
    if (card->backdrop) {
        // The backdrop follows the head, wherever the character stands.
        GrTransformSetIdentity(GR_TRANSFORM_WORLD);
        // The quad was built around the origin for a fixed view direction, so moving it to the aim
        // point is enough, with no rotation.
        GrTransformTranslate(GR_TRANSFORM_WORLD, at);
        GrModelSetTransform(card->backdrop, 0);
        list.Add(card->backdrop);
    }
    if (list.Count())
        GrModelArraySetFrustum(list.Count(), list.Ptr());
    // Work queued so far is flushed before the switch, so that it still goes to the target it was
    // meant for.
    GrDeviceFlush(nullptr);
    GrDeviceSetRenderTarget(nullptr, m_portraitTargets[target], true);
    const uint32_t black = 0;
    // Only depth is cleared here; where the card has a backdrop, it fills the whole field with
    // color.
    GrDeviceClear(nullptr, DDI_CLEAR_DEPTH, &black);
    if (list.Count())
        GrDeviceRenderModels(nullptr, list.Count(), list.Ptr(), 0);
    // Back to the default target and flushed before the carousel is given the material that
    // samples this texture.
    GrDeviceSetRenderTarget(nullptr, nullptr, true);
    GrDeviceFlush(nullptr);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
}

int32_t CUiCharSelector::OnClassMsg(const FrameMsgHdr &hdr, const void *msg, void *out) {
    // A result of 1 means that the message was answered, even if it changed nothing; 0 lets
    // UiCharSelectorProc pass it on.
    switch (hdr.msgId) {
    case CHAR_SELECTOR_MSG_ADD:
        AddCard(static_cast<const CharSelectSlotParam *>(msg));
        return 1;
    case CHAR_SELECTOR_MSG_CLEAR:
        RemoveAll();
        return 1;
    case CHAR_SELECTOR_MSG_SELECT:
        SelectByName(static_cast<const char16_t *>(msg));
        return 1;
    case CHAR_SELECTOR_MSG_GET_SELECTED: {
        // Stays -1, no selection, when there is no carousel to ask.
        int32_t index = -1;
        if (const FrameId carousel = Carousel())
            FrameSendMsg(carousel, CARD_SELECT_MSG_GET_SELECTED, nullptr, &index);
        if (out)
            *static_cast<int32_t *>(out) = index;
        return 1;
    }
    case CHAR_SELECTOR_MSG_REMOVE:
        Remove(static_cast<const char16_t *>(msg));
        return 1;
    case CHAR_SELECTOR_MSG_RENAME:
        Rename(*static_cast<const CharSelectRename *>(msg));
        return 1;
    case SELECTOR_MSG_DESCRIBE: {
        auto *text = static_cast<std::u16string *>(out);
        for (uint32_t i = 0; i < m_cards.Count(); ++i) {
            // The separator goes before every slot but the first, and an empty slot adds no text:
            // a name, an empty slot and a name give "Aeris||Borin".
            if (i)
                *text += u'|';
            if (m_cards[i])
                *text += m_cards[i]->info.name;
        }
        return 1;
    }
    default:
        return 0;
    }
}

void CUiCharSelector::OnRender(const FrameMsgRenderBegin *) {
    RenderPortraits();
}

void CUiCharSelector::OnRebuildContent(const FrameMsgPaint *msg) {
    DrawStrip(ThisFrame(), msg->client);
}

int32_t UiCharSelectorProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    // The class's messages need an instance, so they are tried only once the frame's instance
    // pointer is set. Whatever OnClassMsg leaves unanswered goes on to UiCtlInstanceProc, which
    // also handles the frame's ordinary messages.
    if (hdr->msgId >= FRAME_MSG_EX && hdr->param && *hdr->param)
        if (const int32_t result = UiCtlInstancePtr<CUiCharSelector>(hdr)->OnClassMsg(*hdr, msg, out))
            return result;
    return UiCtlInstanceProc<CUiCharSelector>(hdr, msg, out);
}

void UiCharSelectorTestDescribe(FrameId selector, char16_t *buffer, uint32_t chars, int32_t *selected) {
    std::u16string text;
    // Stays -1 if the selector does not answer. Both buffer and selected are written without a
    // check, so neither may be null.
    int32_t index = -1;
    FrameSendMsg(selector, CHAR_SELECTOR_MSG_GET_SELECTED, nullptr, &index);
    FrameSendMsg(selector, SELECTOR_MSG_DESCRIBE, nullptr, &text);
    StrCopy(buffer, text.c_str(), chars);
    *selected = index;
}

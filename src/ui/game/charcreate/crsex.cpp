#include "ui/game/charcreate/crsex.h"

#include <cmath>

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/rtlhandle.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frfont.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grddi.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtrans.h"
#include "engine/model/mdlapi.h"
#include "engine/text/textapi.h"
#include "ui/char/uicharstage.h"
#include "ui/game/charcreate/crchapter.h"
#include "ui/game/charcreate/crcontext.h"
#include "ui/uicardselect.h"
#include "ui/uicharmodel.h"

const CrSexCard CR_SEX_CARDS[CR_SEXES] = {{164467, 421}, {164465, 420}};

namespace {

constexpr CardSelectParams CARD_PARAMS = {
    0.4f, 0.4f * float(CR_SEX_TARGET_HEIGHT) / float(CR_SEX_TARGET_WIDTH), -0.2f, 0.0f, 1.0f, 4};
constexpr uint32_t STYLE_CAROUSEL = FRAME_STYLE_FILL_PARENT;  // 0x80
constexpr int32_t CAROUSEL_TEXT_STYLE = 9;
constexpr uint32_t CAPS_RENDER_TO_TEXTURE = 0x80000;  // bit 19 of the caps metric
constexpr uint32_t PICTURE_OP = 0;
constexpr uint32_t PICTURE_ARGUMENT = 384;
constexpr uint32_t TARGET_MATERIAL_FLAGS = 384;
constexpr uint32_t FALLBACK_MATERIAL_FLAGS = 448;
constexpr uint32_t FALLBACK_SORT = 1;
constexpr uint32_t FALLBACK_TEXTURE_FLAGS = 0;
constexpr uint32_t QUAD_UV_UNIT = 1;  // the whole picture across the quad
// At the far end of its view: the character stands in front of it.
constexpr float QUAD_DEPTH = 0.999f;
// The camera: from in front of the head, slightly above it, upright with
// heights growing towards -z.
constexpr float EYE_OFFSET[3] = {0, 67.06707f, 1.401402f};
constexpr float TARGET_OFFSET[3] = {0, 0, 0.700701f};
constexpr float UP[3] = {0, 0, -1};
constexpr float HALF_FOV = 0.1563035f;
constexpr float DEPTH = 1000;
// The picture quad's view: the square (-1, -1)-(1, 1) across the target.
constexpr float SQUARE[4] = {-1, -1, 1, 1};

// Shared by every sex page: the target costs a lot of memory and only one
// page shows at a time. Both previews live side by side in one texture (sex
// s in the columns [s x 256, (s + 1) x 256)): one target switch per frame
// instead of two, which on a software rasteriser is most of a preview's cost.
struct SexTargets {
    HGrTexture texture;
    HGrMaterial material;
    uint32_t users;
    // The device's reset count when the target was made: a reset loses it,
    // while otherwise it stays valid across frames.
    uint32_t resetCount;
    // The page whose picture alone fills each half in its final pixels:
    // that half is not drawn again until something in it changes. A
    // character animates, so a half showing one is drawn every frame.
    const CCrSexPage *settled[CR_SEXES];
};
SexTargets s_targets;

void ReleaseTargets() {
    for (const CCrSexPage *&page : s_targets.settled)
        page = nullptr;
    if (s_targets.material)
        GrMaterialClose(s_targets.material);
    if (s_targets.texture)
        GrTextureClose(s_targets.texture);
    s_targets.material = nullptr;
    s_targets.texture = nullptr;
}

// The texture and its material, or neither.
void MakeTargets() {
    // A new target holds nothing yet.
    for (const CCrSexPage *&page : s_targets.settled)
        page = nullptr;
    bool flushed = GrDeviceFlush(nullptr);
    if (flushed && !s_targets.texture) {
        s_targets.texture =
            GrTextureCreateRenderTarget({CR_SEX_TARGET_WIDTH * CR_SEXES, CR_SEX_TARGET_HEIGHT}, false);
        if (s_targets.texture) {
            flushed = GrDeviceFlush(nullptr);
            GrDeviceSetRenderTarget(nullptr, s_targets.texture, false);
            flushed = GrDeviceFlush(nullptr) && flushed;
        } else {
            flushed = false;
        }
    }
    if (flushed && !s_targets.material) {
        const uint32_t op = PICTURE_OP, argument = PICTURE_ARGUMENT;
        s_targets.material =
            GrMaterialCreate(1, &s_targets.texture, &op, &argument, nullptr, nullptr, TARGET_MATERIAL_FLAGS, 0);
        if (s_targets.material)
            GrDeviceValidateMaterial(nullptr, s_targets.material);
    }
    GrDeviceSetRenderTarget(nullptr, nullptr, true);
    flushed = GrDeviceFlush(nullptr) && flushed;
    GrDeviceValidate(nullptr);
    if (!flushed || !s_targets.material)
        ReleaseTargets();
    s_targets.resetCount = GrDeviceGetResetCount(nullptr);
}

// A card shows its half of the shared target, or its whole fallback picture.
CardSelectAddMsg CardFor(uint32_t sex, HGrMaterial fallback) {
    if (!s_targets.material)
        return {1, fallback, {0, 0, 1, 1}};
    const float u0 = float(sex) / float(CR_SEXES), u1 = float(sex + 1) / float(CR_SEXES);
    return {1, s_targets.material, {u0, 0, u1, 1}};
}

// A picture's pixels are final once its file was read (or failed into the
// placeholder) and no change to it waits.
bool PictureIsFinal(HGrTexture picture) {
    return !picture || GrTextureViewIsReady(GrTextureViewFromHandle(picture));
}

void CloseModel(HGrModel *model) {
    if (*model)
        HandleClose(HandleToRec(*model));
    *model = nullptr;
}

}  // namespace

HGrTexture CrSexGetTarget(uint32_t sex) {
    return sex < CR_SEXES ? s_targets.texture : nullptr;
}

HGrMaterial CrSexGetTargetMaterial(uint32_t sex) {
    return sex < CR_SEXES ? s_targets.material : nullptr;
}

int32_t CCrSexPage::Proc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->param && *hdr->param &&
        (hdr->msgId == CR_MSG_PROFESSION_CHANGED || hdr->msgId == CR_MSG_APPEARANCE_REFRESH)) {
        static_cast<CCrSexPage *>(reinterpret_cast<CUiCtlInstance *>(*hdr->param))->RefreshPreviews();
        return 0;
    }
    return UiCtlInstanceProc<CCrSexPage>(hdr, msg, out);
}

CCrSexPage::~CCrSexPage() {
    ForgetDrawn();
    for (uint32_t s = 0; s < CR_SEXES; ++s) {
        CloseModel(&m_quads[s]);
        if (m_pictures[s])
            GrTextureClose(m_pictures[s]);
        m_pictures[s] = nullptr;
        if (m_fallback[s])
            GrMaterialClose(m_fallback[s]);
        m_fallback[s] = nullptr;
        if (m_models[s])
            m_models[s]->DecRef();
        m_models[s] = nullptr;
    }
    if (m_holdsTargets && --s_targets.users == 0)
        ReleaseTargets();
    if (m_context)
        UiCharLightRelease();
}

void CCrSexPage::OnCreate(const void *msg) {
    m_context = reinterpret_cast<CrContext *>(*static_cast<const uintptr_t *>(msg));
    ASSERTMSG(m_context, "context");
    const FrameId id = ThisFrame();
    m_renderToTexture = GrDeviceExists() && (GrDeviceGetMetric(nullptr, GR_METRIC_CAPS) & CAPS_RENDER_TO_TEXTURE);
    if (m_renderToTexture) {
        m_holdsTargets = true;
        if (s_targets.users++ == 0 || !s_targets.texture)
            MakeTargets();
    }
    for (uint32_t s = 0; s < CR_SEXES; ++s) {
        m_models[s] = CharStageModelCreate();
        m_models[s]->IncRef();
        char16_t path[3];
        BuildArchiveFilePath(CR_SEX_CARDS[s].fallbackFile, path);
        HGrTexture texture = GrTextureCreateFromFile(path, FALLBACK_TEXTURE_FLAGS);
        const uint32_t op = PICTURE_OP, argument = PICTURE_ARGUMENT;
        m_fallback[s] = GrMaterialCreate(1, &texture, &op, &argument, nullptr, nullptr, FALLBACK_MATERIAL_FLAGS,
                                         FALLBACK_SORT);
        m_pictures[s] = texture;
        if (m_fallback[s])
            m_quads[s] = GrBuildQuadModel(-1, -1, 1, 1, QUAD_DEPTH, QUAD_UV_UNIT, m_fallback[s]);
    }

    const FrameId cards = FrameCreate(id, STYLE_CAROUSEL, CR_PAGE_CHILD_CAROUSEL, UiCardSelectProc,
                                      reinterpret_cast<uintptr_t>(&CARD_PARAMS), nullptr);
    FrameSetTextStyle(cards, CAROUSEL_TEXT_STYLE);
    FillCards();
    for (uint32_t msgId : {FRAME_MSG_RENDER_BEGIN, CR_MSG_PROFESSION_CHANGED, CR_MSG_APPEARANCE_REFRESH})
        FrameRegisterMsg(id, msgId);
    UiCharLightAddRef();
}

void CCrSexPage::FillCards() {
    const FrameId cards = FrameGetChild(ThisFrame(), CR_PAGE_CHILD_CAROUSEL);
    if (!cards)
        return;
    FrameSendMsg(cards, CARD_SELECT_MSG_CLEAR, nullptr, nullptr);
    for (uint32_t s = 0; s < CR_SEXES; ++s) {
        const CardSelectAddMsg add = CardFor(s, m_fallback[s]);
        FrameSendMsg(cards, CARD_SELECT_MSG_ADD, &add, nullptr);
        const CardSelectTextMsg text{s, 0, cards, TextEncodeId(CR_SEX_CARDS[s].captionTextId)};
        FrameSendMsg(cards, CARD_SELECT_MSG_SET_TEXT, &text, nullptr);
    }
    FrameSendMsg(cards, CARD_SELECT_MSG_SET_SELECTED, FrameMsgFromValue(int32_t(m_context->GetSex())), nullptr);
    RefreshPreviews();
}

void CCrSexPage::ForgetDrawn() {
    for (const CCrSexPage *&page : s_targets.settled)
        if (page == this)
            page = nullptr;
}

void CCrSexPage::RefreshPreviews() {
    ForgetDrawn();
    const uint32_t chapter = m_context->GetChapter();
    const uint32_t campaign = m_context->IsPvp() ? m_context->GetRace() + 1 : (chapter ? chapter : 1);
    const FrameId cards = FrameGetChild(ThisFrame(), CR_PAGE_CHILD_CAROUSEL);
    for (uint32_t s = 0; s < CR_SEXES; ++s) {
        CharStageModelSetAppearance(m_models[s], m_context->GetAppearanceFor(s));
        // An appearance the composite data cannot build leaves no body to dress.
        if (m_models[s]->m_composite)
            CharStageModelSetStarterItems(m_models[s], campaign, m_context->SlotGetColor(0));
        if (cards)
            FrameSendMsg(cards, CARD_SELECT_MSG_ENABLE, FrameMsgFromValue(int32_t(s)), nullptr);
    }
}

void CCrSexPage::RenderPreviews(float seconds) {
    if (!m_renderToTexture || !FrameIsVisible(ThisFrame()))
        return;
    if (s_targets.resetCount != GrDeviceGetResetCount(nullptr) || !s_targets.texture) {
        const bool had = s_targets.material != nullptr;
        ReleaseTargets();
        MakeTargets();
        const FrameId cards = FrameGetChild(ThisFrame(), CR_PAGE_CHILD_CAROUSEL);
        if (had != (s_targets.material != nullptr)) {
            // Halves of one texture or whole pictures: the cards' texture
            // coordinates change with the kind.
            FillCards();
        } else {
            for (uint32_t s = 0; s < CR_SEXES && cards; ++s) {
                const CardSelectMaterialMsg material{s, CardFor(s, m_fallback[s]).material};
                FrameSendMsg(cards, CARD_SELECT_MSG_SET_MATERIAL, &material, nullptr);
            }
        }
    }
    if (!s_targets.texture)
        return;
    // Only the halves whose pixels may change are drawn: a character (it
    // animates), or a picture not yet drawn final by this page.
    bool draw[CR_SEXES];
    bool any = false;
    for (uint32_t s = 0; s < CR_SEXES; ++s) {
        draw[s] = m_models[s]->m_model || s_targets.settled[s] != this;
        any = any || draw[s];
        if (!draw[s])
            CharStageModelUpdate(m_models[s], seconds, nullptr);
    }
    if (!any)
        return;
    const uint32_t black = 0;
    GrDeviceFlush(nullptr);
    GrDeviceSetRenderTarget(nullptr, s_targets.texture, true);
    GrDeviceClear(nullptr, DDI_CLEAR_DEPTH, &black);
    for (uint32_t s = 0; s < CR_SEXES; ++s) {
        if (!draw[s])
            continue;
        // Read before drawing: a picture that arrives during the draw may
        // not be in it.
        const bool pictureFinal = PictureIsFinal(m_pictures[s]);
        m_points.Clear();
        m_directions.Clear();
        CharStageModelGetActionPoints(m_models[s], CR_SEX_HEAD_POINT_KEY, &m_points, &m_directions);
        const bool head = m_points.Count() != 0;
        const MathVec3 at = head ? m_points[0] : MathVec3{0, 0, 0};
        const float eye[3] = {at.x + EYE_OFFSET[0], at.y + EYE_OFFSET[1], at.z + EYE_OFFSET[2]};
        const float target[3] = {at.x + TARGET_OFFSET[0], at.y + TARGET_OFFSET[1], at.z + TARGET_OFFSET[2]};
        GrTransformPush(GR_TRANSFORM_PROJECTION);
        GrTransformPush(GR_TRANSFORM_VIEW);
        GrTransformSetIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, eye, target, UP);
        const float h = DEPTH * std::tan(HALF_FOV);
        const float aspect = float(CR_SEX_TARGET_WIDTH) / float(CR_SEX_TARGET_HEIGHT);
        const float rect[4] = {-h, -h / aspect, h, h / aspect};
        GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformFrustum(GR_TRANSFORM_PROJECTION, rect, DEPTH);
        float viewPos[3], viewDir[3];
        GrTransformScreenToWorld(viewPos, 0, 0, false);
        GrTransformScreenToWorldDir(viewDir, 0, 0);
        ModelSetView(viewPos[0], viewPos[1], viewPos[2], viewDir[0], viewDir[1], viewDir[2]);

        m_list.Clear();
        CharStageModelUpdate(m_models[s], seconds, &m_list);
        // Without the head point there is no telling where the character
        // stands: the card shows the picture alone.
        if (!head)
            m_list.Clear();
        if (m_list.Count()) {
            GrModelArraySetFrustum(m_list.Count(), m_list.Ptr());
            UiCharLightApply(m_list.Count(), m_list.Ptr());
        }
        if (m_quads[s]) {
            // Bindings last one frame: the quad is bound to its square view
            // with the rest.
            GrTransformSetIdentity(GR_TRANSFORM_VIEW);
            GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
            GrTransformOrtho(GR_TRANSFORM_PROJECTION, SQUARE, 1);
            GrTransformPush(GR_TRANSFORM_WORLD);
            GrTransformSetIdentity(GR_TRANSFORM_WORLD);
            GrModelSetTransform(m_quads[s], 0);
            GrModelSetFrustum(m_quads[s]);
            GrTransformPop(GR_TRANSFORM_WORLD, 1);
            m_list.Add(m_quads[s]);
        }
        const float half[4] = {float(s) / float(CR_SEXES), 0, float(s + 1) / float(CR_SEXES), 1};
        GrDeviceSetViewport(nullptr, half);
        if (m_list.Count())
            GrDeviceRenderModels(nullptr, m_list.Count(), m_list.Ptr(), 0);
        GrTransformPop(GR_TRANSFORM_VIEW, 1);
        GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
        s_targets.settled[s] = !m_models[s]->m_model && pictureFinal ? this : nullptr;
    }
    const float whole[4] = {0, 0, 1, 1};
    GrDeviceSetViewport(nullptr, whole);
    GrDeviceSetRenderTarget(nullptr, nullptr, true);
    GrDeviceFlush(nullptr);
}

void CCrSexPage::OnNotify(const FrameMsgNotify *msg) {
    const auto *n = static_cast<const FrameMsgNotify *>(msg);
    if (n->childCode != CR_PAGE_CHILD_CAROUSEL || n->notifyCode != CARD_SELECT_NOTIFY_SELECT)
        return;
    if (n->param2 < 0 || n->param2 >= intptr_t(CR_SEXES))
        return;
    m_context->SetSex(uint32_t(n->param2));
    if (n->param1)
        FrameNotifyParent(ThisFrame(), CR_PAGE_NOTIFY_NEXT, 0, 0);
}

void CCrSexPage::OnShow(const void *msg) {
    if (!FrameMsgValue(msg))
        return;
    if (const FrameId cards = FrameGetChild(ThisFrame(), CR_PAGE_CHILD_CAROUSEL))
        FrameSendMsg(cards, CARD_SELECT_MSG_RESTART_FADE, nullptr, nullptr);
}

void CCrSexPage::OnRender(const FrameMsgRenderBegin *msg) {
    RenderPreviews(msg->seconds);
}

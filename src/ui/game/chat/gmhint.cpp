/*
 * Builds a hint frame from a UiHint record and runs its life from creation to fade-out. OnCreate
 * picks the picture and makes the text, and leaves the frame transparent until Show. Showing needs
 * a nonzero m_seconds, which comes from the record or, when that gives 0, from OnNotify once the
 * text is decoded. Show arms the timer whose tick fades the frame out and tells the parent queue
 * to move on. GmHintProc routes the queue's show and hide messages to the instance.
 */
#include "ui/game/chat/gmhint.h"

#include <algorithm>

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/rtllog.h"
#include "char/cli/charcliplayer.h"
#include "char/cli/charclirelay.h"
#include "char/cli/charcliskill.h"
#include "const/constskill.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctltextml.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frrect.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtex2d.h"
#include "engine/text/textapi.h"
#include "ui/controls/uictlhint.h"
#include "ui/controls/uictlinstance.h"
#include "ui/game/controls/gmctlskimage.h"
#include "ui/game/skills/gmskhelpers.h"
#include "ui/uiframequeue.h"

namespace {

using P = FrameMarginsParams;

constexpr uint32_t TEXT_STYLES = 0x300;
constexpr uint32_t PICTURE_STYLES = CTLIMG_STYLE_FIT_INSIDE;
constexpr uint32_t TEXTURE_FLAGS = 16;
constexpr uint32_t PICTURE_OP = 7, PICTURE_ARG = 18;
constexpr uint32_t MATERIAL_FLAGS = 0x3E0;
constexpr uint32_t POPUP_STYLE = 0x20;
// Bottom edge for the measuring pass. Y grows upward in frames, so a bottom this far down leaves a
// long text practically no height limit.
constexpr float MEASURE_FLOOR = -10000;

class CGmHint : public CUiCtlInstance {
public:
    void OnCreate(const void *msg) override {
        const auto *hint = reinterpret_cast<const UiHint *>(*static_cast<const uintptr_t *>(msg));
        ASSERTMSG(hint, "msg.createParam");
        const FrameId id = ThisFrame();
        m_kind = uint32_t(hint->q);
        m_seconds = float(uint32_t(hint->ms)) / 1000.0f;
        FrameSetTextStyle(id, GM_HINT_TEXT_STYLE);

        // The kind decides first: kind 8 reads bar slot 8 - 6 = 2. A skill kind never falls back
        // to the picture file, even when its slot is empty.
        if (m_kind >= GM_HINT_KIND_SKILL_FIRST && m_kind <= GM_HINT_KIND_SKILL_LAST)
            CreateSkill(m_kind - GM_HINT_KIND_SKILL_FIRST);
        else if (const uint32_t file = uint32_t(hint->value))
            CreatePicture(file);

        if (hint->data) {
            const FrameId text = FrameCreate(id, TEXT_STYLES, GM_HINT_CHILD_TEXT, CtlTextMlProc,
                                             reinterpret_cast<uintptr_t>(hint->data), nullptr);
            if (text)
                FrameSetMouseFlags(text, 0, ~0u);
        }
        FrameSetOpacity(id, 0);
    }

    // Sets the time from the decoded text, then asks the parent whether this hint has its turn.
    // Without an answer mayShow stays 0, and a later show message finds the time set.
    void OnNotify(const FrameMsgNotify *n) override {
        if (n->childCode != GM_HINT_CHILD_TEXT || n->notifyCode != CTLTEXTML_NOTIFY_TEXT || m_seconds != 0)
            return;
        TArray<char16_t> decoded;
        CtlTextMlGetDecodedText(n->childId, &decoded);
        m_seconds = GmTextGetDisplaySeconds(decoded.Count() ? decoded.Ptr() : u"");
        decoded.Free();
        int32_t mayShow = 0;
        FrameNotifyParent(ThisFrame(), UI_QUEUED_NOTIFY_IS_ACTIVE, reinterpret_cast<intptr_t>(&mayShow), 0);
        if (mayShow)
            Show();
    }

    // Compares the frame's centre with half the root width: in a root 1024 wide, a frame from 60
    // to 360 has its centre at 210, below 512, so the picture stands on the left. The exact middle
    // counts as right.
    void OnPlacementChange(const FrameMsgMoved *) override {
        const FrameId id = ThisFrame();
        const FrameRect rect = FrameGetFrameRect(id);
        const bool left = (rect.x0 + rect.x1) * 0.5f < FrameGetRootSize().w * 0.5f;
        if (left == m_pictureLeft)
            return;
        m_pictureLeft = left;
        FrameInvalidateLayout(id);
    }

    // The picture and then the gap are cut from m before the text gets the rest, so the order
    // matters. With a skill in a width of 300 the text has 300 - 64 - 4 = 232.
    void OnLayout(const FrameMsgSize *size) override {
        const FrameId id = ThisFrame();
        FrameRect m{0, 0, size->width, size->height};
        if (const FrameId picture = Picture()) {
            P params{P::INPUT_WIDTH | P::INPUT_HEIGHT, PictureSide(), PictureSide(), 0, 0, 0, 0};
            FrameMarginsPlace(picture, P::TOP | Side() | P::CONSUME_H, &m, &params);
            FrameMarginsShrink(GM_HINT_GAP, Side() | P::CONSUME_H, &m);
        }
        if (const FrameId text = FrameGetChild(id, GM_HINT_CHILD_TEXT))
            FrameMarginsPlace(text, P::FILL_H | P::TOP, &m, nullptr);
    }

    // Must take the same sides and gap as OnLayout, or the preferred size would not fit the
    // placement. Widths add up because the two stand side by side; of the heights the larger
    // counts.
    void OnMeasure(const FrameMsgMeasure *measure) override {
        const FrameId id = ThisFrame();
        FrameRect m{0, MEASURE_FLOOR, measure->maxWidth, measure->maxHeight};
        FrameSize picture{0, 0};
        if (const FrameId child = Picture()) {
            P params{P::INPUT_WIDTH | P::INPUT_HEIGHT, PictureSide(), PictureSide(), 0, 0, 0, 0};
            FrameMarginsMeasure(child, P::TOP | Side() | P::CONSUME_H, &m, &picture, &params);
            FrameMarginsReserve(GM_HINT_GAP, Side() | P::CONSUME_H, &m, &picture);
        }
        FrameSize text{0, 0};
        if (const FrameId child = FrameGetChild(id, GM_HINT_CHILD_TEXT))
            FrameMarginsMeasure(child, P::LEFT | P::TOP | P::CONSUME_V, &m, &text, nullptr);
        measure->size[0] = picture.w + text.w;
        measure->size[1] = std::max(picture.h, text.h);
    }

    void OnTimer(const FrameMsgTimer *timer) override {
        if (timer->code != GM_HINT_TIMER)
            return;
        const FrameId id = ThisFrame();
        // Stopped first, so no later tick can restart the fade or withdraw a second time.
        FrameKillTimer(id, GM_HINT_TIMER);
        FrameFade(id, 1, 0, GM_HINT_FADE_SECONDS, FRAME_FADE_DESTROY);
        FrameNotifyParent(id, UI_QUEUED_NOTIFY_WITHDRAW, 0, 0);
    }

    void Show() {
        const FrameId id = ThisFrame();
        FrameKillTimer(id, GM_HINT_TIMER);
        FrameFade(id, 0, 1, GM_HINT_FADE_SECONDS, 0);
        // The stay begins after the fade-in: a 2.5-second hint sets the timer to 3.5.
        FrameSetTimer(id, GM_HINT_TIMER, m_seconds + GM_HINT_FADE_SECONDS);
        FrameBroadcastMsg(GM_HINT_MSG_SHOWN, &m_kind, nullptr);
        FrameActivate(id);
    }

    // Unlike OnTimer this sends no withdraw notice, and stopping the timer keeps one from
    // following later.
    void Hide() {
        const FrameId id = ThisFrame();
        FrameKillTimer(id, GM_HINT_TIMER);
        FrameFade(id, 1, 0, GM_HINT_FADE_SECONDS, FRAME_FADE_DESTROY);
    }

    // Seconds at full opacity, 0 while unknown. OnNotify fills it in only while it is 0, so a time
    // given by the record is kept.
    float m_seconds = 0;

private:
    void CreateSkill(uint32_t slot) {
        uint32_t skill = 0, copy = 0;
        CharCliSkillbarGetSkill(CharCliAgentGetControlled(), slot, &skill, &copy);
        // An empty slot or an id beyond the skill table makes no child, and the text takes the
        // full width.
        if (!skill || skill >= SKILLS)
            return;
        const FrameId image = FrameCreate(ThisFrame(), 0, GM_HINT_CHILD_SKILL, GmCtlSkillImageProc, 0, nullptr);
        if (!image)
            return;
        FrameSetMouseFlags(image, 0, ~0u);
        FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_SKILL, FrameMsgFromValue(skill), nullptr);
    }

    // The file id travels with the hint from the server: a picture that
    // cannot be made leaves the hint with its text alone.
    void CreatePicture(uint32_t file) {
        if (file > FILE_ID_MAX) {
            LogMsgA(2, "Hint: picture file %u out of range", file);
            return;
        }
        char16_t path[3];
        BuildArchiveFilePath(file, path);
        HGrTexture texture = GrTextureCreateFromFile(path, TEXTURE_FLAGS);
        if (!texture) {
            LogMsgA(2, "Hint: picture file %u cannot be loaded", file);
            return;
        }
        HGrMaterial material =
            GrMaterialCreate(1, &texture, &PICTURE_OP, &PICTURE_ARG, nullptr, nullptr, MATERIAL_FLAGS, 0);
        // Closed before the material is checked, so the early return has no texture left to
        // release.
        GrTextureClose(texture);
        if (!material) {
            LogMsgA(2, "Hint: no material for picture file %u", file);
            return;
        }
        const FrameId image = FrameCreate(ThisFrame(), PICTURE_STYLES, GM_HINT_CHILD_PICTURE, CtlImgProc, 0, nullptr);
        if (image) {
            const CtlImgRecord record{material, {1, 1}, {0, 0}, {GM_HINT_PICTURE_SIDE, GM_HINT_PICTURE_SIDE}};
            FrameSendMsg(image, CTLIMG_MSG_SET_IMAGE, &record, nullptr);
        }
        GrMaterialClose(material);
    }

    // At most one of the two children exists, since OnCreate calls either CreateSkill or
    // CreatePicture. PictureSide has to choose by the same test.
    FrameId Picture() const {
        const FrameId id = ThisFrame();
        if (const FrameId skill = FrameGetChild(id, GM_HINT_CHILD_SKILL))
            return skill;
        return FrameGetChild(id, GM_HINT_CHILD_PICTURE);
    }
    float PictureSide() const {
        return FrameGetChild(ThisFrame(), GM_HINT_CHILD_SKILL) ? GM_HINT_SKILL_SIDE : GM_HINT_PICTURE_SIDE;
    }
    uint32_t Side() const { return m_pictureLeft ? P::LEFT : P::RIGHT; }

    uint32_t m_kind = GM_HINT_KIND_DEFAULT;
    // Starts as left, so a hint that stays in the left half needs no second layout from
    // OnPlacementChange.
    bool m_pictureLeft = true;
};

}  // namespace

int32_t GmHintProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_GET_BASE_CLASS: {
        const auto *base = static_cast<const FrameMsgGetBaseClass *>(msg);
        *base->baseProc = UiCtlHintProc;
        *base->styles |= POPUP_STYLE;
        return 0;
    }
    case GM_HINT_MSG_SHOW:
        if (hdr->param && *hdr->param) {
            auto *hint = UiCtlInstancePtr<CGmHint>(hdr);
            // With the time still unknown the request is dropped; OnNotify asks for the turn
            // itself once the text is decoded.
            if (hint->m_seconds != 0)
                hint->Show();
        }
        return 0;
    case GM_HINT_MSG_HIDE:
        if (out)
            *static_cast<int32_t *>(out) = 0;
        if (hdr->param && *hdr->param)
            UiCtlInstancePtr<CGmHint>(hdr)->Hide();
        return 0;
    default:
        return UiCtlInstanceProc<CGmHint>(hdr, msg, out);
    }
}

int32_t GmHintQueueProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == FRAME_MSG_CREATE) {
        // Replaces whatever create parameter the caller passed; the other messages go through
        // unchanged.
        const uintptr_t kind = GM_HINT_QUEUE_KIND;
        return UiFrameQueueProc(hdr, &kind, out);
    }
    return UiFrameQueueProc(hdr, msg, out);
}

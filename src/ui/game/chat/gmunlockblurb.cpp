/*
 * Shows one unlock as a pop-up that stays invisible until two things are true: its reading time is
 * known and the queue has given it its turn. OnCreate builds the child frames at opacity 0. The
 * reading time then comes from Build when there is no description, or from OnNotify once the
 * description has been decoded. Whichever condition is met last, through OnNotify or the queue's
 * activation message, calls GmUnlockBlurbStart, which fades the frame in, sets the timer and posts
 * the chat line. The timer or the queue ends it through TakeDown, whose fade also destroys the
 * frame.
 */
#include "ui/game/chat/gmunlockblurb.h"

#include "ui/uimissionimage.h"

#include <algorithm>

#include "base/rtl/rtlarray.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/rtllog.h"
#include "comm/commcli.h"
#include "composite/cpsapi.h"
#include "const/constids.h"
#include "const/consthero.h"
#include "const/constmission.h"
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
#include "ui/controls/uictlbtn.h"
#include "ui/controls/uictlinstance.h"
#include "ui/controls/uictltip.h"
#include "ui/game/controls/gmctlskimage.h"
#include "ui/game/agents/gmdoll.h"
#include "ui/game/skills/gmskhelpers.h"
#include "ui/uiframequeue.h"

namespace {

using P = FrameMarginsParams;

constexpr uint32_t POPUP_STYLE = 0x20;
constexpr uint32_t TIP_FLAGS = 1;
constexpr uint32_t IMAGE_STYLES = 0x2000;
constexpr uint32_t DOLL_STYLES = 0xD000;
constexpr uint32_t THUMB_STYLES = 0x2000;
constexpr uint32_t HEADING_STYLES = 0x80300;
constexpr uint32_t DESCRIPTION_STYLES = 0x300;
constexpr int32_t HEADING_TEXT_STYLE = 9;
constexpr int32_t NAME_TEXT_STYLE = 8;
constexpr int32_t DESCRIPTION_TEXT_STYLE = 0;
constexpr uint32_t NAME_COLOR = 0xFFFFEAB8;
constexpr uint32_t TEXTURE_FLAGS = 16;
constexpr uint32_t PICTURE_OP = 7, PICTURE_ARG = 0x12;
constexpr uint32_t MATERIAL_FLAGS = 0x3E0;
constexpr float NAME_GAP = 4;
constexpr float HEADING_GAP = 2;
constexpr float ITEM_PICTURE_W = 52;
constexpr float PICTURE_SIDE = 64;
constexpr uint32_t DOLL_WHITE = 0xFFFFFFFF;
constexpr uint32_t DOLL_CAMERA_VIEW = 3;

// By kind: heading text, chat text, picture child.
constexpr uint32_t HEADING_TEXT[GM_UNLOCK_KINDS] = {55785, 1154, 1155, 1156};
constexpr uint32_t CHAT_TEXT[GM_UNLOCK_KINDS] = {55786, 1157, 1158, 1159};
// The child codes do not follow the order of the kinds: kind 0, the hero, has child 1, and kind 1,
// the item, has child 0. A kind must go through this table to reach its picture.
constexpr int32_t PICTURE_CHILD[GM_UNLOCK_KINDS] = {GM_UNLOCK_CHILD_DOLL, GM_UNLOCK_CHILD_IMAGE,
                                                    GM_UNLOCK_CHILD_MISSION, GM_UNLOCK_CHILD_SKILL};

// The message that takes an opacity carries a 32-bit integer, so the float travels as its bits.
// 1.0f becomes 0x3F800000; a plain cast would turn 0.5f into 0 and lose the fade.
uint32_t FloatBits(float f) {
    uint32_t u;
    static_assert(sizeof u == sizeof f);
    __builtin_memcpy(&u, &f, sizeof u);
    return u;
}

// m_seconds doubles as the state: 0 means the reading time is still unknown and the blurb must not
// start, any other value means it may start when its turn comes.
class CGmUnlockBlurb : public CUiCtlInstance {
public:
    void OnCreate(const void *msg) override {
        const FrameId id = ThisFrame();
        FrameSetOpacity(id, 0);
        // msg points to a word that holds the address of the param. The class keeps no pointer
        // into the param: Build copies the kind and the name, so the caller's record only has to
        // live through the creation.
        const auto *param = reinterpret_cast<const GmUnlockBlurbParam *>(*static_cast<const uintptr_t *>(msg));
        // Unlocks come from the server: one that names nothing known shows
        // nothing, and the queue moves on.
        if (!param || !param->data || param->kind >= GM_UNLOCK_KINDS || !Build(param->kind, param->data)) {
            LogMsgA(1, "UnlockBlurb: unlock of kind %u dropped", param ? param->kind : ~0u);
            FrameNotifyParent(id, UI_QUEUED_NOTIFY_DONE, 0, 0);
            // A fade of length 0 with the destroy flag leaves the removal to the fade step, so the
            // frame does not go away in the middle of its own create message. Build refuses before
            // it makes a child, so there is nothing else to undo.
            FrameFade(id, 0, 0, 0, FRAME_FADE_DESTROY);
        }
    }

    void OnDestroy() override { m_name.Free(); }

    // A click removes the blurb at once, without the fade of TakeDown. No notice is sent from
    // here; the queue still goes on to the next blurb when the frame is gone.
    void OnMouseDown(const FrameMsgMouse *mouse) override {
        if (mouse->button == 0 && (mouse->flag & 1) && mouse->over)
            FrameDestroy(ThisFrame());
    }

    void OnNotify(const FrameMsgNotify *n) override {
        // The test of m_seconds lets the first decoded text through and ignores later ones, which
        // would otherwise start the blurb again and post a second chat line.
        if (n->childCode != GM_UNLOCK_CHILD_DESCRIPTION || n->notifyCode != CTLTEXTML_NOTIFY_TEXT || m_seconds != 0)
            return;
        TArray<char16_t> decoded;
        CtlTextMlGetDecodedText(n->childId, &decoded);
        // A text that reads in 4 seconds is raised to 6. The floor also guarantees a value other
        // than 0, which marks the time as known for the guard above and for the activation
        // message.
        m_seconds = std::max(GmTextGetDisplaySeconds(decoded.Count() ? decoded.Ptr() : u""), GM_UNLOCK_MIN_SECONDS);
        decoded.Free();
        int32_t mayShow = 0;
        // The parent answers through the pointer during the call, and mayShow stays 0 if it does
        // not. With no turn yet, nothing starts here: the activation message finds m_seconds set
        // and does it later.
        FrameNotifyParent(ThisFrame(), UI_QUEUED_NOTIFY_IS_ACTIVE, reinterpret_cast<intptr_t>(&mayShow), 0);
        if (mayShow)
            GmUnlockBlurbStart();
    }

    void OnMeasure(const FrameMsgMeasure *m) override {
        const FrameId id = ThisFrame();
        const FrameSize heading = Preferred(GM_UNLOCK_CHILD_HEADING, m->maxWidth);
        const FrameSize name = Preferred(GM_UNLOCK_CHILD_NAME, m->maxWidth);
        float w = std::max(heading.w, name.w);
        float h = heading.h + name.h + NAME_GAP;
        // The description is measured at the width of the heading or name, but at no less than
        // 200. With a heading of 120 and a name of 150 it gets 200; if it then prefers 180, the
        // text column is 180 wide.
        const FrameSize description = Preferred(GM_UNLOCK_CHILD_DESCRIPTION, std::max(w, GM_UNLOCK_MIN_TEXT_WIDTH));
        w = std::max(w, description.w);
        // One line of the frame's font separates the name from the description. It is counted even
        // without a description, and OnLayout takes it off in the same way.
        h += description.h + FrameGetFontHeight(id);
        const FrameSize picture = PictureSize();
        // The size already in the message is a lower bound. A text column of 180 beside an item
        // picture asks for 180 + 52 + 8 = 240. The gap is counted even when there is no picture,
        // as in OnLayout.
        m->size[0] = std::max(m->size[0], w + picture.w + GM_UNLOCK_GAP);
        m->size[1] = std::max({m->size[1], h, picture.h});
    }

    void OnLayout(const FrameMsgSize *size) override {
        const FrameId id = ThisFrame();
        // m is the space still free. Each step below cuts its part off, so the order of the calls
        // is the layout: picture column, gap, heading, name, blank line, and the description in
        // what remains. At a width of 240 an item's picture takes 0 to 52 and the text starts at
        // 60.
        FrameRect m{0, 0, size->width, size->height};
        if (const FrameId picture = FrameGetChild(id, PICTURE_CHILD[m_kind])) {
            const FrameSize s = PictureSize();
            P params{P::INPUT_WIDTH | P::INPUT_HEIGHT, s.w, s.h, 0, 0, 0, 0};
            FrameMarginsPlace(picture, P::TOP | P::LEFT | P::CONSUME_H, &m, &params);
        }
        FrameMarginsShrink(GM_UNLOCK_GAP, P::LEFT | P::CONSUME_H, &m);
        if (const FrameId heading = FrameGetChild(id, GM_UNLOCK_CHILD_HEADING))
            FrameMarginsPlace(heading, P::TOP | P::FILL_H | P::CONSUME_V, &m, nullptr);
        FrameMarginsShrink(HEADING_GAP, P::TOP | P::CONSUME_V, &m);
        if (const FrameId name = FrameGetChild(id, GM_UNLOCK_CHILD_NAME))
            FrameMarginsPlace(name, P::TOP | P::FILL_H | P::CONSUME_V, &m, nullptr);
        FrameMarginsShrink(FrameGetFontHeight(id), P::TOP | P::CONSUME_V, &m);
        if (const FrameId description = FrameGetChild(id, GM_UNLOCK_CHILD_DESCRIPTION))
            FrameMarginsPlace(description, P::FILL_H | P::FILL_V, &m, nullptr);
    }

    void OnTimer(const FrameMsgTimer *timer) override {
        if (timer->code != GM_UNLOCK_TIMER)
            return;
        // The fade starts before the queue is told, so the old blurb is already on its way out
        // when the next one gets its turn. It lives on for the second the fade takes.
        TakeDown();
        FrameNotifyParent(ThisFrame(), UI_QUEUED_NOTIFY_WITHDRAW, 0, 0);
    }

    // The doll is given its opacity by message, so the blurb's value is passed on each tick while
    // it fades. MakeDoll registers for the tick; blurbs of the other kinds do not ask for it.
    void OnTick(const FrameMsgTick *) override {
        if (const FrameId doll = FrameGetChild(ThisFrame(), GM_UNLOCK_CHILD_DOLL))
            SendOpacity(doll);
    }

    // Needs m_seconds to be set, which both callers see to.
    void GmUnlockBlurbStart() {
        const FrameId id = ThisFrame();
        FrameKillTimer(id, GM_UNLOCK_TIMER);
        FrameFade(id, 0, 1, GM_UNLOCK_FADE_SECONDS, 0);
        // The fade-in second is added on top, so the shortest blurb runs 6 + 1 = 7 seconds before
        // it starts to fade out.
        FrameSetTimer(id, GM_UNLOCK_TIMER, m_seconds + GM_UNLOCK_FADE_SECONDS);
        // The count includes the closing zero, so it is 0 only if Build never got as far as
        // copying the name.
        if (m_name.Count())
            CommPostCodedText(GM_UNLOCK_CHAT_CHANNEL,
                              TextEncode(CHAT_TEXT[m_kind], TEXT_PARAM_CODED1, m_name.Ptr(), TEXT_PARAM_NONE));
        FrameActivate(id);
    }

    // Serves both the blurb's own timer and a removal by the queue. Killing the timer matters for
    // the second: otherwise it could fire during the fade and withdraw a blurb that is already
    // leaving.
    void TakeDown() {
        const FrameId id = ThisFrame();
        FrameKillTimer(id, GM_UNLOCK_TIMER);
        FrameFade(id, 1, 0, GM_UNLOCK_FADE_SECONDS, FRAME_FADE_DESTROY);
    }

    // Public because GmUnlockBlurbProc reads it on activation.
    float m_seconds = 0;

private:
    // Returns false for an unlock it cannot name, and in each case does so before creating a
    // child. The caller has checked that kind is below GM_UNLOCK_KINDS, so the default case stands
    // for skills alone.
    bool Build(uint32_t kind, const void *data) {
        m_kind = kind;
        const char16_t *name = nullptr, *description = nullptr;
        switch (kind) {
        case GM_UNLOCK_HERO: {
            const auto *hero = static_cast<const GmUnlockHero *>(data);
            if (hero->hero >= CHAR_HEROES)
                return false;
            // The range is tested before the table is read; a record with name 0 inside the range
            // counts as unknown too.
            const ConstHero &record = ConstHeroGetClientData(hero->hero);
            if (!record.nameId)
                return false;
            name = TextEncodeId(record.nameId);
            description = record.textIds[0] ? TextEncodeId(record.textIds[0]) : nullptr;
            MakeDoll(hero->modelFile, hero->partFile);
            break;
        }
        case GM_UNLOCK_ITEM: {
            const auto *item = static_cast<const GmUnlockItem *>(data);
            // An item brings its own coded texts, so both are validated before use. A bad name
            // drops the whole blurb, a bad description is merely left out.
            if (!item->name || !TextValidateCoded(item->name))
                return false;
            name = item->name;
            if (item->description && *item->description && TextValidateCoded(item->description))
                description = item->description;
            MakePicture(item->pictureFile);
            break;
        }
        case GM_UNLOCK_MISSION: {
            // For missions and skills the data is a bare id, not a record.
            const uint32_t mission = *static_cast<const uint32_t *>(data);
            if (mission >= MISSIONS)
                return false;
            const ConstMission &record = ConstMissionGetClientData(mission);
            if (!record.nameId)
                return false;
            name = TextEncodeId(record.nameId);
            description = record.descId ? TextEncodeId(record.descId) : nullptr;
            // The mission's picture without its caption.
            FrameCreate(ThisFrame(), THUMB_STYLES, GM_UNLOCK_CHILD_MISSION, UiMapThumbProc, mission, nullptr);
            break;
        }
        default: {
            const uint32_t skill = *static_cast<const uint32_t *>(data);
            if (skill == 0 || skill >= SKILLS)
                return false;
            if (!ConstSkillGet(skill).nameId)
                return false;
            name = TextEncodeId(ConstSkillGet(skill).nameId);
            description = GmSkillGetDescription(skill);
            if (const FrameId icon =
                    FrameCreate(ThisFrame(), 0, GM_UNLOCK_CHILD_SKILL, GmCtlSkillImageProc, 0, nullptr))
                FrameSendMsg(icon, GM_CTL_SKILL_IMAGE_MSG_SKILL, FrameMsgFromValue(int32_t(skill)), nullptr);
            break;
        }
        }
        // The name is needed again for the chat line, long after the source may be gone, hence the
        // copy. It is filled before the text frames are made: if the description decodes while it
        // is being set, the blurb can start right there.
        for (const char16_t *c = name; *c; ++c)
            m_name.Add(*c);
        m_name.Add(0);
        MakeText(GM_UNLOCK_CHILD_HEADING, HEADING_STYLES, HEADING_TEXT_STYLE, TextEncodeId(HEADING_TEXT[kind]));
        if (const FrameId n = MakeText(GM_UNLOCK_CHILD_NAME, HEADING_STYLES, NAME_TEXT_STYLE, name)) {
            FrameSendMsg(n, CTLTEXTML_MSG_SET_COLOR, &NAME_COLOR, nullptr);
            FrameSetUserData(n, int32_t(kind));
        }
        // With a description m_seconds stays 0 here, so an activation that arrives before the text
        // does nothing and OnNotify makes the start.
        if (description && *description)
            MakeText(GM_UNLOCK_CHILD_DESCRIPTION, DESCRIPTION_STYLES, DESCRIPTION_TEXT_STYLE, description);
        else
            m_seconds = GM_UNLOCK_MIN_SECONDS;  // nothing to read: shown when the queue says
        return true;
    }

    FrameId MakeText(int32_t code, uint32_t styles, int32_t textStyle, const char16_t *coded) {
        const FrameId text = FrameCreate(ThisFrame(), styles, code, CtlTextMlProc, 0, nullptr);
        if (!text)
            return 0;
        // Clears all mouse flags, so the texts do not take the click that dismisses the blurb.
        FrameSetMouseFlags(text, 0, ~0u);
        FrameSetTextStyle(text, textStyle);
        CtlTextMlSetCodedText(text, coded);
        return text;
    }

    void MakeDoll(uint32_t modelFile, uint32_t partFile) {
        const FrameId doll = FrameCreate(ThisFrame(), DOLL_STYLES, GM_UNLOCK_CHILD_DOLL, GmDollProc, 0, nullptr);
        if (!doll)
            return;
        FramePushClass(doll, UiCtlPanelProc, 1);
        const float origin[3] = {0, 0, 0};
        HModel model = nullptr;
        float scale = 1;
        // Without a composite the doll frame stays, empty, and the blurb is shown all the same.
        // Both handles are owned here: the composite is closed after the doll has received it, the
        // model is closed unused.
        if (HComposite composite = CompositeCreateMonster(modelFile, partFile, origin, &model, &scale)) {
            const GmDollComposite use{composite};
            FrameSendMsg(doll, DOLL_MSG_USE_COMPOSITE, &use, nullptr);
            HandleClose(HandleToRec(composite));
        }
        if (model)
            HandleClose(HandleToRec(model));
        // OnCreate has already set the blurb's opacity to 0, so the doll starts invisible too
        // instead of standing there before the fade-in.
        SendOpacity(doll);
        const GmDollBackgroundColor white{DOLL_WHITE, 1};
        FrameSendMsg(doll, DOLL_MSG_SET_BACKGROUND_COLOR, &white, nullptr);
        const GmDollControls controls{0, 0, 14};
        FrameSendMsg(doll, DOLL_MSG_SET_CONTROLS, &controls, nullptr);
        const GmDollCamera camera{DOLL_CAMERA_VIEW, 1};
        FrameSendMsg(doll, DOLL_MSG_SET_CAMERA, &camera, nullptr);
        FrameRegisterMsg(ThisFrame(), FRAME_MSG_TICK);
    }

    // The frame is made before the file is checked. An item without a usable picture therefore
    // keeps its 52 by 64 place in the layout.
    void MakePicture(uint32_t file) {
        const FrameId image = FrameCreate(ThisFrame(), IMAGE_STYLES, GM_UNLOCK_CHILD_IMAGE, CtlImgProc, 0, nullptr);
        if (!image || file == 0 || file > FILE_ID_MAX)
            return;  // the server gave no picture: the frame stays empty
        char16_t path[3];
        BuildArchiveFilePath(file, path);
        HGrTexture texture = GrTextureCreateFromFile(path, TEXTURE_FLAGS);
        if (!texture) {
            LogMsgA(1, "UnlockBlurb: picture file %u cannot be loaded", file);
            return;
        }
        HGrMaterial material =
            GrMaterialCreate(1, &texture, &PICTURE_OP, &PICTURE_ARG, nullptr, nullptr, MATERIAL_FLAGS, 0);
        // Closed before the material is tested, so the texture is released whether or not the
        // material was made.
        GrTextureClose(texture);
        if (!material)
            return;
        const CtlImgRecord record{material, {1, 1}, {0, 0}, {ITEM_PICTURE_W, PICTURE_SIDE}};
        FrameSendMsg(image, CTLIMG_MSG_SET_IMAGE, &record, nullptr);
        GrMaterialClose(material);
    }

    void SendOpacity(FrameId doll) {
        FrameSendMsg(doll, DOLL_MSG_SET_OPACITY,
                     FrameMsgFromValue(int32_t(FloatBits(FrameGetOpacity(ThisFrame())))), nullptr);
    }

    // A child that was not made counts as 0 by 0, so OnMeasure needs no case for a missing
    // description.
    FrameSize Preferred(int32_t code, float maxW) const {
        const FrameId child = FrameGetChild(ThisFrame(), code);
        return child ? FrameGetPreferredSize(child, maxW, 0) : FrameSize{0, 0};
    }

    // Used by both OnMeasure and OnLayout, so the space asked for is the space given: 52 by 64 for
    // an item, 64 by 64 for the others, nothing if the picture child is missing.
    FrameSize PictureSize() const {
        if (!FrameGetChild(ThisFrame(), PICTURE_CHILD[m_kind]))
            return {0, 0};
        return {m_kind == GM_UNLOCK_ITEM ? ITEM_PICTURE_W : PICTURE_SIDE, PICTURE_SIDE};
    }

    // Indexes the tables by kind, so it must stay below GM_UNLOCK_KINDS. OnCreate tests that
    // before Build stores it.
    uint32_t m_kind = 0;
    // The coded name with its closing zero, freed in OnDestroy.
    TArray<char16_t> m_name;
};

}  // namespace

int32_t GmUnlockBlurbProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_GET_BASE_CLASS: {
        // The styles and flags are added with |=, so what the creator asked for is kept.
        const auto *base = static_cast<const FrameMsgGetBaseClass *>(msg);
        *base->styles |= POPUP_STYLE;
        *base->baseProc = UiCtlTipProc;
        *base->baseFlags |= TIP_FLAGS;
        return 0;
    }
    case UI_QUEUED_MSG_ACTIVATED:
        // The slot holds the instance's address and is empty while there is no instance.
        if (hdr->param && *hdr->param) {
            auto *blurb = UiCtlInstancePtr<CGmUnlockBlurb>(hdr);
            // If the description is not decoded yet, this turn is not lost: OnNotify asks the
            // queue whether the blurb is active and starts it then.
            if (blurb->m_seconds != 0)
                blurb->GmUnlockBlurbStart();
        }
        return 0;
    // Here the queue itself ends the blurb, so TakeDown runs without the withdraw notice that
    // OnTimer sends.
    case UI_QUEUED_MSG_REMOVING:
        if (out)
            *static_cast<int32_t *>(out) = 0;
        if (hdr->param && *hdr->param)
            UiCtlInstancePtr<CGmUnlockBlurb>(hdr)->TakeDown();
        return 0;
    default:
        return UiCtlInstanceProc<CGmUnlockBlurb>(hdr, msg, out);
    }
}

/*
 * Drives the pair of small buttons that lower and raise one attribute of an agent. Each direction
 * has its own frame procedure, which builds the matching object on the create message and then
 * passes every message to one shared procedure; that one finds the object through the frame's
 * parameter slot. The object makes a child button, stores the direction as the button's user data
 * and pushes a skin class on it, so the skin can draw without knowing the object. Clicks return as
 * child notifications and call the attribute client, while caption, visibility and enabled state
 * are refreshed when attribute messages arrive.
 */
#include <cstdint>
#include <new>

#include "base/os/exe/errdump/ederror.h"
#include "char/cli/charcliattrib.h"
#include "base/os/osmem.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frimglist.h"
#include "engine/frame/frrect.h"
#include "engine/frame/frtip.h"
#include "engine/frame/frtext.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/text/textapi.h"
#include "mission/cli/mscliapi.h"
#include "ui/game/attributes/attrib.h"
#include "ui/game/gmcli.h"
#include "ui/game/agents/gmtipcharattrib.h"
#include "ui/uiservices.h"

namespace {

constexpr uint32_t BUTTON_STYLES = 0x20080;
constexpr uint32_t TEXT_VALUE = 4;
constexpr float SQUARE = 32;
constexpr uint32_t ANCHOR_FRAME = 10;
constexpr uint32_t ANCHOR_TIP = 3;
constexpr uint32_t CAPTION_DISABLED = 0xFFA0A0A0;
constexpr uint32_t CAPTION_HOVER = 0xFFFFF5DF;
constexpr uint32_t CAPTION_NORMAL = 0xFFF0F0F0;
constexpr uint32_t SKIN_IMAGES = 8;
constexpr uint32_t CTL_LAYER_TEXT = 6;

// One image list for every button, from the first to the last.
HFrameImageList s_skinImages = nullptr;

// Owned by its frame: MakeAndRun allocates it and AttribBtnProc destroys it, so copying is
// deleted. The subclasses supply the direction, the client call, the tooltip and the rule for
// showing the button.
class CAttribBtn {
public:
    CAttribBtn() = default;
    virtual ~CAttribBtn() = default;
    CAttribBtn(const CAttribBtn &) = delete;
    CAttribBtn &operator=(const CAttribBtn &) = delete;
    virtual void Update() = 0;
    virtual uint32_t IsIncrement() = 0;
    virtual void Apply() = 0;
    virtual void SetTooltip() = 0;
    // msg points to a word that holds the address of the create parameter. The list keeps that
    // parameter in a local variable, so its fields are copied here and the pointer is not kept.
    void OnCreate(FrameId frame, const void *msg) {
        const auto *create =
            reinterpret_cast<const AttribListItemCreateParam *>(*static_cast<const uintptr_t *>(msg));
        ASSERTMSG(create, "msg.createParam");
        m_frame = frame;
        m_agent = create->agent;
        m_attrib = create->attrib;
        const FrameId button = FrameCreate(frame, BUTTON_STYLES, ATTRIB_BTN_CHILD_BUTTON, CtlBtnProc, 0, nullptr);
        // The skin reads this number back at draw time: 1 selects pictures 4 to 7 and 0 selects
        // pictures 0 to 3.
        FrameSetUserData(button, int32_t(IsIncrement()));
        FramePushClass(button, AttribBtnSkinProc, 0);
        // Update looks up the child button and reads m_agent and m_attrib, so it has to come after
        // all of them are set up.
        Update();
        SetTooltip();
        FrameRegisterMsg(frame, UI_MSG_ATTRIB_POINTS);
        FrameRegisterMsg(frame, UI_MSG_ATTRIB_CHANGED);
    }

    FrameId Button() const { return FrameGetChild(m_frame, ATTRIB_BTN_CHILD_BUTTON); }
    // The agent's entry, null (the button hidden) while it has no attributes.
    const CharCliAttribEntry *Entry() const {
        // The whole outer frame is hidden, not just the child button. It stays so until a later
        // update gets an entry and reaches Show.
        if (!CharCliAttribHasState(m_agent)) {
            FrameShow(m_frame, 0);
            return nullptr;
        }
        return CharCliAttribGet(m_agent, m_attrib);
    }
    // Visibility is set on the outer frame and the enabled state on the child, so a button can be
    // visible but greyed. The caption is a number of points, encoded as a text parameter.
    void Show(bool shown, bool enabled, uint32_t caption) {
        FrameShow(m_frame, shown ? 1 : 0);
        FrameEnable(Button(), enabled ? 1 : 0);
        CtlBtnSetCodedText(Button(), TextEncode(TEXT_VALUE, TEXT_PARAM_NUM1, caption, TEXT_PARAM_NONE));
    }
    void Tip(uint32_t style, float dx) {
        const GmTipCharAttribCreate tip{m_agent, m_attrib};
        FrameSetTooltip(Button(), style, GmTipCharAttribProc, &tip, sizeof tip);
        FrameSetTooltipPlacement(Button(), ANCHOR_FRAME, ANCHOR_TIP, {dx, 0});
    }

    FrameId m_frame = 0;
    uint32_t m_agent = 0;
    uint32_t m_attrib = 0;
};

class CAttribBtnDec : public CAttribBtn {
public:
    void Update() override {
        // The base value decides, not the effective one: with base 0 and value 2 the button stays
        // hidden. Outside an outpost it shows but is disabled unless game flag 1 is set.
        if (const CharCliAttribEntry *e = Entry())
            Show(e->baseValue > 0, MissionCliGetMap() == MISSION_MAP_OUTPOST || MissionCliHasGameFlag1(), e->refund);
    }
    uint32_t IsIncrement() override { return 0; }
    void Apply() override { CharCliAttribDecrease(m_agent, m_attrib); }
    void SetTooltip() override { Tip(GM_TIP_CHAR_ATTRIB_STYLE_REFUND, -13); }
};

class CAttribBtnInc : public CAttribBtn {
public:
    void Update() override {
        const CharCliAttribEntry *e = Entry();
        if (!e)
            return;
        // The mission flags are read only after AttribMissionKnown has returned true. An outpost
        // lifts the lock even when the flag is set.
        const bool locked = AttribMissionKnown() && (MissionCliGetMissionFlags() & ATTRIB_MISSION_FLAG_NO_RAISE) &&
                            MissionCliGetMap() != MISSION_MAP_OUTPOST;
        // An attribute without a further cost hides the button, while one that is too dear only
        // greys it: cost 4 with 3 points available shows a disabled 4.
        Show(e->cost != ::CHAR_ATTRIB_NO_COST, CharCliAttribGetPointsAvail(m_agent) >= e->cost && !locked, e->cost);
    }
    uint32_t IsIncrement() override { return 1; }
    void Apply() override { CharCliAttribIncrease(m_agent, m_attrib); }
    void SetTooltip() override { Tip(GM_TIP_CHAR_ATTRIB_STYLE_COST, -46); }
};

// Gives null both when the frame has no slot and when the slot holds 0, which is the case again
// after destruction.
CAttribBtn *Object(const FrameMsgHdr *hdr) {
    return hdr->param ? reinterpret_cast<CAttribBtn *>(*hdr->param) : nullptr;
}

int32_t AttribBtnProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    CAttribBtn *btn = Object(hdr);
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        if (btn)
            btn->OnCreate(hdr->frameId, msg);
        break;
    case FRAME_MSG_DESTROY:
        if (btn) {
            // The object was built with placement new in memory from MEMALLOC, so the destructor
            // is called by hand and the memory goes to MemFree. Clearing the slot afterwards keeps
            // later messages from reaching the freed object.
            btn->~CAttribBtn();
            MemFree(btn);
            *hdr->param = 0;
        }
        break;
    case FRAME_MSG_CHILD_NOTIFY: {
        const auto *n = static_cast<const FrameMsgNotify *>(msg);
        // Nothing is redrawn on a click. The caption changes when an attribute message comes in
        // and runs Update.
        if (btn && n->childCode == ATTRIB_BTN_CHILD_BUTTON && n->notifyCode == CTLBTN_NOTIFY_CLICK)
            btn->Apply();
        return 0;
    }
    case FRAME_MSG_SIZE: {
        const auto *size = static_cast<const FrameMsgSize *>(msg);
        FrameRect m{0, 0, size->width, size->height};
        FrameMarginsPlace(FrameGetChild(hdr->frameId, ATTRIB_BTN_CHILD_BUTTON), 0x20 | 0x40, &m, nullptr);
        break;
    }
    case UI_MSG_ATTRIB_POINTS:
    case UI_MSG_ATTRIB_CHANGED: {
        // Both messages start with the agent's number, so the first word can be tested before the
        // kind of message is known. A points message concerns each attribute of the agent; a
        // change message names one entry and is dropped by the other buttons.
        const auto *words = static_cast<const uint32_t *>(msg);
        if (!btn || !words || words[0] != btn->m_agent)
            return 0;
        if (hdr->msgId == UI_MSG_ATTRIB_CHANGED) {
            const auto *c = static_cast<const CharCliAttribChanged *>(msg);
            if (!c->entry || c->entry->id != btn->m_attrib)
                return 0;
        }
        btn->Update();
        return 0;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

template <class T>
int32_t MakeAndRun(const FrameMsgHdr *hdr, const void *msg, void *out) {
    // The object must be complete before AttribBtnProc sees the create message, because OnCreate
    // calls virtual methods of the subclass.
    if (hdr->msgId == FRAME_MSG_CREATE) {
        ASSERTMSG(hdr->param && !*hdr->param, "!*hdr.param");
        // The slot holds the address as a CAttribBtn pointer, the same type Object casts it back
        // to.
        CAttribBtn *obj = new (MEMALLOC(sizeof(T))) T();
        *hdr->param = reinterpret_cast<uintptr_t>(obj);
    }
    return AttribBtnProc(hdr, msg, out);
}

void DrawCaption(FrameId id, const FrameTextMsg *record) {
    const bool enabled = FrameIsEnabled(id) != 0;
    const bool hover = FrameIsMouseOver(id) || FrameHasFocus(id);
    const bool increment = FrameGetUserData(id) != 0;
    uint32_t pushed = 0;
    FrameSendMsg(id, CTLBTN_MSG_IS_PUSHED, nullptr, &pushed);
    const uint32_t argb = !enabled ? CAPTION_DISABLED : hover ? CAPTION_HOVER : CAPTION_NORMAL;
    float dx = hover ? -1.0f : 0.0f;
    // The offsets add up: an increase button that is hovered and pushed moves its caption by -1,
    // -3. A disabled one without hover also ends at -1, -3, from -2 and the further -1 below.
    float dy = increment ? (pushed ? -3.0f : -2.0f) : -1.0f;
    if (!enabled) {
        dx -= 1;
        if (increment)
            dy -= 1;
    }
    // Both corners move by the same amount, so the caption keeps its size and its centring.
    const FrameRect rect{record->rect.x0 + dx, record->rect.y0 + dy, record->rect.x1 + dx, record->rect.y1 + dy};
    FrameContentAddText(id, record->text, record->length, &rect, record->layoutFlags | FRAME_TEXT_CENTER, 0,
                        record->fontFlags, argb, record->params, static_cast<TArray<HGrModel> *>(record->modelArray),
                        CTL_LAYER_TEXT);
}

}  // namespace

// Disabled wins over pushed, and pushed over hover. An enabled, hovered increase button gives 4 +
// 1 = 5; a disabled decrease button gives 3 whatever the mouse does.
uint32_t AttribBtnImageIndex(bool increment, bool enabled, bool pushed, bool hover) {
    const uint32_t state = !enabled ? 3 : pushed ? 2 : hover ? 1 : 0;
    return 4 * (increment ? 1 : 0) + state;
}

int32_t AttribBtnDecProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return MakeAndRun<CAttribBtnDec>(hdr, msg, out);
}

int32_t AttribBtnIncProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return MakeAndRun<CAttribBtnInc>(hdr, msg, out);
}

int32_t AttribBtnSkinProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT: {
        char16_t path[3];
        s_skinImages = FrameImageListCreate(GR_FORMAT_ARGB4444, 7, 18, {4, 4}, {16, 8},
                                            UiArtPath(ATTRIB_ART_BUTTONS, path), SKIN_IMAGES);
        break;
    }
    case FRAME_MSG_CLASS_SHUTDOWN:
        if (s_skinImages)
            FrameImageListClose(s_skinImages);
        s_skinImages = nullptr;
        break;
    case FRAME_MSG_DRAW_RECT: {
        const auto *req = static_cast<const FrameMsgDrawRect *>(msg);
        if (req->kind != 0)
            break;
        uint32_t pushed = 0;
        FrameSendMsg(id, CTLBTN_MSG_IS_PUSHED, nullptr, &pushed);
        const uint32_t index = AttribBtnImageIndex(FrameGetUserData(id) != 0, FrameIsEnabled(id) != 0, pushed != 0,
                                                   FrameIsMouseOver(id) || FrameHasFocus(id));
        const float cx = (req->rect.x0 + req->rect.x1) / 2, cy = (req->rect.y0 + req->rect.y1) / 2;
        // The picture keeps its size of 32 around the centre of the button, whatever the button's
        // own size: a width of 20 gives a square from -6 to 26.
        const FrameRect square{cx - SQUARE / 2, cy - SQUARE / 2, cx + SQUARE / 2, cy + SQUARE / 2};
        // Without an image list nothing is drawn, and the default drawing is still skipped.
        if (s_skinImages)
            FrameContentAddImage(id, &square, s_skinImages, index, uint32_t(req->layer),
                                 reinterpret_cast<HGrModel *>(req->model));
        return 0;
    }
    case CTLBTN_MSG_DRAW_TEXT:
        DrawCaption(id, static_cast<const FrameTextMsg *>(msg));
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

/*
 * Runs the window where a player tries a new look on a doll and has it sent off after a
 * confirmation. A look is one packed appearance word; choices are kept apart from it as small
 * indices and laid over the starting word whenever a full word is needed. A click, slider move or
 * random draw passes through a setter that folds the value to its range, stores it, and tells the
 * preview and the matching control. The preview keeps its own copy of the choices and recomposes
 * the doll. Counts must be set before values, because the setters fold against them.
 */
#include "ui/game/dialogs/gmstylist.h"

#include <algorithm>
#include <bit>

#include "account/cli/acctclictx.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlrand.h"
#include "char/chardata.h"
#include "char/cli/charclicmd.h"
#include "char/cli/charclistat.h"
#include "composite/cpsapi.h"
#include "const/programmer/constchar.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlslider.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextml.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frform.h"
#include "engine/frame/frmouse.h"
#include "engine/text/textapi.h"
#include "item/cli/itcliapi.h"
#include "item/cli/itclibag.h"
#include "mission/cli/mscliapi.h"
#include "ui/controls/uictlbtn.h"
#include "ui/controls/uictldlg.h"
#include "ui/controls/uictlinstance.h"
#include "ui/game/agents/gmdoll.h"
#include "ui/game/dialogs/gmstylistoptions.h"
#include "ui/uiservices.h"

namespace {

constexpr int32_t FADE_TIMER = 0;
constexpr uint32_t PREVIEW_MOUSE_FLAGS = 9;
constexpr uint32_t PREVIEW_CAMERA = 3;
// Item types whose equipment slots the preview empties while the helm box is off.
constexpr uint32_t HELM_TYPES[] = {45, 16};
// Used both to register for these broadcasts and to recognise them on arrival, so one list keeps
// the two in step.
constexpr uint32_t UI_MSG_EQUIP_CHANGED[] = {UI_MSG_ITEM_EQUIPPED, UI_MSG_ITEM_UNEQUIPPED};

// Carries the number itself in the pointer argument, so nothing has to outlive the send. A
// receiver must read it as a value and never dereference it.
const void *Value(uint32_t v) {
    return reinterpret_cast<const void *>(uintptr_t(v));
}
// Keeps the float's bits instead of converting it to an integer: 1.0f travels as 0x3F800000, where
// a conversion would turn every opacity between 0 and 1 into 0.
const void *FloatValue(float v) {
    return Value(std::bit_cast<uint32_t>(v));
}
uint32_t Slot(uint32_t slot, uint32_t word) {
    return CharDataAppearanceSlotDecode(slot, word);
}
// Clears the slot by encoding all ones as its mask, then puts the new value in. Without the
// clearing step, bits of the old value would mix with the new one.
uint32_t WithSlot(uint32_t word, uint32_t slot, uint32_t value) {
    return (word & ~CharDataAppearanceSlotEncode(slot, uint32_t(-1))) | CharDataAppearanceSlotEncode(slot, value);
}

// The large doll: the composed look over the player's equipment, faded in
// after each change but the height.
class CGmStylistPreview : public CUiCtlInstance {
public:
    // The create parameter is the appearance word itself, not a pointer to it. Nothing is dressed
    // here; the doll gets its first look when a choice message reaches Message, and the dialog
    // sends one soon after creating it.
    void OnCreate(const void *msg) override {
        m_base = uint32_t(*static_cast<const uintptr_t *>(msg));
        const FrameId id = ThisFrame();
        FramePushClass(id, UiCtlPanelProc, 1);
        FramePushClass(id, GmDollProc, 0);
        const GmDollBackgroundColor color{GM_STYLIST_PREVIEW_COLOR, 1};
        FrameSendMsg(id, DOLL_MSG_SET_BACKGROUND_COLOR, &color, nullptr);
        const GmDollControls controls{1, 1, PREVIEW_CAMERA};
        FrameSendMsg(id, DOLL_MSG_SET_CONTROLS, &controls, nullptr);
        const GmDollCamera camera{PREVIEW_CAMERA, 1};
        FrameSendMsg(id, DOLL_MSG_SET_CAMERA, &camera, nullptr);
        FrameSetMouseFlags(id, PREVIEW_MOUSE_FLAGS, ~0u);
        for (const uint32_t msgId : UI_MSG_EQUIP_CHANGED)
            FrameRegisterMsg(id, msgId);
    }
    void OnTimer(const FrameMsgTimer *t) override {
        if (t->code != FADE_TIMER)
            return;
        // Progress follows the measured time, so a late tick takes a larger step. Negative time
        // counts as zero, and the cap makes the last opacity exactly 1, which also ends the
        // re-arming below.
        m_fadeElapsed = std::min(m_fadeElapsed + std::max(t->elapsed, 0.0f), GM_STYLIST_FADE_SECONDS);
        FrameSendMsg(ThisFrame(), DOLL_MSG_SET_OPACITY, FloatValue(m_fadeElapsed / GM_STYLIST_FADE_SECONDS), nullptr);
        if (m_fadeElapsed < GM_STYLIST_FADE_SECONDS)
            FrameSetTimer(ThisFrame(), FADE_TIMER, GM_STYLIST_FADE_STEP);
    }

    // Stores one choice and recomposes the doll. Returns 1 when the message was one of the
    // preview's own and 0 otherwise, which lets the frame procedure pass it on.
    int32_t Message(uint32_t msgId, const void *msg) {
        const int32_t v = FrameMsgValue(msg);
        switch (msgId) {
        case GM_STYLIST_PREVIEW_MSG_FACE:
            m_look.face = v;
            break;
        case GM_STYLIST_PREVIEW_MSG_SEX_FLIP:
            m_look.sexFlip = v != 0;
            break;
        case GM_STYLIST_PREVIEW_MSG_HAIR_COLOR:
            m_look.hairColor = v;
            break;
        case GM_STYLIST_PREVIEW_MSG_HAIR_STYLE:
            m_look.hairStyle = v;
            break;
        case GM_STYLIST_PREVIEW_MSG_HEIGHT:
            m_look.height = v;
            // A slider drag sends many heights in a row, and fading on each would keep the doll
            // near invisible. A fade already running goes on undisturbed.
            Apply(false);
            return 1;
        case GM_STYLIST_PREVIEW_MSG_SKIN:
            m_look.skin = v;
            break;
        case GM_STYLIST_PREVIEW_MSG_HELM:
            m_helm = v != 0;
            break;
        default:
            return 0;
        }
        Apply(true);
        return 1;
    }
    // The doll wears the player's equipment, so a change there calls for dressing it again with
    // the same choices.
    void OnBroadcast(uint32_t msgId) {
        for (const uint32_t id : UI_MSG_EQUIP_CHANGED)
            if (msgId == id)
                Apply(true);
    }

private:
    // Rebuilds the doll from the start on each call: equipment, then helm removal, then
    // appearance. The helm slots must be emptied after dressing, which would otherwise fill them
    // again; dressing afresh is also what brings the helm back when the box is ticked.
    void Apply(bool fade) {
        const FrameId id = ThisFrame();
        GmDollDressAsPlayer(id, GM_DOLL_EQUIP_SLOTS);
        if (!m_helm)
            for (const uint32_t type : HELM_TYPES) {
                const uint32_t slot = ItemCliTypeGetEquipSlot(type);
                // A slot number outside the doll's range means there is nothing to empty for this
                // type.
                if (slot >= GM_DOLL_EQUIP_SLOTS)
                    continue;
                const GmDollEquip none{0, slot, 0};
                FrameSendMsg(id, DOLL_MSG_SET_EQUIP_SLOT, &none, nullptr);
            }
        // Composes from the untouched base, never from the previous result. The sex flip toggles a
        // bit, so composing over an already flipped word would turn it back.
        FrameSendMsg(id, DOLL_MSG_SET_APPEARANCE, Value(GmStylistComposeOver(m_base, m_look)), nullptr);
        if (!fade)
            return;
        // The doll goes transparent before the timer starts, and the old timer is killed, so a
        // quick second choice restarts the fade from zero.
        FrameSendMsg(id, DOLL_MSG_SET_OPACITY, FloatValue(0), nullptr);
        m_fadeElapsed = 0;
        FrameKillTimer(id, FADE_TIMER);
        FrameSetTimer(id, FADE_TIMER, GM_STYLIST_FADE_STEP);
    }

    // Set once at creation and not written again.
    uint32_t m_base = 0;  // the character's look the choices go over
    GmStylistLook m_look{GM_STYLIST_UNSET, GM_STYLIST_UNSET, GM_STYLIST_UNSET, GM_STYLIST_UNSET, GM_STYLIST_UNSET, 0};
    bool m_helm = false;
    // Starts at the full duration, meaning that no fade is in progress.
    float m_fadeElapsed = GM_STYLIST_FADE_SECONDS;
};

struct StripRow {
    int32_t code;
    uint32_t kind;
    const char16_t *name;
};
// The order matters: Count fills an array of highest indices in this same order, hair style, hair
// colour, face, skin, and pairs the two by position. A row moved here must move there too.
constexpr StripRow STRIPS[] = {
    {GM_STYLIST_CHILD_HAIR_STYLES, CHAR_APPEARANCE_HAIR_STYLE, u"HairStylePicker"},
    {GM_STYLIST_CHILD_HAIR_COLORS, CHAR_APPEARANCE_HAIR_COLOR, u"HairColorPicker"},
    {GM_STYLIST_CHILD_FACES, CHAR_APPEARANCE_FACE, u"FacePicker"},
    {GM_STYLIST_CHILD_SKINS, CHAR_APPEARANCE_SKIN_COLOR, u"SkinColorPicker"},
};

struct LabelRow {
    int32_t code;
    uint32_t text;
    const char16_t *name;
};
constexpr LabelRow LABELS[] = {
    {GM_STYLIST_CHILD_COLOR_LABEL, GM_STYLIST_TEXT_COLOR, u"ColorLabel"},
    {GM_STYLIST_CHILD_STYLE_LABEL, GM_STYLIST_TEXT_STYLE, u"StyleLabel"},
    {GM_STYLIST_CHILD_SKIN_LABEL, GM_STYLIST_TEXT_SKIN, u"SkinColorLabel"},
    {GM_STYLIST_CHILD_SCALE_LABEL, GM_STYLIST_TEXT_SCALE, u"ScaleLabel"},
    {GM_STYLIST_CHILD_FACE_LABEL, GM_STYLIST_TEXT_FACE, u"FaceLabel"},
};

class CGmStylist : public CUiCtlInstance {
public:
    // The create message holds a pointer to a GmStylistCreate, or null to start from the
    // controlled character. The starting word has to be known before the preview is made, since it
    // is passed on as the preview's own parameter.
    void OnCreate(const void *msg) override {
        const auto *create = reinterpret_cast<const GmStylistCreate *>(*static_cast<const uintptr_t *>(msg));
        m_current = create ? create->appearance : GmStylistCurrentAppearance();
        const FrameId id = ThisFrame();
        FrameCreate(id, GM_STYLIST_BUTTON_STYLE, GM_STYLIST_CHILD_APPLY, UiCtlBtnProc,
                    TextEncodeIdParam(GM_STYLIST_TEXT_APPLY), u"Apply");
        FrameCreate(id, GM_STYLIST_BUTTON_STYLE, GM_STYLIST_CHILD_CANCEL, UiCtlBtnProc,
                    TextEncodeIdParam(GM_STYLIST_TEXT_CANCEL), u"Cancel");
        FrameCreate(id, GM_STYLIST_BUTTON_STYLE, GM_STYLIST_CHILD_RANDOM, UiCtlBtnProc,
                    TextEncodeIdParam(GM_STYLIST_TEXT_RANDOM), u"Random");
        FrameCreate(id, GM_STYLIST_PREVIEW_STYLE, GM_STYLIST_CHILD_PREVIEW, GmStylistPreviewProc, m_current,
                    u"Preview");
        for (const LabelRow &l : LABELS)
            FrameCreate(id, 0, l.code, CtlTextProc, TextEncodeIdParam(l.text), l.name);
        FrameCreate(id, 0, GM_STYLIST_CHILD_INFO, CtlTextMlProc, 0, u"InfoText");
        FrameCreate(id, FRAME_STYLE_HIDDEN, GM_STYLIST_CHILD_COST, CtlTextMlProc, 0, u"CostText");
        FrameCreate(id, GM_STYLIST_CHECK_STYLE, GM_STYLIST_CHILD_GENDER, UiCtlBtnProc,
                    TextEncodeIdParam(GM_STYLIST_TEXT_GENDER), u"CheckboxGender");
        FrameCreate(id, GM_STYLIST_CHECK_STYLE, GM_STYLIST_CHILD_HELM, UiCtlBtnProc,
                    TextEncodeIdParam(GM_STYLIST_TEXT_HELM), u"CheckboxHelm");
        for (const StripRow &s : STRIPS) {
            const FrameId strip = FrameCreate(id, 0, s.code, GmStylistOptionsProc, 0, s.name);
            // Tells the strip which appearance slot it offers; its highest index, base word and
            // selection follow from Count and the setters below.
            FrameSendMsg(strip, GM_STYLIST_OPTIONS_MSG_KIND, Value(s.kind), nullptr);
        }
        const FrameId slider = FrameCreate(id, 0, GM_STYLIST_CHILD_SIZE, UiCtlSliderProc, 0, u"SizeSlider");
        const CtlSliderRange range{0, int32_t(GM_STYLIST_HEIGHT_HIGHEST)};
        FrameSendMsg(slider, CTL_SLIDER_MSG_SET_RANGE, &range, nullptr);
        FrameSetForm(id, GM_STYLIST_FORM);

        // The flip is cleared before Count, which works out the sex from it. Sending it also gives
        // the preview its first composed look.
        m_look.sexFlip = 0;
        FrameSendMsg(Child(GM_STYLIST_CHILD_PREVIEW), GM_STYLIST_PREVIEW_MSG_SEX_FLIP, Value(0), nullptr);
        Count(m_current);
        // SetHeight skips a value equal to the stored one. Unset is -1 and equals no folded
        // height, so the first call is sure to reach the preview and the slider.
        m_look.hairStyle = m_look.hairColor = m_look.skin = m_look.face = m_look.height = GM_STYLIST_UNSET;
        SetHairStyle(Slot(CHAR_APPEARANCE_HAIR_STYLE, m_current));
        SetHairColor(Slot(CHAR_APPEARANCE_HAIR_COLOR, m_current));
        SetFace(Slot(CHAR_APPEARANCE_FACE, m_current));
        SetSkin(Slot(CHAR_APPEARANCE_SKIN_COLOR, m_current));
        SetHeight(CurrentHeight());
        ShowInfo();
        Refresh();
        // Scrolling comes last, once the strips have their counts and selections.
        for (const StripRow &s : STRIPS)
            FrameSendMsg(Child(s.code), GM_STYLIST_OPTIONS_MSG_SCROLL, nullptr, nullptr);
        // Until this point OnNotify returns at once, so notifications raised while the children
        // are being set up cannot change the look.
        m_ready = true;
    }

    // Cases that may alter the look break out to Refresh, which updates the cost text and the
    // Apply button. Cases that return skip it, and those that destroy the window must, because
    // Refresh works on its children.
    void OnNotify(const FrameMsgNotify *n) override {
        if (!m_ready)
            return;
        const bool click = n->notifyCode == CTLBTN_NOTIFY_CLICK;
        switch (n->childCode) {
        case GM_STYLIST_CHILD_APPLY:
            if (!click)
                return;
            AskToApply();
            break;
        case GM_STYLIST_CHILD_CANCEL:
            if (click)
                FrameDestroy(ThisFrame());
            return;
        case GM_STYLIST_CHILD_RANDOM:
            if (!click)
                return;
            Randomize();
            break;
        case GM_STYLIST_CHILD_GENDER:
            if (!click)
                return;
            GenderChanged();
            break;
        case GM_STYLIST_CHILD_HELM:
            if (!click)
                return;
            FrameSendMsg(Child(GM_STYLIST_CHILD_PREVIEW), GM_STYLIST_PREVIEW_MSG_HELM,
                         Value(Checked(GM_STYLIST_CHILD_HELM)), nullptr);
            break;
        case GM_STYLIST_CHILD_HAIR_STYLES:
        case GM_STYLIST_CHILD_HAIR_COLORS:
        case GM_STYLIST_CHILD_FACES:
        case GM_STYLIST_CHILD_SKINS:
            if (n->notifyCode != GM_STYLIST_OPTIONS_NOTIFY_CLICK)
                return;
            // The strip reports the clicked index in param1.
            StripClicked(n->childCode, uint32_t(n->param1));
            break;
        case GM_STYLIST_CHILD_SIZE: {
            if (n->notifyCode != CTL_SLIDER_NOTIFY_CHANGE && n->notifyCode != CTL_SLIDER_NOTIFY_RELEASE)
                return;
            int32_t value = 0;
            // The value is read back from the slider for both a change and a release. A release at
            // the height already stored does nothing more in SetHeight.
            FrameSendMsg(Child(GM_STYLIST_CHILD_SIZE), CTL_SLIDER_MSG_GET_VALUE, nullptr, &value);
            SetHeight(uint32_t(value));
            break;
        }
        case GM_STYLIST_CHILD_MSGBOX:
            // Button 6 is the Yes that AskToApply sets in the confirming box; the refusing box is
            // given button 5 instead, so its OK sends nothing.
            if (n->notifyCode == DLG_MSG_NOTIFY_BTN_6) {
                // Sends the whole word, with the choices laid over the look the window opened
                // with.
                CharCliHairStyleSend92(GmStylistComposeOver(m_current, m_look));
                char16_t path[3];
                UiPlaySound(UiArtPath(GM_STYLIST_SOUND_APPLY, path), 0);
                FrameDestroy(ThisFrame());
            }
            return;
        default:
            return;
        }
        Refresh();
    }

private:
    FrameId Child(int32_t code) const { return FrameGetChild(ThisFrame(), code); }
    // Brings the reported state to 0 or 1, as the sex flip is used as a single bit.
    uint32_t Checked(int32_t code) const {
        int32_t checked = 0;
        FrameSendMsg(Child(code), CTLBTN_MSG_IS_CHECKED, nullptr, &checked);
        return checked != 0;
    }
    uint32_t Profession() const { return Slot(CHAR_APPEARANCE_PROFESSION, m_current); }
    // The sex now shown: the starting one, toggled by the flip. With starting sex 1 and the flip
    // set, it is 0.
    uint32_t Sex() const { return Slot(CHAR_APPEARANCE_SEX, m_current) ^ (m_look.sexFlip & 1); }
    // Turns the stored size into a slider position by moving it half the range round a circle of
    // 16: size 8 gives 0, 15 gives 7, 0 gives 8 and 7 gives 15. GmStylistComposeOver applies the
    // same step, which is its own inverse.
    uint32_t CurrentHeight() const { return (Slot(CHAR_APPEARANCE_SIZE, m_current) - 8) & 0xF; }

    // Looks up how many choices the profession and shown sex have, keeps them as highest indices,
    // and passes them to the strips. Must run again when the sex flips, and before the setters.
    void Count(uint32_t base) {
        const GmStylistCounts c = GmStylistGetCounts(Profession(), Sex());
        // A count of zero is kept as highest index 0; subtracting one would wrap to a huge number
        // and defeat the folding.
        m_highFace = c.faces ? c.faces - 1 : 0;
        m_highHairStyle = c.hairStyles ? c.hairStyles - 1 : 0;
        m_highHairColor = c.hairColors ? c.hairColors - 1 : 0;
        m_highSkin = c.skins ? c.skins - 1 : 0;
        const uint32_t strips[] = {m_highHairStyle, m_highHairColor, m_highFace, m_highSkin};
        // Writes the sex outright instead of toggling it, so it comes out right whether or not the
        // caller's base already has the flip applied.
        const uint32_t word = WithSlot(base, CHAR_APPEARANCE_SEX, Sex());
        for (uint32_t i = 0; i < std::size(STRIPS); ++i) {
            const FrameId strip = Child(STRIPS[i].code);
            FrameSendMsg(strip, GM_STYLIST_OPTIONS_MSG_HIGHEST, Value(strips[i]), nullptr);
            FrameSendMsg(strip, GM_STYLIST_OPTIONS_MSG_BASE, Value(word), nullptr);
        }
    }

    // Shared by the four strip choices. The folded value is what gets stored and sent, so the
    // preview and the strip's selection agree. Equal values are sent again too, which the strips
    // need after a new count and base.
    void Set(int32_t *stored, uint32_t v, uint32_t highest, uint32_t previewMsg, int32_t strip) {
        *stored = int32_t(GmStylistFold(v, highest));
        FrameSendMsg(Child(GM_STYLIST_CHILD_PREVIEW), previewMsg, Value(uint32_t(*stored)), nullptr);
        FrameSendMsg(Child(strip), GM_STYLIST_OPTIONS_MSG_SELECT, Value(uint32_t(*stored)), nullptr);
    }
    void SetHairStyle(uint32_t v) {
        Set(&m_look.hairStyle, v, m_highHairStyle, GM_STYLIST_PREVIEW_MSG_HAIR_STYLE, GM_STYLIST_CHILD_HAIR_STYLES);
    }
    void SetHairColor(uint32_t v) {
        Set(&m_look.hairColor, v, m_highHairColor, GM_STYLIST_PREVIEW_MSG_HAIR_COLOR, GM_STYLIST_CHILD_HAIR_COLORS);
    }
    void SetFace(uint32_t v) { Set(&m_look.face, v, m_highFace, GM_STYLIST_PREVIEW_MSG_FACE, GM_STYLIST_CHILD_FACES); }
    void SetSkin(uint32_t v) { Set(&m_look.skin, v, m_highSkin, GM_STYLIST_PREVIEW_MSG_SKIN, GM_STYLIST_CHILD_SKINS); }
    void SetHeight(uint32_t v) {
        const int32_t height = int32_t(GmStylistFold(v, GM_STYLIST_HEIGHT_HIGHEST));
        if (height == m_look.height)
            return;
        // Stored before the sends, so if the slider answers its new value with a change
        // notification, the check above ends it there.
        m_look.height = height;
        FrameSendMsg(Child(GM_STYLIST_CHILD_PREVIEW), GM_STYLIST_PREVIEW_MSG_HEIGHT, Value(uint32_t(height)), nullptr);
        FrameSendMsg(Child(GM_STYLIST_CHILD_SIZE), CTL_SLIDER_MSG_SET_VALUE, Value(uint32_t(height)), nullptr);
    }

    void StripClicked(int32_t code, uint32_t index) {
        switch (code) {
        case GM_STYLIST_CHILD_HAIR_STYLES:
            SetHairStyle(index);
            break;
        case GM_STYLIST_CHILD_HAIR_COLORS:
            SetHairColor(index);
            break;
        case GM_STYLIST_CHILD_FACES:
            SetFace(index);
            break;
        // OnNotify lets four strip codes through, so what remains here is the skin strip.
        default:
            SetSkin(index);
            break;
        }
    }

    // Each strip's own count bounds its draw, so every drawn value is one
    // of the strip's icons.
    void Randomize() {
        // Adding one gives the count, so the remainder covers 0 up to the highest index, and the
        // divisor is at least 1. Height and sex keep their values.
        SetFace(RandomUnsigned() % (m_highFace + 1));
        SetHairColor(RandomUnsigned() % (m_highHairColor + 1));
        SetHairStyle(RandomUnsigned() % (m_highHairStyle + 1));
        SetSkin(RandomUnsigned() % (m_highSkin + 1));
    }

    void GenderChanged() {
        // Must be stored before Count, which derives the sex from it.
        m_look.sexFlip = Checked(GM_STYLIST_CHILD_GENDER);
        FrameSendMsg(Child(GM_STYLIST_CHILD_PREVIEW), GM_STYLIST_PREVIEW_MSG_SEX_FLIP, Value(m_look.sexFlip), nullptr);
        // The strips show the character's present look in the new sex.
        const GmStylistLook present{int32_t(Slot(CHAR_APPEARANCE_HAIR_STYLE, m_current)),
                                    int32_t(Slot(CHAR_APPEARANCE_HAIR_COLOR, m_current)),
                                    int32_t(Slot(CHAR_APPEARANCE_SKIN_COLOR, m_current)),
                                    int32_t(Slot(CHAR_APPEARANCE_FACE, m_current)),
                                    8,
                                    m_look.sexFlip};
        // The height of 8 above composes to 0 in the size slot, so the strips' dolls do not follow
        // the chosen height.
        Count(GmStylistComposeOver(m_current, present));
        // The choices are folded again, since the new sex may offer fewer. With a highest hair
        // style of 17, a stored 18 becomes 0 and a stored 20 becomes 17.
        SetHairStyle(uint32_t(m_look.hairStyle));
        SetHairColor(uint32_t(m_look.hairColor));
        SetFace(uint32_t(m_look.face));
        SetSkin(uint32_t(m_look.skin));
        SetHeight(uint32_t(m_look.height));
    }

    // Compares with the starting look, not the last choice, so going back to the first values by
    // hand counts as unchanged again.
    bool Changed() const {
        return m_look.sexFlip || uint32_t(m_look.face) != Slot(CHAR_APPEARANCE_FACE, m_current) ||
               uint32_t(m_look.hairColor) != Slot(CHAR_APPEARANCE_HAIR_COLOR, m_current) ||
               uint32_t(m_look.hairStyle) != Slot(CHAR_APPEARANCE_HAIR_STYLE, m_current) ||
               uint32_t(m_look.skin) != Slot(CHAR_APPEARANCE_SKIN_COLOR, m_current) ||
               uint32_t(m_look.height) != CurrentHeight();
    }

    void Refresh() {
        const bool changed = Changed();
        const FrameId cost = Child(GM_STYLIST_CHILD_COST);
        FrameShow(cost, changed);
        if (changed) {
            // Without a sex change, the look text is shown if the look service is there, or if
            // neither service is. With just the sex service available, its text is shown, as that
            // is the one AskToApply would pick.
            const bool look = AccountCliFeatureGetAvailable(GM_STYLIST_FEATURE_LOOK) ||
                              !AccountCliFeatureGetAvailable(GM_STYLIST_FEATURE_SEX);
            CtlTextMlSetCodedText(cost, TextEncodeId(!m_look.sexFlip && look ? GM_STYLIST_TEXT_COST_LOOK
                                                                             : GM_STYLIST_TEXT_COST_SEX));
        }
        FrameEnable(Child(GM_STYLIST_CHILD_APPLY), changed);
    }

    // Shows both service counts if either is nonzero. Called at creation alone, while Refresh and
    // AskToApply query the services each time.
    void ShowInfo() {
        const uint32_t look = AccountCliFeatureGetAvailable(GM_STYLIST_FEATURE_LOOK);
        const uint32_t sex = AccountCliFeatureGetAvailable(GM_STYLIST_FEATURE_SEX);
        CtlTextMlSetCodedText(Child(GM_STYLIST_CHILD_INFO),
                              look || sex ? TextEncode(GM_STYLIST_TEXT_INFO, TEXT_PARAM_NUM1, look,
                                                       TEXT_PARAM_NUM1 + 1, sex, TEXT_PARAM_NONE)
                                          : TextEncodeId(GM_STYLIST_TEXT_NO_SERVICES));
    }

    // Opens a confirming box when the needed service is available or the player is a game master,
    // and a refusing one otherwise. Nothing is sent from here; the answer comes back through
    // OnNotify.
    void AskToApply() {
        // An open box is kept, so repeated clicks on Apply do not stack a second one.
        if (Child(GM_STYLIST_CHILD_MSGBOX))
            return;
        // A flip needs the sex service. A plain look uses its own service first and falls back to
        // the sex service when that is missing.
        const uint32_t feature = m_look.sexFlip || !AccountCliFeatureGetAvailable(GM_STYLIST_FEATURE_LOOK)
                                     ? GM_STYLIST_FEATURE_SEX
                                     : GM_STYLIST_FEATURE_LOOK;
        const bool allowed = MissionCliIsGameMaster() || AccountCliFeatureGetAvailable(feature);
        const FrameId box = FrameCreate(ThisFrame(), allowed ? GM_STYLIST_CONFIRM_STYLE : GM_STYLIST_REFUSE_STYLE,
                                        GM_STYLIST_CHILD_MSGBOX, UiCtlMsgDlgProc, 0, nullptr);
        if (!box)
            return;
        FramePushClass(box, UiCtlDlgProc, 0);
        if (allowed) {
            FrameSendMsg(box, DLG_MSG_MSG_SET_TEXT,
                         TextEncodeId(feature == GM_STYLIST_FEATURE_LOOK ? GM_STYLIST_TEXT_CONFIRM_LOOK
                                                                          : GM_STYLIST_TEXT_CONFIRM_SEX),
                         nullptr);
            FrameSendMsg(box, DLG_MSG_MSG_SET_BTN_6, TextEncodeId(GM_STYLIST_TEXT_YES), nullptr);
            FrameSendMsg(box, DLG_MSG_MSG_SET_BTN_4, TextEncodeId(GM_STYLIST_TEXT_NO), nullptr);
        } else {
            FrameSendMsg(box, DLG_MSG_MSG_SET_TEXT, TextEncodeId(GM_STYLIST_TEXT_REFUSED), nullptr);
            FrameSendMsg(box, DLG_MSG_MSG_SET_BTN_5, TextEncodeId(GM_STYLIST_TEXT_OK), nullptr);
        }
    }

    bool m_ready = false;  // children made and values set
    // The look the window opened with. It stays fixed, as the base for composing and the measure
    // for Changed.
    uint32_t m_current = 0;
    GmStylistLook m_look{GM_STYLIST_UNSET, GM_STYLIST_UNSET, GM_STYLIST_UNSET, GM_STYLIST_UNSET, GM_STYLIST_UNSET, 0};
    // The highest indices are inclusive and belong to the sex now shown; Count writes them and the
    // setters and Randomize rely on them.
    uint32_t m_highFace = 0;
    uint32_t m_highHairStyle = 0;
    uint32_t m_highHairColor = 0;
    uint32_t m_highSkin = 0;
};

}  // namespace

uint32_t GmStylistCurrentAppearance() {
    CompositeSummary summary;
    return CompositeGetSummary(nullptr, &summary) ? summary.words[0] : 0;
}

// Choices are compared as unsigned, so the unset -1 becomes 0xFFFFFFFF, fails each range test and
// leaves its slot as it was. Other values out of range are dropped the same way.
uint32_t GmStylistComposeOver(uint32_t word, const GmStylistLook &look) {
    if (uint32_t(look.hairStyle) < 64)
        word = WithSlot(word, CHAR_APPEARANCE_HAIR_STYLE, uint32_t(look.hairStyle));
    if (uint32_t(look.hairColor) < 32)
        word = WithSlot(word, CHAR_APPEARANCE_HAIR_COLOR, uint32_t(look.hairColor));
    if (uint32_t(look.skin) < 32)
        word = WithSlot(word, CHAR_APPEARANCE_SKIN_COLOR, uint32_t(look.skin));
    if (uint32_t(look.face) < 32)
        word = WithSlot(word, CHAR_APPEARANCE_FACE, uint32_t(look.face));
    // Slider position 0 is stored as 8, 7 as 15, 8 as 0 and 15 as 7. The final mask is needed
    // because subtracting 8 from a smaller unsigned number wraps.
    if (uint32_t(look.height) <= GM_STYLIST_HEIGHT_HIGHEST)
        word = WithSlot(word, CHAR_APPEARANCE_SIZE, ((uint32_t(look.height) & 0xF) - 8) & 0xF);
    // Toggles relative to the given word, so composing twice with the flip set restores the first
    // sex.
    if (look.sexFlip)
        word ^= CharDataAppearanceSlotEncode(CHAR_APPEARANCE_SEX, 1);
    return word;
}

uint32_t GmStylistComposeAppearance(const GmStylistLook &look) {
    return GmStylistComposeOver(GmStylistCurrentAppearance(), look);
}

// Profession 0 is refused along with those past the end. This is the case with an empty appearance
// word, and the fallback of one choice each leaves index 0 as the single valid value.
GmStylistCounts GmStylistGetCounts(uint32_t profession, uint32_t sex) {
    if (!profession || profession >= CHAR_PROFESSIONS || sex > 1) {
        LogMsgA(2, "Stylist: no choices for profession %u, sex %u", profession, sex);
        return {1, 1, 1, 1};
    }
    GmStylistCounts c{0, ConstCharGetAppearanceRangeBySex(profession, sex), ConstCharGetAppearanceRangeA(profession),
                      ConstCharGetAppearanceRangeB(profession)};
    // Faces are counted per chapter and numbered straight through: chapters with 6 and 4 faces
    // together give indices 0 to 9.
    for (uint32_t chapter = 0; chapter < CHAR_APPEARANCE_CHAPTERS; ++chapter)
        c.faces += ConstCharGetAppearanceChoiceCount(CHAR_APPEARANCE_FACE, chapter, profession, sex);
    return c;
}

// With a highest of 7, 8 gives 0, 9 gives 7, and a step below zero, 0xFFFFFFFF as unsigned, also
// gives 7. Stepping past either end therefore goes round.
uint32_t GmStylistFold(uint32_t value, uint32_t highest) {
    if (value == highest + 1)
        return 0;
    return value > highest ? highest : value;
}

int32_t GmStylistProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return UiCtlInstanceProc<CGmStylist>(hdr, msg, out);
}

// Takes the preview's own messages before the shared instance procedure sees them. The pointer
// test keeps messages that arrive without an instance, such as those around creation, away from
// the casts below.
int32_t GmStylistPreviewProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->param && *hdr->param) {
        // Ids from here up are treated as broadcasts and end here, whether or not OnBroadcast acts
        // on them.
        if (hdr->msgId >= 0x10000000) {
            UiCtlInstancePtr<CGmStylistPreview>(hdr)->OnBroadcast(hdr->msgId);
            return 1;
        }
        // The range test relies on the preview's ids running without a gap from 85 to 91. A new
        // message outside that range would not reach Message.
        if (hdr->msgId >= GM_STYLIST_PREVIEW_MSG_FACE && hdr->msgId <= GM_STYLIST_PREVIEW_MSG_HELM &&
            UiCtlInstancePtr<CGmStylistPreview>(hdr)->Message(hdr->msgId, msg))
            return 1;
    }
    return UiCtlInstanceProc<CGmStylistPreview>(hdr, msg, out);
}

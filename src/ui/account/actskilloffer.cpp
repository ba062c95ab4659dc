// The one-time offer of the concise skill descriptions: one example skill in
// both forms, each with its button; the choice goes to the preferences.
#include <algorithm>

#include "const/constskill.h"
#include "engine/controls/ctltextml.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frrect.h"
#include "engine/text/textapi.h"
#include "pref/prapi.h"
#include "ui/account/actdefs.h"
#include "ui/controls/uictlbtn.h"
#include "ui/controls/uictldlg.h"
#include "ui/game/skills/gmskhelpers.h"

namespace {

// Both button codes are compared in the notification handler, and Layout and Measure look all five
// children up by these codes.
enum : int32_t {
    CHILD_BTN_CONCISE = 0,
    CHILD_BTN_FULL = 1,
    CHILD_QUESTION = 2,
    CHILD_CONCISE = 3,
    CHILD_FULL = 4,
};
constexpr uint32_t EXAMPLE_SKILL = 345;
constexpr uint32_t PREF_FLAG_OFFER_PENDING = 37;
constexpr uint32_t PREF_FLAG_CONCISE = 50;
constexpr float MIN_WIDTH = 400;

// Builds one sample text from the skill's name and its description from level 0 to the top level.
// The two go into consecutive coded parameters of the template textId, and concise selects the
// form of the description.
const char16_t *Example(uint32_t textId, uint32_t concise) {
    const char16_t *name = TextEncodeId(ConstSkillGet(EXAMPLE_SKILL).nameId);
    const char16_t *description =
        GmSkillGetDescriptionRange(EXAMPLE_SKILL, 0, GmSkillGetDescriptionTopLevel(EXAMPLE_SKILL), concise != 0);
    return TextEncode(textId, TEXT_PARAM_CODED1, name, TEXT_PARAM_CODED1 + 1, description, TEXT_PARAM_NONE);
}

void Create(FrameId dialog) {
    FrameCreate(dialog, 0x20300, CHILD_BTN_CONCISE, UiCtlBtnProc, reinterpret_cast<uintptr_t>(TextEncodeId(81865)),
                nullptr);
    FrameCreate(dialog, 0x20300, CHILD_BTN_FULL, UiCtlBtnProc, reinterpret_cast<uintptr_t>(TextEncodeId(81866)),
                nullptr);
    const FrameId question = FrameCreate(dialog, 0x300, CHILD_QUESTION, CtlTextMlProc, 0, nullptr);
    CtlTextMlSetCodedText(question, TextEncodeId(81867));
    CtlTextMlSetCodedText(FrameCreate(dialog, 0x300, CHILD_CONCISE, CtlTextMlProc, 0, nullptr), Example(81868, 1));
    CtlTextMlSetCodedText(FrameCreate(dialog, 0x300, CHILD_FULL, CtlTextMlProc, 0, nullptr), Example(81869, 0));
}

// Both preferences are written before the parent hears of the choice, so it can already read them.
// Either choice clears the pending flag; the parent gets 6 for concise and 7 for full.
void Choose(FrameId dialog, bool concise) {
    PrefSetFlag(PREF_FLAG_CONCISE, concise ? 1 : 0);
    PrefSetFlag(PREF_FLAG_OFFER_PENDING, 0);
    FrameNotifyParent(dialog, concise ? 6 : 7, 0, 0);
    // The parent may have destroyed the dialog in its handler, so check before destroying it here.
    if (FrameIsValid(dialog))
        FrameDestroy(dialog);
}

// From the top: the question, the full form and its button, the concise
// form and its button.
void Layout(FrameId dialog) {
    FramePoint pos;
    FrameSize size, parent;
    uint32_t flags;
    FrameGetPlacement(dialog, &pos, &size, &parent, &flags);
    const float f = FrameGetFontHeight(dialog);
    // One rectangle is handed through all the calls below and shrinks as they go, so the order of
    // the calls is the order on screen.
    FrameRect margins{0, 0, size.w, size.h};
    FrameMarginsParams fill{}, centred{};
    constexpr uint32_t FILL = 0x130, CENTRE = 0x112;
    FrameMarginsPlace(FrameGetChild(dialog, CHILD_QUESTION), FILL, &margins, &fill);
    // Gaps are two font heights before each sample text and one between a text and its button: 2 +
    // 1 + 2 + 1 = 6, the 6 * f that Measure adds. Change both together.
    FrameMarginsShrink(2 * f, 0x10, &margins);
    FrameMarginsPlace(FrameGetChild(dialog, CHILD_FULL), FILL, &margins, &fill);
    FrameMarginsShrink(f, 0x10, &margins);
    FrameMarginsPlace(FrameGetChild(dialog, CHILD_BTN_FULL), CENTRE, &margins, &centred);
    FrameMarginsShrink(2 * f, 0x10, &margins);
    FrameMarginsPlace(FrameGetChild(dialog, CHILD_CONCISE), FILL, &margins, &fill);
    FrameMarginsShrink(f, 0x10, &margins);
    FrameMarginsPlace(FrameGetChild(dialog, CHILD_BTN_CONCISE), CENTRE, &margins, &centred);
}

// Buttons are measured first, with practically no limit, because their widths can raise the width
// at which the texts wrap. With buttons 120 and 460 wide, w is 460; with 120 and 150 it stays at
// MIN_WIDTH, 400.
void Measure(FrameId dialog, const FrameMsgMeasure *m) {
    const float f = FrameGetFontHeight(dialog);
    const FrameSize a = FrameGetPreferredSize(FrameGetChild(dialog, CHILD_BTN_CONCISE), 1e6f, 1e6f);
    const FrameSize b = FrameGetPreferredSize(FrameGetChild(dialog, CHILD_BTN_FULL), 1e6f, 1e6f);
    const float w = std::max({MIN_WIDTH, a.w, b.w});
    // With a font height of 16 and buttons 30 high this starts at 30 + 30 + 96 = 156, and the loop
    // adds the three text heights.
    float width = std::max(a.w, b.w), height = a.h + b.h + 6 * f;
    for (int32_t code : {CHILD_QUESTION, CHILD_CONCISE, CHILD_FULL}) {
        const FrameSize s = FrameGetPreferredSize(FrameGetChild(dialog, code), w, m->maxHeight);
        width = std::max(width, s.w);
        height += s.h;
    }
    // A text that reports more than w widens the dialog, but the result is never below w.
    m->size[0] = std::max(width, w);
    m->size[1] = height;
}

}  // namespace

int32_t ActDlgConciseSkillTextOfferProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId dialog = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        *static_cast<const FrameMsgGetBaseClass *>(msg)->styles |= 0x30;
        return 0;
    case FRAME_MSG_CREATE:
        Create(dialog);
        break;
    case FRAME_MSG_CREATED:
        // The skin is pushed on FRAME_MSG_CREATED, after Create has made the children on
        // FRAME_MSG_CREATE.
        FramePushClass(dialog, UiCtlDlgProc, 0);
        break;
    case FRAME_MSG_CHILD_NOTIFY: {
        const auto *n = static_cast<const FrameMsgNotify *>(msg);
        if (n->notifyCode == 6 && (n->childCode == CHILD_BTN_CONCISE || n->childCode == CHILD_BTN_FULL)) {
            Choose(dialog, n->childCode == CHILD_BTN_CONCISE);
            // Choose has ended the dialog by now, so the message must not go on to FrameDefProc.
            return 0;
        }
        break;
    }
    case FRAME_MSG_SIZE:
        Layout(dialog);
        break;
    case FRAME_MSG_MEASURE:
        Measure(dialog, static_cast<const FrameMsgMeasure *>(msg));
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

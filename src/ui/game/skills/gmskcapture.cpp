/*
 * Builds the skill capture dialog from an offer and turns the player's choice into a single call
 * to the character client. Creation fills the boss and skill lists once from the offer; after that
 * the skill list child holds the only record of what is listed and selected, and the code asks it
 * each time. Selection changes and skill-added broadcasts both end by re-evaluating the capture
 * button. The offer check and the button row placement stand outside the class, so other code can
 * call them too.
 */
#include "ui/game/skills/gmskcapture.h"

#include <algorithm>

#include "base/rtl/rtllog.h"
#include "char/cli/charcliagent.h"
#include "char/cli/charcliattrib.h"
#include "char/cli/charclicmd.h"
#include "char/cli/charcliplayer.h"
#include "char/cli/charcliskill.h"
#include "const/constids.h"
#include "const/constskill.h"
#include "const/programmer/constchar.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frrect.h"
#include "engine/text/textapi.h"
#include "engine/text/textwriter.h"
#include "ui/controls/uictlbtn.h"
#include "ui/controls/uictlinstance.h"
#include "ui/game/controls/gmctlsklist.h"
#include "ui/game/controls/gmctlsklistentry.h"

namespace {

using P = FrameMarginsParams;

// The placed height.
float Place(FrameId child, uint32_t flags, FrameRect *margins, float minWidth = 0) {
    // A missing child takes no room: it returns 0 and leaves the margins untouched, so the frames
    // after it close up.
    if (!child)
        return 0;
    P params{};
    // With no minimum width the input mask keeps its default and the width is not passed on as a
    // constraint.
    if (minWidth > 0) {
        params.inputMask = P::INPUT_MIN_WIDTH;
        params.width = minWidth;
    }
    FrameMarginsPlace(child, flags, margins, &params);
    return params.h;
}

// Holds no data members: children are looked up by code, and the selection is read from the list
// when needed, so there is no cached copy to keep in step.
class CGmSkCapture : public CUiCtlInstance {
public:
    void OnCreate(const void *msg) override {
        // The message points to the create parameter, which itself holds the offer's address,
        // hence the two steps. The offer is read only during creation; the class keeps no pointer
        // to it.
        const auto *offer = reinterpret_cast<const GmSkCaptureCreate *>(*static_cast<const uintptr_t *>(msg));
        const FrameId id = ThisFrame();
        const bool valid = GmSkCaptureOfferValid(offer);
        const uint32_t controlled = CharCliAgentGetControlled();

        FrameCreate(id, GM_SK_CAPTURE_BUTTON_STYLE, GM_SK_CAPTURE_CHILD_CAPTURE, UiCtlBtnProc,
                    reinterpret_cast<uintptr_t>(TextEncodeId(GM_SK_CAPTURE_TEXT_CAPTURE)), nullptr);
        FrameCreate(id, GM_SK_CAPTURE_BUTTON_STYLE, GM_SK_CAPTURE_CHILD_CANCEL, UiCtlBtnProc,
                    reinterpret_cast<uintptr_t>(TextEncodeId(GM_SK_CAPTURE_TEXT_CANCEL)), nullptr);
        const FrameId bosses = FrameCreate(id, 0, GM_SK_CAPTURE_CHILD_BOSSES, CtlFrameListProc, 0, nullptr);
        const FrameId list = FrameCreate(id, 0, GM_SK_CAPTURE_CHILD_SKILLS, GmCtlSkillListProc, 0, nullptr);
        FrameSetTextStyle(FrameCreate(id, 0, GM_SK_CAPTURE_CHILD_HEADING, CtlTextProc,
                                      reinterpret_cast<uintptr_t>(TextEncodeId(GM_SK_CAPTURE_TEXT_HEADING)), nullptr),
                          GM_SK_CAPTURE_TEXT_STYLE_HEADING);
        const FrameId prompt = FrameCreate(id, 0, GM_SK_CAPTURE_CHILD_PROMPT, CtlTextProc, 0, nullptr);

        // A rejected offer counts as zero bosses, as it does zero skills below, so its arrays are
        // never touched. The children are still created, because later handlers look them up.
        const uint32_t bossCount = valid ? uint32_t(offer->bossCount) : 0;
        for (uint32_t i = 0; i < bossCount; ++i) {
            const char16_t *name = CharCliAgentGetName(offer->bosses[i]);
            const char16_t *coded = TextEncode(TEXT_BUILTIN_STR1, TEXT_PARAM_STR1, name ? name : u"", TEXT_PARAM_NONE);
            CtlFrameListAddItem(bosses, GM_SK_CAPTURE_BOSS_STYLE, int32_t(i), CtlTextProc,
                                reinterpret_cast<uintptr_t>(coded));
        }

        GmCtlSkillListSetUp(list, 0, controlled, 0);
        const uint32_t primary = CharCliAgentGetProfessionPrimary(controlled);
        const uint32_t secondary = CharCliAgentGetProfessionSecondary(controlled);
        // A secondary profession of 0 or one past the table selects the one-profession caption, so
        // the two-profession text never gets an empty second name.
        const char16_t *caption =
            secondary && secondary < CHAR_PROFESSIONS
                ? TextEncode(GM_SK_CAPTURE_TEXT_CAPTION_TWO, TEXT_PARAM_ID1, ProfessionName(primary), TEXT_PARAM_ID1 + 1,
                             ProfessionName(secondary), TEXT_PARAM_NONE)
                : TextEncode(GM_SK_CAPTURE_TEXT_CAPTION_ONE, TEXT_PARAM_ID1, ProfessionName(primary), TEXT_PARAM_NONE);
        FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_CAPTION, caption, nullptr);

        const uint32_t skillCount = valid ? uint32_t(offer->skillCount) : 0;
        uint32_t owned = 0, offered = 0;
        for (uint32_t i = 0; i < skillCount; ++i) {
            const uint32_t skill = offer->skills[i];
            // Skipped ids do not count as offered. An offer holding only bad ids therefore ends
            // with the same prompt as an empty one.
            if (!skill || skill >= SKILLS) {
                LogMsgA(2, "Skill capture: offered skill %u out of range", skill);
                continue;
            }
            const bool has = CharCliSkillGetCopies(skill) != 0;
            const GmSkillListEntry entry{skill, has ? GM_SK_CAPTURE_OWNED_FLAGS : 0};
            FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_ADD, &entry, nullptr);
            ++offered;
            owned += has;
        }
        // Zero offered has to be tested first, since 0 owned of 0 offered would otherwise read as
        // all owned. With 3 offered, 3 owned gives the all-owned text and 2 owned gives the choose
        // text.
        const uint32_t text = !offered          ? GM_SK_CAPTURE_TEXT_NONE_OFFERED
                              : owned == offered ? GM_SK_CAPTURE_TEXT_ALL_OWNED
                                                 : GM_SK_CAPTURE_TEXT_CHOOSE;
        CtlTextSetCodedText(prompt, TextEncodeId(text));

        FrameRegisterMsg(id, GM_SK_CAPTURE_MSG_SKILL_ADDED);
        FrameRegisterMsg(id, GM_SK_CAPTURE_MSG_WITHDRAWN);
        // Sets the button's starting state from whatever the list reports as selected, after the
        // entries have been added.
        UpdateCaptureButton();
    }

    void OnQueryClose(int32_t *) override { CharCliSkillCaptureSend97(); }

    void OnNotify(const FrameMsgNotify *n) override {
        const FrameId id = ThisFrame();
        switch (n->childCode) {
        case GM_SK_CAPTURE_CHILD_CAPTURE: {
            if (n->notifyCode != CTLBTN_NOTIFY_CLICK)
                return;
            const GmSkillListEntry selection = Selection();
            // The same test as in UpdateCaptureButton, repeated at the moment of sending; change
            // both together. A failed test leaves the dialog open and sends nothing.
            if (!selection.skillId || (selection.flags & GM_SKILL_LIST_ENTRY_FLAG_DESATURATED)) {
                LogMsgA(2, "Skill capture: capture pressed without a capturable skill");
                return;
            }
            CharCliSkillCaptureSend98(selection.skillId);
            FrameDestroy(id);
            return;
        }
        case GM_SK_CAPTURE_CHILD_CANCEL:
            if (n->notifyCode == CTLBTN_NOTIFY_CLICK) {
                CharCliSkillCaptureSend97();
                FrameDestroy(id);
            }
            return;
        case GM_SK_CAPTURE_CHILD_SKILLS:
            if (n->notifyCode == GM_CTL_SKILL_LIST_NOTIFY_SELECTION)
                UpdateCaptureButton();
            return;
        default:
            return;
        }
    }

    void OnLayout(const FrameMsgSize *size) override {
        // Written as a negated comparison so that a NaN size is turned away along with zero and
        // negative ones.
        if (!(size->width > 0) || !(size->height > 0))
            return;
        const FrameId id = ThisFrame();
        const float font = FrameGetFontHeight(id);
        FrameRect m = size->rect;
        // The buttons go first, so that their row is already taken off the bottom before the skill
        // list fills what remains.
        GmSkDialogPlaceButtons(id, GM_SK_CAPTURE_CHILD_CANCEL, GM_SK_CAPTURE_CHILD_CAPTURE,
                               GM_SK_CAPTURE_BUTTON_MIN_WIDTH, &m);
        Place(FrameGetChild(id, GM_SK_CAPTURE_CHILD_PROMPT), P::LEFT | P::TOP | P::CONSUME_V, &m);
        FrameMarginsShrink(font, P::TOP, &m);
        Place(FrameGetChild(id, GM_SK_CAPTURE_CHILD_HEADING), P::LEFT | P::TOP | P::CONSUME_V, &m);
        // The boss list is placed in an indented copy. Only the lowered top edge is carried back
        // to m, so the skill list below keeps the full width.
        FrameRect indented = m;
        FrameMarginsShrink(GM_SK_CAPTURE_BOSS_INDENT, P::LEFT, &indented);
        Place(FrameGetChild(id, GM_SK_CAPTURE_CHILD_BOSSES), P::LEFT | P::TOP | P::CONSUME_V, &indented);
        m.y1 = indented.y1;
        FrameMarginsShrink(font, P::TOP, &m);
        Place(FrameGetChild(id, GM_SK_CAPTURE_CHILD_SKILLS), P::FILL_H | P::FILL_V, &m);
    }

    void OnBroadcast(uint32_t msgId, const void *msg) {
        const FrameId id = ThisFrame();
        // A withdrawn offer closes the dialog without sending either answer.
        if (msgId == GM_SK_CAPTURE_MSG_WITHDRAWN) {
            FrameDestroy(id);
            return;
        }
        if (msgId != GM_SK_CAPTURE_MSG_SKILL_ADDED || !msg)
            return;
        const uint32_t skill = *static_cast<const uint32_t *>(msg);
        if (!skill || skill >= SKILLS)
            return;
        const FrameId list = FrameGetChild(id, GM_SK_CAPTURE_CHILD_SKILLS);
        uint32_t copies = 0;
        FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_COPY_COUNT, FrameMsgFromValue(skill), &copies);
        // A count of 0 means the skill is not listed here, and the list is left alone.
        if (copies) {
            // The selection is read before the entry is removed, because the entry is replaced by
            // a new one with the owned flags. If it was the selected skill, it is selected again
            // afterwards.
            const GmSkillListEntry selection = Selection();
            FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_REMOVE, FrameMsgFromValue(skill), nullptr);
            const GmSkillListEntry entry{skill, GM_SK_CAPTURE_OWNED_FLAGS};
            FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_ADD, &entry, nullptr);
            if (selection.skillId == skill)
                FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_SELECT, FrameMsgFromValue(skill), nullptr);
        }
        UpdateCaptureButton();
    }

private:
    static uint32_t ProfessionName(uint32_t profession) {
        // Yields text id 0 for a profession past the table instead of looking it up.
        return profession < CHAR_PROFESSIONS ? ConstCharGetProfessionNameId(profession) : 0;
    }

    GmSkillListEntry Selection() const {
        return GmCtlSkillListGetSelection(FrameGetChild(ThisFrame(), GM_SK_CAPTURE_CHILD_SKILLS));
    }

    void UpdateCaptureButton() {
        const GmSkillListEntry selection = Selection();
        // Skill id 0 stands for no selection.
        const bool capturable = selection.skillId && !(selection.flags & GM_SKILL_LIST_ENTRY_FLAG_DESATURATED);
        FrameEnable(FrameGetChild(ThisFrame(), GM_SK_CAPTURE_CHILD_CAPTURE), capturable);
    }
};

}  // namespace

void GmSkDialogPlaceButtons(FrameId dialog, int32_t cancel, int32_t action, float minWidth, FrameRect *margins) {
    // Width is consumed from a copy, so the second button lands left of the first while the
    // caller's margins keep their full width. For heights of 24 and 30, the caller's bottom edge
    // moves by 30.
    FrameRect buttons = *margins;
    float tallest = 0;
    for (const int32_t code : {cancel, action})
        tallest = std::max(tallest,
                           Place(FrameGetChild(dialog, code), P::BOTTOM | P::RIGHT | P::CONSUME_H, &buttons, minWidth));
    FrameMarginsShrink(tallest, P::BOTTOM, margins);
}

bool GmSkCaptureOfferValid(const GmSkCaptureCreate *offer) {
    if (!offer) {
        LogMsgA(2, "Skill capture: no offer");
        return false;
    }
    if (!offer->bossCount || !offer->bosses) {
        LogMsgA(2, "Skill capture: offer without bosses");
        return false;
    }
    // No skills at all is still a valid offer; only a nonzero count without its array is refused.
    if (offer->skillCount && !offer->skills) {
        LogMsgA(2, "Skill capture: %u skills offered without their list", uint32_t(offer->skillCount));
        return false;
    }
    return true;
}

int32_t GmSkillCaptureProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return UiCtlInstanceBroadcastProc<CGmSkCapture>(hdr, msg, out);
}

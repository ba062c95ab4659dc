/*
 * Builds the vote window from child controls, keeps the picked reason in a numeric preference and
 * sends name and reason when the player confirms. GmVoteProc makes the shared image list on class
 * init, before an instance uses it, and passes what is not class setup or shutdown to a CGmVote
 * instance. A click on a reason writes the preference, and SelectCurrentReason reads it back to
 * set the check marks, the description and m_reason. The vote button sends m_reason, not the
 * preference, so the two may differ. Button numbers and reason numbers are separate;
 * GM_VOTE_BUTTONS translates between them.
 */
#include "ui/game/dialogs/gmvote.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <tuple>

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlstr.h"
#include "char/cli/charclicmd.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlimagelist.h"
#include "engine/controls/ctltextml.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frimglist.h"
#include "engine/frame/frrect.h"
#include "engine/frame/frtip.h"
#include "engine/text/textapi.h"
#include "pref/prapi.h"
#include "ui/controls/uictlbtn.h"
#include "ui/controls/uictlinstance.h"
#include "ui/uitip.h"

namespace {

using P = FrameMarginsParams;

constexpr uint32_t ART_OP = 7, ART_FLAGS = 18;
constexpr uint32_t BUTTON_SKIN_PARAM = 2;
constexpr uint32_t TIP_FRAME_ANCHOR = FRAME_TIP_TOP | FRAME_TIP_LEFT;
constexpr uint32_t TIP_TIP_ANCHOR = FRAME_TIP_RIGHT | FRAME_TIP_BOTTOM;

// Top to bottom right of the picture, above the description.
constexpr int32_t COLUMN[] = {GM_VOTE_CHILD_HEADING, 0, 1, 2, 3, 4, 5};

// Shared by all dialogs of the class: class init creates it and class shutdown closes it, while
// instances only borrow it.
HFrameImageList s_imageList;

// Searches the table because buttons are not in reason order: reason 4 is found at button 2 and
// reason 3 at button 5.
uint32_t ButtonOfReason(uint32_t reason) {
    for (uint32_t b = 0; b < GM_VOTE_REASONS; ++b)
        if (GM_VOTE_BUTTONS[b].reason == reason)
            return b;
    // Button 0 carries reason 2, the default, so an unknown reason ends at the default's button.
    return 0;
}

class CGmVote : public CUiCtlInstance {
public:
    void OnCreate(const void *msg) override {
        // The message holds the create parameter as a word, and that word is itself the address of
        // the GmVoteCreate, hence the two steps.
        const auto *create = reinterpret_cast<const GmVoteCreate *>(*static_cast<const uintptr_t *>(msg));
        const FrameId id = ThisFrame();
        // Other windows pass names they were given: a missing one reads as
        // empty, so the vote is refused by the character client.
        if (!create || !create->name)
            LogMsgA(2, "Vote: opened without a name");
        if (create && create->name)
            m_name = create->name;
        // A null create record counts as leech not allowed.
        const bool leech = create && create->leechAllowed;

        const FrameId picture = FrameCreate(id, 0, GM_VOTE_CHILD_PICTURE, CtlImageListProc, 0, nullptr);
        if (picture && s_imageList)
            CtlImageListSetImage(picture, s_imageList, GM_VOTE_ART_IMAGE);
        FrameCreate(id, GM_VOTE_TEXT_STYLES, GM_VOTE_CHILD_HEADING, CtlTextMlProc,
                    reinterpret_cast<uintptr_t>(
                        TextEncode(GM_VOTE_TEXT_HEADING, TEXT_PARAM_STR1, m_name.c_str(), TEXT_PARAM_NONE)),
                    nullptr);
        // The child code is the table index, which lets OnNotify turn a click straight into an
        // entry of GM_VOTE_BUTTONS.
        for (uint32_t b = 0; b < GM_VOTE_REASONS; ++b)
            FrameCreate(id, GM_VOTE_REASON_STYLE, int32_t(b), UiCtlBtnProc,
                        reinterpret_cast<uintptr_t>(TextEncodeId(GM_VOTE_BUTTONS[b].caption)), nullptr);
        if (!leech) {
            const FrameId button = FrameGetChild(id, GM_VOTE_CHILD_LEECH);
            FrameEnable(button, 0);
            const char16_t *tip = TextEncodeId(GM_VOTE_TEXT_LEECH_TIP);
            // The size is in bytes and includes the terminator: a tip of 10 characters passes (10
            // + 1) * 2 = 22.
            FrameSetTooltip(button, 0, UiTipProc, tip, (StrLen(tip) + 1) * sizeof(char16_t));
            FrameSetTooltipPlacement(button, TIP_FRAME_ANCHOR, TIP_TIP_ANCHOR, {0, 0});
        }
        FrameCreate(id, GM_VOTE_TEXT_STYLES, GM_VOTE_CHILD_DESCRIPTION, CtlTextMlProc,
                    reinterpret_cast<uintptr_t>(TextEncodeId(GM_VOTE_BUTTONS[0].description)), nullptr);
        // Has to follow the steps above: it reads the leech button's enabled state, checks one of
        // the six buttons and replaces the description created with button 0's text.
        SelectCurrentReason();
        for (const auto &[code, style, text] : {std::tuple{GM_VOTE_CHILD_CANCEL, GM_VOTE_CANCEL_STYLE, GM_VOTE_TEXT_CANCEL},
                                                 std::tuple{GM_VOTE_CHILD_VOTE, GM_VOTE_VOTE_STYLE, GM_VOTE_TEXT_VOTE}}) {
            const FrameId button =
                FrameCreate(id, style, code, UiCtlBtnProc, reinterpret_cast<uintptr_t>(TextEncodeId(text)), nullptr);
            if (button)
                FramePushClass(button, UiCtlBtnProc, BUTTON_SKIN_PARAM);
        }
    }

    void OnNotify(const FrameMsgNotify *n) override {
        if (n->notifyCode != CTLBTN_NOTIFY_CLICK)
            return;
        const FrameId id = ThisFrame();
        if (n->childCode >= 0 && uint32_t(n->childCode) < GM_VOTE_REASONS) {
            // The preference is written first because SelectCurrentReason takes the reason from
            // there, not from the click. Clicking button 2 stores reason 4, and a later cancel
            // does not undo that.
            PrefSetValue(GM_VOTE_PREF_REASON, GM_VOTE_BUTTONS[n->childCode].reason);
            SelectCurrentReason();
        } else if (n->childCode == GM_VOTE_CHILD_CANCEL) {
            FrameDestroy(id);
        } else if (n->childCode == GM_VOTE_CHILD_VOTE) {
            // The dialog closes whatever the result; a vote that was not sent only leaves a log
            // line. The members are read before FrameDestroy, and nothing touches them after it.
            const CharCmdResult result = CharCliVote(m_name.c_str(), CheckedReason());
            if (result != CHAR_CMD_SENT)
                LogMsgA(2, "Vote: not sent (%u)", uint32_t(result));
            FrameDestroy(id);
        }
    }

    void OnLayout(const FrameMsgSize *size) override {
        // Written as a negated comparison so that a NaN size is turned away too.
        if (!(size->width > 0) || !(size->height > 0))
            return;
        const FrameId id = ThisFrame();
        // Half a line is the gap between neighbours, rounded up to a whole unit: a font height of
        // 15 gives 8.
        const float font = FrameGetFontHeight(id), half = std::ceil(font / 2);
        FrameRect m{0, 0, size->width, size->height};
        // The button row at the bottom right: cancel, then vote to its left.
        FrameRect row = m;
        float tallest = 0;
        for (const int32_t code : {GM_VOTE_CHILD_CANCEL, GM_VOTE_CHILD_VOTE}) {
            if (const FrameId button = FrameGetChild(id, code)) {
                P params{};
                FrameMarginsPlace(button, P::BOTTOM | P::RIGHT | P::CONSUME_H, &row, &params);
                FrameMarginsShrink(half, P::RIGHT, &row);
                tallest = std::max(tallest, params.h);
            }
        }
        // The buttons were cut from the copy in row, so m still has its full width and now loses
        // only the row's height and a gap: buttons 30 high with a gap of 8 take 38 off the bottom.
        FrameMarginsShrink(tallest + half, P::BOTTOM, &m);
        if (const FrameId picture = FrameGetChild(id, GM_VOTE_CHILD_PICTURE)) {
            P params{P::INPUT_WIDTH | P::INPUT_HEIGHT, GM_VOTE_PICTURE_SIDE, GM_VOTE_PICTURE_SIDE, 0, 0, 0, 0};
            FrameMarginsPlace(picture, P::LEFT | P::CENTER | P::CONSUME_H, &m, &params);
        }
        FrameMarginsShrink(font, P::LEFT, &m);
        for (const int32_t code : COLUMN) {
            if (const FrameId child = FrameGetChild(id, code)) {
                FrameMarginsPlace(child, P::TOP | P::FILL_H | P::CONSUME_V, &m, nullptr);
                FrameMarginsShrink(half, P::TOP, &m);
            }
        }
        // Comes last because it fills all the height the column has left.
        if (const FrameId description = FrameGetChild(id, GM_VOTE_CHILD_DESCRIPTION))
            FrameMarginsPlace(description, P::TOP | P::FILL_H | P::FILL_V, &m, nullptr);
    }

    void OnMeasure(const FrameMsgMeasure *measure) override {
        const FrameId id = ThisFrame();
        const float font = FrameGetFontHeight(id), half = std::ceil(font / 2);
        const float width = std::max(GM_VOTE_MIN_WIDTH, measure->maxWidth);
        // Mirrors OnLayout, where the picture and a gap of one font height come off the left: 450
        // wide with font 15 leaves 450 - 64 - 15 = 371 for the texts. Change both together.
        const float columnWidth = std::max(0.0f, width - GM_VOTE_PICTURE_SIDE - font);
        float column = 0;
        for (const int32_t code : COLUMN)
            if (const FrameId child = FrameGetChild(id, code))
                column += FrameGetPreferredSize(child, columnWidth, measure->maxHeight).h + half;
        if (const FrameId description = FrameGetChild(id, GM_VOTE_CHILD_DESCRIPTION))
            column += std::max(GM_VOTE_MIN_DESCRIPTION_HEIGHT,
                               FrameGetPreferredSize(description, columnWidth, measure->maxHeight).h);
        float buttons = 0, buttonsWidth = 0;
        for (const int32_t code : {GM_VOTE_CHILD_CANCEL, GM_VOTE_CHILD_VOTE}) {
            if (const FrameId button = FrameGetChild(id, code)) {
                const FrameSize s = FrameGetPreferredSize(button, width, measure->maxHeight);
                buttons = std::max(buttons, s.h);
                buttonsWidth += s.w + half;
            }
        }
        measure->size[0] = std::max({GM_VOTE_MIN_WIDTH, buttonsWidth});
        // Picture and column stand side by side, so the taller one counts, with the button row
        // below: a column of 300, a gap of 8 and buttons of 30 give 338.
        measure->size[1] = std::max(column, GM_VOTE_PICTURE_SIDE) + half + buttons;
    }

private:
    // The stored reason; the leech reason falls back to the default while
    // its button is disabled.
    void SelectCurrentReason() {
        const FrameId id = ThisFrame();
        uint32_t reason = GmVoteGetStoredReason();
        uint32_t button = ButtonOfReason(reason);
        // OnCreate disables only the leech button, so this catches stored reason 3 where it is not
        // offered: button 5 is disabled, and reason 2 on button 0 is used. The preference keeps
        // the 3, so a later dialog that allows it checks it again.
        if (!FrameIsEnabled(FrameGetChild(id, int32_t(button)))) {
            reason = GM_VOTE_REASON_DEFAULT;
            button = ButtonOfReason(reason);
        }
        // All six buttons get the message, which also clears the previous check mark.
        for (uint32_t b = 0; b < GM_VOTE_REASONS; ++b)
            FrameSendMsg(FrameGetChild(id, int32_t(b)), CTLBTN_MSG_SET_CHECKED, FrameMsgFromValue(b == button ? 1 : 0),
                         nullptr);
        m_reason = reason;
        if (const FrameId description = FrameGetChild(id, GM_VOTE_CHILD_DESCRIPTION))
            CtlTextMlSetCodedText(description, TextEncodeId(GM_VOTE_BUTTONS[button].description));
    }

    // What the vote button sends: the reason shown checked.
    uint32_t CheckedReason() const { return m_reason; }

    std::u16string m_name;
    uint32_t m_reason = GM_VOTE_REASON_DEFAULT;
};

}  // namespace

uint32_t GmVoteGetStoredReason() {
    const uint32_t reason = PrefGetValue(GM_VOTE_PREF_REASON);
    // Reasons 0 to 5 each have a button, so the count is the limit. A value such as 6 is not
    // rewritten, so it is logged at each read until a reason is clicked.
    if (reason >= GM_VOTE_REASONS) {
        LogMsgA(2, "Vote: stored reason %u out of range", reason);
        return GM_VOTE_REASON_DEFAULT;
    }
    return reason;
}

int32_t GmVoteProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT: {
        // A second init without a shutdown between would overwrite the handle and lose the first
        // list.
        ASSERTMSG(!s_imageList, "!s_imageList");
        char16_t art[3];
        BuildArchiveFilePath(GM_VOTE_ART, art);
        s_imageList = FrameImageListCreate(GR_FORMAT_ARGB8888, ART_OP, ART_FLAGS,
                                           {uint32_t(GM_VOTE_PICTURE_SIDE), uint32_t(GM_VOTE_PICTURE_SIDE)},
                                           {uint32_t(GM_VOTE_ART_WIDTH), uint32_t(GM_VOTE_PICTURE_SIDE)}, art,
                                           GM_VOTE_ART_IMAGES);
        return 0;
    }
    case FRAME_MSG_CLASS_SHUTDOWN:
        if (s_imageList)
            FrameImageListClose(s_imageList);
        // Cleared so that a later class init passes its assertion.
        s_imageList = nullptr;
        return 0;
    default:
        return UiCtlInstanceProc<CGmVote>(hdr, msg, out);
    }
}

/*
 * Runs the page on which a player spends points to unlock a hero. Heroes from the broadcast list
 * are passed on to a list child, whose selection notification sets m_selection; Unlock sends the
 * request and parks the hero in m_pendingHero until a broadcast answer marks it unlocked or drops
 * it. Refresh derives the status line and the unlock button from the selection, the unlocked bits,
 * the pending hero and the points, so code that changes one of these calls it afterwards.
 */
#include <algorithm>

#include "base/rtl/rtlbits.h"
#include "base/rtl/rtllog.h"
#include "char/cli/charclicmd.h"
#include "char/cli/charclihero.h"
#include "char/cli/charclistat.h"
#include "const/consthero.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextml.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frrect.h"
#include "engine/text/textapi.h"
#include "ui/controls/uictlbtn.h"
#include "ui/controls/uictlinstance.h"
#include "ui/game/vendors/vnprofession.h"
#include "ui/game/vendors/vnunlock.h"
#include "ui/game/vendors/vnwindow.h"

namespace {

constexpr uint32_t STYLE_TEXT = 0x100;
constexpr uint32_t STYLE_BUTTON = 0x20100;
constexpr uint32_t STYLE_LIST = 0x100;
// Bit of m_flags given to VnTransactionIssue when a request goes out and to
// VnTransactionTakeAnswer when a broadcast may answer it. Both must get the same bit.
constexpr uint32_t FLAG_ISSUED = 0x1;
constexpr float BUTTON_MIN_W = 100;
constexpr float GAP = 4;

class CVnUnlockHeroPage : public CUiCtlInstance {
public:
    void OnCreate(const void *msg) override {
        VnTabDescFromCreate(msg, CHAR_TRANSACTION_UNLOCK_HERO);
        const FrameId id = ThisFrame();
        if (const FrameId help = FrameCreate(id, STYLE_TEXT, VN_UNLOCK_HERO_CHILD_HELP, CtlTextMlProc, 0, u"TxtHelp"))
            CtlTextMlSetCodedText(help, TextEncodeId(VN_UNLOCK_HERO_TEXT_HELP));
        FrameCreate(id, STYLE_TEXT, VN_UNLOCK_HERO_CHILD_POINTS, CtlTextProc, 0, u"TxtPoints");
        // The status line starts hidden because no hero is selected yet; Refresh shows it later.
        if (const FrameId status =
                FrameCreate(id, STYLE_TEXT | FRAME_STYLE_HIDDEN, VN_UNLOCK_HERO_CHILD_STATUS, CtlTextProc, 0,
                            u"TxtStatus"))
            FrameSetLayer(status, 1);
        FrameCreate(id, STYLE_BUTTON | FRAME_STYLE_DISABLED, VN_UNLOCK_HERO_CHILD_UNLOCK, UiCtlBtnProc,
                    TextEncodeIdParam(VN_UNLOCK_HERO_TEXT_UNLOCK), u"BtnUnlock");
        FrameCreate(id, STYLE_BUTTON, VN_UNLOCK_HERO_CHILD_EXIT, UiCtlBtnProc, TextEncodeIdParam(VN_TEXT_EXIT),
                    u"BtnExit");
        FrameCreate(id, STYLE_LIST, VN_UNLOCK_HERO_CHILD_LIST, VnUnlockHeroListProc, 0, u"ListHeroes");
        for (const uint32_t m : {UI_MSG_STAT_CHANGED, UI_MSG_HERO_LIST})
            FrameRegisterMsg(id, m);
        VnTransactionRegister(id);
        // Both calls find their children by code and skip missing ones, so they come after the
        // creation above. With m_selection still 0 the unlock button stays disabled.
        RefreshPoints();
        Refresh();
    }

    void OnNotify(const FrameMsgNotify *n) override {
        switch (n->childCode) {
        case VN_UNLOCK_HERO_CHILD_UNLOCK:
            if (n->notifyCode == CTLBTN_NOTIFY_CLICK)
                Unlock();
            return;
        case VN_UNLOCK_HERO_CHILD_EXIT:
            if (n->notifyCode == CTLBTN_NOTIFY_CLICK)
                VnPageClose(ThisFrame());
            return;
        case VN_UNLOCK_HERO_CHILD_LIST:
            if (n->notifyCode == VN_UNLOCK_HERO_LIST_NOTIFY_SELECTION) {
                // A null record means that the selection is gone and becomes hero 0. The id is
                // copied out, so the record is not needed after this call.
                const auto *record = reinterpret_cast<const VnUnlockHeroRecord *>(n->param1);
                m_selection = record ? record->hero : 0;
                Refresh();
            } else if (n->notifyCode == VN_UNLOCK_HERO_LIST_NOTIFY_CONFIRM) {
                // Confirming in the list passes the same tests as a click, because Unlock checks
                // the button state itself.
                Unlock();
            }
            return;
        default:
            return;
        }
    }

    void OnLayout(const FrameMsgSize *size) override { Arrange(size->width, size->height); }

    void OnBroadcast(uint32_t msgId, const void *msg) {
        uint32_t error = 0;
        // The transaction gets the first look at a broadcast; the points and list handling below
        // runs when it is neither a failure nor a completion.
        switch (VnTransactionTakeAnswer(msgId, msg, CHAR_TRANSACTION_UNLOCK_HERO, &m_flags, FLAG_ISSUED, &error)) {
        case VN_ANSWER_FAILED:
            // Must be cleared before Refresh, which keeps the button disabled while a hero is
            // pending. The selection stays, so the player can try again.
            m_pendingHero = 0;
            Refresh();
            VnTransactionShowError(ThisFrame(), VN_UNLOCK_HERO_CHILD_ERROR, CHAR_TRANSACTION_UNLOCK_HERO, error);
            return;
        case VN_ANSWER_DONE:
            // Uses the pending hero and not the selection, which may have moved while the request
            // was open. The bit and the list message both need the id, so it is zeroed after them.
            m_unlocked.BitArraySetBit(m_pendingHero);
            FrameSendMsg(Child(VN_UNLOCK_HERO_CHILD_LIST), VN_UNLOCK_HERO_LIST_MSG_UNLOCKED,
                         reinterpret_cast<const void *>(uintptr_t(m_pendingHero)), nullptr);
            m_pendingHero = 0;
            Refresh();
            return;
        default:
            break;
        }
        // A points change affects the points text as well as whether the selected hero is
        // affordable, hence both refreshes.
        if (msgId == UI_MSG_STAT_CHANGED && CtlMsgArg(msg) == VN_UNLOCK_HERO_STAT_POINTS) {
            RefreshPoints();
            Refresh();
        } else if (msgId == UI_MSG_HERO_LIST && msg) {
            Entries(*static_cast<const CharCliHeroListData *>(msg));
        }
    }

    uint32_t Pending() const { return m_pendingHero; }

private:
    FrameId Child(int32_t code) const { return FrameGetChild(ThisFrame(), code); }

    static int32_t Points() { return CharCliStatGet(VN_UNLOCK_HERO_STAT_POINTS); }

    void Entries(const CharCliHeroListData &list) {
        // A count without records drops the message; an empty list passes and merely refreshes.
        if (list.count && !list.records)
            return;
        for (uint32_t i = 0; i < list.count; ++i) {
            // Id 0 is refused too, since this page uses 0 for no hero. The test must precede the
            // bit set and the table lookup, which take the id as it is.
            const CharCliHeroData &h = list.records[i];
            // The ids come from the server: the hero table has CHAR_HEROES rows.
            if (h.hero == 0 || h.hero >= CHAR_HEROES) {
                LogMsgA(2, "Hero unlock page: hero %u outside the hero table skipped", h.hero);
                continue;
            }
            const bool unlocked = (h.flags & VN_UNLOCK_HERO_FLAG_UNLOCKED) != 0;
            // Refresh reads this bit set, not the list child, so the state is kept in both places.
            if (unlocked)
                m_unlocked.BitArraySetBit(h.hero);
            // The record is a local, so its address is good only while the message is being
            // handled.
            const VnUnlockHeroRecord record{h.hero,        h.profPrimary, h.modelFileId, h.partFileId,
                                            ConstHeroGetClientData(h.hero).value,
                                            unlocked ? VN_UNLOCK_HERO_FLAG_UNLOCKED : 0u};
            FrameSendMsg(Child(VN_UNLOCK_HERO_CHILD_LIST), VN_UNLOCK_HERO_LIST_MSG_ADD, &record, nullptr);
        }
        Refresh();
    }

    void RefreshPoints() {
        if (const FrameId text = Child(VN_UNLOCK_HERO_CHILD_POINTS)) {
            // Negative points are raised to 0 before the cast; -5 would otherwise display as
            // 4294967291.
            CtlTextSetCodedText(text, TextEncode(VN_UNLOCK_HERO_TEXT_POINTS, TEXT_PARAM_NUM1,
                                                 uint32_t(std::max(Points(), 0)), TEXT_PARAM_NONE));
            const uint32_t color = VN_UNLOCK_HERO_COLOR_POINTS;
            FrameSendMsg(text, CTLTEXT_MSG_SET_COLOR, &color, nullptr);
        }
    }

    bool Affordable(uint32_t hero) const {
        // The sign is tested before the cast, because -1 would turn into 4294967295 and cover the
        // price of any hero. Equality suffices: 5 points pay for a value of 5.
        const int32_t points = Points();
        return points >= 0 && uint32_t(points) >= ConstHeroGetClientData(hero).value;
    }

    // Status line and the unlock button.
    void Refresh() {
        const FrameId status = Child(VN_UNLOCK_HERO_CHILD_STATUS);
        const uint32_t hero = m_selection;
        const bool unlocked = hero && m_unlocked.BitTest(hero);
        if (status) {
            if (hero) {
                const ConstHero &data = ConstHeroGetClientData(hero);
                // Grey remains for an unlocked hero; a locked one gets a colour that tells whether
                // the points suffice.
                uint32_t color = VN_UNLOCK_HERO_COLOR_GREY;
                if (unlocked) {
                    CtlTextSetCodedText(status, TextEncode(VN_UNLOCK_HERO_TEXT_IS_UNLOCKED, TEXT_PARAM_CODED1,
                                                           TextEncodeId(data.nameId), TEXT_PARAM_NONE));
                } else {
                    CtlTextSetCodedText(status, TextEncode(VN_UNLOCK_HERO_TEXT_PRICE, TEXT_PARAM_NUM1, data.value,
                                                           TEXT_PARAM_NONE));
                    color = Affordable(hero) ? VN_UNLOCK_HERO_COLOR_PRICE : VN_UNLOCK_HERO_COLOR_SHORT;
                }
                FrameSendMsg(status, CTLTEXT_MSG_SET_COLOR, &color, nullptr);
            }
            // Compares the present visibility with the wanted one, so the layout is redone when
            // the line appears or disappears and not on every refresh.
            if ((FrameIsShown(status) != 0) != (hero != 0)) {
                FrameShow(status, hero ? 1 : 0);
                FrameInvalidateLayout(ThisFrame());
            }
        }
        // With 12 points and a locked hero of value 10 the button is enabled; once Unlock has set
        // m_pendingHero it is disabled, although the points still suffice.
        const bool can = hero && !m_pendingHero && !unlocked && Affordable(hero);
        if (const FrameId button = Child(VN_UNLOCK_HERO_CHILD_UNLOCK))
            FrameEnable(button, can ? 1 : 0);
    }

    void Unlock() {
        const FrameId button = Child(VN_UNLOCK_HERO_CHILD_UNLOCK);
        // The enabled state stands in for the price and unlocked tests that Refresh made, so
        // Refresh must have run after the last change of state.
        if (!button || !FrameIsEnabled(button) || m_pendingHero || !m_selection)
            return;
        // The hero id is merged into the answer code. If sending fails, nothing is marked pending
        // and the button stays usable.
        if (const CharCmdResult r = CharCliNpcDialogSend(VN_UNLOCK_HERO_ANSWER | m_selection); r != CHAR_CMD_SENT) {
            LogMsgA(2, "Hero unlock page: unlock not sent (%u)", uint32_t(r));
            return;
        }
        // Set before Refresh, which then disables the button until the answer arrives.
        m_pendingHero = m_selection;
        VnTransactionIssue(&m_flags, FLAG_ISSUED, button);
        Refresh();
    }

    void Arrange(float width, float height) {
        // A missing child counts as size 0, so the layout still works without it.
        auto pref = [](FrameId child, float maxW) {
            return child ? FrameGetPreferredSize(child, maxW, 0) : FrameSize{0, 0};
        };
        const VnPagePlacer place{height};
        float top = 0;
        // Stacks the texts from the top: heights of 20 and 14 put them at 0 and 24, and the list
        // starts at 42.
        for (const int32_t code : {VN_UNLOCK_HERO_CHILD_HELP, VN_UNLOCK_HERO_CHILD_POINTS}) {
            const FrameId c = Child(code);
            const float h = pref(c, width).h;
            place(c, 0, top, width, h);
            top += h + GAP;
        }
        const FrameSize buttons = VnPagePlaceButtons(place, Child(VN_UNLOCK_HERO_CHILD_UNLOCK),
                                                     Child(VN_UNLOCK_HERO_CHILD_EXIT), width, BUTTON_MIN_W);
        const float bh = buttons.h;
        // The result is the height taken up at the lower edge. With height 400, top 42 and bottom
        // 60 the list gets 298.
        const float bottom = VnPagePlaceAbove(place, Child(VN_UNLOCK_HERO_CHILD_STATUS), width, bh + GAP, GAP);
        place(Child(VN_UNLOCK_HERO_CHILD_LIST), 0, top, width, height - top - bottom);
    }

    uint32_t m_flags = 0;
    // Hero of the open request, or 0 when there is none.
    uint32_t m_pendingHero = 0;
    uint32_t m_selection = 0;
    CBitArray m_unlocked;
};

}  // namespace

int32_t VnUnlockHeroProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return VnPageProc<CVnUnlockHeroPage>(hdr, msg, out);
}

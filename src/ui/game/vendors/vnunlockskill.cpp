/*
 * Lets the player unlock skills for points, one profession at a time. Pressing a profession button
 * clears the list and sends a request through the NPC dialog; the reply arrives as two id lists,
 * unlocked and locked, which fill the list control. Selecting a locked entry stores it in
 * m_selection and shows its cost. The unlock button then sends the purchase and sets FLAG_ISSUED,
 * which holds back a second purchase until the answer arrives. When the account reports a skill as
 * unlocked, its entry is re-marked without asking for the lists again.
 */
#include <algorithm>
#include <tuple>

#include "base/rtl/rtlarray.h"
#include "base/rtl/rtllog.h"
#include "account/cli/acctclictx.h"
#include "char/cli/charclicmd.h"
#include "char/cli/charcliintlist.h"
#include "char/cli/charcliplayer.h"
#include "char/cli/charclistat.h"
#include "const/constids.h"
#include "const/constskill.h"
#include "const/programmer/constchar.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctltextml.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frrect.h"
#include "engine/text/textapi.h"
#include "mission/cli/mscliapi.h"
#include "ui/controls/uictlbtn.h"
#include "ui/controls/uictlinstance.h"
#include "ui/game/controls/gmctlsklist.h"
#include "ui/game/vendors/vnlearn.h"
#include "ui/game/vendors/vnprofession.h"
#include "ui/game/vendors/vnreward.h"
#include "ui/game/vendors/vnunlock.h"
#include "ui/game/vendors/vnwindow.h"

namespace {

constexpr uint32_t STYLE_BUTTON = 0x20100;
constexpr uint32_t STYLE_LIST = 0x100;
constexpr uint32_t STYLE_POINTS = REWARD_POINTS_STYLE_SHOW_POINTS_AVAIL | 0x100;
constexpr uint32_t STYLE_COST = REWARD_POINTS_STYLE_COLORED | 0x100;
constexpr uint32_t STYLE_TEXT = 0x100;
constexpr uint32_t STYLE_PROFESSION = 0x40100;
constexpr uint32_t STYLE_PROFESSION_FIRST = 0xc0100;
constexpr uint32_t LIST_PREF_TYPE = 4;
constexpr uint32_t PLAYER_DATA_PRIMARY = 5;  // word of the player's data
// Set in m_flags from a sent purchase until its answer; both UpdateButton and Unlock test it.
constexpr uint32_t FLAG_ISSUED = 0x1;
// Entries of the first received list carry both bits, but Select tells an owned skill from a
// buyable one by the unlocked bit alone.
constexpr uint32_t FLAGS_FIRST_LIST = VN_UNLOCK_SKILL_FLAG_UNLOCKED | VN_UNLOCK_SKILL_FLAG_FIRST_LIST;

// Professions of the buttons 8..17.
constexpr uint32_t BUTTON_PROFESSIONS[VN_UNLOCK_SKILL_PROFESSION_BUTTONS] = {1, 2, 3, 4, 5, 6, 7, 8, 10, 9};

// Both VnUnlockUpdateButton and VnUnlockPlaceFrame get this one description, so enabling and
// layout work on the same children.
constexpr VnUnlockFrame FRAME{VN_UNLOCK_SKILL_CHILD_PROFESSION_FIRST, VN_UNLOCK_SKILL_PROFESSION_BUTTONS,
                              VN_PROFESSION_BUTTON_SIZE,       VN_UNLOCK_SKILL_CHILD_HELP,
                              VN_UNLOCK_SKILL_CHILD_UNLOCK,    VN_UNLOCK_SKILL_CHILD_EXIT,
                              VN_UNLOCK_SKILL_CHILD_POINTS,    VN_UNLOCK_SKILL_CHILD_COST};

// The page keeps no copy of the listed skills: the list control holds them, and the two members
// hold only the pending purchase and the skill it would be for.
class CVnUnlockSkillPage : public CUiCtlInstance {
public:
    void OnCreate(const void *msg) override {
        // The returned description is not used; the call asserts that the page was created for
        // this service.
        VnTabDescFromCreate(msg, CHAR_TRANSACTION_UNLOCK_SKILL);
        const FrameId id = ThisFrame();
        // Starts disabled because nothing is selected yet; UpdateButton decides from then on.
        FrameCreate(id, STYLE_BUTTON | FRAME_STYLE_DISABLED, VN_UNLOCK_SKILL_CHILD_UNLOCK, UiCtlBtnProc,
                    TextEncodeIdParam(VN_UNLOCK_SKILL_TEXT_UNLOCK), u"BtnUnlock");
        FrameCreate(id, STYLE_BUTTON, VN_UNLOCK_SKILL_CHILD_EXIT, UiCtlBtnProc, TextEncodeIdParam(VN_TEXT_EXIT),
                    u"BtnExit");
        if (const FrameId list = FrameCreate(id, STYLE_LIST, VN_UNLOCK_SKILL_CHILD_LIST, GmCtlSkillListProc, 0,
                                             u"ListSkills")) {
            FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_AGENT, FrameMsgFromValue(CharCliAgentGetControlled()), nullptr);
            FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_PREF_TYPE, FrameMsgFromValue(LIST_PREF_TYPE), nullptr);
        }
        FrameCreate(id, STYLE_POINTS, VN_UNLOCK_SKILL_CHILD_POINTS, VnRewardPointsProc, 0, u"Points");
        // Stays hidden until Select is given a locked skill.
        FrameCreate(id, STYLE_COST | FRAME_STYLE_HIDDEN, VN_UNLOCK_SKILL_CHILD_COST, VnRewardPointsProc, 0, u"Cost");
        if (const FrameId help = FrameCreate(id, STYLE_TEXT, VN_UNLOCK_SKILL_CHILD_HELP, CtlTextMlProc, 0, u"TxtHelp"))
            CtlTextMlSetCodedText(help, TextEncodeId(VN_UNLOCK_SKILL_TEXT_HELP));
        // The last button is made first: it opens the group.
        const uint32_t primary = PrimaryProfession();
        // Child codes follow k and not the order of creation, so the lookup from code to
        // profession holds although the loop runs downwards.
        for (int32_t k = int32_t(VN_UNLOCK_SKILL_PROFESSION_BUTTONS) - 1; k >= 0; --k) {
            const int32_t code = VN_UNLOCK_SKILL_CHILD_PROFESSION_FIRST + k;
            const FrameId button =
                FrameCreate(id, k == int32_t(VN_UNLOCK_SKILL_PROFESSION_BUTTONS) - 1 ? STYLE_PROFESSION_FIRST
                                                                                    : STYLE_PROFESSION,
                            code, VnProfessionButtonProc, 0, nullptr);
            FrameSendMsg(button, VN_PROFESSION_BUTTON_MSG_SET, FrameMsgFromValue(BUTTON_PROFESSIONS[k]), nullptr);
            // Without player data primary is 0, which is not in the table, so no button starts
            // checked.
            if (BUTTON_PROFESSIONS[k] == primary)
                FrameSendMsg(button, CTLBTN_MSG_SET_CHECKED, FrameMsgFromValue(1), nullptr);
        }
        Heading(primary);
        for (const uint32_t m : {UI_MSG_STAT_CHANGED, UI_MSG_INT_LISTS, UI_MSG_ACCOUNT_SKILL_UNLOCKED})
            FrameRegisterMsg(id, m);
        VnTransactionRegister(id);
        // Comes after the children are made because it looks up the cost display and the unlock
        // button; skill 0 means that nothing is selected.
        Select(0, 0);
    }

    void OnNotify(const FrameMsgNotify *n) override {
        const int32_t code = n->childCode;
        // Whatever a profession button reports ends here, so its other notifications never reach
        // the switch below.
        if (code >= VN_UNLOCK_SKILL_CHILD_PROFESSION_FIRST &&
            code < VN_UNLOCK_SKILL_CHILD_PROFESSION_FIRST + int32_t(VN_UNLOCK_SKILL_PROFESSION_BUTTONS)) {
            if (n->notifyCode == CTLBTN_NOTIFY_CLICK)
                Request(VnUnlockSkillButtonProfession(code));
            return;
        }
        switch (code) {
        case VN_UNLOCK_SKILL_CHILD_UNLOCK:
            if (n->notifyCode == CTLBTN_NOTIFY_CLICK)
                Unlock();
            return;
        case VN_UNLOCK_SKILL_CHILD_EXIT:
            if (n->notifyCode == CTLBTN_NOTIFY_CLICK)
                VnPageClose(ThisFrame());
            return;
        case VN_UNLOCK_SKILL_CHILD_LIST:
            if (n->notifyCode == GM_CTL_SKILL_LIST_NOTIFY_SELECTION) {
                // The parameter carries a pointer to the selected entry; null is passed on as
                // skill 0, which clears the selection.
                const auto *entry = reinterpret_cast<const GmSkillListEntry *>(n->param1);
                Select(entry ? entry->skillId : 0, entry ? entry->flags : 0);
            }
            return;
        default:
            return;
        }
    }

    void OnLayout(const FrameMsgSize *size) override { Arrange(size->width, size->height); }

    void OnBroadcast(uint32_t msgId, const void *msg) {
        // Transaction answers are tried first, and a message taken there goes no further.
        // UpdateButton is handed along because the button depends on the issued bit.
        if (VnTransactionFinish(ThisFrame(), VN_UNLOCK_SKILL_CHILD_ERROR, CHAR_TRANSACTION_UNLOCK_SKILL,
                                VN_SOUND_PURCHASE, msgId, msg, &m_flags, FLAG_ISSUED, [this] { UpdateButton(); }))
            return;
        switch (msgId) {
        case UI_MSG_STAT_CHANGED:
            if (CtlMsgArg(msg) == VN_REWARD_STAT_POINTS)
                UpdateButton();
            return;
        case UI_MSG_INT_LISTS:
            if (msg)
                Skills(*static_cast<const UiIntLists *>(msg));
            return;
        case UI_MSG_ACCOUNT_SKILL_UNLOCKED:
            if (msg)
                Unlocked(*static_cast<const uint32_t *>(msg));
            return;
        default:
            return;
        }
    }

private:
    FrameId Child(int32_t code) const { return FrameGetChild(ThisFrame(), code); }

    static uint32_t PrimaryProfession() {
        const uint32_t *data = CharCliPlayerGetData(MissionCliGetPlayerId());
        return data ? data[PLAYER_DATA_PRIMARY] : 0;
    }

    // A profession of CHAR_PROFESSIONS or more is shown under the name of profession 0, which
    // keeps the name lookup in range.
    void Heading(uint32_t profession) {
        const char16_t *name =
            TextEncodeId(ConstCharGetProfessionNameId(profession < CHAR_PROFESSIONS ? profession : 0));
        TArray<char16_t> heading;
        TextEncodeTo(&heading, VN_UNLOCK_SKILL_TEXT_HEADING, TEXT_PARAM_CODED1, name, TEXT_PARAM_NONE);
        FrameSendMsg(Child(VN_UNLOCK_SKILL_CHILD_LIST), GM_CTL_SKILL_LIST_MSG_CAPTION, heading.Ptr(), nullptr);
    }

    // The old entries and the selection go before the request is sent, so a skill of the former
    // profession can't be bought while the reply is under way. A failed send is only logged: the
    // list stays empty and the heading changes all the same.
    void Request(uint32_t profession) {
        FrameSendMsg(Child(VN_UNLOCK_SKILL_CHILD_LIST), GM_CTL_SKILL_LIST_MSG_CLEAR, nullptr, nullptr);
        Select(0, 0);
        if (const CharCmdResult r = CharCliNpcDialogSend(VnUnlockSkillRequest(profession)); r != CHAR_CMD_SENT)
            LogMsgA(2, "Skill unlock page: request not sent (%u)", uint32_t(r));
        Heading(profession);
    }

    void Add(uint32_t skill, uint32_t flags) {
        // Entries are kept under the id from VnSkillShownId. Unlocked has to search by that same
        // id, and Unlock passes it through VnSkillBoughtId before sending.
        const GmSkillListEntry entry{VnSkillShownId(skill), flags};
        FrameSendMsg(Child(VN_UNLOCK_SKILL_CHILD_LIST), GM_CTL_SKILL_LIST_MSG_ADD, &entry, nullptr);
    }

    void Skills(const UiIntLists &lists) {
        // Lists meant for another service must be turned away before the clearing below, or they
        // would empty this page.
        if (lists.a != CHAR_TRANSACTION_UNLOCK_SKILL)
            return;
        // A reply replaces the entries, so receiving it twice leaves no duplicates.
        FrameSendMsg(Child(VN_UNLOCK_SKILL_CHILD_LIST), GM_CTL_SKILL_LIST_MSG_CLEAR, nullptr, nullptr);
        // The first list is added as unlocked, the second with flags 0 and therefore as locked.
        // With counts 2 and 3 and valid ids, five entries result, of which the last three can be
        // bought.
        for (const auto &[count, list, flags] :
             {std::tuple{lists.count0, lists.list0, FLAGS_FIRST_LIST}, std::tuple{lists.count1, lists.list1, 0u}}) {
            // A null list adds nothing, whatever its count says.
            for (uintptr_t i = 0; list && i < count; ++i) {
                // A bad id is dropped on its own; the rest of the list still appears.
                if (list[i] >= SKILLS) {
                    LogMsgA(2, "Skill unlock page: skill %u skipped", list[i]);
                    continue;
                }
                Add(list[i], flags);
            }
        }
    }

    // Asks the control how many entries carry the shown id. With none, the skill is not in the
    // current list and must not be added to it; otherwise the entry is removed and added again,
    // since its flags have to change from locked to unlocked.
    void Unlocked(uint32_t skill) {
        if (skill >= SKILLS)
            return;
        const uint32_t shown = VnSkillShownId(skill);
        const FrameId list = Child(VN_UNLOCK_SKILL_CHILD_LIST);
        uint32_t listed = 0;
        FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_COPY_COUNT, FrameMsgFromValue(shown), &listed);
        if (!listed)
            return;
        FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_REMOVE, FrameMsgFromValue(shown), nullptr);
        const GmSkillListEntry entry{shown, FLAGS_FIRST_LIST};
        FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_ADD, &entry, nullptr);
    }

    void Select(uint32_t skill, uint32_t flags) {
        const FrameId cost = Child(VN_UNLOCK_SKILL_CHILD_COST);
        // Skill 0 and an unlocked skill both leave m_selection at 0, so a nonzero m_selection
        // always names a locked skill. Skill 57 with flags 0 is stored as 57; with the unlocked
        // flag it gives 0 and hides the cost.
        const bool locked = skill && !(flags & VN_UNLOCK_SKILL_FLAG_UNLOCKED);
        m_selection = locked ? skill : 0;
        if (cost) {
            FrameSendMsg(cost, VN_REWARD_POINTS_MSG_KIND,
                         FrameMsgFromValue(locked ? VnUnlockSkillKind(skill) : VN_UNLOCK_KIND_NONE), nullptr);
            if (locked)
                FrameSendMsg(cost, VN_REWARD_POINTS_MSG_AMOUNT, FrameMsgFromValue(VnUnlockSkillCost(skill)),
                             nullptr);
            // Only a change of visibility needs a new layout; moving from one locked skill to
            // another just changes kind and amount.
            if ((FrameIsShown(cost) != 0) != locked) {
                FrameShow(cost, locked ? 1 : 0);
                FrameInvalidateLayout(ThisFrame());
            }
        }
        UpdateButton();
    }

    // The last argument is true only when no purchase is pending and a locked skill is selected.
    void UpdateButton() { VnUnlockUpdateButton(ThisFrame(), FRAME, !(m_flags & FLAG_ISSUED) && m_selection); }

    void Unlock() {
        const FrameId button = Child(VN_UNLOCK_SKILL_CHILD_UNLOCK);
        // Repeats the conditions behind the button's state, so a click that arrives after they
        // changed sends nothing.
        if (!button || !FrameIsEnabled(button) || (m_flags & FLAG_ISSUED) || !m_selection)
            return;
        const uint32_t skill = VnSkillBoughtId(m_selection);
        // The low 16 bits of the id are added to the answer base: id 0x123 is sent as
        // VN_UNLOCK_SKILL_ANSWER + 0x123.
        if (const CharCmdResult r = CharCliNpcDialogSend(VN_UNLOCK_SKILL_ANSWER + (skill & 0xffff));
            r != CHAR_CMD_SENT) {
            LogMsgA(2, "Skill unlock page: unlock not sent (%u)", uint32_t(r));
            return;
        }
        // Marked as issued only after a successful send; the return above leaves the bit clear, so
        // the player can try again.
        VnTransactionIssue(&m_flags, FLAG_ISSUED, button);
        UpdateButton();
    }

    void Arrange(float width, float height) {
        const VnUnlockRoom room = VnUnlockPlaceFrame(ThisFrame(), FRAME, width, height);
        // The list takes what the shared frame leaves free. With height 500, top 80 and bottom 120
        // it is 300 high; a negative remainder is cut to 0 by the placer.
        VnPagePlacer{height}(Child(VN_UNLOCK_SKILL_CHILD_LIST), 0, room.top, width, height - room.top - room.bottom);
    }

    uint32_t m_flags = 0;
    uint32_t m_selection = 0;  // a locked skill, as listed
};

}  // namespace

uint32_t VnUnlockSkillButtonProfession(int32_t childCode) {
    // The offset from the first code is the table index: the ninth button has k = 8 and yields
    // profession 10, the tenth yields 9. A code outside the range yields 0.
    const int32_t k = childCode - VN_UNLOCK_SKILL_CHILD_PROFESSION_FIRST;
    return k >= 0 && k < int32_t(VN_UNLOCK_SKILL_PROFESSION_BUTTONS) ? BUTTON_PROFESSIONS[k] : 0;
}

uint32_t VnUnlockSkillCost(uint32_t skill) {
    // The id is passed on unchecked; Skills drops ids of SKILLS or more before anything is listed.
    return (ConstSkillGet(skill).flags & SKILLFLAG_ELITE) ? VN_UNLOCK_SKILL_COST_ELITE : VN_UNLOCK_SKILL_COST;
}

uint32_t VnUnlockSkillKind(uint32_t skill) {
    // Uses the same elite test as VnUnlockSkillCost, so the kind and the amount sent to the cost
    // display agree.
    return (ConstSkillGet(skill).flags & SKILLFLAG_ELITE) ? 3 : 2;
}

uint32_t VnUnlockSkillRequest(uint32_t profession) {
    // Profession 3 gives 0x10030000: the low byte lands in bits 16 to 23 and 0x1000 becomes bit
    // 28. The mask keeps larger values from spilling into that marker.
    return ((profession & 0xff) | 0x1000) << 16;
}

int32_t VnUnlockSkillProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return VnPageProc<CVnUnlockSkillPage>(hdr, msg, out);
}

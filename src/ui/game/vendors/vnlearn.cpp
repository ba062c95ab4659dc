/*
 * Runs the page where a trainer's skills are listed, priced and bought, and supplies the skill id
 * and price helpers declared for it. The create message brings pairs of skill id and mark, which
 * become list entries; from then on a selection, gold, skill points or a failed transaction leads
 * to UpdateCost, which redraws the price and sets the accept button. Accept sends the purchase as
 * a dialog answer and keeps the skill id in m_transactionSkillId, which blocks a second purchase
 * until the skill arrives or a failure is reported. The list works with shown ids and the purchase
 * with base ids, so ids are translated on the way in and out.
 */
#include "ui/game/vendors/vnlearn.h"

#include <algorithm>

#include "base/rtl/rtlarray.h"
#include "base/rtl/rtllog.h"
#include "char/cli/charcliattrib.h"
#include "char/cli/charclicmd.h"
#include "char/cli/charcliplayer.h"
#include "char/cli/charcliskill.h"
#include "char/cli/charclistat.h"
#include "const/constids.h"
#include "const/constskill.h"
#include "const/programmer/constchar.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctltextml.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frform.h"
#include "engine/text/textapi.h"
#include "item/cli/itclibag.h"
#include "mission/cli/mscliapi.h"
#include "ui/controls/uictlbtn.h"
#include "ui/controls/uictlinstance.h"
#include "ui/game/controls/gmctlsklist.h"
#include "ui/game/vendors/vnreward.h"
#include "ui/game/vendors/vnwindow.h"

namespace {

constexpr uint32_t STYLE_BUTTON = 0x220000;
constexpr uint32_t LIST_FLAGS = uint32_t(-3);
constexpr uint32_t LIST_PREF_TYPE = 3;
constexpr uint32_t COST_COLOR = 0xFFF0F0F0;
constexpr uint32_t MISSION_FLAG_VARIANTS = 0x40000;
constexpr uint32_t MISSION_TYPE_VARIANTS = 4;
constexpr uint32_t SKILL_NOT_BOUGHT = 3;  // a skill every character has: never marked
constexpr const char16_t *FORM = u"VnLearnSkill";

// The list flags of a trainer's entry for a skill the character may own.
uint32_t EntryFlags(uint32_t skill, uint32_t flag) {
    // The caller has to check the range first: the skill id goes straight into the skill table.
    // OWNED is 0x3 and MARKED is 0x4, so a marked skill the character owns gets 0x7.
    uint32_t flags = flag ? VN_LEARN_FLAG_MARKED : 0;
    if (!(ConstSkillGet(skill).flags & SKILLFLAG_REPEATABLE) && CharCliSkillGetCopies(skill))
        flags |= VN_LEARN_FLAG_OWNED;
    return flags;
}

// The selection stays in the list control and gold and points in their clients; the page itself
// remembers only the purchase in progress.
class CVnLearnPage : public CUiCtlInstance {
public:
    void OnCreate(const void *msg) override {
        const VnTabDesc &desc = VnTabDescFromCreate(msg, CHAR_TRANSACTION_LEARN_SKILL);
        const FrameId id = ThisFrame();
        // Starts disabled; the UpdateCost call at the end of OnCreate makes the first decision
        // about it.
        FrameCreate(id, STYLE_BUTTON | FRAME_STYLE_DISABLED, VN_LEARN_CHILD_ACCEPT, UiCtlBtnProc,
                    TextEncodeIdParam(VN_LEARN_TEXT_ACCEPT), u"BtnAccept");
        FrameCreate(id, STYLE_BUTTON, VN_LEARN_CHILD_CANCEL, UiCtlBtnProc, TextEncodeIdParam(VN_TEXT_EXIT),
                    u"BtnCancel");
        if (const FrameId list = FrameCreate(id, 0, VN_LEARN_CHILD_LIST, GmCtlSkillListProc, 0, u"ListStock"))
            GmCtlSkillListSetUp(list, LIST_FLAGS, CharCliAgentGetControlled(), LIST_PREF_TYPE);
        if (const FrameId cost = FrameCreate(id, 0, VN_LEARN_CHILD_COST, CtlTextMlProc, 0, u"TxtCost")) {
            const uint32_t color = COST_COLOR;
            FrameSendMsg(cost, CTLTEXTML_MSG_SET_COLOR, &color, nullptr);
        }
        FrameSetForm(id, FORM);
        // The list has to exist by now, because Add and Heading look it up by its child code.
        AddEntries(desc);
        Heading();
        // These are the five messages OnBroadcast handles; a case added there needs its id here
        // too.
        for (const uint32_t m : {UI_MSG_PROFESSIONS, UI_MSG_SKILL_COPY_ADDED, UI_MSG_STAT_CHANGED,
                                 VN_MSG_TRANSACTION_FAILED, UI_MSG_ITEM_GOLD})
            FrameRegisterMsg(id, m);
        UpdateCost();
    }

    void OnNotify(const FrameMsgNotify *n) override {
        switch (n->childCode) {
        case VN_LEARN_CHILD_ACCEPT:
            if (n->notifyCode == CTLBTN_NOTIFY_CLICK)
                Accept();
            return;
        case VN_LEARN_CHILD_CANCEL:
            if (n->notifyCode == CTLBTN_NOTIFY_CLICK)
                VnPageClose(ThisFrame());
            return;
        case VN_LEARN_CHILD_LIST:
            if (n->notifyCode == GM_CTL_SKILL_LIST_NOTIFY_SELECTION)
                UpdateCost();
            return;
        default:
            return;
        }
    }

    void OnBroadcast(uint32_t msgId, const void *msg) {
        switch (msgId) {
        case UI_MSG_STAT_CHANGED:
            // A change of the total alone does not redraw the price; the new total is picked up at
            // the next redraw.
            if (CtlMsgArg(msg) == VN_LEARN_STAT_SKILL_POINTS)
                UpdateCost();
            return;
        case UI_MSG_ITEM_GOLD:
            UpdateCost();
            return;
        case UI_MSG_SKILL_COPY_ADDED:
            if (msg)
                SkillAdded(*static_cast<const uint32_t *>(msg));
            return;
        case UI_MSG_PROFESSIONS:
            // The first word is the agent whose professions changed; other agents leave the page
            // open.
            if (msg && *static_cast<const uint32_t *>(msg) == CharCliAgentGetControlled())
                VnPageClose(ThisFrame());
            return;
        case VN_MSG_TRANSACTION_FAILED: {
            const auto *words = static_cast<const uint32_t *>(msg);
            if (!words || words[0] != CHAR_TRANSACTION_LEARN_SKILL)
                return;
            // Only a pending purchase needs the button recomputed, but the error is shown either
            // way.
            if (m_transactionSkillId) {
                m_transactionSkillId = 0;
                UpdateCost();
            }
            VnTransactionShowError(ThisFrame(), VN_LEARN_CHILD_ERROR, CHAR_TRANSACTION_LEARN_SKILL, words[1]);
            return;
        }
        default:
            return;
        }
    }

private:
    FrameId Child(int32_t code) const { return FrameGetChild(ThisFrame(), code); }

    // Expects the shown id; both callers translate before calling.
    void Add(uint32_t skill, uint32_t flags) {
        const GmSkillListEntry entry{skill, flags};
        FrameSendMsg(Child(VN_LEARN_CHILD_LIST), GM_CTL_SKILL_LIST_MSG_ADD, &entry, nullptr);
    }

    // word[0] is the number of pairs and word[1] the address of their words: a count of 2 with
    // {10, 1, 12, 0} lists skill 10 as marked and 12 as unmarked.
    void AddEntries(const VnTabDesc &desc) {
        const auto count = uint32_t(desc.word[0]);
        const auto *entries = reinterpret_cast<const uint32_t *>(desc.word[1]);
        if (count && !entries) {
            LogMsgA(2, "Skill trainer page: %u skills without their list", count);
            return;
        }
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t skill = entries[2 * i];
            if (skill >= SKILLS) {
                LogMsgA(2, "Skill trainer page: skill %u skipped", skill);
                continue;
            }
            // Copies are looked up under the id the trainer sent, while the entry carries the
            // shown id.
            Add(VnSkillShownId(skill), EntryFlags(skill, entries[2 * i + 1]));
        }
    }

    void Heading() {
        const uint32_t agent = CharCliAgentGetControlled();
        const uint32_t primary = CharCliAgentGetProfessionPrimary(agent);
        const uint32_t secondary = CharCliAgentGetProfessionSecondary(agent);
        // A profession outside the table falls back to the name of profession 0.
        auto name = [](uint32_t p) { return TextEncodeId(ConstCharGetProfessionNameId(p < CHAR_PROFESSIONS ? p : 0)); };
        TArray<char16_t> heading;
        // Secondary profession 0 means none, which selects the heading with one name.
        if (secondary)
            TextEncodeTo(&heading, VN_LEARN_TEXT_HEADING_TWO, TEXT_PARAM_CODED1, name(primary), uint32_t(TEXT_PARAM_CODED1 + 1),
                         name(secondary), TEXT_PARAM_NONE);
        else
            TextEncodeTo(&heading, VN_LEARN_TEXT_HEADING_ONE, TEXT_PARAM_CODED1, name(primary), TEXT_PARAM_NONE);
        FrameSendMsg(Child(VN_LEARN_CHILD_LIST), GM_CTL_SKILL_LIST_MSG_CAPTION, heading.Ptr(), nullptr);
    }

    GmSkillListEntry Selection() const { return GmCtlSkillListGetSelection(Child(VN_LEARN_CHILD_LIST)); }

    // The price depends on points spent and not on the skill, so the line is filled in even with
    // nothing selected.
    void UpdateCost() {
        const uint32_t price = VnLearnPrice();
        TArray<char16_t> line, text;
        VnCostLine(&line, 1, price, true);
        TextEncodeTo(&text, VN_LEARN_TEXT_COST, TEXT_PARAM_CODED1, line.Ptr(), TEXT_PARAM_NONE);
        if (const FrameId cost = Child(VN_LEARN_CHILD_COST))
            CtlTextMlSetCodedText(cost, text.Ptr());
        const GmSkillListEntry sel = Selection();
        // Bit 0x1 is part of OWNED but not of MARKED, so a marked skill can still be bought.
        const bool can = sel.skillId && !m_transactionSkillId && !(sel.flags & 0x1) && ItemCliGetGold() >= price &&
                         CharCliStatGet(VN_LEARN_STAT_SKILL_POINTS) > 0;
        if (const FrameId accept = Child(VN_LEARN_CHILD_ACCEPT))
            FrameEnable(accept, can ? 1 : 0);
    }

    void Accept() {
        const FrameId accept = Child(VN_LEARN_CHILD_ACCEPT);
        const GmSkillListEntry sel = Selection();
        // Repeats the button's conditions at the moment of the click, so a second click cannot
        // send another purchase while one is pending.
        if (!accept || !FrameIsEnabled(accept) || m_transactionSkillId || !sel.skillId)
            return;
        // The answer names the base skill: if 13 is the versus version of 12, selecting 13 sends
        // 0x0a000000 | 12.
        const uint32_t skill = VnSkillBoughtId(sel.skillId);
        // A purchase that was not sent leaves nothing pending, and the button stays enabled for
        // another try.
        if (const CharCmdResult r = CharCliNpcDialogSend(VN_LEARN_ANSWER | skill); r != CHAR_CMD_SENT) {
            LogMsgA(2, "Skill trainer page: purchase not sent (%u)", uint32_t(r));
            return;
        }
        m_transactionSkillId = skill;
        FrameEnable(accept, 0);
    }

    // Runs for skills gained in other ways too: the list is updated for a listed skill, while the
    // sound and the release of the button need a match with the pending purchase.
    void SkillAdded(uint32_t skill) {
        if (skill != SKILL_NOT_BOUGHT && skill < SKILLS) {
            const uint32_t shown = VnSkillShownId(skill);
            const FrameId list = Child(VN_LEARN_CHILD_LIST);
            uint32_t listed = 0;
            FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_COPY_COUNT, FrameMsgFromValue(shown), &listed);
            if (listed) {
                // The entry is replaced to change its flags; the new one holds OWNED alone, so an
                // earlier mark is dropped.
                FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_REMOVE, FrameMsgFromValue(shown), nullptr);
                Add(shown, VN_LEARN_FLAG_OWNED);
            }
        }
        // Without the test for 0, skill 0 would match the "nothing pending" value.
        if (skill && skill == m_transactionSkillId) {
            m_transactionSkillId = 0;
            VnPlaySound(VN_SOUND_PURCHASE);
            UpdateCost();
        }
    }

    // Base id of the purchase sent and not yet answered, 0 when there is none.
    uint32_t m_transactionSkillId = 0;
};

}  // namespace

bool VnSkillVersusMode() {
    // Outside a valid mission the range test fails first, and neither flags nor type are read.
    return MissionCliGetMissionId() < MISSIONS && ((MissionCliGetMissionFlags() & MISSION_FLAG_VARIANTS) ||
                                                   MissionCliGetMissionType() == MISSION_TYPE_VARIANTS);
}

uint32_t VnSkillShownId(uint32_t skill) {
    return VnSkillVersusMode() ? ConstSkillGetShownSkill(skill) : skill;
}

uint32_t VnSkillBoughtId(uint32_t skill) {
    // Unlike VnSkillShownId this ignores the current map, so a versus id is turned into its base
    // skill anywhere.
    return ConstSkillGetBaseSkill(skill);
}

uint32_t VnLearnPrice() {
    // Total minus left: 13 earned with 3 left makes 10 spent. The clamp keeps a total below the
    // points left from becoming a huge unsigned number.
    const int32_t spent =
        CharCliStatGet(VN_LEARN_STAT_SKILL_POINTS_TOTAL) - CharCliStatGet(VN_LEARN_STAT_SKILL_POINTS);
    return CharCliSkillGetPrice(uint32_t(std::max(spent, 0)));
}

int32_t VnLearnSkillProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return VnPageProc<CVnLearnPage>(hdr, msg, out);
}

/*
 * Runs the dialog for using a skill tome: it lists the account's unlocked skills that match the
 * tome's profession and elite setting, and sends the one picked together with the tome item.
 * OnCreate copies the tome's data, builds the children and calls Refill, which later runs again
 * whenever a skill notification arrives. Refill and selection changes both end in
 * UpdateLearnButton, so the learn button follows the list. The dialog destroys itself when the
 * tome item is removed or the character no longer has the tome's profession. GmSkTomeValid checks
 * a tome's data separately from the dialog itself.
 */
#include "ui/game/skills/gmsktome.h"

#include <algorithm>

#include "account/cli/acctclictx.h"
#include "account/cli/acctcliunlock.h"
#include "base/rtl/rtllog.h"
#include "char/cli/charcliattrib.h"
#include "char/cli/charcliplayer.h"
#include "char/cli/charcliskill.h"
#include "const/constids.h"
#include "const/constskill.h"
#include "const/programmer/constchar.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frrect.h"
#include "engine/text/textapi.h"
#include "item/cli/itcliapi.h"
#include "item/cli/itclibag.h"
#include "item/cli/itclicmd.h"
#include "ui/controls/uictlbtn.h"
#include "ui/controls/uictlinstance.h"
#include "ui/game/controls/gmctlsklist.h"
#include "ui/game/controls/gmctlsklistentry.h"
#include "ui/game/skills/gmskcapture.h"

namespace {

using P = FrameMarginsParams;

// Notifications that change what the list offers.
constexpr uint32_t REFILL_MSGS[] = {UI_MSG_SKILL_COPY_ADDED, UI_MSG_SKILLS_OWNED_CHANGED, UI_MSG_SKILL_COPY_REMOVED,
                                    UI_MSG_ACCOUNT_SKILL_UNLOCKED, UI_MSG_ACCOUNT_SKILLS_RESET};
// {agent, primary, secondary}
constexpr uint32_t MSG_PROFESSIONS = UI_MSG_PROFESSIONS;
// {inventory, item, ...}
constexpr uint32_t MSG_ITEM_REMOVED = UI_MSG_ITEM_BAG_ITEM_REMOVED;

// The list child holds the selection; this class keeps only the tome's data and asks the list
// whenever it needs the chosen skill.
class CGmSkTome : public CUiCtlInstance {
public:
    void OnCreate(const void *msg) override {
        const auto *tome = reinterpret_cast<const GmSkTomeCreate *>(*static_cast<const uintptr_t *>(msg));
        const FrameId id = ThisFrame();
        if (tome) {
            m_tomeItemId = tome->itemId;
            m_tomeProfession = tome->profession;
            m_elite = tome->elite != 0;
        }
        if (m_tomeProfession >= CHAR_PROFESSIONS) {
            LogMsgA(2, "Skill tome: profession %u out of range", m_tomeProfession);
            // Falls back to 0 so the profession name lookup below gets an index in range, while
            // m_valid keeps Refill from listing that profession's skills.
            m_tomeProfession = 0;
            m_valid = false;
        }
        FrameCreate(id, GM_SK_TOME_BUTTON_STYLE, GM_SK_TOME_CHILD_LEARN, UiCtlBtnProc,
                    reinterpret_cast<uintptr_t>(TextEncodeId(GM_SK_TOME_TEXT_LEARN)), nullptr);
        FrameCreate(id, GM_SK_TOME_BUTTON_STYLE, GM_SK_TOME_CHILD_CANCEL, UiCtlBtnProc,
                    reinterpret_cast<uintptr_t>(TextEncodeId(GM_SK_TOME_TEXT_CANCEL)), nullptr);
        const FrameId list = FrameCreate(id, 0, GM_SK_TOME_CHILD_SKILLS, GmCtlSkillListProc, 0, nullptr);
        FrameCreate(id, 0, GM_SK_TOME_CHILD_PROMPT, CtlTextProc,
                    reinterpret_cast<uintptr_t>(TextEncodeId(GM_SK_TOME_TEXT_PROMPT)), nullptr);
        GmCtlSkillListSetUp(list, GM_SK_TOME_LIST_FLAGS, CharCliAgentGetControlled(), GM_SK_TOME_LIST_PREF_TYPE);
        // The profession's name is filled into the caption text, which has separate wordings for
        // elite and ordinary tomes.
        const uint32_t name = ConstCharGetProfessionNameId(m_tomeProfession);
        FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_CAPTION,
                     TextEncode(m_elite ? GM_SK_TOME_TEXT_CAPTION_ELITE : GM_SK_TOME_TEXT_CAPTION, TEXT_PARAM_ID1, name,
                                TEXT_PARAM_NONE),
                     nullptr);
        for (uint32_t m : REFILL_MSGS)
            FrameRegisterMsg(id, m);
        FrameRegisterMsg(id, MSG_PROFESSIONS);
        FrameRegisterMsg(id, MSG_ITEM_REMOVED);
        // Comes last because it needs both the list and the learn button to exist.
        Refill();
    }

    // Learn and cancel react to button clicks, the list to a change of selection. Other
    // notifications from these children are dropped.
    void OnNotify(const FrameMsgNotify *n) override {
        const FrameId id = ThisFrame();
        switch (n->childCode) {
        case GM_SK_TOME_CHILD_LEARN: {
            if (n->notifyCode != CTLBTN_NOTIFY_CLICK)
                return;
            const GmSkillListEntry selection = Selection();
            // Repeats the test that enables the button, so a click that arrives without a usable
            // selection sends nothing and leaves the dialog open.
            if (!selection.skillId || (selection.flags & GM_SK_TOME_BLOCKED_FLAG)) {
                LogMsgA(2, "Skill tome: learn pressed without a skill to learn");
                return;
            }
            // The item can disappear while the dialog is open, so it is checked again just before
            // use. The dialog goes away in either case.
            if (!ItemCliValidate(m_tomeItemId))
                LogMsgA(2, "Skill tome: tome item %u is gone; nothing sent", m_tomeItemId);
            else
                ItemCliItemUseSkillTome(m_tomeItemId, selection.skillId);
            FrameDestroy(id);
            return;
        }
        case GM_SK_TOME_CHILD_CANCEL:
            if (n->notifyCode == CTLBTN_NOTIFY_CLICK)
                FrameDestroy(id);
            return;
        case GM_SK_TOME_CHILD_SKILLS:
            if (n->notifyCode == GM_CTL_SKILL_LIST_NOTIFY_SELECTION)
                UpdateLearnButton();
            return;
        default:
            return;
        }
    }

    // Each step takes its space out of m, so the order decides the layout: buttons first, then the
    // prompt along the top, and finally the list in whatever is left.
    void OnLayout(const FrameMsgSize *size) override {
        if (!(size->width > 0) || !(size->height > 0))
            return;
        const FrameId id = ThisFrame();
        const float font = FrameGetFontHeight(id);
        FrameRect m = size->rect;
        GmSkDialogPlaceButtons(id, GM_SK_TOME_CHILD_CANCEL, GM_SK_TOME_CHILD_LEARN, GM_SK_TOME_BUTTON_MIN_WIDTH, &m);
        FrameMarginsPlace(FrameGetChild(id, GM_SK_TOME_CHILD_PROMPT), P::TOP | P::FILL_H | P::CONSUME_V, &m, nullptr);
        // Leaves half a line of text above and below the list: a font height of 16 gives 8 on each
        // side.
        FrameMarginsShrink(font / 2, P::TOP | P::BOTTOM, &m);
        FrameMarginsPlace(FrameGetChild(id, GM_SK_TOME_CHILD_SKILLS), P::FILL_H | P::FILL_V, &m, nullptr);
    }

    void OnBroadcast(uint32_t msgId, const void *msg) {
        const FrameId id = ThisFrame();
        const auto *words = static_cast<const uint32_t *>(msg);
        if (msgId == MSG_PROFESSIONS) {
            const uint32_t controlled = CharCliAgentGetControlled();
            // Closes only if neither profession matches. For a tome of profession 3, a message
            // with professions 1 and 3 keeps the dialog open, and one with 1 and 2 closes it.
            // Messages about other agents are ignored.
            if (words && controlled && words[0] == controlled && words[1] != m_tomeProfession &&
                words[2] != m_tomeProfession)
                FrameDestroy(id);
            return;
        }
        if (msgId == MSG_ITEM_REMOVED) {
            // The second word is the removed item; the inventory in the first word doesn't matter
            // here.
            if (words && words[1] == m_tomeItemId)
                FrameDestroy(id);
            return;
        }
        if (std::find(std::begin(REFILL_MSGS), std::end(REFILL_MSGS), msgId) != std::end(REFILL_MSGS))
            Refill();
    }

private:
    FrameId List() const { return FrameGetChild(ThisFrame(), GM_SK_TOME_CHILD_SKILLS); }

    GmSkillListEntry Selection() const { return GmCtlSkillListGetSelection(List()); }

    // Rebuilds the list from scratch. The selection is read before the clear and asked for again
    // by skill id at the end, so a refill in the middle of a choice needn't lose it.
    void Refill() {
        const FrameId list = List();
        const GmSkillListEntry selection = Selection();
        FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_CLEAR, nullptr, nullptr);
        if (m_valid) {
            const AccountBits &unlockedSkills = AccountCliSkillGetUnlockedBits();
            // The unlocked bits come in 32-bit words and may cover fewer ids than SKILLS, so the
            // lower bound wins: with 3 words the last id tested is 95.
            const uint32_t limit = std::min<uint32_t>(SKILLS, uint32_t(unlockedSkills.size() * 32));
            // Starts at 1 because skill id 0 means "no selection" throughout this class.
            for (uint32_t skill = 1; skill < limit; ++skill) {
                if (!AccountBitsTest(unlockedSkills, skill))
                    continue;
                const ConstSkill &record = ConstSkillGet(skill);
                // The elite flag must equal the tome's setting, so an elite tome lists elite
                // skills alone and an ordinary tome leaves them out.
                if (record.profession != m_tomeProfession || ((record.flags & SKILLFLAG_ELITE) != 0) != m_elite)
                    continue;
                // A skill the character already has stays in the list, but with the owned flags
                // set.
                const GmSkillListEntry entry{skill, CharCliSkillGetCopies(skill) ? GM_SK_TOME_OWNED_FLAGS : 0};
                FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_ADD, &entry, nullptr);
            }
        }
        if (selection.skillId)
            FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_SELECT, FrameMsgFromValue(selection.skillId), nullptr);
        // Runs even when nothing was selected or added, since the old button state may no longer
        // fit the new list.
        UpdateLearnButton();
    }

    // Enables learning when a skill is selected and its entry lacks the blocked flag, the same
    // condition OnNotify checks on a click.
    void UpdateLearnButton() {
        const GmSkillListEntry selection = Selection();
        FrameEnable(FrameGetChild(ThisFrame(), GM_SK_TOME_CHILD_LEARN),
                    selection.skillId && !(selection.flags & GM_SK_TOME_BLOCKED_FLAG));
    }

    uint32_t m_tomeItemId = 0;
    // Below CHAR_PROFESSIONS once OnCreate has run.
    uint32_t m_tomeProfession = 0;
    bool m_elite = false;
    // Cleared when the tome's profession was out of range; the list then stays empty through every
    // refill.
    bool m_valid = true;
};

}  // namespace

// Checks that the tome data exists, names a valid item and has a profession in range. The null
// test comes first because the later ones read through the pointer, and each failure is logged
// with the value that caused it.
bool GmSkTomeValid(const GmSkTomeCreate *tome) {
    if (!tome || !tome->itemId || !ItemCliValidate(tome->itemId)) {
        LogMsgA(2, "Skill tome: tome item %u missing", tome ? tome->itemId : 0);
        return false;
    }
    if (tome->profession >= CHAR_PROFESSIONS) {
        LogMsgA(2, "Skill tome: profession %u out of range", tome->profession);
        return false;
    }
    return true;
}

// Passes every message, broadcasts included, to the CGmSkTome instance.
int32_t GmSkillTomeProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return UiCtlInstanceBroadcastProc<CGmSkTome>(hdr, msg, out);
}

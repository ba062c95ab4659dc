/*
 * Shows what one agent wears: a doll, a slot frame for each equip position, and the gold, cape,
 * template and visibility controls around them. A show message picks the agent, and its inventory
 * then fills the slots. Dropping an item on a slot changes nothing here; it broadcasts a use
 * request, and the slot is read again when the item client reports the change. Guild messages
 * update the cape parts. The cached agent, inventory and item ids link these paths, so they must
 * be set before the slots are refreshed.
 */
#include "ui/game/inventory/invequip.h"

#include <algorithm>

#include "base/rtl/rtllog.h"
#include "base/rtl/rtlstr.h"
#include "char/cli/charclihero.h"
#include "char/cli/charcliplayer.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frform.h"
#include "engine/frame/frtip.h"
#include "engine/text/textapi.h"
#include "guild/cli/gucliapi.h"
#include "item/cli/itclibag.h"
#include "mission/cli/mscliapi.h"
#include "ui/controls/uictlbtn.h"
#include "ui/controls/uictlinstance.h"
#include "ui/game/agents/gmagentdoll.h"
#include "ui/game/items/gmgold.h"
#include "ui/game/items/gmitem.h"
#include "ui/game/inventory/invslot.h"
#include "ui/game/inventory/invvisibility.h"
#include "ui/game/templates/templatesstorage.h"
#include "ui/uitip.h"

// Indexed by equip slot number, as are the backgrounds below, the cached items and the slot
// children. A new order here must be matched in all of them.
const char16_t *const INV_EQUIP_SLOT_NAMES[ITEM_EQUIP_SLOTS] = {
    u"PrimaryHand", u"SecondaryHand", u"ChestArmor", u"LegArmor", u"Helm",
    u"Boots",       u"Gloves",        u"Costume1",   u"Costume2"};
// Picture of a slot with nothing in it: the empty helm slot, index 4, shows background 0, and the
// primary hand, index 0, shows 6.
const uint32_t INV_EQUIP_EMPTY_BACKGROUNDS[ITEM_EQUIP_SLOTS] = {6, 7, 1, 3, 0, 5, 2, 14, 9};

namespace {

constexpr uint32_t SLOT_STYLES = 0x300;
constexpr uint32_t BUTTON_SKIN_PARAM = 2;
constexpr uint32_t TIP_FRAME_ANCHOR = 10, TIP_TIP_ANCHOR = 5;
constexpr uint32_t SAVE_LOAD_TIP_STYLE = 0x1000;
constexpr uint32_t ACCOUNT_TEMPLATE_TYPE_EQUIP_ = 1;
constexpr const char16_t *VIS_NAMES[INV_VIS_CONTROLS] = {u"VisCape", u"VisHelm", u"VisCostume1", u"VisCostume2"};
// Children shown only for the controlled character: the weapon-set button,
// gold, cape, cape and helm visibility, both costume slots and their
// visibility controls.
constexpr int32_t PLAYER_ONLY[] = {INV_EQUIP_CHILD_CONFIG_SETS, INV_EQUIP_CHILD_GOLD,       INV_EQUIP_CHILD_CAPE,
                                   INV_EQUIP_CHILD_VIS_FIRST,   INV_EQUIP_CHILD_VIS_FIRST + 1,
                                   INV_EQUIP_CHILD_SLOT_FIRST + 7, INV_EQUIP_CHILD_SLOT_FIRST + 8,
                                   INV_EQUIP_CHILD_VIS_FIRST + 2, INV_EQUIP_CHILD_VIS_FIRST + 3};

// The encoded text travels as the create parameter. The skin class is pushed only onto a button
// that was really created; on failure the caller gets 0.
FrameId MakeButton(FrameId parent, int32_t code, uint32_t text, const char16_t *name) {
    const FrameId button =
        FrameCreate(parent, 0, code, UiCtlBtnProc, reinterpret_cast<uintptr_t>(TextEncodeId(text)), name);
    if (button)
        FramePushClass(button, UiCtlBtnProc, BUTTON_SKIN_PARAM);
    return button;
}

// The size is in bytes and includes the terminator: a coded string of 3 units is passed as 8
// bytes.
void SetTip(FrameId frame, const char16_t *coded, uint32_t styles) {
    FrameSetTooltip(frame, styles, UiTipProc, coded, uint32_t((StrLen(coded) + 1) * sizeof(char16_t)));
    FrameSetTooltipPlacement(frame, TIP_FRAME_ANCHOR, TIP_TIP_ANCHOR, {0, 0});
}

class CInvEquipment : public CUiCtlInstance {
public:
    void OnCreate(const void *) override {
        const FrameId id = ThisFrame();
        FrameCreate(id, 0, INV_EQUIP_CHILD_BACKGROUND, FrameDefProc, 0, u"Background");
        MakeButton(id, INV_EQUIP_CHILD_CONFIG_SETS, INV_EQUIP_TEXT_CONFIG_SETS, u"ConfigEquipSets");
        FrameCreate(id, 0, INV_EQUIP_CHILD_DOLL, GmAgentDollProc, 0, u"Doll");
        for (uint32_t s = 0; s < ITEM_EQUIP_SLOTS; ++s) {
            const FrameId slot = FrameCreate(id, SLOT_STYLES, INV_EQUIP_CHILD_SLOT_FIRST + int32_t(s), InvSlotProc, 0,
                                             INV_EQUIP_SLOT_NAMES[s]);
            // A slot that could not be created is skipped and the rest are still built;
            // RefreshSlot copes with the missing child.
            if (!slot)
                continue;
            // One bit per equip slot, so slot 4 gets mask 16.
            FrameSendMsg(slot, INV_SLOT_MSG_EQUIP_MASK, FrameMsgFromValue(int32_t(1u << s)), nullptr);
            FrameSendMsg(slot, INV_SLOT_MSG_BACKGROUND, FrameMsgFromValue(int32_t(INV_EQUIP_EMPTY_BACKGROUNDS[s])),
                         nullptr);
        }
        FrameCreate(id, GM_GOLD_STYLE_CARRIED, INV_EQUIP_CHILD_GOLD, GmGoldProc, 0, u"Gold");
        // Decided once, at creation: a later change of map or player flag does not add or remove
        // this button.
        if (MissionCliGetMap() == MISSION_MAP_OUTPOST && CharCliControlledHasPlayerFlag11())
            MakeButton(id, INV_EQUIP_CHILD_PVP_ITEM, INV_EQUIP_TEXT_PVP_ITEM, u"PvpItem");
        FrameCreate(id, SLOT_STYLES, INV_EQUIP_CHILD_CAPE, InvSlotProc, 0, u"Cape");
        const FrameId saveLoad = FrameCreate(id, 0, INV_EQUIP_CHILD_SAVE_LOAD, TemplatesStorageMenuProc, 0, u"SaveLoad");
        if (saveLoad) {
            FrameSendMsg(saveLoad, TEMPLATES_STORAGE_MSG_SET_TYPE, FrameMsgFromValue(ACCOUNT_TEMPLATE_TYPE_EQUIP_),
                         nullptr);
            SetTip(saveLoad, TextEncodeId(INV_EQUIP_TEXT_SAVE_LOAD_TIP), SAVE_LOAD_TIP_STYLE);
            FrameShow(saveLoad, CharCliControlledHasPlayerFlag11() ? 1 : 0);
        }
        for (uint32_t v = 0; v < INV_VIS_CONTROLS; ++v)
            FrameCreate(id, 0, INV_EQUIP_CHILD_VIS_FIRST + int32_t(v), InvVisibilityProc, v, VIS_NAMES[v]);
        // Broadcasts reach Message only for ids registered here. The show message is not among
        // them and has to be sent to this frame directly.
        for (const uint32_t msgId : {UI_MSG_GUILD_JOINED, UI_MSG_GUILD_LEFT, UI_MSG_GUILD_LEVEL, UI_MSG_ITEM_EQUIPPED,
                                     UI_MSG_ITEM_UNEQUIPPED, UI_MSG_ITEM_CHANGED_, INV_EQUIP_MSG_GET_WEARER})
            FrameRegisterMsg(id, msgId);
        FrameSetForm(id, INV_EQUIP_FORM);
        // Runs last because it looks up the cape and its visibility control among the children
        // made above.
        UpdateCape();
    }

    // Slot children are handled first and return early, so their notifications cannot fall through
    // to the button codes below.
    void OnNotify(const FrameMsgNotify *n) override {
        const int32_t code = n->childCode;
        if (code >= INV_EQUIP_CHILD_SLOT_FIRST && code < INV_EQUIP_CHILD_SLOT_FIRST + int32_t(ITEM_EQUIP_SLOTS)) {
            if (n->notifyCode != INV_SLOT_NOTIFY_EQUIP)
                return;
            const uint32_t item = uint32_t(n->param1);
            // Nothing is asked for an empty drop, for the item the slot already holds, or while no
            // agent is shown.
            if (!item || item == m_items[code - INV_EQUIP_CHILD_SLOT_FIRST] || !m_agent)
                return;
            const InvUseOnAgent use{item, m_agent};
            FrameBroadcastMsg(INV_UI_MSG_USE_ON_AGENT, &use, nullptr);
            return;
        }
        if (n->notifyCode != 6)
            return;
        if (code == INV_EQUIP_CHILD_CONFIG_SETS)
            FrameNotifyParent(ThisFrame(), INV_EQUIP_NOTIFY_EQUIP_SETS, 0, 0);
        else if (code == INV_EQUIP_CHILD_PVP_ITEM)
            FrameNotifyParent(ThisFrame(), INV_EQUIP_NOTIFY_PVP_ITEMS, 0, 0);
    }

    // Returns 1 for a message handled here and 0 for one it leaves alone.
    int32_t Message(uint32_t msgId, const void *msg, void *out) {
        switch (msgId) {
        case INV_EQUIP_MSG_SHOW_AGENT:
            Show(uint32_t(FrameMsgValue(msg)));
            return 1;
        case UI_MSG_GUILD_JOINED:
        case UI_MSG_GUILD_LEFT:
            UpdateCape();
            return 1;
        case UI_MSG_GUILD_LEVEL: {
            const auto *words = static_cast<const uint32_t *>(msg);
            // Level changes of other guilds do not affect the cape and are ignored.
            if (words && words[0] == GuildCliGetPlayerGuildId())
                UpdateCape();
            return 1;
        }
        case UI_MSG_ITEM_EQUIPPED:
        case UI_MSG_ITEM_UNEQUIPPED:
        case UI_MSG_ITEM_CHANGED_: {
            const auto *words = static_cast<const uint32_t *>(msg);
            if (!words)
                return 1;
            // The item id comes first in a change message but second in the equip messages, after
            // the inventory.
            const uint32_t item = msgId == UI_MSG_ITEM_CHANGED_ ? words[0] : words[1];
            for (uint32_t s = 0; s < ITEM_EQUIP_SLOTS; ++s) {
                // Matching by item alone would miss an item arriving in an empty slot, whose
                // cached id is 0; inventory and slot number catch that. Moving an item from slot 0
                // to slot 1 refreshes slot 0 by item and slot 1 by number. The id test comes first
                // because a change message is read only for its first word.
                const bool touched = m_items[s] == item ||
                                     (msgId != UI_MSG_ITEM_CHANGED_ && words[0] == m_inventory && words[2] == s);
                if (touched)
                    RefreshSlot(s);
            }
            return 1;
        }
        case INV_EQUIP_MSG_GET_WEARER:
            if (out)
                *static_cast<uint32_t *>(out) = m_agent;
            return 1;
        default:
            return 0;
        }
    }

    uint32_t Agent() const { return m_agent; }

private:
    static constexpr uint32_t UI_MSG_ITEM_CHANGED_ = 0x10000104;

    // Switches the view to another agent; a repeat of the current one returns at once. An agent
    // other than the controlled character counts as a hero here.
    void Show(uint32_t agent) {
        if (agent == m_agent)
            return;
        const FrameId id = ThisFrame();
        const bool player = agent && agent == CharCliAgentGetControlled();
        // These three fields must be set before the loop below, since RefreshSlot reads the
        // inventory and the hero flag.
        m_agent = agent;
        m_hero = agent && !player;
        m_inventory = player ? ItemCliGetPlayerInventoryId() : GmItemGetAgentInventory(agent);
        for (const int32_t code : PLAYER_ONLY)
            FrameShow(FrameGetChild(id, code), player ? 1 : 0);
        for (uint32_t s = 0; s < ITEM_EQUIP_SLOTS; ++s)
            RefreshSlot(s);
        FrameSendMsg(FrameGetChild(id, INV_EQUIP_CHILD_DOLL), GM_AGENT_DOLL_MSG_SET_AGENT,
                     FrameMsgFromValue(int32_t(agent)), nullptr);
        FrameSendMsg(FrameGetChild(id, INV_EQUIP_CHILD_SAVE_LOAD), TEMPLATES_STORAGE_MSG_SET_AGENT,
                     FrameMsgFromValue(int32_t(agent)), nullptr);
    }

    // Reads one slot afresh from the inventory and pushes item, flags and background to its frame.
    // The cached id is updated even when the frame is missing, so later comparisons stay right.
    void RefreshSlot(uint32_t s) {
        const FrameId slot = FrameGetChild(ThisFrame(), INV_EQUIP_CHILD_SLOT_FIRST + int32_t(s));
        // Starts at 1 so that a slot without an inventory is not flagged as hidden.
        uint32_t visible = 1;
        const uint32_t item = m_inventory ? ItemCliInventoryGetEquipSlot(m_inventory, s, &visible) : 0;
        m_items[s] = item;
        if (!slot)
            return;
        uint32_t flags = item && !visible ? INV_SLOT_FLAG_HIDDEN : 0;
        // Slots 0 and 1 are weapons for any agent; only the others become fixed on a hero. A
        // hero's hidden item in slot 4 thus gets both the hidden and the fixed flag.
        if (s < 2)
            flags |= INV_SLOT_FLAG_WEAPON;
        else if (m_hero)
            flags |= INV_SLOT_FLAG_FIXED;
        FrameSendMsg(slot, INV_SLOT_MSG_ITEM, FrameMsgFromValue(int32_t(item)), nullptr);
        FrameSendMsg(slot, INV_SLOT_MSG_FLAGS, FrameMsgFromValue(int32_t(flags)), nullptr);
        FrameSendMsg(slot, INV_SLOT_MSG_BACKGROUND,
                     FrameMsgFromValue(int32_t(item ? INV_SLOT_BACK_ALWAYS : INV_EQUIP_EMPTY_BACKGROUNDS[s])), nullptr);
    }

    // Being in no guild counts as level 0. The result picks the cape slot's background and tip as
    // well as the visibility control.
    void UpdateCape() {
        const FrameId id = ThisFrame();
        const uint32_t guild = GuildCliGetPlayerGuildId();
        const bool capes = (guild ? GuildCliGuildGetLevel(guild) : 0) >= INV_EQUIP_CAPE_GUILD_LEVEL;
        FrameShow(FrameGetChild(id, INV_EQUIP_CHILD_VIS_FIRST), capes ? 1 : 0);
        if (const FrameId cape = FrameGetChild(id, INV_EQUIP_CHILD_CAPE)) {
            FrameSendMsg(cape, INV_SLOT_MSG_BACKGROUND, FrameMsgFromValue(capes ? 18 : 17), nullptr);
            SetTip(cape, TextEncodeId(capes ? INV_EQUIP_TEXT_CAPE : INV_EQUIP_TEXT_NO_CAPE), 0);
        }
    }

    uint32_t m_agent = 0;
    uint32_t m_inventory = 0;
    bool m_hero = false;
    // Item ids last read, 0 for an empty slot; used to spot repeated drops and to find the slots a
    // message concerns.
    uint32_t m_items[ITEM_EQUIP_SLOTS] = {};
};

}  // namespace

// Asks the view by message, so callers need no access to the class. The result stays 0 for a null
// or invalid frame, or when no agent is shown.
uint32_t InvEquipmentGetAgent(FrameId frameId) {
    uint32_t agent = 0;
    if (frameId && FrameIsValid(frameId))
        FrameSendMsg(frameId, INV_EQUIP_MSG_GET_WEARER, nullptr, &agent);
    return agent;
}

int32_t InvEquipmentProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return UiCtlInstanceOwnMsgProc<CInvEquipment>(hdr, msg, out);
}

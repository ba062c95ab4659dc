// Selection and interaction: a click, a targeting key or a party key ends
// in the select-and-interact rule, which makes the agent the target and
// runs the one world action the click means; drags dropped on the world
// drop gold and items; the notifications of targets, hover and trades.
#include "ui/game/view/gmviewselect.h"

#include <cstdio>

#include "agentview/avapi.h"
#include "agentview/avgadget.h"
#include "agentview/avselect.h"
#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlstr.h"
#include "base/rtl/rtltime.h"
#include "char/cli/charcliagent.h"
#include "char/cli/charclichar.h"
#include "char/cli/charclicmd.h"
#include "char/cli/charcliplayer.h"
#include "char/cli/charclirelay.h"
#include "comm/commcli.h"
#include "const/constmission.h"
#include "engine/frame/frapi.h"
#include "engine/text/textapi.h"
#include "item/cli/itcliapi.h"
#include "item/cli/itclibag.h"
#include "item/cli/itcliname.h"
#include "mission/cli/mscliapi.h"
#include "trade/cli/trdcliapi.h"
#include "ui/game/gmapi.h"
#include "ui/game/camera/gmcam.h"
#include "ui/game/chat/gmchat.h"
#include "ui/game/agents/gmcoreaction.h"
#include "ui/game/dialogs/gmdialog.h"
#include "ui/game/view/gmviewint.h"
#include "ui/game/view/gmviewitems.h"
#include "ui/game/view/gmviewnotify.h"
#include "ui/game/camera/gmwalk.h"
#include "ui/game/items/gmitemsplit.h"

namespace {

constexpr uint32_t UI_MSG_TARGET_CHANGED = 0x10000020;
constexpr uint32_t UI_MSG_WALK_PLAYER = 0x10000021;
constexpr uint32_t UI_MSG_CANCEL_ACTIONS = 0x1000004f;
constexpr uint32_t UI_MSG_HOVER = 0x10000185;
constexpr uint32_t UI_MSG_SUPPRESSED = 0x1000019b;

constexpr int32_t HUD_CODE_HINT = 95;
constexpr uint32_t DLG_TRADE = 53;
constexpr uint32_t TRADE_MSG_CLICK_VIEW = 70;
constexpr uint32_t TRADE_MSG_PARTNER = 72;
constexpr uint32_t COMPASS_MSG_DROP = 70;

// Attack clicks on a mission of these area kinds teach the attack key.
constexpr uint32_t MISSION_FLAG_NO_ATTACK_HINT = 0x40000;
constexpr uint32_t AREA_KIND_HINT_A = 7;
constexpr uint32_t AREA_KIND_HINT_B = 11;
// The count is a float because the view's tick wears it down over time, so slow clicking may never
// reach this mark.
constexpr float ATTACK_CLICKS_HINT = 5.0f;
constexpr uint32_t HINT_ID_BIT_CLIENT = 0x10000000;
constexpr uint32_t TEXT_HINT_ATTACK = 2243;
constexpr uint32_t HINT_ATTACK_MS = 15000;
constexpr uint32_t HINT_ATTACK_KIND = 18;

// Drags over the world, by the kind of what is dragged.
constexpr uint32_t DRAG_KIND_COMPASS = 0;
constexpr uint32_t DRAG_KIND_GOLD = 3;
constexpr uint32_t DRAG_KIND_ITEM = 5;
constexpr uint32_t DRAG_KIND_BAG = 6;
constexpr uint32_t DRAG_KIND_7 = 7;
constexpr uint32_t DRAG_KIND_8 = 8;
constexpr uint32_t DRAG_KIND_9 = 9;
constexpr uint32_t DRAG_KIND_10 = 10;
constexpr uint32_t DRAG_KIND_ON_AGENT = 15;
// DragAccept hands this value out and GmViewDrop looks for it again, so the two must agree on it.
// That it equals DRAG_KIND_ITEM has no bearing: one is an answer, the other a kind of drag.
constexpr int32_t ACCEPT_DROP = 5;
constexpr uint32_t ITEM_FLAG_NO_DROP = 0x100;
constexpr uint32_t GADGET_FLAG_TAKES_DRAG = 0x4;

constexpr int32_t CHILD_DROP_QUESTION = 91;
constexpr uint32_t ITEM_SPLIT_STYLE = 0x30;
constexpr uint32_t DROP_QUESTION_STYLE = 0x94000;
constexpr uint32_t TEXT_GOLD_SPLIT_TITLE = 809;
constexpr uint32_t TEXT_GOLD_SPLIT_PROMPT = 808;
constexpr uint32_t TEXT_ITEM_SPLIT_TITLE = 806;
constexpr uint32_t TEXT_ITEM_SPLIT_PROMPT = 807;
constexpr uint32_t TEXT_DROP_WHILE_TRADING = 1111;
constexpr uint32_t TEXT_DROP_AFTER_TRADE = 1112;
// Compared with a strict "greater than", so 59999 ms after trade activity still asks and 60000 ms
// drops at once.
constexpr uint32_t TRADE_QUIET_MS = 59999;

// The codes the view's frame registers for. Each has its case in GmViewSelectNotify; a new code
// needs both an entry here and a case there.
constexpr uint32_t CODES[] = {UI_MSG_TARGET_CHANGED, UI_MSG_WALK_PLAYER, UI_MSG_CANCEL_ACTIONS,
                              GM_UI_MSG_SELECT_AGENT, GM_UI_MSG_SELECT_PLAYER, UI_MSG_HOVER,
                              UI_MSG_SUPPRESSED,     UI_MSG_TRADE_REQUEST};

bool Suppressed() {
    return (GmViewGetState()->flags & GM_VIEW_SUPPRESSED) != 0;
}

bool HintHidden() {
    return (GmViewGetState()->hidden[HUD_CODE_HINT] & (1u << GM_SHOW_TYPE_CUSTOMIZE)) != 0;
}

// Answers false when nothing is controlled or the character is not found, so a caller that needs a
// controlled agent has to test for that separately.
bool ControlledIsDead() {
    const uint32_t controlled = CharCliAgentGetControlled();
    const CCharCliChar *character = controlled ? CharCliCharGet(controlled) : nullptr;
    return character && character->IsDead();
}

void SendExamine(uint32_t target) {
    // The longest command is 10 characters of text, 10 digits and the terminator, 21 in all, so 32
    // leaves room.
    char16_t command[32];
    StrPrintf(command, 32, u"/.examine %u", target);
    CommSendCommand(command, 0);
}

// Counts attack clicks on the view state until the fifth. Without a mission, with the flag set or
// on another area kind, the click is not counted.
void NoteAttackClick() {
    GmViewState *view = GmViewGetState();
    if (!view->mission || (view->mission->flags & MISSION_FLAG_NO_ATTACK_HINT))
        return;
    if (view->mission->loadingArt != AREA_KIND_HINT_A && view->mission->loadingArt != AREA_KIND_HINT_B)
        return;
    view->attackClicks += 1.0f;
    if (view->attackClicks < ATTACK_CLICKS_HINT)
        return;
    // Cleared before the hidden test, so a player who has hidden the hint starts over at zero too
    // instead of staying at the threshold.
    view->attackClicks = 0;
    if (HintHidden())
        return;
    const UiHint hint{HINT_ID_BIT_CLIENT, TextEncodeId(TEXT_HINT_ATTACK), 0, HINT_ATTACK_MS, HINT_ATTACK_KIND};
    FrameBroadcastMsg(UI_MSG_HINT, &hint, nullptr);
}

// Word 0 is the new target. A nonzero word 1 makes it the hover agent as well, and a nonzero word
// 5 clears the camera's second agent. The examine command takes the target from the agent view,
// not from the message.
void OnTargetChanged(FrameId frame, const void *msg) {
    const uint32_t agent = GmMsgWord(msg, 0);
    GmDialogUpdateTradeButton(frame, agent);
    if (GmMsgWord(msg, 1)) {
        GmViewGetState()->flags &= ~GM_VIEW_MOUSE_MOVED;
        AvSelectSetHover(agent);
    }
    if (GmMsgWord(msg, 5))
        GmCamSetSecondAgent(0);
    if (GmViewGetState()->flags & GM_VIEW_EXAMINE)
        SendExamine(AvSelectGetTarget());
}

// Selects first, then interacts. GM_SELECT_NO_INTERACT has to be filtered out here because
// GmViewSelectInteract asserts that it is absent.
void OnSelect(uint32_t agent, uint32_t player, uint32_t flags) {
    // The record comes from our own broadcasts, but a bad one is only dropped.
    if ((flags & GM_SELECT_DBL_CLICK) && !(flags & GM_SELECT_DUE_TO_CLICK)) {
        // Flags 0x1 alone end here, while 0x3 passes. GmViewSelectInteract asserts the same rule,
        // so letting the record through would turn a bad notice into a failed assertion.
        LogMsgA(2, "Select notice dropped: flags 0x%x", flags);
        return;
    }
    GmViewSelect(agent, player);
    if (flags & GM_SELECT_DUE_TO_CLICK)
        GmCamNoteSelect();
    if (!(flags & GM_SELECT_NO_INTERACT))
        GmViewSelectInteract(agent, false, flags);
}

// With a trade window open, the request either goes to that window, when its partner is the
// agent's player, or replaces it. Without one it goes straight to the server.
void OnTradeRequest(FrameId frame, uint32_t agent) {
    // The agent may be gone by the time the request is heard.
    if (!AvAgentExists(agent)) {
        LogMsgA(2, "Trade request dropped: agent %u does not exist", agent);
        return;
    }
    const FrameId trade = DialogGetFrame(frame, DLG_TRADE);
    if (trade) {
        // Starts at 0 so that a window that answers nothing counts as having no partner. The test
        // for nonzero also keeps such a window from matching an agent whose player id is 0.
        uint32_t partner = 0;
        FrameSendMsg(trade, TRADE_MSG_PARTNER, nullptr, &partner);
        if (partner && partner == AvCharGetPlayerId(agent)) {
            FrameSendMsg(trade, TRADE_MSG_CLICK_VIEW, nullptr, nullptr);
            return;
        }
        // The old window is hidden and its trade cancelled before the new request is sent, so the
        // two trades do not overlap.
        DialogShow(frame, DLG_TRADE, 0, 0);
        TradeCliCancel();
    }
    CharCliCoreActionSend80(agent);
}

// Returns the answer for the drag's acceptOut, which GmViewDrop later reads to decide whether to
// act. Zero refuses; some kinds answer with their own number instead of ACCEPT_DROP.
int32_t DragAccept(const FrameMsgDrag &drag, int32_t current) {
    const GmViewState *view = GmViewGetState();
    const bool droppable = view->map == MISSION_MAP_GAME && !GmViewCinematicRuns();
    const uint32_t value = GmMsgWord(drag.data, 0);
    switch (drag.kind) {
    case DRAG_KIND_COMPASS:
        return 1;
    case DRAG_KIND_GOLD:
        return droppable ? ACCEPT_DROP : 0;
    case DRAG_KIND_ITEM:
        // The validation has to come first, because the item data is dereferenced right after it.
        return droppable && ItemCliValidate(value) && !(ItemCliGetItemData(value)->flags & ITEM_FLAG_NO_DROP)
                   ? ACCEPT_DROP
                   : 0;
    case DRAG_KIND_BAG: {
        if (!droppable || !ItemCliValidate(value))
            return 0;
        // The slot starts out of range, and that value is refused below, so a lookup that leaves
        // it unchanged ends in a refusal.
        uint32_t bagSlot = ITEM_BAG_SLOTS, count = 0;
        ItemCliItemGetContainedBag(value, &bagSlot, &count);
        // Slot 0 and the out-of-range value are refused, and the bag must be empty: slot 2 holding
        // 0 items is accepted, slot 2 holding 1 item is not.
        return bagSlot != 0 && bagSlot != ITEM_BAG_SLOTS && count == 0 ? ACCEPT_DROP : 0;
    }
    case DRAG_KIND_7:
        return ACCEPT_DROP;
    case DRAG_KIND_8:
        if (drag.data && GmMsgWord(drag.data, 2) != DRAG_KIND_8 && view->map == MISSION_MAP_OUTPOST)
            return ACCEPT_DROP;
        // Keeps whatever answer was already there rather than refusing.
        return current;
    case DRAG_KIND_9:
    case DRAG_KIND_10:
        return int32_t(drag.kind);
    case DRAG_KIND_ON_AGENT: {
        GmViewState *state = GmViewGetState();
        // The moved mark is set only on a real change of position; a drag held still refreshes
        // just the two flags below.
        if (drag.x != state->mouse[0] || drag.y != state->mouse[1]) {
            state->mouse[0] = drag.x;
            state->mouse[1] = drag.y;
            state->flags |= GM_VIEW_MOUSE_MOVED;
        }
        state->flags |= GM_VIEW_MOUSE_OVER | GM_VIEW_DRAG_OVER;
        const uint32_t hover = AvSelectGetHover();
        // The agent's kind is tested before its gadget flags are read. A character, or a gadget
        // without the 0x4 flag, gives 0.
        return hover && AvGetAgentDef(hover) == GM_AGENT_GADGET &&
                       (AvGadgetGetFlags(hover) & GADGET_FLAG_TAKES_DRAG)
                   ? int32_t(DRAG_KIND_ON_AGENT)
                   : 0;
    }
    default:
        return 0;
    }
}

// A stack goes to the split dialog and returns before the trade check, so the question below
// concerns a single item.
void DropItem(FrameId frame, uint32_t item) {
    if (!ItemCliValidate(item)) {
        LogMsgA(2, "Item drop dropped: item %u does not exist", item);
        return;
    }
    const uint32_t quantity = ItemCliGetItemQuantity(item);
    if (quantity > 1) {
        GmItemSplit(frame, GM_CHILD_ITEM_DROP_SPLIT, ITEM_SPLIT_STYLE, item, TEXT_ITEM_SPLIT_TITLE, TEXT_ITEM_SPLIT_PROMPT, 0);
        return;
    }
    uint32_t question;
    if (GmDialogTradeBusy(frame)) {
        question = TEXT_DROP_WHILE_TRADING;
    } else if (TimeGetMs() - GmViewGetState()->lastTradeMs > TRADE_QUIET_MS) {
        GmViewItemDropConfirmed(item);
        return;
    } else {
        question = TEXT_DROP_AFTER_TRADE;
    }
    // Held in a local so that the pointer passed to TextEncode stays valid during the call.
    const std::u16string name = GmViewItemName(item);
    const char16_t *text = TextEncode(question, TEXT_PARAM_CODED1, name.c_str(), TEXT_PARAM_NONE);
    // The item id travels as the dialog's user data, which is how the later answer knows what to
    // drop.
    GmViewMsgDialog(frame, CHILD_DROP_QUESTION, DROP_QUESTION_STYLE, text, int32_t(item));
}

}  // namespace

// The local target changes even while actions are suppressed; only the request to the server is
// held back. The player is tried before the agent, so at most one request goes out.
void GmViewSelect(uint32_t agent, uint32_t player) {
    if (AvAgentExists(agent))
        AvSelectSetManualTarget(agent);
    if (Suppressed())
        return;
    if (GmCanFocusPlayer(player))
        CharCliSend75(player);
    else if (GmCanFocusAgent(agent))
        CharCliSend73(agent);
}

// Works out one action in stages: the gates that forbid acting, the agent's default action, then
// the interact key's change to it. GM_WORLD_ACTION_NONE at the end means that nothing is run.
void GmViewSelectInteract(uint32_t agent, bool interact, uint32_t flags) {
    ASSERTMSG(!(flags & GM_SELECT_NO_INTERACT), "!(selectFlags & FLAG_NO_INTERACT)");
    ASSERTMSG(!(flags & GM_SELECT_DBL_CLICK) || (flags & GM_SELECT_DUE_TO_CLICK),
              "!(selectFlags & FLAG_DBL_CLICK) || (selectFlags & FLAG_DUE_TO_CLICK)");
    if (!agent || !AvAgentExists(agent) || GmViewIsObserving())
        return;
    // Flags 0x2 give true, 0x3 false. A key press without click flags also gives false, so it may
    // act on a friend as a double click does.
    const bool single = (flags & GM_SELECT_DUE_TO_CLICK) && !(flags & GM_SELECT_DBL_CLICK);
    const uint32_t controlled = CharCliAgentGetControlled();
    uint32_t action = GM_WORLD_ACTION_NONE;
    const bool noAction = Suppressed() || (single && (GmViewGetState()->flags & GM_VIEW_DOUBLE_CLICK_ONLY)) ||
                          !controlled || ControlledIsDead() || agent == controlled;
    if (!noAction) {
        // Allegiance is read for characters alone. Gadgets and items get 0, which is not friendly,
        // so a single click acts on them.
        const uint32_t allegiance = AvGetAgentDef(agent) == GM_AGENT_CHARACTER ? AvCharGetAllegiance(agent) : 0;
        const bool friendly = allegiance == 1 || allegiance == 2 || allegiance == 4 || allegiance == 5;
        if (!(single && friendly)) {
            action = GmCoreActionGetDefault(agent);
            // The interact key turns these four actions into walking up to the agent; others stay
            // as they are. As this precedes the attack test, that key does not count towards the
            // hint.
            if (interact && (action == GM_WORLD_ACTION_ATTACK || action == GM_WORLD_ACTION_TALK ||
                             action == GM_WORLD_ACTION_PICK_UP || action == GM_WORLD_ACTION_USE))
                action = GM_WORLD_ACTION_APPROACH;
        }
    }
    if (action == GM_WORLD_ACTION_ATTACK)
        NoteAttackClick();
    if (action == GM_WORLD_ACTION_NONE) {
        // The report key still works on an agent without an action, such as the own character, but
        // not on a single click.
        if (!single && GmIsKey148Down())
            GmCoreActionReport(agent);
        return;
    }
    if (flags & GM_SELECT_DUE_TO_CLICK)
        GmCamNoteClick();
    GmCoreActionRun(action, agent, single);
}

void GmViewItemDropConfirmed(uint32_t item) {
    CharCliSend51Pair(item, 1);
}

// The previous answer is passed in because one drag kind may keep it. Without a place for the
// answer nothing is evaluated, not even the mouse position.
void GmViewDragOver(FrameId, const FrameMsgDrag &drag) {
    if (drag.acceptOut)
        *drag.acceptOut = DragAccept(drag, *drag.acceptOut);
}

// Trusts the answer left by GmViewDragOver instead of testing map and item rules again; a missing
// answer counts as a refusal. Compass drags are forwarded whatever the answer.
void GmViewDrop(FrameId frame, const FrameMsgDrag &drag) {
    const int32_t accept = drag.acceptOut ? *drag.acceptOut : 0;
    const uint32_t value = GmMsgWord(drag.data, 0);
    switch (drag.kind) {
    case DRAG_KIND_COMPASS:
        if (const FrameId compass = FrameGetChild(frame, GM_CHILD_COMPASS))
            FrameSendMsg(compass, COMPASS_MSG_DROP, &drag, nullptr);
        break;
    case DRAG_KIND_GOLD:
        if (accept != ACCEPT_DROP)
            break;
        // A single piece cannot be split, so the dialog is skipped.
        if (ItemCliGetGold() < 2)
            CharCliSend54(1);
        else
            GmGoldSplit(frame, GM_CHILD_GOLD_DROP_SPLIT, TEXT_GOLD_SPLIT_TITLE, TEXT_GOLD_SPLIT_PROMPT, 0);
        break;
    case DRAG_KIND_ITEM:
    case DRAG_KIND_BAG:
        if (accept == ACCEPT_DROP)
            DropItem(frame, value);
        break;
    case DRAG_KIND_ON_AGENT:
        if (accept == int32_t(DRAG_KIND_ON_AGENT)) {
            // The hover agent is read again at the drop and may differ from the one the drag was
            // accepted for, hence the second existence check.
            const uint32_t hover = AvSelectGetHover();
            if (hover && AvAgentExists(hover))
                CharCliCoreActionSend89(hover, value);
        }
        break;
    default:
        break;
    }
}

// Returns true for a code handled here, even when its message was empty or dropped. Other codes go
// on to GmViewItemsNotify, whose answer is returned.
bool GmViewSelectNotify(FrameId frame, uint32_t code, const void *msg, void *out) {
    switch (code) {
    case UI_MSG_TARGET_CHANGED:
        OnTargetChanged(frame, msg);
        return true;
    case UI_MSG_WALK_PLAYER:
        GmWalkSetPlayer(GmMsgWord(msg, 0));
        return true;
    case UI_MSG_CANCEL_ACTIONS:
        // The dialog with a non-player character stays open while that character is still the
        // target.
        if (AvSelectGetTarget() != GmViewGetState()->npcAgent)
            DialogCloseNpcInteract(frame);
        GmWalkCancel();
        return true;
    case GM_UI_MSG_SELECT_AGENT: {
        if (!msg)
            return true;
        const auto *select = static_cast<const UiMsgGameSelect *>(msg);
        const uint32_t agent = select->id;
        // Agents that are not characters have no player, so 0 is passed and the focus request
        // falls to the agent.
        const uint32_t player = AvGetAgentDef(agent) == GM_AGENT_CHARACTER ? AvCharGetPlayerId(agent) : 0;
        OnSelect(agent, player, select->selectFlags);
        return true;
    }
    case GM_UI_MSG_SELECT_PLAYER: {
        if (!msg)
            return true;
        const auto *select = static_cast<const UiMsgGameSelect *>(msg);
        OnSelect(CharCliPlayerGetAgent(select->id), select->id, select->selectFlags);
        return true;
    }
    case UI_MSG_HOVER: {
        const uint32_t agent = GmMsgWord(msg, 0);
        if (agent) {
            GmViewGetState()->flags |= GM_VIEW_HOVER_FORCED;
            AvSelectSetHover(agent);
        } else {
            // Only the forced mark is removed; the hover agent itself stays until something else
            // sets it.
            GmViewGetState()->flags &= ~GM_VIEW_HOVER_FORCED;
        }
        return true;
    }
    case UI_MSG_SUPPRESSED:
        // Nothing is written when actions are allowed, so the sender must set its result to 0
        // beforehand.
        if (out && Suppressed())
            *static_cast<uint32_t *>(out) = 1;
        return true;
    case UI_MSG_TRADE_REQUEST:
        OnTradeRequest(frame, GmMsgWord(msg, 0));
        return true;
    default:
        return GmViewItemsNotify(frame, code, msg, out);
    }
}

// Registers the item codes as well, since GmViewSelectNotify passes them on.
void GmViewSelectRegister(FrameId frame) {
    for (uint32_t code : CODES)
        FrameRegisterMsg(frame, code);
    GmViewItemsRegister(frame);
}

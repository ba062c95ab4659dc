/*
 * Works out what the player may do to a target agent, offers it in a drop-down menu and carries
 * out the choice. The frame procedure keeps one target per frame in s_menus. Opening the list asks
 * GmCoreActionList for the entries, and a chosen entry goes through MenuRun to GmCoreActionRun or
 * GmCoreActionReport. What is allowed is decided while listing; running a world action asserts
 * that the agent exists but does not consult the mask again. World actions count from 0, and the
 * menu shifts them by CORE_ACTION_WORLD_FIRST to keep them apart from the report and none entries.
 */
#include "ui/game/agents/gmcoreaction.h"

#include <iterator>
#include <unordered_map>

#include "agentview/avapi.h"
#include "agentview/avselect.h"
#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlhandle.h"
#include "base/rtl/rtlstr.h"
#include "char/cli/charcliagent.h"
#include "char/cli/charclichar.h"
#include "char/cli/charclicmd.h"
#include "char/cli/charclimsg.h"
#include "char/cli/charcliplayer.h"
#include "engine/agent/agapi.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frrect.h"
#include "engine/gr/grmaterial.h"
#include "engine/text/textapi.h"
#include "item/cli/itcliapi.h"
#include "item/cli/itclibag.h"
#include "mission/cli/mscliapi.h"
#include "ui/controls/uictldropmenu.h"
#include "ui/controls/uictldropmenuentry.h"
#include "ui/game/chat/gmchat.h"
#include "ui/game/camera/gmwalk.h"

namespace {

constexpr uint32_t STATUS_DEAD = 0x10;
constexpr uint32_t ITEM_FLAG_ATTACKS = 0x2000000;
// These codes go out through CharCliAgentSendAction. Attack, talk, pick up and use carry their
// report as a flag in their own command instead.
constexpr uint32_t REPORT_DEAD = 0;
constexpr uint32_t REPORT_APPROACHED = 3;
constexpr uint32_t REPORT_OTHER = 10;
constexpr uint32_t MSG_PICK_UP = 70;
constexpr uint32_t MENU_STYLE = 0x80;
constexpr int32_t CHILD_MENU = 0;

constexpr uint32_t TEXT_ATTACK = 38887;
constexpr uint32_t TEXT_REPORT = 38888;
constexpr uint32_t TEXT_NONE = 38889;
constexpr uint32_t TEXT_INTERACT = 38890;
constexpr uint32_t TEXT_APPROACH = 38891;
constexpr uint32_t TEXT_TALK = 38892;
constexpr uint32_t TEXT_PICK_UP = 38893;
constexpr uint32_t TEXT_TRADE = 38894;
constexpr uint32_t TEXT_USE = 38895;

// The order the menu shows the world actions in, after the default one.
constexpr uint32_t DISPLAY_ORDER[WORLD_ACTIONS] = {GM_WORLD_ACTION_ATTACK, GM_WORLD_ACTION_PICK_UP,
                                                   GM_WORLD_ACTION_USE,    GM_WORLD_ACTION_APPROACH,
                                                   GM_WORLD_ACTION_TALK,   GM_WORLD_ACTION_TRADE};

// The menu's draw-rectangle fills by kind 2..5.
constexpr uint32_t MENU_FILLS[4] = {0xff808080, 0x80ffffff, 0x808080ff, 0x8080ff80};

// The target is an agent, a name or one of two ids; each target message sets one and zeroes the
// rest. The list is built from agent alone, so a name or id target shows the disabled none entry.
// The other fields serve to tell whether the target changed.
struct CoreActionMenu {
    uint32_t agent;
    char16_t name[GM_CORE_ACTION_NAME_CHARS];
    uint32_t idA;
    uint32_t idB;
};
// Entries live from the frame's create message to its destroy message. An unordered_map does not
// move its entries when it grows, so a pointer to one stays good while messages are sent.
std::unordered_map<FrameId, CoreActionMenu> s_menus;

bool IsCharacter(uint32_t agent) {
    return AvGetAgentDef(agent) == GM_AGENT_CHARACTER;
}

bool IsDeadCharacter(uint32_t agent) {
    return IsCharacter(agent) && (AvCharGetStatus(agent) & STATUS_DEAD);
}

// With no controlled agent, or no record for it, the answer is false and the world actions stay on
// the list. SendPickUp treats the same case the other way and sends nothing.
bool ControlledIsDead() {
    const uint32_t controlled = CharCliAgentGetControlled();
    const CCharCliChar *character = controlled ? CharCliCharGet(controlled) : nullptr;
    return character && character->IsDead();
}

// Friendly characters offer talk only in an outpost and with the mark.
bool OffersTalk(uint32_t agent) {
    return MissionCliGetMap() == MISSION_MAP_OUTPOST && AvCharHasInteractionMark(agent);
}

// The world actions allowed on the agent, as a bit mask.
uint32_t AllowedMask(uint32_t agent) {
    // Approach is part of each result; the agent's kind, death and allegiance decide what joins
    // it. GmCoreActionGetDefault makes the same distinctions, so change the two together.
    const uint32_t def = AvGetAgentDef(agent);
    if (def == GM_AGENT_GADGET)
        return (1u << GM_WORLD_ACTION_APPROACH) | (1u << GM_WORLD_ACTION_USE);
    if (def == GM_AGENT_ITEM)
        return (1u << GM_WORLD_ACTION_APPROACH) | (1u << GM_WORLD_ACTION_PICK_UP);
    if (def != GM_AGENT_CHARACTER)
        return 1u << GM_WORLD_ACTION_APPROACH;
    const uint32_t allegiance = AvCharGetAllegiance(agent);
    uint32_t mask = 1u << GM_WORLD_ACTION_APPROACH;
    // This return also covers the dead, so a corpse offers neither attack nor trade, whatever its
    // allegiance.
    if (IsDeadCharacter(agent) || allegiance < 1 || allegiance > 6)
        return mask;
    // Allegiance 2 and 3 can be attacked, 6 talks on any map, and 1, 4 and 5 talk when OffersTalk
    // agrees.
    if (allegiance == 2 || allegiance == 3) {
        if (GmCoreActionPlayerCanAttack())
            mask |= 1u << GM_WORLD_ACTION_ATTACK;
    } else if (allegiance == 6 || OffersTalk(agent)) {
        mask |= 1u << GM_WORLD_ACTION_TALK;
    }
    // Trade is tested apart from the chain above. A living player of allegiance 2 can thus have
    // both attack and trade, while one of allegiance 3 never gets trade.
    if (AvCharIsPlayer(agent) && allegiance != 3)
        mask |= 1u << GM_WORLD_ACTION_TRADE;
    return mask;
}

// Message 70 {agent, report}, sent while the controlled character lives.
void SendPickUp(uint32_t agent, bool report) {
    const uint32_t controlled = CharCliAgentGetControlled();
    const CCharCliChar *character = controlled ? CharCliCharGet(controlled) : nullptr;
    if (!character || character->IsDead())
        return;
    // The stop comes after the check, so a refused pick-up leaves the character's movement alone.
    CharCliControlledStopMoving();
    const uintptr_t words[3] = {MSG_PICK_UP, agent, report ? 1u : 0u};
    CharCliMsgSend(words, 3);
}

void MenuSetTarget(FrameId frame, CoreActionMenu *menu, uint32_t agent, const char16_t *name, uint32_t idA,
                   uint32_t idB) {
    // Compared before the fields are overwritten. A null name counts as an empty one.
    const bool changed = menu->agent != agent || menu->idA != idA || menu->idB != idB ||
                         StrCmp(menu->name, name ? name : u"") != 0;
    const bool set = agent || idA || idB || (name && *name);
    menu->agent = agent;
    menu->idA = idA;
    menu->idB = idB;
    menu->name[0] = 0;
    if (name)
        StrCopy(menu->name, name, GM_CORE_ACTION_NAME_CHARS);
    // Entries of the old target are cleared when a different, non-empty target arrives. Setting
    // the same agent again, or setting no target, leaves the list alone.
    if (set && changed)
        if (const FrameId list = FrameGetChild(frame, CHILD_MENU))
            FrameSendMsg(list, UI_CTL_DROP_MENU_MSG_CLEAR, nullptr, nullptr);
}

void MenuFill(FrameId frame, const CoreActionMenu &menu) {
    const FrameId list = FrameGetChild(frame, CHILD_MENU);
    if (!list)
        return;
    uint32_t actions[GM_CORE_ACTION_LIST_MAX];
    const uint32_t count = GmCoreActionList(menu.agent, actions);
    for (uint32_t i = 0; i < count; ++i) {
        // The action code stored in the entry comes back as param1 of the chosen notice and is
        // what MenuRun receives.
        const UiCtlDropMenuEntryCreate entry{actions[i], nullptr, 0,
                                             TextEncodeId(GmCoreActionGetLabel(actions[i], menu.agent))};
        FrameSendMsg(list, UI_CTL_DROP_MENU_MSG_ADD, &entry, nullptr);
    }
    // The count is 0 without a target, when the agent is gone, or for an observer. One disabled
    // entry then keeps the list from opening empty.
    if (!count) {
        const UiCtlDropMenuEntryCreate none{CORE_ACTION_NONE, nullptr, 0, TextEncodeId(TEXT_NONE)};
        FrameSendMsg(list, UI_CTL_DROP_MENU_MSG_ADD_DISABLED, &none, nullptr);
    }
}

void MenuRun(const CoreActionMenu &menu, uint32_t action) {
    if (action >= CORE_ACTION_WORLD_FIRST && action < CORE_ACTION_WORLD_TERM) {
        // The target may have gone while the list was open.
        if (AvAgentExists(menu.agent))
            GmCoreActionRun(action - CORE_ACTION_WORLD_FIRST, menu.agent, false);
        return;
    }
    // The none code passes the check and does nothing.
    ASSERTMSG(action == CORE_ACTION_REPORT || action == CORE_ACTION_NONE, "invalid core action");
    if (action == CORE_ACTION_REPORT)
        GmCoreActionReport(menu.agent);
}

void MenuDrawRect(FrameId frame, const FrameMsgDrawRect *req) {
    if (req->kind < 2 || req->kind > 5)
        return;
    // Kinds 2 to 5 map to fills 0 to 3, so kind 3 takes MENU_FILLS[1], 0x80ffffff. The range test
    // above keeps the index inside the table.
    HGrMaterial material = GrMaterialCreateSolidColor(&MENU_FILLS[req->kind - 2]);
    HGrModel model = nullptr;
    FrameContentAddMaterial(frame, &req->rect, material, {1, 1}, {0, 0}, uint32_t(req->layer), &model);
    GrMaterialClose(material);
    // A caller that asks for the model takes over the handle; otherwise it is closed here so it
    // does not leak.
    if (req->model)
        *req->model = model;
    else if (model)
        HandleClose(HandleToRec(model));
}

}  // namespace

// Needs a valid item in equip slot 0 whose data carries the attack flag, and no bundle in hand.
// The visible value is required by the call but not used.
bool GmCoreActionPlayerCanAttack() {
    uint32_t visible = 0;
    const uint32_t weapon = ItemCliInventoryGetEquipSlot(ItemCliGetPlayerInventoryId(), 0, &visible);
    if (!weapon || !ItemCliValidate(weapon))
        return false;
    if (CharCliAgentGetBundle(CharCliAgentGetControlled()))
        return false;
    return (ItemCliGetItemData(weapon)->flags & ITEM_FLAG_ATTACKS) != 0;
}

// The agent must exist. The result can be GM_WORLD_ACTION_NONE, so a caller has to check the range
// before using it as a shift or an index.
uint32_t GmCoreActionGetDefault(uint32_t agent) {
    ASSERTMSG(AvAgentExists(agent), "AvAgentExists(agentId)");
    const uint32_t def = AvGetAgentDef(agent);
    if (def != GM_AGENT_CHARACTER) {
        if (def == GM_AGENT_GADGET)
            return GM_WORLD_ACTION_USE;
        if (def == GM_AGENT_ITEM)
            return GM_WORLD_ACTION_PICK_UP;
        return GM_WORLD_ACTION_NONE;
    }
    // Death is tested before allegiance, so a dead foe is approached and not attacked.
    if (IsDeadCharacter(agent))
        return GM_WORLD_ACTION_APPROACH;
    switch (AvCharGetAllegiance(agent)) {
    case 2:
    case 3:
        return GmCoreActionPlayerCanAttack() ? GM_WORLD_ACTION_ATTACK : GM_WORLD_ACTION_APPROACH;
    case 6:
        return GM_WORLD_ACTION_TALK;
    case 1:
    case 4:
    case 5:
        return OffersTalk(agent) ? GM_WORLD_ACTION_TALK : GM_WORLD_ACTION_APPROACH;
    default:
        return GM_WORLD_ACTION_NONE;
    }
}

// Takes the plain world action, without the menu's shift. Passing single as true suppresses the
// report even while the key is held.
void GmCoreActionRun(uint32_t worldAction, uint32_t agent, bool single) {
    ASSERTMSG(worldAction < WORLD_ACTIONS, "worldAction < WORLD_ACTIONS");
    ASSERTMSG(AvAgentExists(agent), "AvAgentExists(agentId)");
    const bool report = !single && GmIsKey148Down();
    switch (worldAction) {
    case GM_WORLD_ACTION_ATTACK:
        CharCliCoreActionSend45(agent, report);
        // An attacked agent that was the automatic target becomes the manual one; with another
        // automatic target the selection stays as it is.
        if (AvSelectGetAutoTarget() == agent)
            AvSelectSetManualTarget(agent);
        break;
    case GM_WORLD_ACTION_APPROACH:
        // A living character gets a command that names the agent. Anything else is walked to at
        // the position read now, so the walk does not follow an agent that moves later.
        if (IsCharacter(agent) && !IsDeadCharacter(agent)) {
            CharCliCoreActionSend58(agent);
        } else {
            AgentPoint point{};
            AgentGetPosition(agent, &point);
            GmWalkToPoint(point.x, point.y, point.plane);
        }
        // Neither way of approaching carries a report flag, so the report is a message of its own.
        if (report)
            CharCliAgentSendAction(REPORT_APPROACHED, agent);
        break;
    case GM_WORLD_ACTION_TALK:
        CharCliCoreActionSend64(agent, report);
        break;
    case GM_WORLD_ACTION_PICK_UP:
        SendPickUp(agent, report);
        break;
    case GM_WORLD_ACTION_TRADE:
        // Trade is broadcast to the frames, and the report key has no effect on it.
        FrameBroadcastMsg(UI_MSG_TRADE_REQUEST, &agent, nullptr);
        break;
    case GM_WORLD_ACTION_USE:
        CharCliCoreActionSend88(agent, report);
        break;
    default:
        break;
    }
}

void GmCoreActionReport(uint32_t agent) {
    // MenuRun does not check that the agent still exists before a report, so the character data is
    // tested before the status is read. Without data the report is REPORT_OTHER.
    const bool dead = AvCharHasData(agent) && (AvCharGetStatus(agent) & STATUS_DEAD);
    CharCliAgentSendAction(dead ? REPORT_DEAD : REPORT_OTHER, agent);
}

uint32_t GmCoreActionList(uint32_t target, uint32_t out[GM_CORE_ACTION_LIST_MAX]) {
    if (!target || !AvAgentExists(target) || MissionCliIsObserver())
        return 0;
    uint32_t count = 0;
    // On the player's own character, or while that character is dead, the list holds the report
    // entry alone.
    if (target != CharCliAgentGetControlled() && !ControlledIsDead()) {
        uint32_t mask = AllowedMask(target);
        const uint32_t first = GmCoreActionGetDefault(target);
        // The default goes first and leaves the mask so that it is not listed twice. For a living
        // player of allegiance 1 with the mark in an outpost the default is talk, and the list
        // reads talk, approach, trade, report.
        if (first < WORLD_ACTIONS && (mask & (1u << first))) {
            out[count++] = CORE_ACTION_WORLD_FIRST + first;
            mask &= ~(1u << first);
        }
        for (uint32_t action : DISPLAY_ORDER)
            if (mask & (1u << action))
                out[count++] = CORE_ACTION_WORLD_FIRST + action;
    }
    out[count++] = CORE_ACTION_REPORT;
    return count;
}

uint32_t GmCoreActionGetLabel(uint32_t coreAction, uint32_t agent) {
    switch (coreAction) {
    case CORE_ACTION_REPORT:
        return TEXT_REPORT;
    case CORE_ACTION_WORLD_FIRST + GM_WORLD_ACTION_ATTACK:
        return TEXT_ATTACK;
    case CORE_ACTION_WORLD_FIRST + GM_WORLD_ACTION_APPROACH:
        // The two labels follow the two ways GmCoreActionRun carries out an approach: interact for
        // a living character, approach for the rest.
        return IsCharacter(agent) && !IsDeadCharacter(agent) ? TEXT_INTERACT : TEXT_APPROACH;
    case CORE_ACTION_WORLD_FIRST + GM_WORLD_ACTION_TALK:
        return TEXT_TALK;
    case CORE_ACTION_WORLD_FIRST + GM_WORLD_ACTION_PICK_UP:
        return TEXT_PICK_UP;
    case CORE_ACTION_WORLD_FIRST + GM_WORLD_ACTION_TRADE:
        return TEXT_TRADE;
    case CORE_ACTION_WORLD_FIRST + GM_WORLD_ACTION_USE:
        return TEXT_USE;
    default:
        return TEXT_NONE;
    }
}

// Messages handled in full return from their case. Create and destroy do their part and then go on
// to FrameDefProc, as do notices from other children.
int32_t GmCoreActionProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId frame = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        ASSERTMSG(!*static_cast<const uintptr_t *>(msg), "!*hdr.param");
        s_menus[frame] = CoreActionMenu{};
        // Static because its address is handed to the drop menu as the create parameter, so it
        // stays valid after this case ends.
        static const UiCtlDropMenuCreate s_button{UiCtlToggleProc, 0};
        FrameCreate(frame, MENU_STYLE, CHILD_MENU, UiCtlDropMenuProc,
                    reinterpret_cast<uintptr_t>(&s_button), nullptr);
        break;
    }
    case FRAME_MSG_DESTROY:
        s_menus.erase(frame);
        break;
    case GM_CORE_ACTION_MSG_AGENT: {
        const uint32_t agent = uint32_t(FrameMsgValue(msg));
        // Agent 0 is allowed and clears the target.
        ASSERTMSG(!agent || AvAgentExists(agent), "AvValidate(agentId)");
        MenuSetTarget(frame, &s_menus[frame], agent, nullptr, 0, 0);
        return 0;
    }
    case GM_CORE_ACTION_MSG_NAME: {
        const auto *name = static_cast<const char16_t *>(msg);
        // The name must leave room for its terminator in the target's buffer.
        ASSERTMSG(!name || StrLen(name) < GM_CORE_ACTION_NAME_CHARS,
                  "StrLen(decodedName) < arrsize(m_target.decodedName)");
        MenuSetTarget(frame, &s_menus[frame], 0, name, 0, 0);
        return 0;
    }
    case GM_CORE_ACTION_MSG_ID_A:
        MenuSetTarget(frame, &s_menus[frame], 0, nullptr, uint32_t(FrameMsgValue(msg)), 0);
        return 0;
    case GM_CORE_ACTION_MSG_ID_B:
        MenuSetTarget(frame, &s_menus[frame], 0, nullptr, 0, uint32_t(FrameMsgValue(msg)));
        return 0;
    case FRAME_MSG_MEASURE: {
        const auto *measure = static_cast<const FrameMsgMeasure *>(msg);
        // Without the list child the size is left as the caller set it.
        if (const FrameId list = FrameGetChild(frame, CHILD_MENU)) {
            const FrameSize size = FrameGetPreferredSize(list, measure->maxWidth, measure->maxHeight);
            measure->size[0] = size.w;
            measure->size[1] = size.h;
        }
        return 1;
    }
    case FRAME_MSG_DRAW_RECT:
        MenuDrawRect(frame, static_cast<const FrameMsgDrawRect *>(msg));
        return 1;
    case FRAME_MSG_CHILD_NOTIFY: {
        const auto *notify = static_cast<const FrameMsgNotify *>(msg);
        if (notify->childCode != CHILD_MENU)
            break;
        // Looked up with find, since the index operator would add an entry for a frame that has
        // none.
        const auto found = s_menus.find(frame);
        if (found == s_menus.end())
            break;
        if (notify->notifyCode == UI_CTL_DROP_MENU_NOTIFY_OPENED) {
            // The list is filled at each opening, so it reflects deaths, equipment and map as they
            // are at that moment.
            MenuFill(frame, found->second);
            return 1;
        }
        if (notify->notifyCode == UI_CTL_DROP_MENU_NOTIFY_CHOSEN) {
            MenuRun(found->second, uint32_t(notify->param1));
            return 1;
        }
        break;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

// The game view's key actions: which action keys it registers, the gates a
// key press passes (developer keys, free camera, cinematic, start menu,
// world map, walker) and the action table behind them.
#include <initializer_list>

#include "agentview/avapi.h"
#include "agentview/avselect.h"
#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"
#include "char/cli/charclichar.h"
#include "char/cli/charclicmd.h"
#include "char/cli/charclihero.h"
#include "char/cli/charcliplayer.h"
#include "char/cli/charcliskill.h"
#include "const/constmission.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frkey.h"
#include "engine/text/textapi.h"
#include "mission/cli/mscliapi.h"
#include "party/cli/pycliparty.h"
#include "pref/prapi.h"
#include "ui/game/gmcontext.h"
#include "ui/game/dialogs/gmdialog.h"
#include "ui/game/view/gmviewint.h"
#include "ui/game/view/gmviewitems.h"
#include "ui/game/view/gmviewselect.h"
#include "ui/game/view/gmviewnotify.h"
#include "ui/game/camera/gmcam.h"
#include "ui/game/map/worldmap.h"
#include "ui/game/party/ptwindow.h"
#include "ui/game/skills/gmskhelpers.h"
#include "ui/game/hud/gmstartmenu.h"
#include "ui/game/camera/gmwalk.h"

namespace {

// The quit confirmation (start-menu item 11).
constexpr uint32_t QUIT_QUESTION_STYLE = 0x254000;
constexpr uint32_t TEXT_QUIT_QUESTION = 830;

// A key is unregistered with the same flags it was registered with, so code that changes a key's
// flags has to name the old set first.
constexpr uint32_t KEY_FLAGS = 4;
constexpr uint32_t DEV_KEY_FLAGS = 0x29;
constexpr uint32_t DEV_KEY_FLAGS_ENGAGED = 5;
// The sum of MODIFIER_ALT (2) and MODIFIER_SHIFT (4): both held, and nothing else.
constexpr uint32_t DEV_MODIFIERS = 6;
constexpr uint32_t MODIFIER_ALT = 0x2;
constexpr uint32_t MODIFIER_SHIFT = 0x4;

// Action keys: CONST_KEY_FIRST up to CONST_KEY_TERM (which stands for no
// key in tables) and the few after it.
constexpr uint32_t CONST_KEY_FIRST = 128;
constexpr uint32_t CONST_KEY_TERM = 298;
constexpr uint32_t CONST_KEY_ACTION_CANCEL = 175;
constexpr uint32_t CONST_KEY_ACTION_SELECT_INTERACT = 128;
constexpr uint32_t CONST_KEY_ACTION_INTERACT = 204;
constexpr uint32_t CONST_KEY_COMMAND_HENCHMEN = 214;
// The seven hero command keys lie in two blocks, 215 to 217 and 258 to 261, so ActionKeyDown works
// out the hero number separately for each.
constexpr uint32_t CONST_KEY_COMMAND_HERO1 = 215;
constexpr uint32_t CONST_KEY_COMMAND_HERO3 = 217;
constexpr uint32_t CONST_KEY_COMMAND_HERO4 = 258;
constexpr uint32_t CONST_KEY_COMMAND_HERO7 = 261;
constexpr uint32_t CONST_KEY_COMMAND_PARTY_CANCEL = 219;
static_assert(CONST_KEY_FIRST < CONST_KEY_TERM);
constexpr uint32_t KEY_WORLD_MAP = 140;
constexpr uint32_t KEY_SKILL_FIRST = 164;
constexpr uint32_t KEY_SKILL_LAST = 171;
constexpr uint32_t KEY_CONCISE_TOGGLE = 68;

constexpr uint32_t CAMERA_MODE_FREE = 2;

// Agent class masks of the targeting keys.
constexpr uint32_t MASK_M3 = 0x1000600;

constexpr uint32_t UI_MSG_HERO_COMMANDER_TOGGLE = 0x10000199;
constexpr uint32_t UI_MSG_PET_COMMANDER_TOGGLE = 0x100001af;
constexpr uint32_t UI_MSG_START_ITEM_3 = 0x1000016c;
constexpr uint32_t UI_MSG_START_ITEM_12 = 0x1000016d;
constexpr uint32_t UI_MSG_TEMPLATE_CLOSE = 0x100001b4;
constexpr uint32_t UI_MSG_TEMPLATE_LOAD = 0x100001b6;
constexpr uint32_t UI_MSG_TEMPLATE_MANAGE = 0x100001b7;
constexpr uint32_t UI_MSG_TEMPLATE_SAVE = 0x100001b8;

constexpr float WORLD_MAP_FADE_SECONDS = 0.3f;

// First key of each hero's eight skill keys; a hero id of 38 ends the
// commander records.
constexpr uint32_t HERO_KEY_GROUPS = 7;
// Each entry starts a run of eight keys, for example 245 to 252 and then 262 to 269. The codes 253
// to 261 between them belong to other actions.
constexpr uint32_t HERO_KEY_FIRST[HERO_KEY_GROUPS] = {229, 237, 245, 262, 270, 278, 286};
constexpr uint32_t HERO_ID_TERM = 38;

// Floating-dialog rows the keys toggle.
struct KeyRow {
    uint32_t key, row;
};
constexpr KeyRow KEY_ROWS[] = {{138, 8},  {139, 17}, {142, 39}, {143, 10}, {182, 23}, {184, 19},
                               {185, 13}, {186, 14}, {189, 41}, {228, 16}, {253, 28}};
// Start-menu items that toggle a row (17: the item does something else).
constexpr uint32_t START_ITEM_ROWS[START_MENU_ITEMS] = {19, 8, 10, 17, 13, 14, 16, 17, 17,
                                                           23, 26, 17, 17, 17, 29, 39, 41};
constexpr uint32_t ROW_INVENTORY = 17;
constexpr uint32_t ROW_OBSERVE_SELECT = 26;
constexpr uint32_t ROW_PARTY_SEARCH = 29;
constexpr uint32_t ROW_PVP_ITEM = 38;

void RegisterRange(FrameId frame, uint32_t first, uint32_t last, uint32_t flags = KEY_FLAGS) {
    // Both ends are included: 129 to 132 registers four keys.
    for (uint32_t key = first; key <= last; ++key)
        FrameRegisterKey(frame, key, flags);
}

void RegisterList(FrameId frame, std::initializer_list<uint32_t> keys, uint32_t flags = KEY_FLAGS) {
    for (uint32_t key : keys)
        FrameRegisterKey(frame, key, flags);
}

bool IsOutpost() {
    return GmViewGetState()->map == MISSION_MAP_OUTPOST;
}

bool IsGameMap() {
    return GmViewGetState()->map == MISSION_MAP_GAME;
}

bool IsChapter5() {
    const ConstMission *mission = GmViewGetState()->mission;
    // Before a mission is set the pointer is null, which counts as not chapter 5.
    return mission && mission->chapter == 5;
}

uint32_t MaskM1() {
    // The class mask depends on the kind of map, so callers fetch it at each key press and do not
    // keep it.
    return IsGameMap() ? 0x2008 : 0x2000001;
}

uint32_t MaskM2() {
    if (!IsGameMap())
        return 160;
    // While observing, the mask lacks 0x2000000: 0xa000093 less that bit is 0x8000093.
    return GmViewIsObserving() ? 0x8000093 : 0xa000093;
}

uint32_t Flags() {
    return GmViewGetState()->flags;
}

void SetFlag(uint32_t flag, bool on) {
    // The reference goes straight into the shared view state. A change to the name flags shows
    // only after GmViewApplyNameMasks.
    uint32_t &flags = GmViewGetState()->flags;
    flags = on ? (flags | flag) : (flags & ~flag);
}

void SendChild(FrameId frame, int32_t code, uint32_t msgId, const void *msg, void *out = nullptr) {
    // Without the child nothing is sent and `out` keeps the value the caller gave it, so callers
    // must set it beforehand.
    if (const FrameId child = FrameGetChild(frame, code))
        FrameSendMsg(child, msgId, msg, out);
}

void SendChildValue(FrameId frame, int32_t code, uint32_t msgId, int32_t value) {
    SendChild(frame, code, msgId, FrameMsgFromValue(value));
}

// Undoes what the name keys did while held. Those keys change only the view flags and never the
// preferences, so the preferences still hold the state to return to.
void RestoreNameFlags() {
    SetFlag(GM_VIEW_NAMES_A, PrefGetFlag(GM_PREF_NAMES_A) != 0);
    SetFlag(GM_VIEW_NAMES_B, PrefGetFlag(GM_PREF_NAMES_B) != 0);
    GmViewApplyNameMasks();
}

void SelectParty(uint32_t slot) {
    // A slot past the end of the party has no member, so a key for an empty place does nothing.
    const PartyMember *member = PartyCliPartyGetMember(0, slot);
    if (!member)
        return;
    // The meaning of the id follows the member's kind, a player number or an agent, which is why
    // two different messages are broadcast. Other kinds select nothing.
    const UiMsgGameSelect select{GM_SELECT_NO_INTERACT, member->id};
    if (member->kind == PARTY_MEMBER_PLAYER)
        FrameBroadcastMsg(GM_UI_MSG_SELECT_PLAYER, &select, nullptr);
    else if (member->kind == PARTY_MEMBER_AGENT)
        FrameBroadcastMsg(GM_UI_MSG_SELECT_AGENT, &select, nullptr);
}

// Selects the agent the own party marked last (a player's called target).
void SelectMarkedTarget() {
    const PartyPlayer *marked = PartyCliGetMarkedPlayer(0);
    // No marked player, or one without a marker, leaves the current target alone.
    if (!marked || !marked->marker)
        return;
    const UiMsgGameSelect select{GM_SELECT_NO_INTERACT, marked->marker};
    FrameBroadcastMsg(GM_UI_MSG_SELECT_AGENT, &select, nullptr);
}

// The agent a party member stands on: a player's character, or the agent
// of a hero or henchman.
uint32_t MemberAgent(const PartyMember &member) {
    return member.kind == PARTY_MEMBER_PLAYER ? CharCliPlayerGetAgent(member.id) : member.id;
}

// Steps from the party position of the current target (of the followed
// agent while the character is dead or missing; from the end when not in
// the party) to the next or previous member, skipping members whose agent
// is not here while the character lives, and selects it.
void CycleParty(bool forward) {
    uint32_t count = 0;
    // Members are counted by asking until a slot comes back empty, so the slots are taken to be
    // filled without gaps.
    while (PartyCliPartyGetMember(0, count))
        ++count;
    if (!count)
        return;
    const uint32_t controlled = CharCliAgentGetControlled();
    // Alive needs a controlled agent that is present and not dead. The agent's existence is tested
    // before its status is read.
    const bool alive = controlled && AvAgentExists(controlled) && !(AvCharGetStatus(controlled) & CHAR_STATUS_DEAD);
    const uint32_t from = alive ? AvSelectGetTarget() : GmCamGetState()->agent;
    // The count, one past the last slot, stands for "not found". In a party of four, position 4
    // steps forward to 0 and backward to 3.
    uint32_t position = count;
    // The test of `from` keeps a missing target (0) from matching a member whose agent is also 0.
    for (uint32_t i = 0; from && i < count; ++i) {
        if (MemberAgent(*PartyCliPartyGetMember(0, i)) == from) {
            position = i;
            break;
        }
    }
    // At most one full round, so the loop ends even when nobody qualifies. With three members,
    // starting at 1 and going forward, it tries 2, 0 and then 1 itself.
    for (uint32_t step = 0; step < count; ++step) {
        position = forward ? (position + 1 >= count ? 0 : position + 1) : (position == 0 ? count - 1 : position - 1);
        // Without a living character the presence test is skipped and the very next member is
        // selected.
        if (!alive || AvAgentExists(MemberAgent(*PartyCliPartyGetMember(0, position)))) {
            SelectParty(position);
            return;
        }
    }
}

void TogglePartyWindow(FrameId frame) {
    const FrameId party = FrameGetChild(frame, CONTROL_PARTY_MAIN);
    if (party) {
        // In an outpost the window is brought forward and stays open; elsewhere the same key
        // closes it.
        if (IsOutpost())
            FrameActivate(party);
        else
            FrameDestroy(party);
        return;
    }
    // Creating the window needs a game map and a party; closing it above needs neither.
    if (!IsGameMap() || !PartyCliGetPlayerPartyId())
        return;
    const FrameId created = GmDialogPartyWindowCreate(frame);
    // The window is hidden again at once if the view's hidden table says so, as the table alone
    // would not affect a newly created frame.
    if (created && GmViewGetState()->hidden[CONTROL_PARTY_MAIN])
        FrameShow(created, 0);
}

void OpenQuitConfirmation(FrameId frame) {
    // GmViewMsgDialog would destroy and rebuild an old dialog under this code, so an open question
    // is kept by returning first.
    if (FrameGetChild(frame, GM_CHILD_QUIT))
        return;
    GmViewMsgDialog(frame, GM_CHILD_QUIT, QUIT_QUESTION_STYLE, TextEncodeId(TEXT_QUIT_QUESTION), 0);
}

void CancelAction(FrameId frame) {
    // A dead character has no action to cancel.
    const uint32_t controlled = CharCliAgentGetControlled();
    if (controlled && !(AvCharGetStatus(controlled) & CHAR_STATUS_DEAD))
        CharCliSend47();
    // The position is sent and the walk is cancelled for a dead character too; only the action
    // cancel above depends on being alive.
    CharCliControlledSendPosition();
    GmWalkCancel();
    // The command keys send 0 to 7 with the same message (0 for the henchmen, 1 to 7 for the
    // heroes), so 8 is distinct from all of them.
    SendChildValue(frame, GM_CHILD_COMPASS, 74, 8);
}

// The agent of an active hero, 0 when the hero is not out.
uint32_t HeroAgent(uint32_t heroId) {
    // The cursor starts at 0 and is advanced by the enumeration. A hero id of 0 matches no entry,
    // so callers may pass an unfilled slot.
    uint32_t cursor = 0;
    while (const CharCliHeroActive *active = CharCliHeroEnum(&cursor))
        if (heroId && active->hero == heroId)
            return active->agent;
    return 0;
}

// The pet an agent owns, 0 for none.
uint32_t PetOf(uint32_t owner) {
    // An owner of 0 matches no pet, which lets TogglePetCommander take the result of HeroAgent
    // unchecked.
    uint32_t cursor = 0;
    while (const uint32_t pet = CharCliPetEnum(&cursor))
        if (owner && CharCliPetGetOwner(pet) == owner)
            return pet;
    return 0;
}

// Toggles the pet commander window of the owner's pet, if it has one.
void TogglePetCommander(uint32_t owner) {
    if (const uint32_t pet = PetOf(owner)) {
        // The record is an array of one word, as the receivers read a notification by words
        // through its address.
        const uint32_t msg[1] = {pet};
        FrameBroadcastMsg(UI_MSG_PET_COMMANDER_TOGGLE, msg, nullptr);
    }
}

// Hero index h's skill in slot k: toggled while actions are suppressed,
// otherwise (game maps only) cancelled when active, else used on the target.
void HeroSkill(uint32_t heroIndex, uint32_t slot) {
    // The key gives only the hero's place in the order, so the commander records turn it into a
    // hero id and HeroAgent turns that into an agent. If no record fits, the id stays 0 and the
    // key does nothing.
    const TArray<GmHeroCommander> &records = GmContextGet()->heroCommanders;
    uint32_t heroId = 0;
    for (uint32_t i = 0; i < records.Count(); ++i) {
        if (records[i].heroId == HERO_ID_TERM)
            break;
        if (records[i].heroOrder == int32_t(heroIndex)) {
            heroId = records[i].heroId;
            break;
        }
    }
    const uint32_t agent = HeroAgent(heroId);
    if (!agent)
        return;
    uint32_t skill = 0, copy = 0;
    CharCliSkillbarGetSkill(agent, slot, &skill, &copy);
    // A slot that yields no skill is empty, and nothing is sent for it.
    if (!skill)
        return;
    // Tested before the map, so the toggle also works outside game maps while the key for
    // GM_VIEW_SUPPRESSED is held.
    if (Flags() & GM_VIEW_SUPPRESSED) {
        CharCliSkillbarSendSlot(agent, slot);
    } else if (IsGameMap()) {
        if (CharCliSkillbarIsActive(agent, slot))
            CharCliHeroSkillUseActive(agent, slot);
        else
            CharCliHeroSkillUse(agent, slot, AvSelectGetTarget());
    }
}

// Toggles a template window: an open one is closed by its kind, otherwise the message that opens
// it is broadcast. The kind is the key less 207, so key 212 is kind 5 in row 51.
void TemplateKey(FrameId frame, uint32_t key) {
    // Kinds 2..6 are rows 48..52.
    const uint32_t kind = key - 209 + 2;
    // Keys 209 and 212 need the player flag, and without it they cannot close their window either.
    if ((key == 209 || key == 212) && !CharCliControlledHasPlayerFlag11())
        return;
    if (DialogGetFrame(frame, 46 + kind)) {
        const uint32_t close[1] = {kind};
        FrameBroadcastMsg(UI_MSG_TEMPLATE_CLOSE, close, nullptr);
        return;
    }
    const uint32_t controlled = CharCliAgentGetControlled();
    switch (key) {
    case 210:
    case 209: {
        // Word 0 tells the two load keys apart: 1 for key 209 and 0 for key 210. Word 1 is the
        // controlled agent.
        const uint32_t msg[2] = {key == 209 ? 1u : 0u, controlled};
        FrameBroadcastMsg(UI_MSG_TEMPLATE_LOAD, msg, nullptr);
        break;
    }
    case 211: {
        const uint32_t msg[1] = {2};
        FrameBroadcastMsg(UI_MSG_TEMPLATE_MANAGE, msg, nullptr);
        break;
    }
    // Keys 212 and 213 end here, with word 0 again 1 for the first and 0 for the second.
    default: {
        const uint32_t msg[2] = {key == 212 ? 1u : 0u, controlled};
        FrameBroadcastMsg(UI_MSG_TEMPLATE_SAVE, msg, nullptr);
        break;
    }
    }
}

// Keys of game masters pressed with exactly the developer modifiers; false
// when the key is not one of them.
bool DeveloperKeyDown(FrameId frame, const FrameMsgKey &key) {
    // The modifiers must be equal, not just contained: with a further modifier held, the key goes
    // on to the ordinary gates.
    if (!MissionCliIsGameMaster() || key.modifiers != DEV_MODIFIERS)
        return false;
    switch (key.code) {
    case 69:
    case 82:
        return true;
    case KEY_CONCISE_TOGGLE:
        // The flag marks the toggle as engaged. Further presses before the release are swallowed,
        // or a repeated key down would flip the preference back.
        if (Flags() & GM_VIEW_CONCISE_TOGGLE)
            return true;
        LogMsgA(2, "Engaging quick-toggle of concise skill descriptions.");
        PrefSetFlag(GM_PREF_CONCISE_SKILLS, PrefGetFlag(GM_PREF_CONCISE_SKILLS) ? 0 : 1);
        SetFlag(GM_VIEW_CONCISE_TOGGLE, true);
        // The key changes its registration flags while engaged. GmViewKeyUp swaps them back, and
        // GmViewKeysRegister picks the set by the same view flag, so the three places must agree.
        FrameUnregisterKey(frame, KEY_CONCISE_TOGGLE, DEV_KEY_FLAGS);
        FrameRegisterKey(frame, KEY_CONCISE_TOGGLE, DEV_KEY_FLAGS_ENGAGED);
        return true;
    case 70:
        GmCamSetMode(CAMERA_MODE_FREE, GmCamGetMode(CAMERA_MODE_FREE) ? 0 : 1);
        // The set of keys depends on the camera mode, as the free camera's own keys are added only
        // while it is on. Everything is therefore dropped and registered anew after the switch.
        FrameUnregisterKeys(frame);
        GmViewKeysRegister(frame);
        return true;
    case 76:
        // The flag is flipped first, because the next line registers or unregisters the skill log
        // by its new value.
        SetFlag(GM_VIEW_SKILL_DEBUG, !(Flags() & GM_VIEW_SKILL_DEBUG));
        GmViewNotifySkillLogRegister(frame, (Flags() & GM_VIEW_SKILL_DEBUG) != 0);
        return true;
    case 26:
    case 27:
    case 33:
    case 34:
    case 35:
    case 36:
    case 37:
    case 38:
    case 39:
    case 40:
    case 41:
    case 42:
    case 65:
    case 75:
    case 79:
    case 80:
    case 83:
    case 84:
    case 86:
    case 90:
        // The map, model, graphics and agent toggles belong to those
        // libraries' developer builds.
        return true;
    default:
        return false;
    }
}

// Works through the key groups in order: dialog rows, own skills, hero skills, party members and
// then single keys. It checks neither cinematic nor world map itself; GmViewKeyDown has done that
// before.
void ActionKeyDown(FrameId frame, const FrameMsgKey &key) {
    const uint32_t code = key.code;
    const uint32_t controlled = CharCliAgentGetControlled();
    for (const KeyRow &row : KEY_ROWS)
        if (row.key == code) {
            // A row match ends the handling, so a key in KEY_ROWS never reaches a case of the
            // switch below.
            DialogToggle(frame, row.row, 0);
            return;
        }
    if (code >= KEY_SKILL_FIRST && code <= KEY_SKILL_LAST) {
        // A skill key before the server has named the controlled character
        // has nothing to use.
        if (!controlled) {
            LogMsgA(2, "Skill key %u without a controlled character", code);
            return;
        }
        // Keys 164 to 171 become slots 0 to 7.
        GmSkillUse(controlled, code - KEY_SKILL_FIRST);
        return;
    }
    // The two bounds cut out 253 to 261, which lie between the third and fourth hero's keys.
    if (code >= 229 && code <= 293 && (code < 253 || code > 261)) {
        // Goes from the last hero down, so the first start not above the code is the right group.
        // Key 265 is below 286, 278 and 270, then meets 262: hero index 3, slot 3.
        for (uint32_t hero = HERO_KEY_GROUPS; hero-- > 0;)
            if (code >= HERO_KEY_FIRST[hero]) {
                HeroSkill(hero, code - HERO_KEY_FIRST[hero]);
                break;
            }
        return;
    }
    if ((code >= 150 && code <= 157) || (code >= 198 && code <= 201)) {
        // Two key blocks make one run of party slots: 150 to 157 give 0 to 7 and 198 to 201 give 8
        // to 11, so key 199 is slot 9.
        SelectParty(code <= 157 ? code - 150 : code - 198 + 8);
        return;
    }
    switch (code) {
    case 129:
    case 130:
    case 131:
    case 132:
        // Keys 129 to 132 send 0 to 3.
        SendChildValue(frame, GM_CHILD_WEAPON_BAR, 70, int32_t(code - 129));
        return;
    case 134:
        SendChildValue(frame, GM_CHILD_WEAPON_BAR, 71, (key.modifiers & MODIFIER_SHIFT) ? 0 : 1);
        return;
    case 133:
        DialogCloseAll(frame);
        return;
    case 302:
        // One step per press: a manual target is cleared first, and only a press without one
        // closes the dialogs. Manual target and hover are reset along with the target.
        if (AvSelectGetManualTarget()) {
            AvTargetClear();
            AvSelectSetManualTarget(0);
            AvSelectSetHover(0);
        } else {
            DialogCloseAll(frame);
        }
        return;
    case 136:
        // With Alt held the key acts only on a target that is a player, whose character name goes
        // to the chat. Any other target, or none, does nothing.
        if (!(key.modifiers & MODIFIER_ALT)) {
            SendChildValue(frame, GM_CHILD_CHAT, 74, 2);
            SendChild(frame, GM_CHILD_CHAT, 71, nullptr);
        } else if (const uint32_t target = AvSelectGetTarget()) {
            if (const uint32_t player = AvCharGetPlayerId(target))
                SendChild(frame, GM_CHILD_CHAT, 75, CharCliPlayerGetCharName(player));
        }
        return;
    case 161: {
        // The chat fills this through the out pointer. Without a chat child it stays 0, and the
        // send in the else branch finds no child either.
        int32_t closed = 0;
        SendChild(frame, GM_CHILD_CHAT, 72, nullptr, &closed);
        if (closed)
            SendChildValue(frame, GM_CHILD_CHAT, 73, 1);
        else
            SendChild(frame, GM_CHILD_CHAT, 70, nullptr);
        return;
    }
    case 137:
        // Takes the opposite of the preference and not of the current flag, so a repeated key down
        // gives the same result. The release restores the preference.
        SetFlag(GM_VIEW_NAMES_A, !PrefGetFlag(GM_PREF_NAMES_A));
        GmViewApplyNameMasks();
        return;
    case 148:
        SetFlag(GM_VIEW_NAMES_B, !PrefGetFlag(GM_PREF_NAMES_B));
        GmViewApplyNameMasks();
        return;
    case 304:
        // Shows both name groups whatever the preferences say; letting the key go brings the
        // preferred state back.
        SetFlag(GM_VIEW_NAMES_A | GM_VIEW_NAMES_B, true);
        GmViewApplyNameMasks();
        return;
    case 144:
        GmCamSetLookBehind(1);
        return;
    case 176:
        GmCamSetFreeLook(1);
        return;
    case 206:
        GmCamMouseWheel(1);
        return;
    case 207:
        GmCamMouseWheel(-1);
        return;
    case 208:
        // Holds only as long as the key is down: GmViewKeyUp clears it. HeroSkill reads it to
        // toggle slots instead of using skills.
        SetFlag(GM_VIEW_SUPPRESSED, true);
        return;
    case 147:
        AvTargetNearest(MaskM1());
        return;
    case 159:
        SelectMarkedTarget();
        return;
    case 202:
    case 203:
        // Shift reverses either key. For 202 alone, true != false steps forward; with Shift, true
        // != true steps back. Key 203 works the other way round.
        CycleParty((code == 202) != ((key.modifiers & MODIFIER_SHIFT) != 0));
        return;
    // Shift swaps next and previous, and key 158 is the mirror image; keys 196 and 197 do the same
    // with MASK_M3.
    case 149:
        (key.modifiers & MODIFIER_SHIFT) ? AvTargetPrevious(MaskM1()) : AvTargetNext(MaskM1());
        return;
    case 158:
        (key.modifiers & MODIFIER_SHIFT) ? AvTargetNext(MaskM1()) : AvTargetPrevious(MaskM1());
        return;
    case 188:
        AvTargetNearest(MaskM2());
        return;
    case 195:
        AvTargetNearest(MASK_M3);
        return;
    case 196:
        (key.modifiers & MODIFIER_SHIFT) ? AvTargetPrevious(MASK_M3) : AvTargetNext(MASK_M3);
        return;
    case 197:
        (key.modifiers & MODIFIER_SHIFT) ? AvTargetNext(MASK_M3) : AvTargetPrevious(MASK_M3);
        return;
    case 300: {
        // Three steps: a manual target that fits the mask moves on to the next one, a fitting
        // automatic target is made manual, and otherwise the nearest is taken. The first press
        // thus keeps the target already offered.
        const uint32_t manual = AvSelectGetManualTarget(), automatic = AvSelectGetAutoTarget();
        if (manual && AvMatchesFilter(manual, MaskM1()))
            AvTargetNext(MaskM1());
        else if (automatic && AvMatchesFilter(automatic, MaskM1()))
            AvSelectSetManualTarget(automatic);
        else
            AvTargetNearest(MaskM1());
        return;
    }
    case 305:
        AvTargetRight(MaskM1());
        return;
    case 306:
        AvTargetLeft(MaskM1());
        return;
    case 301: {
        // Falls back to the automatic target and makes it manual. With neither, the second agent
        // is set to 0.
        uint32_t target = AvSelectGetManualTarget();
        if (!target && (target = AvSelectGetAutoTarget()) != 0)
            AvSelectSetManualTarget(target);
        GmCamSetSecondAgent(target);
        return;
    }
    case 227:
        AvSelectSetManualTarget(0);
        return;
    case 160:
        // Targets the own character; before one is controlled the value is 0, the same as key 227
        // sends to clear the manual target.
        AvSelectSetManualTarget(controlled);
        return;
    case CONST_KEY_ACTION_CANCEL:
        CancelAction(frame);
        return;
    case CONST_KEY_ACTION_SELECT_INTERACT:
        GmViewSelectInteract(AvSelectGetTarget(), false, 0);
        return;
    case CONST_KEY_ACTION_INTERACT:
        // Differs from the select key above only in the second argument.
        GmViewSelectInteract(AvSelectGetTarget(), true, 0);
        return;
    case CONST_KEY_COMMAND_HENCHMEN:
        SendChildValue(frame, GM_CHILD_COMPASS, 74, 0);
        return;
    case CONST_KEY_COMMAND_HERO1:
    case CONST_KEY_COMMAND_HERO1 + 1:
    case CONST_KEY_COMMAND_HERO3:
        // 215 to 217 less 214 give heroes 1 to 3; 0 is left for the henchmen key.
        SendChildValue(frame, GM_CHILD_COMPASS, 74, int32_t(code - CONST_KEY_COMMAND_HENCHMEN));
        return;
    case CONST_KEY_COMMAND_HERO4:
    case CONST_KEY_COMMAND_HERO4 + 1:
    case CONST_KEY_COMMAND_HERO4 + 2:
    case CONST_KEY_COMMAND_HERO7:
        // The second block continues the count: 258 gives 4 and 261 gives 7.
        SendChildValue(frame, GM_CHILD_COMPASS, 74, int32_t(code - CONST_KEY_COMMAND_HERO4 + 4));
        return;
    case CONST_KEY_COMMAND_PARTY_CANCEL:
        SendChildValue(frame, GM_CHILD_COMPASS, 75, 0);
        return;
    case 220:
    case 221:
    case 222:
    case 294:
    case 295:
    case 296:
    case 297: {
        // Keys 220 to 222 are slots 0 to 2 and keys 294 to 297 are slots 3 to 6. A slot holding 0
        // sends nothing.
        const uint32_t slot = code <= 222 ? code - 220 : code - 294 + 3;
        if (const uint32_t hero = GmContextGet()->heroCommanderSlot[slot]) {
            const uint32_t msg[1] = {hero};
            FrameBroadcastMsg(UI_MSG_HERO_COMMANDER_TOGGLE, msg, nullptr);
        }
        return;
    }
    case 223:
        TogglePetCommander(controlled);
        return;
    case 224:
    case 225:
    case 226:
    case 254:
    case 255:
    case 256:
    case 257: {
        // The same slot arithmetic as for the hero commanders: 226 is slot 2 and 254 is slot 3. An
        // empty slot or an absent hero ends as owner 0, for which no pet is found.
        const uint32_t slot = code <= 226 ? code - 224 : code - 254 + 3;
        TogglePetCommander(HeroAgent(GmContextGet()->heroCommanderSlot[slot]));
        return;
    }
    case 205:
        CharCliBundleDrop();
        return;
    case 178:
    case 179:
    case 180:
    case 181:
        // These keys only open the inventory: with its window already there they do nothing, and
        // they never close it.
        if (DialogGetFrame(frame, ROW_INVENTORY) || IsChapter5())
            return;
        if (const FrameId inventory = DialogShow(frame, ROW_INVENTORY, 1, 0))
            FrameSendMsg(inventory, 72, FrameMsgFromValue(int32_t(code - 178)), nullptr);
        return;
    case 191:
        // In an outpost the key toggles the party search row and elsewhere the party window, so
        // TogglePartyWindow is not reached from an outpost by this key.
        if (IsOutpost())
            DialogToggle(frame, ROW_PARTY_SEARCH, 0);
        else
            TogglePartyWindow(frame);
        return;
    case 194:
        // An observer gets the quit question from the key that otherwise toggles the observe
        // selection.
        if (GmViewIsObserving())
            OpenQuitConfirmation(frame);
        else
            DialogToggle(frame, ROW_OBSERVE_SELECT, 0);
        return;
    case 218:
        if (CharCliControlledHasPlayerFlag11() && IsOutpost())
            DialogToggle(frame, ROW_PVP_ITEM, 0);
        return;
    case 209:
    case 210:
    case 211:
    case 212:
    case 213:
        TemplateKey(frame, code);
        return;
    case 303:
        SendChild(frame, GM_CHILD_START_MENU_BAR, 81, nullptr);
        return;
    default:
        return;
    }
}

}  // namespace

void GmViewKeysRegister(FrameId frame) {
    // Keys that act for an own character, the walker's among them, are left out while observing.
    // The set is fixed when this runs, so a change of state needs a new registration.
    if (!GmViewIsObserving()) {
        RegisterList(frame, {175, 204});
        RegisterRange(frame, 129, 132);
        RegisterRange(frame, 178, 181);
        RegisterList(frame, {205, 134, 143, 138, 139, 253, 142, 202, 203, 184, 301});
        RegisterRange(frame, KEY_SKILL_FIRST, KEY_SKILL_LAST);
        // The gap 253 to 261 is left out because those keys are registered elsewhere: 253 in the
        // list above, 254 to 261 further down for observers as well.
        for (uint32_t key = 229; key <= 293; ++key)
            if (key < 253 || key > 261)
                FrameRegisterKey(frame, key, KEY_FLAGS);
        GmWalkRegisterKeys(frame);
    }
    RegisterList(frame, {CONST_KEY_ACTION_SELECT_INTERACT, 176, 206, 207, 133, KEY_WORLD_MAP, 185, 186, 228, 194, 191, 189, 182, 302, 303});
    RegisterRange(frame, 209, 213);
    RegisterList(frame, {144, 208, 218, 136, 190, 161, 137, 148, 304});
    RegisterRange(frame, 150, 157);
    RegisterRange(frame, 198, 201);
    RegisterList(frame, {147, 188, 195, 149, 227, 158, 196, 197, 159, 160, 300, 305, 306});
    RegisterRange(frame, 214, 217);
    RegisterRange(frame, 258, 261);
    RegisterRange(frame, 219, 226);
    RegisterRange(frame, 294, 297);
    RegisterRange(frame, 254, 257);
    // These are raw key codes below CONST_KEY_FIRST and carry their own flags. DeveloperKeyDown
    // still tests the game master and the modifiers at each press.
    if (MissionCliIsGameMaster()) {
        RegisterList(frame, {65, 69, 70, 75, 76, 79, 80, 82, 83, 84, 86, 90, 26, 27}, DEV_KEY_FLAGS);
        RegisterList(frame, {KEY_CONCISE_TOGGLE},
                     (Flags() & GM_VIEW_CONCISE_TOGGLE) ? DEV_KEY_FLAGS_ENGAGED : DEV_KEY_FLAGS);
        RegisterRange(frame, 33, 42, DEV_KEY_FLAGS);
    }
    // DeveloperKeyDown relies on this line: after switching the camera mode it registers
    // everything again, and here the free camera's keys come in or stay out.
    if (GmCamGetMode(CAMERA_MODE_FREE))
        GmCamFreeRegisterKeys(frame);
}

// Passes a key through gates in a fixed order, each of which may use it up: developer keys, free
// camera, cinematic, start menu, world map and walker. What is left goes to ActionKeyDown.
void GmViewKeyDown(FrameId frame, const FrameMsgKey &key) {
    if (DeveloperKeyDown(frame, key))
        return;
    const bool freeCamera = GmCamGetMode(CAMERA_MODE_FREE) != 0;
    if (freeCamera) {
        uint32_t handled = 0;
        // The camera takes only the keys it reports as handled. Standing before the cinematic
        // test, it can still be steered while a cinematic runs.
        GmCamFreeKeyDown(key.code, &handled);
        if (handled)
            return;
    }
    if (GmViewCinematicRuns())
        return;
    // A start-menu hot key acts only while one of its items is available.
    uint32_t counter = 0;
    // Several items may share a key. The counter carries the search on from one call to the next
    // until no further item is found.
    uint32_t item = GmStartMenuItemFindByKey(key.code, &counter);
    if (item != START_MENU_ITEM_NONE) {
        bool available = false;
        for (; item != START_MENU_ITEM_NONE; item = GmStartMenuItemFindByKey(key.code, &counter))
            available = available || GmStartMenuItemIsAvailable(item);
        // Blocks a key only when it belongs to at least one item and none of them is available.
        // Keys of no item skip this block.
        if (!available)
            return;
    }
    // Must come before the test for an open map, or the key could open the map but not close it.
    if (key.code == KEY_WORLD_MAP) {
        GmViewToggleWorldMap(frame);
        return;
    }
    if (GmViewWorldMapIsOpen())
        return;
    // The walker is asked only when the player steers an own character: not as an observer and not
    // while the free camera is on.
    if (!GmViewIsObserving() && !freeCamera) {
        bool taken = false;
        GmWalkKeyDown(key.code, &taken);
        if (taken) {
            // Walking off ends a talk with an NPC. Keys the walker does not take leave that dialog
            // open.
            DialogCloseNpcInteract(frame);
            return;
        }
    }
    ActionKeyDown(frame, key);
}

void GmViewKeyUp(FrameId frame, const FrameMsgKey &key) {
    // The modifiers are not tested, so the toggle ends even when Alt or Shift was let go first.
    // The view flag tells whether there is one to end.
    if (key.code == KEY_CONCISE_TOGGLE && MissionCliIsGameMaster() && (Flags() & GM_VIEW_CONCISE_TOGGLE)) {
        LogMsgA(2, "Disengaging quick-toggle of concise skill descriptions.");
        // Flips the preference a second time, which brings back the value it had before the key
        // went down.
        PrefSetFlag(GM_PREF_CONCISE_SKILLS, PrefGetFlag(GM_PREF_CONCISE_SKILLS) ? 0 : 1);
        SetFlag(GM_VIEW_CONCISE_TOGGLE, false);
        FrameUnregisterKey(frame, KEY_CONCISE_TOGGLE, DEV_KEY_FLAGS_ENGAGED);
        FrameRegisterKey(frame, KEY_CONCISE_TOGGLE, DEV_KEY_FLAGS);
        return;
    }
    // Releases pass none of the gates of a key press. A state held by a key thus ends even if a
    // cinematic or the world map has come up meanwhile.
    switch (key.code) {
    case 137:
    case 148:
    case 304:
        RestoreNameFlags();
        break;
    case 144:
        GmCamSetLookBehind(0);
        break;
    case 176:
        GmCamSetFreeLook(0);
        break;
    case 208:
        SetFlag(GM_VIEW_SUPPRESSED, false);
        break;
    default:
        break;
    }
    uint32_t handled = 0;
    // Camera and walker are both told of the release, and what they report back is not used. The
    // camera hears it even when its free mode is off, so a key still held when the mode changed is
    // released too.
    GmCamFreeKeyUp(key.code, &handled);
    if (!GmViewIsObserving()) {
        bool taken = false;
        GmWalkKeyUp(key.code, &taken);
    }
}

// Opens or closes the map by the state kept in the layer's user data. The layer is created on
// first use and afterwards only faded, so later openings find it again.
void GmViewToggleWorldMap(FrameId frame) {
    GmViewState *view = GmViewGetState();
    FrameId layer = FrameGetChild(frame, GM_CHILD_WORLD_MAP);
    bool open = false;
    if (!layer) {
        const uint32_t mission = MissionCliGetMissionId();
        // A mission number out of range does not reach the table; the map then starts with world
        // 0.
        const uint32_t world = mission < MISSIONS ? ConstMissionGetClientData(mission).world : 0;
        layer = FrameCreate(frame, 0xa0, GM_CHILD_WORLD_MAP, WorldMapProc, world, nullptr);
        if (!layer)
            return;
        // The new layer starts invisible so that the fade below begins from nothing.
        FrameSetOpacity(layer, 0.0f);
        open = true;
    } else {
        // Only a closed layer is opened. Pressed while the map is still fading in, the key closes
        // it.
        open = FrameGetUserData(layer) == GM_WORLD_MAP_CLOSED;
    }
    if (open) {
        FrameSetUserData(layer, GM_WORLD_MAP_OPENING);
        FrameFade(layer, 0.0f, 1.0f, WORLD_MAP_FADE_SECONDS, 0);
        // The timer runs as long as the fade, 0.3 seconds. Until then the layer counts as opening,
        // and GM_VIEW_WORLD_MAP_OPEN is not set here.
        FrameSetTimer(frame, GM_VIEW_TIMER_WORLD_MAP, WORLD_MAP_FADE_SECONDS);
        FrameSendMsg(layer, 70, FrameMsgFromValue(1), nullptr);
        return;
    }
    // Only a fully open map has the HUD to bring back and the view flag to clear.
    if (FrameGetUserData(layer) == GM_WORLD_MAP_OPEN) {
        view->flags &= ~GM_VIEW_WORLD_MAP_OPEN;
        GmViewHudShowAll(frame, GM_SHOW_TYPE_WORLD_MAP, true);
    } else {
        // The opening was cut short, so its timer is stopped; otherwise it would fire for a layer
        // that is already closing.
        FrameKillTimer(frame, GM_VIEW_TIMER_WORLD_MAP);
    }
    FrameSendMsg(layer, 70, FrameMsgFromValue(0), nullptr);
    FrameSetUserData(layer, GM_WORLD_MAP_CLOSED);
    FrameFade(layer, 1.0f, 0.0f, WORLD_MAP_FADE_SECONDS, 0);
}

// Does the work of a start-menu item by its number. An unavailable item is refused first, so
// callers need not ask.
void GmViewRunStartMenuItem(FrameId frame, uint32_t item) {
    if (!GmStartMenuItemIsAvailable(item))
        return;
    switch (item) {
    case 3:
        FrameBroadcastMsg(UI_MSG_START_ITEM_3, nullptr, nullptr);
        return;
    case 8:
        GmViewToggleWorldMap(frame);
        return;
    case 11:
        OpenQuitConfirmation(frame);
        return;
    case 12:
        FrameBroadcastMsg(UI_MSG_START_ITEM_12, nullptr, nullptr);
        return;
    case 13:
        TogglePartyWindow(frame);
        return;
    default:
        // The items without a case of their own toggle a dialog row: item 9 gives row 23, the same
        // one key 182 toggles. The number indexes the table directly and must be below
        // START_MENU_ITEMS.
        DialogToggle(frame, START_ITEM_ROWS[item], 0);
        return;
    }
}

/*
 * Runs the player and hero rows of the party roster, with their assist button, ready menu face and
 * hero picker. A player row is created from a PartyPlayer record, builds its child controls and
 * one hero row per hero, then follows party notices to add, drop and renumber heroes. Clicks go up
 * to the parent as selection requests, while PT_ROW_MSG_SELECT comes down and is handed on to the
 * panel or hero row. Row state sits in a per-frame instance made at create and released at
 * destroy. The ready faces share three static image lists, opened at class init.
 */
#include "ui/game/party/ptrowplayer.h"

#include <algorithm>
#include <string>

#include "agentview/avapi.h"
#include "agentview/avselect.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlstr.h"
#include "char/cli/charclihero.h"
#include "char/cli/charcliplayer.h"
#include "const/consthero.h"
#include "const/constmission.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frimglist.h"
#include "engine/frame/frtip.h"
#include "engine/frame/frrect.h"
#include "engine/text/textapi.h"
#include "mission/cli/mscliapi.h"
#include "party/cli/pycliparty.h"
#include "ui/controls/uictldropmenu.h"
#include "ui/controls/uictldropmenuentry.h"
#include "ui/controls/uictlbtn.h"
#include "ui/game/agents/gmagentname.h"
#include "ui/game/agents/gmcommander.h"
#include "ui/game/agents/gmherocommander.h"
#include "ui/game/hud/gmstatus.h"
#include "ui/game/party/ptroster.h"
#include "ui/game/party/ptwindow.h"
#include "ui/uiservices.h"
#include "ui/uitip.h"

namespace {

constexpr uint32_t PANEL_STYLES_EXTRA = 0x300;
constexpr uint32_t PANEL_STYLE_TRACK = 0x40000;
constexpr uint32_t HERO_ROW_STYLES_EXTRA = 0x300;
constexpr uint32_t COMMANDER_STYLES = 0x300;
constexpr uint32_t ASSIST_STYLES = 0x20;
constexpr uint32_t ROW_STYLE_MASK = 0x7FFF;
constexpr uint32_t PLAYER_FLAG_PRESENT = 0x1;
constexpr uint32_t TEXT_COMMANDER_CAPTION = 4;
constexpr uint32_t TEXT_UNKNOWN_NAME = 704;
constexpr float HERO_ROW_INDENT = 20;
constexpr float HERO_ROW_GAP = 2;

using EntryMsg = PtRosterEntryMsg;

// The create message holds the create param as a word, and that param is itself the address of a
// record, hence the two steps. Without a message the result is null.
const EntryMsg *CreateRecord(const void *msg) {
    return msg ? reinterpret_cast<const EntryMsg *>(*static_cast<const uintptr_t *>(msg)) : nullptr;
}

// Agent 0 is excluded first, so a player with no agent does not match when no agent is controlled
// either.
bool IsLocalPlayer(uint32_t playerId) {
    const uint32_t agent = CharCliPlayerGetAgent(playerId);
    return agent && agent == CharCliAgentGetControlled();
}

bool InOutpost() {
    return MissionCliGetMap() == MISSION_MAP_OUTPOST;
}

// Asks the parent to change the selection instead of changing it here. The request lives on this
// function's stack, so the parent has to read it during the call. A flag of 0 asks for
// deselection.
void Select(FrameId row, uint32_t type, uint32_t flag, uint32_t id) {
    const PtSelection request{type, flag, id};
    FrameNotifyParent(row, PT_ROW_NOTIFY_SELECT, reinterpret_cast<intptr_t>(&request), 0);
}

// ------------------------------------------------------------ ready menu

constexpr uint32_t READY_MENU_STYLES = 0x300;
constexpr uint32_t TEXT_READY = 65933;
constexpr uint32_t TEXT_NOT_READY = 68603;
constexpr uint32_t READY_ICON_READY = 19;
constexpr uint32_t READY_ICON_NOT_READY = 20;
constexpr uint32_t READY_FACE_STATE = 0;
constexpr uint32_t READY_ITEM_STATES[] = {PT_READY_ITEM_READY, PT_READY_ITEM_NOT_READY};

HFrameImageList sm_backgroundImageList;
HFrameImageList sm_buttonImageList;
HFrameImageList sm_highlightImageList;

bool LocalPlayerReady() {
    return PartyCliPartyPlayerHasFlag2(0, MissionCliGetPlayerId()) != 0;
}

// The image of a drop-menu part for a face (state 0) or an item (1, 2);
// false draws nothing.
bool ReadyFaceImage(FrameId face, int32_t part, uint32_t state, HFrameImageList *list, uint32_t *image) {
    switch (part) {
    case UI_CTL_TOGGLE_PART_BOX_OPEN:
    case UI_CTL_TOGGLE_PART_BOX:
        // Items have no background of their own. The face uses image 0 when disabled, 2 when open
        // and 1 when closed.
        if (state != READY_FACE_STATE)
            return false;
        *list = sm_backgroundImageList;
        *image = !FrameIsEnabled(face) ? 0 : part == UI_CTL_TOGGLE_PART_BOX_OPEN ? 2 : 1;
        return true;
    case UI_CTL_TOGGLE_PART_HOVER:
        *list = sm_highlightImageList;
        *image = 0;
        return true;
    case UI_CTL_TOGGLE_PART_VALUE_OPEN:
    case UI_CTL_TOGGLE_PART_VALUE: {
        *list = sm_buttonImageList;
        // The face follows the live ready state, whereas an item keeps the fixed state it was
        // created with.
        if (state == READY_FACE_STATE) {
            const bool ready = LocalPlayerReady();
            *image = ready ? READY_ICON_READY : READY_ICON_NOT_READY;
            const char16_t *tip = TextEncodeId(ready ? TEXT_READY : TEXT_NOT_READY);
            // Drawing the value is also what refreshes the tooltip, so the tip changes together
            // with the icon. The size counts the terminator: a text of 3 units takes (3 + 1) * 2 =
            // 8 bytes.
            FrameSetTooltip(face, 0, UiTipProc, tip, uint32_t((StrLen(tip) + 1) * sizeof(char16_t)));
            return true;
        }
        if (state == PT_READY_ITEM_READY || state == PT_READY_ITEM_NOT_READY) {
            *image = state == PT_READY_ITEM_READY ? READY_ICON_READY : READY_ICON_NOT_READY;
            return true;
        }
        LogMsgA(2, "Ready face: state %u unknown", state);
        return false;
    }
    default:
        return false;
    }
}

void ReadyMenuFill(FrameId menu) {
    // By reference, because the address of the state becomes the entry's create param. It points
    // into the static array and so outlives the menu, which the address of a loop copy would not.
    for (const uint32_t &state : READY_ITEM_STATES) {
        const UiCtlDropMenuEntryCreate entry{state, PtReadyFaceProc, reinterpret_cast<uintptr_t>(&state),
                                             TextEncodeId(state == PT_READY_ITEM_READY ? TEXT_READY : TEXT_NOT_READY)};
        FrameSendMsg(menu, UI_CTL_DROP_MENU_MSG_ADD, &entry, nullptr);
    }
}

// Sends a request only when it would change the state, so choosing the current state again is
// silent. The face is not touched here; it redraws when UI_MSG_PARTY_PLAYER_FLAG2 reports the
// player's change.
void ReadyMenuChosen(uint32_t item) {
    const bool ready = LocalPlayerReady();
    switch (item) {
    case PT_READY_ITEM_READY:
        if (!ready)
            PartyCliPlayerRequest(1);
        return;
    case PT_READY_ITEM_NOT_READY:
        if (ready)
            PartyCliPlayerRequest(0);
        return;
    default:
        LogMsgA(2, "Ready menu: item %u unknown", item);
        return;
    }
}

// ------------------------------------------------------------ hero picker

constexpr uint32_t PICKER_STYLES = 0x300;
constexpr uint32_t PICKER_LIST_STYLES = 0x2300;
constexpr float PICKER_LIST_MAX_HEIGHT = 150;
constexpr float PICKER_INDENT = 20;
constexpr uint32_t MISSION_FLAG_NO_HERO_PICKER = 0x4000000;
constexpr uint32_t TEXT_ADD_HERO = 50539;
constexpr uint32_t TEXT_HERO_ENTRY = 1222;  // {profession, name}
constexpr uint32_t PROFESSION_FIRST = 1;
constexpr uint32_t PROFESSION_LAST = 10;

constexpr uint32_t PICKER_NOTICES[] = {UI_MSG_HERO_ACTIVATED, UI_MSG_HERO_ADDED, UI_MSG_HERO_DEACTIVATED,
                                       UI_MSG_HERO_DISABLED, UI_MSG_HERO_ENABLED};

bool PickerAllowedHere() {
    if (!InOutpost())
        return false;
    const uint32_t mission = MissionCliGetMissionId();
    // The bound check comes before the table lookup: a mission id at or beyond MISSIONS has no
    // entry to read and counts as allowed.
    return mission >= MISSIONS || !(ConstMissionGetClientData(mission).flags & MISSION_FLAG_NO_HERO_PICKER);
}

// Takes the hero's own name if it has one, then text 704 for an id beyond the table, else the
// table's name. The test against HEROES has to precede the lookup.
const CodedString *HeroName(const CharCliHeroData &hero) {
    if (hero.name[0])
        return TextEncode(1, TEXT_PARAM_STR1, hero.name, TEXT_PARAM_NONE);
    if (hero.hero >= HEROES)
        return TextEncodeId(TEXT_UNKNOWN_NAME);
    return TextEncodeId(ConstHeroGetClientData(hero.hero).nameId);
}

// Rebuilds the list from nothing, grouped by primary profession. Each profession takes a full pass
// over the pool with a fresh cursor, so pool order survives within a group: professions 3, 1, 3
// come out as 1, 3, 3. A hero whose primary profession lies outside 1 to 10 gets no entry.
void PickerFill(FrameId picker) {
    const FrameId list = FrameGetChild(picker, PT_HERO_PICKER_LIST);
    FrameSendMsg(list, CTL_DROPLIST_MSG_REMOVE_ALL, nullptr, nullptr);
    // The caption is an ordinary item with data 0. PtHeroPickerProc ignores 0 when an item is
    // chosen, so picking the caption adds nobody.
    CtlDropListAddItem(list, TextEncodeId(TEXT_ADD_HERO), 0);
    FrameSendMsg(list, CTL_DROPLIST_MSG_SELECT, FrameMsgFromValue(0), nullptr);
    for (uint32_t profession = PROFESSION_FIRST; profession <= PROFESSION_LAST; ++profession) {
        uint32_t cursor = 0;
        while (const CharCliHeroData *hero = CharCliHeroPoolEnum(&cursor)) {
            if (hero->profPrimary != profession || hero->agent)
                continue;
            const std::u16string name = HeroName(*hero);
            const char16_t *entry =
                TextEncode(TEXT_HERO_ENTRY, TEXT_PARAM_CODED1,
                           GmProfessionGetText(hero->profPrimary, hero->profSecondary, int32_t(hero->level)),
                           TEXT_PARAM_CODED1 + 1, name.c_str(), TEXT_PARAM_NONE);
            if (CharCliHeroIsDisabled(hero->hero))
                CtlDropListAddUnselectableItem(list, entry, hero->hero);
            else
                CtlDropListAddItem(list, entry, hero->hero);
        }
    }
}

// Room needs both the party below its maximum size and the hero count below the smaller of pool
// size and row slots. With 3 heroes in the pool the list hides once 3 are counted, even if the
// party could take more.
void PickerShowIfRoom(FrameId picker) {
    const uint32_t limit = std::min(CharCliHeroPoolGetCount(), PT_PLAYER_ROW_HEROES);
    const bool room = PtPartyGetSize(0) < PtMissionGetMaxPartySize() && CharCliHeroGetCount() < limit;
    FrameShow(FrameGetChild(picker, PT_HERO_PICKER_LIST), room ? 1 : 0);
    // A hidden list makes the picker measure as 0 high, so the space it takes in the player row
    // has to be worked out again.
    FrameInvalidateSize(picker);
}

// ------------------------------------------------------------ player row

struct PlayerRow {
    FrameId frame;
    uint32_t partyId;
    uint32_t playerId;
    // Filled from the front without gaps; 0 marks a free slot. Layout and measuring stop at the
    // first 0, so a removal has to close the gap it leaves.
    uint32_t m_heroAgentId[PT_PLAYER_ROW_HEROES];
    // Agent id of the hero last reported as selected, or 0; HeroRemove uses it to withdraw that
    // selection.
    uint32_t selectedHero;
    uint32_t calledTarget;
};

constexpr uint32_t PLAYER_NOTICES[] = {UI_MSG_PARTY_HERO_ADD,        UI_MSG_PARTY_HERO_REMOVE,
                                       UI_MSG_PARTY_MARKER,          UI_MSG_PARTY_PLAYER_FLAG1_ON,
                                       UI_MSG_PARTY_PLAYER_FLAG1_OFF, UI_MSG_HERO_ADDED};

FrameId Child(const PlayerRow &row, int32_t code) {
    return FrameGetChild(row.frame, code);
}

// Searching for agent 0 yields the first free slot. A result of PT_PLAYER_ROW_HEROES means not
// found, or no slot left.
uint32_t HeroSlot(const PlayerRow &row, uint32_t agent) {
    for (uint32_t i = 0; i < PT_PLAYER_ROW_HEROES; ++i)
        if (row.m_heroAgentId[i] == agent)
            return i;
    return PT_PLAYER_ROW_HEROES;
}

// Serves both the heroes found at creation and those that join later. The record, the slot and the
// child code are checked before anything is stored, so a refused hero leaves the row as it was.
void HeroAdd(PlayerRow *row, const EntryMsg &record) {
    const auto *hero = static_cast<const PartyHero *>(record.entry);
    if (!hero || !hero->agentId) {
        LogMsgA(2, "Player row %u: hero record without a hero", row->playerId);
        return;
    }
    const uint32_t slot = HeroSlot(*row, 0);
    if (slot >= PT_PLAYER_ROW_HEROES) {
        LogMsgA(2, "Player row %u: no slot for an eighth hero %u", row->playerId, hero->agentId);
        return;
    }
    // Hero rows are found again by agent id: the child code is the id plus a base, so a hero can
    // change slots without its code changing.
    const int32_t code = int32_t(hero->agentId) + PT_PLAYER_ROW_HERO_BASE;
    if (hero->agentId > uint32_t(INT32_MAX - PT_PLAYER_ROW_HERO_BASE) || FrameGetChild(row->frame, code)) {
        LogMsgA(2, "Player row %u: hero %u has a row already", row->playerId, hero->agentId);
        return;
    }
    row->m_heroAgentId[slot] = hero->agentId;
    const uint32_t styles = (FrameTestStyles(row->frame, ~0u) & ROW_STYLE_MASK) | HERO_ROW_STYLES_EXTRA;
    const FrameId heroRow =
        FrameCreate(row->frame, styles, code, PtHeroRowProc, reinterpret_cast<uintptr_t>(&record), nullptr);
    // Sent after creation because a hero row starts with index -1, and its commander button, if it
    // has one, takes its caption from this message.
    FrameSendMsg(heroRow, PT_HERO_ROW_MSG_SET_INDEX, FrameMsgFromValue(int32_t(slot)), nullptr);
    FrameInvalidateSize(row->frame);
}

// Finds the slot, withdraws the selection, destroys the row, then moves the later heroes down one
// slot. Removing A from A, B, C leaves B, C, 0, and B and C are told their new indices 0 and 1.
void HeroRemove(PlayerRow *row, uint32_t agent) {
    // Agent 0 would match a free slot, so it is turned into not found here.
    const uint32_t slot = agent ? HeroSlot(*row, agent) : PT_PLAYER_ROW_HEROES;
    if (slot >= PT_PLAYER_ROW_HEROES) {
        LogMsgA(2, "Player row %u: no row for leaving hero %u", row->playerId, agent);
        return;
    }
    if (row->selectedHero == agent)
        Select(row->frame, MEMBER_TYPE_HERO, 0, PtMemberIdPack(row->playerId, agent));
    if (const FrameId heroRow = FrameGetChild(row->frame, int32_t(agent) + PT_PLAYER_ROW_HERO_BASE))
        FrameDestroy(heroRow);
    for (uint32_t i = slot; i + 1 < PT_PLAYER_ROW_HEROES; ++i) {
        row->m_heroAgentId[i] = row->m_heroAgentId[i + 1];
        if (row->m_heroAgentId[i])
            FrameSendMsg(FrameGetChild(row->frame, int32_t(row->m_heroAgentId[i]) + PT_PLAYER_ROW_HERO_BASE),
                         PT_HERO_ROW_MSG_SET_INDEX, FrameMsgFromValue(int32_t(i)), nullptr);
    }
    row->m_heroAgentId[PT_PLAYER_ROW_HEROES - 1] = 0;
    FrameInvalidateSize(row->frame);
}

void ShowCall(PlayerRow *row, uint32_t target, bool latest) {
    row->calledTarget = target;
    const FrameId assist = Child(*row, PT_PLAYER_ROW_ASSIST);
    FrameShow(assist, 1);
    FrameSendMsg(assist, PT_ASSIST_MSG_SET_LATEST, FrameMsgFromValue(latest ? 1 : 0), nullptr);
}

// The words are the caller, the target and a player whose call is cleared; clearing this row's
// call wins over the other two. If player 3 calls and then player 5, row 3 keeps its button and
// target but loses the latest mark, which row 5 takes.
void CallChanged(PlayerRow *row, const uint32_t *words) {
    const uint32_t caller = words[0], target = words[1], cleared = words[2];
    if (cleared && cleared == row->playerId) {
        row->calledTarget = 0;
        FrameShow(Child(*row, PT_PLAYER_ROW_ASSIST), 0);
        return;
    }
    if (!caller)
        return;
    if (caller == row->playerId)
        ShowCall(row, target, true);
    else
        FrameSendMsg(Child(*row, PT_PLAYER_ROW_ASSIST), PT_ASSIST_MSG_SET_LATEST, FrameMsgFromValue(0), nullptr);
}

void PickerPresence(PlayerRow *row);

// Without a record no instance is made, and PtPlayerRowProc then leaves the frame to the default
// handling. Order matters below: the instance has to exist before heroes are added, and the assist
// button before ShowCall can show it.
void PlayerCreate(const FrameMsgHdr *hdr, const void *msg) {
    const EntryMsg *record = CreateRecord(msg);
    const auto *player = record ? static_cast<const PartyPlayer *>(record->entry) : nullptr;
    if (!player) {
        LogMsgA(2, "Player row without its player record");
        return;
    }
    const FrameId id = hdr->frameId;
    PlayerRow *row = CtlInstanceCreate<PlayerRow>(hdr, PlayerRow{id, uint32_t(record->partyId), player->playerId,
                                                                 {}, 0, 0});
    // Only the local player gets the ready menu, in an outpost and not as an observer. In other
    // rows the child is absent, which layout and measuring check for.
    if (IsLocalPlayer(row->playerId) && InOutpost() && !MissionCliIsObserver()) {
        // Static, so that the address handed over as the create param stays valid after this
        // function returns.
        static const UiCtlDropMenuCreate s_face{PtReadyFaceProc, 0};
        FrameCreate(id, READY_MENU_STYLES, PT_PLAYER_ROW_READY, UiCtlDropMenuProc, reinterpret_cast<uintptr_t>(&s_face),
                    nullptr);
    }
    FrameShow(FrameCreate(id, ASSIST_STYLES, PT_PLAYER_ROW_ASSIST, PtAssistButtonProc, 0, nullptr), 0);
    const FrameId panel = FrameCreate(id, PtAgentPanelStyles(id) | PANEL_STYLES_EXTRA, PT_PLAYER_ROW_PANEL,
                                      PtAgentPanelProc, 0, nullptr);
    FrameSendMsg(panel, GM_AGENT_STATUS_MSG_SET_PLAYER, FrameMsgFromValue(int32_t(row->playerId)), nullptr);
    if (!(player->flags & PLAYER_FLAG_PRESENT))
        FrameSendMsg(panel, GM_AGENT_STATUS_MSG_ENABLE, FrameMsgFromValue(0), nullptr);
    // Restores a call made before this row existed. It counts as the latest only if the marked
    // player of party 0 is this row's player.
    if (player->marker) {
        const PartyPlayer *latest = PartyCliGetMarkedPlayer(0);
        ShowCall(row, player->marker, latest && latest->playerId == row->playerId);
    }
    const uint32_t party = row->partyId;
    for (uint32_t i = 0; i < PartyCliPartyGetHeroCount(party); ++i) {
        const PartyHero *hero = PartyCliPartyGetHero(party, i);
        if (hero && hero->ownerPlayerId == row->playerId) {
            // A record on the stack is enough, as HeroCreate copies the fields it needs into the
            // hero row's instance.
            const EntryMsg heroRecord{party, hero};
            HeroAdd(row, heroRecord);
        }
    }
    PickerPresence(row);
    for (uint32_t notice : PLAYER_NOTICES)
        FrameRegisterMsg(id, notice);
}

// Creates or destroys the picker to match whether the hero pool has entries, and does nothing when
// the two already agree. The lock notice is registered and dropped together with the picker. This
// runs at creation and again on UI_MSG_HERO_ADDED.
void PickerPresence(PlayerRow *row) {
    if (!IsLocalPlayer(row->playerId) || !PickerAllowedHere())
        return;
    const FrameId picker = FrameGetChild(row->frame, PT_PLAYER_ROW_PICKER);
    const bool heroes = CharCliHeroPoolGetCount() > 0;
    if (heroes && !picker) {
        FrameCreate(row->frame, PICKER_STYLES, PT_PLAYER_ROW_PICKER, PtHeroPickerProc, 0, nullptr);
        FrameRegisterMsg(row->frame, UI_MSG_PARTY_LOCK);
        // A locked membership hides the whole picker, whereas PickerShowIfRoom hides only the list
        // inside it.
        FrameShow(FrameGetChild(row->frame, PT_PLAYER_ROW_PICKER), PartyCliIsMembershipLocked() ? 0 : 1);
        FrameInvalidateSize(row->frame);
    } else if (!heroes && picker) {
        FrameDestroy(picker);
        FrameUnregisterMsg(row->frame, UI_MSG_PARTY_LOCK);
        FrameInvalidateSize(row->frame);
    }
}

void PlayerNotice(PlayerRow *row, uint32_t msgId, const void *msg) {
    // Handled before the null check because it needs no payload.
    if (msgId == UI_MSG_HERO_ADDED) {
        PickerPresence(row);
        return;
    }
    if (!msg)
        return;
    switch (msgId) {
    case UI_MSG_PARTY_HERO_ADD: {
        const auto *record = static_cast<const EntryMsg *>(msg);
        const auto *hero = static_cast<const PartyHero *>(record->entry);
        if (record->partyId == row->partyId && hero && hero->ownerPlayerId == row->playerId)
            HeroAdd(row, *record);
        return;
    }
    case UI_MSG_PARTY_HERO_REMOVE: {
        const auto *words = static_cast<const uint32_t *>(msg);
        if (words[0] == row->partyId && words[2] == row->playerId)
            HeroRemove(row, words[1]);
        return;
    }
    case UI_MSG_PARTY_MARKER:
        // Called targets are kept for the own party only.
        if (!row->partyId)
            CallChanged(row, static_cast<const uint32_t *>(msg));
        return;
    case UI_MSG_PARTY_PLAYER_FLAG1_ON:
    case UI_MSG_PARTY_PLAYER_FLAG1_OFF: {
        const auto *record = static_cast<const EntryMsg *>(msg);
        const auto *player = static_cast<const PartyPlayer *>(record->entry);
        if (record->partyId != row->partyId || !player || player->playerId != row->playerId)
            return;
        const FrameId panel = Child(*row, PT_PLAYER_ROW_PANEL);
        if (msgId == UI_MSG_PARTY_PLAYER_FLAG1_ON) {
            // The status panel keeps its dimmed state through a new player,
            // so the row lifts it as well.
            FrameSendMsg(panel, GM_AGENT_STATUS_MSG_SET_PLAYER, FrameMsgFromValue(int32_t(row->playerId)), nullptr);
            FrameSendMsg(panel, GM_AGENT_STATUS_MSG_ENABLE, FrameMsgFromValue(1), nullptr);
        } else {
            FrameSendMsg(panel, GM_AGENT_STATUS_MSG_ENABLE, FrameMsgFromValue(0), nullptr);
            FrameShow(Child(*row, PT_PLAYER_ROW_ASSIST), 0);
        }
        return;
    }
    default:
        return;
    }
}

// Shows a selection that was decided elsewhere. A selected hero is remembered for HeroRemove, and
// the message is passed to the hero row, which compares owner and agent itself.
void PlayerSelect(PlayerRow *row, const PtSelection &s) {
    if (s.memberType == MEMBER_TYPE_PLAYER && s.id == row->playerId) {
        FrameSendMsg(Child(*row, PT_PLAYER_ROW_PANEL), GM_AGENT_STATUS_MSG_SELECT, FrameMsgFromValue(int32_t(s.selected)),
                     nullptr);
        return;
    }
    if (s.memberType != MEMBER_TYPE_HERO)
        return;
    uint32_t hero = 0;
    PtMemberIdUnpack(s.id, nullptr, &hero);
    row->selectedHero = s.selected ? hero : 0;
    FrameSendMsg(FrameGetChild(row->frame, int32_t(hero) + PT_PLAYER_ROW_HERO_BASE), PT_ROW_MSG_SELECT, &s, nullptr);
}

// The assist button sits outside the row: right of it when the row lies
// left of the screen's middle, else left of it.
void PlayerPlaced(PlayerRow *row) {
    // The row's centre is mapped to root coordinates and compared with half the root width. In a
    // root 1000 wide, a row from x 100 to 300 has its centre at 200, which is not above 500, so
    // right is 1.
    const FrameRect rect = FrameGetFrameRect(row->frame);
    const FramePoint centre =
        FrameMapPoint(row->frame, {(rect.x1 - rect.x0) / 2, (rect.y1 - rect.y0) / 2}, FrameGetRoot());
    const uint32_t right = centre.x <= FrameGetRootSize().w / 2 ? 1 : 0;
    const FrameId assist = Child(*row, PT_PLAYER_ROW_ASSIST);
    uint32_t was = 0;
    FrameSendMsg(assist, PT_ASSIST_MSG_GET_RIGHT, nullptr, &was);
    if (was == right)
        return;
    FrameSendMsg(assist, PT_ASSIST_MSG_SET_RIGHT, FrameMsgFromValue(int32_t(right)), nullptr);
    // PlayerLayout places the button, so a new side takes effect only through a new layout.
    FrameInvalidateLayout(row->frame);
}

// Works down from y = h: ready menu and panel first, then the heroes in slot order, then the
// picker. With h 100, a panel 24 high and heroes 20 high, the panel starts at y 76 and the heroes
// at 56 and 36.
void PlayerLayout(const PlayerRow &row, float w, float h) {
    float left = 0;
    float top = h;
    float readyW = 0;
    if (const FrameId ready = Child(row, PT_PLAYER_ROW_READY); ready && FrameIsShown(ready)) {
        const FrameSize s = FrameGetPreferredSize(ready, w, h);
        FrameSetRect(ready, {0, top - s.h}, s);
        readyW = s.w;
        left = s.w;
    }
    const FrameId panel = Child(row, PT_PLAYER_ROW_PANEL);
    const float panelW = std::max(0.0f, w - left);
    const FrameSize ps = FrameGetPreferredSize(panel, panelW, h);
    FrameSetRect(panel, {left, top - ps.h}, {panelW, ps.h});
    if (const FrameId assist = Child(row, PT_PLAYER_ROW_ASSIST)) {
        const FrameSize as = FrameGetPreferredSize(assist, w, h);
        uint32_t right = 0;
        FrameSendMsg(assist, PT_ASSIST_MSG_GET_RIGHT, nullptr, &right);
        // Both positions lie outside the row: x = w begins at its right edge, and a negative x is
        // left of it. A ready menu 24 wide and a button 16 wide give -40.
        const float x = right ? w : -readyW - as.w;
        FrameSetRect(assist, {x, top - ps.h / 2 - as.h / 2}, as);
    }
    top -= ps.h;
    for (uint32_t agent : row.m_heroAgentId) {
        if (!agent)
            break;
        const FrameId hero = FrameGetChild(row.frame, int32_t(agent) + PT_PLAYER_ROW_HERO_BASE);
        const FrameSize hs = FrameGetPreferredSize(hero, w, top);
        FrameSetRect(hero, {0, top - hs.h}, {w, hs.h});
        top -= hs.h;
    }
    if (const FrameId picker = Child(row, PT_PLAYER_ROW_PICKER); picker && FrameIsShown(picker)) {
        const FrameSize s = FrameGetPreferredSize(picker, w, top);
        FrameSetRect(picker, {0, top - s.h}, {w, s.h});
    }
}

// Adds up the heights that PlayerLayout stacks, so the two have to change together. The panel is
// measured at the width left beside the ready menu, as in the layout. The assist button is not
// counted because it lies outside the row.
float PlayerMeasure(const PlayerRow &row, float w, float h) {
    float left = 0;
    if (const FrameId ready = Child(row, PT_PLAYER_ROW_READY); ready && FrameIsShown(ready))
        left = FrameGetPreferredSize(ready, w, h).w;
    float total = FrameGetPreferredSize(Child(row, PT_PLAYER_ROW_PANEL), std::max(0.0f, w - left), h).h;
    for (uint32_t agent : row.m_heroAgentId) {
        if (!agent)
            break;
        total += FrameGetPreferredSize(FrameGetChild(row.frame, int32_t(agent) + PT_PLAYER_ROW_HERO_BASE), w, h).h;
    }
    if (const FrameId picker = Child(row, PT_PLAYER_ROW_PICKER); picker && FrameIsShown(picker))
        total += FrameGetPreferredSize(picker, w, h).h;
    return total;
}

// -------------------------------------------------------------- hero row

struct HeroRow {
    FrameId frame;
    uint32_t heroAgentId;
    // Taken from heroValue and sent in requests to open or close the commander; notices and
    // selections use heroAgentId instead.
    uint32_t heroId;
    // Slot in the player row, -1 until PT_HERO_ROW_MSG_SET_INDEX arrives.
    int32_t index;
    uint32_t ownerPlayerId;
};

// A hero row of another player ends up with only the panel: the commander button and the two
// commander notices are reserved for the local player's heroes.
void HeroCreate(const FrameMsgHdr *hdr, const void *msg) {
    const EntryMsg *record = CreateRecord(msg);
    const auto *hero = record ? static_cast<const PartyHero *>(record->entry) : nullptr;
    if (!hero) {
        LogMsgA(2, "Hero row without its hero record");
        return;
    }
    const FrameId id = hdr->frameId;
    CtlInstanceCreate<HeroRow>(hdr, HeroRow{id, hero->agentId, hero->heroValue, -1, hero->ownerPlayerId});
    uint32_t panelStyles = PtAgentPanelStyles(id) | PANEL_STYLES_EXTRA;
    if (InOutpost())
        panelStyles &= ~PANEL_STYLE_TRACK;
    const FrameId panel = FrameCreate(id, panelStyles, PT_HERO_ROW_PANEL, PtAgentPanelProc, hero->agentId, nullptr);
    FrameSendMsg(panel, GM_AGENT_STATUS_MSG_SET_AGENT, FrameMsgFromValue(int32_t(hero->agentId)), nullptr);
    if (!IsLocalPlayer(hero->ownerPlayerId))
        return;
    const FrameId button = FrameCreate(id, COMMANDER_STYLES, PT_HERO_ROW_COMMANDER, PtCommanderButtonProc, 0, nullptr);
    const uint32_t agent = hero->agentId;
    uint32_t open = 0;
    // Asks whether a commander for this agent is already open, so that a row created later still
    // shows its button checked. Without an answer, open stays 0.
    FrameBroadcastMsg(GM_COMMANDER_MSG_IS_OPEN, &agent, &open);
    FrameSendMsg(button, CTLBTN_MSG_SET_CHECKED, FrameMsgFromValue(open ? 1 : 0), nullptr);
    FrameRegisterMsg(id, GM_COMMANDER_MSG_OPENED);
    FrameRegisterMsg(id, GM_COMMANDER_MSG_CLOSED);
}

// The button's width replaces the indent rather than adding to it. Without a button the panel
// starts at 20 + 2 = 22, so a row 200 wide leaves it 178; with a button 24 wide it starts at 26.
void HeroLayout(const HeroRow &row, float w, float h) {
    float left = HERO_ROW_INDENT;
    if (const FrameId button = FrameGetChild(row.frame, PT_HERO_ROW_COMMANDER)) {
        const FrameSize s = FrameGetPreferredSize(button, w, h);
        FrameSetRect(button, {0, (h - s.h) / 2}, s);
        left = s.w;
    }
    left += HERO_ROW_GAP;
    const FrameId panel = FrameGetChild(row.frame, PT_HERO_ROW_PANEL);
    const float pw = std::max(0.0f, w - left);
    const FrameSize ps = FrameGetPreferredSize(panel, pw, h);
    FrameSetRect(panel, {left, (h - ps.h) / 2}, {pw, ps.h});
}

// Repeats the width arithmetic of HeroLayout, so that the panel is measured at the width it will
// get. The taller of button and panel decides the height.
float HeroMeasure(const HeroRow &row, float w, float h) {
    float left = HERO_ROW_INDENT, height = 0;
    if (const FrameId button = FrameGetChild(row.frame, PT_HERO_ROW_COMMANDER)) {
        const FrameSize s = FrameGetPreferredSize(button, w, h);
        left = s.w;
        height = s.h;
    }
    left += HERO_ROW_GAP;
    return std::max(height, FrameGetPreferredSize(FrameGetChild(row.frame, PT_HERO_ROW_PANEL), std::max(0.0f, w - left), h).h);
}

// ---------------------------------------------------------- assist button

struct Assist {
    FrameId frame;
    uint32_t flags;
};

// Repaints only when a bit really changes, since callers such as CallChanged may send a value the
// button already has.
void AssistSet(Assist *a, uint32_t flag, bool on) {
    const uint32_t flags = on ? a->flags | flag : a->flags & ~flag;
    if (flags == a->flags)
        return;
    a->flags = flags;
    FrameInvalidate(a->frame);
}

}  // namespace

// Creation and release are dealt with before the instance is looked up. A frame without an
// instance, for example after a create message that carried no record, goes to FrameDefProc.
int32_t PtPlayerRowProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        PlayerCreate(hdr, msg);
        return 0;
    case FRAME_MSG_DESTROY:
        CtlInstanceRelease<PlayerRow>(hdr);
        break;
    default:
        break;
    }
    PlayerRow *row = CtlInstanceFind<PlayerRow>(hdr);
    if (!row)
        return FrameDefProc(hdr, msg, out);
    switch (hdr->msgId) {
    case PT_ROW_MSG_SELECT:
        if (msg)
            PlayerSelect(row, *static_cast<const PtSelection *>(msg));
        return 0;
    case PT_PLAYER_ROW_MSG_GET_HEROES:
        if (out)
            std::copy(std::begin(row->m_heroAgentId), std::end(row->m_heroAgentId), static_cast<uint32_t *>(out));
        return 0;
    case FRAME_MSG_CHILD_NOTIFY: {
        const auto *n = static_cast<const FrameMsgNotify *>(msg);
        if (!n)
            break;
        if (n->childCode == PT_PLAYER_ROW_PANEL && n->notifyCode == GM_AGENT_STATUS_NOTIFY_SELECT) {
            Select(row->frame, MEMBER_TYPE_PLAYER, n->param1 ? 1 : 0, row->playerId);
            return 0;
        }
        if (n->childCode == PT_PLAYER_ROW_READY) {
            if (n->notifyCode == UI_CTL_DROP_MENU_NOTIFY_OPENED)
                ReadyMenuFill(n->childId);
            else if (n->notifyCode == UI_CTL_DROP_MENU_NOTIFY_CHOSEN)
                ReadyMenuChosen(uint32_t(n->param1));
            return 0;
        }
        if (n->childCode == PT_PLAYER_ROW_ASSIST && n->notifyCode == CTLBTN_NOTIFY_CLICK) {
            // The called target may have gone since the call, so it is targeted only if the agent
            // still exists; the click is used up either way.
            if (row->calledTarget && AvAgentExists(row->calledTarget))
                AvSelectSetManualTarget(row->calledTarget);
            return 0;
        }
        // Hero rows have child codes from the base up. Their request already names the hero, so
        // the pointer is passed on unchanged while the notification that owns it is still running.
        if (n->childCode >= PT_PLAYER_ROW_HERO_BASE && n->notifyCode == PT_ROW_NOTIFY_SELECT) {
            FrameNotifyParent(row->frame, PT_ROW_NOTIFY_SELECT, n->param1, 0);
            return 0;
        }
        break;
    }
    case FRAME_MSG_MOVED:
        PlayerPlaced(row);
        break;
    case FRAME_MSG_SIZE:
        if (const auto *size = static_cast<const FrameMsgSize *>(msg))
            PlayerLayout(*row, size->width, size->height);
        return 0;
    case FRAME_MSG_MEASURE:
        if (const auto *m = static_cast<const FrameMsgMeasure *>(msg); m && m->size) {
            m->size[0] = m->maxWidth;
            m->size[1] = PlayerMeasure(*row, m->maxWidth, m->maxHeight);
        }
        return 0;
    case UI_MSG_PARTY_HERO_ADD:
    case UI_MSG_PARTY_HERO_REMOVE:
    case UI_MSG_PARTY_MARKER:
    case UI_MSG_PARTY_PLAYER_FLAG1_ON:
    case UI_MSG_PARTY_PLAYER_FLAG1_OFF:
    case UI_MSG_HERO_ADDED:
        PlayerNotice(row, hdr->msgId, msg);
        return 0;
    case UI_MSG_PARTY_LOCK:
        // A non-zero word means that membership is locked and hides the picker, in line with the
        // state set when the picker was created.
        if (const FrameId picker = Child(*row, PT_PLAYER_ROW_PICKER); picker && msg) {
            FrameShow(picker, *static_cast<const uint32_t *>(msg) ? 0 : 1);
            FrameInvalidateSize(row->frame);
        }
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

// The array is cleared first, so a row that has no instance and leaves the message to the default
// handling still yields zeros. For a frame of another class the result is false and the array
// stays untouched.
bool PtPlayerRowGetHeroes(FrameId row, uint32_t *heroAgentIds) {
    if (!FrameHasClass(row, PtPlayerRowProc))
        return false;
    std::fill(heroAgentIds, heroAgentIds + PT_PLAYER_ROW_HEROES, 0u);
    FrameSendMsg(row, PT_PLAYER_ROW_MSG_GET_HEROES, nullptr, heroAgentIds);
    return true;
}

int32_t PtHeroRowProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        HeroCreate(hdr, msg);
        return 0;
    case FRAME_MSG_DESTROY:
        CtlInstanceRelease<HeroRow>(hdr);
        break;
    default:
        break;
    }
    HeroRow *row = CtlInstanceFind<HeroRow>(hdr);
    if (!row)
        return FrameDefProc(hdr, msg, out);
    const FrameId button = FrameGetChild(row->frame, PT_HERO_ROW_COMMANDER);
    switch (hdr->msgId) {
    case PT_ROW_MSG_SELECT:
        if (const auto *s = static_cast<const PtSelection *>(msg); s && s->memberType == MEMBER_TYPE_HERO) {
            uint32_t owner = 0, hero = 0;
            // The packed id holds owner and agent, and both have to match, so a selection meant
            // for another row is ignored.
            PtMemberIdUnpack(s->id, &owner, &hero);
            if (owner == row->ownerPlayerId && hero == row->heroAgentId)
                FrameSendMsg(FrameGetChild(row->frame, PT_HERO_ROW_PANEL), GM_AGENT_STATUS_MSG_SELECT,
                             FrameMsgFromValue(int32_t(s->selected)), nullptr);
        }
        return 0;
    case PT_HERO_ROW_MSG_SET_INDEX:
        // Stored even without a button, since PtHeroRowGetIndex reads it. Captions count from 1,
        // so index 0 is shown as 1.
        row->index = FrameMsgValue(msg);
        if (button)
            CtlBtnSetCodedText(button, TextEncode(TEXT_COMMANDER_CAPTION, TEXT_PARAM_NUM1, uint32_t(row->index + 1),
                                                  TEXT_PARAM_NONE));
        return 0;
    case PT_HERO_ROW_MSG_GET_INDEX:
        if (out)
            *static_cast<int32_t *>(out) = row->index;
        return 0;
    case GM_COMMANDER_MSG_OPENED:
    case GM_COMMANDER_MSG_CLOSED:
        // These notices carry an agent id and are not addressed to one row, so only the row with
        // that agent changes its button.
        if (msg && button && *static_cast<const uint32_t *>(msg) == row->heroAgentId)
            FrameSendMsg(button, CTLBTN_MSG_SET_CHECKED,
                         FrameMsgFromValue(hdr->msgId == GM_COMMANDER_MSG_OPENED ? 1 : 0), nullptr);
        return 0;
    case FRAME_MSG_CHILD_NOTIFY: {
        const auto *n = static_cast<const FrameMsgNotify *>(msg);
        if (!n)
            break;
        if (n->childCode == PT_HERO_ROW_PANEL && n->notifyCode == GM_AGENT_STATUS_NOTIFY_SELECT) {
            Select(row->frame, MEMBER_TYPE_HERO, n->param1 ? 1 : 0, PtMemberIdPack(row->ownerPlayerId, row->heroAgentId));
            return 0;
        }
        if (n->childCode == PT_HERO_ROW_COMMANDER &&
            (n->notifyCode == CTLBTN_NOTIFY_CHECKED || n->notifyCode == CTLBTN_NOTIFY_UNCHECKED)) {
            // The request carries the hero id, not the agent id by which the opened and closed
            // notices are matched.
            const uint32_t heroId = row->heroId;
            FrameBroadcastMsg(n->notifyCode == CTLBTN_NOTIFY_CHECKED ? GM_HERO_COMMANDER_MSG_OPEN
                                                                     : PT_UI_MSG_HERO_COMMANDER_CLOSE,
                              &heroId, nullptr);
            return 0;
        }
        break;
    }
    case FRAME_MSG_SIZE:
        if (const auto *size = static_cast<const FrameMsgSize *>(msg))
            HeroLayout(*row, size->width, size->height);
        return 0;
    case FRAME_MSG_MEASURE:
        if (const auto *m = static_cast<const FrameMsgMeasure *>(msg); m && m->size) {
            m->size[0] = m->maxWidth;
            m->size[1] = HeroMeasure(*row, m->maxWidth, m->maxHeight);
        }
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

// Returns -1 for a frame of another class, and also for a hero row that has not been given a slot
// yet.
int32_t PtHeroRowGetIndex(FrameId row) {
    int32_t index = -1;
    if (FrameHasClass(row, PtHeroRowProc))
        FrameSendMsg(row, PT_HERO_ROW_MSG_GET_INDEX, nullptr, &index);
    return index;
}

// Builds on CtlBtnProc and adds the two flags, a fixed size and the flashing. Creation and
// destruction do their instance work here and then still go on to FrameDefProc.
int32_t PtAssistButtonProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        *static_cast<const FrameMsgGetBaseClass *>(msg)->baseProc = CtlBtnProc;
        return 0;
    case FRAME_MSG_CREATE: {
        CtlInstanceCreate<Assist>(hdr, Assist{hdr->frameId, 0});
        const float period = 0.5f;
        FrameSendMsg(hdr->frameId, CTLBTN_MSG_FLASH, &period, nullptr);
        break;
    }
    case FRAME_MSG_DESTROY:
        CtlInstanceRelease<Assist>(hdr);
        break;
    default:
        break;
    }
    Assist *a = CtlInstanceFind<Assist>(hdr);
    if (!a)
        return FrameDefProc(hdr, msg, out);
    switch (hdr->msgId) {
    case PT_ASSIST_MSG_GET_RIGHT:
        if (out)
            *static_cast<uint32_t *>(out) = (a->flags & PT_ASSIST_FLAG_RIGHT) ? 1 : 0;
        return 0;
    case PT_ASSIST_MSG_SET_RIGHT:
        AssistSet(a, PT_ASSIST_FLAG_RIGHT, FrameMsgValue(msg) != 0);
        return 0;
    case PT_ASSIST_MSG_SET_LATEST:
        AssistSet(a, PT_ASSIST_FLAG_LATEST, FrameMsgValue(msg) != 0);
        return 0;
    case PT_ASSIST_MSG_GET_FLAGS:
        if (out)
            *static_cast<uint32_t *>(out) = a->flags;
        return 0;
    case FRAME_MSG_MEASURE:
        if (const auto *m = static_cast<const FrameMsgMeasure *>(msg); m && m->size) {
            m->size[0] = PT_ASSIST_WIDTH;
            m->size[1] = PT_ASSIST_HEIGHT;
            return 1;
        }
        break;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

uint32_t PtAssistButtonGetFlags(FrameId button) {
    uint32_t flags = 0;
    if (FrameHasClass(button, PtAssistButtonProc))
        FrameSendMsg(button, PT_ASSIST_MSG_GET_FLAGS, nullptr, &flags);
    return flags;
}

// One class draws both the menu's face and its two items; the state kept in the user data tells
// them apart. It supplies images, tooltip and size and names UiCtlToggleProc as its base for the
// rest.
int32_t PtReadyFaceProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        *static_cast<const FrameMsgGetBaseClass *>(msg)->baseProc = UiCtlToggleProc;
        return 0;
    case FRAME_MSG_CLASS_INIT:
        sm_backgroundImageList = UiArtImageList(19, 7, 18, {24, 24}, {64, 64}, PT_READY_ART_BACKGROUND, 3);
        sm_buttonImageList = UiArtImageList(2, 7, 18, {22, 22}, {256, 64}, PT_READY_ART_ICONS, 21);
        sm_highlightImageList = UiArtImageList(21, 14, 0x100000, {32, 32}, {32, 32}, PT_READY_ART_HIGHLIGHT, 1);
        return 0;
    case FRAME_MSG_CLASS_SHUTDOWN:
        UiImageListClose(&sm_backgroundImageList);
        UiImageListClose(&sm_buttonImageList);
        UiImageListClose(&sm_highlightImageList);
        return 0;
    case FRAME_MSG_CREATE: {
        // The create param is the address of a state value, and a param of 0 makes the menu's
        // face. The value is copied into the user data, so the pointer is not kept.
        const auto *state = msg ? reinterpret_cast<const uint32_t *>(*static_cast<const uintptr_t *>(msg)) : nullptr;
        FrameSetUserData(id, state ? int32_t(*state) : int32_t(READY_FACE_STATE));
        FrameRegisterMsg(id, UI_MSG_PARTY_PLAYER_FLAG2);
        break;
    }
    case FRAME_MSG_DRAW_RECT: {
        const auto *req = static_cast<const FrameMsgDrawRect *>(msg);
        HFrameImageList list = nullptr;
        uint32_t image = 0;
        if (req && ReadyFaceImage(id, req->kind, uint32_t(FrameGetUserData(id)), &list, &image) && list)
            FrameContentAddImage(id, &req->rect, list, image, uint32_t(req->layer),
                                 reinterpret_cast<HGrModel *>(req->model));
        return 0;
    }
    case FRAME_MSG_MEASURE:
        if (const auto *m = static_cast<const FrameMsgMeasure *>(msg); m && m->size) {
            m->size[0] = PT_READY_FACE_SIDE;
            m->size[1] = PT_READY_FACE_SIDE;
        }
        return 0;
    case UI_MSG_PARTY_PLAYER_FLAG2:
        if (const auto *record = static_cast<const PtRosterEntryMsg *>(msg)) {
            const auto *player = static_cast<const PartyPlayer *>(record->entry);
            // Only the local player in party 0 matters. Redrawing is enough, as ReadyFaceImage
            // reads the ready state anew and sets the tooltip again.
            if (!record->partyId && player && player->playerId == MissionCliGetPlayerId())
                FrameInvalidate(id);
        }
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

// Asks for the closed value part just as drawing does, and returns ~0u when the state is unknown.
// For the menu's face this also sets the tooltip again.
uint32_t PtReadyFaceGetImage(FrameId face) {
    HFrameImageList list = nullptr;
    uint32_t image = 0;
    return ReadyFaceImage(face, UI_CTL_TOGGLE_PART_VALUE, uint32_t(FrameGetUserData(face)), &list, &image) ? image
                                                                                                          : ~0u;
}

int32_t PtHeroPickerProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        // The list has to exist before it can be filled, and the notices are registered once both
        // the entries and their visibility are settled.
        const FrameId list = FrameCreate(id, PICKER_LIST_STYLES, PT_HERO_PICKER_LIST, UiCtlDropListProc, 0, nullptr);
        CtlDropListSetMaxHeight(list, PICKER_LIST_MAX_HEIGHT);
        PickerFill(id);
        PickerShowIfRoom(id);
        for (uint32_t notice : PICKER_NOTICES)
            FrameRegisterMsg(id, notice);
        PtRegisterPartyNotifications(id);
        return 0;
    }
    case FRAME_MSG_CHILD_NOTIFY:
        if (const auto *n = static_cast<const FrameMsgNotify *>(msg);
            n && n->childCode == PT_HERO_PICKER_LIST && n->notifyCode == CTL_DROPLIST_NOTIFY_SELECTED) {
            // Data 0 is the caption, and ids from HEROES up are refused, so only an id within the
            // range is requested. The list is not changed here; the hero notices refill it.
            const uint32_t hero = CtlDropListGetItemData(n->childId, uint32_t(n->param1));
            if (hero && hero < HEROES)
                CharCliHeroAddToParty(hero);
            return 0;
        }
        break;
    case FRAME_MSG_SIZE:
        if (const auto *size = static_cast<const FrameMsgSize *>(msg)) {
            const FrameId list = FrameGetChild(id, PT_HERO_PICKER_LIST);
            if (FrameIsShown(list))
                FrameSetRect(list, {PICKER_INDENT, 0}, {std::max(0.0f, size->width - PICKER_INDENT), size->height});
        }
        return 0;
    case FRAME_MSG_MEASURE:
        if (const auto *m = static_cast<const FrameMsgMeasure *>(msg); m && m->size) {
            // The list is measured at the width left after the indent of 20, which is also how
            // FRAME_MSG_SIZE places it: a picker 200 wide gives it 180.
            const FrameId list = FrameGetChild(id, PT_HERO_PICKER_LIST);
            m->size[0] = m->maxWidth;
            m->size[1] = FrameIsShown(list)
                             ? FrameGetPreferredSize(list, std::max(0.0f, m->maxWidth - PICKER_INDENT), m->maxHeight).h
                             : 0;
        }
        return 0;
    case UI_MSG_HERO_ACTIVATED:
    case UI_MSG_HERO_ADDED:
    case UI_MSG_HERO_DEACTIVATED:
        PickerFill(id);
        PickerShowIfRoom(id);
        return 0;
    // These change which entries can be chosen, not the counts that PickerShowIfRoom compares, so
    // a refill is enough.
    case UI_MSG_HERO_DISABLED:
    case UI_MSG_HERO_ENABLED:
        PickerFill(id);
        return 0;
    default:
        // PtIsPartyNotification decides which messages belong to this group, so they are tested
        // here rather than listed as cases. The first word is the party id, and only party 0, the
        // player's own, affects the room left.
        if (PtIsPartyNotification(hdr->msgId)) {
            if (msg && *static_cast<const uint32_t *>(msg) == 0)
                PickerShowIfRoom(id);
            return 0;
        }
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

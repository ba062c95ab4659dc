// The game view's notifications that open, close or feed floating dialogs,
// the trade start and the saving of a moved dialog's placement.

#include "base/rtl/rtllog.h"
#include "char/cli/charcliagent.h"
#include "char/cli/charclidialog.h"
#include "char/cli/charclihero.h"
#include "char/cli/charcliplayer.h"
#include "char/cli/charclistat.h"
#include "const/constmission.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frform.h"
#include "engine/frame/frnonclient.h"
#include "engine/text/textapi.h"
#include "item/cli/itcliapi.h"
#include "item/cli/itcliname.h"
#include "mission/cli/mscliapi.h"
#include "party/cli/pycliparty.h"
#include "pref/prapi.h"
#include "ui/controls/uictldlg.h"
#include "ui/game/gmapi.h"
#include "ui/game/gmcontext.h"
#include "ui/game/dialogs/gmdialog.h"
#include "ui/game/skills/gmskcapture.h"
#include "ui/game/skills/gmsktome.h"
#include "ui/game/dialogs/gmvote.h"
#include "ui/game/view/gmviewint.h"
#include "ui/game/view/gmviewitems.h"
#include "ui/game/party/ptwindow.h"
#include "ui/game/vendors/vnwindow.h"
#include "ui/uiservices.h"

namespace {

// These codes are the contract between the senders and GmDialogNotify. Two stand outside the
// REGISTERED list: MSG_PARTY_JOINED_OBSERVER is registered only for an observing view, and
// MSG_PET_ASK_OPEN is broadcast from here as a question, not handled here.
enum : uint32_t {
    MSG_ANNOUNCEMENT = 0x10000028,
    MSG_INV_ACCOUNT = 0x10000040,
    MSG_AUTO_TOURN = 0x10000041,
    MSG_FEAT_BOARD = 0x10000042,
    MSG_HAIR_STYLE = 0x10000043,
    MSG_MERCENARIES = 0x10000044,
    MSG_SKILL_CAPTURE = 0x10000052,
    MSG_STAT_CHANGED = 0x10000066,
    MSG_VOTE = 0x1000006d,
    MSG_DIALOG_PLACED = 0x10000083,
    MSG_SKILL_PLACE = 0x100000a3,
    MSG_NPC_BODY = 0x100000a4,
    MSG_NPC_SERVICE = 0x100000b3,
    MSG_SKILL_TOME = 0x10000101,
    MSG_UPGRADE = 0x10000107,
    MSG_PARTY_JOINED_OBSERVER = 0x10000129,
    MSG_PARTY_BATTLE_DONE = 0x10000116,
    MSG_PARTY_SEARCH_DONE = 0x10000128,
    MSG_PARTY_BATTLE = 0x1000012e,
    MSG_TRADE_START = 0x10000160,
    MSG_AUTO_TOURN_TOGGLE = 0x1000016a,
    MSG_AUTO_TOURN_FEED = 0x10000187,
    MSG_DECK_BUILDER_TOGGLE = 0x1000018d,
    MSG_DYE = 0x10000190,
    MSG_HAIR_STYLE_2 = 0x10000193,
    MSG_HELP_GUIDE = 0x10000196,
    MSG_HERO_CLOSE = 0x10000197,
    MSG_HERO_OPEN = 0x10000198,
    MSG_HERO_TOGGLE = 0x10000199,
    MSG_PARTY_BATTLE_SHOW = 0x100001a3,
    MSG_PARTY_SEARCH_TOGGLE = 0x100001a8,
    MSG_PET_CLOSE = 0x100001aa,
    MSG_PET_ASK_OPEN = 0x100001ac,
    MSG_PET_OPEN = 0x100001ad,
    MSG_PET_TOGGLE = 0x100001af,
    MSG_TEMPLATE_CLOSE = 0x100001b4,
    MSG_TEMPLATE_IS_OPEN = 0x100001b5,
    MSG_TEMPLATE_LOAD = 0x100001b6,
    MSG_TEMPLATE_MANAGE = 0x100001b7,
    MSG_TEMPLATE_SAVE = 0x100001b8,
    MSG_TEMPLATE_CODE = 0x100001b9,
};

// A new notification needs an entry here as well as a case in GmDialogNotify: GmDialogRegister
// subscribes the view to these codes only.
constexpr uint32_t REGISTERED[] = {
    MSG_ANNOUNCEMENT,        MSG_INV_ACCOUNT,       MSG_AUTO_TOURN,       MSG_FEAT_BOARD,
    MSG_HAIR_STYLE,          MSG_MERCENARIES,       MSG_SKILL_CAPTURE,    MSG_STAT_CHANGED,
    MSG_VOTE,                MSG_DIALOG_PLACED,     MSG_SKILL_PLACE,      MSG_NPC_BODY,
    MSG_NPC_SERVICE,         MSG_SKILL_TOME,        MSG_UPGRADE,          MSG_PARTY_BATTLE_DONE,
    MSG_PARTY_SEARCH_DONE,   MSG_PARTY_BATTLE,      MSG_TRADE_START,      MSG_AUTO_TOURN_TOGGLE,
    MSG_AUTO_TOURN_FEED,     MSG_DECK_BUILDER_TOGGLE, MSG_DYE,            MSG_HAIR_STYLE_2,
    MSG_HELP_GUIDE,          MSG_HERO_CLOSE,        MSG_HERO_OPEN,        MSG_HERO_TOGGLE,
    MSG_PARTY_BATTLE_SHOW,   MSG_PARTY_SEARCH_TOGGLE, MSG_PET_CLOSE,      MSG_PET_OPEN,
    MSG_PET_TOGGLE,          MSG_TEMPLATE_CLOSE,    MSG_TEMPLATE_IS_OPEN, MSG_TEMPLATE_LOAD,
    MSG_TEMPLATE_MANAGE,     MSG_TEMPLATE_SAVE,     MSG_TEMPLATE_CODE,
};

// Rows index the dialog table. A row's window is the view's child with code GM_DIALOG_CHILD_FIRST
// + row, which SavePlacement turns back into the row.
constexpr uint32_t ROW_ANNOUNCEMENT = 7;
constexpr uint32_t ROW_AUTO_TOURN = 9;
constexpr uint32_t ROW_DECK_BUILDER = 10;
constexpr uint32_t ROW_DYE = 11;
constexpr uint32_t ROW_FEAT_BOARD = 12;
constexpr uint32_t ROW_HAIR_STYLE = 15;
constexpr uint32_t ROW_HELP_GUIDE = 16;
constexpr uint32_t ROW_INV_ACCOUNT = 18;
constexpr uint32_t ROW_INV_UPGRADE = 22;
constexpr uint32_t ROW_MAP_WINDOW = 23;
constexpr uint32_t ROW_MERCENARIES = 24;
constexpr uint32_t ROW_PARTY_BATTLE = 27;
constexpr uint32_t ROW_PARTY_SEARCH = 29;
constexpr uint32_t ROW_SKILL_CAPTURE = 43;
constexpr uint32_t ROW_SKILL_PLACE = 44;
constexpr uint32_t ROW_SKILL_TOME = 45;
constexpr uint32_t ROW_TEMPLATE_CODE_EQUIP = 46;
constexpr uint32_t ROW_TEMPLATE_CODE_SKILL = 47;
constexpr uint32_t ROW_TEMPLATE_LOAD_EQUIP = 48;
constexpr uint32_t ROW_TEMPLATE_LOAD_SKILL = 49;
constexpr uint32_t ROW_TEMPLATE_SAVE_EQUIP = 51;
constexpr uint32_t ROW_TEMPLATE_SAVE_SKILL = 52;
constexpr uint32_t ROW_VOTE = 56;

constexpr uint32_t PREF_PARTY_SEARCH = 73;
constexpr uint32_t PREF_VENDOR = 92;
constexpr uint32_t PREF_PARTY_WINDOW = 72;
// Child codes of the view itself, used directly and not offset like dialog rows.
constexpr int32_t CHILD_MESSAGE_BOX = 6;
constexpr int32_t CHILD_TRADE_BUTTON = 112;
constexpr uint32_t MISSION_FLAG_BARS = 0x40000;
constexpr uint32_t MISSION_FLAG_PARTY_HIDES = 0x80000;
constexpr uint32_t MISSION_NO_DECK_BUILDER = 212;
constexpr uint32_t STAT_DECK = 9;
constexpr int32_t STAT_DECK_READY = 2;
// Service types with special treatment: 6 gets a window of its own, while 8 and 9 need the big
// vendor layout.
constexpr uintptr_t SERVICE_SKILLS = 6;
constexpr uintptr_t SERVICE_BIG_FIRST = 8;
constexpr uintptr_t SERVICE_BIG_LAST = 9;
constexpr uint32_t TEXT_INVALID_AGENT = 3;
constexpr uint32_t TEXT_LITERAL = 8;  // "%str1%"
constexpr uint32_t RECENT_TRADED = 4;
constexpr uint32_t SOUND_TRADE_PROMPT = 134899;
// Both ends are included, so PetClose looks at eight child codes.
constexpr int32_t PET_COMMANDER_FIRST_CODE = 48;
constexpr int32_t PET_COMMANDER_LAST_CODE = 55;


// Passes the message's address, not a copy, so the message must stay alive while the dialog reads
// it.
uintptr_t Data(const void *msg) {
    return reinterpret_cast<uintptr_t>(msg);
}

void DestroyRow(FrameId frame, uint32_t row) {
    if (const FrameId open = DialogGetFrame(frame, row))
        FrameDestroy(open);
}

// Destroys the row's window, then opens it anew with the data.
FrameId Recreate(FrameId frame, uint32_t row, const void *msg) {
    DestroyRow(frame, row);
    return DialogShow(frame, row, 1, Data(msg));
}

void TitleLiteral(FrameId dialogFrame, const char16_t *literal) {
    // The text goes in as the parameter of an entry that consists of that parameter alone;
    // TEXT_PARAM_NONE ends the parameter list.
    FrameSetTitle(dialogFrame, TextEncode(TEXT_LITERAL, TEXT_PARAM_STR1, literal, TEXT_PARAM_NONE));
}

void TitleAgent(FrameId dialogFrame, uint32_t agent) {
    // The agent's name is already coded text: wrapped as a literal it
    // would carry its own end words inside the parameter.
    const char16_t *name = agent ? CharCliAgentGetName(agent) : nullptr;
    // Agent 0, a null name and an empty name all end in the invalid agent title, so the window
    // never keeps a blank one.
    if (name && name[0])
        FrameSetTitle(dialogFrame, name);
    else
        FrameSetTitle(dialogFrame, TextEncodeId(TEXT_INVALID_AGENT));
}

// The commander slot of a hero, or GM_HERO_COMMANDER_SLOTS when it has none.
uint32_t HeroSlot(uint32_t hero) {
    // A hero of 0 never enters the loop; otherwise it would match a slot that holds 0. A null
    // context also yields the "none" result.
    const GmContext *context = GmContextGet();
    for (uint32_t slot = 0; context && hero && slot < GM_HERO_COMMANDER_SLOTS; ++slot)
        if (context->heroCommanderSlot[slot] == hero)
            return slot;
    // This value is one past the last slot, so callers must test the range before using the result
    // as an index or a row.
    return GM_HERO_COMMANDER_SLOTS;
}

// Walks the active heroes until the enumeration returns null. The cursor must start at 0; a result
// of 0 means the hero is not active.
uint32_t HeroAgent(uint32_t hero) {
    uint32_t cursor = 0;
    while (const CharCliHeroActive *active = CharCliHeroEnum(&cursor))
        if (active->hero == hero)
            return active->agent;
    return 0;
}

// The server names heroes: one without a commander slot or an agent is
// dropped with a log line.
void HeroClose(FrameId frame, uint32_t hero) {
    // The slot number is used unchanged as the dialog row, so it must lie below
    // DLG_AGENT_COMMANDERS or it would address some other dialog.
    const uint32_t slot = HeroSlot(hero);
    if (slot >= DLG_AGENT_COMMANDERS) {
        LogMsgA(2, "Hero %u has no commander slot to close", hero);
        return;
    }
    // A hero with a slot but no open window is left alone without a log line.
    if (const FrameId open = DialogGetFrame(frame, slot))
        FrameClose(open);
}

void HeroOpen(FrameId frame, uint32_t hero) {
    const uint32_t slot = HeroSlot(hero);
    // Opening needs the agent as well as the slot, while HeroClose gets by with the slot alone.
    const uint32_t agent = HeroAgent(hero);
    if (slot >= DLG_AGENT_COMMANDERS || !agent) {
        LogMsgA(2, "Hero %u without commander data", hero);
        return;
    }
    // The row is opened with no data; message 70 then hands over the agent, packed by value into
    // the message pointer. An already open commander is thus given the current agent too.
    if (const FrameId commander = DialogShow(frame, slot, 1, 0))
        FrameSendMsg(commander, 70, FrameMsgFromValue(int32_t(agent)), nullptr);
}

// The pet does not tell which commander shows it, so each possible child is asked in turn. The
// search goes on after a match and closes every commander that names this pet.
void PetClose(FrameId frame, uint32_t pet) {
    for (int32_t code = PET_COMMANDER_FIRST_CODE; code <= PET_COMMANDER_LAST_CODE; ++code) {
        const FrameId commander = FrameGetChild(frame, code);
        if (!commander)
            continue;
        // Message 70 without input reads the agent back through the result pointer. The variable
        // starts at 0 in case a window writes nothing.
        uint32_t its = 0;
        FrameSendMsg(commander, 70, nullptr, &its);
        if (its == pet)
            FrameClose(commander);
    }
}

void PetOpen(FrameId frame, uint32_t pet) {
    // The owner decides the row: the controlled agent's pet uses the player row, and a hero's pet
    // uses DLG_PET_COMMANDER_HERO plus the hero's slot, so slot 2 gives that base plus 2.
    const uint32_t owner = CharCliPetGetOwner(pet);
    uint32_t row = DLG_PET_COMMANDER_PLAYER;
    if (!owner || owner != CharCliAgentGetControlled()) {
        // Starts at the "none" value, so an unknown owner, or an active hero without a commander
        // slot, ends in the log line below and opens nothing.
        uint32_t slot = GM_HERO_COMMANDER_SLOTS;
        uint32_t cursor = 0;
        while (const CharCliHeroActive *active = CharCliHeroEnum(&cursor))
            if (owner && active->agent == owner)
                slot = HeroSlot(active->hero);
        if (slot >= GM_HERO_COMMANDER_SLOTS) {
            LogMsgA(2, "Pet %u has no commanded owner", pet);
            return;
        }
        row = DLG_PET_COMMANDER_HERO + slot;
    }
    // The pet's agent travels by value as the dialog's data, unlike the hero commander, which gets
    // its agent by message.
    DialogShow(frame, row, 1, pet);
}

// Routes one service description to a window and adds it there as a page. Descriptions without the
// flag gather in the window already open; one with the flag starts a new set.
void NpcService(FrameId frame, const UiDialogRecord &record) {
    // Only types with a page reach the window (the type is the server's).
    const VnServiceRow *service = VnServiceGetRow(uint32_t(record.kind));
    // The last test rejects types wider than 32 bits. A type of 0x100000006 would be cut to 6 for
    // the lookup and find a row that is not its own.
    if (!service || !service->proc || record.kind != uint32_t(record.kind)) {
        LogMsgA(2, "Service description dropped: no page for type %llu", static_cast<unsigned long long>(record.kind));
        return;
    }
    // The page description is a local sent by address, so it is valid only until this function
    // returns.
    const VnTabDesc desc = VnTabDescFromDialog(record);
    GmViewState *view = GmViewGetState();
    const uint32_t row = record.kind == SERVICE_SKILLS ? DLG_VENDOR_SERVICE : DLG_VENDOR;
    const uint32_t agent = uint32_t(record.agent);
    // The flag marks a fresh start: the old window goes with its pages, the new agent is noted,
    // and the NPC's talk dialog closes. Without it, npcAgent stays as it was.
    if (record.flag) {
        DestroyRow(frame, row);
        view->npcAgent = agent;
        DialogCloseNpcInteract(frame);
    }
    FrameId window;
    if (row == DLG_VENDOR_SERVICE) {
        window = DialogShow(frame, row, 1, 0);
        if (window)
            TitleAgent(window, agent);
    } else {
        const bool big = record.kind == SERVICE_BIG_FIRST || record.kind == SERVICE_BIG_LAST;
        window = DialogGetFrame(frame, row);
        // The user data is 1 once the window has the big layout. A page is simply added if the
        // window is already big or the page does not need it. With user data 0 and type 8 the code
        // goes on and enlarges the open window; a later ordinary page then finds 1 and leaves the
        // layout big.
        if (window && (FrameGetUserData(window) || !big)) {
            FrameSendMsg(window, VN_MSG_ADD_PAGE, &desc, nullptr);
            return;
        }
        // Remembered before DialogShow fills the handle, because only a new window gets a title
        // below; an enlarged one keeps its own.
        const bool created = !window;
        if (created)
            window = DialogShow(frame, row, 1, 0);
        if (!window)
            return;
        FrameSetUserData(window, big ? 1 : 0);
        // The big layout stays where its form puts it and skips the saved placement. The class
        // flag is set before the form is applied, since SavePlacement would store a placed notice
        // from this row under PREF_VENDOR, which the ordinary layout restores.
        if (big) {
            FrameSetClassFlags(window, UiCtlDlgProc, UI_CTL_DLG_FLAG_NO_PLACED_NOTICE, 0);
            FrameSetForm(frame, u"GmView-Vendor-Big");
        } else {
            // The form comes first and the saved placement second; in the other order the form
            // would overwrite the player's position.
            FrameSetForm(frame, u"GmView-Vendor");
            DialogRestorePlacement(window, true, true, PREF_VENDOR);
        }
        if (created)
            TitleAgent(window, agent);
    }
    // Reached by the skills window and by a vendor window just created or enlarged. The other
    // vendor case has already added its page and returned.
    if (window)
        FrameSendMsg(window, VN_MSG_ADD_PAGE, &desc, nullptr);
}

// Message word 0 chooses between a prompt and a started trade, and word 1 names the other player.
void TradeStart(FrameId frame, const void *msg) {
    // A second start is dropped and the open trade window left untouched.
    if (DialogGetFrame(frame, DLG_TRADE)) {
        LogMsgA(2, "Trade start with a trade window open");
        return;
    }
    const uint32_t prompt = GmMsgWord(msg, 0);
    const uint32_t player = GmMsgWord(msg, 1);
    // A player without an agent ends the start here, before he is noted as recently traded with
    // and before any window or sound.
    if (!CharCliPlayerGetAgent(player))
        return;
    GmFriendNoteRecent(player, RECENT_TRADED);
    const char16_t *form;
    // A prompt only plays a sound and picks its own layout. A started trade also opens the
    // inventory and hides the trade button.
    if (prompt) {
        char16_t soundPath[3];
        UiPlaySound(UiArtPath(SOUND_TRADE_PROMPT, soundPath), 0);
        form = u"GmView-Trade-Prompt";
    } else {
        DialogShow(frame, DLG_INVENTORY, 1, 0);
        GmViewHudSetShown(frame, CHILD_TRADE_BUTTON, false, GM_SHOW_TYPE_VIEW);
        form = u"GmView-Trade";
    }
    // The trade dialog receives the whole message. The form belongs to the view, so it is applied
    // after the window exists as one of its children.
    DialogShow(frame, DLG_TRADE, 1, Data(msg));
    FrameSetForm(frame, form);
}

// Only the view's own children are saved: a dialog row with a preference,
// the vendor window and the party window.
void SavePlacement(FrameId frame, FrameId placed) {
    // The frame id arrives in a message, so the frame may be gone or nested inside another dialog.
    // Validity is tested before the parent is asked for.
    if (!placed || !FrameIsValid(placed) || FrameGetParent(placed) != frame)
        return;
    // The range check works on signed values, so a negative code fails it instead of wrapping to a
    // large number. Code GM_DIALOG_CHILD_FIRST + 7 becomes row 7.
    const int32_t code = FrameGetChildCode(placed);
    uint32_t pref = DLG_PREF_NONE;
    if (code == CONTROL_PARTY_MAIN) {
        pref = PREF_PARTY_WINDOW;
    } else if (code >= int32_t(GM_DIALOG_CHILD_FIRST) && code < int32_t(GM_DIALOG_CHILD_FIRST + GM_DIALOG_ROWS)) {
        const uint32_t row = uint32_t(code) - GM_DIALOG_CHILD_FIRST;
        // The vendor window uses the constant that NpcService restores from, not its table entry;
        // saving and restoring must name the same preference.
        pref = row == DLG_VENDOR ? PREF_VENDOR : DialogGetInfo(row).pref;
    }
    // DLG_PREF_NONE is the upper bound of valid preferences, so a child that matched nothing
    // above, or a row without a preference, saves nothing.
    if (pref < DLG_PREF_NONE)
        DialogSavePlacement(placed, pref);
}

// A player's joined party shows its window; an observer's shows as his
// preference for the observed parties' windows says.
void PartyWindowRecreate(FrameId frame, bool observer) {
    // The old window must go first because the new one is created under the same child code.
    if (const FrameId party = FrameGetChild(frame, CONTROL_PARTY_MAIN))
        FrameDestroy(party);
    if (GmDialogPartyWindowCreate(frame))
        GmViewHudSetShown(frame, CONTROL_PARTY_MAIN, !observer || PrefGetFlag(GM_PREF_PARTY_WINDOW_SHOWN) != 0,
                          GM_SHOW_TYPE_VIEW);
}

// Guards the sum DLG_TEMPLATES_FIRST + kind: an unchecked kind from a message would reach the row
// of an unrelated dialog.
bool TemplateKindValid(uint32_t kind) {
    if (kind < DLG_TEMPLATE_KINDS)
        return true;
    LogMsgA(2, "Template kind %u out of range", kind);
    return false;
}

}  // namespace

// Creates the party window and returns 0 on failure. It neither looks for an existing window nor
// decides whether the new one is shown; PartyWindowRecreate does both.
FrameId GmDialogPartyWindowCreate(FrameId frame) {
    const FrameId party = FrameCreate(frame, FRAME_STYLE_POPUP, CONTROL_PARTY_MAIN, PtFrameProc, 0, u"Party");
    if (!party)
        return 0;
    // Its form's place unless the player saved another; its height follows
    // the content.
    FrameSetForm(frame, u"GmView-Party");
    // Applied after the form so that a saved place wins over the form's.
    DialogRestorePlacement(party, true, false, PREF_PARTY_WINDOW);
    return party;
}

// The entry point for a player's own party: the window is always shown, whatever the observer
// preference says.
void GmDialogPartyWindowRecreate(FrameId frame) {
    PartyWindowRecreate(frame, false);
}

// The observing state is read once, at registration. A view registered while not observing does
// not subscribe to the observer's party message.
void GmDialogRegister(FrameId frame) {
    for (uint32_t code : REGISTERED)
        FrameRegisterMsg(frame, code);
    if (GmViewIsObserving())
        FrameRegisterMsg(frame, MSG_PARTY_JOINED_OBSERVER);
}

// Returns true for every code it knows, even when the content is rejected, and false for the rest.
// What msg is depends on the code: an array of words, a structure, or, for a changed statistic,
// the value itself.
bool GmDialogNotify(FrameId frame, uint32_t code, const void *msg, void *) {
    GmViewState *view = GmViewGetState();
    switch (code) {
    case MSG_ANNOUNCEMENT:
        Recreate(frame, ROW_ANNOUNCEMENT, msg);
        break;
    case MSG_INV_ACCOUNT:
        Recreate(frame, ROW_INV_ACCOUNT, msg);
        break;
    case MSG_AUTO_TOURN:
        DialogShow(frame, ROW_AUTO_TOURN, 1, Data(msg));
        break;
    // The board is opened without data and then sent the message under the same code, so a new
    // board and an open one are fed the same way.
    case MSG_FEAT_BOARD: {
        FrameId board = DialogGetFrame(frame, ROW_FEAT_BOARD);
        if (!board)
            board = DialogShow(frame, ROW_FEAT_BOARD, 1, 0);
        if (board)
            FrameSendMsg(board, MSG_FEAT_BOARD, msg, nullptr);
        break;
    }
    case MSG_HAIR_STYLE:
    case MSG_HAIR_STYLE_2:
        DialogShow(frame, ROW_HAIR_STYLE, 1, 0);
        break;
    case MSG_MERCENARIES:
        DialogShow(frame, ROW_MERCENARIES, 1, 0);
        break;
    // The old window is destroyed before the new offer is checked, so an invalid offer still
    // closes it.
    case MSG_SKILL_CAPTURE:
        DestroyRow(frame, ROW_SKILL_CAPTURE);
        if (GmSkCaptureOfferValid(static_cast<const GmSkCaptureCreate *>(msg)))
            DialogShow(frame, ROW_SKILL_CAPTURE, 1, Data(msg));
        break;
    // Opens the deck builder only when statistic 9 is the one that changed and now reads 2, in a
    // mission that neither has the barring flag nor is number 212. The message carries only the
    // index; the value is read from the client.
    case MSG_STAT_CHANGED:
        // The character client sends the statistic's index by value.
        if (!(view->mission->flags & MISSION_FLAG_BARS) && view->missionId != MISSION_NO_DECK_BUILDER &&
            uint32_t(FrameMsgValue(msg)) == STAT_DECK && CharCliStatGet(STAT_DECK) == STAT_DECK_READY)
            DialogShow(frame, ROW_DECK_BUILDER, 1, 0);
        break;
    case MSG_VOTE: {
        // {leech allowed, player name}: the dialog copies the name.
        const auto *vote = static_cast<const GmVoteCreate *>(msg);
        if (!vote || !vote->name || !vote->name[0]) {
            LogMsgA(2, "Vote: no player named");
            break;
        }
        // Its address is the dialog's data, and the structure lives only until this case ends.
        const GmVoteCreate create{vote->leechAllowed, vote->name};
        DialogShow(frame, ROW_VOTE, 1, reinterpret_cast<uintptr_t>(&create));
        break;
    }
    // Word 1 of the message is the NPC's agent, noted after the talk dialog has been closed.
    case MSG_SKILL_PLACE:
        DialogCloseNpcInteract(frame);
        DialogShow(frame, ROW_SKILL_PLACE, 1, Data(msg));
        view->npcAgent = GmMsgWord(msg, 1);
        break;
    case MSG_NPC_BODY: {
        const auto *body = static_cast<const UiDialogBody *>(msg);
        // A body with text replaces the talk dialog; a null or empty one just removes it and
        // leaves npcAgent unchanged.
        if (body && body->text && body->text[0]) {
            DialogCloseNpcInteract(frame);
            DialogShow(frame, DLG_NPC_INTERACT, 1, Data(msg));
            view->npcAgent = uint32_t(body->agent);
        } else {
            DestroyRow(frame, DLG_NPC_INTERACT);
        }
        break;
    }
    case MSG_NPC_SERVICE:
        // NpcService takes the record by reference, so a null message must stop here.
        if (msg)
            NpcService(frame, *static_cast<const UiDialogRecord *>(msg));
        break;
    case MSG_SKILL_TOME: {
        DestroyRow(frame, ROW_SKILL_TOME);
        const uint32_t item = GmMsgWord(msg, 0);
        // Words 1 and 2 swap places: a message of {item, 5, 9} fills the structure as {item, 9,
        // 5}. As the old window is already gone, an invalid tome leaves none open.
        const GmSkTomeCreate tome{item, GmMsgWord(msg, 2), GmMsgWord(msg, 1)};
        if (GmSkTomeValid(&tome)) {
            if (const FrameId window = DialogShow(frame, ROW_SKILL_TOME, 1, reinterpret_cast<uintptr_t>(&tome)))
                TitleLiteral(window, ItemCliItemGetName(item, 0, 0).c_str());
        }
        break;
    }
    case MSG_UPGRADE:
        // The data comes from the view's item state; the message itself is not used.
        DialogShow(frame, ROW_INV_UPGRADE, 1, reinterpret_cast<uintptr_t>(GmViewItemsGetUpgrade()));
        break;
    case MSG_PARTY_JOINED_OBSERVER:
        PartyWindowRecreate(frame, true);
        DialogShow(frame, ROW_MAP_WINDOW, 1, 0);
        break;
    case MSG_PARTY_BATTLE: {
        // In an outpost whose mission has the hiding flag, a non-zero word hides the party window
        // and zero shows it again. Zero may also open the battle dialog, but only with both party
        // flags set and no message box open.
        const uint32_t w0 = GmMsgWord(msg, 0);
        if (view->map == MISSION_MAP_OUTPOST && (view->mission->flags & MISSION_FLAG_PARTY_HIDES))
            GmViewHudSetShown(frame, CONTROL_PARTY_MAIN, w0 == 0, GM_SHOW_TYPE_VIEW);
        if (!w0 && PartyCliHasFlag40() && !FrameGetChild(frame, CHILD_MESSAGE_BOX) && PartyCliHasFlag80())
            DialogShow(frame, ROW_PARTY_BATTLE, 1, 0);
        break;
    }
    case MSG_PARTY_BATTLE_DONE:
        // Only a zero word closes the battle dialog; any other value leaves it as it is.
        if (!GmMsgWord(msg, 0) && PartyCliHasFlag80())
            DestroyRow(frame, ROW_PARTY_BATTLE);
        break;
    case MSG_PARTY_SEARCH_DONE:
        if (GmMsgWord(msg, 0)) {
            // The preference is cleared along with the window, so the search is also recorded as
            // not shown.
            PrefSetWindowShown(PREF_PARTY_SEARCH, false);
            DestroyRow(frame, ROW_PARTY_SEARCH);
        }
        break;
    case MSG_AUTO_TOURN_TOGGLE:
        DialogToggle(frame, ROW_AUTO_TOURN, 0);
        break;
    case MSG_AUTO_TOURN_FEED:
        // DialogShow supplies the window whether or not it was open, and message 70 then passes
        // the feed on.
        if (const FrameId window = DialogShow(frame, ROW_AUTO_TOURN, 1, 0))
            FrameSendMsg(window, 70, msg, nullptr);
        break;
    case MSG_DECK_BUILDER_TOGGLE:
        DialogToggle(frame, ROW_DECK_BUILDER, Data(msg));
        break;
    case MSG_DYE:
        DialogShow(frame, ROW_DYE, 1, Data(msg));
        break;
    case MSG_HELP_GUIDE:
        DialogShow(frame, ROW_HELP_GUIDE, 1, 0);
        break;
    case MSG_HERO_CLOSE:
        HeroClose(frame, GmMsgWord(msg, 0));
        break;
    case MSG_HERO_OPEN:
        HeroOpen(frame, GmMsgWord(msg, 0));
        break;
    case MSG_HERO_TOGGLE: {
        // The range is tested before the slot is used as a row. A hero without a slot falls
        // through to HeroOpen, which logs and drops it.
        const uint32_t slot = HeroSlot(GmMsgWord(msg, 0));
        if (slot < DLG_AGENT_COMMANDERS && DialogGetFrame(frame, slot))
            HeroClose(frame, GmMsgWord(msg, 0));
        else
            HeroOpen(frame, GmMsgWord(msg, 0));
        break;
    }
    case MSG_PARTY_BATTLE_SHOW:
        // Word 0 is the show argument, so 0 takes the dialog away.
        if (PartyCliHasFlag80())
            DialogShow(frame, ROW_PARTY_BATTLE, GmMsgWord(msg, 0), 0);
        break;
    case MSG_PARTY_SEARCH_TOGGLE:
        DialogToggle(frame, ROW_PARTY_SEARCH, 0);
        break;
    case MSG_PET_CLOSE:
        PetClose(frame, GmMsgWord(msg, 0));
        break;
    case MSG_PET_OPEN:
        PetOpen(frame, GmMsgWord(msg, 0));
        break;
    case MSG_PET_TOGGLE: {
        const uint32_t pet = GmMsgWord(msg, 0);
        // Stays 0 when no commander answers the broadcast, and the pet is then taken as not open.
        uint32_t open = 0;
        FrameBroadcastMsg(MSG_PET_ASK_OPEN, &pet, &open);
        if (open)
            PetClose(frame, pet);
        else
            PetOpen(frame, pet);
        break;
    }
    case MSG_TEMPLATE_CLOSE: {
        const uint32_t kind = GmMsgWord(msg, 0);
        if (!TemplateKindValid(kind))
            break;
        // Closing goes through DialogShow with a show argument of 0, so a window that is not open
        // is caught and logged first.
        if (!DialogGetFrame(frame, DLG_TEMPLATES_FIRST + kind)) {
            LogMsgA(2, "Template window %u is not open", kind);
            break;
        }
        DialogShow(frame, DLG_TEMPLATES_FIRST + kind, 0, 0);
        break;
    }
    case MSG_TEMPLATE_IS_OPEN: {
        const auto *query = static_cast<const GmDialogTemplateQuery *>(msg);
        // The answer, 1 or 0, is written through the caller's pointer. An invalid kind leaves that
        // value untouched, so the caller should set it beforehand.
        if (query && query->open && TemplateKindValid(query->kind))
            *query->open = DialogGetFrame(frame, DLG_TEMPLATES_FIRST + query->kind) ? 1 : 0;
        break;
    }
    case MSG_TEMPLATE_LOAD: {
        // Templates cannot be loaded on a game map; saving below has no such limit.
        if (view->map == MISSION_MAP_GAME)
            break;
        const uint32_t row = GmMsgWord(msg, 0) == 0 ? ROW_TEMPLATE_LOAD_SKILL : ROW_TEMPLATE_LOAD_EQUIP;
        // An open load window keeps its present state, and the new request is dropped.
        if (!DialogGetFrame(frame, row))
            DialogShow(frame, row, 1, Data(msg));
        break;
    }
    case MSG_TEMPLATE_MANAGE:
        if (DialogGetFrame(frame, DLG_TEMPLATES_MANAGE)) {
            LogMsgA(2, "Template manager already open");
            break;
        }
        DialogShow(frame, DLG_TEMPLATES_MANAGE, 1, Data(msg));
        break;
    case MSG_TEMPLATE_SAVE: {
        const uint32_t row = GmMsgWord(msg, 0) == 0 ? ROW_TEMPLATE_SAVE_SKILL : ROW_TEMPLATE_SAVE_EQUIP;
        if (!DialogGetFrame(frame, row))
            DialogShow(frame, row, 1, Data(msg));
        break;
    }
    case MSG_TEMPLATE_CODE: {
        // The kind is in word 1 here, not word 0 as for loading and saving. The window is rebuilt
        // each time, so a new code replaces the one on display.
        const uint32_t row = GmMsgWord(msg, 1) == 0 ? ROW_TEMPLATE_CODE_SKILL : ROW_TEMPLATE_CODE_EQUIP;
        Recreate(frame, row, msg);
        break;
    }
    case MSG_TRADE_START:
        TradeStart(frame, msg);
        break;
    case MSG_DIALOG_PLACED:
        // Word 0 is the id of the frame that was placed; SavePlacement checks it before use.
        SavePlacement(frame, GmMsgWord(msg, 0));
        break;
    default:
        return false;
    }
    return true;
}

/*
 * Runs the dialog in which a party at an outpost picks a battle to join, with one list item per
 * battle. The party client's battle table is the source: the list is rebuilt from it at creation
 * and on each update message, and items carry battle indices that are looked up again at each use.
 * Selection and typed name drive which controls are shown and enabled. Acting joins at once or,
 * for type 7, after a confirmation box. The last chosen type and the names are kept in the game
 * context, so they outlive the dialog.
 */
#include "ui/game/party/ptbattle.h"

#include <algorithm>
#include <cmath>

#include "base/rtl/rtllog.h"
#include "const/programmer/constaccount.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextml.h"
#include "engine/controls/ctlview.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frimglist.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frnonclient.h"
#include "engine/frame/frrect.h"
#include "engine/text/textapi.h"
#include "mission/cli/mscliapi.h"
#include "mission/cli/msclitourn.h"
#include "party/cli/pycliguide.h"
#include "party/cli/pycliparty.h"
#include "ui/controls/uictlbtn.h"
#include "ui/controls/uictldlg.h"
#include "ui/game/controls/gmctlselection.h"
#include "ui/game/gmcontext.h"
#include "ui/uiservices.h"

namespace {

using P = FrameMarginsParams;

constexpr uint32_t BUTTON_STYLES = 0x20100;
constexpr uint32_t CONFIRM_STYLES = 0x94000;
constexpr uint32_t EDIT_STYLES = 0x2C100;
constexpr uint32_t LIST_VIEW_STYLES = 0x20000;
constexpr uint32_t LABEL_STYLES = 0x100;
constexpr uint32_t ITEM_TEXT_STYLES = 768;
constexpr uint32_t ITEM_TITLE_STYLES = 0x80300;
constexpr int32_t ITEM_TITLE_TEXT_STYLE = 8;
constexpr float BUTTON_GAP = 3;
constexpr float LABEL_GAP = 5;
constexpr uint32_t TICKET_NOT_ENTERABLE = 1;
constexpr uint32_t NO_TEXT = 0;

// Indexed by battle type: type 0 gives 2, type 6 gives 0 and type 7 gives 1. Types from 8 up lie
// past the end, so read it through BattleTypeToSortCodeLut, which checks the range.
constexpr uint32_t SORT_CODES[] = {2, 3, 5, 4, 7, 6, 0, 1};

// One list shared by the items, made when the item class is initialised and closed when it shuts
// down. It may be null, in which case items simply show no icon.
HFrameImageList s_iconImageList;

// Outpost kinds: a mission of type 4 or 15 on an outpost map.
enum Kind { KIND_NONE, KIND_4, KIND_15 };

// The map is checked first, so a mission of type 4 or 15 elsewhere still answers KIND_NONE.
Kind OutpostKind() {
    if (MissionCliGetMap() != MISSION_MAP_OUTPOST)
        return KIND_NONE;
    const uint32_t type = MissionCliGetMissionType();
    return type == 4 ? KIND_4 : type == 15 ? KIND_15 : KIND_NONE;
}

// Points into the game context, which keeps ownership. The answer is null without a context, which
// is logged, and for KIND_NONE, which is not, so callers must check it. Note the pairing: type-4
// outposts use nameStorage2 and type-15 outposts nameStorage1.
TArray<char16_t> *NameStorage(Kind kind) {
    GmContext *context = GmContextGet();
    if (!context) {
        LogMsgA(2, "Battle guide: no game context for the party name");
        return nullptr;
    }
    if (kind == KIND_4)
        return &context->nameStorage2;
    if (kind == KIND_15)
        return &context->nameStorage1;
    return nullptr;
}

// The icon is an index into the shared image list; both outposts use the same one.
struct ItemTexts {
    uint32_t title4, desc4, title15, desc15, icon;
};

// Title and description ids per type for type-4 and type-15 outposts; a zero
// title has no text in that outpost.
bool TextsOf(uint32_t type, ItemTexts *out) {
    switch (type) {
    case 0: *out = {59785, 59786, 59787, 59788, 1}; return true;
    case 1: *out = {NO_TEXT, NO_TEXT, 59892, 59893, 0}; return true;
    case 2: *out = {59807, 59808, 59811, 59812, 0}; return true;
    case 3: *out = {59805, 59806, 59809, 59810, 0}; return true;
    case 4: *out = {59791, 59792, 59874, 59875, 0}; return true;
    case 5: *out = {59789, 59790, 59872, 59873, 0}; return true;
    case 6: *out = {59795, 59796, 59801, 59802, 2}; return true;
    case 7: *out = {59797, 59798, 59803, 59804, 3}; return true;
    case 10: *out = {63135, 63136, 63137, 63138, 2}; return true;
    // Unknown types leave the caller's record untouched.
    default: return false;
    }
}

// Filling the list, restoring the remembered choice and finding a tournament's battle all go
// through this test, so types 8 and 9 can be neither shown nor picked by any of them.
bool IsListed(const PartyBattle &b) {
    return b.type != 8 && b.type != 9;
}

// Types 6 and 7 need their tournament; the server may name one we lack.
const MissionCliTournament *TournamentOf(const PartyBattle &b) {
    // Null has two meanings: the type needs no tournament, or the tournament is unknown. Only the
    // second is logged, so callers need not log again.
    if (b.type != 6 && b.type != 7)
        return nullptr;
    const MissionCliTournament *t = MissionCliTournamentGet(b.tournamentId);
    if (!t)
        LogMsgA(2, "Battle guide: battle %u of type %u has no tournament %u", b.battleIndex, b.type, b.tournamentId);
    return t;
}

uint32_t TicketType(const MissionCliTournament &t) {
    return t.bytes[3];
}

const char16_t *TicketName(const MissionCliTournament &t) {
    const uint32_t ticket = TicketType(t);
    // The ticket value comes with the tournament record, so it is checked before it indexes the
    // name table; an empty name takes its place when it is out of range.
    if (ticket >= TOURNAMENT_TICKETS) {
        LogMsgA(2, "Battle guide: tournament %u has ticket type %u past the table", t.id, ticket);
        return u"";
    }
    return TextEncodeId(ConstTournamentGetTicketNameId(ticket));
}

// ------------------------------------------------------------- list item
struct Item {
    FrameId frame;
    uint32_t battleIndex;
};

// Composes title and description completely before touching the children. Every early return
// therefore leaves the item without texts instead of half filled.
void ItemFill(const Item &item) {
    const PartyBattle *b = PartyCliBattleGet(item.battleIndex);
    if (!b)
        return;
    ItemTexts texts{};
    if (!TextsOf(b->type, &texts)) {
        LogMsgA(2, "Battle guide: battle %u has type %u, which has no texts", b->battleIndex, b->type);
        return;
    }
    const Kind kind = OutpostKind();
    if (kind == KIND_NONE) {
        LogMsgA(2, "Battle guide: battle %u listed outside a battle outpost", b->battleIndex);
        return;
    }
    const uint32_t titleId = kind == KIND_4 ? texts.title4 : texts.title15;
    const uint32_t descId = kind == KIND_4 ? texts.desc4 : texts.desc15;
    // For example type 1 in a type-4 outpost, whose title id is zero.
    if (!titleId) {
        LogMsgA(2, "Battle guide: battle type %u is not offered in this outpost", b->type);
        return;
    }
    // One char longer than the record's name and zeroed, so the text stays terminated even when
    // the name fills its whole array.
    char16_t name[PARTY_BATTLE_NAME_CHARS + 1] = {};
    std::copy(std::begin(b->name), std::end(b->name), name);
    // The name is put into a coded text as a literal parameter below, so it has to be cleaned
    // first.
    TextCleanLiteral(name);
    TArray<char16_t> title, desc;
    switch (b->type) {
    case 2:
        TextEncodeTo(&title, titleId, TEXT_PARAM_STR1, name, TEXT_PARAM_NONE);
        TextEncodeTo(&desc, descId, TEXT_PARAM_STR1, name, TEXT_PARAM_NONE);
        break;
    case 4:
        TextEncodeTo(&title, titleId, TEXT_PARAM_STR1, name, TEXT_PARAM_NONE);
        TextEncodeTo(&desc, descId, TEXT_PARAM_STR1, name, TEXT_PARAM_NUM1, b->firstValue, TEXT_PARAM_NONE);
        break;
    case 6:
    case 7: {
        const MissionCliTournament *t = TournamentOf(*b);
        // TournamentOf has already logged the unknown tournament.
        if (!t)
            return;
        TArray<char16_t> tname;
        TextEncodeIdTo(&tname, t->nameTextId);
        TextEncodeTo(&title, titleId, TEXT_PARAM_CODED1, tname.Ptr(), TEXT_PARAM_NONE);
        if (b->type == 6) {
            const char16_t *ticketName = TicketName(*t);
            // The description takes two numbers: bytes[2] as the first and bytes[4] as the second,
            // with the ticket's name as coded text between them.
            TextEncodeTo(&desc, descId, TEXT_PARAM_NUM1, t->bytes[2], TEXT_PARAM_CODED1, ticketName,
                         TEXT_PARAM_NUM1 + 1, t->bytes[4], TEXT_PARAM_NONE);
        } else {
            TextEncodeIdTo(&desc, descId);
        }
        break;
    }
    default:
        TextEncodeIdTo(&title, titleId);
        TextEncodeIdTo(&desc, descId);
        break;
    }
    CtlTextMlSetCodedText(FrameGetChild(item.frame, PT_BATTLE_ITEM_TITLE), title.Ptr());
    CtlTextMlSetCodedText(FrameGetChild(item.frame, PT_BATTLE_ITEM_DESC), desc.Ptr());
    if (s_iconImageList && texts.icon < ICON_INDICES) {
        FrameTexPoint dims{}, pos{};
        HGrMaterial material = FrameImageListGetMaterial(s_iconImageList, texts.icon, &dims, &pos);
        const CtlImgRecord record{material, dims, pos, {64, 64}};
        FrameSendMsg(FrameGetChild(item.frame, PT_BATTLE_ITEM_ICON), CTLIMG_MSG_SET_IMAGE, &record, nullptr);
    }
}

// Places (or, with place false, only measures) the item's children; answers
// the height used.
float ItemArrange(FrameId frame, float width, float height, bool place) {
    // Half the font height, rounded up, is the margin and also the gap between title and
    // description: a height of 15 gives 8.
    const float a = std::ceil(FrameGetFontHeight(frame) / 2);
    FrameRect m{0, 0, width, height};
    if (place)
        if (const FrameId hl = FrameGetChild(frame, PT_BATTLE_ITEM_HIGHLIGHT))
            FrameSetRect(hl, {0, 0}, {width, height});
    FrameMarginsShrink(a, P::LEFT | P::TOP | P::BOTTOM, &m);
    const FrameId icon = FrameGetChild(frame, PT_BATTLE_ITEM_ICON);
    const FrameSize iconSize = icon ? FrameGetPreferredSize(icon, 0, 0) : FrameSize{0, 0};
    // Frame y grows upward, so y1 is the top edge and children hang down from it. When just
    // measuring, the height is 0 and the vertical positions mean nothing, but they are not used
    // then.
    if (place && icon)
        FrameSetRect(icon, {m.x0, m.y1 - iconSize.h}, iconSize);
    m.x0 += iconSize.w;
    FrameMarginsShrink(a, P::LEFT, &m);
    // An item narrower than icon and margins gets a text width of 0, never a negative one.
    const float textW = std::max(0.0f, m.x1 - m.x0);
    float texts = 0;
    for (const int32_t code : {PT_BATTLE_ITEM_TITLE, PT_BATTLE_ITEM_DESC}) {
        const FrameId text = FrameGetChild(frame, code);
        if (!text)
            continue;
        // Wrapped text changes height with its width, so measuring and placing must ask with the
        // same width, or the item would be given the wrong height.
        const float h = FrameGetPreferredSize(text, textW, 0).h;
        if (place)
            FrameSetRect(text, {m.x0, m.y1 - texts - h}, {textW, h});
        texts += h;
        if (code == PT_BATTLE_ITEM_TITLE)
            texts += a;
    }
    // With a margin of 8, an icon 64 high, a title of 20 and a description of 22, the texts need
    // 20 + 8 + 22 = 50, the icon wins, and the item is 16 + 64 = 80 high.
    return 2 * a + std::max(iconSize.h, texts);
}

// ------------------------------------------------------------- dialog
struct Guide {
    FrameId frame;
};

// The list is the page inside the scrolling view, not a direct child of the dialog. Answers 0 if
// the view is missing.
FrameId ListOf(FrameId frame) {
    const FrameId view = FrameGetChild(frame, PT_BATTLE_CHILD_LIST);
    return view ? CtlViewGetPage(view) : 0;
}

// List item codes are battle indices, so the selection leads straight to the table. Null means
// nothing is selected or the selected battle has left the table.
const PartyBattle *Selected(FrameId frame) {
    const FrameId list = ListOf(frame);
    int32_t code = 0;
    if (!list || !CtlFrameListGetSelection(list, &code))
        return nullptr;
    return PartyCliBattleGet(uint32_t(code));
}

// Answers 1 when the left item's sort code is equal or higher: type 0 against type 6 compares 2
// with 0 and gives 1, the reverse gives 0. A battle missing from the table also gives 1.
int32_t CompareItems(FrameId a, FrameId b) {
    const PartyBattle *left = PartyCliBattleGet(uint32_t(FrameGetChildCode(a)));
    const PartyBattle *right = PartyCliBattleGet(uint32_t(FrameGetChildCode(b)));
    if (!left || !right)
        return 1;
    return BattleTypeToSortCodeLut(left->type) >= BattleTypeToSortCodeLut(right->type) ? 1 : 0;
}

void Fill(FrameId frame) {
    const FrameId list = ListOf(frame);
    if (!list)
        return;
    int32_t selected = 0;
    // The selection has to be read before the list is rebuilt; afterwards it could no longer be
    // told.
    const bool had = CtlFrameListGetSelection(list, &selected);
    FrameSendMsg(list, 70, nullptr, nullptr);
    uint32_t cursor = 0;
    while (const PartyBattle *b = PartyCliBattleGetNext(&cursor)) {
        // Index 0 is skipped because an item refuses to be created for battle 0.
        if (!IsListed(*b) || !b->battleIndex)
            continue;
        CtlFrameListAddItem(list, 0, int32_t(b->battleIndex), BattleGuideItemProc, b->battleIndex);
    }
    // Selects the old battle again if it still has an item. If it is gone nothing is selected
    // here, and callers run UpdateControls afterwards to match.
    if (had && CtlFrameListGetItemFrameId(list, selected))
        CtlFrameListSelectItem(list, selected);
}

void SetButton(FrameId button, bool enabled, uint32_t caption) {
    if (!button)
        return;
    FrameEnable(button, enabled ? 1 : 0);
    CtlBtnSetCodedText(button, TextEncodeId(caption));
}

// Derives the button, the tournament button and the name row afresh from the current selection. It
// has to run after anything that changes the selection, the name or the battle table.
void UpdateControls(FrameId frame) {
    const PartyBattle *b = Selected(frame);
    const FrameId action = FrameGetChild(frame, PT_BATTLE_CHILD_ACTION);
    const FrameId edit = FrameGetChild(frame, PT_BATTLE_CHILD_NAME);
    if (!b) {
        SetButton(action, false, PT_BATTLE_TEXT_CHOOSE);
    } else {
        switch (b->type) {
        case 0: case 1: case 2: case 4:
            SetButton(action, true, PT_BATTLE_TEXT_JOIN);
            break;
        case 3:
            // A battle of type 3 needs a name, so the button stays disabled until the edit holds
            // at least one char; this is why name edits also lead here.
            SetButton(action, edit && CtlEditGetTextLength(edit) > 0, PT_BATTLE_TEXT_NAMED);
            break;
        case 5:
            SetButton(action, true, PT_BATTLE_TEXT_NAMED);
            break;
        case 6:
            SetButton(action, true, PT_BATTLE_TEXT_ENTER_TOURNAMENT);
            break;
        case 7: {
            const MissionCliTournament *t = TournamentOf(*b);
            // Disabled when the tournament is unknown or its ticket type is 1.
            SetButton(action, t && TicketType(*t) != TICKET_NOT_ENTERABLE, PT_BATTLE_TEXT_REGISTER);
            break;
        }
        case 10:
            SetButton(action, false, PT_BATTLE_TEXT_ENTER_TOURNAMENT);
            break;
        default:
            LogMsgA(2, "Battle guide: no action for battle type %u", b->type);
            SetButton(action, false, PT_BATTLE_TEXT_CHOOSE);
            break;
        }
    }
    // In effect types 6, 7 and 10, since 8 and 9 are kept off the list.
    FrameShow(FrameGetChild(frame, PT_BATTLE_CHILD_TOURNAMENT), b && b->type >= 6 && b->type <= 10 ? 1 : 0);
    const Kind kind = OutpostKind();
    // The name row is for type 3 alone and needs a known outpost kind, because the label's text
    // depends on it.
    const bool named = b && b->type == 3 && kind != KIND_NONE;
    if (named)
        CtlTextSetCodedText(FrameGetChild(frame, PT_BATTLE_CHILD_LABEL),
                            TextEncodeId(kind == KIND_4 ? PT_BATTLE_TEXT_LABEL_4 : PT_BATTLE_TEXT_LABEL_15));
    FrameShow(edit, named ? 1 : 0);
    FrameShow(FrameGetChild(frame, PT_BATTLE_CHILD_LABEL), named ? 1 : 0);
    // Layout skips hidden buttons and a hidden name row, so showing or hiding them needs a new
    // pass.
    FrameInvalidateLayout(frame);
}

bool HasOwnParty() {
    if (PartyCliContextGet()->m_partyClient)
        return true;
    LogMsgA(2, "Battle guide: no own party to act for");
    return false;
}

// Closing asks the frame first, which lets the membership go.
void Close(FrameId frame) {
    FrameClose(frame);
}

// The dialog closes in either case; without an own party no join is sent.
void Join(FrameId frame, uint32_t battleIndex, const char16_t *name) {
    if (HasOwnParty())
        PartyCliBattleJoin(battleIndex, name);
    Close(frame);
}

void Confirm(FrameId frame, const PartyBattle &b) {
    const MissionCliTournament *t = TournamentOf(b);
    if (!t)
        return;
    // The box has a fixed child code, so an earlier one must go before a new one is made.
    if (const FrameId old = FrameGetChild(frame, PT_BATTLE_CHILD_CONFIRM))
        FrameDestroy(old);
    TArray<char16_t> tname, text;
    TextEncodeIdTo(&tname, t->nameTextId);
    TextEncodeTo(&text, OutpostKind() == KIND_4 ? PT_BATTLE_TEXT_CONFIRM_4 : PT_BATTLE_TEXT_CONFIRM_15,
                 TEXT_PARAM_CODED1, tname.Ptr(), TEXT_PARAM_NONE);
    // Borrows the text's buffer, so the text has to live until the box has been created.
    const DlgMsgCreate create{text.Ptr()};
    const FrameId box = FrameCreate(frame, CONFIRM_STYLES, PT_BATTLE_CHILD_CONFIRM, UiCtlMsgDlgProc,
                                    reinterpret_cast<uintptr_t>(&create), nullptr);
    if (!box)
        return;
    FramePushClass(box, UiCtlDlgProc, 0);
    // Keeps the tournament's id and not the battle's index: the table can be updated while the box
    // is open, and the answer looks the battle up again by this id.
    FrameSetUserData(box, int32_t(b.tournamentId));
    FrameSendMsg(box, DLG_MSG_MSG_SET_BTN_6, TextEncodeId(PT_BATTLE_TEXT_YES), nullptr);
    FrameSendMsg(box, DLG_MSG_MSG_SET_BTN_4, TextEncodeId(PT_BATTLE_TEXT_NO), nullptr);
}

void Act(FrameId frame) {
    const PartyBattle *b = Selected(frame);
    if (!b) {
        LogMsgA(2, "Battle guide: action without a chosen battle");
        return;
    }
    // Type 7 joins from the box's answer in OnNotify, not from here.
    if (b->type == 7) {
        Confirm(frame, *b);
        return;
    }
    // Zeroed, so every type except 3 joins with an empty name, even if the hidden edit still holds
    // text.
    char16_t name[PT_BATTLE_NAME_MAX_4 + 1] = {};
    if (b->type == 3)
        if (const FrameId edit = FrameGetChild(frame, PT_BATTLE_CHILD_NAME))
            CtlEditGetText(edit, name, PT_BATTLE_NAME_MAX_4 + 1);
    Join(frame, b->battleIndex, name);
}

// Answers the first listed battle that names the tournament, or null. Both the confirmation's
// answer and the battle update use it to see whether the offer still stands.
const PartyBattle *BattleOfTournament(uint32_t tournamentId) {
    uint32_t cursor = 0;
    while (const PartyBattle *b = PartyCliBattleGetNext(&cursor))
        if (IsListed(*b) && b->tournamentId == tournamentId)
            return b;
    return nullptr;
}

void OnCreate(FrameId frame) {
    const Kind kind = OutpostKind();
    for (const int32_t code : {PT_BATTLE_CHILD_ACTION, PT_BATTLE_CHILD_CANCEL, PT_BATTLE_CHILD_TOURNAMENT})
        FrameCreate(frame, BUTTON_STYLES, code, UiCtlBtnProc, 0, nullptr);
    CtlBtnSetCodedText(FrameGetChild(frame, PT_BATTLE_CHILD_CANCEL), TextEncodeId(PT_BATTLE_TEXT_CANCEL));
    CtlBtnSetCodedText(FrameGetChild(frame, PT_BATTLE_CHILD_TOURNAMENT), TextEncodeId(PT_BATTLE_TEXT_TOURNAMENT));
    if (const FrameId edit = FrameCreate(frame, EDIT_STYLES, PT_BATTLE_CHILD_NAME, UiCtlEditProc, 0, nullptr))
        FrameSendMsg(edit,
                     CTL_EDIT_MSG_SET_MAX_COUNT,
                     FrameMsgFromValue(int32_t(kind == KIND_4 ? PT_BATTLE_NAME_MAX_4 : PT_BATTLE_NAME_MAX)), nullptr);
    const CtlViewChild page{0, CtlFrameListSelectProc, 0};
    if (const FrameId view = FrameCreate(frame, LIST_VIEW_STYLES, PT_BATTLE_CHILD_LIST, UiCtlViewProc,
                                         reinterpret_cast<uintptr_t>(&page), nullptr)) {
        FramePushClass(view, UiCtlPanelProc, 0);
        // The sort function is set before Fill adds the first items.
        if (const FrameId list = CtlViewGetPage(view))
            CtlFrameListSetSortFunc(list, CompareItems);
    }
    FrameCreate(frame, LABEL_STYLES, PT_BATTLE_CHILD_LABEL, CtlTextProc, 0, nullptr);
    Fill(frame);

    if (kind == KIND_NONE)
        LogMsgA(2, "Battle guide opened outside a battle outpost (mission type %u)", MissionCliGetMissionType());
    // A stored name counts its terminator, so a count of 0 means nothing was ever stored, while a
    // name the user erased has a count of 1.
    if (TArray<char16_t> *storage = NameStorage(kind); storage && storage->Count())
        CtlEditSetText(FrameGetChild(frame, PT_BATTLE_CHILD_NAME), storage->Ptr());

    // Picks the first listed battle of the type chosen last time. The type is remembered and not
    // the index, as an index belongs to one battle in the table.
    if (const GmContext *context = GmContextGet()) {
        uint32_t cursor = 0;
        while (const PartyBattle *b = PartyCliBattleGetNext(&cursor))
            if (IsListed(*b) && b->type == context->partyBattleKind) {
                if (const FrameId list = ListOf(frame))
                    CtlFrameListSelectItem(list, int32_t(b->battleIndex));
                break;
            }
    }
    if (kind != KIND_NONE)
        FrameSetTitle(frame, TextEncodeId(kind == KIND_4 ? PT_BATTLE_TEXT_TITLE_4 : PT_BATTLE_TEXT_TITLE_15));
    // Needed even if nothing was selected above: it then disables the action button and hides the
    // name row and tournament button.
    UpdateControls(frame);
    // From here on battle table updates reach the dialog and refill the list.
    FrameRegisterMsg(frame, UI_MSG_PARTY_BATTLES);
}

void OnNotify(FrameId frame, const FrameMsgNotify &n) {
    switch (n.childCode) {
    case PT_BATTLE_CHILD_ACTION:
        if (n.notifyCode == CTLBTN_NOTIFY_CLICK)
            Act(frame);
        return;
    case PT_BATTLE_CHILD_CANCEL:
        if (n.notifyCode == CTLBTN_NOTIFY_CLICK)
            Close(frame);
        return;
    case PT_BATTLE_CHILD_TOURNAMENT:
        if (n.notifyCode == CTLBTN_NOTIFY_CLICK) {
            const PartyBattle *b = Selected(frame);
            // Without a selection the broadcast carries 0 as the tournament.
            const uintptr_t tournament = b ? b->tournamentId : 0;
            FrameBroadcastMsg(UI_MSG_TOURNAMENT_SHOW, &tournament, nullptr);
        }
        return;
    case PT_BATTLE_CHILD_CONFIRM:
        if (n.notifyCode == DLG_MSG_NOTIFY_BTN_6) {
            const auto tournament = uint32_t(FrameGetUserData(n.childId));
            const PartyBattle *b = BattleOfTournament(tournament);
            // The battle can disappear while the box is open. Then just the box closes and the
            // dialog stays, so another battle can be chosen.
            if (!b) {
                LogMsgA(2, "Battle guide: tournament %u is no longer offered", tournament);
                FrameDestroy(n.childId);
                return;
            }
            Join(frame, b->battleIndex, u"");
        } else if (n.notifyCode == DLG_MSG_NOTIFY_BTN_4) {
            FrameDestroy(n.childId);
        }
        return;
    case PT_BATTLE_CHILD_NAME:
        if (n.notifyCode == CTL_EDIT_NOTIFY_TEXT) {
            // Every edit is saved at once, so the name is there when the dialog is opened again.
            // The terminator is stored too: "Red" takes four entries.
            if (TArray<char16_t> *storage = NameStorage(OutpostKind())) {
                char16_t text[PT_BATTLE_NAME_MAX_4 + 1] = {};
                CtlEditGetText(n.childId, text, PT_BATTLE_NAME_MAX_4 + 1);
                storage->Clear();
                for (const char16_t *c = text; *c; ++c)
                    storage->Add(*c);
                storage->Add(0);
            }
            UpdateControls(frame);
        } else if (n.notifyCode == CTL_EDIT_NOTIFY_ENTER) {
            // Enter goes through the action button, the same path as a mouse click.
            FrameSendMsg(FrameGetChild(frame, PT_BATTLE_CHILD_ACTION), CTLBTN_MSG_CLICK, nullptr, nullptr);
        }
        return;
    case PT_BATTLE_CHILD_LIST:
        if (n.notifyCode == CTL_FRAMELIST_NOTIFY_ITEM) {
            // The list wraps an item's notification: param1 points to the item's own record. Code
            // 8 is what BattleGuideItemProc raises after 7 when the mouse message's flag is set,
            // and it acts on the battle.
            const auto *item = reinterpret_cast<const FrameMsgNotify *>(n.param1);
            if (item && item->notifyCode == 8)
                FrameSendMsg(FrameGetChild(frame, PT_BATTLE_CHILD_ACTION), CTLBTN_MSG_CLICK, nullptr, nullptr);
        } else if (n.notifyCode == CTL_FRAMELIST_NOTIFY_CLEARED || n.notifyCode == CTL_FRAMELIST_NOTIFY_SELECTED) {
            // Remembers the chosen type for the next opening, or the none value when the selection
            // was cleared.
            if (GmContext *context = GmContextGet()) {
                const PartyBattle *b = Selected(frame);
                context->partyBattleKind = b ? b->type : PT_BATTLE_TYPE_NONE;
            }
            UpdateControls(frame);
        }
        return;
    default:
        return;
    }
}

// Works from the bottom up: the button row, the name row if shown, and the list in what is left.
// Each part shrinks the remaining rectangle, so the list must come last.
void Layout(FrameId frame, const FrameMsgSize &size) {
    FrameRect m{0, 0, size.width, size.height};
    float tallest = 0;
    FrameRect row = m;
    // Placed from the right edge leftward, so cancel is rightmost. In a width of 400 with buttons
    // 100 wide, cancel spans 300 to 400 and the next ends at 297. Hidden buttons take no room.
    for (const int32_t code : {PT_BATTLE_CHILD_CANCEL, PT_BATTLE_CHILD_ACTION, PT_BATTLE_CHILD_TOURNAMENT}) {
        const FrameId button = FrameGetChild(frame, code);
        if (!button || !FrameIsShown(button))
            continue;
        const FrameSize s = FrameGetPreferredSize(button, size.width, 0);
        const float w = std::max(s.w, PT_BATTLE_BUTTON_MIN);
        FrameSetRect(button, {row.x1 - w, row.y0}, {w, s.h});
        row.x1 -= w + BUTTON_GAP;
        tallest = std::max(tallest, s.h);
    }
    FrameMarginsShrink(tallest + BUTTON_GAP, P::BOTTOM, &m);
    const FrameId edit = FrameGetChild(frame, PT_BATTLE_CHILD_NAME);
    const FrameId label = FrameGetChild(frame, PT_BATTLE_CHILD_LABEL);
    if (edit && FrameIsShown(edit)) {
        const FrameSize ls = label ? FrameGetPreferredSize(label, size.width, 0) : FrameSize{0, 0};
        // Label and edit share the taller of their heights; the edit then takes all the width the
        // label leaves, but never less than 0.
        const float h = std::max(ls.h, FrameGetPreferredSize(edit, size.width, 0).h);
        if (label)
            FrameSetRect(label, {m.x0, m.y0}, {ls.w, h});
        const float x = m.x0 + ls.w + LABEL_GAP;
        FrameSetRect(edit, {x, m.y0}, {std::max(0.0f, m.x1 - x), h});
        FrameMarginsShrink(h + BUTTON_GAP, P::BOTTOM, &m);
    }
    if (const FrameId list = FrameGetChild(frame, PT_BATTLE_CHILD_LIST))
        FrameMarginsPlace(list, P::FILL_H | P::FILL_V, &m, nullptr);
}

}  // namespace

// A type past the table is logged and answers 0, the same code as type 6.
uint32_t BattleTypeToSortCodeLut(uint32_t type) {
    if (type < std::size(SORT_CODES))
        return SORT_CODES[type];
    LogMsgA(2, "Battle type %u is not being handled by CBattleGuideFrame::BattleTypeToSortCodeLut()!", type);
    return 0;
}

int32_t BattleGuideItemProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId frame = hdr->frameId;
    Item *item = hdr->param ? reinterpret_cast<Item *>(*hdr->param) : nullptr;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT:
        // The guard keeps a list that already exists from being replaced and lost.
        if (!s_iconImageList) {
            char16_t path[3];
            s_iconImageList = FrameImageListCreate(GrFormat(19), 7, 18, {64, 64}, {128, 128},
                                                   UiArtPath(PT_BATTLE_ART_ICONS, path), PT_BATTLE_ICONS);
        }
        return 0;
    case FRAME_MSG_CLASS_SHUTDOWN:
        if (s_iconImageList)
            FrameImageListClose(s_iconImageList);
        s_iconImageList = nullptr;
        return 0;
    case FRAME_MSG_CREATE: {
        // A slot already in use means the item is set up, so a second creation would leak the
        // first record.
        if (!hdr->param || *hdr->param)
            break;
        const auto battle = uint32_t(msg ? *static_cast<const uintptr_t *>(msg) : 0);
        if (!battle) {
            LogMsgA(2, "Battle guide: item without a battle");
            break;
        }
        // The record is owned by the frame's parameter slot and freed on destroy.
        item = new Item{frame, battle};
        *hdr->param = reinterpret_cast<uintptr_t>(item);
        FrameCreate(frame, ITEM_TEXT_STYLES, PT_BATTLE_ITEM_ICON, CtlImgProc, 0, nullptr);
        if (const FrameId hl = FrameCreate(frame, 0, PT_BATTLE_ITEM_HIGHLIGHT, GmCtlSelectionProc, 0, nullptr))
            FrameSetLayer(hl, -1);
        FrameCreate(frame, ITEM_TEXT_STYLES, PT_BATTLE_ITEM_DESC, CtlTextMlProc, 0, nullptr);
        if (const FrameId title = FrameCreate(frame, ITEM_TITLE_STYLES, PT_BATTLE_ITEM_TITLE, CtlTextMlProc, 0, nullptr))
            FrameSetTextStyle(title, ITEM_TITLE_TEXT_STYLE);
        // The item frame itself handles clicks and hovering, so its children give up their mouse
        // flags.
        for (const int32_t code : {PT_BATTLE_ITEM_ICON, PT_BATTLE_ITEM_HIGHLIGHT, PT_BATTLE_ITEM_DESC,
                                   PT_BATTLE_ITEM_TITLE})
            FrameSetMouseFlags(FrameGetChild(frame, code), 0, 0xFFFFFFFF);
        ItemFill(*item);
        break;
    }
    case FRAME_MSG_DESTROY:
        // Deleting null is fine for an item whose creation was refused; clearing the slot keeps
        // later messages from using the freed record.
        delete item;
        if (hdr->param)
            *hdr->param = 0;
        break;
    case FRAME_MSG_MOUSE_DOWN:
        if (item && msg && static_cast<const FrameMsgMouse *>(msg)->button == 0) {
            // A press of button 0 raises 7 first, and 8 after it when the flag is set. The dialog
            // runs its action on 8 for the battle selected by then.
            FrameNotifyParent(frame, 7, 0, 0);
            if (static_cast<const FrameMsgMouse *>(msg)->flag)
                FrameNotifyParent(frame, 8, 0, 0);
        }
        return 0;
    case FRAME_MSG_MOUSE_OVER:
        FrameSendMsg(FrameGetChild(frame, PT_BATTLE_ITEM_HIGHLIGHT), GM_CTL_SELECTION_MSG_HOVER, msg, nullptr);
        break;
    case FRAME_MSG_SIZE:
        if (msg) {
            const auto *size = static_cast<const FrameMsgSize *>(msg);
            ItemArrange(frame, size->width, size->height, true);
        }
        break;
    case FRAME_MSG_MEASURE:
        if (msg) {
            const auto *m = static_cast<const FrameMsgMeasure *>(msg);
            // Takes the whole width offered and answers the height its texts need at that width,
            // without moving any child.
            m->size[0] = m->maxWidth;
            m->size[1] = ItemArrange(frame, m->maxWidth, 0, false);
        }
        return 0;
    case 70:
    case 71:
        // Message 71 turns the highlight's selected look on and 70 turns it off.
        FrameSendMsg(FrameGetChild(frame, PT_BATTLE_ITEM_HIGHLIGHT), GM_CTL_SELECTION_MSG_SELECTED,
                     FrameMsgFromValue(hdr->msgId == 71 ? 1 : 0), nullptr);
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

int32_t PartyBattleProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId frame = hdr->frameId;
    Guide *guide = hdr->param ? reinterpret_cast<Guide *>(*hdr->param) : nullptr;
    switch (hdr->msgId) {
    // The answer is 0 whether or not there is an own party; with one, the party client is also
    // told that the guide closes.
    case FRAME_MSG_QUERY_CLOSE:
        if (!out) {
            LogMsgA(2, "Battle guide: close asked without an answer");
            return 0;
        }
        *static_cast<int32_t *>(out) = 0;
        if (HasOwnParty())
            PartyCliBattleGuideClose();
        return 0;
    case FRAME_MSG_CREATE: {
        const int32_t result = FrameDefProc(hdr, msg, out);
        // The slot is filled before OnCreate runs, because child notifications raised while the
        // children are made are dropped as long as it is empty.
        if (hdr->param && !*hdr->param) {
            *hdr->param = reinterpret_cast<uintptr_t>(new Guide{frame});
            OnCreate(frame);
        }
        return result;
    }
    case FRAME_MSG_DESTROY:
        delete guide;
        if (hdr->param)
            *hdr->param = 0;
        break;
    case FRAME_MSG_CHILD_NOTIFY:
        if (guide && msg)
            OnNotify(frame, *static_cast<const FrameMsgNotify *>(msg));
        return 0;
    case FRAME_MSG_SIZE:
        if (msg)
            Layout(frame, *static_cast<const FrameMsgSize *>(msg));
        break;
    case UI_MSG_PARTY_BATTLES:
        if (!guide)
            return 0;
        Fill(frame);
        // An open confirmation whose tournament no longer has a battle is taken down, as its
        // answer could not be carried out.
        if (const FrameId confirm = FrameGetChild(frame, PT_BATTLE_CHILD_CONFIRM))
            if (!BattleOfTournament(uint32_t(FrameGetUserData(confirm))))
                FrameDestroy(confirm);
        // Runs after the refill, since the selection may have been lost or its battle changed.
        UpdateControls(frame);
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

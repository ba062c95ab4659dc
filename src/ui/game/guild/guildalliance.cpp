/*
 * Builds the alliance tab of the guild window: a page owns a list of categories, each category
 * owns a sorted list of guild rows, and buttons act on the selected guild. Guild broadcasts reach
 * the page, which turns them into list messages; the list finds or creates the matching category,
 * and the category adds, refills or removes rows keyed by guild id. Clicks travel the other way as
 * notifications, so the selected id is held by both the list and the page and has to stay equal in
 * both. One request runs at a time, started from a confirmation box, and the action buttons stay
 * disabled until its result comes back.
 */
#include "ui/game/guild/guildalliance.h"

#include <algorithm>

#include "base/os/ostime.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlstr.h"
#include "const/programmer/consttime.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frform.h"
#include "engine/frame/frrect.h"
#include "engine/text/textapi.h"
#include "guild/cli/gucliapi.h"
#include "mission/cli/mscliapi.h"
#include "ui/controls/uictlbtn.h"
#include "ui/controls/uictldlg.h"
#include "ui/controls/uictlgroupheader.h"
#include "ui/controls/uictlinstance.h"
#include "ui/game/controls/gmctlselection.h"
#include "ui/game/gmcli.h"
#include "ui/game/guild/guildinvite.h"
#include "ui/game/guild/guildtransact.h"
#include "ui/game/guild/guildwindow.h"
#include "ui/uitabard.h"

namespace {

constexpr uint32_t CATEGORY_INVITED = 1;
constexpr uint32_t CATEGORY_LEADER = GUILD_ALLIANCE_LEADER;
constexpr uint32_t CATEGORIES = 4;
// Ranks are compared as indexes starting at zero, so the highest one is one less than the count.
// UpdateButtons offers leaving the alliance to a player holding this rank.
constexpr uint32_t LEADER_RANK = GUILD_RANKS - 1;

constexpr uint32_t TEXT_UNKNOWN = 3;
constexpr uint32_t TEXT_FACTION = 34456;
constexpr uint32_t TEXT_INVITED_ON = 31678, TEXT_JOINED_ON = 566;
constexpr uint32_t TEXT_COUNTED = 33692;  // 10 category, 1 count
// Indexed by category number, so the order of the entries matters: index 1 must stay the text for
// CATEGORY_INVITED. Index 0 also serves any category number outside the table.
constexpr uint32_t HEADER_TEXT[CATEGORIES] = {100298, 506, 505, 504};
constexpr uint32_t TEXT_HINT_LEADER = 33165, TEXT_HINT_NO_FACTION = 33162, TEXT_HINT_INVITE = 514;
constexpr uint32_t TEXT_HINT_NOT_LEADER = 33164;
constexpr uint32_t TEXT_REMOVE = 507, TEXT_LEAVE = 565, TEXT_RETURN = 512, TEXT_CANCEL = 509, TEXT_TRAVEL = 508;
constexpr uint32_t TEXT_CONFIRM_REMOVE = 612, TEXT_CONFIRM_CANCEL = 1850, TEXT_CONFIRM_LEAVE = 597;
constexpr uint32_t TEXT_YES = 25, TEXT_NO = 26;

constexpr uint32_t STYLE_LIST = 0x100;
constexpr uint32_t STYLE_TABARD = 0x6100;
constexpr uint32_t STYLE_BUTTON = 0x20100;
constexpr uint32_t STYLE_CONFIRM = 0x254030;
constexpr uint32_t STYLE_VIEW = 0x20000;
constexpr uint32_t STYLE_HINT = 0;
constexpr uint32_t STYLE_EDITOR = 0x300;
constexpr uint32_t STYLE_ROW_TEXT = CTLTEXT_STYLE_SINGLE_LINE;
constexpr int32_t TEXT_STYLE_SMALL = 2, TEXT_STYLE_TITLE = 7;
constexpr uint32_t FONT_FLAGS_NO_WRAP = 16;
constexpr uint32_t COLOR_NORMAL = 0xFFF0F0F0, COLOR_SELECTED = 0xFFFFEAB8;
constexpr int32_t BACK_LAYER = -1;
constexpr float BUTTON_WIDTH = 150, INDENT = 16, ROW_HEIGHT = 40, NAME_CHARS = 32;
// HINT_LEVEL is the guild level from which the invite editor can appear, TRAVEL_LEVEL the one from
// which the travel button can be enabled.
constexpr uint32_t HINT_LEVEL = GUILD_CAPE_LEVEL, TRAVEL_LEVEL = GUILD_HALL_LEVEL;

// Category notifications to the list.
constexpr int32_t NOTIFY_ACTIVATE = 8;
// The list forwards these two to the page under other numbers: activation becomes 6 and selection
// becomes 7.
constexpr int32_t NOTIFY_SELECT = 9;
// Category messages.
constexpr uint32_t CAT_MSG_CLEAR_SELECTION = 70;
constexpr uint32_t CAT_MSG_ADD = 72;
constexpr uint32_t CAT_MSG_IS_EMPTY = 73;
constexpr uint32_t CAT_MSG_REMOVE = 74;
constexpr uint32_t CAT_MSG_SELECT_FIRST = 75;
constexpr uint32_t CAT_MSG_REFILL = 76;
// Row messages.
constexpr uint32_t ROW_MSG_DESELECTED = 70;
constexpr uint32_t ROW_MSG_SELECTED = 71;
// Row and category messages share numbers, such as 72 here and for CAT_MSG_ADD. That works because
// each goes to a frame of its own class, so the receiving frame decides the meaning.
constexpr uint32_t ROW_MSG_FILL = 72;

// Creation parameters and the add broadcast carry the entry pointer inside a word, so msg points
// at that word and not at the entry. Messages such as CAT_MSG_ADD pass the entry directly and must
// not go through here.
const GuildAllianceEntry *EntryOf(const void *msg) {
    return msg ? reinterpret_cast<const GuildAllianceEntry *>(*static_cast<const uintptr_t *>(msg)) : nullptr;
}

uint32_t OwnGuild() {
    return GuildCliGetPlayerGuildId();
}

// Both values start at zero, so a lookup that writes nothing yields an amount of 0.
uint32_t FactionAmount(uint32_t guildId) {
    uint32_t faction = 0, amount = 0;
    GuildCliGuildGetFaction(guildId, &faction, &amount);
    return amount;
}

uint32_t Faction(uint32_t guildId) {
    uint32_t faction = 0, amount = 0;
    GuildCliGuildGetFaction(guildId, &faction, &amount);
    return faction;
}

// Guild id 0 or a guild without a cape hides the tabard, so callers can pass an unknown leader id
// without checking it first. The cape is set before the frame is shown, so it doesn't appear with
// the previous guild's emblem.
void ShowTabard(FrameId tabard, uint32_t guildId) {
    if (!tabard)
        return;
    const uint32_t *cape = guildId ? GuildCliGuildGetCape(guildId) : nullptr;
    if (cape) {
        const UiTabardRecord record{0, cape};
        FrameSendMsg(tabard, UI_TABARD_MSG_SET, &record, nullptr);
    }
    FrameShow(tabard, cape ? 1 : 0);
}

// Returns 0 both for a missing frame and for a handler that leaves the output alone. Callers read
// 0 as no, not found or nothing selected, so a message answered this way must write a nonzero
// value for success.
uint32_t SendU32(FrameId frame, uint32_t msgId, const void *msg) {
    uint32_t out = 0;
    if (frame)
        FrameSendMsg(frame, msgId, msg, &out);
    return out;
}

// Shared frame procedure of the four classes. Broadcasts are tried first, then messages from 70 up
// go to the class's Message, and what is left reaches the standard instance procedure. A Message
// result below zero means not handled and falls through as well. The check of hdr->param keeps
// Message from being called while no instance is attached to the frame.
template <class T>
int32_t BroadcastingProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (UiCtlInstanceTakeBroadcast<T>(hdr, msg))
        return 1;
    if (hdr->msgId >= 70 && hdr->msgId < 0x10000000 && hdr->param && *hdr->param) {
        const int32_t handled = UiCtlInstancePtr<T>(hdr)->Message(hdr->msgId, msg, out);
        if (handled >= 0)
            return handled;
    }
    return UiCtlInstanceProc<T>(hdr, msg, out);
}

// ---------------------------------------------------------------- guild row

class CGuildAllianceMember : public CUiCtlInstance {
public:
    // The creation parameter is a word holding the entry pointer. The tabard starts hidden and
    // appears once ShowTabard finds a cape. Fill comes last because it looks up the text and
    // tabard children by code and skips those that don't exist yet.
    void OnCreate(const void *msg) override {
        const FrameId id = ThisFrame();
        const FrameId selection = FrameCreate(id, 0, GUILD_ALLIANCE_MEMBER_SELECTION, GmCtlSelectionProc, 0, u"Selection");
        FrameSetLayer(selection, BACK_LAYER);
        FrameCreate(id, FRAME_STYLE_HIDDEN, GUILD_ALLIANCE_MEMBER_TABARD, UiTabardProc, 0, u"Tabard");
        const struct {
            int32_t code;
            const char16_t *name;
            int32_t style;
        } texts[] = {{GUILD_ALLIANCE_MEMBER_FACTION, u"TxtFaction", TEXT_STYLE_SMALL},
                     {GUILD_ALLIANCE_MEMBER_TITLE, u"TxtTitle", TEXT_STYLE_TITLE},
                     {GUILD_ALLIANCE_MEMBER_DATE, u"TxtJoinDate", TEXT_STYLE_SMALL}};
        for (const auto &t : texts)
            if (const FrameId text = FrameCreate(id, STYLE_ROW_TEXT, t.code, CtlTextProc, 0, t.name)) {
                FrameSetTextStyle(text, t.style);
                FrameSendMsg(text, CTLTEXT_MSG_SET_FONT_FLAGS, FrameMsgFromValue(int32_t(FONT_FLAGS_NO_WRAP)),
                             nullptr);
            }
        SetColor(COLOR_NORMAL);
        FrameSetForm(id, u"GuildAllianceMember");
        FrameRegisterMsg(id, UI_MSG_GUILD_RECORD_FULL);
        FrameRegisterMsg(id, UI_MSG_GUILD_RECORD);
        if (const GuildAllianceEntry *entry = EntryOf(msg))
            Fill(*entry);
    }

    // Reports button 0 to the row list as 8 when the flag is set and as 7 otherwise. The category
    // forwards the 8 as an activation; selection reaches it separately, through the list's own
    // selected notification.
    void OnMouseDown(const FrameMsgMouse *m) override {
        if (m->button == 0)
            FrameNotifyParent(ThisFrame(), m->flag ? 8 : 7, 0, 0);
    }

    void OnMouseOver(const void *msg) override {
        FrameSendMsg(Child(GUILD_ALLIANCE_MEMBER_SELECTION), GM_CTL_SELECTION_MSG_HOVER,
                     FrameMsgFromValue(CtlMsgArg(msg) ? 1 : 0), nullptr);
    }

    void OnMeasure(const FrameMsgMeasure *m) override {
        m->size[0] = m->maxWidth;
        m->size[1] = ROW_HEIGHT;
    }

    // The first word of both record messages is a guild id. Each row receives the record of every
    // guild, so the comparison keeps a row from redrawing for another guild's change.
    void OnBroadcast(uint32_t msgId, const void *msg) {
        const auto *data = static_cast<const uintptr_t *>(msg);
        if ((msgId == UI_MSG_GUILD_RECORD_FULL || msgId == UI_MSG_GUILD_RECORD) && data && data[0] == m_guildId) {
            Faction();
            ShowTabard(Child(GUILD_ALLIANCE_MEMBER_TABARD), m_guildId);
        }
    }

    // The selected and deselected cases recolor the title and switch the highlight together, so
    // the two can't disagree. A fill message carries the entry pointer itself, unlike the creation
    // parameter, and a null one leaves the row as it was.
    int32_t Message(uint32_t msgId, const void *msg, void *) {
        switch (msgId) {
        case ROW_MSG_DESELECTED:
        case ROW_MSG_SELECTED: {
            const bool selected = msgId == ROW_MSG_SELECTED;
            SetColor(selected ? COLOR_SELECTED : COLOR_NORMAL);
            FrameSendMsg(Child(GUILD_ALLIANCE_MEMBER_SELECTION), GM_CTL_SELECTION_MSG_SELECTED,
                         FrameMsgFromValue(selected ? 1 : 0), nullptr);
            return 0;
        }
        case ROW_MSG_FILL:
            if (const GuildAllianceEntry *entry = static_cast<const GuildAllianceEntry *>(msg))
                Fill(*entry);
            return 0;
        default:
            return -1;
        }
    }

private:
    FrameId Child(int32_t code) const { return FrameGetChild(ThisFrame(), code); }

    void SetColor(uint32_t color) {
        if (const FrameId title = Child(GUILD_ALLIANCE_MEMBER_TITLE))
            FrameSendMsg(title, CTLTEXT_MSG_SET_COLOR, &color, nullptr);
    }

    void Faction() {
        if (const FrameId text = Child(GUILD_ALLIANCE_MEMBER_FACTION))
            CtlTextSetCodedText(text, TextEncode(TEXT_FACTION, TEXT_PARAM_NUM1, FactionAmount(m_guildId),
                                                 TEXT_PARAM_NONE));
    }

    // Used both for a new row and for a changed entry, so it sets each part again. m_guildId must
    // be stored first, because the faction, tabard and name lookups below read it.
    void Fill(const GuildAllianceEntry &entry) {
        m_guildId = entry.guildId;
        Faction();
        if (const FrameId date = Child(GUILD_ALLIANCE_MEMBER_DATE)) {
            // A packed date of 0 means there is none, and the date text is hidden instead of being
            // formatted. For any other value the category picks the wording: an entry in category
            // 1 gets the invited text, the others the joined text.
            const uint32_t packed = GuildCliAllianceEntryDate(entry);
            if (packed)
                CtlTextSetCodedText(
                    date, TextEncode(GuildCliAllianceEntryCategory(entry) == CATEGORY_INVITED ? TEXT_INVITED_ON
                                                                                              : TEXT_JOINED_ON,
                                     TEXT_PARAM_CODED1, ConstTimeFormatDate(OsTimeFromPacked(packed)),
                                     TEXT_PARAM_NONE));
            FrameShow(date, packed ? 1 : 0);
        }
        ShowTabard(Child(GUILD_ALLIANCE_MEMBER_TABARD), m_guildId);
        if (const FrameId title = Child(GUILD_ALLIANCE_MEMBER_TITLE)) {
            const char16_t *name = GuildCliGuildGetName(m_guildId);
            const char16_t *tag = GuildCliGuildGetTag(m_guildId);
            // The title line needs both name and tag. If either is missing the row still appears,
            // with the unknown text, so it can be selected by its guild id.
            if (name && tag) {
                CtlTextSetCodedText(title, GuildTextGuildLine(name, tag));
            } else {
                // The server lists alliance guilds it has not described (yet).
                LogMsgA(2, "Guild alliance: guild %u has no %s", m_guildId, name ? "tag" : "name");
                CtlTextSetCodedText(title, TextEncodeId(TEXT_UNKNOWN));
            }
        }
    }

    // Zero until the first Fill. It ties the row to the record broadcasts and to the name, faction
    // and cape lookups.
    uint32_t m_guildId = 0;
};

// --------------------------------------------------------------- category

int32_t NameOrder(FrameId a, FrameId b) {
    // A row's child code is its guild id, so the order comes from the client's current names and
    // not from the text in the row. Returning 1 means a belongs after b. Guilds without a name
    // therefore come before named ones, and two of them count as equal.
    const char16_t *nameA = GuildCliGuildGetName(uint32_t(FrameGetChildCode(a)));
    const char16_t *nameB = GuildCliGuildGetName(uint32_t(FrameGetChildCode(b)));
    if (!nameA)
        return 0;  // a guild without a name never sorts after another
    if (!nameB)
        return 1;
    return StrCmp(nameA, nameB, uint32_t(NAME_CHARS)) > 0 ? 1 : 0;
}

class CGuildAllianceCategory : public CUiCtlInstance {
public:
    // The creation parameter is a word holding the category number. The header and the guild list
    // must exist before Header and HintAndEditor run, and the stored collapsed state is applied
    // last so that it covers all the children created here.
    void OnCreate(const void *msg) override {
        const FrameId id = ThisFrame();
        m_category = msg ? uint32_t(*static_cast<const uintptr_t *>(msg)) : 0;
        // Read before the header is told to open, because an open notification from the header
        // reaches SetCollapsed, which rewrites the same stored bit.
        const bool collapsed = Collapsed();
        if (const FrameId header = FrameCreate(id, 0, GUILD_ALLIANCE_CATEGORY_HEADER, UiCtlGroupHeaderProc,
                                               TextEncodeIdParam(HeaderTextId()), nullptr))
            FrameSendMsg(header, UI_CTL_GROUP_HEADER_MSG_SET_OPEN, FrameMsgFromValue(1), nullptr);
        if (const FrameId list = FrameCreate(id, 0, GUILD_ALLIANCE_CATEGORY_GUILDS, CtlFrameListSelectProc, 0, nullptr))
            CtlFrameListSetSortFunc(list, NameOrder);
        Header();
        HintAndEditor();
        // The hint and the editor belong to the invited category, and these messages can change
        // whether they are due. The other categories have nothing to refresh, so they don't
        // register.
        if (m_category == CATEGORY_INVITED)
            for (uint32_t msgId : {UI_MSG_GUILD_ALLIANCE_ADD, UI_MSG_GUILD_RANK, UI_MSG_GUILD_FACTION, UI_MSG_GUILD_LEVEL})
                FrameRegisterMsg(id, msgId);
        if (collapsed)
            SetCollapsed(true);
    }

    void OnNotify(const FrameMsgNotify *n) override {
        const FrameId id = ThisFrame();
        switch (n->childCode) {
        case GUILD_ALLIANCE_CATEGORY_HEADER:
            if (n->notifyCode == UI_CTL_GROUP_HEADER_NOTIFY_OPEN)
                SetCollapsed(n->param1 == 0);
            return;
        case GUILD_ALLIANCE_CATEGORY_GUILDS:
            if (n->notifyCode == CTL_FRAMELIST_NOTIFY_SELECTED)
                FrameNotifyParent(id, NOTIFY_SELECT, n->param1, 0);
            else if (n->notifyCode == CTL_FRAMELIST_NOTIFY_ITEM) {
                // An item notification wraps the row's own one: param1 points at it. Code 8 is the
                // activation sent by the row's OnMouseDown, and its child code is the guild id
                // that the page's list expects.
                const auto *item = reinterpret_cast<const FrameMsgNotify *>(n->param1);
                if (item && item->notifyCode == 8)
                    FrameNotifyParent(id, NOTIFY_ACTIVATE, item->childCode, 0);
            }
            return;
        default:
            return;
        }
    }

    // Stacks the visible children from the top down. Positions count from the bottom edge, so the
    // running height is subtracted: with a height of 100, a header 20 high sits at y 80 and a hint
    // 15 high below it at y 65. Hidden children take no room.
    void OnLayout(const FrameMsgSize *size) override {
        const float w = size->width, h = size->height;
        float top = 0;
        auto place = [&](FrameId child, float x) {
            if (!child || !FrameIsShown(child))
                return;
            const float ch = FrameGetPreferredSize(child, std::max(0.0f, w - x), 0).h;
            FrameSetRect(child, {x, h - top - ch}, {std::max(0.0f, w - x), ch});
            top += ch;
        };
        place(Child(GUILD_ALLIANCE_CATEGORY_HEADER), 0);
        place(Child(GUILD_ALLIANCE_CATEGORY_HINT), INDENT);
        place(Child(GUILD_ALLIANCE_CATEGORY_EDITOR), INDENT);
        place(Child(GUILD_ALLIANCE_CATEGORY_GUILDS), INDENT);
    }

    // Adds up the visible children's heights, which is why a collapsed category shrinks to its
    // header. The width given to them leaves room for the indent, so wrapped text is measured as
    // it will be laid out: 300 wide measures at 284.
    void OnMeasure(const FrameMsgMeasure *m) override {
        float h = 0;
        for (int32_t code : {GUILD_ALLIANCE_CATEGORY_HEADER, GUILD_ALLIANCE_CATEGORY_HINT,
                             GUILD_ALLIANCE_CATEGORY_EDITOR, GUILD_ALLIANCE_CATEGORY_GUILDS}) {
            const FrameId child = Child(code);
            if (child && FrameIsShown(child))
                h += FrameGetPreferredSize(child, std::max(0.0f, m->maxWidth - INDENT), 0).h;
        }
        m->size[0] = m->maxWidth;
        m->size[1] = h;
    }

    void OnBroadcast(uint32_t msgId, const void *msg) {
        // An added entry matters here when it is the player's own guild, since that can change who
        // leads. The other registered messages carry no such test and refresh the hint and editor
        // each time.
        if (msgId == UI_MSG_GUILD_ALLIANCE_ADD) {
            const GuildAllianceEntry *entry = EntryOf(msg);
            if (!entry || entry->guildId != OwnGuild())
                return;
        }
        HintAndEditor();
    }

    // Messages from the list, most of them keyed by guild id. Remove, refill, empty and
    // select-first answer through out, which may be null; the list uses these answers to decide
    // whether to go on to another category.
    int32_t Message(uint32_t msgId, const void *msg, void *out) {
        const FrameId list = Child(GUILD_ALLIANCE_CATEGORY_GUILDS);
        switch (msgId) {
        case CAT_MSG_CLEAR_SELECTION:
            if (list)
                CtlFrameListClearSelection(list);
            return 0;
        case CAT_MSG_ADD:
            if (const auto *entry = static_cast<const GuildAllianceEntry *>(msg); entry && list) {
                // Guild ids are the item codes, so a second row with the same id would make
                // lookups ambiguous. The duplicate is logged and dropped, and m_count stays equal
                // to the number of rows.
                if (CtlFrameListGetItemFrameId(list, int32_t(entry->guildId))) {
                    LogMsgA(2, "Guild alliance: guild %u listed twice", entry->guildId);
                    return 0;
                }
                CtlFrameListAddItem(list, 0, int32_t(entry->guildId), GuildAllianceMemberProc,
                                    reinterpret_cast<uintptr_t>(entry));
                ++m_count;
                Header();
            }
            return 0;
        case CAT_MSG_IS_EMPTY:
            if (out)
                *static_cast<uint32_t *>(out) = m_count == 0 ? 1 : 0;
            return 0;
        case CAT_MSG_REMOVE: {
            const FrameId row = list ? CtlFrameListGetItemFrameId(list, int32_t(CtlMsgArg(msg))) : 0;
            if (row) {
                // Message 72 makes the frame list drop the item with the given code. The row's
                // frame must not be used after this; the answer below merely tests whether the id
                // was nonzero.
                FrameSendMsg(list, 72, FrameMsgFromValue(FrameGetChildCode(row)), nullptr);
                if (m_count)
                    --m_count;
                else
                    LogMsgA(2, "Guild alliance: category %u count below zero", m_category);
                Header();
            }
            if (out)
                *static_cast<uint32_t *>(out) = row ? 1 : 0;
            return 0;
        }
        case CAT_MSG_SELECT_FIRST: {
            FrameId first = 0;
            int32_t code = 0;
            if (list)
                CtlFrameListGetShownItem(list, CTL_FRAMELIST_FIRST, 0, &first, &code);
            // Selecting by code gives the same number back as the answer, because the code is the
            // guild id. An empty category answers 0, which tells the list to try the next one.
            if (first)
                CtlFrameListSelectItem(list, code);
            if (out)
                *static_cast<uint32_t *>(out) = first ? uint32_t(code) : 0;
            return 0;
        }
        case CAT_MSG_REFILL: {
            const auto *entry = static_cast<const GuildAllianceEntry *>(msg);
            const FrameId row = entry && list ? CtlFrameListGetItemFrameId(list, int32_t(entry->guildId)) : 0;
            if (row) {
                // The name may have changed along with the entry, so the rows are sorted again
                // after the refill. When the guild has no row here the answer is 0, and the list
                // then moves the guild by removing and adding it.
                FrameSendMsg(row, ROW_MSG_FILL, entry, nullptr);
                CtlFrameListSort(list);
            }
            if (out)
                *static_cast<uint32_t *>(out) = row ? 1 : 0;
            return 0;
        }
        default:
            return -1;
        }
    }

private:
    FrameId Child(int32_t code) const { return FrameGetChild(ThisFrame(), code); }

    uint32_t HeaderTextId() const { return m_category < CATEGORIES ? HEADER_TEXT[m_category] : HEADER_TEXT[0]; }

    // The collapsed state lives in the guild context as one bit per category, so it outlasts the
    // category frame. Category 1 uses bit value 2. Numbers from 32 up would shift past the mask,
    // so they count as open, as does a missing context.
    bool Collapsed() const {
        const GuildContext *context = GuildContextGet();
        return context && m_category < 32 && (context->allianceCollapsed & (1u << m_category));
    }

    // Stores the bit, then brings the header arrow and the children in line with it. Without a
    // context the state isn't remembered, but the frames still follow. Both the layout and the
    // size must be invalidated, since the category's own height changes and the list around it has
    // to move.
    void SetCollapsed(bool collapsed) {
        if (GuildContext *context = GuildContextGet(); context && m_category < 32) {
            if (collapsed)
                context->allianceCollapsed |= 1u << m_category;
            else
                context->allianceCollapsed &= ~(1u << m_category);
        }
        if (const FrameId header = Child(GUILD_ALLIANCE_CATEGORY_HEADER))
            FrameSendMsg(header, UI_CTL_GROUP_HEADER_MSG_SET_OPEN, FrameMsgFromValue(collapsed ? 0 : 1), nullptr);
        for (int32_t code :
             {GUILD_ALLIANCE_CATEGORY_EDITOR, GUILD_ALLIANCE_CATEGORY_GUILDS, GUILD_ALLIANCE_CATEGORY_HINT})
            if (const FrameId child = Child(code))
                FrameShow(child, collapsed ? 0 : 1);
        FrameInvalidateLayout(ThisFrame());
        FrameInvalidateSize(ThisFrame());
    }

    void Header() {
        const FrameId header = Child(GUILD_ALLIANCE_CATEGORY_HEADER);
        if (!header)
            return;
        // The count is added from two rows on: one guild or none shows the plain name, three
        // guilds show the name with a 3. Any change of m_count therefore has to be followed by a
        // call to Header.
        const CodedString *name = TextEncodeId(HeaderTextId());
        FrameSendMsg(header, UI_CTL_GROUP_HEADER_MSG_SET_NAME,
                     m_count >= 2 ? TextEncode(TEXT_COUNTED, TEXT_PARAM_CODED1, name, TEXT_PARAM_NUM1, m_count,
                                               TEXT_PARAM_NONE)
                                  : name,
                     nullptr);
    }

    // Works out what the invited category should show and creates or destroys the two children to
    // match, so it can be called again after any change. It does nothing in other categories. Both
    // frames are looked up by code each time, so no frame id is left over after a destroy.
    void HintAndEditor() {
        if (m_category != CATEGORY_INVITED)
            return;
        const FrameId id = ThisFrame();
        const bool observer = MissionCliIsObserver();
        const bool leads = GuildCliPlayerLeadsAlliance();
        const uint32_t own = OwnGuild();
        const uint32_t level = GuildCliGuildGetLevel(own);
        const uint32_t faction = Faction(own);
        // Exactly one hint applies, tested in this order: an observer gets none, a player who
        // doesn't lead gets the not-leader text, a guild below HINT_LEVEL the leader text, one
        // without a faction the no-faction text, and the rest the invite text.
        uint32_t hint = 0;
        if (!observer) {
            if (!leads)
                hint = TEXT_HINT_NOT_LEADER;
            else if (level < HINT_LEVEL)
                hint = TEXT_HINT_LEADER;
            else
                hint = faction == GUILD_NO_FACTION ? TEXT_HINT_NO_FACTION : TEXT_HINT_INVITE;
        }
        FrameId hintFrame = Child(GUILD_ALLIANCE_CATEGORY_HINT);
        if (hint && !hintFrame)
            hintFrame = FrameCreate(id, STYLE_HINT, GUILD_ALLIANCE_CATEGORY_HINT, CtlTextProc, 0, nullptr);
        if (hint && hintFrame)
            CtlTextSetCodedText(hintFrame, TextEncodeId(hint));
        else if (!hint && hintFrame)
            FrameDestroy(hintFrame);
        // True in the same case in which the hint is the invite text, so the two conditions must
        // change together.
        const bool editor = !observer && leads && level >= HINT_LEVEL && faction != GUILD_NO_FACTION;
        const FrameId editFrame = Child(GUILD_ALLIANCE_CATEGORY_EDITOR);
        if (editor && !editFrame)
            FrameCreate(id, STYLE_EDITOR, GUILD_ALLIANCE_CATEGORY_EDITOR, GuildInviteEditProc,
                        uintptr_t(GUILD_INVITE_ALLIANCE), nullptr);
        else if (!editor && editFrame)
            FrameDestroy(editFrame);
        // A hint or editor created above starts out visible, so a collapsed category has to hide
        // it again here. Without this, a rank or level message would make them appear under a
        // closed header.
        if (Collapsed())
            for (int32_t code : {GUILD_ALLIANCE_CATEGORY_EDITOR, GUILD_ALLIANCE_CATEGORY_HINT})
                if (const FrameId child = Child(code))
                    FrameShow(child, 0);
        FrameInvalidateLayout(id);
        FrameInvalidateSize(id);
    }

    // Number of rows, kept in step by the add and remove messages. It answers the empty test by
    // which the list drops a category.
    uint32_t m_count = 0;
    uint32_t m_category = 0;
};

// ------------------------------------------------------------------- list

int32_t CategoryOrder(FrameId a, FrameId b) {
    // Compares the keys set in Create, where a larger key goes later.
    return FrameGetUserData(a) > FrameGetUserData(b) ? 1 : 0;
}

class CGuildAllianceList : public CUiCtlInstance {
public:
    void OnCreate(const void *) override {
        const CtlViewChild page{0, CtlFrameListProc, 0};
        if (const FrameId view = FrameCreate(ThisFrame(), STYLE_VIEW, 0, UiCtlViewProc,
                                             reinterpret_cast<uintptr_t>(&page), nullptr)) {
            FramePushClass(view, UiCtlPanelProc, 0);
            CtlFrameListSetSortFunc(CtlViewGetPage(view), CategoryOrder);
        }
    }

    // The list registers for no broadcasts; the page receives them and passes them on as list
    // messages.
    void OnBroadcast(uint32_t, const void *) {}

    void OnLayout(const FrameMsgSize *size) override {
        if (const FrameId view = FrameGetChild(ThisFrame(), 0))
            FrameSetRect(view, {0, 0}, {size->width, size->height});
    }

    // Handles what the category frames report through the item list. An activation is passed up
    // unchanged, while a selection first updates the other categories and m_selectedId, so that
    // the state here is settled before the page reacts.
    void OnNotify(const FrameMsgNotify *n) override {
        if (n->notifyCode != CTL_FRAMELIST_NOTIFY_ITEM || !n->param1)
            return;
        const auto *item = reinterpret_cast<const FrameMsgNotify *>(n->param1);
        if (item->notifyCode == NOTIFY_ACTIVATE) {
            FrameNotifyParent(ThisFrame(), 6, item->param1, 0);
        } else if (item->notifyCode == NOTIFY_SELECT) {
            // One row at most is selected across the categories.
            for (FrameId c = First(); c; c = Next(c))
                if (c != item->childId)
                    FrameSendMsg(c, CAT_MSG_CLEAR_SELECTION, nullptr, nullptr);
            m_selectedId = uint32_t(item->param1);
            FrameNotifyParent(ThisFrame(), 7, item->param1, 0);
        }
    }

    // Messages from the page. Add and change take an entry pointer, remove takes a guild id by
    // value, and null entries are ignored.
    int32_t Message(uint32_t msgId, const void *msg, void *out) {
        switch (msgId) {
        case GUILD_ALLIANCE_LIST_MSG_ADD:
            if (const auto *entry = static_cast<const GuildAllianceEntry *>(msg))
                Add(*entry);
            return 0;
        case GUILD_ALLIANCE_LIST_MSG_REMOVE:
            Remove(uint32_t(CtlMsgArg(msg)));
            return 0;
        case GUILD_ALLIANCE_LIST_MSG_CHANGE:
            if (const auto *entry = static_cast<const GuildAllianceEntry *>(msg)) {
                const FrameId category = Find(GuildCliAllianceEntryCategory(*entry));
                // An entry that kept its category is refilled in place, which keeps its row and
                // selection. If the category doesn't exist or has no such row, the guild came from
                // another category, so it is removed wherever it is and added anew; a selected
                // guild loses its selection on the way.
                if (!category || !SendU32(category, CAT_MSG_REFILL, entry)) {
                    Remove(entry->guildId);
                    Add(*entry);
                }
            }
            return 0;
        case GUILD_ALLIANCE_LIST_MSG_CLEAR:
            ClearSelection();
            // Each pass asks for the first category again instead of stepping on from the last,
            // because the frame just dropped can't be used to find its successor.
            while (const FrameId c = First())
                FrameSendMsg(Items(), 72, FrameMsgFromValue(FrameGetChildCode(c)), nullptr);
            return 0;
        case GUILD_ALLIANCE_LIST_MSG_KEEP:
            // Set before the create or drop below, because DropIfEmpty reads it. While it is set,
            // the invited category exists even without rows, which gives the invite hint and
            // editor a place.
            m_keep = CtlMsgArg(msg) != 0;
            if (m_keep && !Find(CATEGORY_INVITED))
                Create(CATEGORY_INVITED);
            else if (!m_keep)
                DropIfEmpty(CATEGORY_INVITED);
            return 0;
        case GUILD_ALLIANCE_LIST_MSG_SELECT_FIRST: {
            uint32_t id = 0;
            // Stops at the first visible category that returns a guild id. Empty ones, such as a
            // kept invited category without rows, return 0 and are passed over; if all of them do,
            // the answer is 0.
            for (FrameId c = First(); c && !id; c = Next(c))
                if (FrameIsShown(c))
                    id = SendU32(c, CAT_MSG_SELECT_FIRST, nullptr);
            if (out)
                *static_cast<uint32_t *>(out) = id;
            return 0;
        }
        default:
            return -1;
        }
    }

    FrameId Items() const {
        const FrameId view = FrameGetChild(ThisFrame(), 0);
        return view ? CtlViewGetPage(view) : 0;
    }

    // The category number is the item code in the list, so this is a direct lookup. It returns 0
    // for a category that isn't present, which Add takes as the signal to create it.
    FrameId Find(uint32_t category) const {
        const FrameId items = Items();
        return items ? CtlFrameListGetItemFrameId(items, int32_t(category)) : 0;
    }

private:
    FrameId First() const {
        FrameId first = 0;
        int32_t code = 0;
        if (const FrameId items = Items())
            CtlFrameListGetItem(items, CTL_FRAMELIST_FIRST, 0, &first, &code);
        return first;
    }
    FrameId Next(FrameId category) const {
        FrameId next = 0;
        int32_t code = 0;
        if (const FrameId items = Items())
            CtlFrameListGetItem(items, CTL_FRAMELIST_AFTER, FrameGetChildCode(category), &next, &code);
        return next;
    }

    FrameId Create(uint32_t category) {
        const FrameId items = Items();
        if (!items)
            return 0;
        // Created with its sort key in place, so the list orders it at once.
        const FrameId item = CtlFrameListAddItem(items, 0, int32_t(category), GuildAllianceCategoryProc, category);
        if (item) {
            // The key is the complement of the category number, which reverses the order: category
            // 3 gets -4 and category 1 gets -2, and the smaller key comes first. The sort must
            // follow, since the key is set after the item was added.
            FrameSetUserData(item, ~int32_t(category));
            CtlFrameListSort(items);
        }
        return item;
    }

    void Add(const GuildAllianceEntry &entry) {
        const uint32_t category = GuildCliAllianceEntryCategory(entry);
        FrameId item = Find(category);
        if (!item)
            item = Create(category);
        if (item)
            FrameSendMsg(item, CAT_MSG_ADD, &entry, nullptr);
    }

    // Doesn't notify the page, so a caller that clears the list must reset the page's selection
    // itself.
    void ClearSelection() {
        for (FrameId c = First(); c; c = Next(c))
            FrameSendMsg(c, CAT_MSG_CLEAR_SELECTION, nullptr, nullptr);
        m_selectedId = 0;
    }

    // Removes a category without rows so that no bare header is left, except for the invited one
    // while m_keep is set. A missing category is fine and does nothing.
    void DropIfEmpty(uint32_t category) {
        const FrameId item = Find(category);
        if (item && SendU32(item, CAT_MSG_IS_EMPTY, nullptr) && !(category == CATEGORY_INVITED && m_keep))
            FrameSendMsg(Items(), 72, FrameMsgFromValue(int32_t(category)), nullptr);
    }

    // Tries the categories in turn until one reports that it held the guild; an unknown id changes
    // nothing. If the guild was selected, the page is told with a selection of 0 so that its
    // buttons don't act on a guild that is gone.
    void Remove(uint32_t guildId) {
        for (FrameId c = First(); c; c = Next(c)) {
            if (!SendU32(c, CAT_MSG_REMOVE, FrameMsgFromValue(int32_t(guildId))))
                continue;
            if (guildId == m_selectedId) {
                m_selectedId = 0;
                FrameNotifyParent(ThisFrame(), 7, 0, 0);
            }
            // May destroy c, which is why the loop returns right after it instead of going on to
            // Next(c).
            DropIfEmpty(uint32_t(FrameGetChildCode(c)));
            return;
        }
    }

    // Guild id of the selected row or 0. Remove compares against it to know whether the page must
    // hear about the loss.
    uint32_t m_selectedId = 0;
    bool m_keep = false;
};

// ------------------------------------------------------------------- page

class CGuildAlliancePage : public CUiCtlInstance {
public:
    // Creates the children, fills the list, then picks a first selection. Keep has to follow the
    // list's creation, because it sends a message to it. Broadcasts are registered last, so none
    // is handled by a page that is still half built.
    void OnCreate(const void *) override {
        const FrameId id = ThisFrame();
        FrameCreate(id, STYLE_LIST, GUILD_ALLIANCE_LIST, GuildAllianceListProc, 0, u"List");
        if (const FrameId tabard = FrameCreate(id, STYLE_TABARD, GUILD_ALLIANCE_TABARD, UiTabardProc, 0, u"Tabard"))
            FrameSetLayer(tabard, BACK_LAYER);
        const struct {
            int32_t code;
            uint32_t text;
            // The return and travel buttons may be left out, depending on the state at creation.
            // Code that touches buttons therefore looks them up and accepts a missing one.
            bool present;
        } buttons[] = {{GUILD_ALLIANCE_BTN_CANCEL, TEXT_CANCEL, true},
                       {GUILD_ALLIANCE_BTN_REMOVE, TEXT_REMOVE, true},
                       {GUILD_ALLIANCE_BTN_LEAVE, TEXT_LEAVE, true},
                       {GUILD_ALLIANCE_BTN_RETURN, TEXT_RETURN, GuildHallReturnShown()},
                       {GUILD_ALLIANCE_BTN_TRAVEL, TEXT_TRAVEL, GuildHallTravelAllowed()}};
        for (const auto &b : buttons)
            if (b.present)
                FrameCreate(id, STYLE_BUTTON, b.code, UiCtlBtnProc, TextEncodeIdParam(b.text), nullptr);
        for (const GuildAllianceEntry *e = GuildCliAllianceNext(nullptr); e; e = GuildCliAllianceNext(e))
            FrameSendMsg(List(), GUILD_ALLIANCE_LIST_MSG_ADD, e, nullptr);
        Keep();
        UpdateButtons();
        UpdateIncoming();
        const uint32_t first = SendU32(List(), GUILD_ALLIANCE_LIST_MSG_SELECT_FIRST, nullptr);
        // Selecting the first guild can already have reached OnNotify and updated
        // m_selectedGuildId. The comparison covers the case in which it hasn't and otherwise saves
        // a second update.
        if (first != m_selectedGuildId) {
            m_selectedGuildId = first;
            UpdateButtons();
        }
        UpdateTabard();
        for (uint32_t msgId : {UI_MSG_GUILD_ALLIANCE_ADD, UI_MSG_GUILD_ALLIANCE_REMOVE, UI_MSG_GUILD_ALLIANCE_CLEAR,
                               UI_MSG_GUILD_RANK, UI_MSG_GUILD_RECORD_FULL, UI_MSG_GUILD_RECORD,
                               UI_MSG_GUILD_INVITE_ADD, UI_MSG_GUILD_INVITE_REMOVE, UI_MSG_GUILD_TRANSACTION_RESULT})
            FrameRegisterMsg(id, msgId);
    }

    void OnBroadcast(uint32_t msgId, const void *msg) {
        const auto *data = static_cast<const uintptr_t *>(msg);
        switch (msgId) {
        case UI_MSG_GUILD_ALLIANCE_ADD: {
            const GuildAllianceEntry *entry = EntryOf(msg);
            if (!entry) {
                LogMsgA(2, "Guild alliance: add notice without an entry");
                return;
            }
            FrameSendMsg(List(), GUILD_ALLIANCE_LIST_MSG_ADD, entry, nullptr);
            // An entry for the player's own guild can change who leads, which decides both whether
            // the invited category is kept and which buttons apply.
            if (entry->guildId == OwnGuild()) {
                Keep();
                UpdateButtons();
            }
            if (GuildCliAllianceEntryCategory(*entry) == CATEGORY_LEADER)
                UpdateTabard();
            return;
        }
        case UI_MSG_GUILD_ALLIANCE_REMOVE:
            // Here msg points at the guild id itself, while the add notice holds a pointer to an
            // entry. If the guild was selected, the list answers with a selection of 0, and
            // OnNotify then updates the buttons.
            if (msg)
                FrameSendMsg(List(), GUILD_ALLIANCE_LIST_MSG_REMOVE,
                             FrameMsgFromValue(int32_t(*static_cast<const uint32_t *>(msg))), nullptr);
            return;
        case UI_MSG_GUILD_ALLIANCE_CLEAR:
            // Reset by hand because the list clears its selection without a notification. It must
            // happen before UpdateButtons, which would otherwise still offer actions for the old
            // guild.
            m_selectedGuildId = 0;
            FrameSendMsg(List(), GUILD_ALLIANCE_LIST_MSG_CLEAR, nullptr, nullptr);
            UpdateButtons();
            return;
        case UI_MSG_GUILD_RANK:
            Keep();
            UpdateButtons();
            return;
        case UI_MSG_GUILD_RECORD_FULL:
        case UI_MSG_GUILD_RECORD:
            // The page's large tabard shows the alliance leader, so records of other guilds don't
            // matter here; their rows refresh themselves.
            if (data && uint32_t(data[0]) == GuildCliGetAllianceLeaderId())
                UpdateTabard();
            return;
        case UI_MSG_GUILD_INVITE_ADD: {
            const auto *invite = data ? reinterpret_cast<const GuildInvite *>(data[0]) : nullptr;
            // The invitation list appears with the first alliance invite, so a count other than 1
            // needs no work here. The removal case below is its counterpart and acts when the
            // count is back at 0.
            if (invite && invite->kind == GUILD_INVITE_ALLIANCE && GuildCliInviteCount(GUILD_INVITE_ALLIANCE) == 1)
                UpdateIncoming();
            return;
        }
        case UI_MSG_GUILD_INVITE_REMOVE:
            if (GuildCliInviteCount(GUILD_INVITE_ALLIANCE) == 0)
                UpdateIncoming();
            return;
        case UI_MSG_GUILD_TRANSACTION_RESULT:
            // Results of all guild requests arrive here, so the id must match the one in flight.
            // The test of m_transactionId keeps a result with id 0 from matching while nothing
            // runs. Clearing it makes the buttons available again.
            if (const auto *result = static_cast<const GuildTransactionResult *>(msg);
                result && m_transactionId && result->requestId == m_transactionId) {
                m_transactionId = 0;
                UpdateButtons();
            }
            return;
        default:
            return;
        }
    }

    void OnNotify(const FrameMsgNotify *n) override {
        switch (n->childCode) {
        case GUILD_ALLIANCE_LIST:
            if (n->notifyCode == 6) {
                // The shown button answers, and only while it is enabled: a
                // press message would click a disabled button too.
                for (int32_t code : {GUILD_ALLIANCE_BTN_RETURN, GUILD_ALLIANCE_BTN_TRAVEL})
                    if (const FrameId button = Child(code); button && FrameIsShown(button)) {
                        if (FrameIsEnabled(button))
                            FrameSendMsg(button, CTLBTN_MSG_CLICK, nullptr, nullptr);
                        return;
                    }
            } else if (n->notifyCode == 7 && uint32_t(n->param1) != m_selectedGuildId) {
                // A repeated notice for the same guild is filtered out above. An id of 0 is valid
                // and means that nothing is selected.
                m_selectedGuildId = uint32_t(n->param1);
                UpdateButtons();
            }
            return;
        case GUILD_ALLIANCE_BTN_REMOVE:
        case GUILD_ALLIANCE_BTN_LEAVE:
        case GUILD_ALLIANCE_BTN_CANCEL:
            if (n->notifyCode == CTLBTN_NOTIFY_CLICK)
                Confirm(n->childCode == GUILD_ALLIANCE_BTN_REMOVE  ? TRANSACTION_ALLIANCE_REMOVE
                        : n->childCode == GUILD_ALLIANCE_BTN_LEAVE ? TRANSACTION_ALLIANCE_LEAVE
                                                                   : TRANSACTION_ALLIANCE_INVITE_CANCEL);
            return;
        case GUILD_ALLIANCE_BTN_RETURN:
            if (n->notifyCode == CTLBTN_NOTIFY_CLICK)
                FrameBroadcastMsg(UI_MSG_GUILD_HALL_RETURN, nullptr, nullptr);
            return;
        case GUILD_ALLIANCE_BTN_TRAVEL:
            if (n->notifyCode == CTLBTN_NOTIFY_CLICK)
                Travel();
            return;
        case GUILD_ALLIANCE_CONFIRM:
            // Button 6 is the one labelled yes in Confirm, and the box's user data holds the
            // request type stored there. Other buttons start nothing.
            if (n->notifyCode == DLG_MSG_NOTIFY_BTN_6)
                Start(uint32_t(FrameGetUserData(n->childId)));
            return;
        default:
            return;
        }
    }

    // Places the buttons along the bottom edge from right to left: at a width of 500, the first
    // visible one starts at x 350 and the next at 200. Hidden buttons are skipped and leave no
    // gap. Once a form is bound it positions the rest, so only the buttons are placed here.
    void OnLayout(const FrameMsgSize *size) override {
        const float w = size->width, h = size->height;
        const FrameId tabard = Child(GUILD_ALLIANCE_TABARD);
        if (tabard && !m_formBound)
            FrameSetRect(tabard, {0, 0}, {w, h});
        float right = w, buttonH = 0;
        for (int32_t code : {GUILD_ALLIANCE_BTN_TRAVEL, GUILD_ALLIANCE_BTN_RETURN, GUILD_ALLIANCE_BTN_LEAVE,
                             GUILD_ALLIANCE_BTN_REMOVE, GUILD_ALLIANCE_BTN_CANCEL}) {
            const FrameId button = Child(code);
            if (!button || !FrameIsShown(button))
                continue;
            const float bh = FrameGetPreferredSize(button, BUTTON_WIDTH, h).h;
            FrameSetRect(button, {right - BUTTON_WIDTH, 0}, {BUTTON_WIDTH, bh});
            right -= BUTTON_WIDTH;
            buttonH = std::max(buttonH, bh);
        }
        if (m_formBound)
            return;
        float listBottom = buttonH;
        if (const FrameId invites = Child(GUILD_ALLIANCE_INVITES)) {
            const float ih = (h - buttonH) / 3;
            FrameSetRect(invites, {0, buttonH}, {w, ih});
            listBottom += ih;
        }
        if (const FrameId list = Child(GUILD_ALLIANCE_LIST))
            FrameSetRect(list, {0, listBottom}, {w, std::max(0.0f, h - listBottom)});
    }

    // Takes no messages of its own; -1 sends each one on to the standard instance procedure.
    int32_t Message(uint32_t, const void *, void *) { return -1; }

private:
    FrameId Child(int32_t code) const { return FrameGetChild(ThisFrame(), code); }
    FrameId List() const { return Child(GUILD_ALLIANCE_LIST); }

    // Must run again whenever leadership may have changed. The list does nothing visible if the
    // state is the same, since it creates the category just when it is missing.
    void Keep() {
        const bool keep = GuildCliPlayerLeadsAlliance() && !MissionCliIsObserver();
        FrameSendMsg(List(), GUILD_ALLIANCE_LIST_MSG_KEEP, FrameMsgFromValue(keep ? 1 : 0), nullptr);
    }

    // Derives visibility and enabled state of all five buttons from the selection, the player's
    // rank and the running request. Call it after any of these changes. For example, a leader who
    // selects an invited guild sees cancel but not remove, and the travel button is visible but
    // disabled.
    void UpdateButtons() {
        const bool leads = GuildCliPlayerLeadsAlliance();
        const uint32_t sel = m_selectedGuildId;
        const uint32_t own = OwnGuild();
        const bool isOwn = sel && sel == own;
        // With nothing selected, the player's own guild decides which buttons are visible, so the
        // row of buttons doesn't collapse. They are all disabled in that case, because ready needs
        // a selection.
        const uint32_t lookAt = sel ? sel : own;
        const uint32_t cat = GuildCliAllianceGetCategory(lookAt);
        const uint32_t level = GuildCliGuildGetLevel(lookAt);
        const uint32_t rank = GuildCliGetPlayerRank();
        // Shared condition for enabling any button: a guild is selected and no request is waiting
        // for its result. This is what keeps a second request from being started by a click.
        const bool ready = sel && !m_transactionId;
        const bool returnPresent = Child(GUILD_ALLIANCE_BTN_RETURN) != 0;
        auto set = [this](int32_t code, bool shown, bool enabled) {
            if (const FrameId button = Child(code)) {
                FrameShow(button, shown ? 1 : 0);
                FrameEnable(button, enabled ? 1 : 0);
            }
        };
        const bool removeOk = leads && !isOwn && cat != CATEGORY_INVITED;
        set(GUILD_ALLIANCE_BTN_REMOVE, removeOk, ready && removeOk);
        // Shown to the highest rank with its own guild selected, but disabled if that guild leads
        // the alliance.
        const bool leaveOk = isOwn && rank == LEADER_RANK;
        set(GUILD_ALLIANCE_BTN_LEAVE, leaveOk, ready && leaveOk && cat != CATEGORY_LEADER);
        set(GUILD_ALLIANCE_BTN_RETURN, isOwn, ready && isOwn);
        const bool cancelOk = leads && cat == CATEGORY_INVITED;
        set(GUILD_ALLIANCE_BTN_CANCEL, cancelOk, ready && cancelOk);
        // Travel gives way to return when the player's own guild is selected and a return button
        // exists. Since return is shown for the own guild alone, at most one of the two is
        // visible, and the activation in OnNotify relies on that.
        const bool travelShown = !(isOwn && returnPresent);
        set(GUILD_ALLIANCE_BTN_TRAVEL, travelShown,
            ready && travelShown && level >= TRAVEL_LEVEL && cat != CATEGORY_INVITED);
        FrameInvalidateLayout(ThisFrame());
    }

    // Creates or destroys the invitation list so that it exists exactly while alliance invites are
    // waiting, and switches the form to match. Calling it without a change does nothing.
    void UpdateIncoming() {
        const FrameId id = ThisFrame();
        const bool any = GuildCliInviteCount(GUILD_INVITE_ALLIANCE) != 0;
        const FrameId list = Child(GUILD_ALLIANCE_INVITES);
        if (any && !list) {
            FrameCreate(id, 0, GUILD_ALLIANCE_INVITES, GuildInvitationListProc, uintptr_t(GUILD_INVITE_ALLIANCE),
                        u"InviteList");
            FrameSetForm(id, u"GuildAlliance-IncomingInvites");
            m_formBound = true;
        } else if (!any && list) {
            FrameDestroy(list);
            FrameSetForm(id, u"GuildAlliance");
        }
    }

    void UpdateTabard() { ShowTabard(Child(GUILD_ALLIANCE_TABARD), GuildCliGetAllianceLeaderId()); }

    // The broadcast identifies the target by the key from the alliance data and not by guild id.
    // Without a selection or a key nothing is sent.
    void Travel() {
        if (!m_selectedGuildId) {
            LogMsgA(2, "Guild alliance: travel without a selected guild");
            return;
        }
        const uint8_t *guildGuid = GuildCliAllianceGetGuildKey(m_selectedGuildId);
        if (!guildGuid) {
            LogMsgA(2, "Guild alliance: guild %u has no key to travel to", m_selectedGuildId);
            return;
        }
        FrameBroadcastMsg(UI_MSG_GUILD_HALL_TRAVEL, guildGuid, nullptr);
    }

    // Asks before any of the three requests is sent. A null guild name still gives a usable box,
    // with the text encoded without a name, and leaving needs no name at all because it concerns
    // the player's own guild.
    void Confirm(uint32_t type) {
        if (!m_selectedGuildId || m_transactionId) {
            LogMsgA(2, "Guild alliance: request %u asked with selection %u while request %u runs", type,
                    m_selectedGuildId, m_transactionId);
            return;
        }
        const char16_t *name = GuildCliGuildGetName(m_selectedGuildId);
        const CodedString *text = nullptr;
        if (type == TRANSACTION_ALLIANCE_LEAVE) {
            text = TextEncodeId(TEXT_CONFIRM_LEAVE);
        } else {
            const uint32_t textId = type == TRANSACTION_ALLIANCE_REMOVE ? TEXT_CONFIRM_REMOVE : TEXT_CONFIRM_CANCEL;
            text = name ? TextEncode(textId, TEXT_PARAM_STR1, GuildTextLiteral(name).c_str(), TEXT_PARAM_NONE)
                        : TextEncodeId(textId);
        }
        // The child code identifies the box, so an open one is destroyed before the new one takes
        // the code. That leaves one question on screen, with one request type attached.
        if (const FrameId old = Child(GUILD_ALLIANCE_CONFIRM))
            FrameDestroy(old);
        const DlgMsgCreate create{text};
        const FrameId box = FrameCreate(ThisFrame(), STYLE_CONFIRM, GUILD_ALLIANCE_CONFIRM, UiCtlMsgDlgProc,
                                        reinterpret_cast<uintptr_t>(&create), nullptr);
        if (!box)
            return;
        FramePushClass(box, UiCtlDlgProc, 0);
        FrameSendMsg(box, DLG_MSG_MSG_SET_BTN_6, TextEncodeId(TEXT_YES), nullptr);
        FrameSendMsg(box, DLG_MSG_MSG_SET_BTN_4, TextEncodeId(TEXT_NO), nullptr);
        // Remembers which request the box is about; OnNotify reads it back when yes is pressed.
        FrameSetUserData(box, int32_t(type));
    }

    // Checks the state again because the box may stay open for a while: the selected guild can be
    // removed or the list cleared in the meantime, which sets the selection to 0.
    void Start(uint32_t type) {
        if (m_transactionId) {
            LogMsgA(2, "Guild alliance: request %u while request %u runs", type, m_transactionId);
            return;
        }
        if (!m_selectedGuildId)
            return;
        const uint32_t sel = m_selectedGuildId;
        const char16_t *name = GuildCliGuildGetName(sel);
        switch (type) {
        case TRANSACTION_ALLIANCE_REMOVE:
            // Each request names its target differently: removal passes the guild id, leaving
            // passes 0 and gives the leader guild's name as the text, and cancelling an invite
            // passes the guild's name as the target. That is why the cancel case alone refuses to
            // go on without a name.
            m_transactionId = GuildTransactionStart(type, uintptr_t(sel), name);
            break;
        case TRANSACTION_ALLIANCE_LEAVE:
            m_transactionId = GuildTransactionStart(type, uintptr_t(0), GuildCliGuildGetName(GuildCliGetAllianceLeaderId()));
            break;
        case TRANSACTION_ALLIANCE_INVITE_CANCEL:
            if (!name) {
                LogMsgA(2, "Guild alliance: invited guild %u has no name to cancel", sel);
                return;
            }
            m_transactionId = GuildTransactionStart(type, name, name);
            break;
        default:
            LogMsgA(2, "Guild alliance: no request of type %u", type);
            return;
        }
        // Runs after the id is stored, so the buttons turn disabled at once. If the start returned
        // 0, no request counts as running and they stay enabled.
        UpdateButtons();
    }

    // Guild id that the buttons act on, or 0 for none. It follows the list's selection notices,
    // except when the alliance is cleared.
    uint32_t m_selectedGuildId = 0;
    // Id of the request waiting for its result, 0 when none is. While it is set, Confirm and Start
    // refuse further requests.
    uint32_t m_transactionId = 0;
    // Set when the first form is bound and not reset, because removing the invitation list binds
    // another form in its place. From then on OnLayout leaves the list and the tabard to the form.
    bool m_formBound = false;
};

}  // namespace

int32_t GuildAlliancePageProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return BroadcastingProc<CGuildAlliancePage>(hdr, msg, out);
}

int32_t GuildAllianceListProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return BroadcastingProc<CGuildAllianceList>(hdr, msg, out);
}

// Gives code outside the list class the same lookup as Find: the list's child 0 is the view, the
// view's page holds the categories, and the category number is the item code. It returns 0 if any
// step is missing, including a list of 0.
FrameId GuildAllianceListGetCategory(FrameId list, uint32_t category) {
    const FrameId view = list ? FrameGetChild(list, 0) : 0;
    const FrameId items = view ? CtlViewGetPage(view) : 0;
    return items ? CtlFrameListGetItemFrameId(items, int32_t(category)) : 0;
}

int32_t GuildAllianceCategoryProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return BroadcastingProc<CGuildAllianceCategory>(hdr, msg, out);
}

int32_t GuildAllianceMemberProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return BroadcastingProc<CGuildAllianceMember>(hdr, msg, out);
}

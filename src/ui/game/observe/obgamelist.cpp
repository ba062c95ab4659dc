/*
 * Shows observable games grouped by category, with a card for the selected one. CObGameList holds
 * a view of category items, each a CObGameCategory with a header and its own list of entries.
 * Child codes double as lookup keys: a category item's code is its category number, an entry's
 * code its game key. Games go down as messages from list to category; clicks come up as
 * notifications that each level renumbers for its parent. Select, Remove and SelectDefault keep
 * m_selected, the card and the outer list in step, and the free functions at the end decide
 * category, name, preference and order.
 */
#include "ui/game/observe/obgamelist.h"

#include <algorithm>
#include <string_view>

#include "base/rtl/rtllog.h"
#include "const/constids.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frrect.h"
#include "engine/text/textapi.h"
#include "pref/prapi.h"
#include "ui/controls/uictlbtn.h"
#include "ui/controls/uictlgroupheader.h"
#include "ui/controls/uictlinstance.h"

namespace {

using P = FrameMarginsParams;

constexpr uint32_t CATEGORY_ZERO_TEXT = 2663;
constexpr uint32_t LAST_EVENT_SUBTYPE = 24;
// Size of the type table, for types 0 to 9. Slot 0 is not read, because ObGameGetCategory derives
// the category of type 0 from the subtype.
constexpr uint32_t GAME_TYPES = 10;
// Category of game types 1-9.
constexpr uint32_t s_typeCategory[GAME_TYPES] = {0, 7, 3, 4, 5, 8, 9, 6, 2, 1};

uint32_t MinutesOf(const MissionObserveGame &g) {
    return g.header[1];
}
uint32_t TypeOf(const MissionObserveGame &g) {
    return g.header[2];
}
uint32_t SubTypeOf(const MissionObserveGame &g) {
    return g.header[3];
}

// ------------------------------------------------------------ category
class CObGameCategory : public CUiCtlInstance {
public:
    void OnCreate(const void *msg) override;
    void OnNotify(const FrameMsgNotify *n) override;
    void OnLayout(const FrameMsgSize *size) override;
    void OnMeasure(const FrameMsgMeasure *m) override;

    FrameId Header() const { return FrameGetChild(ThisFrame(), OB_CATEGORY_CHILD_HEADER); }
    FrameId List() const { return FrameGetChild(ThisFrame(), OB_CATEGORY_CHILD_LIST); }
    void SetOpen(bool open);

    // Chooses the preference that remembers whether the group is open.
    uint32_t m_category = OB_CATEGORY_NONE;
};

void CObGameCategory::OnCreate(const void *msg) {
    const uintptr_t param = msg ? *static_cast<const uintptr_t *>(msg) : 0;
    if (!param) {
        LogMsgA(2, "Observe list: category item without create parameter");
        return;
    }
    // The struct is a local of CObGameList::Add, so the category is copied out and the pointer is
    // not kept.
    const auto *p = reinterpret_cast<const ObGameCategoryParam *>(param);
    m_category = p->category;
    const FrameId id = ThisFrame();
    FrameSetMouseFlags(id, 0, FRAME_MOUSE_DEFAULT);
    FrameCreate(id, 0x300, OB_CATEGORY_CHILD_HEADER, UiCtlGroupHeaderProc, reinterpret_cast<uintptr_t>(p->name),
                u"Header");
    const FrameId list = FrameCreate(id, 0x300, OB_CATEGORY_CHILD_LIST, CtlFrameListSelectProc, 0, u"List");
    FrameSetMouseFlags(list, 0, FRAME_MOUSE_DEFAULT);
    CtlFrameListSetSortFunc(list, ObGameCompareByAge);
    const uint32_t pref = ObGameCategoryGetPref(m_category);
    // The stored flag means collapsed: a category opens when its flag is clear or when it has no
    // preference at all.
    const bool open = pref == OB_PREF_NONE || !PrefGetFlag(pref);
    FrameSendMsg(Header(), UI_CTL_GROUP_HEADER_MSG_SET_OPEN, FrameMsgFromValue(open ? 1 : 0), nullptr);
    FrameShow(list, open ? 1 : 0);
}

// Stores the state inverted, as the flag means collapsed, then updates the header and the list.
// Layout and size must be invalidated because OnLayout and OnMeasure count the list only while it
// is shown. Notification 9 tells the outer list the new state.
void CObGameCategory::SetOpen(bool open) {
    const uint32_t pref = ObGameCategoryGetPref(m_category);
    if (pref != OB_PREF_NONE)
        PrefSetFlag(pref, open ? 0 : 1);
    FrameSendMsg(Header(), UI_CTL_GROUP_HEADER_MSG_SET_OPEN, FrameMsgFromValue(open ? 1 : 0), nullptr);
    FrameShow(List(), open ? 1 : 0);
    FrameInvalidateLayout(ThisFrame());
    FrameInvalidateSize(ThisFrame());
    FrameNotifyParent(ThisFrame(), 9, open ? 1 : 0, 0);
}

void CObGameCategory::OnNotify(const FrameMsgNotify *n) {
    if (n->childCode == OB_CATEGORY_CHILD_HEADER) {
        // An open notification carries the wanted state in param1. A name notification with param1
        // 0 goes up as 10, which the outer list answers with message 81 for this category's code.
        if (n->notifyCode == UI_CTL_GROUP_HEADER_NOTIFY_OPEN)
            SetOpen(n->param1 != 0);
        else if (n->notifyCode == UI_CTL_GROUP_HEADER_NOTIFY_NAME && n->param1 == 0)
            FrameNotifyParent(ThisFrame(), 10, 0, 0);
        return;
    }
    if (n->childCode != OB_CATEGORY_CHILD_LIST)
        return;
    if (n->notifyCode == CTL_FRAMELIST_NOTIFY_SELECTED) {
        const FrameId id = ThisFrame();
        FrameNotifyParent(id, 7, 0, 0);
        // The parent may destroy this category while handling 7, so the frame is tested before 11
        // takes the game key up.
        if (FrameIsValid(id))
            FrameNotifyParent(id, 11, n->param1, 0);
    } else if (n->notifyCode == CTL_FRAMELIST_NOTIFY_ITEM && n->param1) {
        // For an item notification param1 is the address of the entry's own message. Its code 8 is
        // the second notice CObGameEntry::OnMouseDown sends, and it is passed on with the same
        // code.
        if (reinterpret_cast<const FrameMsgNotify *>(n->param1)->notifyCode == 8)
            FrameNotifyParent(ThisFrame(), 8, 0, 0);
    }
}

// CONSUME_V takes each placed height out of m, so the header has to be placed before the list,
// which then starts below it.
void CObGameCategory::OnLayout(const FrameMsgSize *size) {
    FrameRect m{0, 0, size->width, size->height};
    FrameMarginsPlaceSized(Header(), P::TOP | P::FILL_H | P::CONSUME_V, &m);
    if (FrameIsShown(List()))
        FrameMarginsPlaceSized(List(), P::TOP | P::FILL_H | P::CONSUME_V, &m);
}

// The height is the sum of the shown children and the width that of the widest: a header of 20
// over a list of 100 gives 120, and 20 once the group is closed.
void CObGameCategory::OnMeasure(const FrameMsgMeasure *m) {
    float h = 0, w = 0;
    for (const FrameId child : {Header(), List()}) {
        if (!child || !FrameIsShown(child))
            continue;
        const FrameSize s = FrameGetPreferredSize(child, m->maxWidth, 0);
        h += s.h;
        w = std::max(w, s.w);
    }
    m->size[0] = w;
    m->size[1] = h;
}

// Appends the keys of this category's entries. The kind filters by whether the list is shown:
// collapsed skips open groups, expanded skips closed ones, and another kind takes both. The vector
// is not cleared, so one vector can gather keys across categories.
void CollectKeys(CObGameCategory *c, const ObKeyCollect *collect) {
    const bool shown = FrameIsShown(c->List()) != 0;
    if ((collect->kind == OB_COLLECT_COLLAPSED && shown) || (collect->kind == OB_COLLECT_EXPANDED && !shown))
        return;
    const FrameId list = c->List();
    for (FrameId e = FrameGetRelation(list, FRAME_RELATION_FIRST_CHILD, 0); e;
         e = FrameGetRelation(list, FRAME_RELATION_NEXT_CHILD, e))
        collect->gameKeys->push_back(uint32_t(FrameGetChildCode(e)));
}

// Handles the messages the outer list sends to one category. The return value is 0 in every case,
// so results travel through out.
int32_t CategoryMessage(CObGameCategory *c, uint32_t msgId, const void *msg, void *out) {
    const FrameId list = c->List();
    switch (msgId) {
    case OB_CATEGORY_MSG_CLEAR_SELECTION:
        CtlFrameListClearSelection(list);
        return 0;
    case OB_CATEGORY_MSG_ADD: {
        const auto *game = static_cast<const MissionObserveGame *>(msg);
        // The key becomes the entry's child code, by which selection, removal and collection find
        // the game later; the record itself is only the create parameter.
        if (game)
            CtlFrameListAddItem(list, 0, int32_t(game->key), ObGameEntryProc, reinterpret_cast<uintptr_t>(game));
        FrameInvalidateSize(c->ThisFrame());
        return 0;
    }
    case OB_CATEGORY_MSG_COLLECT: {
        const auto *collect = static_cast<const ObKeyCollect *>(msg);
        ASSERTMSG(collect && collect->gameKeys, "gameKeys");
        CollectKeys(c, collect);
        return 0;
    }
    case OB_CATEGORY_MSG_IS_EMPTY:
        ASSERTMSG(out, "isEmpty");
        *static_cast<int32_t *>(out) = CtlFrameListIsEmpty(list) ? 1 : 0;
        return 0;
    case OB_CATEGORY_MSG_GET_NAME:
        ASSERTMSG(out, "name");
        FrameSendMsg(c->Header(), UI_CTL_GROUP_HEADER_MSG_GET_NAME, nullptr, out);
        return 0;
    case OB_CATEGORY_MSG_SELECTED: {
        ASSERTMSG(out, "selectedGameKey");
        // 0 reports that nothing is selected, so it cannot serve as a game key.
        int32_t code = 0;
        *static_cast<uint32_t *>(out) = CtlFrameListGetSelection(list, &code) ? uint32_t(code) : 0;
        return 0;
    }
    case OB_CATEGORY_MSG_REMOVE: {
        const int32_t code = FrameMsgValue(msg);
        // CObGameList::Remove asks every category, so a key that is not in this one is a normal
        // case. When an entry does go, the size is invalidated because OnMeasure now gives a
        // smaller height.
        if (CtlFrameListGetItemFrameId(list, code)) {
            FrameSendMsg(list, 72, FrameMsgFromValue(code), nullptr);
            FrameInvalidateSize(c->ThisFrame());
        }
        return 0;
    }
    case OB_CATEGORY_MSG_SELECT_FIRST: {
        // With an empty list first stays 0, nothing is selected and the caller gets key 0.
        FrameId first = 0;
        int32_t code = 0;
        CtlFrameListGetItem(list, CTL_FRAMELIST_FIRST, 0, &first, &code);
        if (first)
            CtlFrameListSelectItem(list, code);
        if (out)
            *static_cast<uint32_t *>(out) = first ? uint32_t(code) : 0;
        return 0;
    }
    default:
        return 0;
    }
}

// ---------------------------------------------------------------- list
class CObGameList : public CUiCtlInstance {
public:
    void OnCreate(const void *msg) override;
    void OnNotify(const FrameMsgNotify *n) override;
    void OnLayout(const FrameMsgSize *size) override;
    void OnMeasure(const FrameMsgMeasure *m) override;

    // This is the page inside the view, not the view itself. List calls must go to the page, while
    // its notifications arrive under the view's child code.
    FrameId Categories() const { return CtlViewGetPage(FrameGetChild(ThisFrame(), OB_LIST_CHILD_VIEW)); }
    FrameId Card() const { return FrameGetChild(ThisFrame(), OB_LIST_CHILD_CARD); }
    void Select(uint32_t category, uint32_t key);
    void Add(const MissionObserveGame *game);
    void Remove(uint32_t key);
    uint32_t SelectDefault();

    // Key of the game in the card, 0 for none. Remove compares against it to know when the card
    // must be emptied.
    uint32_t m_selected = 0;
};

void CObGameList::OnCreate(const void *) {
    const FrameId id = ThisFrame();
    const CtlViewChild page{0, CtlFrameListSelectProc, 0};
    const FrameId view =
        FrameCreate(id, 0x20000, OB_LIST_CHILD_VIEW, UiCtlViewProc, reinterpret_cast<uintptr_t>(&page), u"View");
    FramePushClass(view, UiCtlPanelProc, 0);
    // Categories() is found through the view, so this can only run once the view exists.
    CtlFrameListSetSortFunc(Categories(), ObGameCategoryCompare);
    FrameCreate(id, 0x300, OB_LIST_CHILD_CARD, ObGameCardProc, 0, u"Card");
}

// Makes one game the selection: stores its key, selects its category in the outer list, shows it
// in the card and tells the parent with notification 8. Key 0 takes the same path to clear the
// selection.
void CObGameList::Select(uint32_t category, uint32_t key) {
    m_selected = key;
    if (key)
        CtlFrameListSelectItem(Categories(), int32_t(category));
    else
        CtlFrameListClearSelection(Categories());
    FrameSendMsg(Card(), OB_CARD_MSG_SHOW, FrameMsgFromValue(int32_t(key)), nullptr);
    FrameNotifyParent(ThisFrame(), 8, intptr_t(key), 0);
}

void CObGameList::OnNotify(const FrameMsgNotify *n) {
    if (n->childCode != OB_LIST_CHILD_VIEW || n->notifyCode != CTL_FRAMELIST_NOTIFY_ITEM || !n->param1)
        return;
    // The category's own message is wrapped in the item notification, with its address in param1;
    // its childCode is the category number.
    const auto *item = reinterpret_cast<const FrameMsgNotify *>(n->param1);
    // Codes change on the way up: 8, the entry's second press notice, leaves as 7, and 9, a group
    // opened or closed, leaves as 6 with the new state. 10 and 11 are handled here, 11 with the
    // game key in param1.
    switch (item->notifyCode) {
    case 8:
        FrameNotifyParent(ThisFrame(), 7, 0, 0);
        break;
    case 9:
        FrameNotifyParent(ThisFrame(), 6, item->param1, 0);
        break;
    case 10:
        FrameSendMsg(Categories(), 81, FrameMsgFromValue(item->childCode), nullptr);
        break;
    case 11:
        Select(uint32_t(item->childCode), uint32_t(item->param1));
        break;
    default:
        break;
    }
}

void CObGameList::Add(const MissionObserveGame *game) {
    if (!game)
        return;
    const uint32_t category = ObGameGetCategory(*game);
    FrameId item = CtlFrameListGetItemFrameId(Categories(), int32_t(category));
    if (!item) {
        // The name is taken from the first game that brings the category into being; later games
        // of the same category do not change it.
        const ObGameCategoryParam param{category, ObGameCategoryGetName(category, *game)};
        item = CtlFrameListAddItem(Categories(), 0, int32_t(category), ObGameCategoryProc,
                                   reinterpret_cast<uintptr_t>(&param));
    }
    if (item)
        FrameSendMsg(item, OB_CATEGORY_MSG_ADD, game, nullptr);
}

void CObGameList::Remove(uint32_t key) {
    const FrameId list = Categories();
    for (FrameId c = FrameGetRelation(list, FRAME_RELATION_FIRST_CHILD, 0); c;) {
        // The next item is fetched first because c may be removed below, after which it could no
        // longer be used to step on.
        const FrameId next = FrameGetRelation(list, FRAME_RELATION_NEXT_CHILD, c);
        FrameSendMsg(c, OB_CATEGORY_MSG_REMOVE, FrameMsgFromValue(int32_t(key)), nullptr);
        // Each category is asked, not just the one that held the key, so a category that was
        // already empty goes too.
        int32_t empty = 0;
        FrameSendMsg(c, OB_CATEGORY_MSG_IS_EMPTY, nullptr, &empty);
        if (empty)
            FrameSendMsg(list, 72, FrameMsgFromValue(FrameGetChildCode(c)), nullptr);
        c = next;
    }
    // Removing any other game leaves the selection and the card alone. The parent hears of the
    // loss as notification 8 with key 0, the same form Select uses.
    if (key == m_selected) {
        m_selected = 0;
        CtlFrameListClearSelection(list);
        FrameSendMsg(Card(), OB_CARD_MSG_SHOW, nullptr, nullptr);
        FrameNotifyParent(ThisFrame(), 8, 0, 0);
    }
}

// Asks the first shown category to select its first entry and returns that key, or 0 when no
// category is shown or that one is empty. Unlike Select it sends no notification 8 itself; the
// caller learns the key from the result.
uint32_t CObGameList::SelectDefault() {
    const FrameId list = Categories();
    uint32_t key = 0;
    FrameId first = 0;
    for (FrameId c = FrameGetRelation(list, FRAME_RELATION_FIRST_CHILD, 0); c;
         c = FrameGetRelation(list, FRAME_RELATION_NEXT_CHILD, c)) {
        if (FrameIsShown(c)) {
            first = c;
            break;
        }
    }
    if (first)
        FrameSendMsg(first, OB_CATEGORY_MSG_SELECT_FIRST, nullptr, &key);
    m_selected = key;
    // first is nonzero whenever key is, since only that category can have written the key.
    if (key)
        CtlFrameListSelectItem(list, FrameGetChildCode(first));
    else
        CtlFrameListClearSelection(list);
    FrameSendMsg(Card(), OB_CARD_MSG_SHOW, FrameMsgFromValue(int32_t(key)), nullptr);
    return key;
}

void CObGameList::OnLayout(const FrameMsgSize *size) {
    FrameRect m{0, 0, size->width, size->height};
    const FrameId card = Card();
    const FrameSize cs = FrameGetPreferredSize(card, size->width, 0);
    // The card is shown only when it needs at most half the height: a card 150 high appears in a
    // frame of 300, but not in one of 280, where half is 140.
    if (size->height / 2 < cs.h) {
        FrameShow(card, 0);
    } else {
        FrameShow(card, 1);
        FrameMarginsPlaceSized(card, P::BOTTOM | P::FILL_H | P::CONSUME_V, &m, size->width, cs.h);
    }
    // The view comes last and fills what the card has left in m, which is the whole frame when the
    // card is hidden.
    FrameMarginsPlaceSized(FrameGetChild(ThisFrame(), OB_LIST_CHILD_VIEW), P::FILL_H | P::FILL_V, &m, m.x1 - m.x0,
                           m.y1 - m.y0);
}

// The list has no size of its own and takes all the space offered.
void CObGameList::OnMeasure(const FrameMsgMeasure *m) {
    m->size[0] = m->maxWidth;
    m->size[1] = m->maxHeight;
}

}  // namespace

// For type 0 the subtype decides: 1 to 24 share category 0, and others are offset by
// CATEGORY_MAPPED_TERM and capped at 12. The remaining types use the table, so type 5 gives 8, and
// types from 10 up give OB_CATEGORY_OTHER.
uint32_t ObGameGetCategory(const MissionObserveGame &game) {
    const uint32_t type = TypeOf(game), sub = SubTypeOf(game);
    if (type == 0) {
        if (sub >= 1 && sub <= LAST_EVENT_SUBTYPE)
            return 0;
        const uint32_t sum = sub + CATEGORY_MAPPED_TERM;
        return sum < 12 ? sum : 12;
    }
    return type < GAME_TYPES ? s_typeCategory[type] : OB_CATEGORY_OTHER;
}

// Category 0 has a fixed text, those from CATEGORY_MAPPED_TERM to 12 are named by the game's
// subtype, and the rest by its type. The game must therefore belong to the category passed.
const char16_t *ObGameCategoryGetName(uint32_t category, const MissionObserveGame &game) {
    if (category == 0)
        return TextEncodeId(CATEGORY_ZERO_TEXT);
    if (category >= CATEGORY_MAPPED_TERM && category <= 12) {
        const uint32_t sub = SubTypeOf(game);
        const uint32_t name = ConstObserveGetEventName(sub);
        // A subtype without a name of its own is shown by its number.
        if (name != CONST_TEXT_NONE)
            return TextEncodeId(name);
        return TextEncode(OB_TEXT_EVENT_NUMBER, TEXT_PARAM_NUM1, sub, TEXT_PARAM_NONE);
    }
    const uint32_t type = TypeOf(game);
    // An unknown type is caught before the name lookup, logged and given the other-type text.
    if (type >= GAME_TYPES) {
        LogMsgA(2, "Observe list: game %u has unknown game type %u", game.key, type);
        return TextEncodeId(OB_TEXT_OTHER_TYPE);
    }
    return TextEncodeId(ConstObserveGetCategoryName(type));
}

// Categories 0 to 8 have consecutive flags, so category 3 uses OB_PREF_CATEGORY_FIRST + 3. From 9
// up nothing is remembered, and those groups open when created.
uint32_t ObGameCategoryGetPref(uint32_t category) {
    return category < 9 ? OB_PREF_CATEGORY_FIRST + category : OB_PREF_NONE;
}

void ObGameCardAdvance(uint32_t now, uint32_t *minutes, uint32_t *baseMs) {
    // Unsigned subtraction stays right when the millisecond clock wraps past its maximum between
    // two calls.
    const uint32_t passed = now - *baseMs;
    if (passed < 60000)
        return;
    // Only whole minutes are moved: 150000 ms add 2 minutes and shift the base by 120000, and the
    // other 30000 ms count next time.
    const uint32_t whole = passed / 60000;
    *minutes += whole;
    *baseMs += whole * 60000;
}

// Returns 1 when a belongs after b and 0 otherwise, equal included. Lower category numbers come
// first; names are fetched only when the numbers are equal, and are compared by code unit, not by
// language rules.
int32_t ObGameCategoryCompare(FrameId a, FrameId b) {
    const int32_t ca = FrameGetChildCode(a), cb = FrameGetChildCode(b);
    if (ca != cb)
        return ca > cb ? 1 : 0;
    // The buffers start zeroed, so a name that is not filled in compares as empty.
    char16_t na[128] = {}, nb[128] = {};
    UiCtlGroupHeaderName ra{na, 128}, rb{nb, 128};
    FrameSendMsg(a, OB_CATEGORY_MSG_GET_NAME, nullptr, &ra);
    FrameSendMsg(b, OB_CATEGORY_MSG_GET_NAME, nullptr, &rb);
    return std::u16string_view(na) > std::u16string_view(nb) ? 1 : 0;
}

// Puts the youngest game first: 10 minutes against 3 gives 1, so the older one goes after. The
// entries carry only their key as child code, so the minutes are looked up in the table.
int32_t ObGameCompareByAge(FrameId a, FrameId b) {
    const MissionObserveGame *ga = MissionCliObserveFindGame(uint32_t(FrameGetChildCode(a)));
    const MissionObserveGame *gb = MissionCliObserveFindGame(uint32_t(FrameGetChildCode(b)));
    // Both are read from the table the list was just filled from; a gap is
    // the server replacing it underneath, which sorts as equal.
    if (!ga || !gb)
        return 0;
    return MinutesOf(*ga) > MinutesOf(*gb) ? 1 : 0;
}

int32_t ObGameCategoryProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    // The range test relies on the ids of the category messages lying between these two. A new one
    // needs an id inside the range and a case in CategoryMessage, or it goes to the general
    // instance handling.
    if (hdr->msgId >= OB_CATEGORY_MSG_CLEAR_SELECTION && hdr->msgId <= OB_CATEGORY_MSG_SELECT_FIRST) {
        if (hdr->param && *hdr->param)
            CategoryMessage(UiCtlInstancePtr<CObGameCategory>(hdr), hdr->msgId, msg, out);
        return 0;
    }
    return UiCtlInstanceProc<CObGameCategory>(hdr, msg, out);
}

int32_t ObGameListProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId >= OB_LIST_MSG_ADD && hdr->msgId <= OB_LIST_MSG_SELECT_DEFAULT) {
        // Without an instance the message is still answered with 0, but out stays unwritten, so a
        // caller should set its result variable beforehand.
        if (!hdr->param || !*hdr->param)
            return 0;
        auto *list = UiCtlInstancePtr<CObGameList>(hdr);
        switch (hdr->msgId) {
        case OB_LIST_MSG_ADD:
            list->Add(static_cast<const MissionObserveGame *>(msg));
            break;
        case OB_LIST_MSG_CLEAR:
            FrameSendMsg(list->Categories(), 70, nullptr, nullptr);
            break;
        case OB_LIST_MSG_COLLECT: {
            const auto *collect = static_cast<const ObKeyCollect *>(msg);
            ASSERTMSG(collect && collect->gameKeys, "gameKeys");
            const FrameId cats = list->Categories();
            // All categories append to the same vector; CollectKeys applies the open or closed
            // filter to each one.
            for (FrameId c = FrameGetRelation(cats, FRAME_RELATION_FIRST_CHILD, 0); c;
                 c = FrameGetRelation(cats, FRAME_RELATION_NEXT_CHILD, c))
                FrameSendMsg(c, OB_CATEGORY_MSG_COLLECT, collect, nullptr);
            break;
        }
        case OB_LIST_MSG_REMOVE:
            list->Remove(uint32_t(FrameMsgValue(msg)));
            break;
        case OB_LIST_MSG_SELECT_DEFAULT: {
            const uint32_t key = list->SelectDefault();
            if (out)
                *static_cast<uint32_t *>(out) = key;
            break;
        }
        default:
            break;
        }
        return 0;
    }
    return UiCtlInstanceProc<CObGameList>(hdr, msg, out);
}

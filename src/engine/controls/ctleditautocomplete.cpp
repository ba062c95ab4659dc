/*
 * Layers suggestions over CtlEditProc: a child list frame offers candidate strings that match what
 * is typed. SetCandidates merges a block of strings into the instance's nodes, and CreateList
 * turns those nodes into list items. A text notification runs Update, which creates, filters or
 * destroys the list and fills in a match; arrow keys go to Walk, item events to ListNotify and
 * size messages to Place. Node text is coded, so matching against the typed text reads the items
 * instead. The list comes and goes between messages, so its id is looked up afresh and not kept in
 * the instance.
 */
#include "engine/controls/ctleditautocomplete.h"

#include <algorithm>
#include <string>
#include <vector>

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlstr.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltextselectable.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frrect.h"

namespace {

struct CtlAcNode {
    std::u16string text;  // coded
    uint32_t hash;
    // Equals the instance's generation after each SetCandidates call; a node left with the old
    // value is dropped.
    uint32_t generation;
    // Links the node to its list item, since the item is added under this code.
    int32_t code;
};

struct CtlEditAutoComplete {
    FrameId frameId;
    // Text as of the last Update, without the completed tail, so Walk can put it back.
    std::u16string typed;
    // Only ever rises, so a removed candidate's code is not handed to a later one while its item
    // might still be known by it.
    int32_t nextCode = 0;
    // Few candidates: a list searched by hash, then by text.
    std::vector<CtlAcNode> nodes;
    uint32_t generation = 0;
};

// The extra element leaves room for the terminator, and the final resize cuts the string at the
// first null so that size() counts only real characters.
std::u16string EditText(FrameId id) {
    std::u16string text(CtlEditGetTextLength(id) + 1, u'\0');
    CtlEditGetText(id, text.data(), uint32_t(text.size()));
    text.resize(std::char_traits<char16_t>::length(text.c_str()));
    return text;
}

std::u16string ItemText(FrameId item) {
    TArray<char16_t> text;
    CtlTextSelectableGetText(item, &text);
    // Copies the characters out before the array that holds them is freed.
    std::u16string out(text.Ptr());
    text.Free();
    return out;
}

// Ignores case. The length test comes first, so a candidate shorter than the typed text never
// matches: "Ca" fails for "cat", while "Catalog" passes.
bool Begins(const std::u16string &text, const std::u16string &typed) {
    return text.size() >= typed.size() && StrCmpI(text.c_str(), typed.c_str(), uint32_t(typed.size())) == 0;
}

FrameId List(FrameId id) {
    return FrameGetChild(id, CHILD_CANDIDATE_LIST);
}

// Starts from defaults and sends them to the control itself. The handler below leaves them
// untouched, so a procedure layered on top can overwrite individual fields.
CtlEditAutoCompleteListParams Params(FrameId id) {
    CtlEditAutoCompleteListParams params{CtlTextSelectableProc, CtlViewProc, 0, 0, 0, 0, 100};
    FrameSendMsg(id, CTL_EDIT_AUTOCOMPLETE_MSG_LIST_PARAMS, nullptr, &params);
    return params;
}

void AddItem(FrameId list, const CtlAcNode &node, FrameProc itemProc) {
    CtlFrameListAddItem(list, 0xE001, node.code, itemProc, reinterpret_cast<uintptr_t>(node.text.c_str()));
}

void CreateList(CtlEditAutoComplete *ac) {
    const FrameId id = ac->frameId;
    ASSERTMSG(!List(id), "!FrameGetChild(m_frameId, CHILD_CANDIDATE_LIST)");
    const CtlEditAutoCompleteListParams params = Params(id);
    // Asking for the parameters runs message handlers, which may have destroyed the control.
    if (!FrameIsValid(id))
        return;
    // Lives only until this function returns, so the list procedure has to read it while being
    // created.
    const CtlViewChild page{0, CtlFrameListSelectProc, 0};
    const FrameId list =
        FrameCreate(id, 0x20128, CHILD_CANDIDATE_LIST, params.listProc, reinterpret_cast<uintptr_t>(&page), nullptr);
    if (!FrameIsValid(list))
        return;
    FrameSetLayer(list, -1);
    for (const CtlAcNode &node : ac->nodes)
        AddItem(list, node, params.itemProc);
    CtlFrameListSetSortFunc(list, CtlTextSelectableCompare);
}

void DestroyList(FrameId id) {
    if (const FrameId list = List(id))
        FrameDestroy(list);
}

// Steps through hidden items as well as shown ones, because going from "ca" back to "c" must bring
// "Cow" back.
void ShowMatching(FrameId list, const std::u16string &typed) {
    for (FrameId item = 0;;) {
        int32_t code = 0;
        FrameId next = 0;
        CtlFrameListGetItem(list, item ? CTL_FRAMELIST_AFTER : CTL_FRAMELIST_FIRST,
                            item ? FrameGetChildCode(item) : 0, &next, &code);
        if (!next)
            return;
        const std::u16string text = ItemText(next);
        // Empty text means there is nothing to match yet; ListNotify sets the visibility once the
        // item reports its text as decoded.
        if (!text.empty())
            CtlFrameListShowItem(list, code, Begins(text, typed) ? 1 : 0);
        item = next;
    }
}

void Update(CtlEditAutoComplete *ac, uint32_t styles) {
    const FrameId id = ac->frameId;
    const std::u16string typed = EditText(id);
    if (typed.empty() && !(styles & CTL_EDIT_AUTOCOMPLETE_STYLE_SHOW_ALWAYS)) {
        DestroyList(id);
    } else if (FrameHasFocus(id)) {
        if (const FrameId list = List(id))
            ShowMatching(list, typed);
        else
            CreateList(ac);
    }
    if (!FrameIsValid(id))
        return;
    if (const FrameId list = List(id)) {
        // Completes only when the text has grown, otherwise Backspace would be undone at once.
        // Going from "c" to "ca" with "Cat" shown first puts "Cat" in the edit and passes 3 and 2
        // as the selection ends, leaving the added "t" selected.
        if (typed.size() > ac->typed.size()) {
            FrameId first = 0;
            int32_t code = 0;
            CtlFrameListGetShownItem(list, CTL_FRAMELIST_FIRST, 0, &first, &code);
            if (first) {
                const std::u16string text = ItemText(first);
                if (text.size() >= typed.size()) {
                    CtlEditSetText(id, text.c_str());
                    CtlEditSetSelection(id, uint32_t(text.size()), uint32_t(typed.size()));
                }
            }
        } else {
            CtlFrameListClearSelection(list);
        }
    }
    // Stores what was read on entry, "ca" in that example and not the completed "Cat", so the next
    // growth test compares typed lengths.
    ac->typed = typed;
}

// Merges instead of rebuilding, so candidates present in both sets keep their nodes, codes and
// list items. A null set or block skips the first loop, and the second then removes every node.
void SetCandidates(CtlEditAutoComplete *ac, const CtlEditAutoCompleteCandidates *set) {
    const FrameId id = ac->frameId;
    // Two alternating marks are enough, because all surviving nodes carry the current one: 0
    // becomes 0xFFFFFFFF, then 0 again.
    const uint32_t g = ~ac->generation;
    const FrameId list = List(id);
    // Needed only when items are added now; without a list, CreateList adds all nodes later.
    const FrameProc itemProc = list ? Params(id).itemProc : nullptr;
    const char16_t *p = set ? set->block : nullptr;
    const char16_t *end = p ? p + set->length : nullptr;
    while (p && p < end) {
        // A string without its terminator inside the block ends it.
        const char16_t *stop = std::find(p, end, u'\0');
        const std::u16string text(p, stop);
        p = stop + 1;
        if (text.empty())
            continue;
        const uint32_t hash = StrHashI(text.c_str());
        auto it = std::find_if(ac->nodes.begin(), ac->nodes.end(), [&](const CtlAcNode &n) {
            // The hash rejects most nodes cheaply and the comparison settles collisions. Both
            // ignore case, so "CAT" after "Cat" only renews the first node, which keeps its
            // spelling.
            return n.hash == hash && StrCmpI(n.text.c_str(), text.c_str()) == 0;
        });
        if (it != ac->nodes.end()) {
            it->generation = g;
            continue;
        }
        ac->nodes.push_back({text, hash, g, ac->nextCode++});
        if (list)
            AddItem(list, ac->nodes.back(), itemProc);
    }
    for (auto it = ac->nodes.begin(); it != ac->nodes.end();) {
        if (it->generation != g) {
            // The list is told the code before the erase, while the node still exists.
            if (list && FrameIsValid(list))
                CtlSendMsg72Arg(list, uintptr_t(uint32_t(it->code)));
            it = ac->nodes.erase(it);
        } else {
            ++it;
        }
    }
    ac->generation = g;
}

void Walk(CtlEditAutoComplete *ac, bool down) {
    const FrameId id = ac->frameId;
    const FrameId list = List(id);
    if (!list)
        return;
    FrameId item = 0;
    int32_t code = 0;
    int32_t selected = 0;
    if (CtlFrameListGetSelection(list, &selected)) {
        CtlFrameListGetShownItem(list, down ? CTL_FRAMELIST_AFTER : CTL_FRAMELIST_BEFORE, selected, &item, &code);
        // Stepping past either end leaves the list and restores the typed text; the next arrow key
        // then enters again from the first or last shown item.
        if (!item) {
            CtlFrameListClearSelection(list);
            CtlEditSetText(id, ac->typed.c_str());
            return;
        }
    } else {
        CtlFrameListGetShownItem(list, down ? CTL_FRAMELIST_FIRST : CTL_FRAMELIST_LAST, 0, &item, &code);
    }
    if (!item)
        return;
    CtlFrameListSelectItem(list, code);
    CtlEditSetText(id, ItemText(item).c_str());
    // Setting the text can run handlers that destroy the control or its list, so both are checked
    // before scrolling.
    if (!FrameIsValid(id) || !FrameIsValid(list))
        return;
    const FrameRect rect = CtlFrameListGetItemRect(list, code);
    if (FrameRectIsValid(rect))
        CtlViewScrollToRect(list, rect);
}

void ListNotify(CtlEditAutoComplete *ac, const FrameMsgNotify *n) {
    const FrameId id = ac->frameId;
    if (n->childCode != CHILD_CANDIDATE_LIST || n->notifyCode != CTL_FRAMELIST_NOTIFY_ITEM || !n->param1)
        return;
    // The list wraps an item's own notification in param1, so the item's code and id come from
    // this inner record and the list's id from the outer one.
    const auto *item = reinterpret_cast<const FrameMsgNotify *>(n->param1);
    const FrameId list = n->childId;
    if (item->notifyCode == CTL_TEXTSEL_NOTIFY_DECODED && item->param1 == 0) {
        const std::u16string typed = EditText(id);
        CtlSendMsg81Arg(list, uintptr_t(uint32_t(item->childCode)));
        // Applies the filter per item as its text arrives, which covers items that ShowMatching
        // skipped or that CreateList has just added.
        CtlFrameListShowItem(list, item->childCode, Begins(ItemText(item->childId), typed) ? 1 : 0);
    } else if (item->notifyCode == CTL_TEXTSEL_NOTIFY_CLICK) {
        // Read first, because the item goes away with the list.
        const std::u16string text = ItemText(item->childId);
        CtlEditSetText(id, text.c_str());
        CtlEditSetSelection(id, uint32_t(text.size()), 0);
        DestroyList(id);
    }
}

void Place(FrameId id) {
    const FrameId list = List(id);
    if (!list)
        return;
    const CtlEditAutoCompleteListParams params = Params(id);
    const FrameRect frame = FrameGetFrameRect(id), client = FrameGetClientRect(id);
    // The list is a child of the edit, so the frame's corner is converted to client coordinates.
    const FramePoint p{frame.x0 - client.x0, frame.y0 - client.y0};
    const float editW = frame.x1 - frame.x0, editH = frame.y1 - frame.y0;
    const float width = std::max(0.0f, editW - params.leftOffset + params.widthExtension);
    const FrameSize pref = FrameGetPreferredSize(list, width, params.maxHeight);
    // Here y grows upward and is the list's lower edge. With p.y 0, offsetBelow 0 and a height of
    // 80, y is -80; if client.y0 is 50, the edge lands at -30, below the screen, and the list
    // moves above the edit.
    float y = p.y + params.offsetBelow - pref.h;
    // Off the bottom of the screen: the list opens upward.
    if (client.y0 + y < 0)
        y = p.y + editH + params.gapAbove;
    FrameSetRect(list, {p.x + params.leftOffset, y}, {width, pref.h});
}

}  // namespace

int32_t CtlEditAutoCompleteProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        *static_cast<const FrameMsgGetBaseClass *>(msg)->baseProc = CtlEditProc;
        return 0;
    case FRAME_MSG_CREATE:
        CtlInstanceCreate<CtlEditAutoComplete>(hdr)->frameId = id;
        return FrameDefProc(hdr, msg, out);
    case FRAME_MSG_DESTROY:
        if (auto *ac = reinterpret_cast<CtlEditAutoComplete *>(*hdr->param))
            CtlInstanceFree(hdr, ac);
        return FrameDefProc(hdr, msg, out);
    default:
        break;
    }
    // Until the instance exists there is no state to work on, so messages go straight to the base.
    if (!hdr->param || !*hdr->param)
        return FrameDefProc(hdr, msg, out);
    CtlEditAutoComplete *ac = CtlInstanceGet<CtlEditAutoComplete>(hdr);
    switch (hdr->msgId) {
    case FRAME_MSG_KEY_DOWN: {
        const uint32_t key = static_cast<const FrameMsgKey *>(msg)->code;
        if (key == CTL_KEY_DOWN || key == CTL_KEY_UP) {
            Walk(ac, key == CTL_KEY_DOWN);
            // The arrow keys are consumed even when no list is open, so the base edit never sees
            // them.
            return 1;
        }
        break;
    }
    case FRAME_MSG_FOCUS: {
        const int32_t result = FrameDefProc(hdr, msg, out);
        // The base handler runs first and may destroy the control, in which case ac is gone too.
        if (!FrameIsValid(id))
            return result;
        if (FrameMsgValue(msg) == 1) {
            if ((hdr->styles & CTL_EDIT_AUTOCOMPLETE_STYLE_SHOW_ALWAYS) && !List(id))
                CreateList(ac);
        } else {
            DestroyList(id);
        }
        return result;
    }
    case FRAME_MSG_CHILD_NOTIFY:
        if (static_cast<const FrameMsgNotify *>(msg)->childCode == CHILD_CANDIDATE_LIST) {
            ListNotify(ac, static_cast<const FrameMsgNotify *>(msg));
            return 0;
        }
        break;
    case FRAME_MSG_NOTIFY: {
        const auto *n = static_cast<const FrameMsgNotify *>(msg);
        // Accepts only the control's own text change; other notifications continue to the base.
        if (n->childId == id && n->notifyCode == CTL_EDIT_NOTIFY_TEXT) {
            Update(ac, hdr->styles);
            return 0;
        }
        break;
    }
    case FRAME_MSG_SIZE: {
        const int32_t result = FrameDefProc(hdr, msg, out);
        if (FrameIsValid(id))
            Place(id);
        return result;
    }
    case CTL_EDIT_AUTOCOMPLETE_MSG_SET_CANDIDATES:
        SetCandidates(ac, static_cast<const CtlEditAutoCompleteCandidates *>(msg));
        return 0;
    case CTL_EDIT_AUTOCOMPLETE_MSG_LIST_PARAMS:
        return 0;  // the defaults stand
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

// The length counts char16_t units, terminators included: "Cat" and "Cow", each terminated, make
// 8. The strings are copied into nodes, so the block need not outlive the handling of the message.
void CtlEditAutoCompleteSetCandidates(FrameId frameId, const char16_t *block, uint32_t length) {
    const CtlEditAutoCompleteCandidates set{block, 0, length};
    FrameSendMsg(frameId, CTL_EDIT_AUTOCOMPLETE_MSG_SET_CANDIDATES, &set, nullptr);
}

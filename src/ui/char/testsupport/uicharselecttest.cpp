/*
 * Mirrors a selector's card list by listening in on the messages sent to it. The watcher is pushed
 * as a class on the frame, notes the names it needs and passes each message on, so the selector
 * still handles it. Cards and selection are state of the whole file, so the mirror describes one
 * selector at a time.
 */
#include "ui/char/testsupport/uicharselecttest.h"

#include <vector>

#include "engine/frame/frapi.h"
#include "ui/char/uicharselect.h"

namespace {

std::vector<std::u16string> s_cards;
std::u16string s_selected;

int32_t WatchProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case 70: {
        const auto *slot = static_cast<const CharSelectSlotParam *>(msg);
        // An add without an entry or a model still takes a place, as an empty string, so that
        // later indexes match.
        s_cards.push_back(slot->entry && slot->model ? slot->entry->info.name : u"");
        break;
    }
    case 71:
        s_cards.clear();
        s_selected.clear();
        break;
    case 72:
        s_selected = msg ? static_cast<const char16_t *>(msg) : u"";
        break;
    case 74:
        // The name is blanked, not erased, so the cards behind it keep their index: removing B
        // from A, B, C prints A||C.
        for (std::u16string &c : s_cards)
            if (!c.empty() && c == static_cast<const char16_t *>(msg))
                c.clear();
        break;
    case 75: {
        const auto *r = static_cast<const CharSelectRename *>(msg);
        for (std::u16string &c : s_cards)
            if (!c.empty() && c == r->oldName)
                c = r->newName;
        if (s_selected == r->oldName)
            s_selected = r->newName;
        break;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

}  // namespace

void CharSelectTestWatchSelector(FrameId selector) {
    if (FrameHasClass(selector, WatchProc))
        return;
    s_cards.clear();
    s_selected.clear();
    FramePushClass(selector, WatchProc, 0);
}

std::string CharSelectTestCards() {
    std::string out;
    int32_t selected = -1;
    for (size_t i = 0; i < s_cards.size(); ++i) {
        if (i)
            out += '|';
        for (char16_t c : s_cards[i])
            out += char(c);
        if (!s_selected.empty() && s_cards[i] == s_selected)
            selected = int32_t(i);
    }
    return out + " @" + std::to_string(selected);
}

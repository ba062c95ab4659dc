/*
 * Keeps a list of cards, each a name with a stage model, and a selected index for one frame. The
 * record is allocated on create, hangs on the frame's param slot and is deleted on destroy.
 * Numbered messages add, drop, select, remove and rename cards, and those that look a card up do
 * so by name.
 */
#include "ui/char/uitemp_select.h"

#include <string>
#include <vector>

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlstr.h"
#include "engine/controls/ctldef.h"
#include "engine/frame/frapi.h"
#include "main/neighbours/nbrecord.h"
#include "ui/char/uicharselect.h"
#include "ui/char/uicharstage.h"

namespace {

// A card owns one reference to its model while the pointer is set. An empty name marks an empty or
// removed card, which the name lookups skip.
struct SelectorCard {
    std::u16string name;
    CharStageModel *model;
};
struct Selector {
    std::vector<SelectorCard> cards;
    int32_t selected = -1;
};

// Empties the card but leaves it in the list, so the indices of the other cards do not shift.
// Nulling the pointer keeps a second call from releasing the model twice.
void DropCard(SelectorCard *card) {
    if (card->model)
        card->model->DecRef();
    card->model = nullptr;
    card->name.clear();
}

}  // namespace

int32_t UiCharSelectorProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (!hdr->param)
        return FrameDefProc(hdr, msg, out);
    if (hdr->msgId == FRAME_MSG_CREATE) {
        ASSERTMSG(!*hdr->param, "!*hdr.param");
        *hdr->param = reinterpret_cast<uintptr_t>(new Selector);
        return FrameDefProc(hdr, msg, out);
    }
    auto *s = reinterpret_cast<Selector *>(*hdr->param);
    if (!s)
        return FrameDefProc(hdr, msg, out);
    switch (hdr->msgId) {
    case FRAME_MSG_DESTROY:
        for (SelectorCard &c : s->cards)
            DropCard(&c);
        delete s;
        *hdr->param = 0;
        break;
    case 70: {
        const auto *slot = static_cast<const CharSelectSlotParam *>(msg);
        SelectorCard card{u"", nullptr};
        // Without both an entry and a model the card stays empty, but it is still added and takes
        // up an index.
        if (slot->entry && slot->model) {
            card.name = slot->entry->info.name;
            card.model = slot->model;
            card.model->IncRef();
        }
        s->cards.push_back(card);
        return 1;
    }
    case 71:
        for (SelectorCard &c : s->cards)
            DropCard(&c);
        s->cards.clear();
        s->selected = -1;
        return 1;
    case 72: {
        const auto *name = static_cast<const char16_t *>(msg);
        s->selected = -1;
        // The loop does not stop at a match, so the last of several equal names wins. A null or
        // unknown name leaves -1.
        for (size_t i = 0; name && i < s->cards.size(); ++i)
            if (!s->cards[i].name.empty() && s->cards[i].name == name)
                s->selected = int32_t(i);
        return 1;
    }
    case 73:
        if (out)
            *static_cast<int32_t *>(out) = s->selected;
        return 1;
    case 74:
        for (SelectorCard &c : s->cards)
            if (!c.name.empty() && c.name == static_cast<const char16_t *>(msg))
                DropCard(&c);
        return 1;
    case 75: {
        const auto *r = static_cast<const CharSelectRename *>(msg);
        for (SelectorCard &c : s->cards)
            if (!c.name.empty() && c.name == r->oldName)
                c.name = r->newName;
        return 1;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}


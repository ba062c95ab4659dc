// Minimal frames for the select page's neighbours that are written
// elsewhere at the same time: the info panel, the selector with its cards,
// the delete and rename dialogs and the kind page's header art. Each
// records what the page asks of it.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"
#include "net/cli/gctrans.h"
#include "ui/neighbours/uinbctl.h"

// Selector: 70 add a card {CharSelectSlotParam}, 71 drop every card, 72
// select by name (null: none), 73 out the selected index, 74 remove the
// card of a name, 75 rename a card {CharSelectRename}. It raises 7 with a
// CharSelectorChoice.
int32_t UiCharSelectorProc(const FrameMsgHdr *hdr, const void *msg, void *out);
struct CharSelectorChoice {
    const char16_t *name;  // null: an empty slot
    uint32_t activate;     // a double click
    int32_t index;
};


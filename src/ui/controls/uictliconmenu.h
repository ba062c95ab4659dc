// Icon menus: a frame that is only its drop menu, whose button and entries
// are icon toggles. The toggles of a class draw their parts from three art
// image lists (box backgrounds, icons, the hover highlight) the class makes
// once; the owner frame keeps a record that fills the list when it opens
// and takes the chosen entry.
#pragma once
#include <cstdint>

#include "engine/controls/ctldef.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frimglist.h"
#include "engine/frame/frmsg.h"
#include "ui/controls/uictldropmenu.h"

// ------------------------------------------------------------ icon toggle

// The lists an image function names.
inline constexpr uint32_t UI_CTL_ICON_LIST_BACKGROUND = 0;
inline constexpr uint32_t UI_CTL_ICON_LIST_ICONS = 1;
inline constexpr uint32_t UI_CTL_ICON_LIST_HIGHLIGHT = 2;
inline constexpr uint32_t UI_CTL_ICON_LISTS = 3;
// The side an icon toggle measures.
inline constexpr float UI_CTL_ICON_SIDE = 23;

// Cells of 24 x 24 cut from an art file of artDims.
struct UiCtlIconArt {
    uint32_t art;
    Coord2u artDims;
    uint32_t count;
};

// The image a toggle part draws for an icon (the create param's value) in
// the toggle's enabled state: which list and which image; false when the
// part draws nothing.
using UiCtlIconImageFunc = bool (*)(int32_t part, uint32_t icon, bool enabled, uint32_t *list, uint32_t *image);

struct UiCtlIconToggleClass {
    UiCtlIconArt background;
    UiCtlIconArt icons;
    uint32_t highlightArt;  // one 32 x 32 image
    UiCtlIconImageFunc image;
    HFrameImageList *lists;  // UI_CTL_ICON_LISTS of the class's own
};

// The procedure of an icon toggle class: the class's own procedure passes
// its description.
int32_t UiCtlIconToggleProc(const UiCtlIconToggleClass &cls, const FrameMsgHdr *hdr, const void *msg, void *out);

// ------------------------------------------------------------ owner

inline constexpr uint32_t UI_CTL_ICON_MENU_STYLE = 0x280;
inline constexpr int32_t UI_CTL_ICON_MENU_CHILD = 0;

// The owner's drop menu.
inline FrameId UiCtlIconMenuGet(FrameId owner) {
    return FrameGetChild(owner, UI_CTL_ICON_MENU_CHILD);
}

// The part of an owner's procedure its menu makes alike. The owner's record
// T is made from the frame's id at create (T::Created(), when T has it,
// runs once the menu is there) and freed at destroy; the menu's opening
// reaches T::Fill(FrameId menu), its choice T::Chosen(uint32_t data). True
// when the message is answered, with *result the procedure's result; other
// messages are the owner's (after destroy, with no record to find).
template <class T>
bool UiCtlIconMenuTake(const FrameMsgHdr *hdr, const void *msg, const UiCtlDropMenuCreate &button, int32_t *result) {
    const FrameId id = hdr->frameId;
    *result = 0;
    if (hdr->msgId == FRAME_MSG_CREATE) {
        T *record = CtlInstanceCreate<T>(hdr, id);
        FrameCreate(id, UI_CTL_ICON_MENU_STYLE, UI_CTL_ICON_MENU_CHILD, UiCtlDropMenuProc,
                    reinterpret_cast<uintptr_t>(&button), nullptr);
        if constexpr (requires { record->Created(); })
            record->Created();
        return true;
    }
    if (hdr->msgId == FRAME_MSG_DESTROY) {
        CtlInstanceRelease<T>(hdr);
        return false;
    }
    T *record = CtlInstanceFind<T>(hdr);
    if (!record)
        return false;
    if (hdr->msgId == FRAME_MSG_MEASURE)
        return UiCtlDropMenuMeasureOwner(UiCtlIconMenuGet(id), msg);
    if (hdr->msgId != FRAME_MSG_CHILD_NOTIFY)
        return false;
    const auto *n = static_cast<const FrameMsgNotify *>(msg);
    if (n->childCode != UI_CTL_ICON_MENU_CHILD)
        return false;
    if (n->notifyCode == UI_CTL_DROP_MENU_NOTIFY_OPENED)
        record->Fill(n->childId);
    else if (n->notifyCode == UI_CTL_DROP_MENU_NOTIFY_CHOSEN)
        record->Chosen(uint32_t(n->param1));
    return true;
}

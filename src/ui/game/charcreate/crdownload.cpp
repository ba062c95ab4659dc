/*
 * Shows a caption and a row of icons for equipment slots, and slides the icons as entries come and
 * go. CrDownloadListProc turns messages into calls on the list kept with the frame; Add and Remove
 * change the entries and let Relayout set new targets, and the render message then carries each
 * icon there. The icon of an equipment slot is the child with code equipSlot + 1, which ties
 * entries to frames without stored handles. The icon images are one list shared by all frames of
 * the class, alive between class init and class shutdown.
 */
#include "ui/game/charcreate/crdownload.h"

#include <algorithm>
#include <vector>

#include "engine/controls/ctldef.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frimglist.h"
#include "engine/frame/frrect.h"
#include "engine/gr/grmaterial.h"
#include "engine/text/textapi.h"
#include "ui/uiservices.h"

namespace {

constexpr uint32_t SLOTS = 9;
// Image index by equipment slot. The value 8 is CR_DOWNLOAD_NO_ICON, one past the last of the 8
// cells of 32 x 32 in the 128 x 64 art, so slots 0 and 1 never get an entry.
constexpr uint32_t s_downloadIcon[SLOTS] = {8, 8, 2, 3, 4, 5, 6, 2, 2};
constexpr uint32_t STYLE_TEXT = 0x22000;
constexpr uint32_t STYLE_ICON = 0x300;
constexpr float FADE_SECONDS = 0.5f;
constexpr Coord2u ICON_DIMS{32, 32};
constexpr Coord2u ART_DIMS{128, 64};
constexpr uint32_t ICONS = 8;

// An icon on its way between two x positions; t is the part of the way done, from 0 to 1.
struct Entry {
    uint32_t equipSlot;
    float from;
    float to;
    float t;
};

struct CrDownloadList {
    float size[2] = {};
    FrameId frameId = 0;
    std::vector<Entry> entries;
};

HFrameImageList s_icons;

CrDownloadList *List(const FrameMsgHdr *hdr) {
    return CtlInstanceGet<CrDownloadList>(hdr);
}

FrameId Text(const CrDownloadList *list) {
    return FrameGetChild(list->frameId, CR_DOWNLOAD_CHILD_TEXT);
}

FrameId Icon(const CrDownloadList *list, uint32_t equipSlot) {
    return FrameGetChild(list->frameId, int32_t(equipSlot) + 1);
}

float TextWidth(const CrDownloadList *list) {
    return FrameGetPreferredSize(Text(list), 0, 0).w;
}

void PlaceIcon(const CrDownloadList *list, const Entry &e) {
    if (const FrameId icon = Icon(list, e.equipSlot))
        FrameSetRect(icon, {e.from + e.t * (e.to - e.from), 0}, {CR_DOWNLOAD_ICON_SIDE, CR_DOWNLOAD_ICON_SIDE});
}

// Gives the entries places in their order. The present position must be taken before t is cleared,
// or the icon would jump: halfway from 92 to 64 it restarts at 78. With a caption 60 wide the
// targets are 64, 92, 120.
void Relayout(CrDownloadList *list) {
    float x = TextWidth(list) + CR_DOWNLOAD_TEXT_GAP;
    for (Entry &e : list->entries) {
        e.from += e.t * (e.to - e.from);  // where it is now
        e.to = x;
        e.t = 0;
        x += CR_DOWNLOAD_ICON_PITCH;
    }
}

void Create(const FrameMsgHdr *hdr) {
    CrDownloadList *list = CtlInstanceCreate<CrDownloadList>(hdr);
    list->frameId = hdr->frameId;
    const FrameId text = FrameCreate(hdr->frameId, STYLE_TEXT, CR_DOWNLOAD_CHILD_TEXT, CtlTextProc,
                                     reinterpret_cast<uintptr_t>(TextEncodeId(CR_DOWNLOAD_TEXT)), u"Text");
    // The caption stays invisible until the first entry fades it in.
    FrameSetOpacity(text, 0);
    FrameRegisterMsg(hdr->frameId, FRAME_MSG_RENDER_BEGIN);
}

void Size(CrDownloadList *list, const FrameMsgSize *size) {
    list->size[0] = size->width;
    list->size[1] = size->height;
    FrameSetRect(Text(list), {0, 0}, {TextWidth(list), size->height});
}

void Add(CrDownloadList *list, uint32_t equipSlot) {
    if (equipSlot >= SLOTS || s_downloadIcon[equipSlot] == CR_DOWNLOAD_NO_ICON)
        return;
    if (std::any_of(list->entries.begin(), list->entries.end(),
                    [equipSlot](const Entry &e) { return e.equipSlot == equipSlot; }))
        return;
    if (list->entries.empty())
        FrameFade(Text(list), 0, 1, FADE_SECONDS, 0);
    list->entries.push_back({equipSlot, 0, 0, 0});
    // An icon removed a moment ago may still be fading out under the same child code; it must go
    // before a new one takes the code.
    if (const FrameId old = Icon(list, equipSlot))
        FrameDestroy(old);
    CtlImgRecord record{};
    record.naturalSize = {CR_DOWNLOAD_ICON_SIDE, CR_DOWNLOAD_ICON_SIDE};
    if (s_icons)
        record.material = FrameImageListGetMaterial(s_icons, s_downloadIcon[equipSlot], &record.texExtent,
                                                    &record.texOrigin);
    const FrameId icon = FrameCreate(list->frameId, STYLE_ICON, int32_t(equipSlot) + 1, CtlImgProc,
                                     reinterpret_cast<uintptr_t>(&record), u"Icon");
    if (record.material)
        GrMaterialClose(record.material);
    FrameFade(icon, 0, 1, FADE_SECONDS, FRAME_FADE_FROM_SOURCE);
    Relayout(list);
    // A new entry starts where it belongs.
    Entry &added = list->entries.back();
    added.from = added.to;
    added.t = 1;
    PlaceIcon(list, added);
}

void Remove(CrDownloadList *list, uint32_t equipSlot) {
    const auto it = std::find_if(list->entries.begin(), list->entries.end(),
                                 [equipSlot](const Entry &e) { return e.equipSlot == equipSlot; });
    if (it == list->entries.end())
        return;
    // The fade destroys the frame at its end, while the entry goes at once, so the others can
    // close the gap meanwhile.
    if (const FrameId icon = Icon(list, equipSlot))
        FrameFade(icon, 1, 0, FADE_SECONDS, FRAME_FADE_DESTROY);
    list->entries.erase(it);
    Relayout(list);
    if (list->entries.empty())
        FrameFade(Text(list), 1, 0, FADE_SECONDS, 0);
}

void RenderBegin(CrDownloadList *list, float seconds) {
    for (Entry &e : list->entries) {
        // t grows by the seconds passed, so a move takes one second at any frame rate; the cap
        // keeps icons from running past their target.
        e.t = std::min(1.0f, e.t + seconds);
        PlaceIcon(list, e);
    }
}

}  // namespace

uint32_t CrDownloadIcon(uint32_t equipSlot) {
    return equipSlot < SLOTS ? s_downloadIcon[equipSlot] : CR_DOWNLOAD_NO_ICON;
}

int32_t CrDownloadListProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT: {
        char16_t path[3];
        s_icons = FrameImageListCreate(GR_FORMAT_ARGB8888, 0, 0, ICON_DIMS, ART_DIMS,
                                       UiArtPath(CR_DOWNLOAD_ART, path), ICONS);
        return 0;
    }
    case FRAME_MSG_CLASS_SHUTDOWN:
        if (s_icons)
            FrameImageListClose(s_icons);
        s_icons = nullptr;
        return 0;
    case FRAME_MSG_CREATE:
        Create(hdr);
        return 0;
    case FRAME_MSG_DESTROY:
        if (hdr->param && *hdr->param)
            CtlInstanceFree(hdr, List(hdr));
        break;
    case FRAME_MSG_SIZE:
        Size(List(hdr), static_cast<const FrameMsgSize *>(msg));
        return 0;
    case FRAME_MSG_RENDER_BEGIN:
        RenderBegin(List(hdr), static_cast<const FrameMsgRenderBegin *>(msg)->seconds);
        return 0;
    case CR_DOWNLOAD_MSG_ADD:
        Add(List(hdr), uint32_t(CtlMsgArg(msg)));
        return 0;
    case CR_DOWNLOAD_MSG_REMOVE:
        Remove(List(hdr), uint32_t(CtlMsgArg(msg)));
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

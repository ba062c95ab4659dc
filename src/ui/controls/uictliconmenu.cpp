/*
 * Implements icon toggle classes over UiCtlToggleProc, driven by the description the caller passes
 * in. Class init fills the description's three image lists, draw requests pick an image from them
 * through its image function, and class shutdown closes them. Init asserts that the lists are
 * empty, so two classes can't share one array.
 */
#include "ui/controls/uictliconmenu.h"

#include "base/os/exe/errdump/ederror.h"
#include "engine/frame/frcontent.h"
#include "ui/uiservices.h"

namespace {

constexpr GrFormat ICON_FORMAT = 19;
constexpr uint32_t ICON_OP = 7;
constexpr uint32_t ICON_FLAGS = 18;
constexpr Coord2u ICON_CELL = {24, 24};
constexpr GrFormat HIGHLIGHT_FORMAT = 21;
constexpr uint32_t HIGHLIGHT_OP = 14;
constexpr uint32_t HIGHLIGHT_FLAGS = 0x100000;
constexpr Coord2u HIGHLIGHT_CELL = {32, 32};

HFrameImageList Cells(const UiCtlIconArt &art) {
    return UiArtImageList(ICON_FORMAT, ICON_OP, ICON_FLAGS, ICON_CELL, art.artDims, art.art, art.count);
}

}  // namespace

int32_t UiCtlIconToggleProc(const UiCtlIconToggleClass &cls, const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    HFrameImageList *lists = cls.lists;
    switch (hdr->msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        *static_cast<const FrameMsgGetBaseClass *>(msg)->baseProc = UiCtlToggleProc;
        return 0;
    case FRAME_MSG_CLASS_INIT:
        ASSERTMSG(!lists[UI_CTL_ICON_LIST_BACKGROUND] && !lists[UI_CTL_ICON_LIST_ICONS] &&
                      !lists[UI_CTL_ICON_LIST_HIGHLIGHT],
                  "!lists");
        lists[UI_CTL_ICON_LIST_BACKGROUND] = Cells(cls.background);
        lists[UI_CTL_ICON_LIST_ICONS] = Cells(cls.icons);
        // The cell size is also given as the art size, since the file holds a single image.
        lists[UI_CTL_ICON_LIST_HIGHLIGHT] = UiArtImageList(HIGHLIGHT_FORMAT, HIGHLIGHT_OP, HIGHLIGHT_FLAGS,
                                                           HIGHLIGHT_CELL, HIGHLIGHT_CELL, cls.highlightArt, 1);
        return 0;
    case FRAME_MSG_CLASS_SHUTDOWN:
        for (uint32_t i = 0; i < UI_CTL_ICON_LISTS; ++i)
            UiImageListClose(&lists[i]);
        return 0;
    case FRAME_MSG_DRAW_RECT: {
        const auto *req = static_cast<const FrameMsgDrawRect *>(msg);
        // An image function that returns false, a list index out of range or a list that is null
        // draws nothing. The request counts as answered even then, so the toggle base never draws
        // a part of its own.
        uint32_t which = 0, image = 0;
        if (cls.image(req->kind, uint32_t(req->param), FrameIsEnabled(id) != 0, &which, &image) &&
            which < UI_CTL_ICON_LISTS && lists[which])
            FrameContentAddImage(id, &req->rect, lists[which], image, uint32_t(req->layer),
                                 reinterpret_cast<HGrModel *>(req->model));
        return 0;
    }
    case FRAME_MSG_MEASURE: {
        const auto *m = static_cast<const FrameMsgMeasure *>(msg);
        m->size[0] = UI_CTL_ICON_SIDE;
        m->size[1] = UI_CTL_ICON_SIDE;
        return 0;
    }
    // The image function is told the enabled state, so a change of it can change the pictures and
    // needs a redraw before the base takes the message.
    case FRAME_MSG_ENABLE:
        FrameInvalidate(id);
        break;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

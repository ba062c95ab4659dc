/*
 * Builds a row-and-column picker of tinted swatches out of child button cells. The pick owns one
 * image list with a slot per colour, and Rebuild fills those slots from the class art and sends
 * the list handles to the cells by message. A click on a cell comes back as a child notification,
 * which updates the stored choice and is passed on to the parent. The cells work out their own
 * look when they paint and move their scale towards it on ticks. The class art must be loaded
 * before a pick is created, and the cells must exist before Rebuild runs.
 */
#include "ui/game/controls/gmctlcolorpick.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/os/exe/errdump/ederror.h"
#include "const/programmer/constcolor.h"
#include "const/tool/constitemcolor.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlinstance.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frimglist.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frrect.h"
#include "engine/gr/grtex2d.h"
#include "ui/controls/uictlanimselection.h"
#include "ui/uiservices.h"

namespace {

// The image lists: DXT3 pages drawn with blend op 7.
constexpr GrFormat LIST_FORMAT = GR_FORMAT_DXT3;
constexpr uint32_t LIST_OP = 7;
constexpr uint32_t LIST_FLAGS = 0x192;
constexpr uint32_t CLASS_IMAGES = 4;
constexpr Coord2u IMAGE_DIMS{GM_CTL_COLOR_PICK_IMAGE_SIDE, GM_CTL_COLOR_PICK_IMAGE_SIDE};
constexpr uint32_t BASE_TEXTURE_FLAGS =
    GR_TEXTURE_FULL_DETAIL | GR_TEXTURE_NO_MIP_LEVELS | GR_TEXTURE_ENABLE_MODIFICATION;
// Both cell layers add these button styles: click on press, no box, radio.
constexpr uint32_t CELL_STYLES = 0x70000;
constexpr uint32_t CELL_MSG_SET_LISTS = 81;
constexpr uint32_t CELL_MSG_GET_SCALE = 82;  // out float
constexpr int32_t CELL_CHILD_RING = 0;

HFrameImageList s_classList;

// Travels by pointer with CELL_MSG_SET_LISTS and lives on the sender's stack, so the cell copies
// the fields out while it handles the message. The handles are lent: the class art belongs to the
// class and the swatch list to the pick.
struct CellLists {
    HFrameImageList classList;
    uint32_t unused;
    HFrameImageList swatchList;
    uint32_t extra;
};

class CColorPick : public CUiEngineCtl {
public:
    CColorPick(FrameId frameId, const GmCtlColorPickCreate &param)
        : CUiEngineCtl(frameId),
          m_colorCount(param.count),
          m_extra(param.extra),
          m_guild(param.guild),
          m_rows(std::max(param.rows, 1u)) {}
    ~CColorPick() override {
        if (m_swatchList)
            FrameImageListClose(m_swatchList);
    }

    // Index of the chosen cell. A value at or past m_colorCount, such as GM_CTL_COLOR_PICK_NONE,
    // means that no cell is chosen.
    uint32_t m_selected = 0;
    uint32_t m_colorCount;
    // Owned by the pick and closed in its destructor; the cells hold the same handle without
    // closing it.
    HFrameImageList m_swatchList = nullptr;
    // Slots are allotted once at creation and stay with their cells, so a rebuild overwrites the
    // pictures and leaves the indexes alone.
    std::vector<uint32_t> m_swatchIndex;  // by cell
    uint32_t m_extra;
    uint32_t m_guild;
    uint32_t m_rows;
};

// Both list handles stay null until the pick sends CELL_MSG_SET_LISTS, and they are borrowed,
// which is why there is no destructor. Painting sets m_target, and the tick moves m_scale and
// m_velocity towards it.
class CColorPickCell : public CUiEngineCtl {
public:
    CColorPickCell(FrameId frameId, uint32_t swatchIndex) : CUiEngineCtl(frameId), m_swatchIndex(swatchIndex) {}

    HFrameImageList m_classList = nullptr;
    uint32_t m_swatchIndex;
    HFrameImageList m_swatchList = nullptr;
    uint32_t m_extra = 0;
    float m_smoothTime = GM_CTL_COLOR_PICK_SMOOTH_TIME;
    float m_scale = GM_CTL_COLOR_PICK_SCALE_REST;
    float m_target = GM_CTL_COLOR_PICK_SCALE_REST;
    float m_velocity = 0;
};

// The create message points at a pointer-sized slot. The pick reads an address from it, the cell a
// plain swatch index.
const uintptr_t *CreateParam(const void *msg) {
    return static_cast<const uintptr_t *>(msg);
}

// Turns a colour word into the five adjustment values that Rebuild applies. The pick's guild flag
// decides how the word is read, so one pick cannot mix the two kinds.
void Shift(const CColorPick *pick, uint32_t color, ConstColorShift *shift) {
    if (pick->m_guild)
        ConstColorGuildGetShiftPacked(color, shift);
    else
        ConstItemColorUnpack(color, ITEM_FLAG_DYED, 0, shift);
}

void SetChecked(FrameId cell, int32_t checked) {
    FrameSendMsg(cell, CTLBTN_MSG_SET_CHECKED, FrameMsgFromValue(checked), nullptr);
}

// Tints a copy of the untinted swatch to each colour, into the cells'
// images of the swatch list.
void Rebuild(CColorPick *pick, const uint32_t *colors, uint32_t selected) {
    // Runs at creation and again for the rebuild message. The colour array must hold m_colorCount
    // entries. No parent notification is sent from here, because the check marks are set directly
    // instead of through a click.
    const FrameId id = pick->m_frameId;
    // A separate texture of one image's size takes the swatch, so the tinting below leaves the
    // shared class art unchanged.
    HGrTexture base = GrTextureCreateEmpty(LIST_FORMAT, IMAGE_DIMS, 0, BASE_TEXTURE_FLAGS);
    FrameTexPoint texDims{}, texPos{};
    HGrTexture swatch = FrameImageListCreateTexture(s_classList, GM_CTL_COLOR_PICK_IMAGE_SWATCH, &texDims, &texPos);
    const auto x = uint32_t(std::floor(texPos.u * float(IMAGE_DIMS.x)));
    const auto y = uint32_t(std::floor(texPos.v * float(IMAGE_DIMS.y)));
    GrTextureBlt(base, {0, 0}, swatch, {x, y, x + IMAGE_DIMS.x, y + IMAGE_DIMS.y}, 0, 0);
    GrTextureClose(swatch);
    // The old mark is cleared before the loop sets the new one. Going from 2 to 4 unchecks cell 2
    // here and checks cell 4 below; if both are the same cell, it ends up checked. A stored value
    // of NONE fails the range test and is skipped.
    if (pick->m_selected < pick->m_colorCount)
        SetChecked(FrameGetChild(id, int32_t(pick->m_selected)), 0);
    for (uint32_t i = 0; i < pick->m_colorCount; ++i) {
        // A fresh copy for each colour keeps the adjustments from adding up from one swatch to the
        // next.
        HGrTexture tinted = GrTextureDuplicate(base);
        ConstColorShift shift{};
        Shift(pick, colors[i], &shift);
        GrTextureAdjust(tinted, shift.s[0], shift.s[1], shift.s[2], shift.s[3], shift.s[4]);
        FrameImageListBlt(pick->m_swatchList, pick->m_swatchIndex[i], {0, 0}, tinted,
                          {0, 0, IMAGE_DIMS.x, IMAGE_DIMS.y}, 0, 0);
        GrTextureClose(tinted);
        const FrameId cell = FrameGetChild(id, int32_t(i));
        // Cell 0 alone can receive the extra value; the others get 0 and so keep drawing their
        // swatch.
        const CellLists lists{s_classList, 0, pick->m_swatchList, i == 0 ? pick->m_extra : 0};
        FrameSendMsg(cell, CELL_MSG_SET_LISTS, &lists, nullptr);
        if (i == selected)
            SetChecked(cell, 1);
    }
    pick->m_selected = selected;
    GrTextureClose(base);
}

// The order matters: the list must exist before slots are taken from it, and the cells must exist
// before Rebuild sends them their lists and marks.
void PickCreate(const FrameMsgHdr *hdr, const void *msg) {
    const auto *param = reinterpret_cast<const GmCtlColorPickCreate *>(*CreateParam(msg));
    ASSERTMSG(param, "msg.createParam");
    ASSERTMSG(param->colors || !param->count, "param->colors");
    CColorPick *pick = UiCtlInstanceCreate<CColorPick>(hdr, *param);
    pick->m_swatchList = FrameImageListCreateEmpty(LIST_FORMAT, LIST_OP, LIST_FLAGS, IMAGE_DIMS);
    for (uint32_t i = 0; i < pick->m_colorCount; ++i) {
        const uint32_t index = FrameImageListAllocIndex(pick->m_swatchList);
        pick->m_swatchIndex.push_back(index);
        // The child code equals the colour index. Layout, Rebuild and the click notification rely
        // on that to get from a cell to its colour and back.
        FrameCreate(hdr->frameId, 0, int32_t(i), GmCtlColorPickCellProc, index, nullptr);
    }
    Rebuild(pick, param->colors, param->selected);
    UiCtlInstanceCreated(pick);
}

void PickLayout(const CColorPick *pick, const FrameMsgSize *size) {
    for (uint32_t i = 0; i < pick->m_colorCount; ++i) {
        GmCtlColorPickCellPlace place{};
        // The index is below the count here, so a failure means an empty area. That holds for the
        // remaining cells too, hence the return.
        if (!GmCtlColorPickPlaceCell(pick->m_colorCount, pick->m_rows, size->width, size->height, i, &place))
            return;
        FrameSetRect(FrameGetChild(pick->m_frameId, int32_t(i)), {place.x, place.y}, {place.side, place.side});
    }
}

// ------------------------------------------------------------------ cell

void CellCreate(const FrameMsgHdr *hdr, const void *msg) {
    const FrameId id = hdr->frameId;
    CColorPickCell *cell = UiCtlInstanceCreate<CColorPickCell>(hdr, uint32_t(*CreateParam(msg)));
    const FrameId ring = FrameCreate(id, FRAME_STYLE_HIDDEN, CELL_CHILD_RING, UiCtlAnimSelectionProc, 0, nullptr);
    FrameSetLayer(ring, GM_CTL_COLOR_PICK_RING_LAYER);
    FrameSetMouseFlags(ring, 0, ~0u);
    // The scale moves in the tick handler, so without this registration a cell would stay at its
    // resting size.
    FrameRegisterMsg(id, FRAME_MSG_TICK);
    UiCtlInstanceCreated(cell);
}

// A button that is being pressed counts as chosen, so the cell lights up before its check mark is
// set.
bool CellIsChosen(FrameId id) {
    int32_t checked = 0, pushed = 0;
    FrameSendMsg(id, CTLBTN_MSG_IS_CHECKED, nullptr, &checked);
    FrameSendMsg(id, CTLBTN_MSG_IS_PUSHED, nullptr, &pushed);
    return checked || pushed;
}

// Decides the cell's look from its present state, then draws it at the scale reached so far. The
// ring, the target and the frame layer are updated even when the content layer is not being
// rebuilt, so the early return has to stay below them.
void CellPaint(CColorPickCell *cell, const FrameMsgPaint *paint) {
    const FrameId id = cell->m_frameId;
    uint32_t image = GM_CTL_COLOR_PICK_IMAGE_LIT;
    int32_t layer = GM_CTL_COLOR_PICK_CELL_LAYER_LIT;
    float target = GM_CTL_COLOR_PICK_SCALE_FULL;
    const bool chosen = CellIsChosen(id);
    FrameShow(FrameGetChild(id, CELL_CHILD_RING), chosen ? 1 : 0);
    if (!chosen && !FrameIsMouseOver(id) && !FrameHasFocus(id)) {
        image = GM_CTL_COLOR_PICK_IMAGE_NORMAL;
        layer = 0;
        target = GM_CTL_COLOR_PICK_SCALE_REST;
    }
    cell->m_target = target;
    FrameSetLayer(id, layer);
    if (!(paint->layers & 1u) || !cell->m_classList)
        return;
    const FrameRect &client = paint->client;
    // Both images shrink about the middle of the client area. A 30-unit cell at scale 0.85 draws
    // 25.5 units wide, leaving 2.25 on either side.
    const float w = (client.x1 - client.x0) * cell->m_scale, h = (client.y1 - client.y0) * cell->m_scale;
    const float cx = (client.x0 + client.x1) / 2, cy = (client.y0 + client.y1) / 2;
    const FrameRect rect{cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2};
    FrameContentAddImage(id, &rect, cell->m_classList, image, GM_CTL_COLOR_PICK_LAYER_FRAME, nullptr);
    if (!cell->m_extra && cell->m_swatchList)
        FrameContentAddImage(id, &rect, cell->m_swatchList, cell->m_swatchIndex, GM_CTL_COLOR_PICK_LAYER_SWATCH,
                             nullptr);
}

// Shared by both cell layers to name the procedure beneath them: the cell sits on the cell base,
// and the base on the push button. The styles are or-ed in, so bits that are already set survive.
void AnswerBase(const void *msg, FrameProc base) {
    const auto *query = static_cast<const FrameMsgGetBaseClass *>(msg);
    *query->baseProc = base;
    *query->styles |= CELL_STYLES;
    // The cell's create parameter is its swatch index, no caption.
    if (query->baseParam)
        *query->baseParam = 0;
}

}  // namespace

bool GmCtlColorPickPlaceCell(uint32_t count, uint32_t rows, float w, float h, uint32_t index,
                             GmCtlColorPickCellPlace *place) {
    // The index test also turns away a count of 0, which would otherwise make perRow 0 and divide
    // by it below.
    if (w <= 0 || h <= 0 || index >= count)
        return false;
    rows = std::max(rows, 1u);
    // Rounds up: 5 cells in 2 rows give (5 + 1) / 2 = 3 per row. In a 90 by 60 area the side is
    // min(30, 30) = 30, and index 4 falls in row 1, column 1, at x 30 and y 60 - 30 - 30 = 0.
    const uint32_t perRow = (count + rows - 1) / rows;
    const float side = std::min(w / float(perRow), h / float(rows));
    const uint32_t row = index / perRow, column = index % perRow;
    *place = {float(column) * side, h - side - float(row) * side, side};
    return true;
}

// Uses the closed form of a critically damped spring, with e standing in for exp(-x). From 0.85 at
// rest towards 1 over 1/60 s, x is about 0.444 and e about 0.642, giving a scale near 0.861 and a
// velocity near 1.14. The denominator grows with the cube of x, so a long step lands close to the
// target.
void GmCtlColorPickSpringStep(float *current, float *velocity, float target, float seconds) {
    const float omega = 2.0f / GM_CTL_COLOR_PICK_SMOOTH_TIME;
    const float x = omega * seconds;
    const float e = 1.0f / (1.0f + x + x * x / 2.0f + x * x * x / 6.0f);
    // Taken before either output is written, because both results depend on the old position and
    // velocity.
    const float change = *current - target;
    const float tmp = (*velocity + omega * change) * seconds;
    *velocity = (*velocity - omega * tmp) * e;
    *current = target + (change + tmp) * e;
}

int32_t GmCtlColorPickProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT: {
        ASSERTMSG(!s_classList, "!s_classList");
        char16_t path[3];
        s_classList = FrameImageListCreate(LIST_FORMAT, LIST_OP, LIST_FLAGS, IMAGE_DIMS,
                                           {IMAGE_DIMS.x * CLASS_IMAGES, IMAGE_DIMS.y},
                                           UiArtPath(GM_CTL_COLOR_PICK_ART, path), CLASS_IMAGES);
        return 0;
    }
    case FRAME_MSG_CLASS_SHUTDOWN:
        if (s_classList)
            FrameImageListClose(s_classList);
        // Cleared so that the assertion in a later class start holds.
        s_classList = nullptr;
        return 0;
    case FRAME_MSG_CREATE:
        PickCreate(hdr, msg);
        return 0;
    case FRAME_MSG_DESTROY:
        return UiCtlInstanceDestroy<CColorPick>(hdr, msg, out);
    case FRAME_MSG_CHILD_NOTIFY: {
        const auto *n = static_cast<const FrameMsgNotify *>(msg);
        if (n->notifyCode != CTLBTN_NOTIFY_CLICK || n->childCode < 0)
            return 0;
        // Stored before the parent hears of it, so a parent that asks for the selection from its
        // handler gets the new index. The pick is not touched after the notification.
        Ptr<CColorPick>(hdr)->m_selected = uint32_t(n->childCode);
        FrameNotifyParent(hdr->frameId, GM_CTL_COLOR_PICK_NOTIFY_PICK, n->childCode, 0);
        return 0;
    }
    case FRAME_MSG_SIZE:
        PickLayout(Ptr<CColorPick>(hdr), static_cast<const FrameMsgSize *>(msg));
        return FrameDefProc(hdr, msg, out);
    case GM_CTL_COLOR_PICK_MSG_GET_SELECTION:
        ASSERTMSG(out, "out");
        *static_cast<uint32_t *>(out) = Ptr<CColorPick>(hdr)->m_selected;
        return 0;
    case GM_CTL_COLOR_PICK_MSG_SELECT: {
        CColorPick *pick = Ptr<CColorPick>(hdr);
        const auto index = uint32_t(FrameMsgValue(msg));
        // NONE fails this check, so a choice can be cleared through a rebuild but not through this
        // message.
        ASSERTMSG(index < pick->m_colorCount, "colorIndex < m_colorCount");
        FrameSendMsg(FrameGetChild(hdr->frameId, int32_t(index)), CTLBTN_MSG_CLICK, nullptr, nullptr);
        // The click reaches the parent, which may destroy the pick in response; the instance is
        // written only if its frame is still there.
        if (FrameIsValid(hdr->frameId))
            pick->m_selected = index;
        return 0;
    }
    case GM_CTL_COLOR_PICK_MSG_REBUILD: {
        const auto *rebuild = static_cast<const GmCtlColorPickRebuild *>(msg);
        ASSERTMSG(rebuild && rebuild->colors, "colors");
        Rebuild(Ptr<CColorPick>(hdr), rebuild->colors, rebuild->selected);
        return 0;
    }
    default:
        return UiCtlInstanceDefProc(hdr, msg, out);
    }
}

// Sits between the cell and the push button. Swallowing the rectangle drawing and answering zero
// insets leaves the whole cell to CellPaint's images.
int32_t GmCtlColorPickCellBaseProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        AnswerBase(msg, CtlBtnProc);
        return 0;
    case FRAME_MSG_DRAW_RECT:
        return 0;
    case FRAME_MSG_GET_INSETS:
        if (out)
            *static_cast<FrameRect *>(out) = {0, 0, 0, 0};
        return 0;
    default:
        return FrameDefProc(hdr, msg, out);
    }
}

int32_t GmCtlColorPickCellProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        AnswerBase(msg, GmCtlColorPickCellBaseProc);
        return 0;
    case FRAME_MSG_CREATE:
        CellCreate(hdr, msg);
        return 0;
    case FRAME_MSG_DESTROY:
        return UiCtlInstanceDestroy<CColorPickCell>(hdr, msg, out);
    case FRAME_MSG_PAINT:
        CellPaint(Ptr<CColorPickCell>(hdr), static_cast<const FrameMsgPaint *>(msg));
        return FrameDefProc(hdr, msg, out);
    case FRAME_MSG_SIZE: {
        const auto *size = static_cast<const FrameMsgSize *>(msg);
        FrameSetRect(FrameGetChild(hdr->frameId, CELL_CHILD_RING), {0, 0}, {size->width, size->height});
        return UiCtlInstanceDefProc(hdr, msg, out);
    }
    case FRAME_MSG_TICK: {
        CColorPickCell *cell = Ptr<CColorPickCell>(hdr);
        GmCtlColorPickSpringStep(&cell->m_scale, &cell->m_velocity, cell->m_target,
                                 static_cast<const FrameMsgTick *>(msg)->smoothed);
        // Repainting on each tick shows the new scale and also makes CellPaint look at hover and
        // focus again, which picks the next target.
        FrameInvalidate(hdr->frameId);
        return 0;
    }
    case CELL_MSG_SET_LISTS: {
        const auto *lists = static_cast<const CellLists *>(msg);
        ASSERTMSG(lists, "msg");
        CColorPickCell *cell = Ptr<CColorPickCell>(hdr);
        cell->m_classList = lists->classList;
        cell->m_swatchList = lists->swatchList;
        cell->m_extra = lists->extra;
        FrameInvalidate(hdr->frameId);
        return 0;
    }
    case CELL_MSG_GET_SCALE:
        ASSERTMSG(out, "out");
        *static_cast<float *>(out) = Ptr<CColorPickCell>(hdr)->m_scale;
        return 0;
    default:
        return UiCtlInstanceDefProc(hdr, msg, out);
    }
}

uint32_t GmCtlColorPickGetSelection(FrameId frameId) {
    // Preset to NONE, so that is the answer if the message goes unhandled.
    uint32_t selected = GM_CTL_COLOR_PICK_NONE;
    FrameSendMsg(frameId, GM_CTL_COLOR_PICK_MSG_GET_SELECTION, nullptr, &selected);
    return selected;
}

float GmCtlColorPickCellGetScale(FrameId cellId) {
    float scale = 0;
    FrameSendMsg(cellId, CELL_MSG_GET_SCALE, nullptr, &scale);
    return scale;
}

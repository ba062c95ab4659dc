// The feat board's entries and their tooltips.
#include <algorithm>

#include "base/rtl/rtlarray.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/rtllog.h"
#include "const/constids.h"
#include "const/constmission.h"
#include "engine/controls/ctlimagelist.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frimglist.h"
#include "engine/frame/frrect.h"
#include "engine/frame/frtip.h"
#include "engine/gr/grmaterial.h"
#include "engine/text/textapi.h"
#include "mission/cli/mscliapi.h"
#include "ui/controls/uictlbullet.h"
#include "ui/controls/uictlinstance.h"
#include "ui/controls/uictltip.h"
#include "ui/game/feat/featboard.h"
#include "ui/game/gmcli.h"

namespace {

constexpr uint32_t TEXT_STYLES = 0x84300, NAME_STYLES = 0x80300;
constexpr uint32_t TEXT_COLOUR = 0xFFF0F0F0;
constexpr uint32_t BACKGROUND_MATERIAL_FLAGS = 992, BACKGROUND_TEXTURE_FLAGS = 18;
constexpr FrameRect ENTRY_INSETS{20, 4, 20, 4};
constexpr FrameRect NAME_INSETS{2, 4, 2, 4};
// These give a row its columns: place text from 44 to 84, score from 88 to 178, label from 182 on.
// OnLayout and OnMeasure both add them up, so a new column has to go into both.
constexpr float ICON_COLUMN = 44, ICON_CELL = 40, PLACE_WIDTH = 40, GAP = 4, SCORE_WIDTH = 90;
constexpr int32_t ROW_TEXT_STYLE = 9;
constexpr float BULLET = 7, BULLET_GAP = 2, WRAP_SLACK = 9;
// The extra width is the medal's 64 plus the gap of 4 beside it, so the narrowest tooltip is 224 +
// 68 = 292 wide.
constexpr float DETAIL_COLUMN_MIN = 224, DETAIL_EXTRA_WIDTH = 68, DETAIL_MIN_HEIGHT = 96, DETAIL_GAP = 4;
constexpr uint32_t TIP_ANCHOR_LEFT = 2, TIP_ANCHOR_RIGHT = 4;
constexpr uint32_t MEDALS = 4;
constexpr FrameSize MEDAL_SIZE{64, 96};
constexpr uint32_t TEXT_DETAIL_STYLE = 7, MISSION_TEXT_STYLE = 8;

// Both lists belong to their frame class, not to an entry: class init creates them, class shutdown
// closes them, and the image frames between only use the handles.
HFrameImageList s_iconImageList;
HFrameImageList s_medalImageList;

// The first size is that of one cell, the second that of the whole art. Icons of 8 by 8 in art of
// 32 by 8 make four cells across, of which three are used.
HFrameImageList ImageListCreate(uint32_t fileId, Coord2u image, Coord2u art, uint32_t count) {
    char16_t path[3];
    BuildArchiveFilePath(fileId, path);
    return FrameImageListCreate(GR_FORMAT_ARGB8888, 7, 0, image, art, path, count);
}

FrameId Text(FrameId parent, uint32_t styles, int32_t code, const char16_t *coded, int32_t textStyle) {
    const FrameId text = FrameCreate(parent, styles, code, CtlTextProc, 0, nullptr);
    FrameSetTextStyle(text, textStyle);
    // A null or empty text still leaves a frame behind, so layout and measuring find the child
    // under its code.
    if (coded && *coded)
        CtlTextSetCodedText(text, coded);
    return text;
}

FrameId Image(FrameId parent, int32_t code, HFrameImageList list, uint32_t index) {
    const FrameId image = FrameCreate(parent, 0, code, CtlImageListProc, 0, nullptr);
    CtlImageListSetImage(image, list, index);
    return image;
}

// One row of a list. The record is read in OnCreate only; later messages work from m_place and
// from which children exist.
class CFeatEntry : public CUiCtlInstance {
public:
    void OnCreate(const void *msg) override {
        // The message points at the create parameter, which itself holds the entry's address,
        // hence the two steps.
        const auto *entry = reinterpret_cast<const FeatEntry *>(*static_cast<const uintptr_t *>(msg));
        if (!entry)
            return;
        const FrameId id = ThisFrame();
        m_place = FeatEntryGetPlace(*entry);
        const int32_t style = FeatEntryTextStyle(m_place);
        // One buffer serves both encodings, so each result goes to its text frame before the next
        // one overwrites it.
        TArray<char16_t> coded;
        // A row gets either the place text or the icon, never both; layout and measuring tell the
        // two kinds apart by looking up the child. Place 3 is the first with text and shows 4.
        if (m_place >= 3)
            Text(id, TEXT_STYLES, FEAT_ENTRY_CHILD_PLACE,
                 TextEncodeTo(&coded, FEAT_TEXT_PLACE, TEXT_PARAM_NUM1, m_place + 1, TEXT_PARAM_NONE), style);
        else
            Image(id, FEAT_ENTRY_CHILD_ICON, s_iconImageList, m_place);
        Text(id, TEXT_STYLES, FEAT_ENTRY_CHILD_SCORE,
             TextEncodeTo(&coded, FEAT_TEXT_SCORE, TEXT_PARAM_NUM1, FeatEntryGetScore(*entry), TEXT_PARAM_NONE), style);
        const char16_t *label = FeatEntryGetLabel(*entry);
        // A label has to pass as coded text before a text frame gets it. One that fails costs only
        // the label: the row keeps its place, score and tooltip.
        if (label && *label && !TextValidateCoded(label)) {
            LogMsgA(2, "Feat board: the label of place %u is no coded text; shown empty", m_place);
            label = nullptr;
        }
        Text(id, TEXT_STYLES, FEAT_ENTRY_CHILD_LABEL, label, style);
        for (int32_t code : {FEAT_ENTRY_CHILD_PLACE, FEAT_ENTRY_CHILD_SCORE, FEAT_ENTRY_CHILD_LABEL})
            if (const FrameId text = FrameGetChild(id, code))
                FrameSendMsg(text, CTLTEXT_MSG_SET_COLOR, &TEXT_COLOUR, nullptr);
        if (FeatEntryGetHasDetail(*entry)) {
            // The tooltip is given the entry's key, not its address, so it looks the entry up anew
            // and can cope with one that has gone.
            const FeatDetailCreate detail{FeatEntryGetBoard(*entry), FeatEntryGetType(*entry), m_place};
            FrameSetTooltip(id, 0, FeatDetailProc, &detail, sizeof(detail));
        }
    }
    void OnRebuildContent(const FrameMsgPaint *p) override {
        // Places count from 0, so the banded rows are those shown as 1, 3, 5 and so on.
        if (!(p->layers & 1) || m_place % 2)
            return;
        // The faint band of even rows.
        const uint32_t colour = FEAT_ENTRY_BACKGROUND;
        const HGrMaterial material = GrMaterialCreateSolid(&colour, BACKGROUND_MATERIAL_FLAGS, BACKGROUND_TEXTURE_FLAGS);
        FrameContentAddMaterial(ThisFrame(), &p->frame, material, {1, 1}, {0, 0}, 0, nullptr);
        GrMaterialClose(material);
    }
    void OnGetInsets(FrameRect *insets) override { *insets = ENTRY_INSETS; }
    void OnPlacementChange(const FrameMsgMoved *m) override {
        // The row's centre is taken in root coordinates and decides the order of the two anchors.
        // With a root 1000 wide, a row from 600 to 1000 has its centre at 800, past 500, and takes
        // the first branch; a centre at exactly 500 takes the second.
        const float centre = FrameMapPoint(ThisFrame(), {m->width / 2, 0}, 0).x;
        if (centre > FrameGetRootSize().w / 2)
            FrameSetTooltipPlacement(ThisFrame(), TIP_ANCHOR_LEFT, TIP_ANCHOR_RIGHT, {0, 0});
        else
            FrameSetTooltipPlacement(ThisFrame(), TIP_ANCHOR_RIGHT, TIP_ANCHOR_LEFT, {0, 0});
    }
    void OnLayout(const FrameMsgSize *size) override {
        const FrameId id = ThisFrame();
        const float h = size->height;
        if (const FrameId icon = FrameGetChild(id, FEAT_ENTRY_CHILD_ICON)) {
            // The first place has the larger icon. Both sizes are centred in the 40-unit cell: 32
            // starts at 4, and 24 at 8.
            const float side = m_place == 0 ? 32 : 24;
            FrameSetRect(icon, {(ICON_CELL - side) / 2, (h - side) / 2}, {side, side});
        }
        float x = ICON_COLUMN;
        if (const FrameId place = FrameGetChild(id, FEAT_ENTRY_CHILD_PLACE))
            FrameSetRect(place, {x, 0}, {PLACE_WIDTH, h});
        // The place column is stepped over even where the icon replaces its text, which keeps
        // scores and labels aligned across rows.
        x += PLACE_WIDTH + GAP;
        FrameSetRect(FrameGetChild(id, FEAT_ENTRY_CHILD_SCORE), {x, 0}, {SCORE_WIDTH, h});
        x += SCORE_WIDTH + GAP;
        // A row narrower than 182 gets a label of zero width, not a negative one.
        FrameSetRect(FrameGetChild(id, FEAT_ENTRY_CHILD_LABEL), {x, 0}, {std::max(size->width - x, 0.0f), h});
    }
    void OnMeasure(const FrameMsgMeasure *m) override {
        const FrameId id = ThisFrame();
        // 44 + 40 + 4 + 90 + 4 = 182, the x at which OnLayout starts the label.
        const float fixed = ICON_COLUMN + PLACE_WIDTH + GAP + SCORE_WIDTH + GAP;
        float h = FrameGetTextStyleHeight(ROW_TEXT_STYLE);
        if (FrameGetChild(id, FEAT_ENTRY_CHILD_ICON))
            h = std::max(h, ICON_COLUMN);
        float labelWidth = 0;
        for (int32_t code : {FEAT_ENTRY_CHILD_PLACE, FEAT_ENTRY_CHILD_SCORE, FEAT_ENTRY_CHILD_LABEL})
            if (const FrameId text = FrameGetChild(id, code)) {
                // Each text is measured at the width left for the label, 118 if 300 is offered.
                // All heights count, but only the label adds width, as place and score have fixed
                // columns.
                const FrameSize s = FrameGetPreferredSize(text, std::max(m->maxWidth - fixed, 0.0f), m->maxHeight);
                h = std::max(h, s.h);
                if (code == FEAT_ENTRY_CHILD_LABEL)
                    labelWidth = s.w;
            }
        m->size[0] = fixed + labelWidth;
        m->size[1] = h;
    }

    uint32_t m_place = 0;
};

// A text control with its own insets: it names CtlTextProc as its base and answers the insets
// message itself, so the base's insets don't apply. Everything else goes down the chain.
int32_t FeatNameProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == FRAME_MSG_GET_BASE_CLASS) {
        *static_cast<const FrameMsgGetBaseClass *>(msg)->baseProc = CtlTextProc;
        return 0;
    }
    if (hdr->msgId == FRAME_MSG_GET_INSETS) {
        *static_cast<FrameRect *>(out) = NAME_INSETS;
        return 0;
    }
    return FrameDefProc(hdr, msg, out);
}

// OnCreate only makes the children. Flow holds all the geometry and serves both measuring and
// layout, so at equal widths both break the names into the same rows.
class CFeatDetail : public CUiCtlInstance {
public:
    void OnCreate(const void *msg) override {
        const auto *c = reinterpret_cast<const FeatDetailCreate *>(*static_cast<const uintptr_t *>(msg));
        const FeatEntry *entry = c ? MissionCliFeatGetEntry(c->board, c->type, c->place) : nullptr;
        if (!entry)
            return;  // gone since: an empty tooltip
        const FrameId id = ThisFrame();
        const uint32_t count = FeatEntryGetNameCount(*entry);
        if (count > FEAT_NAMES_MAX)
            LogMsgA(2, "Feat board: an entry with %u names; the first %u shown", count, FEAT_NAMES_MAX);
        TArray<char16_t> coded;
        // The count comes with the entry and may be too high, so the loop is capped: 40 names
        // still make eight frames. Codes rely on the cap too: names use 3 to 10 and bullets 12 to
        // 18, while a tenth name would land on 12, the second name's bullet.
        for (uint32_t n = 1; n <= std::min(count, FEAT_NAMES_MAX); ++n) {
            const char16_t *name = FeatEntryGetName(*entry, n - 1);
            const FrameId text = FrameCreate(id, NAME_STYLES, FEAT_DETAIL_CODE_NAME + int32_t(n), FeatNameProc, 0, nullptr);
            // A null name becomes an empty one but keeps its frame, because Flow stops at the
            // first missing name code.
            CtlTextSetCodedText(text, TextEncodeTo(&coded, FEAT_TEXT_NAME, TEXT_PARAM_STR1, name ? name : u"",
                                                   TEXT_PARAM_NONE));
            if (n > 1) {
                const FrameId bullet = FrameCreate(id, 0, FEAT_DETAIL_CODE_BULLET + int32_t(n), UiCtlBulletProc, 0, nullptr);
                FrameSendMsg(bullet, UI_CTL_BULLET_MSG_SET, FrameMsgFromValue(1), nullptr);
            }
        }
        const uint32_t place = FeatEntryGetPlace(*entry);
        // Places 0 to 2 have a medal each; from place 3 on, all share the last cell.
        Image(id, FEAT_DETAIL_CHILD_MEDAL, s_medalImageList, std::min(place, MEDALS - 1));
        const uint32_t mission = MissionCliGetMissionId();
        // The bound guards the lookup in the mission data. Outside it no mission line is made, and
        // measuring and Flow skip the absent child.
        if (mission < MISSIONS)
            Text(id, 0, FEAT_DETAIL_CHILD_MISSION, TextEncodeId(ConstMissionGetClientData(mission).nameId),
                 MISSION_TEXT_STYLE);
        // The place text needs a buffer of its own: it is a parameter of the encoding below, which
        // writes into coded.
        TArray<char16_t> placeText;
        TextEncodeTo(&placeText, FEAT_TEXT_PLACE, TEXT_PARAM_NUM1, place + 1, TEXT_PARAM_NONE);
        Text(id, 0, FEAT_DETAIL_CHILD_PLACE,
             TextEncodeTo(&coded, FEAT_TEXT_DETAIL, TEXT_PARAM_CODED1, TextEncodeId(FeatTypeGetText(c->type)),
                          TEXT_PARAM_CODED1 + 1, placeText.Ptr(), TEXT_PARAM_NUM1, FeatEntryGetScore(*entry),
                          TEXT_PARAM_NONE),
             int32_t(TEXT_DETAIL_STYLE));
    }
    void OnLayout(const FrameMsgSize *size) override { Flow(size->width, size->height, true); }
    void OnMeasure(const FrameMsgMeasure *m) override {
        const FrameId id = ThisFrame();
        float column = DETAIL_COLUMN_MIN;
        for (int32_t code : {FEAT_DETAIL_CHILD_PLACE, FEAT_DETAIL_CHILD_MISSION})
            column = std::max(column, Preferred(FrameGetChild(id, code)).w);
        const float w = column + DETAIL_EXTRA_WIDTH;
        m->size[0] = w;
        m->size[1] = std::max(DETAIL_MIN_HEIGHT, Flow(w, 0, false));
    }

private:
    static FrameSize Preferred(FrameId child) {
        // The huge limits ask for the size a text takes when nothing confines it; a missing child
        // counts as zero.
        return child ? FrameGetPreferredSize(child, 100000, 100000) : FrameSize{0, 0};
    }
    // The medal top left; beside it the place and mission lines, then the
    // names in rows with bullets between; answers the height taken.
    float Flow(float w, float h, bool place) {
        // y runs upward, so top is the depth used so far and a rect's origin, its lower edge, lies
        // at h minus that depth. With place false nothing is moved and h has no effect, so
        // OnMeasure can pass 0.
        const FrameId id = ThisFrame();
        const FrameSize medal = FrameGetChild(id, FEAT_DETAIL_CHILD_MEDAL) ? MEDAL_SIZE : FrameSize{0, 0};
        if (place && FrameGetChild(id, FEAT_DETAIL_CHILD_MEDAL))
            FrameSetRect(FrameGetChild(id, FEAT_DETAIL_CHILD_MEDAL), {0, h - medal.h}, medal);
        const float left = medal.w + DETAIL_GAP;
        float top = 0;
        for (int32_t code : {FEAT_DETAIL_CHILD_PLACE, FEAT_DETAIL_CHILD_MISSION}) {
            const FrameId line = FrameGetChild(id, code);
            if (!line)
                continue;
            const FrameSize s = Preferred(line);
            top += s.h;
            if (place)
                FrameSetRect(line, {left, h - top}, s);
        }
        float x = left, rowHeight = 0;
        for (int32_t n = 1; n <= int32_t(FEAT_NAMES_MAX); ++n) {
            const FrameId name = FrameGetChild(id, FEAT_DETAIL_CODE_NAME + n);
            if (!name)
                break;
            const FrameSize s = Preferred(name);
            const FrameId bullet = FrameGetChild(id, FEAT_DETAIL_CODE_BULLET + n);
            float at = x;
            // The first name has no bullet, so it stays on the first row however wide it is.
            if (bullet) {
                const float withBullet = x + BULLET_GAP + BULLET + BULLET_GAP;
                // With w 292 the limit is 301. From x 200 a name would start at 211: one 85 wide
                // ends at 296 and stays, one 95 wide ends at 306 and wraps.
                const bool wraps = withBullet + s.w > w + WRAP_SLACK;
                // Set both ways at each layout, as a bullet hidden at one width may be needed
                // again at another.
                if (place)
                    FrameShow(bullet, !wraps);
                if (wraps) {
                    // Closes the full row and starts the name at the left edge; its bullet stays
                    // hidden, so no row begins with one.
                    top += rowHeight;
                    rowHeight = 0;
                    at = left;
                } else {
                    // Centres the bullet on the row as high as it is so far, or on this name if
                    // the row has no height yet. With h 96, top 32 and a row of 16, y is 96 - 32 -
                    // 8 - 3.5 = 52.5.
                    if (place)
                        FrameSetRect(bullet, {x + BULLET_GAP, h - top - (rowHeight > 0 ? rowHeight : s.h) / 2 - BULLET / 2},
                                     {BULLET, BULLET});
                    at = withBullet;
                }
            }
            if (place)
                FrameSetRect(name, {at, h - top - s.h}, s);
            rowHeight = std::max(rowHeight, s.h);
            x = at + s.w;
        }
        // The last row is still open and not yet in top, so it is added here. The medal's height
        // is the least answered.
        return std::max(top + rowHeight, medal.h);
    }
};

}  // namespace

int32_t FeatEntryTextStyle(uint32_t place) {
    // Styles 8 and 7 go to the places that show an icon, 0 to the rest.
    return place == 0 ? 8 : place <= 2 ? 7 : 0;
}

int32_t FeatEntryProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT:
        // Init expects no list yet; shutdown sets the handle back to null, so the class can be
        // initialised again.
        ASSERTMSG(!s_iconImageList, "!s_iconImageList");
        s_iconImageList = ImageListCreate(FEAT_ART_ICONS, {8, 8}, {32, 8}, 3);
        return 0;
    case FRAME_MSG_CLASS_SHUTDOWN:
        if (s_iconImageList)
            FrameImageListClose(s_iconImageList);
        s_iconImageList = nullptr;
        return 0;
    default:
        return UiCtlInstanceProc<CFeatEntry>(hdr, msg, out);
    }
}

int32_t FeatDetailProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT:
        ASSERTMSG(!s_medalImageList, "!s_medalImageList");
        s_medalImageList = ImageListCreate(FEAT_ART_MEDALS, {8, 12}, {32, 16}, MEDALS);
        return 0;
    case FRAME_MSG_CLASS_SHUTDOWN:
        if (s_medalImageList)
            FrameImageListClose(s_medalImageList);
        s_medalImageList = nullptr;
        return 0;
    // The tooltip names its base class here, so this message doesn't reach CFeatDetail.
    case FRAME_MSG_GET_BASE_CLASS:
        *static_cast<const FrameMsgGetBaseClass *>(msg)->baseProc = UiCtlTipProc;
        return 0;
    default:
        return UiCtlInstanceProc<CFeatDetail>(hdr, msg, out);
    }
}

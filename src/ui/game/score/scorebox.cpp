/*
 * Shows mission scores as a group of small boxes, each with an optional title, timer, icon and
 * bottom text. The list frame hears the score broadcasts and keeps one child box per score index,
 * using the index as child code: the first set creates the box, later ones are sent on to it as
 * updates, and a removal destroys it. A box brings its own children in line with the record it is
 * given and asks to be measured again. The list then places the boxes in slots that depend on
 * where it stands on the screen. All boxes share one icon image list, which is counted and closed
 * with the last of them.
 */
#include "ui/game/score/scorebox.h"

#include <algorithm>
#include <bit>
#include <string>

#include "base/rtl/rtlfile.h"
#include "base/rtl/rtllog.h"
#include "const/programmer/constcolor.h"
#include "const/programmer/consttime.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frimglist.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frrect.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtex2d.h"
#include "engine/text/textapi.h"
#include "mission/msnscore.h"
#include "ui/controls/uictlinstance.h"
#include "ui/controls/uictltip.h"
#include "ui/game/compass/compasstarget.h"
#include "ui/game/gmcli.h"

namespace {

constexpr uint32_t BOX_STYLES = 0x100;
constexpr uint32_t BOTTOM_STYLES = 0x4300, TITLE_STYLES = 0x20300, TIMER_STYLES = 0x80300, ICON_STYLES = 0x300;
constexpr uint32_t PULSE_STYLES = 0x100;
constexpr int32_t SMALL_TEXT_STYLE = 8, TITLE_STYLE_FLAGGED = 10, TITLE_STYLE = 0;
constexpr uint32_t FONT_FLAGS = 8;
constexpr uint32_t TEX_OP = 7, TEX_ARG = 18, MATERIAL_FLAGS = 992;
constexpr float ROW_GAP = 4;
constexpr float TIP_SHIFT = 26;
constexpr int32_t TIMER = 0;
// Images 11-13 and 15 of the list are not icons.
constexpr bool ICON_SHOWN[SCORE_BOX_ICON_IMAGES + 1] = {true, true, true, true, true, true, true,
                                                        true, true, true, true, false, false, false,
                                                        true, false, true, true, false};

HFrameImageList s_iconImageList = nullptr;
// Counts the boxes that hold the shared icon list; IconListOpen and IconListClose must stay
// paired.
uint32_t s_boxes = 0;

std::u16string Copy(const char16_t *coded) {
    return coded ? std::u16string(coded) : std::u16string();
}

// Gives null for a null, empty or malformed coded text, so callers have one test for "no text" and
// remove the child in that case.
const char16_t *Valid(const char16_t *coded) {
    return coded && coded[0] && TextValidateCoded(coded) ? coded : nullptr;
}

void IconListOpen() {
    // The count goes up even when the function returns early, because each box will later give
    // back one use. If creating the list failed, it is tried again only after the count has fallen
    // to zero.
    if (s_boxes++ || s_iconImageList)
        return;
    char16_t path[3];
    BuildArchiveFilePath(SCORE_BOX_FILE_ICONS, path);
    s_iconImageList = FrameImageListCreate(GR_FORMAT_ARGB8888, 0, 0, {52, 52}, {512, 128}, path,
                                           SCORE_BOX_ICON_IMAGES);
}

void IconListClose() {
    // The first test keeps the unsigned count from wrapping below zero on an unpaired call.
    if (s_boxes && --s_boxes == 0 && s_iconImageList) {
        FrameImageListClose(s_iconImageList);
        s_iconImageList = nullptr;
    }
}

// Creates the text child on first use and reuses it afterwards, so font and mouse flags are set
// once while colour, style and text are set on each call.
FrameId SetText(FrameId box, int32_t code, uint32_t styles, int32_t textStyle, const char16_t *coded, uint32_t argb) {
    FrameId text = FrameGetChild(box, code);
    if (!text) {
        text = FrameCreate(box, styles, code, CtlTextProc, 0, nullptr);
        FrameSendMsg(text, CTLTEXT_MSG_SET_FONT_FLAGS, FrameMsgFromValue(int32_t(FONT_FLAGS)), nullptr);
        FrameSetMouseFlags(text, 0, ~0u);
    }
    FrameSendMsg(text, CTLTEXT_MSG_SET_COLOR, &argb, nullptr);
    FrameSetTextStyle(text, textStyle);
    CtlTextSetCodedText(text, coded);
    return text;
}

void DestroyChild(FrameId box, int32_t code) {
    if (const FrameId child = FrameGetChild(box, code))
        FrameDestroy(child);
}

class CScoreBox : public CUiCtlInstance {
public:
    void OnCreate(const void *msg) override {
        // The message points at the create parameter, which is itself the pointer to the score
        // set. The box keeps no pointer to the set; it is read during this call.
        const auto *set = reinterpret_cast<const MissionCliScoreSet *>(*static_cast<const uintptr_t *>(msg));
        IconListOpen();
        m_opened = true;
        // No flash here: the first title of a new box does not count as a change worth a pulse. A
        // null set leaves an empty box that a later update can fill.
        if (set)
            Update(*set, false);
    }
    void OnDestroy() override {
        // Guards the shared count, so a box gives back its use once and only if it took one.
        if (m_opened)
            IconListClose();
        m_opened = false;
    }
    void OnTimer(const FrameMsgTimer *timer) override {
        if (timer->code != TIMER)
            return;
        // Whole seconds, so 61999 ms and 61200 ms both show 61 and the text is left alone between
        // them.
        const uint32_t seconds = MissionCliTimerGetMs(m_timerIndex) / 1000;
        if (seconds != m_seconds)
            ShowSeconds(seconds);
        // Armed again on each tick; without this the display would rely on the timer repeating by
        // itself.
        FrameSetTimer(ThisFrame(), TIMER, SCORE_BOX_TIMER_SECONDS);
    }
    void OnLayout(const FrameMsgSize *size) override { Arrange(std::max(size->width, 0.0f), true); }
    // Uses the same arithmetic as OnLayout but moves nothing, so the measured size and the placed
    // children agree.
    void Measure(const FrameMsgMeasure *m) {
        const FrameSize s = Arrange(m->maxWidth, false);
        m->size[0] = s.w;
        m->size[1] = s.h;
    }

    // Brings the children in line with a record; parts the record lacks are destroyed, not hidden,
    // since Arrange takes a child's existence to mean it needs room. With flash set, a changed
    // title also starts a pulse. A set without an entry changes nothing.
    void Update(const MissionCliScoreSet &set, bool flash) {
        const FrameId id = ThisFrame();
        const MissionCliScoreEntry *r = set.entry;
        if (!r)
            return;
        // Must come first: the timer reading and the icon log message below both use this index.
        m_timerIndex = set.index;
        // Tooltip frame.
        const bool tip = r->flags & SCORE_BOX_FLAG_TOOLTIP;
        // The class is pushed and popped only when the flag changes, so repeated updates do not
        // stack it. Layout is redone because Arrange shifts the row while the class is on.
        if (tip && !m_tipClass) {
            m_tipClass = FramePushClass(id, UiCtlTipProc, 0);
            FrameInvalidateLayout(id);
        } else if (!tip && m_tipClass) {
            FramePopClass(id, m_tipClass);
            m_tipClass = 0;
            FrameInvalidateLayout(id);
        }
        // Timer.
        FrameKillTimer(id, TIMER);
        if (r->flags & SCORE_BOX_FLAG_TIMER) {
            ShowSeconds(MissionCliTimerGetMs(m_timerIndex) / 1000);
            FrameSetTimer(id, TIMER, SCORE_BOX_TIMER_SECONDS);
        } else {
            DestroyChild(id, SCORE_BOX_CHILD_TIMER);
        }
        // Title.
        if (const char16_t *title = Valid(r->second)) {
            // Compared before m_title is overwritten below; a new colour or style alone does not
            // pulse.
            const bool changed = Copy(title) != m_title;
            const FrameId text = SetText(id, SCORE_BOX_CHILD_TITLE, TITLE_STYLES,
                                         (r->flags & SCORE_BOX_FLAG_TITLE_STYLE) ? TITLE_STYLE_FLAGGED : TITLE_STYLE,
                                         title, r->secondValue);
            if (flash && changed) {
                // The pulse has a fixed child code, so an old one is removed to let the new one
                // start afresh.
                DestroyChild(id, SCORE_BOX_CHILD_PULSE);
                // The side travels as the bits of the float in the create parameter: a font height
                // of 16 gives 32.0f, passed as 0x42000000. Arrange works out the same side when it
                // centres the pulse.
                const float side = 2 * FrameGetFontHeight(text);
                if (const FrameId pulse = FrameCreate(id, PULSE_STYLES, SCORE_BOX_CHILD_PULSE, CompassQuestEffectProc,
                                                      std::bit_cast<uint32_t>(side), nullptr))
                    FrameSetLayer(pulse, 1);
            }
            m_title = Copy(title);
        } else {
            DestroyChild(id, SCORE_BOX_CHILD_TITLE);
            // Forgotten so that the same title coming back later counts as changed.
            m_title.clear();
        }
        SetIcon(r->byteA, r->byteB);
        if (const char16_t *bottom = Valid(r->first))
            SetText(id, SCORE_BOX_CHILD_BOTTOM, BOTTOM_STYLES, SMALL_TEXT_STYLE, bottom, r->firstValue);
        else
            DestroyChild(id, SCORE_BOX_CHILD_BOTTOM);
        FrameInvalidateSize(id);
    }

    // The image last chosen, or -1 for none; ScoreBoxProc hands it out for SCORE_BOX_MSG_GET_ICON.
    int32_t m_icon = -1;

private:
    void ShowSeconds(uint32_t seconds) {
        m_seconds = seconds;
        SetText(ThisFrame(), SCORE_BOX_CHILD_TIMER, TIMER_STYLES, SMALL_TEXT_STYLE, ConstTimeFormatSeconds(seconds),
                0xFFFFFFFF);
    }
    void SetIcon(uint32_t icon, uint32_t teamColor) {
        const FrameId id = ThisFrame();
        const int32_t image = ScoreBoxIconImage(icon);
        // An icon equal to SCORE_BOX_ICON_IMAGES shows nothing either, but is not logged.
        if (icon > SCORE_BOX_ICON_IMAGES)
            LogMsgA(2, "Score box %u: icon %u is beyond the icon list; none shown.\n", m_timerIndex, icon);
        // Set before the image is loaded, so it tells the choice even when no texture could be
        // made.
        m_icon = image;
        if (image < 0) {
            DestroyChild(id, SCORE_BOX_CHILD_ICON);
            return;
        }
        FrameId child = FrameGetChild(id, SCORE_BOX_CHILD_ICON);
        if (!child)
            child = FrameCreate(id, ICON_STYLES, SCORE_BOX_CHILD_ICON, CtlImgProc, 0, nullptr);
        if (!child || !s_iconImageList)
            return;
        FrameTexPoint dims{}, pos{};
        HGrTexture texture = FrameImageListCreateTexture(s_iconImageList, uint32_t(image), &dims, &pos);
        if (!texture)
            return;
        // Team colour 0 means no tint. The tint is applied to the texture before the material is
        // built from it.
        if (teamColor) {
            const ConstTeamColorInfo &tint = ConstColorGetTeamColorInfo(teamColor);
            GrTextureAdjust(texture, tint.shift[0], tint.shift[1], tint.shift[2], tint.shift[3], tint.shift[4]);
        }
        HGrMaterial material = GrMaterialCreate(1, &texture, &TEX_OP, &TEX_ARG, nullptr, nullptr, MATERIAL_FLAGS, 0);
        // Closed whether or not the material was made; the material is likewise closed once the
        // image control has been given it, so the box holds no handle to release later.
        GrTextureClose(texture);
        if (material) {
            CtlImgSetImage(child, material, {SCORE_BOX_ICON_SIDE, SCORE_BOX_ICON_SIDE}, dims, pos);
            GrMaterialClose(material);
        }
    }
    // Bottom line across the top, then the row of title (or timer) and
    // icon, centred; a timer beside a title goes below the row.
    FrameSize Arrange(float width, bool place) {
        const FrameId id = ThisFrame();
        const FrameId bottom = FrameGetChild(id, SCORE_BOX_CHILD_BOTTOM);
        const FrameId title = FrameGetChild(id, SCORE_BOX_CHILD_TITLE);
        const FrameId timer = FrameGetChild(id, SCORE_BOX_CHILD_TIMER);
        const FrameId icon = FrameGetChild(id, SCORE_BOX_CHILD_ICON);
        // Without a title the timer takes its place in the row and nothing goes below, so the
        // timer is never counted twice.
        const FrameId lead = title ? title : timer;
        const FrameId below = title ? timer : 0;
        const FrameSize b = bottom ? FrameGetPreferredSize(bottom, width, 10000) : FrameSize{0, 0};
        const FrameSize l = lead ? FrameGetPreferredSize(lead, width, 10000) : FrameSize{0, 0};
        const FrameSize t = below ? FrameGetPreferredSize(below, width, 10000) : FrameSize{0, 0};
        const float iconW = icon ? SCORE_BOX_ICON_SIDE : 0;
        // The row is at least one icon side high even without an icon, so gaining or losing the
        // icon does not change the height.
        const float rowH = (lead || icon) ? std::max({l.h, iconW, SCORE_BOX_ICON_SIDE}) : 0;
        const float top = b.h + (bottom && (lead || icon) ? ROW_GAP : 0);
        const float height = top + rowH + t.h;
        const float rowW = l.w + iconW;
        if (place) {
            const FrameRect client = FrameGetClientRect(id);
            const float h = client.y1 - client.y0;
            // Frame y runs up, so h - b.h puts the text against the top edge and the rows after it
            // subtract their heights.
            if (bottom)
                FrameSetRect(bottom, {0, h - b.h}, {width, b.h});
            // The tooltip shift moves the row left but is not part of the measured size.
            float x = (width - rowW) / 2 - (m_tipClass ? TIP_SHIFT : 0);
            const float rowTop = h - top;
            if (lead) {
                FrameSetRect(lead, {x, rowTop - (rowH + l.h) / 2}, l);
                if (const FrameId pulse = FrameGetChild(id, SCORE_BOX_CHILD_PULSE)) {
                    const float side = 2 * FrameGetFontHeight(lead);
                    FrameSetRect(pulse, {x + l.w / 2 - side / 2, rowTop - rowH / 2 - side / 2}, {side, side});
                }
                x += l.w;
            }
            if (icon)
                FrameSetRect(icon, {x, rowTop - (rowH + iconW) / 2}, {iconW, iconW});
            if (below)
                FrameSetRect(below, {(width - t.w) / 2, rowTop - rowH - t.h}, t);
        }
        return {std::max({b.w, rowW, t.w}), height};
    }

    uint32_t m_tipClass = 0;
    // Out of range until the first Update gives the box its index.
    uint32_t m_timerIndex = SCORE_BOX_COUNT;
    uint32_t m_seconds = 0;
    bool m_opened = false;
    std::u16string m_title;
};

// Holds no record of the boxes beyond its child frames: a box exists exactly when a child with its
// key does.
class CScoreBoxList : public CUiCtlInstance {
public:
    void OnCreate(const void *) override {
        FrameRegisterMsg(ThisFrame(), UI_MSG_SCORE_SET);
        FrameRegisterMsg(ThisFrame(), UI_MSG_SCORE_REMOVED);
    }
    // A move changes the slots only when it changes a placement flag, so other moves skip the
    // layout.
    void OnPlacementChange(const FrameMsgMoved *) override {
        const uint32_t now = ComputePlacement();
        if (now != m_placement) {
            m_placement = now;
            FrameInvalidateLayout(ThisFrame());
        }
    }
    void OnLayout(const FrameMsgSize *size) override {
        m_placement = ComputePlacement();
        const FrameSize area{std::max(size->width, 0.0f), std::max(size->height, 0.0f)};
        for (uint32_t key = 0; key < SCORE_BOX_COUNT; ++key) {
            const FrameId box = FrameGetChild(ThisFrame(), int32_t(key));
            if (!box)
                continue;
            const FramePoint slot = ScoreBoxSlot(key, area, m_placement);
            const FrameSize s = FrameGetPreferredSize(box, SCORE_BOX_SLOT_W, SCORE_BOX_SLOT_H);
            const float h = std::min(s.h, SCORE_BOX_SLOT_H);
            // The slot's y is its lower edge, so a box shorter than the slot is raised to the
            // slot's top: 60 high in a slot of 100, it starts 40 up.
            FrameSetRect(box, {slot.x, slot.y + SCORE_BOX_SLOT_H - h}, {SCORE_BOX_SLOT_W, h});
        }
    }
    void OnBroadcast(uint32_t msgId, const void *msg) {
        if (!msg)
            return;
        if (msgId == UI_MSG_SCORE_SET) {
            // The index becomes a child code and a slot key, so one out of range is turned away
            // before either use.
            const auto *set = static_cast<const MissionCliScoreSet *>(msg);
            if (set->index >= SCORE_BOX_COUNT) {
                LogMsgA(2, "Score boxes: box key %u is beyond the %u boxes; ignored.\n", set->index, SCORE_BOX_COUNT);
                return;
            }
            if (const FrameId box = FrameGetChild(ThisFrame(), int32_t(set->index)))
                FrameSendMsg(box, SCORE_BOX_MSG_UPDATE, set, nullptr);
            else
                FrameCreate(ThisFrame(), BOX_STYLES, int32_t(set->index), ScoreBoxProc,
                            reinterpret_cast<uintptr_t>(set), nullptr);
        } else if (msgId == UI_MSG_SCORE_REMOVED) {
            // A removal carries just the key, not a score set. A key with no box is harmless, as
            // DestroyChild looks the child up first.
            const uint32_t key = *static_cast<const uint32_t *>(msg);
            if (key < SCORE_BOX_COUNT)
                DestroyChild(ThisFrame(), int32_t(key));
        }
        FrameInvalidateLayout(ThisFrame());
    }

    uint32_t m_placement = 0;

private:
    // Compares the list's centre with the screen's. On a 1000 by 800 screen, a list from x 700 to
    // 900 and y 100 to 500 has its centre at 800, 300 and is taller than wide, so all three flags
    // are set. A tie sets no flag.
    uint32_t ComputePlacement() const {
        const FrameRect r = FrameGetFrameRect(ThisFrame());
        const FrameSize screen = FrameGetRootSize();
        uint32_t flags = 0;
        if ((r.x0 + r.x1) / 2 > screen.w / 2)
            flags |= SCORE_BOX_PLACE_RIGHT;
        // Frame y runs up from the bottom of the screen.
        if ((r.y0 + r.y1) / 2 < screen.h / 2)
            flags |= SCORE_BOX_PLACE_LOWER;
        if (r.y1 - r.y0 > r.x1 - r.x0)
            flags |= SCORE_BOX_PLACE_VERTICAL;
        return flags;
    }
};

}  // namespace

int32_t ScoreBoxIconImage(uint32_t icon) {
    // The range test must come first, as it guards the table lookup.
    return icon < SCORE_BOX_ICON_IMAGES && ICON_SHOWN[icon] ? int32_t(icon) : -1;
}

// Works along the list's longer side first and across it second. With length 400, slot length 100
// and gap 8, boxes 1, 0 and 2 start at 42, 150 and 258, while 4 and 5 start at 96 and 204. Both
// groups use the same row, so they would overlap if shown together; box 3 lines up with box 0, one
// row further in.
FramePoint ScoreBoxSlot(uint32_t key, FrameSize area, uint32_t placement) {
    const bool vertical = placement & SCORE_BOX_PLACE_VERTICAL;
    const float length = vertical ? area.h : area.w;
    const float d = vertical ? SCORE_BOX_SLOT_H : SCORE_BOX_SLOT_W;
    // The first row at the edge nearest the screen border; box 3 one row in.
    float across = vertical ? ((placement & SCORE_BOX_PLACE_RIGHT) ? area.w - SCORE_BOX_SLOT_W : 0)
                            : ((placement & SCORE_BOX_PLACE_LOWER) ? 0 : area.h - SCORE_BOX_SLOT_H);
    float along = 0;
    switch (key) {
    case 1: along = length / 2 - (1.5f * d + SCORE_BOX_GAP); break;
    case 0: along = length / 2 - 0.5f * d; break;
    case 2: along = length / 2 + 0.5f * d + SCORE_BOX_GAP; break;
    case 4: along = length / 2 - (d + 4); break;
    case 5: along = length / 2 + 4; break;
    case 3: {
        along = length / 2 - d / 2;
        const float in = (vertical ? SCORE_BOX_SLOT_W : SCORE_BOX_SLOT_H) + SCORE_BOX_GAP;
        // Inward means growing x from the left edge or growing y from the lower edge, and
        // shrinking from the opposite ones.
        const bool towardsHigher = vertical ? !(placement & SCORE_BOX_PLACE_RIGHT) : (placement & SCORE_BOX_PLACE_LOWER);
        across += towardsHigher ? in : -in;
        break;
    }
    default: break;
    }
    // In a vertical list "along" counts down from the top while y runs up, so it is flipped: 42 in
    // a height of 400 with slots 100 high becomes y 258, which puts box 1 uppermost.
    return vertical ? FramePoint{across, area.h - along - SCORE_BOX_SLOT_H} : FramePoint{along, across};
}

int32_t ScoreBoxProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        // Logged but not refused; the create message still goes on to UiCtlInstanceProc below.
        if (!*static_cast<const uintptr_t *>(msg)) {
            LogMsgA(2, "Score box created without a record.\n");
        }
        break;
    case FRAME_MSG_MEASURE:
        // The instance pointer is checked before use here and in the cases below, so a message to
        // a frame without an instance does nothing.
        if (hdr->param && *hdr->param)
            UiCtlInstancePtr<CScoreBox>(hdr)->Measure(static_cast<const FrameMsgMeasure *>(msg));
        return 1;
    case SCORE_BOX_MSG_UPDATE:
        if (msg && hdr->param && *hdr->param)
            UiCtlInstancePtr<CScoreBox>(hdr)->Update(*static_cast<const MissionCliScoreSet *>(msg), true);
        return 0;
    case SCORE_BOX_MSG_GET_ICON:
        if (out && hdr->param && *hdr->param)
            *static_cast<int32_t *>(out) = UiCtlInstancePtr<CScoreBox>(hdr)->m_icon;
        return 0;
    default:
        break;
    }
    return UiCtlInstanceProc<CScoreBox>(hdr, msg, out);
}

int32_t ScoreBoxListProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_MEASURE: {
        const auto *m = static_cast<const FrameMsgMeasure *>(msg);
        // The size is fixed and ignores how many boxes exist. The wide form makes ComputePlacement
        // see a horizontal list and the other, slightly taller than wide, a vertical one; equal
        // limits give the vertical form.
        const bool wide = m->maxWidth > m->maxHeight;
        m->size[0] = wide ? 466 : 308;
        m->size[1] = wide ? 208 : 316;
        return 1;
    }
    case UI_MSG_SCORE_SET:
    case UI_MSG_SCORE_REMOVED:
        if (hdr->param && *hdr->param)
            UiCtlInstancePtr<CScoreBoxList>(hdr)->OnBroadcast(hdr->msgId, msg);
        return 0;
    default:
        break;
    }
    return UiCtlInstanceProc<CScoreBoxList>(hdr, msg, out);
}

/*
 * Runs three independent editors that each hold one part of a guild tabard: colours, emblem and
 * pattern. A frame procedure per editor answers the randomise, write and take messages and passes
 * the rest to the shared instance handling. Player input reaches OnNotify, which updates the
 * members and then tells the parent, and the parent can collect the result with the write message.
 * Each editor writes only its own words, so one record sent to all three ends up complete.
 * Randomize and Take change the members without sending the change notification themselves.
 */
#include "ui/game/vendors/vntabard.h"

#include <algorithm>

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlrand.h"
#include "const/programmer/constaccount.h"
#include "const/programmer/constcolor.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlslider.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frform.h"
#include "engine/frame/frrect.h"
#include "engine/text/textapi.h"
#include "guild/cli/gucliapi.h"
#include "ui/controls/uictlbtn.h"
#include "ui/controls/uictlinstance.h"
#include "ui/game/controls/gmctlcolorpick.h"

namespace {

// The first part's style holds the bit of the ordinary part style plus one more.
constexpr uint32_t STYLE_PART = 0x40000, STYLE_PART_FIRST = 0xC0000;
constexpr uint32_t STYLE_EMBLEMS = 0xA000;
constexpr uint32_t STYLE_EMBLEM_PAGE = CTL_FRAMELIST_STYLE_SELECTION_MOVES;
constexpr uint32_t STYLE_PATTERN_TEXT = 0x4000;
constexpr uint32_t TEXT_BACKGROUND = 1030, TEXT_EMBLEM = 1029, TEXT_PATTERN = 1031, TEXT_PATTERN_LABEL = 1028;
constexpr uint32_t PICK_ROWS = 4;
constexpr uint32_t CAPE_FLAGS_WORD = 6;

// The create message points at the create parameter, which is itself the address of a record. A
// parameter of 0 gives null, meaning no record.
const VnTabard *CreateTabard(const void *msg) {
    return reinterpret_cast<const VnTabard *>(*static_cast<const uintptr_t *>(msg));
}

// ------------------------------------------------------------ colour editor
class CVnTabardColor : public CUiCtlInstance {
public:
    void OnCreate(const void *msg) override {
        const FrameId id = ThisFrame();
        // The defaults go in before the record is looked at, so an editor created without one
        // still writes valid colours: hue 0 at brightness 8 for the three parts.
        for (VnTabardColorPart &p : m_parts)
            p = {0, VN_TABARD_BRIGHTNESS_DEFAULT};
        // No refresh here, because the slider and the colour picker do not exist yet. The end of
        // this method brings them up to date.
        if (const VnTabard *t = CreateTabard(msg))
            Take(*t, false);
        // The child codes 0, 1 and 2 equal the part indexes, and OnNotify relies on that when it
        // uses a button's code as an index into m_parts.
        const struct {
            int32_t code;
            uint32_t text;
            const char16_t *name;
        } parts[] = {{VN_TABARD_COLOR_CHILD_BACKGROUND, TEXT_BACKGROUND, u"BtnBackground"},
                     {VN_TABARD_COLOR_CHILD_EMBLEM, TEXT_EMBLEM, u"BtnEmblem"},
                     {VN_TABARD_COLOR_CHILD_PATTERN, TEXT_PATTERN, u"BtnPattern"}};
        for (const auto &p : parts) {
            const FrameId b = FrameCreate(id, p.code == VN_TABARD_COLOR_CHILD_EMBLEM ? STYLE_PART_FIRST : STYLE_PART,
                                          p.code, UiCtlBtnProc, TextEncodeIdParam(p.text), p.name);
            // Checks the button that matches the initial value of m_current. Change one and the
            // other must follow, or the marked part is not the one being edited.
            if (p.code == VN_TABARD_COLOR_CHILD_EMBLEM)
                FrameSendMsg(b, CTLBTN_MSG_SET_CHECKED, FrameMsgFromValue(1), nullptr);
        }
        if (const FrameId slider =
                FrameCreate(id, 0, VN_TABARD_COLOR_CHILD_BRIGHTNESS, UiCtlSliderProc, 0, u"Brightness")) {
            // The range includes both ends, so the slider runs from 0 to 15, the valid brightness
            // values.
            const CtlSliderRange range{0, VN_TABARD_HUES - 1};
            FrameSendMsg(slider, CTL_SLIDER_MSG_SET_RANGE, &range, nullptr);
        }
        // These colours and the create record are locals, so the pointers passed on hold only
        // until this method returns. The default brightness is a first fill; RefreshPick below
        // puts in that of the current part.
        uint32_t colors[VN_TABARD_HUES];
        for (uint32_t h = 0; h < VN_TABARD_HUES; ++h)
            colors[h] = VnTabardColorValue({h, VN_TABARD_BRIGHTNESS_DEFAULT});
        const GmCtlColorPickCreate pick{colors, 1, 0, VN_TABARD_HUES, PICK_ROWS, GM_CTL_COLOR_PICK_NONE};
        FrameCreate(id, 0, VN_TABARD_COLOR_CHILD_PICK, GmCtlColorPickProc, reinterpret_cast<uintptr_t>(&pick),
                    u"ColorPick");
        FrameSetForm(id, u"VnGuildTabardColor");
        // Both helpers look the children up by code, so they come after the children are created.
        MoveSlider();
        RefreshPick();
    }

    void OnNotify(const FrameMsgNotify *n) override {
        switch (n->childCode) {
        case VN_TABARD_COLOR_CHILD_BACKGROUND:
        case VN_TABARD_COLOR_CHILD_EMBLEM:
        case VN_TABARD_COLOR_CHILD_PATTERN:
            if (n->notifyCode == CTLBTN_NOTIFY_CLICK) {
                // Switching parts alters which colour is edited, not the tabard, so the controls
                // are refreshed but the parent is not told.
                m_current = uint32_t(n->childCode);
                MoveSlider();
                RefreshPick();
            }
            return;
        case VN_TABARD_COLOR_CHILD_BRIGHTNESS:
            // Both a change and the release read the value back from the slider instead of from
            // the notification.
            if (n->notifyCode == CTL_SLIDER_NOTIFY_CHANGE || n->notifyCode == CTL_SLIDER_NOTIFY_RELEASE) {
                uint32_t value = 0;
                FrameSendMsg(n->childId, CTL_SLIDER_MSG_GET_VALUE, nullptr, &value);
                // Capped at 15, whatever the slider reports.
                m_parts[m_current].brightness = std::min(value, VN_TABARD_HUES - 1);
                // The swatches are shades at the current brightness, so they have to be rebuilt
                // when it moves.
                RefreshPick();
                FrameNotifyParent(ThisFrame(), VN_TABARD_NOTIFY_CHANGED, 0, 0);
            }
            return;
        case VN_TABARD_COLOR_CHILD_PICK:
            if (n->notifyCode == GM_CTL_COLOR_PICK_NOTIFY_PICK) {
                // As an unsigned number a negative parameter becomes very large, so the one
                // comparison below keeps out values on both sides of 0 to 15.
                const auto hue = uint32_t(n->param1);
                if (hue < VN_TABARD_HUES)
                    m_parts[m_current].hue = hue;
                FrameNotifyParent(ThisFrame(), VN_TABARD_NOTIFY_CHANGED, 0, 0);
            }
            return;
        default:
            return;
        }
    }

    void Randomize() {
        // Takes two numbers from the shared generator per part, hue before brightness, in the
        // order background, emblem, pattern. With a given seed the result depends on this order.
        for (VnTabardColorPart &p : m_parts) {
            p.hue = uint32_t(Rand()) % VN_TABARD_HUES;
            p.brightness = uint32_t(Rand()) % VN_TABARD_HUES;
        }
        RefreshPick();
    }

    // The parts are matched to words by name because the orders differ: the emblem is part 1 but
    // word 2, and the pattern is part 2 but word 1. A plain loop would swap them. The other four
    // words are left alone.
    void Write(VnTabard *t) const {
        t->word[VN_TABARD_BACKGROUND] = VnTabardColorValue(m_parts[VN_TABARD_PART_BACKGROUND]);
        t->word[VN_TABARD_EMBLEM_COLOR] = VnTabardColorValue(m_parts[VN_TABARD_PART_EMBLEM]);
        t->word[VN_TABARD_PATTERN_COLOR] = VnTabardColorValue(m_parts[VN_TABARD_PART_PATTERN]);
    }

    // Replaces the three colours but keeps the part being edited. Pass refresh only once the child
    // controls exist.
    void Take(const VnTabard &t, bool refresh) {
        m_parts[VN_TABARD_PART_BACKGROUND] = VnTabardColorPartOf(t.word[VN_TABARD_BACKGROUND]);
        m_parts[VN_TABARD_PART_EMBLEM] = VnTabardColorPartOf(t.word[VN_TABARD_EMBLEM_COLOR]);
        m_parts[VN_TABARD_PART_PATTERN] = VnTabardColorPartOf(t.word[VN_TABARD_PATTERN_COLOR]);
        if (refresh) {
            MoveSlider();
            RefreshPick();
        }
    }

private:
    // Puts the slider at the brightness of the current part, or does nothing if the slider was not
    // created.
    void MoveSlider() {
        if (const FrameId s = FrameGetChild(ThisFrame(), VN_TABARD_COLOR_CHILD_BRIGHTNESS))
            FrameSendMsg(s, CTL_SLIDER_MSG_SET_VALUE, FrameMsgFromValue(m_parts[m_current].brightness), nullptr);
    }
    // Rebuilds the picker with the 16 hues at the current part's brightness and marks that part's
    // hue. A part {3, 12} shows swatches {0, 12} to {15, 12} with number 3 marked.
    void RefreshPick() {
        const FrameId pick = FrameGetChild(ThisFrame(), VN_TABARD_COLOR_CHILD_PICK);
        if (!pick)
            return;
        uint32_t colors[VN_TABARD_HUES];
        for (uint32_t h = 0; h < VN_TABARD_HUES; ++h)
            colors[h] = VnTabardColorValue({h, m_parts[m_current].brightness});
        const GmCtlColorPickRebuild rebuild{colors, m_parts[m_current].hue};
        FrameSendMsg(pick, GM_CTL_COLOR_PICK_MSG_REBUILD, &rebuild, nullptr);
    }

    // Indexed by the VN_TABARD_PART constants, not by the words of the record.
    VnTabardColorPart m_parts[3] = {};
    uint32_t m_current = VN_TABARD_PART_EMBLEM;
};

// ------------------------------------------------------------ emblem picker
class CVnTabardEmblemCell : public CUiCtlInstance {
public:
    void OnCreate(const void *) override {}
    // The cell does not select itself. It reports the press of button 0 to its parent, and its
    // flag changes only when message 70 or 71 comes back through its procedure.
    void OnMouseDown(const FrameMsgMouse *m) override {
        if (m->button == 0)
            FrameNotifyParent(ThisFrame(), 7, 0, 0);
    }
    void OnMeasure(const FrameMsgMeasure *m) override {
        m->size[0] = VN_TABARD_EMBLEM_CELL;
        m->size[1] = VN_TABARD_EMBLEM_CELL;
    }
    // Written by the cell's procedure, not by the mouse handler.
    bool selected = false;
};

// Shows the valid emblems as a list of cells and keeps the index of the chosen one. The list's
// selection and m_selected are kept in step from both sides: OnNotify follows the player's choice,
// Select pushes a choice made by code.
class CVnTabardEmblem : public CUiCtlInstance {
public:
    void OnCreate(const void *msg) override {
        const FrameId id = ThisFrame();
        // Needed before anything else, since it bounds the loop below and Select refuses indexes
        // against it.
        m_count = ConstGuildGetValidEmblemCount();
        const CtlViewChild page{STYLE_EMBLEM_PAGE, CtlFrameListSelectProc, 0};
        const FrameId view =
            FrameCreate(id, STYLE_EMBLEMS, VN_TABARD_EMBLEM_CHILD_EMBLEMS, UiCtlViewProc,
                        reinterpret_cast<uintptr_t>(&page), u"Emblems");
        // The emblem index serves as the item code and as the cell's create parameter. That is why
        // a selection notification can be stored as an emblem directly, and why Select can pass an
        // emblem to the list.
        if (const FrameId list = view ? CtlViewGetPage(view) : 0)
            for (uint32_t e = 0; e < m_count; ++e)
                CtlFrameListAddItem(list, 0, int32_t(e), VnGuildTabardEmblemCellProc, e);
        FrameSetForm(id, u"VnGuildTabardEmblem");
        // Comes after the cells are added, because Select asks the list for the item. Without a
        // record the index stays 0 and no cell is selected here.
        if (const VnTabard *t = CreateTabard(msg))
            Select(t->word[VN_TABARD_EMBLEM]);
    }

    // Notifications that arrive while Select is at work are dropped, so only the player's own
    // choices reach the parent.
    void OnNotify(const FrameMsgNotify *n) override {
        if (n->childCode != VN_TABARD_EMBLEM_CHILD_EMBLEMS || n->notifyCode != CTL_FRAMELIST_NOTIFY_SELECTED ||
            m_quiet)
            return;
        m_selected = uint32_t(n->param1);
        FrameNotifyParent(ThisFrame(), VN_TABARD_NOTIFY_CHANGED, 0, 0);
    }

    // An index outside the valid emblems is ignored and the former choice stays: with 172 emblems,
    // 171 is accepted and 172 is not.
    void Select(uint32_t emblem) {
        if (emblem >= m_count)
            return;
        m_selected = emblem;
        const FrameId view = FrameGetChild(ThisFrame(), VN_TABARD_EMBLEM_CHILD_EMBLEMS);
        // Raised around the list call so that a selection notification caused by it does not come
        // out as a change by the player. It must be lowered again, or later clicks would be
        // ignored.
        m_quiet = true;
        if (const FrameId list = view ? CtlViewGetPage(view) : 0)
            CtlFrameListSelectItem(list, int32_t(emblem));
        m_quiet = false;
    }

    void Randomize() {
        // With no emblem or just one there is nothing to choose, and no number is taken from the
        // generator.
        if (m_count > 1)
            Select(VnTabardEmblemDraw(uint32_t(Rand()), m_selected, m_count));
    }

    uint32_t Selected() const { return m_selected; }

private:
    uint32_t m_count = 0;
    uint32_t m_selected = 0;
    bool m_quiet = false;
};

// ----------------------------------------------------------- pattern stepper
class CVnTabardPattern : public CUiCtlInstance {
public:
    void OnCreate(const void *msg) override {
        const FrameId id = ThisFrame();
        if (const VnTabard *t = CreateTabard(msg))
            Take(*t);
        // The label is a fixed text, so later steps through the patterns leave it as it is.
        if (const FrameId text = FrameCreate(id, STYLE_PATTERN_TEXT, VN_TABARD_PATTERN_CHILD_TEXT, CtlTextProc, 0,
                                             u"TxtPattern"))
            CtlTextSetCodedText(text, TextEncodeId(TEXT_PATTERN_LABEL));
        // The codes run without a gap from 2 to 5, which lets OnNotify recognise the buttons by a
        // range check.
        const struct {
            int32_t code;
            const char16_t *name;
        } buttons[] = {{VN_TABARD_PATTERN_CHILD_LEFT_LARGE, u"BtnLeftLarge"},
                       {VN_TABARD_PATTERN_CHILD_LEFT, u"BtnLeft"},
                       {VN_TABARD_PATTERN_CHILD_RIGHT, u"BtnRight"},
                       {VN_TABARD_PATTERN_CHILD_RIGHT_LARGE, u"BtnRightLarge"}};
        for (const auto &b : buttons)
            FrameCreate(id, 0, b.code, UiCtlBtnProc, 0, b.name);
        FrameSetForm(id, u"VnGuldTabardPattern");
    }

    void OnNotify(const FrameMsgNotify *n) override {
        // The label has code 1 and so falls below the range.
        if (n->notifyCode != CTLBTN_NOTIFY_CLICK || n->childCode < VN_TABARD_PATTERN_CHILD_LEFT_LARGE ||
            n->childCode > VN_TABARD_PATTERN_CHILD_RIGHT_LARGE)
            return;
        VnTabardPatternStep(n->childCode, &m_shape, &m_variant);
        FrameNotifyParent(ThisFrame(), VN_TABARD_NOTIFY_CHANGED, 0, 0);
    }

    void Randomize() {
        // Shape is drawn before variant; swapping the two lines changes what a given seed
        // produces.
        m_shape = uint32_t(Rand()) % VN_TABARD_SHAPES;
        m_variant = uint32_t(Rand()) % VN_TABARD_VARIANTS;
    }

    // The flags word is not edited here. It comes from the cape of the player's present guild at
    // the time of writing, and is 0 without a guild or a cape, so flags given to Take are not
    // handed back.
    void Write(VnTabard *t) const {
        t->word[VN_TABARD_SHAPE] = m_shape;
        t->word[VN_TABARD_VARIANT] = m_variant;
        const uint32_t guild = GuildCliGetPlayerGuildId();
        const uint32_t *cape = guild ? GuildCliGuildGetCape(guild) : nullptr;
        t->word[VN_TABARD_FLAGS] = cape ? cape[CAPE_FLAGS_WORD] : 0;
    }

    // Values too large are brought to the last valid one, so shape 12 becomes 8 and variant 40
    // becomes 31. The emblem picker, by contrast, ignores what is out of range.
    void Take(const VnTabard &t) {
        m_shape = std::min(t.word[VN_TABARD_SHAPE], VN_TABARD_SHAPES - 1);
        m_variant = std::min(t.word[VN_TABARD_VARIANT], VN_TABARD_VARIANTS - 1);
    }

private:
    uint32_t m_shape = 0;
    uint32_t m_variant = 0;
};

// Message 71 without a record to write is a caller's error.
VnTabard *WriteTarget(void *out) {
    // The callers test the returned pointer as well, so nothing is written through null even if
    // execution goes on after the assertion.
    ASSERTMSG(out, "tabard");
    return static_cast<VnTabard *>(out);
}

}  // namespace

uint32_t VnTabardColorValue(VnTabardColorPart part) {
    return ConstColorGuildPack({part.hue, part.brightness});
}

// Both halves are capped at 15, because the hue marks one of 16 swatches and the brightness must
// fit the slider. An unpacked colour id of 20 would come back as hue 15.
VnTabardColorPart VnTabardColorPartOf(uint32_t value) {
    const ConstGuildColor c = ConstColorGuildUnpack(value);
    return {std::min(c.colorId, VN_TABARD_HUES - 1), std::min(c.brightness, VN_TABARD_HUES - 1)};
}

// Reduces the draw to an index and moves one further if it hits the current emblem. With 172
// emblems, draw 175 gives 3; draw 5 while 5 is current gives 6; draw 171 while 171 is current
// wraps to 0. The early return also keeps a count of 0 out of the remainder.
uint32_t VnTabardEmblemDraw(uint32_t drawn, uint32_t current, uint32_t count) {
    if (count <= 1)
        return current;
    const uint32_t index = drawn % count;
    return index == current ? (index + 1) % count : index;
}

// Treats shape and variant as a two-digit number with the variant as the low digit. The small
// buttons move by one and carry into the shape; the large ones move the shape and keep the
// variant. Both ends wrap. The shape must be below 9 and the variant below 32 on entry.
void VnTabardPatternStep(int32_t button, uint32_t *shape, uint32_t *variant) {
    const uint32_t X = VN_TABARD_SHAPES, Y = VN_TABARD_VARIANTS;
    switch (button) {
    // Adding the number of shapes before taking 1 off keeps the unsigned value from dropping below
    // zero: shape 0 gives (0 + 9 - 1) % 9 = 8.
    case VN_TABARD_PATTERN_CHILD_LEFT_LARGE:
        *shape = (*shape + X - 1) % X;
        return;
    case VN_TABARD_PATTERN_CHILD_LEFT:
        // Borrows from the shape, so 3/0 steps back to 2/31 and 0/0 to 8/31.
        if (*variant == 0) {
            *variant = Y - 1;
            *shape = (*shape + X - 1) % X;
        } else {
            --*variant;
        }
        return;
    case VN_TABARD_PATTERN_CHILD_RIGHT:
        // Carries into the shape, so 2/31 steps on to 3/0 and 8/31 returns to 0/0.
        if (*variant + 1 >= Y) {
            *variant = 0;
            *shape = (*shape + 1) % X;
        } else {
            ++*variant;
        }
        return;
    case VN_TABARD_PATTERN_CHILD_RIGHT_LARGE:
        *shape = (*shape + 1) % X;
        return;
    // Other codes leave shape and variant as they are.
    default:
        return;
    }
}

int32_t VnGuildTabardColorProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case VN_TABARD_MSG_RANDOMIZE:
        UiCtlInstancePtr<CVnTabardColor>(hdr)->Randomize();
        return 0;
    case VN_TABARD_MSG_WRITE:
        if (VnTabard *t = WriteTarget(out))
            UiCtlInstancePtr<CVnTabardColor>(hdr)->Write(t);
        return 0;
    case VN_TABARD_MSG_TAKE:
        // A take without a record is ignored. The refresh is wanted here, since the child controls
        // are there to show the new colours.
        if (msg)
            UiCtlInstancePtr<CVnTabardColor>(hdr)->Take(*static_cast<const VnTabard *>(msg), true);
        return 0;
    default:
        return UiCtlInstanceProc<CVnTabardColor>(hdr, msg, out);
    }
}

int32_t VnGuildTabardEmblemProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case VN_TABARD_MSG_RANDOMIZE:
        UiCtlInstancePtr<CVnTabardEmblem>(hdr)->Randomize();
        return 0;
    case VN_TABARD_MSG_WRITE:
        if (VnTabard *t = WriteTarget(out))
            t->word[VN_TABARD_EMBLEM] = UiCtlInstancePtr<CVnTabardEmblem>(hdr)->Selected();
        return 0;
    case VN_TABARD_MSG_TAKE:
        // Goes through Select, so the index is checked, the list follows and the parent is not
        // notified.
        if (msg)
            UiCtlInstancePtr<CVnTabardEmblem>(hdr)->Select(static_cast<const VnTabard *>(msg)->word[VN_TABARD_EMBLEM]);
        return 0;
    default:
        return UiCtlInstanceProc<CVnTabardEmblem>(hdr, msg, out);
    }
}

// Here 70 and 71 have another meaning than in the editors' procedures, where they randomise and
// write. The numbers do not clash because a cell has a procedure of its own.
int32_t VnGuildTabardEmblemCellProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == 70 || hdr->msgId == 71) {
        // The list's unselect and select.
        UiCtlInstancePtr<CVnTabardEmblemCell>(hdr)->selected = hdr->msgId == 71;
        FrameInvalidateLayout(hdr->frameId);
        return 0;
    }
    return UiCtlInstanceProc<CVnTabardEmblemCell>(hdr, msg, out);
}

int32_t VnGuldTabardPatternProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case VN_TABARD_MSG_RANDOMIZE:
        UiCtlInstancePtr<CVnTabardPattern>(hdr)->Randomize();
        return 0;
    case VN_TABARD_MSG_WRITE:
        if (VnTabard *t = WriteTarget(out))
            UiCtlInstancePtr<CVnTabardPattern>(hdr)->Write(t);
        return 0;
    case VN_TABARD_MSG_TAKE:
        // No display needs refreshing after this, as the control shows only a fixed label and its
        // buttons.
        if (msg)
            UiCtlInstancePtr<CVnTabardPattern>(hdr)->Take(*static_cast<const VnTabard *>(msg));
        return 0;
    default:
        return UiCtlInstanceProc<CVnTabardPattern>(hdr, msg, out);
    }
}

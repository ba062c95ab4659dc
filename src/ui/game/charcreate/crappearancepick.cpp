/*
 * Runs an appearance picker as a frame with a background, a label, a selection mark and a fixed
 * set of doll cells, all editing one property of a shared CrContext. Clicks and arrow keys only
 * write a choice index to the context; marks and dolls change when the CR_MSG messages reach
 * CrAppearancePickerProc, which then messages the cells. A folded picker notes outstanding doll
 * updates in flags, and PickerOpen settles them. Cells move by ticks and fade by timers on their
 * own. Picker and cells keep the context pointer, so the context must outlive them.
 */
#include "ui/game/charcreate/crappearancepick.h"

#include <algorithm>
#include <bit>

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlmath.h"
#include "base/rtl/rtlrand.h"
#include "char/chardata.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frform.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frrect.h"
#include "engine/text/textapi.h"
#include "ui/game/charcreate/crcontext.h"
#include "ui/controls/uictlanimselection.h"
#include "ui/game/agents/gmdoll.h"
#include "ui/uiservices.h"

namespace {

// The context state in which pickers react visibly; in other states PickerOpen only records the
// request.
constexpr uint32_t APPEARANCE_STATE = 3;

constexpr uint32_t STYLE_CHILD = 0x300;
constexpr uint32_t STYLE_CELL = 0x18200;
constexpr int32_t LABEL_TEXT_STYLE = 8;
constexpr uint32_t LABEL_COLOR = 0xFFFFEAB8;
constexpr uintptr_t LABEL_FONT_FLAGS = 16;
constexpr float LABEL_LEFT = 8;
constexpr float LABEL_ART_LEFT = 5;
constexpr float LABEL_ART_UP = 8;
constexpr FramePixelSize LABEL_ART_DIMS{256, 64};
constexpr FramePixelSize BACKGROUND_ART_DIMS{128, 128};
constexpr FrameBorders BACKGROUND_INSETS{13, 10, 11, 13};
constexpr FramePixelSize CELL_FRAME_ART_DIMS{64, 64};
// The frame art reaches this far beyond the cell on all four sides.
constexpr float CELL_FRAME_OUTSIDE = 2.5f;

constexpr int32_t LAYER_BACKGROUND = 0;
constexpr int32_t LAYER_CELL = 1;
// A raised cell needs a layer of its own because it outgrows its slot: it reaches 5.1 past its
// resting edge, while the gap between resting cells is 73 - 68 = 5.
constexpr int32_t LAYER_CELL_RAISED = 2;
constexpr int32_t LAYER_SELECTION = 4;
constexpr uint32_t ART_LAYER = 0;

constexpr int32_t TIMER_FILL = 0;
// Equal to TIMER_FILL without a clash: the fill timer runs on the picker's frame, the fade timer
// on a cell's.
constexpr int32_t TIMER_FADE = 0;
constexpr float FADE_STEP_SECONDS = 1.0f / 60;
constexpr float CELL_SMOOTH_SECONDS = 0.075f;
constexpr uint32_t DOLL_PART_MASK = 0xFFFFFFF0;  // the cells hide all composite parts but the four lowest
constexpr float DOLL_HOLD_MAX = 2;  // seconds a doll stands still, so the cells do not move as one
constexpr uint32_t KEY_FLAGS = FRAME_KEY_ANY_MODIFIERS;

// Label text of each property (face, hair colour, hair style; skin colour).
uint32_t LabelText(uint32_t property) {
    switch (property) {
    case CHAR_APPEARANCE_FACE:
        return 419;
    case CHAR_APPEARANCE_HAIR_COLOR:
        return 416;
    case CHAR_APPEARANCE_HAIR_STYLE:
        return 415;
    default:
        return 417;
    }
}

// Instance data of one picker, reached through the message header by Picker().
struct CrAppearancePicker {
    // The last request from CR_PICK_MSG_OPEN, kept even while another state is shown so that
    // PickerStateChanged can replay it.
    uint32_t open;
    uint32_t property;
    CrContext *context;
    FrameId frameId;
    // Set when sex, profession or a refresh made all words stale; cleared by UpdateCells once it
    // sends new ones.
    uint32_t refreshCells;
    // Set when another property changed while folded; the next visible opening then starts a
    // staged fill.
    uint32_t refillCells;
    uint32_t shownState;
    // Index of the next cell the staged fill serves; the fill is over when it reaches Count.
    uint32_t filled;
    uint32_t preset;
    // Index of the cell under the selection mark. It keeps its old value while the current choice
    // lies outside the shown cells.
    uint32_t selected;
};

// Instance data of one cell, separate from the data of the doll it is based on.
struct CrAppearanceCell {
    CrContext *context;
    uint32_t property;
    uint32_t index;
    FrameId frameId;
    uint32_t hovered;
    uint32_t selected;
    // Side length and outward shift are smoothed with the same time constant, so the cell stays
    // centred while it grows: 68 + 2 * 5.1 = 78.2.
    SmoothDamp size;
    SmoothDamp offset;
    CrAppearanceFade fade;
    // Seconds into the fade, kept within 0 and fade.seconds.
    float elapsed;
};

// Carries the float's bits in the message pointer itself. The result is a value, not an address,
// and must not be dereferenced.
const void *FloatMsg(float value) {
    return reinterpret_cast<const void *>(uintptr_t(std::bit_cast<uint32_t>(value)));
}

// Rounds up to whole rows: 0 choices give 0 rows, 4 give 1 and 5 give 2.
uint32_t Rows(uint32_t count) {
    return (count + CR_PICK_COLUMNS - 1) / CR_PICK_COLUMNS;
}

// Bottom-left of cell i in a picker of height h (y grows upward).
FramePoint CellPosition(uint32_t i, float h) {
    // Cell 5 is in column 1, row 1: x = 73 + 8 = 81 and y = h - 2 * 73 - 23 = h - 169. The row
    // counts one extra pitch because y is the cell's bottom edge.
    return {float(i % CR_PICK_COLUMNS) * CR_PICK_PITCH + CR_CELL_LEFT,
            h - float(i / CR_PICK_COLUMNS + 1) * CR_PICK_PITCH - CR_CELL_TOP};
}

float ClientHeight(FrameId id) {
    const FrameRect r = FrameGetClientRect(id);
    return r.y1 - r.y0;
}

// ------------------------------------------------------------ cell

CrAppearanceCell *Cell(const FrameMsgHdr *hdr) {
    return CtlInstanceGet<CrAppearanceCell>(hdr);
}

// Linear in elapsed, without clamping, so callers must keep elapsed within the fade. From 0 to 1
// over 0.5 s, 0.125 s gives 0.25.
float FadeOpacity(const CrAppearanceFade &f, float elapsed) {
    // A fade without length is already finished; this also avoids dividing by zero.
    if (f.seconds <= 0)
        return f.to;
    return f.from + elapsed / f.seconds * (f.to - f.from);
}

// Works from the parent's present height, so a cell called on every tick also follows a resized
// picker.
void CellPlace(const CrAppearanceCell *cell) {
    const FramePoint at = CellPosition(cell->index, ClientHeight(FrameGetParent(cell->frameId)));
    const float offset = cell->offset.current, side = cell->size.current;
    // Moving the corner out by the offset while the side grows by twice as much keeps the centre
    // in place.
    FrameSetRect(cell->frameId, {at.x - offset, at.y - offset}, {side, side});
}

// Sets only the targets and the layer. The layer changes at once, while size and position follow
// over the next ticks.
void CellRaise(CrAppearanceCell *cell, bool raised) {
    cell->offset.target = raised ? CR_CELL_OFFSET_RAISED : 0;
    cell->size.target = raised ? CR_CELL_SIZE_RAISED : CR_CELL_SIZE;
    FrameSetLayer(cell->frameId, raised ? LAYER_CELL_RAISED : LAYER_CELL);
}

void CellShowAppearance(const CrAppearanceCell *cell) {
    FrameSendMsg(cell->frameId, DOLL_MSG_SET_APPEARANCE,
                 reinterpret_cast<const void *>(uintptr_t(CrAppearanceCellWord(*cell->context, cell->property,
                                                                                cell->index))),
                 nullptr);
}

// Copies the parameter's fields, since PickerCreate passes a local that is gone after the loop
// step. Runs after the doll is created, because it ends by sending the doll a message.
void CellCreate(const FrameMsgHdr *hdr, const CrAppearanceCellCreate *param) {
    ASSERTMSG(param && param->context, "msg.createParam");
    CrAppearanceCell *cell = CtlInstanceCreate<CrAppearanceCell>(hdr);
    cell->context = param->context;
    cell->property = param->property;
    cell->index = param->index;
    cell->frameId = hdr->frameId;
    // Current and target start equal, so the cell rests until CellRaise changes a target.
    cell->size = {CELL_SMOOTH_SECONDS, CR_CELL_SIZE, CR_CELL_SIZE, 0};
    cell->offset = {CELL_SMOOTH_SECONDS, 0, 0, 0};
    // From 0 to 0, so whatever the elapsed time the opacity reached is 0, and the first real fade
    // starts from invisible.
    cell->fade = {0, 0, CR_PICK_FADE_SECONDS};
    FrameRegisterMsg(hdr->frameId, FRAME_MSG_TICK);
    CellShowAppearance(cell);
}

void CellPaint(FrameId id, const FrameMsgPaint *paint) {
    // Paint messages name the wanted layers as bits; without the art layer's bit there is nothing
    // to add.
    if (!(paint->layers & (1u << ART_LAYER)))
        return;
    char16_t path[3];
    const FrameRect r{paint->client.x0 - CELL_FRAME_OUTSIDE, paint->client.y0 - CELL_FRAME_OUTSIDE,
                      paint->client.x1 + CELL_FRAME_OUTSIDE, paint->client.y1 + CELL_FRAME_OUTSIDE};
    FrameContentAddArt(id, &r, UiArtPath(CR_CELL_FRAME_ART, path), CELL_FRAME_ART_DIMS, {0, 0}, CELL_FRAME_ART_DIMS,
                       0, 0, ART_LAYER, nullptr);
}

void CellTick(CrAppearanceCell *cell, const FrameMsgTick *tick) {
    MathSmoothDamp(&cell->size, tick->smoothed);
    MathSmoothDamp(&cell->offset, tick->smoothed);
    CellPlace(cell);
}

// Advances the fade by the time the timer reports, not by a fixed step, so late timers do not
// stretch it.
void CellFadeStep(CrAppearanceCell *cell, float seconds) {
    // Capping at the full length makes the last step land on the final opacity.
    cell->elapsed = std::min(cell->fade.seconds, cell->elapsed + seconds);
    const float opacity = FadeOpacity(cell->fade, cell->elapsed);
    // The doll is told the opacity as well as the frame; both must get the same value.
    FrameSendMsg(cell->frameId, DOLL_MSG_SET_OPACITY, FloatMsg(opacity), nullptr);
    FrameSetOpacity(cell->frameId, opacity);
    // Each step arms the next one, and the chain ends once the fade is complete.
    if (cell->elapsed < cell->fade.seconds)
        FrameSetTimer(cell->frameId, TIMER_FADE, FADE_STEP_SECONDS);
}

// The new fade continues from the opacity the running one reached.
void CellFade(CrAppearanceCell *cell, const CrAppearanceFade *fade) {
    // Must be read before the old fade is overwritten below.
    const float reached = FadeOpacity(cell->fade, cell->elapsed);
    cell->fade = *fade;
    cell->elapsed = 0;
    // Finds the time at which the new fade has the reached opacity. Folding after 0.2 s of a 0.5 s
    // fade-in: reached is 0.4, so elapsed becomes (0.4 - 1) / (0 - 1) * 0.5 = 0.3 and 0.2 s
    // remain. Equal ends would divide by zero and start at 0. An invisible cell told to fade out
    // starts at the end, so it does not flash.
    if (fade->to != fade->from && fade->seconds > 0)
        cell->elapsed = std::clamp((reached - fade->from) / (fade->to - fade->from) * fade->seconds, 0.0f,
                                   fade->seconds);
    // Drops the old fade's pending step so that only one chain of timers runs.
    FrameKillTimer(cell->frameId, TIMER_FADE);
    FrameSetTimer(cell->frameId, TIMER_FADE, FADE_STEP_SECONDS);
}

// ------------------------------------------------------------ picker

CrAppearancePicker *Picker(const FrameMsgHdr *hdr) {
    return CtlInstanceGet<CrAppearancePicker>(hdr);
}

// i must be below CR_PICK_CELLS; the cells' child ids follow on from CR_PICK_CHILD_FIRST_CELL.
FrameId CellFrame(const CrAppearancePicker *p, uint32_t i) {
    return FrameGetChild(p->frameId, CR_PICK_CHILD_FIRST_CELL + int32_t(i));
}

// Worked out afresh on each call, since race, sex and profession in the context can change it.
// Capped at the number of cell frames that exist.
uint32_t Count(const CrAppearancePicker *p) {
    const CrContext &c = *p->context;
    const uint32_t race = CharCliAppearanceSlotDecode(CHAR_APPEARANCE_RACE, c.GetAppearance());
    return std::min(CR_PICK_CELLS, CrAppearanceChoiceCount(race, c.GetSex(), c.GetProfession(), p->property));
}

// Converts the context's stored value to a choice index. The result is not checked against Count,
// so callers compare or clamp it.
uint32_t CurrentChoice(const CrAppearancePicker *p) {
    const CrContext &c = *p->context;
    const uint32_t race = CharCliAppearanceSlotDecode(CHAR_APPEARANCE_RACE, c.GetAppearance());
    return CrAppearanceValueToIndex(p->property, c.GetAppearanceProperty(p->property), race, c.GetSex(),
                                    c.GetProfession());
}

// The mark surrounds a raised cell, which the selected one is: it starts 8.1 left of the resting
// corner, where the raised cell starts 5.1 left.
void PlaceSelection(const CrAppearancePicker *p) {
    const FramePoint at = CellPosition(p->selected, ClientHeight(p->frameId));
    FrameSetRect(FrameGetChild(p->frameId, CR_PICK_CHILD_SELECTION),
                 {at.x - CR_SELECTION_SHIFT[0], at.y - CR_SELECTION_SHIFT[1]}, {CR_SELECTION_SIZE, CR_SELECTION_SIZE});
}

// Marks the current choice and, with appearance, gives every cell its word.
void UpdateCells(CrAppearancePicker *p, bool appearance) {
    if (appearance)
        p->refreshCells = 0;
    const uint32_t count = Count(p), current = CurrentChoice(p);
    for (uint32_t i = 0; i < CR_PICK_CELLS; ++i) {
        const FrameId cell = CellFrame(p, i);
        // Cells without a choice are hidden here, but cells with one are not shown again; that is
        // left to PickerOpen.
        if (i >= count) {
            FrameShow(cell, 0);
            continue;
        }
        if (appearance)
            FrameSendMsg(cell, DOLL_MSG_SET_APPEARANCE,
                         reinterpret_cast<const void *>(
                             uintptr_t(CrAppearanceCellWord(*p->context, p->property, i))),
                         nullptr);
        // Sent to all cells with a choice, so the former selection is lowered too; a cell ignores
        // a value it already has.
        FrameSendMsg(cell, CR_CELL_MSG_SELECT, FrameMsgFromValue(i == current), nullptr);
    }
    // With no matching cell the mark stays where it was, as there is no place for it.
    if (current < count) {
        p->selected = current;
        PlaceSelection(p);
    }
}

// Serves one cell per call and arms the timer for the next, which spreads the rebuilding of dolls
// over time. With 16 choices the last is served after 15 * 0.03125 = 0.47 s, just within the 0.5 s
// fade.
void FillNext(CrAppearancePicker *p) {
    // Count is asked again at each step, so a fill stops early if the choices became fewer.
    if (p->filled >= Count(p))
        return;
    FrameSetTimer(p->frameId, TIMER_FILL, CR_PICK_FILL_SECONDS);
    const uint32_t i = p->filled++;
    FrameSendMsg(CellFrame(p, i), DOLL_MSG_SET_APPEARANCE,
                 reinterpret_cast<const void *>(uintptr_t(CrAppearanceCellWord(*p->context, p->property, i))),
                 nullptr);
}

// Kills the pending step first, or two chains would advance the same counter. The first cell is
// served at once, the others by timer.
void RestartFill(CrAppearancePicker *p) {
    FrameKillTimer(p->frameId, TIMER_FILL);
    p->filled = 0;
    FillNext(p);
}

void Fade(FrameId id, float from, float to) {
    FrameFade(id, from, to, CR_PICK_FADE_SECONDS, 0);
}

// Opens or folds with fades. Folding leaves the cells shown at opacity 0 rather than hiding them.
void PickerOpen(CrAppearancePicker *p, uint32_t open) {
    // Stored before the state test, so a request made in another state is not lost.
    p->open = open;
    if (p->shownState != APPEARANCE_STATE)
        return;
    const uint32_t count = Count(p);
    const FrameId background = FrameGetChild(p->frameId, CR_PICK_CHILD_BACKGROUND);
    const FrameId selection = FrameGetChild(p->frameId, CR_PICK_CHILD_SELECTION);
    const float from = open ? 0.0f : 1.0f, to = open ? 1.0f : 0.0f;
    for (uint32_t i = 0; i < CR_PICK_CELLS; ++i) {
        const FrameId cell = CellFrame(p, i);
        if (i >= count) {
            FrameShow(cell, 0);
            continue;
        }
        // Names the full range; CellFade shortens it when the cell is already part of the way.
        const CrAppearanceFade fade{from, to, CR_PICK_FADE_SECONDS};
        FrameSendMsg(cell, CR_CELL_MSG_FADE, &fade, nullptr);
        if (open) {
            FrameShow(cell, 1);
            FrameSendMsg(cell, DOLL_MSG_SET_HOLD, FloatMsg(RandomFloatRange(0, DOLL_HOLD_MAX)), nullptr);
        }
    }
    if (open) {
        // Work put off while folded is done now: stale words go to all cells together, while a
        // change of another property is filled in cell by cell.
        if (p->refreshCells)
            UpdateCells(p, true);
        if (p->refillCells) {
            p->refillCells = 0;
            RestartFill(p);
        }
        Fade(background, CR_PICK_FOLDED_OPACITY, 1);
        Fade(selection, 0, 1);
        // Moves the keyboard focus to the picker that was just opened.
        FrameSetFocus(p->frameId);
    } else {
        Fade(background, 1, CR_PICK_FOLDED_OPACITY);
        Fade(selection, 1, 0);
    }
}

// Builds all children once, including cells that have no choice at present, so a later change of
// count needs no new frames. The picker starts folded, with its cells hidden.
void PickerCreate(const FrameMsgHdr *hdr, const CrAppearancePickerCreate *param) {
    ASSERTMSG(param && param->context, "msg.createParam");
    const FrameId id = hdr->frameId;
    CrAppearancePicker *p = CtlInstanceCreate<CrAppearancePicker>(hdr);
    p->property = param->property;
    p->context = param->context;
    p->frameId = id;
    // Assumed, not asked from the context; CR_MSG_STATE_CHANGED brings the real state.
    p->shownState = APPEARANCE_STATE;
    p->preset = param->preset;

    const FrameId background = FrameCreate(id, STYLE_CHILD, CR_PICK_CHILD_BACKGROUND, CrPickerBackgroundProc, 0,
                                           u"Background");
    FrameSetLayer(background, LAYER_BACKGROUND);
    const FrameId label = FrameCreate(id, STYLE_CHILD, CR_PICK_CHILD_LABEL, CtlTextProc,
                                      reinterpret_cast<uintptr_t>(TextEncodeId(LabelText(p->property))), u"Label");
    FramePushClass(label, CrLabelArtProc, 0);
    FrameSetTextStyle(label, LABEL_TEXT_STYLE);
    const uint32_t color = LABEL_COLOR;
    // The colour goes by address, while the font flags below travel in the pointer value itself.
    FrameSendMsg(label, CTLTEXT_MSG_SET_COLOR, &color, nullptr);
    FrameSendMsg(label, CTLTEXT_MSG_SET_FONT_FLAGS, reinterpret_cast<const void *>(LABEL_FONT_FLAGS), nullptr);
    const FrameId selection = FrameCreate(id, STYLE_CHILD, CR_PICK_CHILD_SELECTION, UiCtlAnimSelectionProc, 0,
                                          u"Selection");
    FrameSetLayer(selection, LAYER_SELECTION);

    for (uint32_t i = 0; i < CR_PICK_CELLS; ++i) {
        // The names run from Face1 to Face16. The rest of the array is zero, so the name is
        // terminated after one digit or two.
        char16_t name[8] = u"Face";
        const uint32_t n = i + 1;
        uint32_t at = 4;
        if (n >= 10)
            name[at++] = char16_t(u'0' + n / 10);
        name[at] = char16_t(u'0' + n % 10);
        const CrAppearanceCellCreate cellParam{p->context, p->property, i};
        const FrameId cell = FrameCreate(id, STYLE_CELL, CR_PICK_CHILD_FIRST_CELL + int32_t(i), CrAppearanceCellProc,
                                         reinterpret_cast<uintptr_t>(&cellParam), name);
        FrameSetLayer(cell, LAYER_CELL);
        const GmDollCamera camera{p->preset, 1};
        FrameSendMsg(cell, DOLL_MSG_SET_CAMERA, &camera, nullptr);
        FrameSendMsg(cell, DOLL_MSG_SET_PART_MASK, reinterpret_cast<const void *>(uintptr_t(DOLL_PART_MASK)),
                     nullptr);
        const GmDollControls controls{0, 0, p->preset};
        FrameSendMsg(cell, DOLL_MSG_SET_CONTROLS, &controls, nullptr);
        // Stays hidden until PickerOpen shows the cells that have a choice.
        FrameShow(cell, 0);
        FrameInvalidateLayout(cell);
    }
    FrameSetOpacity(background, CR_PICK_FOLDED_OPACITY);
    FrameSetOpacity(selection, 0);
    for (uint32_t msgId : {CR_MSG_SEX_CHANGED, CR_MSG_APPEARANCE_CHANGED, CR_MSG_PROFESSION_CHANGED,
                           CR_MSG_APPEARANCE_REFRESH, CR_MSG_STATE_CHANGED})
        FrameRegisterMsg(id, msgId);
    FrameSetForm(id, u"CharCreate-AppearancePick");
    FrameSendMsg(CellFrame(p, 0), CR_CELL_MSG_SELECT, FrameMsgFromValue(1), nullptr);
    // The group may be made after the state change that shows it: the
    // selection starts on the current choice rather than on the first cell.
    UpdateCells(p, false);
    // Relies on the four key codes being consecutive, with down the lowest and up the highest.
    for (uint32_t key = CR_PICK_KEY_DOWN; key <= CR_PICK_KEY_UP; ++key)
        FrameRegisterKey(id, key, KEY_FLAGS);
}

// Height follows the number of rows: 6 choices need 2 rows, 2 * 73 + 27 = 173. Without choices 27
// remains for the label.
void PickerMeasure(const CrAppearancePicker *p, const FrameMsgMeasure *m) {
    m->size[0] = CR_PICK_WIDTH;
    m->size[1] = float(Rows(Count(p))) * CR_PICK_PITCH + CR_PICK_EXTRA_HEIGHT;
}

void PickerSize(CrAppearancePicker *p, const FrameMsgSize *size) {
    const FrameId id = p->frameId;
    FrameSetRect(FrameGetChild(id, CR_PICK_CHILD_BACKGROUND), {0, 0}, {size->width, size->height});
    const FrameId label = FrameGetChild(id, CR_PICK_CHILD_LABEL);
    const FrameSize labelSize = FrameGetPreferredSize(label, size->width, size->height);
    // y grows upward, so subtracting the label's height puts it against the top edge.
    FrameSetRect(label, {LABEL_LEFT, size->height - labelSize.h}, labelSize);
    // Cells place themselves on every tick; until the first one they sit at
    // their resting place.
    for (uint32_t i = 0; i < CR_PICK_CELLS; ++i) {
        const FramePoint at = CellPosition(i, size->height);
        const FrameRect now = FrameGetFrameRect(CellFrame(p, i));
        // Only cells without a width are placed; one that already has a size may be raised or
        // moving, and would jump.
        if (now.x1 - now.x0 <= 0)
            FrameSetRect(CellFrame(p, i), at, {CR_CELL_SIZE, CR_CELL_SIZE});
    }
    PlaceSelection(p);
}

// Turns an arrow key into a new choice in the context. The cells are not touched here; their marks
// follow with CR_MSG_APPEARANCE_CHANGED.
void PickerKey(CrAppearancePicker *p, uint32_t key) {
    const uint32_t count = Count(p);
    // A folded picker registers the same keys, so it has to ignore them here.
    if (!p->open || !count)
        return;
    // The current choice can lie beyond the shown cells; clamping gives the step a valid start.
    // count - 1 is sound because 0 was ruled out above.
    const uint32_t next = CrAppearanceKeyStep(key, std::min(CurrentChoice(p), count - 1), count);
    p->context->SetAppearanceProperty(p->property, next);
}

// Decides how much a changed property costs the picker: a moved mark, nothing, or new words for
// all its cells.
void PickerAppearanceChanged(CrAppearancePicker *p, uint32_t property) {
    // Each cell replaces this property with its own choice, so the dolls stay as they are and only
    // the mark moves.
    if (property == p->property) {
        UpdateCells(p, false);
        return;
    }
    // Size does not show in the cells, whose words have every scale bit set; a profession change
    // has its own message, handled by PickerRefresh.
    if (property == CHAR_APPEARANCE_SIZE || property == CHAR_APPEARANCE_PROFESSION)
        return;
    // Remembered for the next opening; an open picker clears the flag and starts filling right
    // away.
    p->refillCells = 1;
    if (p->open) {
        p->refillCells = 0;
        RestartFill(p);
    }
}

void PickerRefresh(CrAppearancePicker *p) {
    p->refreshCells = 1;
    // The number of choices may have changed, and with it the rows and the picker's height.
    FrameInvalidateSize(p->frameId);
    if (p->open)
        UpdateCells(p, true);
}

void PickerStateChanged(CrAppearancePicker *p) {
    // Must be updated before PickerOpen, which does nothing visible in any other state.
    p->shownState = p->context->GetState();
    if (p->shownState != APPEARANCE_STATE)
        return;
    // Replays the stored request, which may have come while another state was shown.
    PickerOpen(p, p->open);
    UpdateCells(p, false);
    const uint32_t count = Count(p);
    for (uint32_t i = 0; i < count; ++i)
        FrameInvalidateLayout(CellFrame(p, i));
}

}  // namespace

uint32_t CrAppearanceCellWord(const CrContext &context, uint32_t property, uint32_t index) {
    const uint32_t word = context.GetAppearance();
    const uint32_t race = CharCliAppearanceSlotDecode(CHAR_APPEARANCE_RACE, word);
    const uint32_t value = CrAppearanceIndexToValue(property, index, race, context.GetSex(), context.GetProfession());
    // Encoding all ones gives the bits the property occupies, so they can be cleared before the
    // new value is put in.
    const uint32_t mask = CharCliAppearanceSlotEncode(property, ~0u);
    // The same scale for all cells makes the dolls equally large whatever size the character has.
    const uint32_t scale = CharCliAppearanceSlotEncode(CHAR_APPEARANCE_SIZE, ~0u);
    return (word & ~mask) | CharCliAppearanceSlotEncode(property, value) | scale;
}

// Steps through the grid with wrap-around: left and right run through all choices, up and down
// stay in the column. l must be below count.
uint32_t CrAppearanceKeyStep(uint32_t key, uint32_t l, uint32_t count) {
    if (!count)
        return l;
    const int32_t n = int32_t(count), at = int32_t(l);
    int32_t next = at;
    switch (key) {
    case CR_PICK_KEY_DOWN:
        // Below the last row it returns to the top of the column: with 7 choices, 5 goes to 5 % 4
        // = 1.
        next = at + 4 >= n ? at % 4 : at + 4;
        break;
    case CR_PICK_KEY_LEFT:
        next = at - 1 < 0 ? n - 1 : at - 1;
        break;
    case CR_PICK_KEY_RIGHT:
        next = at + 1 >= n ? 0 : at + 1;
        break;
    case CR_PICK_KEY_UP:
        next = at - 4;
        if (next < 0) {
            // Wraps to the bottom row, or one row higher if that row is too short. With 10
            // choices, 3 gives -1 + 12 = 11, which is past the end, so 7. With 7 choices, 1 gives
            // -3 + 8 = 5, which exists.
            next += 4 * int32_t(Rows(count));
            if (next >= n)
                next -= 4;
        }
        break;
    default:
        break;
    }
    return uint32_t(next);
}

// Handles what makes a doll a picker cell and passes the rest to GmDollProc through FrameDefProc.
// Cases that return at once keep the message from the doll.
int32_t CrAppearanceCellProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        *static_cast<const FrameMsgGetBaseClass *>(msg)->baseProc = GmDollProc;
        return 0;
    case FRAME_MSG_CREATE: {
        // The doll underneath is made first: the cell shows its word at once.
        const int32_t result = FrameDefProc(hdr, msg, out);
        CellCreate(hdr, reinterpret_cast<const CrAppearanceCellCreate *>(*static_cast<const uintptr_t *>(msg)));
        return result;
    }
    // The instance slot can be empty, in which case there is nothing to free; the doll below still
    // gets the message.
    case FRAME_MSG_DESTROY:
        if (hdr->param && *hdr->param)
            CtlInstanceFree(hdr, Cell(hdr));
        break;
    case FRAME_MSG_PAINT:
        CellPaint(hdr->frameId, static_cast<const FrameMsgPaint *>(msg));
        break;
    case FRAME_MSG_MOUSE_DOWN: {
        const CrAppearanceCell *cell = Cell(hdr);
        // Writes the choice only; the cell is raised when the picker answers with
        // CR_CELL_MSG_SELECT.
        cell->context->SetAppearanceProperty(cell->property, cell->index);
        char16_t path[3];
        UiPlaySound(UiArtPath(CR_CELL_SOUND, path), 0);
        return 0;
    }
    case FRAME_MSG_MOUSE_OVER: {
        CrAppearanceCell *cell = Cell(hdr);
        cell->hovered = FrameMsgValue(msg) ? 1 : 0;
        // A selected cell stays raised when the mouse leaves it.
        if (!cell->selected)
            CellRaise(cell, cell->hovered);
        break;
    }
    case FRAME_MSG_TICK:
        CellTick(Cell(hdr), static_cast<const FrameMsgTick *>(msg));
        break;
    case FRAME_MSG_TIMER:
        // Timers with other codes are left to the doll.
        if (static_cast<const FrameMsgTimer *>(msg)->code == TIMER_FADE) {
            CellFadeStep(Cell(hdr), static_cast<const FrameMsgTimer *>(msg)->elapsed);
            return 0;
        }
        break;
    case CR_CELL_MSG_SELECT: {
        CrAppearanceCell *cell = Cell(hdr);
        const uint32_t selected = CtlMsgArg(msg) ? 1 : 0;
        // UpdateCells repeats the message to unchanged cells; without this test a hovered cell
        // would be lowered each time.
        if (selected != cell->selected) {
            cell->selected = selected;
            CellRaise(cell, selected);
        }
        return 0;
    }
    case CR_CELL_MSG_FADE:
        CellFade(Cell(hdr), static_cast<const CrAppearanceFade *>(msg));
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

// Routes frame messages, the owner's open request and the context's change messages to the
// functions above.
int32_t CrAppearancePickerProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        PickerCreate(hdr, reinterpret_cast<const CrAppearancePickerCreate *>(*static_cast<const uintptr_t *>(msg)));
        return 0;
    case FRAME_MSG_DESTROY:
        if (hdr->param && *hdr->param)
            CtlInstanceFree(hdr, Picker(hdr));
        break;
    case FRAME_MSG_MEASURE: {
        // The default runs first because PickerMeasure then overwrites the size it gave.
        const int32_t result = FrameDefProc(hdr, msg, out);
        PickerMeasure(Picker(hdr), static_cast<const FrameMsgMeasure *>(msg));
        return result;
    }
    case FRAME_MSG_SIZE:
        PickerSize(Picker(hdr), static_cast<const FrameMsgSize *>(msg));
        return 0;
    case FRAME_MSG_TIMER:
        if (static_cast<const FrameMsgTimer *>(msg)->code == TIMER_FILL) {
            FillNext(Picker(hdr));
            return 0;
        }
        break;
    case FRAME_MSG_KEY_DOWN:
        PickerKey(Picker(hdr), static_cast<const FrameMsgKey *>(msg)->code);
        return 0;
    case CR_PICK_MSG_OPEN:
        PickerOpen(Picker(hdr), uint32_t(CtlMsgArg(msg)));
        return 0;
    case CR_MSG_APPEARANCE_CHANGED:
        PickerAppearanceChanged(Picker(hdr), *static_cast<const uint32_t *>(msg));
        return 0;
    // These three can alter both the number of choices and the words, so they share the full
    // refresh.
    case CR_MSG_SEX_CHANGED:
    case CR_MSG_PROFESSION_CHANGED:
    case CR_MSG_APPEARANCE_REFRESH:
        PickerRefresh(Picker(hdr));
        return 0;
    case CR_MSG_STATE_CHANGED:
        PickerStateChanged(Picker(hdr));
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

// The art is added before the message is passed on; the insets keep the borders unscaled while the
// middle fits the picker's size.
int32_t CrPickerBackgroundProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == FRAME_MSG_PAINT) {
        const auto *paint = static_cast<const FrameMsgPaint *>(msg);
        if (paint->layers & (1u << ART_LAYER)) {
            char16_t path[3];
            FrameContentAddNineGrid(hdr->frameId, &paint->client, &BACKGROUND_INSETS,
                                    UiArtPath(CR_PICK_BACKGROUND_ART, path), BACKGROUND_ART_DIMS, 0, 0, ART_LAYER,
                                    nullptr);
        }
    }
    return FrameDefProc(hdr, msg, out);
}

int32_t CrLabelArtProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == FRAME_MSG_PAINT) {
        const auto *paint = static_cast<const FrameMsgPaint *>(msg);
        if (paint->layers & (1u << ART_LAYER)) {
            char16_t path[3];
            // Shifts the art 8 up and extends it 5 to the left of the label; y grows upward, so up
            // is added to both y edges.
            const FrameRect r{paint->client.x0 - LABEL_ART_LEFT, paint->client.y0 + LABEL_ART_UP, paint->client.x1,
                              paint->client.y1 + LABEL_ART_UP};
            FrameContentAddArt(hdr->frameId, &r, UiArtPath(CR_LABEL_ART, path), LABEL_ART_DIMS, {0, 0},
                               LABEL_ART_DIMS, 0, 0, ART_LAYER, nullptr);
        }
    }
    return FrameDefProc(hdr, msg, out);
}

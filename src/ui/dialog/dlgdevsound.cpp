/*
 * Ties rows of sliders to file-level variables, to value texts and, for the distance rows, to the
 * sound manager. Creating the dialog makes the children, places them through a form and loads the
 * stored values into them. A slider change then returns as a child notification, which is clamped,
 * stored and shown, and for a distance row passed on to the sound manager. Child codes are the
 * link between these steps: a row's slider is its label's code plus 1 and its value text plus 2,
 * so creation, layout and notification handling must agree on the numbering.
 */
#include "ui/dialog/dlgdevsound.h"

#include <algorithm>
#include <iterator>

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlstr.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctlslider.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frform.h"
#include "engine/frame/frnonclient.h"
#include "engine/frame/frrect.h"
#include "engine/sound/sndmain.h"
#include "engine/text/textapi.h"
#include "engine/text/textwriter.h"
#include "ui/controls/uictlbtn.h"
#include "ui/controls/uictltip.h"

namespace {

constexpr uint32_t STYLE_FIRST_LABEL = 0xA0000;
constexpr uint32_t STYLE_TEXT = 0x20000;
constexpr uint32_t VALUE_CHARS = 64;
constexpr int32_t ROW_HEIGHT = 24;
constexpr int32_t LABEL_X = 20;
constexpr int32_t LABEL_WIDTH = 64;
constexpr int32_t SLIDER_X = 84;
constexpr int32_t SLIDER_WIDTH = 256;
constexpr int32_t VALUE_X = 340;
constexpr int32_t VALUE_WIDTH = 64;
constexpr int32_t DERIVED_MAX_X = 212;
constexpr int32_t DERIVED_WIDTH = 192;
constexpr int32_t DISTANCE_ROWS = 4;
constexpr int32_t CATEGORY_MIN = -4000;
// The sound manager's default distance is in feet, the slider's in yards.
constexpr float DEFAULT_DISTANCE_SCALE = 12;

// The distance model outlives the dialog.
constexpr uint32_t START_ROLL_OFF = 100;  // hundredths
// Minimum and maximum are percentages of the default distance: 30 of 90 gives 27, and 1200 of 90
// gives 1080.
constexpr uint32_t START_MIN_DIST = 30;   // percent
constexpr uint32_t START_MAX_DIST = 1200; // percent
constexpr uint32_t START_DEF_DIST = 90;
// Held as the sliders' whole numbers; the division by 100 happens where they are shown or sent to
// the sound manager.
uint32_t s_rollOff = START_ROLL_OFF;
uint32_t s_minDist = START_MIN_DIST;
uint32_t s_maxDist = START_MAX_DIST;
uint32_t s_defDist = START_DEF_DIST;

struct Category {
    const char16_t *name;
    int32_t value;
};
// An entry's position fixes its child codes and its index k: "speech" is k = 22, so its label is
// 14 + 3 * 22 = 80 and its slider 81.
Category s_categories[DLG_DEV_SOUND_CATEGORIES] = {
    {u"default", 0}, {u"fires", 0},   {u"watfall", 0}, {u"shrine", 0}, {u"skillb", 0},  {u"skills", 0},
    {u"skillw", 0},  {u"axehit", 0},  {u"hamhit", 0},  {u"swohit", 0}, {u"arrhit", 0},  {u"maghit", 0},
    {u"woosh", 0},   {u"plyvoc", 0},  {u"monvoc", 0},  {u"ambloop", 0}, {u"ambone", 0}, {u"feet", 0},
    {u"chamhit", 0}, {u"caxehit", 0}, {u"cmaghit", 0}, {u"carrhit", 0}, {u"speech", 0},
};

// Counts live dialogs: it must be 0 before a create and 0 again after a destroy. The values above
// are shared, so two dialogs would write to the same ones.
uint32_t s_instance;

// A distance row: its label, the value it sets and the slider's range.
struct DistanceRow {
    const char16_t *label;
    uint32_t *value;
    int32_t min, max;
};
// Row order must match the DLG_DEV_SOUND_* codes, since row r's slider is child 3 * r + 1, and
// OnNotify finds the row again by dividing the code by 3.
const DistanceRow s_distances[DISTANCE_ROWS] = {
    {u"FallOff", &s_rollOff, 0, 1000},
    {u"MinDist", &s_minDist, 0, 100},
    {u"MaxDist", &s_maxDist, 1, 10000},
    {u"DefDist", &s_defDist, 1, 500},
};

const CodedString *Literal(const char16_t *text) {
    return TextEncode(TEXT_BUILTIN_STR1, TEXT_PARAM_STR1, text, TEXT_PARAM_NONE);
}

void SetLiteral(FrameId dlg, int32_t code, const char16_t *text) {
    CtlTextSetCodedText(FrameGetChild(dlg, code), Literal(text));
}

// True for codes 15, 18 and so on up to 81. The code must be tested against the first label as
// well, because for smaller codes the division and remainder can still look valid: code 12 gives
// -1 / 3 = 0. Code 84 gives k = 23 and is rejected.
bool IsCategorySlider(int32_t code) {
    const int32_t k = (code - DLG_DEV_SOUND_CATEGORY_FIRST - 1) / 3;
    return code > DLG_DEV_SOUND_CATEGORY_FIRST && (code - DLG_DEV_SOUND_CATEGORY_FIRST - 1) % 3 == 0 &&
           k < int32_t(DLG_DEV_SOUND_CATEGORIES);
}

// Takes the code of the value text, not of the slider. The derived texts are computed from the
// stored variables rather than from the value passed in, so a caller must store a new distance
// before calling this.
void DlgDevSoundShowValue(FrameId dlg, int32_t code, int32_t value) {
    char16_t text[VALUE_CHARS];
    switch (code) {
    case DLG_DEV_SOUND_ROLL_OFF + 1:
        StrPrintf(text, VALUE_CHARS, u"%.2f", double(value) / 100);
        break;
    case DLG_DEV_SOUND_MIN_DIST + 1:
    case DLG_DEV_SOUND_MAX_DIST + 1:
        StrPrintf(text, VALUE_CHARS, u"%u%%", uint32_t(value));
        break;
    case DLG_DEV_SOUND_DEF_DIST + 1:
        StrPrintf(text, VALUE_CHARS, u"%u'", uint32_t(value));
        break;
    default:
        StrPrintf(text, VALUE_CHARS, u"%d", value);
        break;
    }
    SetLiteral(dlg, code, text);
    // Roll-off and the categories have no part in the derived distances, so they stop here.
    if (code != DLG_DEV_SOUND_MIN_DIST + 1 && code != DLG_DEV_SOUND_MAX_DIST + 1 && code != DLG_DEV_SOUND_DEF_DIST + 1)
        return;
    // With the start values this is 90 * 30 / 100 = 27.00, and the maximum below is 1200 * 90 /
    // 100 = 1080.00.
    StrPrintf(text, VALUE_CHARS, u"DefMinDist: %.2f'", double(s_defDist) * s_minDist / 100);
    SetLiteral(dlg, DLG_DEV_SOUND_DEF_MIN, text);
    StrPrintf(text, VALUE_CHARS, u"DefMaxDist: %.2f'", double(s_maxDist) * s_defDist / 100);
    SetLiteral(dlg, DLG_DEV_SOUND_DEF_MAX, text);
}

// Sends the four values together, so a change to one slider resends the other three as stored. The
// start values go out as 1.0, 0.3, 12.0 and 90 * 12 = 1080.
void ApplyDistanceModel() {
    SndSet3dSettings(float(s_rollOff) / 100, float(s_minDist) / 100, float(s_maxDist) / 100,
                     float(s_defDist) * DEFAULT_DISTANCE_SCALE);
}

// The range is set first, so that the position is given against the range it belongs to. A
// negative position passes through the unsigned argument, and the int32_t cast in OnNotify
// recovers the sign.
void SetSlider(FrameId slider, int32_t min, int32_t max, int32_t value) {
    const CtlSliderRange range{min, max};
    FrameSendMsg(slider, CTL_SLIDER_MSG_SET_RANGE, &range, nullptr);
    CtlSendMsg71Arg(slider, uintptr_t(std::clamp(value, min, max)));
}

// Needs the children to exist. Distances are read from the variables and so carry over from the
// previous dialog, while category values are overwritten with 0.
void DlgDevSoundLoad(FrameId dlg) {
    for (int32_t row = 0; row < DISTANCE_ROWS; ++row) {
        const DistanceRow &d = s_distances[row];
        const int32_t slider = 3 * row + 1;
        SetSlider(FrameGetChild(dlg, slider), d.min, d.max, int32_t(*d.value));
        DlgDevSoundShowValue(dlg, slider + 1, int32_t(*d.value));
    }
    for (uint32_t k = 0; k < DLG_DEV_SOUND_CATEGORIES; ++k) {
        s_categories[k].value = 0;
        const int32_t slider = DLG_DEV_SOUND_CATEGORY_FIRST + 3 * int32_t(k) + 1;
        SetSlider(FrameGetChild(dlg, slider), CATEGORY_MIN, 0, 0);
        DlgDevSoundShowValue(dlg, slider + 1, 0);
    }
}

// A label, its slider and its value text, in code order.
void CreateRow(FrameId dlg, int32_t label, uint32_t labelStyle, const char16_t *name) {
    FrameCreate(dlg, labelStyle, label, CtlTextProc, reinterpret_cast<uintptr_t>(Literal(name)), nullptr);
    FrameCreate(dlg, 0, label + 1, UiCtlSliderProc, 0, nullptr);
    FrameCreate(dlg, STYLE_TEXT, label + 2, CtlTextProc, 0, nullptr);
}

void DlgDevSoundCreateControls(FrameId dlg) {
    for (int32_t row = 0; row < DISTANCE_ROWS; ++row)
        CreateRow(dlg, 3 * row, row == 0 ? STYLE_FIRST_LABEL : STYLE_TEXT, s_distances[row].label);
    FrameCreate(dlg, STYLE_TEXT, DLG_DEV_SOUND_DEF_MIN, CtlTextProc, 0, nullptr);
    FrameCreate(dlg, STYLE_TEXT, DLG_DEV_SOUND_DEF_MAX, CtlTextProc, 0, nullptr);
    for (uint32_t k = 0; k < DLG_DEV_SOUND_CATEGORIES; ++k)
        CreateRow(dlg, DLG_DEV_SOUND_CATEGORY_FIRST + 3 * int32_t(k), STYLE_TEXT, s_categories[k].name);
}

// Rows 24 high from offset 24: the distance rows, the derived texts, then a
// row per category.
void RegisterForm(FrameId dlg) {
    // Indexed by child code, so the codes must run from 0 to 82 without a gap: 12 for the distance
    // rows, 2 derived texts and 23 * 3 = 69 for the categories make 83. A code left out would
    // leave its entry uninitialised.
    FrameFormControl controls[DLG_DEV_SOUND_CONTROLS];
    const uint32_t anchors = FRAME_FORM_LEFT | FRAME_FORM_TOP;
    auto at = [&](int32_t code, int32_t x, int32_t row, int32_t width) {
        controls[code] = {code, x, ROW_HEIGHT + ROW_HEIGHT * row, width, ROW_HEIGHT, anchors, 0, 0};
    };
    auto rowAt = [&](int32_t label, int32_t row) {
        at(label, LABEL_X, row, LABEL_WIDTH);
        at(label + 1, SLIDER_X, row, SLIDER_WIDTH);
        at(label + 2, VALUE_X, row, VALUE_WIDTH);
    };
    for (int32_t row = 0; row < DISTANCE_ROWS; ++row)
        rowAt(3 * row, row);
    at(DLG_DEV_SOUND_DEF_MIN, LABEL_X, DISTANCE_ROWS, DERIVED_WIDTH);
    at(DLG_DEV_SOUND_DEF_MAX, DERIVED_MAX_X, DISTANCE_ROWS, DERIVED_WIDTH);
    // Categories start at row 5, below the derived texts: the first is at 24 + 24 * 5 = 144 and
    // the last, in row 27, at 672, ending at 696 within the height of 720.
    for (int32_t k = 0; k < int32_t(DLG_DEV_SOUND_CATEGORIES); ++k)
        rowAt(DLG_DEV_SOUND_CATEGORY_FIRST + 3 * k, DISTANCE_ROWS + 1 + k);
    const int32_t size[2] = {DLG_DEV_SOUND_WIDTH, DLG_DEV_SOUND_HEIGHT};
    FrameMoveTo(dlg, {0, 0});
    FrameSetSize(dlg, {float(size[0]), float(size[1])});
    FrameRegisterForm(dlg, u"GmView-DlgDevSound", size, DLG_DEV_SOUND_CONTROLS, controls);
}

void DlgDevSoundBuild(FrameId dlg) {
    FrameSetTitle(dlg, Literal(u"DlgDevSound"));
    DlgDevSoundCreateControls(dlg);
    RegisterForm(dlg);
    DlgDevSoundLoad(dlg);
}

// Handles slider changes and ignores other notifications and children. Category values are stored
// and shown without reaching the sound manager; distance values are also applied.
void OnNotify(FrameId dlg, const FrameMsgNotify *n) {
    if (n->notifyCode != CTL_SLIDER_NOTIFY_CHANGE)
        return;
    const auto value = int32_t(n->param1);
    if (IsCategorySlider(n->childCode)) {
        const int32_t k = (n->childCode - DLG_DEV_SOUND_CATEGORY_FIRST - 1) / 3;
        s_categories[k].value = std::clamp(value, CATEGORY_MIN, 0);
        DlgDevSoundShowValue(dlg, n->childCode + 1, s_categories[k].value);
        return;
    }
    // Lets through 1, 4, 7 and 10, the distance sliders; dividing by 3 then gives rows 0 to 3.
    if (n->childCode < 0 || n->childCode >= 3 * DISTANCE_ROWS || n->childCode % 3 != 1)
        return;
    // Within the slider's range the roll-off stays inside what the sound
    // manager takes.
    const DistanceRow &d = s_distances[n->childCode / 3];
    *d.value = uint32_t(std::clamp(value, d.min, d.max));
    // Comes after the store because the derived texts read the variables.
    DlgDevSoundShowValue(dlg, n->childCode + 1, int32_t(*d.value));
    ApplyDistanceModel();
}

}  // namespace

int32_t DlgDevSoundProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_GET_BASE_CLASS: {
        // The style bit is added to those the creator asked for. Returning here keeps the base
        // class just set from going on to the default handler.
        const auto *base = static_cast<const FrameMsgGetBaseClass *>(msg);
        *base->styles |= 0x20;
        *base->baseProc = UiCtlTipProc;
        return 0;
    }
    case FRAME_MSG_CREATE:
        ASSERTMSG(!s_instance++, "!s_instance++");
        DlgDevSoundBuild(hdr->frameId);
        break;
    case FRAME_MSG_DESTROY:
        ASSERTMSG(!--s_instance, "!--s_instance");
        break;
    case FRAME_MSG_CHILD_NOTIFY:
        OnNotify(hdr->frameId, static_cast<const FrameMsgNotify *>(msg));
        break;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

// The result lies between -4000 and 0, since OnNotify clamps before storing. It stays readable
// after the dialog closes, until the next opening zeroes it.
int32_t DlgDevSoundGetCategoryValue(uint32_t k) {
    ASSERTMSG(k < DLG_DEV_SOUND_CATEGORIES, "k < arrsize(s_categories)");
    return s_categories[k].value;
}

// Changes the variables alone: an open dialog keeps its slider positions and texts, and the sound
// manager keeps the settings last applied.
void DlgDevSoundResetDistances() {
    s_rollOff = START_ROLL_OFF;
    s_minDist = START_MIN_DIST;
    s_maxDist = START_MAX_DIST;
    s_defDist = START_DEF_DIST;
}

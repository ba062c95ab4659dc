/*
 * Runs a settings panel whose child controls are the working copy of the values. Build creates the
 * children, and Load fills them from the device, map, view and preference modules. A player's
 * change arrives as a child notice and goes through DlgOptAdvancedOnNotify to DlgOptAdvancedApply,
 * which writes the settings back and notifies the parent. Shader, texture, vertical sync and gamma
 * are written only when their bit in the shared dirty mask is set; the other settings do not wait
 * for a bit. Size changes take a separate path, through a zero-delay timer to a relayout.
 */
#include "ui/dialog/dlgoptadvanced.h"

#include <algorithm>
#include <iterator>

#include "agentview/avprefs.h"
#include "base/rtl/rtlarray.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctlinstance.h"
#include "engine/controls/ctlslider.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frnonclient.h"
#include "engine/frame/frrect.h"
#include "engine/gr/grdev.h"
#include "engine/map/mapapi.h"
#include "engine/services/postproc/postproc.h"
#include "engine/text/textapi.h"
#include "param/param.h"
#include "pref/prapi.h"
#include "ui/controls/uictlbtn.h"
#include "ui/uiapi.h"
#include "ui/uidefs.h"

namespace {

constexpr uint32_t TEXT_TITLE = 1349;
constexpr uint32_t TEXT_HEADER = 1366;
constexpr uint32_t TEXT_AUTO_DETECT = 1367;
constexpr uint32_t TEXT_GAMMA = 1368;
constexpr uint32_t TEXT_INTERFACE = 1370;
constexpr uint32_t TEXT_INTERFACE_NAME = 1372;
constexpr int32_t STYLE_HEADER_TEXT = 8;
constexpr int32_t STYLE_INTERFACE_TEXT = 3;
constexpr uint32_t STYLE_AUTO_DETECT = 0x220000;
constexpr uint32_t DRIVER_KIND_HARDWARE = 1;
constexpr uint32_t FPS_LIMIT_LAST = 3;
constexpr int32_t GAMMA_SLIDER_MAX = 1000;
// The slider maps linearly onto 16.16 fixed point: position 0 gives 0x8000 (0.5), 500 gives
// 0x20000 (2.0) and 1000 gives 0x38000 (3.5).
constexpr uint32_t GAMMA_FIXED_MIN = 0x8000;       // 0.5
constexpr uint32_t GAMMA_FIXED_SPAN = 3 * 0x10000;  // 0.5 .. 3.5
constexpr uint32_t GAMMA_FIXED_ONE = 0x10000;
constexpr float LABEL_EXTRA = 25;
constexpr float LABEL_MAX = 300;
constexpr float HEADER_GAP = 5;
// Even with no delay the relayout runs from its own FRAME_MSG_TIMER, not from the resize notice
// that asked for it.
constexpr float TIMER_SECONDS = 0;

// Bits for the settings that are written only when their own control changed. Values put on the
// device from elsewhere in the meantime thus survive an unrelated change, such as a new terrain
// quality.
constexpr uint32_t DIRTY_GAMMA = 0x1;
constexpr uint32_t DIRTY_SHADER = 0x2;
constexpr uint32_t DIRTY_TEXTURE = 0x4;
constexpr uint32_t DIRTY_VSYNC = 0x8;
constexpr uint32_t DIRTY_ALL = 0xFFFFFFFF;

// One entry of a drop-down list: the id of the text shown and the item data stored with it.
// Settings are compared and saved by value, not by row index.
struct Row {
    uint32_t text;
    uint32_t value;
};
// A drop-down list together with its label. The two codes must lie 14 apart (terrain 15 and 1,
// frame rate 20 and 6), because the layout finds a control by adding that distance to its label's
// code.
struct ListDef {
    int32_t code;
    const char16_t *name;
    int32_t labelCode;
    const char16_t *labelName;
    uint32_t labelText;
    const Row *rows;
    uint32_t rowCount;
};

constexpr Row TERRAIN_ROWS[] = {{1389, 1}, {1390, 2}, {1391, 3}};
constexpr Row REFLECTION_ROWS[] = {{1384, 0}, {1385, 1}, {1386, 2}, {1387, 3}};
// The values fall as the rows rise: row 0 holds reduction 2 and row 2 holds 0, so a row index
// cannot stand in for a value.
constexpr Row TEXTURE_ROWS[] = {{1407, 2}, {1408, 1}, {1409, 0}};
constexpr Row SHADOW_ROWS[] = {{1401, 0}, {1402, 1}, {1403, 2}, {1404, 3}, {100274, 4}};
constexpr Row SHADER_ROWS[] = {{44169, 1}, {44170, 2}, {44171, 3}};
// The highest value here must stay equal to FPS_LIMIT_LAST, to which Load limits the stored
// preference.
constexpr Row FPS_ROWS[] = {{1360, 0}, {78866, 1}, {78867, 2}, {78868, 3}};

constexpr ListDef LISTS[] = {
    {DLG_OPT_ADVANCED_CHILD_TERRAIN, u"CboTerrainQlty", 1, u"TxtTerrainQlty", 1388, TERRAIN_ROWS,
     uint32_t(std::size(TERRAIN_ROWS))},
    {DLG_OPT_ADVANCED_CHILD_REFLECTIONS, u"CboReflectQlty", 2, u"TxtReflectQlty", 1383, REFLECTION_ROWS,
     uint32_t(std::size(REFLECTION_ROWS))},
    {DLG_OPT_ADVANCED_CHILD_TEXTURE, u"CboTextureQlty", 3, u"TxtTextureQlty", 1406, TEXTURE_ROWS,
     uint32_t(std::size(TEXTURE_ROWS))},
    {DLG_OPT_ADVANCED_CHILD_SHADOWS, u"CboShadowQlty", 4, u"TxtShadowQlty", 1400, SHADOW_ROWS,
     uint32_t(std::size(SHADOW_ROWS))},
    {DLG_OPT_ADVANCED_CHILD_SHADER, u"CboShaderQlty", 5, u"TxtShaderQlty", 44168, SHADER_ROWS,
     uint32_t(std::size(SHADER_ROWS))},
    {DLG_OPT_ADVANCED_CHILD_FPS, u"CboFpsLimit", 6, u"TxtFps", 78865, FPS_ROWS, uint32_t(std::size(FPS_ROWS))},
};

struct CheckDef {
    int32_t code;
    const char16_t *name;
    uint32_t text;
};
// This order decides only the order of creation; the place on the panel comes from CHECK_ORDER. A
// new box needs an entry in both, a case in DlgOptAdvancedOnNotify, and its lines in Load and
// Apply.
constexpr CheckDef CHECKS[] = {
    {DLG_OPT_ADVANCED_CHILD_CHK_FILTERING, u"ChkForceFiltering", 73189},
    {DLG_OPT_ADVANCED_CHILD_CHK_POST_PROCESS, u"ChkPostProcess", 1365},
    {DLG_OPT_ADVANCED_CHILD_CHK_VSYNC, u"ChkVsync", 1369},
    {DLG_OPT_ADVANCED_CHILD_CHK_PLAYER_RESOLUTION, u"ChkPlayerResolution", 94122},
    {DLG_OPT_ADVANCED_CHILD_CHK_NO_LOD, u"ChkNoLod", 78869},
};
// Check boxes in the order the layout stacks them.
constexpr int32_t CHECK_ORDER[] = {DLG_OPT_ADVANCED_CHILD_CHK_VSYNC, DLG_OPT_ADVANCED_CHILD_CHK_POST_PROCESS,
                                   DLG_OPT_ADVANCED_CHILD_CHK_FILTERING, DLG_OPT_ADVANCED_CHILD_CHK_NO_LOD,
                                   DLG_OPT_ADVANCED_CHILD_CHK_PLAYER_RESOLUTION};

// State of one panel, created in Build and released on FRAME_MSG_DESTROY. It keeps no setting
// values: those stay in the child controls and are read back from them on apply.
class DlgOptAdvanced : public CUiEngineCtl {
public:
    explicit DlgOptAdvanced(FrameId frameId) : CUiEngineCtl(frameId) {}
    // Whether the device can run post-processing: the box shows the state and
    // applies only then.
    bool postProcessSupported = false;
    // DIRTY_ bits of the controls changed since the last apply. They are set just before
    // DlgOptAdvancedApply runs and cleared at its end; Load does not touch them.
    uint32_t dirty = 0;
    // True from the first resize notice until the relayout has run, so a burst of notices starts
    // one timer.
    bool relayoutPending = false;
};

FrameId Child(FrameId panel, int32_t code) {
    return FrameGetChild(panel, code);
}

// Returns the selected row's item data, or -1 when nothing is selected. 0 is a real value (texture
// reduction 0, for one), so callers must test for >= 0 and skip the write otherwise.
int32_t ListValue(FrameId panel, int32_t code) {
    const FrameId list = Child(panel, code);
    const int32_t row = CtlDropListGetSelection(list);
    return row < 0 ? -1 : int32_t(CtlDropListGetItemData(list, uint32_t(row)));
}

// Selects the first row whose item data equals the value; texture reduction 0 finds row 2. A value
// without a row, such as shader level 0, sends nothing, and the list keeps the selection it had.
void SelectValue(FrameId panel, int32_t code, uint32_t value) {
    const FrameId list = Child(panel, code);
    const uint32_t count = CtlDropListGetCount(list);
    for (uint32_t row = 0; row < count; ++row) {
        if (CtlDropListGetItemData(list, row) == value) {
            FrameSendMsg(list, CTL_DROPLIST_MSG_SELECT, FrameMsgFromValue(int32_t(row)), nullptr);
            return;
        }
    }
}

// The result starts at 0, so a box that leaves the output untouched reads as unchecked.
bool IsChecked(FrameId panel, int32_t code) {
    uint32_t checked = 0;
    FrameSendMsg(Child(panel, code), CTLBTN_MSG_IS_CHECKED, nullptr, &checked);
    return checked != 0;
}

void SetChecked(FrameId panel, int32_t code, bool checked) {
    FrameSendMsg(Child(panel, code), CTLBTN_MSG_SET_CHECKED, FrameMsgFromValue(checked ? 1 : 0), nullptr);
}

int32_t SliderValue(FrameId panel) {
    int32_t value = 0;
    FrameSendMsg(Child(panel, DLG_OPT_ADVANCED_CHILD_GAMMA), CTL_SLIDER_MSG_GET_VALUE, nullptr, &value);
    return value;
}

// Gives windowed and full-screen mode the same value, so the setting does not depend on the mode
// in use.
void SetBothModes(uint32_t metric, uint32_t value) {
    GrDeviceSetModeMetric(nullptr, GR_MODE_WINDOWED, metric, value);
    GrDeviceSetModeMetric(nullptr, GR_MODE_FULLSCREEN, metric, value);
}

// Fills the controls at the end of Build and again on DLG_OPT_ADVANCED_MSG_LOAD. Children are
// looked up by code, so they must exist by then. Most values come from the module that uses them;
// the frame rate, player resolution and level of detail come from the preference store.
void DlgOptAdvancedLoad(const DlgOptAdvanced *panel) {
    const FrameId id = panel->m_frameId;
    // The minimum folds values past the end of the list onto its last entry: a stored 7 selects
    // value 3.
    SelectValue(id, DLG_OPT_ADVANCED_CHILD_FPS,
                std::min(uint32_t(PrefGetEnum(DLG_OPT_GFX_ENUM_FPS_LIMIT)), FPS_LIMIT_LAST));
    SelectValue(id, DLG_OPT_ADVANCED_CHILD_SHADER, GrDeviceGetMetric(nullptr, GR_METRIC_SHADER_LEVEL));
    SelectValue(id, DLG_OPT_ADVANCED_CHILD_SHADOWS, AvPrefGet(AV_PREF_SHADOW_DETAIL));
    SelectValue(id, DLG_OPT_ADVANCED_CHILD_TERRAIN, MapPrefGet(MAP_PREF_TEX_QUALITY));
    SelectValue(id, DLG_OPT_ADVANCED_CHILD_REFLECTIONS, MapPrefGet(MAP_PREF_REFLECTIONS));
    SelectValue(id, DLG_OPT_ADVANCED_CHILD_TEXTURE, GrDeviceGetMetric(nullptr, GR_METRIC_TEXTURE_REDUCTION));
    SetChecked(id, DLG_OPT_ADVANCED_CHILD_CHK_FILTERING, GrDeviceGetMetric(nullptr, GR_METRIC_ANISOTROPIC) != 0);
    // The box follows the running module rather than the stored flag, and stays clear on a device
    // without support.
    SetChecked(id, DLG_OPT_ADVANCED_CHILD_CHK_POST_PROCESS, panel->postProcessSupported && PostProcIsInitialised());
    SetChecked(id, DLG_OPT_ADVANCED_CHILD_CHK_PLAYER_RESOLUTION, PrefGetFlag(DLG_OPT_GFX_FLAG_PLAYER_RESOLUTION));
    SetChecked(id, DLG_OPT_ADVANCED_CHILD_CHK_VSYNC, GrDeviceGetMetric(nullptr, GR_METRIC_VSYNC) != 0);
    SetChecked(id, DLG_OPT_ADVANCED_CHILD_CHK_NO_LOD, PrefGetFlag(DLG_OPT_GFX_FLAG_NO_LOD));
    // Gamma is read for full-screen mode whichever mode is current; Apply writes the same gamma to
    // both.
    const int32_t slider = DlgOptAdvancedSliderFromGamma(GrDeviceGetModeMetric(nullptr, GR_MODE_FULLSCREEN,
                                                                               GR_METRIC_GAMMA));
    FrameSendMsg(Child(id, DLG_OPT_ADVANCED_CHILD_GAMMA), CTL_SLIDER_MSG_SET_VALUE, FrameMsgFromValue(slider),
                 nullptr);
}

// Reads the controls and writes each setting twice, to the module that uses it and to the
// preference store. Settings without a dirty bit are rewritten whichever control changed. A list
// with nothing selected yields -1 and leaves both places as they were.
void DlgOptAdvancedApply(DlgOptAdvanced *panel) {
    const FrameId id = panel->m_frameId;
    const int32_t fps = ListValue(id, DLG_OPT_ADVANCED_CHILD_FPS);
    if (fps >= 0)
        PrefSetEnum(DLG_OPT_GFX_ENUM_FPS_LIMIT, fps);
    // Called once the new choice is in the preference store, and also when no row is selected.
    UiSetFrameRateLimit(0);
    if (panel->dirty & DIRTY_SHADER) {
        const int32_t shader = ListValue(id, DLG_OPT_ADVANCED_CHILD_SHADER);
        if (shader >= 0) {
            SetBothModes(GR_METRIC_SHADER_LEVEL, uint32_t(shader));
            PrefSetEnum(DLG_OPT_GFX_ENUM_SHADER_QUALITY, shader);
        }
    }
    if (const int32_t shadows = ListValue(id, DLG_OPT_ADVANCED_CHILD_SHADOWS); shadows >= 0) {
        AvPrefSet(AV_PREF_SHADOW_DETAIL, uint32_t(shadows));
        PrefSetEnum(DLG_OPT_GFX_ENUM_SHADOW_QUALITY, shadows);
    }
    if (const int32_t terrain = ListValue(id, DLG_OPT_ADVANCED_CHILD_TERRAIN); terrain >= 0) {
        MapPrefSet(MAP_PREF_TEX_QUALITY, uint32_t(terrain));
        PrefSetEnum(DLG_OPT_GFX_ENUM_TERRAIN_QUALITY, terrain);
    }
    if (const int32_t reflections = ListValue(id, DLG_OPT_ADVANCED_CHILD_REFLECTIONS); reflections >= 0) {
        MapPrefSet(MAP_PREF_REFLECTIONS, uint32_t(reflections));
        PrefSetEnum(DLG_OPT_GFX_ENUM_REFLECTIONS, reflections);
    }
    const bool noLod = IsChecked(id, DLG_OPT_ADVANCED_CHILD_CHK_NO_LOD);
    MapPrefSet(MAP_PREF_HIGH_DETAIL, noLod);
    PrefSetFlag(DLG_OPT_GFX_FLAG_NO_LOD, noLod);
    if (panel->dirty & DIRTY_TEXTURE) {
        const int32_t texture = ListValue(id, DLG_OPT_ADVANCED_CHILD_TEXTURE);
        if (texture >= 0) {
            SetBothModes(GR_METRIC_TEXTURE_REDUCTION, uint32_t(texture));
            PrefSetValue(DLG_OPT_GFX_VALUE_TEXTURE_LOD, uint32_t(texture));
        }
    }
    const bool filtering = IsChecked(id, DLG_OPT_ADVANCED_CHILD_CHK_FILTERING);
    SetBothModes(GR_METRIC_ANISOTROPIC, filtering);
    PrefSetValue(DLG_OPT_GFX_VALUE_TEX_FILTER_MODE, filtering);
    // Without support the box is always clear, and skipping the block keeps that from overwriting
    // the stored flag. With support, start or shutdown is called on each apply, whichever control
    // changed.
    if (panel->postProcessSupported) {
        const bool post = IsChecked(id, DLG_OPT_ADVANCED_CHILD_CHK_POST_PROCESS);
        if (post)
            PostProcInit();
        else
            PostProcShutdown();
        PrefSetFlag(DLG_OPT_GFX_FLAG_POST_PROCESS, post);
    }
    // Placed after the terrain, reflection and detail writes, so one call covers all three.
    MapApplyTerrainPrefs();
    if (panel->dirty & DIRTY_VSYNC) {
        const bool vsync = IsChecked(id, DLG_OPT_ADVANCED_CHILD_CHK_VSYNC);
        GrDeviceSetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_VSYNC, vsync);
        GrDeviceSetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_VSYNC, vsync);
        PrefSetFlag(DLG_OPT_GFX_FLAG_VERTICAL_SYNC, vsync);
    }
    if (panel->dirty & DIRTY_GAMMA) {
        // The fixed-point gamma is stored, not the slider position: position 166 saves 65404.
        const uint32_t gamma = DlgOptAdvancedGammaFromSlider(SliderValue(id));
        GrDeviceSetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_GAMMA, gamma);
        GrDeviceSetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_GAMMA, gamma);
        PrefSetValue(DLG_OPT_GFX_VALUE_FULLSCREEN_GAMMA, gamma);
    }
    PrefSetFlag(DLG_OPT_GFX_FLAG_PLAYER_RESOLUTION, IsChecked(id, DLG_OPT_ADVANCED_CHILD_CHK_PLAYER_RESOLUTION));
    // Sent after the last write, so a parent that re-reads the device on this notice finds the new
    // values.
    FrameNotifyParent(id, UI_NOTIFY_DONE, 0, 0);
    panel->dirty = 0;
}

// Puts the detected values into the controls and applies them in one go, so the parent hears one
// notice instead of one per control. The shader and frame-rate lists are left alone, and their
// current selections are written again.
void DlgOptAdvancedAutoDetect(DlgOptAdvanced *panel) {
    // {forced filtering, post-processing, reflections, shadows, terrain,
    // texture detail}
    uint32_t detected[6];
    PrefGetDeviceDefaults(1, detected);
    const FrameId id = panel->m_frameId;
    // The indexes follow the array's order above, not the order of the controls: reflections are
    // entry 2 and shadows entry 3.
    SelectValue(id, DLG_OPT_ADVANCED_CHILD_SHADOWS, detected[3]);
    SelectValue(id, DLG_OPT_ADVANCED_CHILD_TERRAIN, detected[4]);
    SelectValue(id, DLG_OPT_ADVANCED_CHILD_REFLECTIONS, detected[2]);
    SelectValue(id, DLG_OPT_ADVANCED_CHILD_TEXTURE, detected[5]);
    SetChecked(id, DLG_OPT_ADVANCED_CHILD_CHK_FILTERING, detected[0] != 0);
    SetChecked(id, DLG_OPT_ADVANCED_CHILD_CHK_POST_PROCESS, panel->postProcessSupported && detected[1] != 0);
    // From here on the values are fixed and do not depend on the detected array.
    SetChecked(id, DLG_OPT_ADVANCED_CHILD_CHK_VSYNC, true);
    SetChecked(id, DLG_OPT_ADVANCED_CHILD_CHK_PLAYER_RESOLUTION, false);
    SetChecked(id, DLG_OPT_ADVANCED_CHILD_CHK_NO_LOD, false);
    FrameSendMsg(Child(id, DLG_OPT_ADVANCED_CHILD_GAMMA), CTL_SLIDER_MSG_SET_VALUE,
                 FrameMsgFromValue(DLG_OPT_ADVANCED_GAMMA_DETECTED), nullptr);
    // The controls were set by message, not through DlgOptAdvancedOnNotify, where the single bits
    // are set. Without this, Apply would skip shader, texture, vertical sync and gamma.
    panel->dirty = DIRTY_ALL;
    DlgOptAdvancedApply(panel);
}

// Describes the column anew from an empty layout, so it can be called repeatedly. It does not
// invalidate anything itself; after creation, go through DlgOptAdvancedRelayout.
void DlgOptAdvancedLayout(DlgOptAdvanced *panel) {
    const FrameId id = panel->m_frameId;
    Ui::CLayout &layout = panel->m_layout;
    float labelWidth = 0;
    for (int32_t code = DLG_OPT_ADVANCED_CHILD_TXT_TERRAIN; code <= DLG_OPT_ADVANCED_CHILD_TXT_GAMMA; ++code)
        labelWidth = std::max(labelWidth, FrameGetPreferredSize(Child(id, code), 0, 0).w);
    // The widest label sets the width for all rows: 180 becomes 205 with the extra, while 290
    // stops at the limit of 300.
    labelWidth = std::min(labelWidth + LABEL_EXTRA, LABEL_MAX);
    layout.Clear();
    layout.BeginColumn(3, 0, true);
    layout.AddFrame(DLG_OPT_ADVANCED_CHILD_HEADER, 0, 0, true);
    layout.AddSpace(HEADER_GAP, 0, 0);
    for (int32_t label = DLG_OPT_ADVANCED_CHILD_TXT_TERRAIN; label <= DLG_OPT_ADVANCED_CHILD_TXT_GAMMA; ++label) {
        layout.BeginRow(3, 0, true);
        layout.AddFrame(uint32_t(label), 0, 1, true)->SetDims({labelWidth, 0}, Ui::CLayout::DIMS_MIN);
        // Relies on label codes 1 to 7 and control codes 15 to 21 running in the same order: label
        // 3 pairs with 3 + 15 - 1 = 17, the texture list.
        layout.AddFrame(uint32_t(label + DLG_OPT_ADVANCED_CHILD_TERRAIN - DLG_OPT_ADVANCED_CHILD_TXT_TERRAIN), 3, 1,
                        true);
        layout.End();
    }
    for (int32_t code : CHECK_ORDER)
        layout.AddFrame(uint32_t(code), 0, 0, true);
    layout.AddFrame(DLG_OPT_ADVANCED_CHILD_AUTO_DETECT, 0, 0, true);
    layout.AddFrame(DLG_OPT_ADVANCED_CHILD_INTERFACE, 0, 0, true);
    layout.End();
}

// Serves both the timer and a change of language. The flag is cleared last, so resize notices
// arriving during the rebuild start no further timer.
void DlgOptAdvancedRelayout(DlgOptAdvanced *panel) {
    DlgOptAdvancedLayout(panel);
    FrameInvalidateLayout(panel->m_frameId);
    FrameInvalidateSize(panel->m_frameId);
    panel->relayoutPending = false;
}

// The coded text travels to CtlTextProc as the creation parameter, hence the cast from pointer to
// integer.
FrameId MakeText(FrameId parent, int32_t code, const char16_t *coded, const char16_t *name) {
    return FrameCreate(parent, 0, code, CtlTextProc, reinterpret_cast<uintptr_t>(coded), name);
}

// The order matters: the panel object comes first because later steps write to it, and the support
// flag and all children must be in place before Load uses them. UiCtlInstanceCreated closes the
// sequence once the panel is filled and laid out.
void DlgOptAdvancedBuild(const FrameMsgHdr *hdr) {
    DlgOptAdvanced *panel = UiCtlInstanceCreate<DlgOptAdvanced>(hdr);
    const FrameId id = hdr->frameId;
    panel->postProcessSupported = PostProcIsSupported();
    FrameSetTitle(id, TextEncodeId(TEXT_TITLE));
    FrameSetTextStyle(MakeText(id, DLG_OPT_ADVANCED_CHILD_HEADER, TextEncodeId(TEXT_HEADER), u"TxtHeader"),
                      STYLE_HEADER_TEXT);
    for (const ListDef &def : LISTS) {
        const FrameId label = MakeText(id, def.labelCode, TextEncodeId(def.labelText), def.labelName);
        FrameSendMsg(label, CTLTEXT_MSG_SET_COLOR, &DLG_OPT_ADVANCED_LABEL_COLOR, nullptr);
        const FrameId list = FrameCreate(id, 0, def.code, UiCtlDropListProc, 0, def.name);
        for (uint32_t i = 0; i < def.rowCount; ++i)
            CtlDropListAddItem(list, TextEncodeId(def.rows[i].text), def.rows[i].value);
    }
    // The frame-rate limit given on the command line is not the player's.
    if (ParamGetValue(PARAM_FPS))
        FrameEnable(Child(id, DLG_OPT_ADVANCED_CHILD_FPS), 0);
    const FrameId gammaLabel = MakeText(id, DLG_OPT_ADVANCED_CHILD_TXT_GAMMA, TextEncodeId(TEXT_GAMMA), u"TxtGamma");
    FrameSendMsg(gammaLabel, CTLTEXT_MSG_SET_COLOR, &DLG_OPT_ADVANCED_LABEL_COLOR, nullptr);
    const FrameId slider = FrameCreate(id, 0, DLG_OPT_ADVANCED_CHILD_GAMMA, UiCtlSliderProc, 0, u"SliderGamma");
    const CtlSliderRange range{0, GAMMA_SLIDER_MAX};
    FrameSendMsg(slider, CTL_SLIDER_MSG_SET_RANGE, &range, nullptr);
    for (const CheckDef &def : CHECKS) {
        const FrameId box = FrameCreate(id, CTLBTN_STYLE_CHECKBOX, def.code, UiCtlBtnProc, 0, def.name);
        CtlBtnSetCodedText(box, TextEncodeId(def.text));
    }
    const FrameId detect =
        FrameCreate(id, STYLE_AUTO_DETECT, DLG_OPT_ADVANCED_CHILD_AUTO_DETECT, UiCtlBtnProc, 0, u"BtnAutoDetect");
    CtlBtnSetCodedText(detect, TextEncodeId(TEXT_AUTO_DETECT));
    // Other driver kinds get no interface line, though the layout names its code either way. The
    // name is encoded by itself first, because the line takes it as an already coded parameter.
    if (GrDeviceGetDriverKind() == DRIVER_KIND_HARDWARE) {
        TArray<char16_t> name;
        TextEncodeIdTo(&name, TEXT_INTERFACE_NAME);
        const FrameId text = MakeText(id, DLG_OPT_ADVANCED_CHILD_INTERFACE,
                                      TextEncode(TEXT_INTERFACE, TEXT_PARAM_CODED1, name.Ptr(), TEXT_PARAM_NONE),
                                      u"TxtInterface");
        FrameSetTextStyle(text, STYLE_INTERFACE_TEXT);
    }
    FrameRegisterMsg(id, FRAME_MSG_LANGUAGE);
    DlgOptAdvancedLoad(panel);
    DlgOptAdvancedLayout(panel);
    UiCtlInstanceCreated(panel);
}

// Routes a child's notice by its code. Resizes are dealt with first and return, so the switch sees
// only the other notices; a code or notice it does not know is ignored.
void DlgOptAdvancedOnNotify(DlgOptAdvanced *panel, const FrameMsgNotify *n) {
    if (n->notifyCode == FRAME_NOTIFY_RESIZED) {
        // Codes below 15 are the texts, the check boxes and the button. The lists and the slider,
        // 15 to 21, never ask for a new layout.
        if (n->childCode < DLG_OPT_ADVANCED_CHILD_TERRAIN && !panel->relayoutPending) {
            panel->relayoutPending = true;
            FrameSetTimer(panel->m_frameId, 0, TIMER_SECONDS);
        }
        return;
    }
    switch (n->childCode) {
    case DLG_OPT_ADVANCED_CHILD_AUTO_DETECT:
        if (n->notifyCode == CTLBTN_NOTIFY_CLICK)
            DlgOptAdvancedAutoDetect(panel);
        return;
    // Apply writes these four without looking at the dirty mask, so no bit is set.
    case DLG_OPT_ADVANCED_CHILD_TERRAIN:
    case DLG_OPT_ADVANCED_CHILD_REFLECTIONS:
    case DLG_OPT_ADVANCED_CHILD_SHADOWS:
    case DLG_OPT_ADVANCED_CHILD_FPS:
        if (n->notifyCode == CTL_DROPLIST_NOTIFY_SELECTED)
            DlgOptAdvancedApply(panel);
        return;
    case DLG_OPT_ADVANCED_CHILD_TEXTURE:
    case DLG_OPT_ADVANCED_CHILD_SHADER:
        if (n->notifyCode == CTL_DROPLIST_NOTIFY_SELECTED) {
            panel->dirty |= n->childCode == DLG_OPT_ADVANCED_CHILD_TEXTURE ? DIRTY_TEXTURE : DIRTY_SHADER;
            DlgOptAdvancedApply(panel);
        }
        return;
    case DLG_OPT_ADVANCED_CHILD_GAMMA:
        if (n->notifyCode == CTL_SLIDER_NOTIFY_CHANGE) {
            panel->dirty |= DIRTY_GAMMA;
            DlgOptAdvancedApply(panel);
        }
        return;
    case DLG_OPT_ADVANCED_CHILD_CHK_FILTERING:
    case DLG_OPT_ADVANCED_CHILD_CHK_POST_PROCESS:
    case DLG_OPT_ADVANCED_CHILD_CHK_VSYNC:
    case DLG_OPT_ADVANCED_CHILD_CHK_PLAYER_RESOLUTION:
    case DLG_OPT_ADVANCED_CHILD_CHK_NO_LOD:
        if (n->notifyCode == CTLBTN_NOTIFY_CHECKED || n->notifyCode == CTLBTN_NOTIFY_UNCHECKED) {
            // The other boxes have no bit, as Apply does not wait for one before writing them.
            if (n->childCode == DLG_OPT_ADVANCED_CHILD_CHK_VSYNC)
                panel->dirty |= DIRTY_VSYNC;
            DlgOptAdvancedApply(panel);
        }
        return;
    default:
        return;
    }
}

}  // namespace

// Limits the position to 0-1000, then scales it and drops the fraction: 166 gives 32768 + 196608 *
// 166 / 1000 = 32768 + 32636 = 65404.
uint32_t DlgOptAdvancedGammaFromSlider(int32_t slider) {
    const auto g = uint32_t(std::clamp(slider, 0, GAMMA_SLIDER_MAX));
    return GAMMA_FIXED_MIN + uint32_t(uint64_t(GAMMA_FIXED_SPAN) * g / GAMMA_SLIDER_MAX);
}

// Inverse of DlgOptAdvancedGammaFromSlider. A gamma of 0 counts as unset and is taken as 1.0,
// which lands on position 167; anything else is first limited to 0.5-3.5.
int32_t DlgOptAdvancedSliderFromGamma(uint32_t fixed) {
    if (!fixed)
        fixed = GAMMA_FIXED_ONE;
    fixed = std::clamp(fixed, GAMMA_FIXED_MIN, GAMMA_FIXED_MIN + GAMMA_FIXED_SPAN);
    // Rounded, so that a position read back from the device is the one that
    // set it.
    const uint64_t scaled = uint64_t(fixed - GAMMA_FIXED_MIN) * GAMMA_SLIDER_MAX;
    // Adding half the span rounds to the nearest position: 65404 gives (32636000 + 98304) / 196608
    // = 166, where plain division would give 165.
    return int32_t((scaled + GAMMA_FIXED_SPAN / 2) / GAMMA_FIXED_SPAN);
}

// Creation must come first, since the load, notify, timer and language cases fetch the panel
// object it made. Messages handled here return without reaching the default handler, except that
// destruction is passed on to UiCtlInstanceDestroy.
int32_t DlgOptAdvancedProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case DLG_OPT_ADVANCED_MSG_LOAD:
        DlgOptAdvancedLoad(Ptr<DlgOptAdvanced>(hdr));
        return 0;
    case FRAME_MSG_CREATE:
        DlgOptAdvancedBuild(hdr);
        return 0;
    case FRAME_MSG_DESTROY:
        return UiCtlInstanceDestroy<DlgOptAdvanced>(hdr, msg, out);
    case FRAME_MSG_CHILD_NOTIFY:
        DlgOptAdvancedOnNotify(Ptr<DlgOptAdvanced>(hdr), static_cast<const FrameMsgNotify *>(msg));
        return 0;
    case FRAME_MSG_TIMER:
    case FRAME_MSG_LANGUAGE:
        DlgOptAdvancedRelayout(Ptr<DlgOptAdvanced>(hdr));
        return 0;
    default:
        return UiCtlInstanceDefProc(hdr, msg, out);
    }
}

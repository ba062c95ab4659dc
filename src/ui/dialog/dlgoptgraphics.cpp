#include "ui/dialog/dlgoptgraphics.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <map>
#include <set>
#include <utility>

#include "agentview/avprefs.h"
#include "alert/alertbox.h"
#include "base/os/osshell.h"
#include "base/rtl/rtlarray.h"
#include "const/consttext.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctlinstance.h"
#include "engine/controls/ctlslider.h"
#include "engine/controls/ctltext.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/event/evtapi.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frinit.h"
#include "engine/frame/frrect.h"
#include "engine/gr/grdev.h"
#include "engine/map/mapapi.h"
#include "engine/services/postproc/postproc.h"
#include "engine/text/textapi.h"
#include "pref/prapi.h"
#include "ui/controls/uictlbtn.h"
#include "ui/controls/uictldlg.h"
#include "ui/dialog/dlgoptadvanced.h"
#include "ui/loading/uitimeoutbox.h"
#include "ui/uidefs.h"

namespace {

constexpr uint32_t TEXT_HEADER = 1349;
constexpr uint32_t TEXT_RESOLUTION = 1350;
constexpr uint32_t TEXT_SIZE = 1352;
constexpr uint32_t TEXT_REFRESH = 1353;
constexpr uint32_t TEXT_HERTZ = 1354;
constexpr uint32_t TEXT_DEFAULT_RATE = 1355;
constexpr uint32_t TEXT_QUALITY = 1357;
constexpr uint32_t TEXT_QUALITY_LOW = 1358;
constexpr uint32_t TEXT_QUALITY_HIGH = 1359;
constexpr uint32_t TEXT_MULTISAMPLE = 1364;
constexpr uint32_t TEXT_KEEP = 1374;
constexpr uint32_t TEXT_SCALE = 1395;
constexpr uint32_t TEXT_OK = 23;
constexpr uint32_t TEXT_REVERT = 30;
constexpr int32_t STYLE_HEADER_TEXT = 8;
constexpr uint32_t STYLE_REFUSED_BOX = 0x88020;
constexpr uint32_t STYLE_CONFIRM_BOX = 0x20;
constexpr int32_t QUALITY_MAX = 3;
constexpr float LEFT_MIN_WIDTH = 300;
constexpr float QUALITY_GAP = 3;
constexpr float TIMER_SECONDS = 0;
// The help page the alert links to: the display driver's troubles.
constexpr uint32_t URL_DRIVER_ERROR = 6;

constexpr uint32_t APPLY_UNUSABLE = 0x1;
constexpr uint32_t APPLY_CONFIRM = 0x2;

// The windowed variants: text of each (row index = variant).
constexpr uint32_t WINDOWED_TEXTS[DLG_OPT_GRAPHICS_WINDOWED_ROWS] = {1351, 78864, 100267};

// Multisample levels: text and the capability bit that offers it.
struct MultiSampleDef {
    uint32_t text;
    uint32_t capsBit;
};
constexpr MultiSampleDef MULTISAMPLES[] = {{1360, 0}, {1361, 0x400}, {1362, 0x800}, {1363, 0x1000}, {100268, 0x2000}};
constexpr uint32_t MULTISAMPLE_LEVELS = uint32_t(std::size(MULTISAMPLES));

struct ScaleDef {
    uint32_t text;
    int32_t value;
};
constexpr ScaleDef SCALES[] = {{1397, -1}, {1396, 0}, {1398, 1}, {1399, 2}};

// What each quality preset writes.
struct QualityPreset {
    uint32_t terrain;
    uint32_t reflections;
    uint32_t shaders;
    uint32_t filtering;
    uint32_t shadows;
    uint32_t texture;
    bool postProcess;
    bool playerResolution;
};
constexpr QualityPreset PRESETS[QUALITY_MAX + 1] = {
    {1, 0, 1, 0, 1, 1, false, false},
    {2, 1, 2, 0, 2, 0, false, false},
    {3, 2, 3, 0, 3, 0, true, false},
    {3, 3, 3, 1, 4, 0, true, true},
};

struct TextDef {
    int32_t code;
    const char16_t *name;
    uint32_t text;
};

class DlgOptGraphics : public CUiEngineCtl {
public:
    explicit DlgOptGraphics(FrameId frameId) : CUiEngineCtl(frameId) {}
    // Row of each multisample level in its list (0 when not offered).
    uint32_t multiSampleRows[MULTISAMPLE_LEVELS] = {};
    // Every resolution's refresh rates one after another; 0 is the
    // device's default rate.
    TArray<uint32_t> refreshValues{64};
    TArray<GraphicsModeRow> rows{10};
    bool relayoutPending = false;
};

FrameId Child(FrameId page, int32_t code) {
    return FrameGetChild(page, code);
}

int32_t Selection(FrameId page, int32_t code) {
    return CtlDropListGetSelection(Child(page, code));
}

void Select(FrameId page, int32_t code, int32_t row) {
    FrameSendMsg(Child(page, code), CTL_DROPLIST_MSG_SELECT, FrameMsgFromValue(row), nullptr);
}

uint32_t CurrentMultiSample() {
    return GrDeviceGetModeMetric(nullptr, GrDeviceGetMode(nullptr), GR_METRIC_ANTIALIAS);
}

// Multisampling cannot be chosen in full screen while the device holds
// its dialog mode there.
bool MultiSampleBlocked() {
    return GrDeviceGetMode(nullptr) == GR_MODE_FULLSCREEN &&
           GrDeviceGetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_DIALOG_MODE) != 0;
}

void ShowMultiSample(const DlgOptGraphics *page) {
    const uint32_t level = CurrentMultiSample();
    Select(page->m_frameId, DLG_OPT_GRAPHICS_CHILD_MULTISAMPLE,
           int32_t(level < MULTISAMPLE_LEVELS ? page->multiSampleRows[level] : 0));
    FrameEnable(Child(page->m_frameId, DLG_OPT_GRAPHICS_CHILD_MULTISAMPLE), !MultiSampleBlocked());
}

void ShowScale(FrameId page) {
    const uint32_t mode = GrDeviceGetMode(nullptr);
    const bool large = GrDeviceGetModeMetric(nullptr, mode, GR_METRIC_WIDTH) > DLG_OPT_GRAPHICS_MIN_WIDTH &&
                       GrDeviceGetModeMetric(nullptr, mode, GR_METRIC_HEIGHT) > DLG_OPT_GRAPHICS_MIN_HEIGHT;
    const bool choosable = large && !FrameIsUiScaleAuto();
    int32_t row = 0;
    if (choosable) {
        const int32_t scale = FrameGetUiScale();
        for (uint32_t i = 0; i < std::size(SCALES); ++i)
            if (SCALES[i].value == scale)
                row = int32_t(i);
    }
    Select(page, DLG_OPT_GRAPHICS_CHILD_SCALE, row);
    FrameEnable(Child(page, DLG_OPT_GRAPHICS_CHILD_SCALE), choosable);
}

void DlgOptGraphicsFillRefresh(DlgOptGraphics *page, uint32_t rowIndex) {
    const FrameId list = Child(page->m_frameId, DLG_OPT_GRAPHICS_CHILD_REFRESH);
    FrameSendMsg(list, CTL_DROPLIST_MSG_REMOVE_ALL, nullptr, nullptr);
    const GraphicsModeRow &row = page->rows[rowIndex];
    ASSERTMSG(row.refreshCount, "res.refreshCount");
    for (uint32_t i = 0; i < row.refreshCount; ++i) {
        const uint32_t rate = page->refreshValues[row.firstRefresh + i];
        CtlDropListAddItem(list, rate ? TextEncode(TEXT_HERTZ, TEXT_PARAM_NUM1, rate, TEXT_PARAM_NONE)
                                      : TextEncodeId(TEXT_DEFAULT_RATE),
                           rate);
    }
    Select(page->m_frameId, DLG_OPT_GRAPHICS_CHILD_REFRESH, 0);
    FrameEnable(list, row.mode == GR_MODE_FULLSCREEN);
}

void AddRow(DlgOptGraphics *page, uint32_t mode, uint32_t variant, uint32_t width, uint32_t height,
            const std::set<uint32_t> &rates) {
    const GraphicsModeRow row{mode, variant, width, height, page->refreshValues.Count(), uint32_t(rates.size())};
    for (uint32_t rate : rates)
        page->refreshValues.Add(rate);
    page->rows.Add(row);
}

void DlgOptGraphicsBuildModes(DlgOptGraphics *page) {
    const FrameId list = Child(page->m_frameId, DLG_OPT_GRAPHICS_CHILD_RESOLUTION);
    FrameSendMsg(list, CTL_DROPLIST_MSG_REMOVE_ALL, nullptr, nullptr);
    page->rows.Clear();
    page->refreshValues.Clear();
    for (uint32_t variant = 0; variant < DLG_OPT_GRAPHICS_WINDOWED_ROWS; ++variant) {
        AddRow(page, GR_MODE_WINDOWED, variant, 0, 0, {0});
        CtlDropListAddItem(list, TextEncodeId(WINDOWED_TEXTS[variant]), variant);
    }
    // One resolution per size, its default rate first, then every rate the
    // display offers for it; the map keeps them by width, then height.
    std::map<std::pair<uint32_t, uint32_t>, std::set<uint32_t>> sizes;
    const uint32_t interfaceId = GrDeviceGetInterface(nullptr);
    uint32_t width, height, bits, rate;
    for (uint32_t i = 0; GrDeviceEnumMode(interfaceId, 0, i, &width, &height, &bits, &rate); ++i) {
        if (bits < DLG_OPT_GRAPHICS_MIN_COLOR_BITS || width < DLG_OPT_GRAPHICS_MIN_WIDTH ||
            height < DLG_OPT_GRAPHICS_MIN_HEIGHT)
            continue;
        std::set<uint32_t> &rates = sizes[{width, height}];
        rates.insert(0);
        rates.insert(rate);
    }
    for (const auto &[size, rates] : sizes) {
        const uint32_t index = page->rows.Count();
        AddRow(page, GR_MODE_FULLSCREEN, 0, size.first, size.second, rates);
        char16_t literal[32];
        char narrow[32];
        const int n = std::snprintf(narrow, sizeof(narrow), "%u x %u", size.first, size.second);
        for (int i = 0; i <= n; ++i)
            literal[i] = char16_t(narrow[i]);
        CtlDropListAddItem(list, TextEncode(TEXT_SIZE, TEXT_PARAM_STR1, literal, TEXT_PARAM_NONE), index);
    }
}

void ShowQuality(FrameId page) {
    // Terrain quality beyond the slider's range shows at the nearest end.
    const uint32_t terrain = MapPrefGet(MAP_PREF_TEX_QUALITY);
    int32_t quality = int32_t(std::clamp(terrain, 1u, 3u)) - 1;
    if (quality < 2 && PostProcIsInitialised())
        quality = 2;
    if (MapPrefGet(MAP_PREF_REFLECTIONS) == 3 && AvPrefGet(AV_PREF_SHADOW_DETAIL) == 4)
        quality = 3;
    FrameSendMsg(Child(page, DLG_OPT_GRAPHICS_CHILD_QUALITY), CTL_SLIDER_MSG_SET_VALUE, FrameMsgFromValue(quality),
                 nullptr);
}

void DlgOptGraphicsShowDevice(DlgOptGraphics *page) {
    const FrameId id = page->m_frameId;
    const uint32_t mode = GrDeviceGetMode(nullptr);
    const uint32_t variant = GrDeviceGetModeMetric(nullptr, mode, GR_METRIC_FRAMELESS);
    const uint32_t width = GrDeviceGetModeMetric(nullptr, mode, GR_METRIC_WIDTH);
    const uint32_t height = GrDeviceGetModeMetric(nullptr, mode, GR_METRIC_HEIGHT);
    uint32_t found = 0;
    for (uint32_t i = 0; i < page->rows.Count(); ++i) {
        const GraphicsModeRow &row = page->rows[i];
        if (row.mode == mode && row.variant == variant &&
            (mode != GR_MODE_FULLSCREEN || (row.width == width && row.height == height))) {
            found = i;
            break;
        }
    }
    Select(id, DLG_OPT_GRAPHICS_CHILD_RESOLUTION, int32_t(found));
    DlgOptGraphicsFillRefresh(page, found);
    const uint32_t rate = GrDeviceGetModeMetric(nullptr, mode, GR_METRIC_REFRESH_RATE);
    const GraphicsModeRow &row = page->rows[found];
    for (uint32_t i = 0; i < row.refreshCount; ++i)
        if (page->refreshValues[row.firstRefresh + i] == rate)
            Select(id, DLG_OPT_GRAPHICS_CHILD_REFRESH, int32_t(i));
    ShowMultiSample(page);
    ShowQuality(id);
}

void DlgOptGraphicsRemember(FrameId page) {
    for (int32_t code : {DLG_OPT_GRAPHICS_CHILD_RESOLUTION, DLG_OPT_GRAPHICS_CHILD_REFRESH,
                         DLG_OPT_GRAPHICS_CHILD_MULTISAMPLE})
        FrameSetUserData(Child(page, code), Selection(page, code));
}

uint32_t ListData(FrameId page, int32_t code, int32_t row) {
    return CtlDropListGetItemData(Child(page, code), uint32_t(row));
}

uint32_t DlgOptGraphicsApply(DlgOptGraphics *page) {
    const FrameId id = page->m_frameId;
    uint32_t result = 0;
    const int32_t resIndex = Selection(id, DLG_OPT_GRAPHICS_CHILD_RESOLUTION);
    ASSERTMSG(resIndex != -1, "resIndex != CTL_DROPLIST_INDEX_NULL");
    if (resIndex < 0 || uint32_t(resIndex) >= page->rows.Count())
        return APPLY_UNUSABLE;
    const GraphicsModeRow row = page->rows[uint32_t(resIndex)];
    if (row.mode == GR_MODE_WINDOWED) {
        if (GrDeviceGetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_FRAMELESS) != row.variant) {
            GrDeviceSetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_FRAMELESS, row.variant);
            PrefSetValue(DLG_OPT_GFX_VALUE_SCREEN_BORDERLESS, row.variant);
        }
    } else {
        if (GrDeviceGetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_WIDTH) != row.width) {
            GrDeviceSetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_WIDTH, row.width);
            result |= APPLY_CONFIRM;
        }
        if (GrDeviceGetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_HEIGHT) != row.height) {
            GrDeviceSetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_HEIGHT, row.height);
            result |= APPLY_CONFIRM;
        }
        const int32_t refreshIndex = Selection(id, DLG_OPT_GRAPHICS_CHILD_REFRESH);
        ASSERTMSG(refreshIndex != -1, "refreshIndex != CTL_DROPLIST_INDEX_NULL");
        const uint32_t rate = refreshIndex < 0 ? 0 : ListData(id, DLG_OPT_GRAPHICS_CHILD_REFRESH, refreshIndex);
        if (GrDeviceGetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_REFRESH_RATE) != rate) {
            GrDeviceSetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_REFRESH_RATE, rate);
            PrefSetValue(DLG_OPT_GFX_VALUE_REFRESH, rate);
            result |= APPLY_CONFIRM;
        }
    }
    if (GrDeviceGetMode(nullptr) != row.mode) {
        GrDeviceSetMode(nullptr, row.mode);
        if (row.mode == GR_MODE_WINDOWED)
            PrefSetFlag(DLG_OPT_GFX_FLAG_WINDOWED, 1);
        else
            result |= APPLY_CONFIRM;
    }
    const int32_t multiSampleIndex = Selection(id, DLG_OPT_GRAPHICS_CHILD_MULTISAMPLE);
    ASSERTMSG(multiSampleIndex != -1, "multiSampleIndex != CTL_DROPLIST_INDEX_NULL");
    if (multiSampleIndex >= 0) {
        const uint32_t level = ListData(id, DLG_OPT_GRAPHICS_CHILD_MULTISAMPLE, multiSampleIndex);
        if (level != CurrentMultiSample()) {
            GrDeviceSetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_ANTIALIAS, level);
            if (!GrDeviceGetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_DIALOG_MODE))
                GrDeviceSetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_ANTIALIAS, level);
            PrefSetEnum(DLG_OPT_GFX_ENUM_MULTI_SAMPLE, int32_t(level));
        }
    }
    if (!GrDeviceValidate(nullptr))
        result |= APPLY_UNUSABLE;
    return result;
}

void DlgOptGraphicsRevert(DlgOptGraphics *page) {
    const FrameId id = page->m_frameId;
    const int32_t resRow = FrameGetUserData(Child(id, DLG_OPT_GRAPHICS_CHILD_RESOLUTION));
    Select(id, DLG_OPT_GRAPHICS_CHILD_RESOLUTION, resRow);
    if (resRow >= 0 && uint32_t(resRow) < page->rows.Count())
        DlgOptGraphicsFillRefresh(page, uint32_t(resRow));
    Select(id, DLG_OPT_GRAPHICS_CHILD_REFRESH, FrameGetUserData(Child(id, DLG_OPT_GRAPHICS_CHILD_REFRESH)));
    Select(id, DLG_OPT_GRAPHICS_CHILD_MULTISAMPLE, FrameGetUserData(Child(id, DLG_OPT_GRAPHICS_CHILD_MULTISAMPLE)));
    if (DlgOptGraphicsApply(page) & APPLY_UNUSABLE) {
        AlertShow(OsShellFromUtf8(ConstTextEmbGet(DLG_OPT_GRAPHICS_TEXTEMB_RESTORE_FAILED)).c_str(),
                  URL_DRIVER_ERROR);
        EventPostExit();
    }
}

void DlgOptGraphicsCommit(DlgOptGraphics *page, uint32_t applied) {
    const FrameId id = page->m_frameId;
    if (applied & APPLY_UNUSABLE) {
        DlgOptGraphicsRevert(page);
        const DlgMsgCreate create{TextEncodeId(DLG_OPT_GRAPHICS_TEXT_REFUSED)};
        const FrameId box = FrameCreate(id, STYLE_REFUSED_BOX, DLG_OPT_GRAPHICS_CHILD_REFUSED, UiCtlMsgDlgProc,
                                        reinterpret_cast<uintptr_t>(&create), nullptr);
        FramePushClass(box, UiCtlDlgProc, 0);
        FrameSendMsg(box, DLG_MSG_MSG_SET_BTN_5, TextEncodeId(TEXT_OK), nullptr);
    } else if (applied & APPLY_CONFIRM) {
        const FrameId box = FrameCreate(id, STYLE_CONFIRM_BOX, DLG_OPT_GRAPHICS_CHILD_CONFIRM, UiTimeoutBoxProc,
                                        reinterpret_cast<uintptr_t>(TextEncodeId(DLG_OPT_GRAPHICS_TEXT_CONFIRM)),
                                        nullptr);
        FramePushClass(box, UiCtlDlgProc, 0);
        FrameSendMsg(box, DLG_MSG_MSG_SET_BTN_4, TextEncodeId(TEXT_REVERT), nullptr);
        FrameSendMsg(box, DLG_MSG_MSG_SET_BTN_6, TextEncodeId(TEXT_KEEP), nullptr);
        UiTimeoutBoxStart(box, DLG_OPT_GRAPHICS_CONFIRM_SECONDS);
    } else {
        DlgOptGraphicsRemember(id);
    }
}

void SetBothModes(uint32_t metric, uint32_t value) {
    GrDeviceSetModeMetric(nullptr, GR_MODE_WINDOWED, metric, value);
    GrDeviceSetModeMetric(nullptr, GR_MODE_FULLSCREEN, metric, value);
}

void DlgOptGraphicsApplyQuality(int32_t quality) {
    ASSERTMSG(quality >= 0 && quality <= QUALITY_MAX, "No valid case for switch variable 'quality'");
    const QualityPreset &p = PRESETS[std::clamp(quality, 0, QUALITY_MAX)];
    MapPrefSet(MAP_PREF_TEX_QUALITY, p.terrain);
    PrefSetEnum(DLG_OPT_GFX_ENUM_TERRAIN_QUALITY, int32_t(p.terrain));
    MapPrefSet(MAP_PREF_REFLECTIONS, p.reflections);
    PrefSetEnum(DLG_OPT_GFX_ENUM_REFLECTIONS, int32_t(p.reflections));
    SetBothModes(GR_METRIC_SHADER_LEVEL, p.shaders);
    PrefSetEnum(DLG_OPT_GFX_ENUM_SHADER_QUALITY, int32_t(p.shaders));
    SetBothModes(GR_METRIC_ANISOTROPIC, p.filtering);
    PrefSetValue(DLG_OPT_GFX_VALUE_TEX_FILTER_MODE, p.filtering);
    AvPrefSet(AV_PREF_SHADOW_DETAIL, p.shadows);
    PrefSetEnum(DLG_OPT_GFX_ENUM_SHADOW_QUALITY, int32_t(p.shadows));
    SetBothModes(GR_METRIC_TEXTURE_REDUCTION, p.texture);
    PrefSetValue(DLG_OPT_GFX_VALUE_TEXTURE_LOD, p.texture);
    if (p.postProcess)
        PostProcInit();
    else
        PostProcShutdown();
    PrefSetFlag(DLG_OPT_GFX_FLAG_POST_PROCESS, p.postProcess);
    PrefSetFlag(DLG_OPT_GFX_FLAG_PLAYER_RESOLUTION, p.playerResolution);
}

void DlgOptGraphicsLayout(DlgOptGraphics *page) {
    Ui::CLayout &layout = page->m_layout;
    layout.Clear();
    layout.BeginColumn(3, 0, true);
    layout.AddFrame(DLG_OPT_GRAPHICS_CHILD_HEADER, 0, 0, true);
    const int32_t pairs[][2] = {{DLG_OPT_GRAPHICS_CHILD_TXT_RESOLUTION, DLG_OPT_GRAPHICS_CHILD_TXT_REFRESH},
                                {DLG_OPT_GRAPHICS_CHILD_RESOLUTION, DLG_OPT_GRAPHICS_CHILD_REFRESH},
                                {DLG_OPT_GRAPHICS_CHILD_TXT_SCALE, DLG_OPT_GRAPHICS_CHILD_TXT_MULTISAMPLE},
                                {DLG_OPT_GRAPHICS_CHILD_SCALE, DLG_OPT_GRAPHICS_CHILD_MULTISAMPLE}};
    for (const auto &pair : pairs) {
        layout.BeginRow(3, 0, true);
        layout.AddFrame(uint32_t(pair[0]), 0, 1, true)->SetDims({LEFT_MIN_WIDTH, 0}, Ui::CLayout::DIMS_MIN);
        layout.AddFrame(uint32_t(pair[1]), 3, 1, true);
        layout.End();
    }
    layout.AddSpace(QUALITY_GAP, 0, 0);
    layout.AddFrame(DLG_OPT_GRAPHICS_CHILD_TXT_QUALITY, 0, 0, true);
    layout.BeginRow(3, 0, true);
    layout.AddFrame(DLG_OPT_GRAPHICS_CHILD_TXT_QUALITY_LOW, 0, 1, true);
    layout.AddFrame(DLG_OPT_GRAPHICS_CHILD_TXT_QUALITY_HIGH, 2, 1, true);
    layout.End();
    layout.AddFrame(DLG_OPT_GRAPHICS_CHILD_QUALITY, 3, 0, true);
    layout.AddFrame(DLG_OPT_GRAPHICS_CHILD_ADVANCED, 3, 0, true);
    layout.End();
}

void DlgOptGraphicsRelayout(DlgOptGraphics *page) {
    DlgOptGraphicsLayout(page);
    FrameInvalidateLayout(page->m_frameId);
    FrameInvalidateSize(page->m_frameId);
    page->relayoutPending = false;
}

void DlgOptGraphicsBuild(const FrameMsgHdr *hdr) {
    DlgOptGraphics *page = UiCtlInstanceCreate<DlgOptGraphics>(hdr);
    const FrameId id = hdr->frameId;
    const auto text = [id](const TextDef &def, uint32_t styles = 0) {
        return FrameCreate(id, styles, def.code, CtlTextProc, reinterpret_cast<uintptr_t>(TextEncodeId(def.text)),
                           def.name);
    };
    FrameSetTextStyle(text({DLG_OPT_GRAPHICS_CHILD_HEADER, u"TxtHeader", TEXT_HEADER}), STYLE_HEADER_TEXT);
    text({DLG_OPT_GRAPHICS_CHILD_TXT_RESOLUTION, u"TxtResolution", TEXT_RESOLUTION});
    FrameCreate(id, 0, DLG_OPT_GRAPHICS_CHILD_RESOLUTION, UiCtlDropListProc, 0, u"DropResolution");
    text({DLG_OPT_GRAPHICS_CHILD_TXT_REFRESH, u"TxtRefresh", TEXT_REFRESH});
    FrameCreate(id, 0, DLG_OPT_GRAPHICS_CHILD_REFRESH, UiCtlDropListProc, 0, u"DropRefresh");
    text({DLG_OPT_GRAPHICS_CHILD_TXT_MULTISAMPLE, u"TxtMultiSample", TEXT_MULTISAMPLE});
    const FrameId multiSample =
        FrameCreate(id, 0, DLG_OPT_GRAPHICS_CHILD_MULTISAMPLE, UiCtlDropListProc, 0, u"DropMultiSample");
    text({DLG_OPT_GRAPHICS_CHILD_TXT_SCALE, u"TxtScale", TEXT_SCALE});
    const FrameId scale = FrameCreate(id, 0, DLG_OPT_GRAPHICS_CHILD_SCALE, UiCtlDropListProc, 0, u"DropScale");
    text({DLG_OPT_GRAPHICS_CHILD_TXT_QUALITY, u"TxtQualityLabel", TEXT_QUALITY});
    text({DLG_OPT_GRAPHICS_CHILD_TXT_QUALITY_LOW, u"TxtQualityLow", TEXT_QUALITY_LOW});
    text({DLG_OPT_GRAPHICS_CHILD_TXT_QUALITY_HIGH, u"TxtQualityHigh", TEXT_QUALITY_HIGH}, CTLTEXT_STYLE_RIGHT);
    const FrameId quality = FrameCreate(id, 0, DLG_OPT_GRAPHICS_CHILD_QUALITY, UiCtlSliderProc, 0, u"SliderQuality");
    FrameCreate(id, 0, DLG_OPT_GRAPHICS_CHILD_ADVANCED, DlgOptAdvancedProc, 0, u"Advanced");
    FrameRegisterMsg(id, FRAME_MSG_LANGUAGE);
    FrameRegisterMsg(id, FRAME_MSG_IME_STATE_CHANGED);
    FrameRegisterMsg(id, FRAME_MSG_SCREEN_SIZE);

    const CtlSliderRange range{0, QUALITY_MAX};
    FrameSendMsg(quality, CTL_SLIDER_MSG_SET_RANGE, &range, nullptr);
    const uint32_t caps = GrDeviceGetMetric(nullptr, GR_METRIC_CAPS);
    for (uint32_t level = 0; level < MULTISAMPLE_LEVELS; ++level) {
        if (MULTISAMPLES[level].capsBit && !(caps & MULTISAMPLES[level].capsBit))
            continue;
        page->multiSampleRows[level] = CtlDropListGetCount(multiSample);
        CtlDropListAddItem(multiSample, TextEncodeId(MULTISAMPLES[level].text), level);
    }
    for (const ScaleDef &def : SCALES)
        CtlDropListAddItem(scale, TextEncodeId(def.text), uint32_t(def.value));
    ShowScale(id);
    DlgOptGraphicsBuildModes(page);
    DlgOptGraphicsShowDevice(page);
    DlgOptGraphicsRemember(id);
    DlgOptGraphicsLayout(page);
    UiCtlInstanceCreated(page);
}

void DlgOptGraphicsOnNotify(DlgOptGraphics *page, const FrameMsgNotify *n) {
    const FrameId id = page->m_frameId;
    if (n->notifyCode == FRAME_NOTIFY_RESIZED) {
        if (n->childCode < DLG_OPT_GRAPHICS_CHILD_CONFIRM && !page->relayoutPending) {
            page->relayoutPending = true;
            FrameSetTimer(id, 0, TIMER_SECONDS);
        }
        return;
    }
    switch (n->childCode) {
    case DLG_OPT_GRAPHICS_CHILD_ADVANCED:
        if (n->notifyCode == UI_NOTIFY_DONE)
            DlgOptGraphicsShowDevice(page);
        return;
    case DLG_OPT_GRAPHICS_CHILD_CONFIRM:
        if (n->notifyCode == DLG_MSG_NOTIFY_BTN_6)
            DlgOptGraphicsRemember(id);
        else if (n->notifyCode == DLG_MSG_NOTIFY_BTN_4)
            DlgOptGraphicsRevert(page);
        // Closing the options while the change waits for its answer keeps
        // nothing unconfirmed.
        else if (n->notifyCode == FRAME_NOTIFY_DESTROYING && FrameIsDestroying(id))
            DlgOptGraphicsRevert(page);
        return;
    case DLG_OPT_GRAPHICS_CHILD_RESOLUTION:
        if (n->notifyCode == CTL_DROPLIST_NOTIFY_SELECTED) {
            const int32_t row = Selection(id, DLG_OPT_GRAPHICS_CHILD_RESOLUTION);
            if (row >= 0)
                DlgOptGraphicsFillRefresh(page, uint32_t(row));
            DlgOptGraphicsCommit(page, DlgOptGraphicsApply(page));
        }
        return;
    case DLG_OPT_GRAPHICS_CHILD_REFRESH:
    case DLG_OPT_GRAPHICS_CHILD_MULTISAMPLE:
        if (n->notifyCode == CTL_DROPLIST_NOTIFY_SELECTED)
            DlgOptGraphicsCommit(page, DlgOptGraphicsApply(page));
        return;
    case DLG_OPT_GRAPHICS_CHILD_QUALITY:
        if (n->notifyCode == CTL_SLIDER_NOTIFY_CHANGE) {
            int32_t quality = 0;
            FrameSendMsg(Child(id, DLG_OPT_GRAPHICS_CHILD_QUALITY), CTL_SLIDER_MSG_GET_VALUE, nullptr, &quality);
            DlgOptGraphicsApplyQuality(quality);
            MapApplyTerrainPrefs();
            FrameSendMsg(Child(id, DLG_OPT_GRAPHICS_CHILD_ADVANCED), DLG_OPT_ADVANCED_MSG_LOAD, nullptr, nullptr);
        }
        return;
    case DLG_OPT_GRAPHICS_CHILD_SCALE:
        if (n->notifyCode == CTL_DROPLIST_NOTIFY_SELECTED) {
            const int32_t row = Selection(id, DLG_OPT_GRAPHICS_CHILD_SCALE);
            if (row < 0)
                return;
            const auto value = int32_t(ListData(id, DLG_OPT_GRAPHICS_CHILD_SCALE, row));
            FrameSetUiScale(value);
            PrefSetEnum(DLG_OPT_GFX_ENUM_UI_SCALE, value);
        }
        return;
    default:
        return;
    }
}

}  // namespace

int32_t DlgOptGraphicsProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        DlgOptGraphicsBuild(hdr);
        return 0;
    case FRAME_MSG_DESTROY:
        return UiCtlInstanceDestroy<DlgOptGraphics>(hdr, msg, out);
    case FRAME_MSG_CHILD_NOTIFY:
        DlgOptGraphicsOnNotify(Ptr<DlgOptGraphics>(hdr), static_cast<const FrameMsgNotify *>(msg));
        return 0;
    case FRAME_MSG_SIZE: {
        DlgOptGraphics *page = Ptr<DlgOptGraphics>(hdr);
        DlgOptGraphicsShowDevice(page);
        if (!Child(hdr->frameId, DLG_OPT_GRAPHICS_CHILD_CONFIRM))
            DlgOptGraphicsRemember(hdr->frameId);
        return UiCtlInstanceDefProc(hdr, msg, out);
    }
    case FRAME_MSG_TIMER:
    case FRAME_MSG_LANGUAGE:
        DlgOptGraphicsRelayout(Ptr<DlgOptGraphics>(hdr));
        return 0;
    case FRAME_MSG_IME_STATE_CHANGED:
        if (static_cast<const FrameMsgImeStateChanged *>(msg)->newState == 3)
            ShowMultiSample(Ptr<DlgOptGraphics>(hdr));
        return 0;
    case FRAME_MSG_SCREEN_SIZE:
        ShowScale(hdr->frameId);
        return 0;
    default:
        return UiCtlInstanceDefProc(hdr, msg, out);
    }
}

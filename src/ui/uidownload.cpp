/*
 * Implements two small status controls as frame procedures. The indicator paints an icon for the
 * latency band, collects its figures in a tooltip and shows an arrow child around download
 * activity; the clock writes local or server time into a text child. A timer that is set again at
 * each firing polls latency and redraws the clock, while the frame tick follows download progress.
 * The figures belong to each indicator object, but the enable flag, the tracking flag and the
 * image list are shared by the whole file.
 */
#include "ui/uidownload.h"

#include <cmath>
#include <cstring>

#include "base/os/exe/errdump/ederror.h"
#include "base/os/osmem.h"
#include "base/os/ostime.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/rtlstr.h"
#include "base/rtl/rtltime.h"
#include "const/programmer/consttime.h"
#include "download/dlapi.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctlinstance.h"
#include "engine/controls/ctllayout.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frimglist.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frrect.h"
#include "engine/frame/frtip.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grperf.h"
#include "engine/gr/grtex2d.h"
#include "engine/text/textapi.h"
#include "mission/cli/mscliapi.h"
#include "net/cli/gcapi.h"
#include "pref/prapi.h"
#include "ui/uidefs.h"
#include "ui/uitip.h"

namespace {

// ---- Indicator

constexpr float ICON_SIZE = 16;
constexpr uint32_t ICON_COUNT = 3;
// One past the last image index, so nothing is painted until a latency figure has arrived.
constexpr uint32_t LEVEL_NONE = 3;
constexpr uint32_t LATENCY_GOOD = 250;
constexpr uint32_t LATENCY_FAIR = 750;
constexpr float TIMER_SECONDS = 1.0f;
constexpr float IDLE_SECONDS = 3.0f;
constexpr uint32_t MOUSE_SET = 0x10;
constexpr uint32_t MOUSE_CLEAR = 0x28;
constexpr uint32_t ARROW_STYLES = 0x100;
constexpr uint32_t PERF_COUNTER = 4;
constexpr uint32_t PERF_PERIOD = 3;
constexpr uint32_t TEXT_PERF = 47357;
constexpr uint32_t TEXT_LATENCY = 47339;
constexpr uint32_t TEXT_SERVER = 47338;
constexpr uint32_t TEXT_KILOBYTES = 47336;
constexpr uint32_t TEXT_MEGABYTES = 47337;
constexpr uint32_t KILOBYTE_SHIFT = 10;
constexpr uint32_t MEGABYTE = 1024 * 1000;  // as the texts count them
constexpr uint32_t ADDRESS_CHARS = 32;
constexpr uint32_t TIP_ANCHOR_FRAME = FRAME_TIP_BOTTOM | FRAME_TIP_LEFT;
constexpr uint32_t TIP_ANCHOR_TIP = FRAME_TIP_RIGHT | FRAME_TIP_TOP;

class CIndicator : public CUiEngineCtl {
public:
    using CUiEngineCtl::CUiEngineCtl;
    uint32_t averageLatency = 0;
    uint32_t bytes = 0;
    uint32_t latency = 0;
    bool iconShown = false;
    uint32_t level = LEVEL_NONE;
    // Infinity stays infinite when time is added, so the arrow remains hidden until a download
    // sets this to 0.
    float idle = INFINITY;
};

HFrameImageList s_imageList;
bool s_enabled;
// True between DownloadTrackBegin and DownloadTrackEnd; each place that ends tracking tests and
// clears it, which keeps the calls paired.
bool s_tracking;

// The result doubles as the image index. Each limit belongs to the slower band: 249 gives 0, 250
// gives 1, 750 gives 2.
uint32_t LatencyLevel(uint32_t latency) {
    return latency < LATENCY_GOOD ? 0 : latency < LATENCY_FAIR ? 1 : 2;
}

// Asks an indicator frame for its object (out CIndicator *).
constexpr uint32_t MSG_GET_OBJECT = FRAME_MSG_EX;

// The indicator's own procedure answers by writing its object to the out pointer. It starts null
// so that a frame that does not answer trips the assert.
CIndicator *Indicator(FrameId frameId) {
    CIndicator *obj = nullptr;
    FrameSendMsg(frameId, MSG_GET_OBJECT, nullptr, &obj);
    ASSERTMSG(obj, "indicator");
    return obj;
}

// Adds a blank line and then the text with one or two parameters. A kind2 of 0 selects the
// one-parameter form, and the final 0 ends the parameter list.
const CodedString *AppendParagraph(const CodedString *text, uint32_t textId, uint32_t kind1, uintptr_t value1,
                                   uint32_t kind2 = 0, uintptr_t value2 = 0) {
    text = TextConcatLiteral(text, u"\n\n");
    if (!kind2)
        return TextConcat(text, textId, kind1, value1, 0u);
    return TextConcat(text, textId, kind1, value1, kind2, value2, 0u);
}

void UpdateTip(CIndicator *obj) {
    const FrameId id = obj->m_frameId;
    const CodedString *text = TextEncode(TEXT_PERF, TEXT_PARAM_NUM1, GrPerfGetCounter(PERF_COUNTER, PERF_PERIOD), 0u);
    uint32_t level = obj->level;
    // With both figures zero there is nothing to report: the paragraph is left out and the level
    // keeps its previous value.
    if (obj->latency || obj->averageLatency) {
        text = AppendParagraph(text, TEXT_LATENCY, TEXT_PARAM_NUM1, obj->latency, TEXT_PARAM_NUM1 + 1,
                               obj->averageLatency);
        level = LatencyLevel(obj->latency);
    }
    // The tooltip is rebuilt on every timer firing, so the icon is repainted only when its band
    // changes.
    if (level != obj->level) {
        obj->level = level;
        FrameInvalidate(id);
    }
    ExeAddr server;
    MissionCliGetServerAddress(&server);
    if (server.family || server.port || server.addr) {
        char16_t address[ADDRESS_CHARS];
        ExeAddrToString(server, address, ADDRESS_CHARS, 1);
        text = AppendParagraph(text, TEXT_SERVER, TEXT_PARAM_STR1, reinterpret_cast<uintptr_t>(address));
    }
    if (obj->bytes) {
        // Below 1,024,000 bytes the shift gives at most 999 kilobytes. Above that, whole megabytes
        // and one decimal digit are passed separately: 2,560,000 bytes give 2 and, from 25 % 10,
        // 5.
        if (obj->bytes < MEGABYTE)
            text = AppendParagraph(text, TEXT_KILOBYTES, TEXT_PARAM_NUM1, obj->bytes >> KILOBYTE_SHIFT);
        else
            text = AppendParagraph(text, TEXT_MEGABYTES, TEXT_PARAM_NUM1, obj->bytes / MEGABYTE, TEXT_PARAM_NUM1 + 1,
                                   (obj->bytes / (MEGABYTE / 10)) % 10);
    }
    if (!text || !text[0]) {
        FrameClearTooltip(id);
        return;
    }
    // The terminator is counted because the tooltip receives the text as a block of bytes.
    const uint32_t words = StrLen(text) + 1;
    FrameSetTooltip(id, 0, UiTipProc, text, words * sizeof(char16_t));
    FrameSetTooltipPlacement(id, TIP_ANCHOR_FRAME, TIP_ANCHOR_TIP, {0, 0});
}

void SetArrowImage(FrameId arrow) {
    char16_t path[3];
    BuildArchiveFilePath(UI_DOWNLOAD_ARROW_FILE, path);
    HGrTexture texture = GrTextureCreateFromFile(path, 16);
    const uint32_t op = 7, layerFlags = 0x180;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, &layerFlags, nullptr, nullptr, 0x3E0, 0);
    // The local texture handle is closed only after the material has been created from it, and the
    // material handle only after the arrow has received its image.
    if (texture)
        GrTextureClose(texture);
    const CtlImgRecord image{material, {1, 1}, {0, 0}, {ICON_SIZE, ICON_SIZE}};
    FrameSendMsg(arrow, CTLIMG_MSG_SET_IMAGE, &image, nullptr);
    if (material)
        GrMaterialClose(material);
}

// Decides on each tick whether the arrow shows, and starts and ends download tracking along with
// it. A difference in the byte count also refreshes the tooltip.
void Tick(CIndicator *obj, float seconds) {
    obj->idle += seconds;
    bool show = false;
    bool changed = false;
    uint32_t progress = 0;
    // While disabled, show stays false, so the step below hides an arrow that is still visible.
    if (s_enabled) {
        const bool busy = DownloadIsBusy();
        if (!s_tracking && busy) {
            obj->idle = 0;
            DownloadTrackBegin(false, false);
            s_tracking = true;
        }
        DownloadGetProgressBytes(&progress);
        changed = progress != obj->bytes;
        // Idle time runs from the last byte change or the start of tracking. A stalled but busy
        // download keeps the arrow; once it is no longer busy, the arrow stays only while idle is
        // at most 3 seconds.
        show = changed || obj->idle <= IDLE_SECONDS || busy;
    }
    if (show != obj->iconShown) {
        obj->iconShown = show;
        if (const FrameId arrow = FrameGetChild(obj->m_frameId, 0))
            FrameShow(arrow, show);
        // Tracking ends with the arrow rather than with the busy state, so a short pause between
        // downloads does not begin a new tracking run.
        if (!show && s_tracking) {
            DownloadTrackEnd();
            s_tracking = false;
        }
    }
    if (changed) {
        obj->idle = 0;
        obj->bytes = progress;
        UpdateTip(obj);
    }
}

// ---- Clock

constexpr uint32_t LABEL_STYLES = 0xA4000;
constexpr int32_t LABEL_TEXT_STYLE = 11;
constexpr uintptr_t LABEL_FONT_FLAGS = 24;
constexpr uint32_t LABEL_PLACE = 0x62;
constexpr uint32_t CLOCK_LOCAL = 1;
constexpr uint32_t CLOCK_SERVER = 2;
constexpr uint32_t CLOCK_FLAG_SERVER = 8;

class CClock : public CUiEngineCtl {
public:
    using CUiEngineCtl::CUiEngineCtl;
};

uint32_t ClockModePref() {
    return PrefGetValue(UI_CLOCK_PREF);
}
// Read through a pointer so that UiClockTextTestSetModeSource can replace the preference.
uint32_t (*s_clockMode)() = ClockModePref;

void ClockRefresh(FrameId clock) {
    // Set again before the mode is read, so a clock that is hidden now still picks up a later
    // mode.
    FrameSetTimer(clock, 0, TIMER_SECONDS);
    uint32_t flags = OsTimeGetLocaleFormat();
    uint64_t time = 0;
    bool show = true;
    switch (s_clockMode()) {
    case CLOCK_LOCAL:
        time = TimeGetFileTime();
        break;
    case CLOCK_SERVER:
        time = MissionCliGetServerTime();
        flags |= CLOCK_FLAG_SERVER;
        break;
    // Other modes hide the label; the clock frame itself and its timer carry on.
    default:
        show = false;
        break;
    }
    const FrameId label = FrameGetChild(clock, 0);
    if (!label)
        return;
    FrameShow(label, show);
    CtlTextSetCodedText(label, ConstTimeFormatClock(time, flags));
}

}  // namespace

// Disabling ends tracking at once, while the arrow is hidden by the next tick. Enabling only sets
// the flag, and Tick begins tracking when it finds a download busy.
void UiDownloadStatusEnable(int32_t enable) {
    s_enabled = enable != 0;
    if (!enable && s_tracking) {
        DownloadTrackEnd();
        s_tracking = false;
    }
}

void UiDownloadStatusUpdateTip(FrameId indicator) {
    UpdateTip(Indicator(indicator));
}

uint32_t UiDownloadStatusGetLevel(FrameId indicator) {
    return Indicator(indicator)->level;
}

// Cases that break go on to UiCtlInstanceDefProc at the end; cases that return have either
// finished the message or called a default procedure themselves.
int32_t UiDownloadStatusProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    // The image list is made once for the class and shared by its indicators, so it is closed at
    // class shutdown and not when one frame is destroyed.
    case FRAME_MSG_CLASS_INIT: {
        char16_t path[3];
        BuildArchiveFilePath(UI_DOWNLOAD_ICON_FILE, path);
        s_imageList = FrameImageListCreate(GR_FORMAT_DXT3, 7, 0, {16, 16}, {64, 16}, path, ICON_COUNT);
        break;
    }
    case FRAME_MSG_CLASS_SHUTDOWN:
        if (s_imageList)
            FrameImageListClose(s_imageList);
        s_imageList = nullptr;
        break;
    case FRAME_MSG_PAINT: {
        const auto *paint = static_cast<const FrameMsgPaint *>(msg);
        const CIndicator *obj = Ptr<CIndicator>(hdr);
        if (obj->level < LEVEL_NONE && s_imageList && (paint->layers & (1u << CTL_LAYER_IMAGE)))
            FrameContentAddImage(id, &paint->client, s_imageList, obj->level, CTL_LAYER_IMAGE, nullptr);
        break;
    }
    case FRAME_MSG_CREATE: {
        CIndicator *obj = UiCtlInstanceCreate<CIndicator>(hdr);
        FrameSetMouseFlags(id, MOUSE_SET, MOUSE_CLEAR);
        // Takes the current byte count as the baseline; otherwise bytes loaded earlier would look
        // like new progress on the first tick and bring up the arrow.
        DownloadGetProgressBytes(&obj->bytes);
        FrameRegisterMsg(id, FRAME_MSG_TICK);
        const FrameId arrow = FrameCreate(id, ARROW_STYLES, 0, CtlImgProc, 0, nullptr);
        if (FrameIsValid(arrow)) {
            SetArrowImage(arrow);
            // Must match iconShown, which starts false, because Tick calls FrameShow only when
            // that flag flips.
            FrameShow(arrow, 0);
        }
        FrameSetTimer(id, 0, TIMER_SECONDS);
        UpdateTip(obj);
        UiCtlInstanceCreated(obj);
        return FrameDefProc(hdr, msg, out);
    }
    case FRAME_MSG_DESTROY:
        return UiCtlInstanceDestroy<CIndicator>(hdr, msg, out);
    case FRAME_MSG_SIZE: {
        const auto *size = static_cast<const FrameMsgSize *>(msg);
        if (const FrameId arrow = FrameGetChild(id, 0)) {
            FrameRect rect{0, 0, size->width, size->height};
            FrameMarginsParams params{FrameMarginsParams::INPUT_WIDTH | FrameMarginsParams::INPUT_HEIGHT,
                                      ICON_SIZE, ICON_SIZE, 0, 0, 0, 0};
            FrameMarginsPlace(arrow, FrameMarginsParams::CENTER, &rect, &params);
        }
        return 0;
    }
    case FRAME_MSG_MEASURE: {
        // The default measure runs first for its result; its size is then overwritten with the
        // fixed icon size.
        const int32_t result = UiCtlInstanceDefProc(hdr, msg, out);
        float *size = static_cast<const FrameMsgMeasure *>(msg)->size;
        size[0] = ICON_SIZE;
        size[1] = ICON_SIZE;
        return result;
    }
    case FRAME_MSG_TIMER:
        if (static_cast<const FrameMsgTimer *>(msg)->code == 0) {
            CIndicator *obj = Ptr<CIndicator>(hdr);
            FrameSetTimer(id, 0, TIMER_SECONDS);
            // Fetched before UpdateTip, which derives both the latency paragraph and the icon
            // level from these two fields.
            GcApiGetServerStats(&obj->latency, &obj->averageLatency);
            UpdateTip(obj);
        }
        break;
    case FRAME_MSG_TICK:
        Tick(Ptr<CIndicator>(hdr), static_cast<const FrameMsgTick *>(msg)->smoothed);
        break;
    case MSG_GET_OBJECT:
        *static_cast<CIndicator **>(out) = Ptr<CIndicator>(hdr);
        return 0;
    default:
        break;
    }
    return UiCtlInstanceDefProc(hdr, msg, out);
}

// Creation only builds the label and arms the timer; the text and visibility are set by
// ClockRefresh when timer 0 fires.
int32_t UiClockTextProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        CClock *obj = UiCtlInstanceCreate<CClock>(hdr);
        const FrameId label = FrameCreate(id, LABEL_STYLES, 0, CtlTextProc, 0, nullptr);
        if (FrameIsValid(label)) {
            FrameSetTextStyle(label, LABEL_TEXT_STYLE);
            FrameSendMsg(label, CTLTEXT_MSG_SET_FONT_FLAGS, reinterpret_cast<const void *>(LABEL_FONT_FLAGS), nullptr);
        }
        // Sets no mouse flags and clears all of them.
        FrameSetMouseFlags(id, 0, ~0u);
        FrameRegisterMsg(id, UI_MSG_PREF_VALUE_CHANGED);
        FrameRegisterMsg(id, FRAME_MSG_TICK);
        FrameSetTimer(id, 0, TIMER_SECONDS);
        UiCtlInstanceCreated(obj);
        return FrameDefProc(hdr, msg, out);
    }
    case FRAME_MSG_DESTROY:
        return UiCtlInstanceDestroy<CClock>(hdr, msg, out);
    case FRAME_MSG_SIZE: {
        const auto *size = static_cast<const FrameMsgSize *>(msg);
        if (const FrameId label = FrameGetChild(id, 0)) {
            FrameRect rect = size->rect;
            FrameMarginsPlace(label, LABEL_PLACE, &rect, nullptr);
        }
        return 0;
    }
    case FRAME_MSG_MEASURE: {
        const int32_t result = UiCtlInstanceDefProc(hdr, msg, out);
        const auto *m = static_cast<const FrameMsgMeasure *>(msg);
        // Claims all the space offered, and the size case then places the label inside it.
        m->size[0] = m->maxWidth;
        m->size[1] = m->maxHeight;
        return result;
    }
    case FRAME_MSG_TIMER:
        if (static_cast<const FrameMsgTimer *>(msg)->code == 0)
            ClockRefresh(id);
        break;
    default:
        break;
    }
    return UiCtlInstanceDefProc(hdr, msg, out);
}

// When the clock preference changes, replaces the pending one-second wait with a zero delay, so
// the refresh goes through the usual timer case without waiting out the second. Other preferences
// leave the timer alone.
int32_t UiClockTextOnPref(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == UI_MSG_PREF_VALUE_CHANGED && msg &&
        *static_cast<const uint32_t *>(msg) == UI_CLOCK_PREF) {
        FrameKillTimer(hdr->frameId, 0);
        FrameSetTimer(hdr->frameId, 0, 0);
    }
    return FrameDefProc(hdr, msg, out);
}

// A null source restores the preference.
void UiClockTextTestSetModeSource(uint32_t (*source)()) {
    s_clockMode = source ? source : ClockModePref;
}

/*
 * Shows a line of performance figures in one or more displays and feeds a graph of sound
 * statistics. The displays share one timer and one graph: the first display made starts both, the
 * last one destroyed ends both. Each refresh encodes the figures once, copies the coded text into
 * every display and asks for its decoding; the decoded text comes back as a message, is stored and
 * is drawn at the next paint. The graph is fed on render begin, apart from the timer.
 */
#include "ui/game/view/gmperf.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <vector>

#include "base/rtl/rtlarray.h"
#include "base/rtl/rtlstr.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frrect.h"
#include "engine/frame/frtext.h"
#include "engine/gr/grperf.h"
#include "engine/sound/sndmain.h"
#include "engine/text/textapi.h"
#include "net/cli/gcapi.h"
#include "net/msg/msgchannel.h"

namespace {

constexpr uint32_t TEXT_COLOUR = 0xFFFFFFFF;
constexpr uint32_t TEXT_LAYOUT = 0x10;
constexpr uint32_t TEXT_LAYER = 6;
constexpr uint32_t GR_COUNTER_A = 12, GR_PERIOD_A = 2;
constexpr uint32_t GR_COUNTER_B = 4, GR_PERIOD_B = 3;
constexpr float MEMORY_SCALE = 9.536743e-07f;  // bytes to units of 2^20
const char16_t SERVER_LABEL[] = u" SrvCpu";

const char16_t *const SERIES_NAMES[GM_PERF_SOUND_SERIES] = {u"Sounds", u"Streams", u"Scripts", u"Memory",
                                                           u"Cache Misses"};
constexpr uint32_t SERIES_COLOURS[GM_PERF_SOUND_SERIES] = {0xFF00FF00, 0xFFFFFF40, 0xFF8080FF, 0xFFFF0000,
                                                           0xFFFF00FF};
constexpr float SERIES_RANGE[2] = {0, 100};

struct GmPerf {
    FrameId frame = 0;
    TArray<char16_t> coded;
    TArray<char16_t> decoded;
};

// The live displays in creation order. Each record belongs to its frame, which deletes it on
// destroy after taking it out of this list.
std::vector<GmPerf *> s_displays;
HGrPerfGraph s_graph = nullptr;
// True from the first display's creation to the last one's destruction; GmPerfRefresh schedules
// itself again only while it holds.
bool s_refreshing = false;
GmPerfTimerAdd s_timerAdd = EventTimerAdd;
GmPerfTimerRemove s_timerRemove = EventTimerRemove;

GmPerf *Record(const FrameMsgHdr *hdr) {
    return hdr->param ? reinterpret_cast<GmPerf *>(*hdr->param) : nullptr;
}

// Keeps the terminator inside the count, so null and empty text both give a count of 1. That is
// why other code tests for more than 1, or less than 2, to tell whether there is text.
void SetArray(TArray<char16_t> *array, const char16_t *text) {
    const uint32_t n = text ? uint32_t(StrLen(text)) : 0;
    array->SetCount(n + 1);
    if (n)
        std::copy(text, text + n, array->Ptr());
    array->Ptr()[n] = 0;
}

void OnCreate(const FrameMsgHdr *hdr) {
    FrameSetMouseFlags(hdr->frameId, 0, ~0u);
    FrameRegisterMsg(hdr->frameId, FRAME_MSG_RENDER_BEGIN);
    auto *perf = new GmPerf;
    perf->frame = hdr->frameId;
    *hdr->param = reinterpret_cast<uintptr_t>(perf);
    s_displays.push_back(perf);
    // Later displays join the timer and graph already running.
    if (s_displays.size() != 1)
        return;
    s_graph = GrPerfGraphCreate(u"Sounds", GM_PERF_SOUND_SERIES, SERIES_NAMES, SERIES_COLOURS, SERIES_RANGE, 0,
                                nullptr);
    s_refreshing = true;
    // A delay of zero brings the first figures through the scheduler instead of after a full
    // refresh period.
    s_timerAdd(0, GmPerfRefresh, 0);
}

void OnDestroy(const FrameMsgHdr *hdr) {
    GmPerf *perf = Record(hdr);
    if (!perf)
        return;
    // Pending decodes are cancelled before the record goes, because they were given its coded
    // buffer.
    FrameCancelTextDecodes(hdr->frameId);
    // The record leaves the list before it is deleted, so no refresh can walk to a freed one.
    s_displays.erase(std::remove(s_displays.begin(), s_displays.end(), perf), s_displays.end());
    delete perf;
    *hdr->param = 0;
    if (!s_displays.empty())
        return;
    if (s_refreshing)
        s_timerRemove(GmPerfRefresh, 0);
    s_refreshing = false;
    if (s_graph)
        GrPerfGraphDestroy(s_graph);
    s_graph = nullptr;
}

void AddSoundSample() {
    if (!s_graph)
        return;
    float values[GM_PERF_SOUND_SERIES];
    for (uint32_t i = 0; i < GM_PERF_SOUND_SERIES; ++i)
        values[i] = float(SndGetStat(i));
    // Series 3 is in bytes; scaled to units of 2^20 it suits the graph's range of 0 to 100. For
    // example 52428800 bytes become about 50.
    values[3] *= MEMORY_SCALE;
    GrPerfGraphAddValues(s_graph, values);
}

}  // namespace

// Takes a fraction, not a percentage: 0.1234 becomes 12.34 and prints as "12.34%". The buffer size
// is passed on to bound the output.
void GmPerfFormatLoad(float fraction, char16_t (&out)[GM_PERF_LOAD_CHARS]) {
    StrPrintf(out, GM_PERF_LOAD_CHARS, u"%.2f%%", double(fraction * 100.0f));
}

void GmPerfRefresh(const EventInfo *, const EventTimerInfo *) {
    // The larger of the two byte counts is shown, not their sum.
    const uint32_t bytes = std::max(MsgPerfGetBytes(1), MsgPerfGetBytes(0));
    const char16_t *coded =
        TextEncode(GM_PERF_TEXT_FIGURES, TEXT_PARAM_NUM1, GrPerfGetCounter(GR_COUNTER_A, GR_PERIOD_A),
                   TEXT_PARAM_NUM1 + 1, GrPerfGetCounter(GR_COUNTER_B, GR_PERIOD_B), TEXT_PARAM_NUM1 + 2, bytes,
                   TEXT_PARAM_NONE);
    const float load = GcApiGetServerLoad();
    char16_t percent[GM_PERF_LOAD_CHARS];
    GmPerfFormatLoad(load, percent);
    coded = TextConcat(coded, GM_PERF_TEXT_SERVER, TEXT_PARAM_STR1, SERVER_LABEL, TEXT_PARAM_STR1 + 1, percent,
                       TEXT_PARAM_NONE);
    // Decoding may finish inside the call and reach the frame at once; walk a copy.
    const std::vector<GmPerf *> displays = s_displays;
    for (GmPerf *perf : displays) {
        // Each display keeps its own copy of the coded text, so a language change can decode it
        // again without waiting for the next refresh.
        SetArray(&perf->coded, coded);
        FrameDecodeText(perf->frame, perf->coded.Ptr(), 0);
    }
    // Each run schedules the next one, so the period counts from the end of this refresh. Once the
    // last display has gone nothing is scheduled.
    if (s_refreshing)
        s_timerAdd(GM_PERF_REFRESH_SECONDS, GmPerfRefresh, 0);
}

std::u16string GmPerfGetCodedText(FrameId display) {
    for (const GmPerf *perf : s_displays) {
        if (perf->frame == display && perf->coded.Count() > 1)
            return std::u16string(perf->coded.Ptr(), perf->coded.Count() - 1);
    }
    return {};
}

bool GmPerfIsRunning() {
    return s_refreshing;
}

// A pending timer is not moved over: one added through the old functions would later be removed
// through the new ones. Change the scheduler while no display lives.
void GmPerfSetScheduler(GmPerfTimerAdd add, GmPerfTimerRemove remove) {
    s_timerAdd = add ? add : EventTimerAdd;
    s_timerRemove = remove ? remove : EventTimerRemove;
}

int32_t GmPerfProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        OnCreate(hdr);
        break;
    case FRAME_MSG_DESTROY:
        OnDestroy(hdr);
        break;
    case FRAME_MSG_PAINT: {
        const auto *paint = static_cast<const FrameMsgPaint *>(msg);
        const GmPerf *perf = Record(hdr);
        // A decoded count below 2 means no text yet, or just the terminator.
        if (!perf || !(paint->layers & (1u << TEXT_LAYER)) || perf->decoded.Count() < 2)
            break;
        FrameContentAddText(hdr->frameId, perf->decoded.Ptr(), perf->decoded.Count() - 1, &paint->client,
                            TEXT_LAYOUT, FRAME_TEXT_STYLE_DEFAULT, 0, TEXT_COLOUR, nullptr, nullptr, TEXT_LAYER);
        break;
    }
    case FRAME_MSG_TEXT_STYLE:
        // New text metrics change both the space the line needs and its pixels.
        FrameInvalidateSize(hdr->frameId);
        FrameInvalidate(hdr->frameId);
        break;
    case FRAME_MSG_TEXT:
        if (GmPerf *perf = Record(hdr)) {
            SetArray(&perf->decoded, static_cast<const FrameMsgText *>(msg)->text);
            // Only the text layer is drawn again, but the preferred size may change with the
            // length of the text.
            FrameInvalidateLayers(hdr->frameId, 1u << TEXT_LAYER);
            FrameInvalidateSize(hdr->frameId);
        }
        return 0;
    case FRAME_MSG_LANGUAGE:
        // The kept coded text is decoded anew for the new language; before the first refresh there
        // is none.
        if (GmPerf *perf = Record(hdr); perf && perf->coded.Count() > 1)
            FrameDecodeText(hdr->frameId, perf->coded.Ptr(), 0);
        break;
    case FRAME_MSG_RENDER_BEGIN:
        AddSoundSample();
        break;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

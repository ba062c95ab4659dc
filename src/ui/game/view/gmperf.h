// The performance line of the game view: frame, traffic and server figures
// refreshed once a second, with a graph of the sound system's figures.
#pragma once
#include <cstdint>
#include <string>

#include "engine/event/evtapi.h"
#include "engine/frame/frmsg.h"

inline constexpr int32_t GM_PERF_CHILD = 7;
inline constexpr uint32_t GM_PERF_TEXT_FIGURES = 1115;
inline constexpr uint32_t GM_PERF_TEXT_SERVER = 1864;
inline constexpr uint32_t GM_PERF_SOUND_SERIES = 5;
inline constexpr float GM_PERF_REFRESH_SECONDS = 1.0f;
// Chars of the server load's "%.2f%%" buffer, terminator included.
inline constexpr uint32_t GM_PERF_LOAD_CHARS = 16;

int32_t GmPerfProc(const FrameMsgHdr *hdr, const void *msg, void *out);

// One refresh of every live display, then the next is scheduled.
void GmPerfRefresh(const EventInfo *info, const EventTimerInfo *timer);
// The server load as the line shows it ("12.34%").
void GmPerfFormatLoad(float fraction, char16_t (&out)[GM_PERF_LOAD_CHARS]);
// The coded text a display was last given (empty before the first refresh).
std::u16string GmPerfGetCodedText(FrameId display);
// Whether the shared refresh timer and sound graph exist.
bool GmPerfIsRunning();

// The refresh runs as a timer of the UI thread's event context; tests
// without one put their own scheduler in (null restores the event timers).
using GmPerfTimerAdd = void (*)(float seconds, EventTimerHandler handler, uint32_t key);
using GmPerfTimerRemove = void (*)(EventTimerHandler handler, uint32_t key);
void GmPerfSetScheduler(GmPerfTimerAdd add, GmPerfTimerRemove remove);

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "base/os/osdialog.h"
#include "base/os/osshell.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlstr.h"
#include "net/cli/gcconn.h"
#include "net/cli/gcneighbour.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frinit.h"
#include "engine/sound/sndmain.h"
#include "main/neighbours/nbscreen.h"
#include "main/neighbours/nbui.h"
#include "main/neighbours/nbworld.h"

namespace {
std::mutex s_lock;
// Runs of one line: a call made every tick is kept once with its count, so
// the record stays small however long the client runs.
struct Run {
    std::string line;
    uint32_t count;
};
std::vector<Run> s_records;
NbSettings s_settings;
HLogQueue s_uiLog;  // the queue UiInitialize was given
bool s_uiRoot;      // the root frame exists: the login client runs
bool s_loginReported;
FILE *s_logFile;  // "Kestrune.log" in the user-data folder

// Client/stored pairs of the mapped value preferences; the stored forms
// differ from the client values so the store keeps both.
const PrefMappingPair s_partySort[] = {{0, 10}, {1, 11}, {2, 12}};
const PrefMappingPair s_rarity[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}};
const PrefMappingPair s_sortMethod[] = {{0, 3}, {1, 0}, {2, 1}, {3, 2}};
const PrefMappingPair s_viewMode[] = {{1, 1}, {0, 2}};
}  // namespace

// ------------------------------------------------------------------ records

void NbRecord(const char *format, ...) {
    char line[1024];
    va_list args;
    va_start(args, format);
    StrVPrintfA(line, sizeof(line), format, args);
    va_end(args);
    std::lock_guard<std::mutex> lock(s_lock);
    if (!s_records.empty() && s_records.back().line == line)
        ++s_records.back().count;
    else
        s_records.push_back({line, 1});
}

std::vector<std::string> NbRecords() {
    std::lock_guard<std::mutex> lock(s_lock);
    std::vector<std::string> out;
    for (const Run &run : s_records)
        out.push_back(run.count > 1 ? run.line + " x" + std::to_string(run.count) : run.line);
    return out;
}

void NbRecordsClear() {
    std::lock_guard<std::mutex> lock(s_lock);
    s_records.clear();
}

void NbRecordsDump() {
    const char *path = getenv("KS_NEIGHBOUR_RECORD");
    if (!path || !*path)
        return;
    FILE *file = fopen(path, "w");
    if (!file)
        return;
    for (const std::string &line : NbRecords())
        fprintf(file, "%s\n", line.c_str());
    fclose(file);
}

NbSettings &NbGetSettings() {
    return s_settings;
}

void NbReset() {
    s_settings = NbSettings();
    s_uiLog = nullptr;
    s_uiRoot = false;
    NbRecordsClear();
}

// ------------------------------------------------------ models, composites

void ModelSetStartFlag(uint32_t value) {
    NbRecord("ModelSetStartFlag(%u)", value);
}

void ModelDisableImpostors(bool push) {
    NbRecord("ModelDisableImpostors(%u)", push);
}

void ModelDisableLod(bool push) {
    NbRecord("ModelDisableLod(%u)", push);
}

void ModelReleaseCaches() {
    NbRecord("ModelReleaseCaches");
}

void CompositePrepareData() {
    NbRecord("CompositePrepareData");
}

void CompositeReleaseCaches() {
    NbRecord("CompositeReleaseCaches");
}

// -------------------------------------------------------------- game screen

void UiGetPrefMapping(uint32_t pref, const PrefMappingPair **table, uint32_t *count) {
    *table = nullptr;
    *count = 0;
    switch (pref) {
    case 0:
        *table = s_partySort;
        *count = 3;
        break;
    case 16:
        *table = s_rarity;
        *count = 4;
        break;
    case 17:
        *table = s_sortMethod;
        *count = 4;
        break;
    case 18:
        *table = s_viewMode;
        *count = 2;
        break;
    default:
        break;
    }
}

// --------------------------------------------------------- UI shell

// Until the interface shows them, the log lines go to "Kestrune.log" in the
// user-data folder as they arrive (read on every frame-rate update, i.e.
// every tick, and once more when the interface goes); warnings and failures
// also go to standard error, which otherwise keeps the start-up's own lines.
constexpr int LOG_STDERR_SEVERITY = 2;

void OpenLogFile();

void DrainLog(HLogQueue queue) {
    if (!s_logFile)
        OpenLogFile();
    int severity = 0;
    while (const char16_t *line = LogQueueRead(queue, &severity)) {
        char text[LOG_MAX_CHARS * 3];
        StrPrintfA(text, sizeof(text), "%S", line);
        if (s_logFile)
            fprintf(s_logFile, "%d %s\n", severity, text);
        if (severity >= LOG_STDERR_SEVERITY)
            fprintf(stderr, "Log %d: %s\n", severity, text);
    }
    if (s_logFile)
        fflush(s_logFile);
}

void UiShowLog() {
    if (s_uiLog)
        DrainLog(s_uiLog);
}

void UiFlushLog(HLogQueue queue) {
    DrainLog(queue);
    if (s_logFile)
        fclose(s_logFile);
    s_logFile = nullptr;
}

void OpenLogFile() {
    char16_t folder[260], path[260];
    OsGetUserDataFolder(folder, 260);
    if (!folder[0])
        return;
    StrPrintf(path, 260, u"%s/Kestrune.log", folder);
    s_logFile = fopen(OsShellToUtf8(path).c_str(), "w");
}

bool UiInitialize(HLogQueue logQueue, const ClientOptions *) {
    NbRecord("UiInitialize");
    if (!s_settings.uiInitialize)
        return false;
    s_uiLog = logQueue;
    UiShowLog();
    // The frame system runs on the window's device and draws every render;
    // the sound output attaches to the same window.
    if (NbScreenOpen()) {
        FrameInitialize(NbScreenGetDevice());
        SndSetWindow(GrDeviceGetWindow(NbScreenGetDevice()));
    }
    return true;
}

void UiDestroy() {
    NbRecord("UiDestroy");
    SndSetWindow(nullptr);
    FrameShutdown();
    NbScreenClose();
    UiShowLog();
    s_uiLog = nullptr;
    s_uiRoot = false;
}

// The interface tells the player once when the login client has given up
// on reaching a login server (no address found, or none answered).
void UiShowLoginState() {
    if (!s_uiRoot || s_loginReported)
        return;
    const int status = GcConnGetStatus();
    if (status == GC_STATUS_PENDING)
        return;
    s_loginReported = true;
    NbRecord("UiLoginUnreachable(%d)", status);
    char16_t server[128];
    GcConnDescribeServer(server, 128);
    char text[512];
    StrPrintfA(text, sizeof(text),
               "no login server could be reached at %S (error %d); name another with -authsrv host:port, or "
               "map the name to an address with KS_HOSTS=name=address",
               server, status);
    LogMsgA(1, "Login: %s", text);
    fprintf(stderr, "Login: %s; running until quit\n", text);
}

void UiSetFrameRateLimit(uint32_t rate) {
    NbRecord("UiSetFrameRateLimit(%u)", rate);
    SndUpdate();
    UiShowLoginState();
    UiShowLog();
    if (!FrameIsInitialized())
        NbScreenDraw();
}

void NbCreateRootFrame() {
    NbRecord("UiCreateRootFrame");
    s_uiRoot = true;
    s_loginReported = false;
    // The shell's root frame until the shell comes. The screen colour behind
    // every other frame is the frame system's clear of each render (a
    // full-screen quad cost the software renderer most of a core).
    if (FrameIsInitialized()) {
        FrameCreate(0, FRAME_STYLE_FILL_PARENT, 0, FrameDefProc, 0, u"Shell");
        FrameSetClearColor(NB_SCREEN_COLOR);
    }
}

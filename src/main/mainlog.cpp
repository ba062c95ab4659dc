/*
 * Relays queued log lines to a file and, from severity 2 up, to standard error. Each drain empties
 * the queue and flushes the file once at the end.
 */
#include "main/mainlog.h"

#include <cstdio>

#include "base/os/osdialog.h"
#include "base/os/osshell.h"
#include "base/rtl/rtlstr.h"

namespace {
// Standard error otherwise keeps the start-up's own lines.
constexpr int LOG_STDERR_SEVERITY = 2;

FILE *s_logFile;

void OpenLogFile() {
    char16_t folder[260], path[260];
    OsGetUserDataFolder(folder, 260);
    if (!folder[0])
        return;
    StrPrintf(path, 260, u"%s/Kestrune.log", folder);
    s_logFile = fopen(OsShellToUtf8(path).c_str(), "w");
}
}  // namespace

void MainLogDrain(HLogQueue queue) {
    if (!queue)
        return;
    // A failed open leaves s_logFile null, so the next drain tries again; until then severe lines
    // still reach standard error.
    if (!s_logFile)
        OpenLogFile();
    int severity = 0;
    while (const char16_t *line = LogQueueRead(queue, &severity)) {
        // Three bytes per UTF-16 unit is the most UTF-8 needs.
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

void MainLogClose(HLogQueue queue) {
    MainLogDrain(queue);
    if (s_logFile)
        fclose(s_logFile);
    s_logFile = nullptr;
}

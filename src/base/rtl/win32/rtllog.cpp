// Windows side of the log for the Windows build's platform pieces: each line
// goes to the debugger's output and the standard error. The log queue and
// its readers come with the runtime's own Windows build.
#include "base/rtl/rtllog.h"

#include <windows.h>

#include <cstdio>

static void LogWrite(int severity, const char *text) {
    char line[LOG_MAX_CHARS + 16];
    snprintf(line, sizeof(line), "[%d] %s\n", severity, text);
    OutputDebugStringA(line);
    fputs(line, stderr);
}

void LogMsgA(int severity, const char *format, ...) {
    char text[LOG_MAX_CHARS];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    LogWrite(severity, text);
}

// The runtime's log entry the sound library calls. The Windows test program
// links the sound library without the runtime, so its lines go to standard
// error here, where a failing test shows them.
#include <cstdarg>
#include <cstdio>

#include "base/rtl/rtllog.h"

void LogMsgA(int severity, const char *format, ...) {
    char line[LOG_MAX_CHARS];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    std::fprintf(stderr, "[log %d] %s\n", severity, line);
}

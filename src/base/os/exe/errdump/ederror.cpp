#include "base/os/exe/errdump/ederror.h"

#include "base/os/osmem.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {
std::atomic<ErrAssertReportProc> s_reporter{nullptr};

// Writes without stdio buffers or the heap: this runs on a failing thread.
void WriteRaw(int fd, const char *text) {
    size_t len = strlen(text);
    while (len) {
        ssize_t n = write(fd, text, len);
        if (n <= 0)
            return;
        text += n;
        len -= size_t(n);
    }
}
}  // namespace

void ErrSetAssertReporter(ErrAssertReportProc proc) {
    s_reporter = proc;
}

void ErrAssert(const char *expr, const char *file, int line) {
    if (!file)
        file = __FILE__;
    if (!expr)
        expr = "";
    MemSetCrashing();
    if (ErrAssertReportProc proc = s_reporter.load()) {
        proc(expr, file, line);
    } else {
        char buf[1024];
        snprintf(buf, sizeof(buf), "Assertion failed: %s, file %s, line %d\n", expr, file, line);
        WriteRaw(2, buf);
    }
    _exit(1);
}

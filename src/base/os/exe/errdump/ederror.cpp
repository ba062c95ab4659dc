#include "base/os/exe/errdump/ederror.h"

#include "base/os/exe/errdump/edcrash.h"

#include "base/rtl/rtlfile.h"

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#ifdef KS_FUZZ_ASSERT_ABORTS
// Present only when libFuzzer is linked in: the test programs of a fuzz
// build keep the ordinary exit.
extern "C" __attribute__((weak)) int LLVMFuzzerRunDriver(int *argc, char ***argv,
                                                         int (*proc)(const uint8_t *data, size_t size));
#endif

namespace {
std::atomic<ErrAssertReportProc> s_reporter{nullptr};

// Appends text to a fixed buffer without the heap; always terminated.
void Append(char *buf, size_t size, size_t *used, const char *text) {
    while (*text && *used + 1 < size)
        buf[(*used)++] = *text++;
    buf[*used] = 0;
}

void AppendInt(char *buf, size_t size, size_t *used, int value) {
    char digits[16];
    int n = 0;
    unsigned v = value < 0 ? 0u - unsigned(value) : unsigned(value);
    do {
        digits[n++] = char('0' + v % 10);
        v /= 10;
    } while (v);
    if (value < 0)
        digits[n++] = '-';
    char out[17];
    for (int i = 0; i < n; ++i)
        out[i] = digits[n - 1 - i];
    out[n] = 0;
    Append(buf, size, used, out);
}

// Writes without stdio buffers or the heap: this runs on a failing thread.
void WriteRaw(int fd, const char *text, size_t len) {
    while (len) {
        ssize_t n = write(fd, text, len);
        if (n <= 0)
            return;
        text += n;
        len -= size_t(n);
    }
}
}  // namespace

bool ErrUnderFuzzer() {
#ifdef KS_FUZZ_ASSERT_ABORTS
    return LLVMFuzzerRunDriver != nullptr;
#else
    return false;
#endif
}

void ErrSetAssertReporter(ErrAssertReportProc proc) {
    s_reporter = proc;
}

void ErrAssert(const char *expr, const char *file, int line) {
    // Checks that name no file are reported against this routine's own file.
    if (!file)
        file = __FILE__;
    if (!expr)
        expr = "";
    // Under a fuzzer the plain line goes out and the fuzzer's own signal
    // handler keeps the input: the crash reporter would end the process first.
    ErrAssertReportProc proc = ErrUnderFuzzer() ? nullptr : s_reporter.load();
    if (proc) {
        proc(expr, file, line);
    } else {
        char buf[1024];
        size_t used = 0;
        Append(buf, sizeof(buf) - 1, &used, "Assertion failed: ");
        Append(buf, sizeof(buf) - 1, &used, expr);
        Append(buf, sizeof(buf) - 1, &used, ", file ");
        Append(buf, sizeof(buf) - 1, &used, file);
        Append(buf, sizeof(buf) - 1, &used, ", line ");
        AppendInt(buf, sizeof(buf) - 1, &used, line);
        buf[used++] = '\n';
        WriteRaw(2, buf, used);
    }
    RtlSetCrashing();  // memory and file layers: no leak report
    if (ErrUnderFuzzer())
        abort();
    _exit(1);
}

void ErrFatalA(const char *file, int line, const char *format, ...) {
    char buf[1024];
    va_list args;
    va_start(args, format);
    if (format)
        vsnprintf(buf, sizeof(buf), format, args);
    else
        buf[0] = 0;
    va_end(args);
    ErrAssert(buf, file, line);
}

// Crash, assertion and deadlock report text: a page-backed buffer that can be
// filled when the heap, the stack or other threads are broken, the sections
// every report carries, and the log file "Morvayne.log" it is appended to.
#pragma once
#include <cstddef>
#include <cstdint>

inline constexpr uint32_t ERR_REPORT_TEXT_BYTES = 524288;
inline constexpr uint32_t ERR_PATH_BYTES = 1024;
inline constexpr uint32_t ERR_PROGRAM_ID = 1;
inline constexpr uint32_t ERR_BUILD = 37043;

struct ErrReport {
    uint32_t used;
    char logPath[ERR_PATH_BYTES];
    char text[ERR_REPORT_TEXT_BYTES + 1];  // the last byte stays zero
};

// The folder that holds "Morvayne.log" and "Crash.dmp"; created with its
// missing parents. Until it is set, the user-data folder of the window layer.
void ErrSetLogFolder(const char *folder);
// The folder set with ErrSetLogFolder, or null.
const char *ErrGetLogFolder();

// Adds a titled section to every later assertion and exception report.
void ErrReportAddSection(const char *title, const char *text);

// Collects what the header needs while the process is still healthy (host
// name, addresses, program base, symbol warm-up); called again it refreshes.
void ErrReportPrepare();
// As ErrReportPrepare, once.
void ErrReportPrepareOnce();

// Report primitives; usable from a signal handler.
ErrReport *ErrReportCreate();
void ErrReportRelease(ErrReport *report);
void ErrReportPrintf(ErrReport *report, const char *format, ...) __attribute__((format(printf, 2, 3)));
void ErrReportTitle(ErrReport *report, const char *title);
void ErrReportAppendBytes(ErrReport *report, const uint8_t *bytes, uint32_t count);
// Copies count bytes at address when all are readable.
bool ErrReadMemory(const void *address, void *out, size_t count);
void ErrReportDumpRegion(ErrReport *report, const char *label, uintptr_t value);
void ErrReportDumpCode(ErrReport *report, uintptr_t pc);
void ErrReportDumpStack(ErrReport *report, uintptr_t sp);
// "Trace" section from return addresses, innermost first.
void ErrReportWriteTrace(ErrReport *report, void *const *frames, int count);
void ErrReportWriteHeader(ErrReport *report);
void ErrReportWriteErrorLogs(ErrReport *report);
void ErrReportWriteSections(ErrReport *report);
// Appends the text to "Morvayne.log"; false when the file cannot be opened.
bool ErrReportAppendToLog(ErrReport *report);
// Path of a file in the log folder.
void ErrLogFolderPath(const char *name, char *out, size_t size);

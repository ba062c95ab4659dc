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
// The stack walk and symbol look-up of reports, over the return addresses
// captured on the thread (backtrace) and the loader's tables (dladdr). Built on
// the stack of each report; when the program's module cannot be named every
// entry point is a fallback that finds nothing, so the walk yields no frames.
struct ErrStackFrame64 {
    uint64_t pc;
    uint64_t ret;
};
// A thread's captured return addresses, innermost first; the walk reads them
// in turn.
struct ErrStackSource {
    void *const *frames;
    int count;
    int next;
};
struct ErrSymbolModuleInfo {
    uint64_t base;
    char name[256];
};
struct ErrSymbol {
    uint64_t address;
    char name[256];
};
using ErrStackWalk64Proc = bool (*)(ErrStackSource *thread, ErrStackFrame64 *frame);
using ErrSymGetModuleInfoProc = bool (*)(uint64_t address, ErrSymbolModuleInfo *info);
using ErrSymGetModuleBase64Proc = uint64_t (*)(uint64_t address);
using ErrSymGetSymFromAddrProc = bool (*)(uint64_t address, uint64_t *displacement, ErrSymbol *symbol);

struct ErrSymbolEngine {
    bool initialized;
    char modulePath[ERR_PATH_BYTES];  // the program's folder once split
    const char *fileName;             // the program's file name
    ErrSymGetModuleInfoProc SymGetModuleInfo;
    ErrStackWalk64Proc StackWalk64;
    ErrSymGetModuleBase64Proc SymGetModuleBase64;
    ErrSymGetSymFromAddrProc SymGetSymFromAddr;
};
void ErrSymbolEngineInit(ErrSymbolEngine *engine);
void ErrSymbolEngineClose(ErrSymbolEngine *engine);

// "Trace" section: at most 100 frames of the thread's walk.
void ErrReportWriteTrace(ErrReport *report, ErrSymbolEngine *engine, ErrStackSource *thread);
void ErrReportWriteHeader(ErrReport *report);
void ErrReportWriteErrorLogs(ErrReport *report);
void ErrReportWriteSections(ErrReport *report);
// Appends the text to "Morvayne.log"; false when the file cannot be opened.
bool ErrReportAppendToLog(ErrReport *report);
// Path of a file in the log folder.
void ErrLogFolderPath(const char *name, char *out, size_t size);

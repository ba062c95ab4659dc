/*
 * Builds the text of a crash report in a fixed buffer and appends it to a log file.
 * ErrReportPrepare gathers ahead of time what the report needs later: host name, addresses, base
 * address, the probe pipe and a first run of the unwinder. At failure time ErrReportCreate maps an
 * empty report, the writers add their parts at its used mark, and ErrReportAppendToLog stores the
 * result. Memory dumps read through ErrReadMemory, so a bad address costs a line instead of a
 * second fault. Traces go through the function table of ErrSymbolEngine, and sections added
 * earlier by the program are copied in.
 */
#include "base/os/exe/errdump/edreport.h"

#include "base/os/osdialog.h"
#include "base/rtl/rtllog.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cpuid.h>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <link.h>
#include <mutex>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

const char ERR_LOG_NAME[] = "Morvayne.log";

char s_logFolder[ERR_PATH_BYTES];
char s_hostName[129];
char s_ipAddr[257];
uintptr_t s_baseAddr;
std::atomic<bool> s_prepared;

// The text every later assertion and exception report carries. It grows in
// steps of 256 bytes and is never emptied; each grown buffer is published
// whole (the old one is kept), so a report on a failing thread reads a
// consistent pointer and length without a lock.
struct ErrReportSections {
    std::mutex lock;  // between adders only
    std::atomic<char *> text;
    std::atomic<size_t> bytes;
    // Read and changed only by ErrReportAddSection, under the lock.
    size_t alloc;
    // Buffers outgrown, kept for a report that may still read them.
    struct Retired {
        Retired *next;
        char *text;
    } *retired;
};
ErrReportSections s_reportSections;

// Readability probe: the kernel reports an unreadable source as EFAULT.
int s_probe[2] = {-1, -1};

// Creates each level in turn: "/a/b" makes "/a" and then "/a/b". The scan starts at the second
// character so that a leading slash does not yield an empty path. Results are ignored, since a
// folder that exists already is the usual case.
void MakeFolders(const char *path) {
    char buf[ERR_PATH_BYTES];
    snprintf(buf, sizeof(buf), "%s", path);
    for (char *p = buf + 1; *p; ++p) {
        if (*p == '/') {
            *p = 0;
            mkdir(buf, 0755);
            *p = '/';
        }
    }
    mkdir(buf, 0755);
}

// The window layer's user-data folder (the program's folder until start-up
// names another), as a UTF-8 path.
void UserDataFolder(char *out, size_t size) {
    char16_t wide[260];
    OsGetUserDataFolder(wide, 260);
    size_t n = 0;
    // Room is kept for the longest case, three bytes and the terminator, so a character is not cut
    // in half.
    for (const char16_t *p = wide; *p && n + 4 < size; ++p) {
        uint32_t c = *p;
        if (c == '\\') {
            out[n++] = '/';  // our paths use backslashes; the OS wants slashes
        } else if (c < 0x80) {
            out[n++] = char(c);
        } else if (c < 0x800) {
            out[n++] = char(0xC0 | (c >> 6));
            out[n++] = char(0x80 | (c & 0x3F));
        } else {
            out[n++] = char(0xE0 | (c >> 12));
            out[n++] = char(0x80 | ((c >> 6) & 0x3F));
            out[n++] = char(0x80 | (c & 0x3F));
        }
    }
    out[n] = 0;
    // An empty folder name becomes the current directory; otherwise the joined path would start at
    // the root.
    if (!n)
        snprintf(out, size, ".");
}

int FirstModule(dl_phdr_info *info, size_t, void *data) {
    *static_cast<uintptr_t *>(data) = info->dlpi_addr;
    // A non-zero result stops dl_iterate_phdr after its first object, which is the main program.
    return 1;
}

// Lines of 16 bytes use hex digits written by hand: no locale, no heap.
void PutHex(char *out, uint32_t value, int digits) {
    static const char s_digits[] = "0123456789abcdef";
    for (int i = digits - 1; i >= 0; --i) {
        out[i] = s_digits[value & 15];
        value >>= 4;
    }
}

}  // namespace

// A null or empty name leaves the folder as it was. The folders are made here, ahead of any
// report.
void ErrSetLogFolder(const char *folder) {
    if (!folder || !*folder)
        return;
    MakeFolders(folder);
    snprintf(s_logFolder, sizeof(s_logFolder), "%s", folder);
}

const char *ErrGetLogFolder() {
    return s_logFolder[0] ? s_logFolder : nullptr;
}

// Without a log folder the user-data folder is asked for at each call, so a change made at
// start-up is picked up.
void ErrLogFolderPath(const char *name, char *out, size_t size) {
    if (s_logFolder[0]) {
        snprintf(out, size, "%s/%s", s_logFolder, name);
        return;
    }
    char folder[ERR_PATH_BYTES];
    UserDataFolder(folder, sizeof(folder));
    snprintf(out, size, "%s/%s", folder, name);
}

void ErrReportAddSection(const char *title, const char *text) {
    ErrReportSections &sections = s_reportSections;
    std::lock_guard<std::mutex> lock(sections.lock);
    // Counts the 12 fixed characters of the title line, both texts, the closing CR LF and a
    // terminator. Title "A" with text "b" needs 17; with the spare byte added, that rounds up to a
    // first buffer of 256.
    size_t need = strlen("*-->  <--*\r\n") + strlen(title) + strlen(text) + 3;
    size_t used = sections.bytes.load();
    char *buf = sections.text.load();
    if (used + need + 1 > sections.alloc) {
        // Doubling keeps the retired buffers few.
        size_t alloc = (used + need + 1 + 255) & ~size_t(255);
        if (alloc < 2 * sections.alloc)
            alloc = 2 * sections.alloc;
        char *grown = static_cast<char *>(malloc(alloc));
        if (!grown)
            return;
        // The list entry is allocated before anything is switched over, so when memory runs out
        // the current buffer stays in use and only the new section is lost.
        auto *keep = buf ? static_cast<ErrReportSections::Retired *>(malloc(sizeof(ErrReportSections::Retired)))
                         : nullptr;
        if (buf && !keep) {
            free(grown);
            return;
        }
        if (used)
            memcpy(grown, buf, used);
        // The old buffer is kept: a report on another thread may still read it.
        if (keep) {
            *keep = {sections.retired, buf};
            sections.retired = keep;
        }
        // Published only after the earlier sections have been copied over, as a report may pick up
        // the pointer at once.
        sections.text.store(grown);
        sections.alloc = alloc;
        buf = grown;
    }
    // The length is stored after the section's text is in place; the other order would let a
    // report copy bytes not yet written.
    int n = snprintf(buf + used, sections.alloc - used, "*--> %s <--*\r\n%s\r\n", title, text);
    if (n > 0)
        sections.bytes.store(used + size_t(n));
}

void ErrReportPrepareOnce() {
    if (!s_prepared)
        ErrReportPrepare();
}

void ErrReportPrepare() {
    // The pipe has to be non-blocking: ErrReadMemory empties it by reading until nothing is left,
    // and a blocking read would hang there. Both ends at -1 mean that there is no probe.
    if (s_probe[0] < 0 && pipe2(s_probe, O_CLOEXEC | O_NONBLOCK) != 0)
        s_probe[0] = s_probe[1] = -1;
    // The last byte is kept out of the call and stays zero, because a host name that is cut may
    // come back without a terminator.
    if (gethostname(s_hostName, sizeof(s_hostName) - 1) != 0)
        s_hostName[0] = 0;
    s_ipAddr[0] = 0;
    ifaddrs *list = nullptr;
    if (getifaddrs(&list) == 0) {
        size_t used = 0;
        for (ifaddrs *it = list; it; it = it->ifa_next) {
            // Interfaces may have no address at all, so the pointer is tested before the family.
            // Loopback addresses are listed too.
            if (!it->ifa_addr || it->ifa_addr->sa_family != AF_INET)
                continue;
            char text[INET_ADDRSTRLEN];
            inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in *>(it->ifa_addr)->sin_addr, text, sizeof(text));
            int n = snprintf(s_ipAddr + used, sizeof(s_ipAddr) - used, used ? " %s" : "%s", text);
            // snprintf returns the length it wanted to write, so a value at or above the room left
            // means the address did not fit, and the list ends there.
            if (n < 0 || size_t(n) >= sizeof(s_ipAddr) - used)
                break;
            used += size_t(n);
        }
        freeifaddrs(list);
    }
    dl_iterate_phdr(FirstModule, &s_baseAddr);
    // The unwinder loads its support library on first use; do it now, not
    // in a signal handler.
    void *frames[4];
    backtrace(frames, 4);
    Dl_info info;
    dladdr(reinterpret_cast<void *>(&ErrReportPrepare), &info);
    // Set last, so that ErrReportPrepareOnce skips the work only after a complete run.
    s_prepared = true;
}

// Maps pages instead of using the heap, which may be damaged or locked when a report is made.
// Fresh pages are zero, so used starts at 0 and the text is an empty string. A null result must be
// checked, since not every writer accepts it.
ErrReport *ErrReportCreate() {
    if (s_probe[0] < 0 && pipe2(s_probe, O_CLOEXEC | O_NONBLOCK) != 0)
        s_probe[0] = s_probe[1] = -1;
    void *pages = mmap(nullptr, sizeof(ErrReport), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED)
        return nullptr;
    auto *report = static_cast<ErrReport *>(pages);
    ErrLogFolderPath(ERR_LOG_NAME, report->logPath, sizeof(report->logPath));
    return report;
}

void ErrReportRelease(ErrReport *report) {
    if (report)
        munmap(report, sizeof(ErrReport));
}

// Adds one formatted piece and cuts it at the end of the buffer; a null or full report is left
// alone.
void ErrReportPrintf(ErrReport *report, const char *format, ...) {
    if (!report || report->used >= ERR_REPORT_TEXT_BYTES)
        return;
    uint32_t room = ERR_REPORT_TEXT_BYTES - report->used;
    char *start = report->text + report->used;
    va_list args;
    va_start(args, format);
    int n = vsnprintf(start, room, format, args);
    va_end(args);
    if (n < 0)
        return;
    // vsnprintf returns the uncut length. With 10 bytes of room and a piece of 25, 9 characters
    // count and the tenth byte holds the terminator. The check below looks only inside the piece,
    // so a CR LF pair must not be split over two calls.
    uint32_t written = uint32_t(n) < room ? uint32_t(n) : room - 1;
    // A lone line feed inside a piece would break the report's CR LF lines.
    for (uint32_t i = 0; i < written; ++i)
        if (start[i] == '\n' && (i == 0 || start[i - 1] != '\r'))
            start[i] = ' ';
    report->used += written;
}

void ErrReportTitle(ErrReport *report, const char *title) {
    ErrReportPrintf(report, "*--> %s <--*\r\n", title);
}

// Adds all the bytes or none, and shows those outside 32 to 126 as periods. No terminator is
// written, because the bytes past the used mark are still zero from the mapping.
void ErrReportAppendBytes(ErrReport *report, const uint8_t *bytes, uint32_t count) {
    if (!report || report->used + uint64_t(count) >= ERR_REPORT_TEXT_BYTES)
        return;
    for (uint32_t i = 0; i < count; ++i)
        report->text[report->used++] = (bytes[i] >= 32 && bytes[i] <= 126) ? char(bytes[i]) : '.';
}

// Copies count bytes by passing them through a pipe. For a bad source address the write fails with
// an error where a direct read would raise a signal. The pipe is shared, so only one thread may
// probe at a time.
bool ErrReadMemory(const void *address, void *out, size_t count) {
    if (!address)
        return false;
    // pipe2 is safe in a signal handler, so a report that runs before any
    // preparation can still open the probe.
    if (s_probe[0] < 0 && pipe2(s_probe, O_CLOEXEC | O_NONBLOCK) != 0)
        s_probe[0] = s_probe[1] = -1;
    if (s_probe[1] < 0)
        return false;
    char drain[64];
    // A range that is readable only in part can leave bytes behind; they must go first or they
    // would be returned as the data of this call.
    while (read(s_probe[0], drain, sizeof(drain)) > 0) {
    }
    // The raw system call: a report reads memory no checker would approve of
    // (other frames, guard zones), and only the kernel's verdict counts.
    ssize_t n = syscall(SYS_write, s_probe[1], address, count);
    // A short write means that the range runs into unreadable memory or the pipe is full. Either
    // way the caller gets nothing rather than half a block.
    if (n != ssize_t(count))
        return false;
    return read(s_probe[0], out, count) == ssize_t(count);
}

void ErrReportDumpRegion(ErrReport *report, const char *label, uintptr_t value) {
    // Rounds down to a multiple of 4, so the value 0x1007 gives base 0x1004 and a first line at
    // 0xfe4.
    uintptr_t base = value & ~uintptr_t(3);
    // Six lines of 16 bytes, from 32 below the base to 63 above it. Each is probed separately, so
    // an unreadable line leaves the others in place.
    for (int offset = -32; offset <= 48; offset += 16) {
        uint32_t words[4];
        if (!ErrReadMemory(reinterpret_cast<const void *>(base + intptr_t(offset)), words, sizeof(words)))
            continue;
        ErrReportPrintf(report, "%s%+3d %p  %08x %08x %08x %08x \r\n", label, offset,
                        reinterpret_cast<void *>(base + intptr_t(offset)), words[0], words[1], words[2], words[3]);
    }
}

void ErrReportDumpCode(ErrReport *report, uintptr_t pc) {
    ErrReportTitle(report, "Code");
    for (int line = 0; line < 6; ++line) {
        // The code address itself opens the third line, which leaves 32 bytes of context before
        // it.
        uintptr_t at = pc - 32 + uintptr_t(line) * 16;
        uint8_t bytes[16];
        if (!ErrReadMemory(reinterpret_cast<const void *>(at), bytes, sizeof(bytes)))
            continue;
        char hex[36];
        // i / 4 leaves a one-character gap after every fourth byte: byte 3 ends at position 7,
        // byte 4 starts at 9, and byte 15 ends at 34. The gaps at 8, 17 and 26 become blanks, and
        // 35 takes the terminator.
        for (int i = 0; i < 16; ++i)
            PutHex(hex + i * 2 + i / 4, bytes[i], 2);
        hex[8] = hex[17] = hex[26] = ' ';
        hex[35] = 0;
        ErrReportPrintf(report, "%p  %s ", reinterpret_cast<void *>(at), hex);
        ErrReportAppendBytes(report, bytes, 16);
        ErrReportPrintf(report, "\r\n");
    }
    ErrReportPrintf(report, "\r\n");
}

// Shows up to 1024 bytes upward from the stack pointer. Unlike the code dump it stops at the first
// unreadable line, which is taken as the end of the stack.
void ErrReportDumpStack(ErrReport *report, uintptr_t sp) {
    ErrReportTitle(report, "Stack");
    for (int line = 0; line < 64; ++line) {
        uintptr_t at = sp + uintptr_t(line) * 16;
        uint32_t words[4];
        if (!ErrReadMemory(reinterpret_cast<const void *>(at), words, sizeof(words)))
            break;
        ErrReportPrintf(report, "%p  %08x %08x %08x %08x ", reinterpret_cast<void *>(at), words[0], words[1],
                        words[2], words[3]);
        // The characters follow memory order while the words print as numbers: on this
        // little-endian processor the bytes 61 62 63 64 show as 64636261 beside "abcd".
        ErrReportAppendBytes(report, reinterpret_cast<const uint8_t *>(words), 16);
        ErrReportPrintf(report, "\r\n");
    }
    ErrReportPrintf(report, "\r\n");
}

// ---- symbol engine ----------------------------------------------------------------

namespace {

// Hands out frames captured earlier and moves the source's cursor, so a source can be walked once.
// The return address is the next frame's address: for frames A and B the calls give A with B, then
// B with 0.
bool WalkNext(ErrStackSource *thread, ErrStackFrame64 *frame) {
    if (!thread || thread->next >= thread->count)
        return false;
    int at = thread->next++;
    frame->pc = reinterpret_cast<uint64_t>(thread->frames[at]);
    frame->ret = at + 1 < thread->count ? reinterpret_cast<uint64_t>(thread->frames[at + 1]) : 0;
    return true;
}

bool ModuleInfo(uint64_t address, ErrSymbolModuleInfo *info) {
    Dl_info dl{};
    // Cleared before the lookup so that a failed call leaves no stale values behind.
    info->base = 0;
    info->name[0] = 0;
    if (!dladdr(reinterpret_cast<void *>(address), &dl))
        return false;
    info->base = reinterpret_cast<uint64_t>(dl.dli_fbase);
    const char *name = dl.dli_fname ? dl.dli_fname : "";
    if (const char *slash = strrchr(name, '/'))
        name = slash + 1;
    snprintf(info->name, sizeof(info->name), "%s", name);
    return true;
}

uint64_t ModuleBase(uint64_t address) {
    Dl_info dl{};
    return dladdr(reinterpret_cast<void *>(address), &dl) ? reinterpret_cast<uint64_t>(dl.dli_fbase) : 0;
}

bool SymbolFromAddress(uint64_t address, uint64_t *displacement, ErrSymbol *symbol) {
    Dl_info dl{};
    *displacement = 0;
    symbol->address = 0;
    symbol->name[0] = 0;
    // dladdr can find the module and still have no symbol for the address, so the name is tested
    // as well.
    if (!dladdr(reinterpret_cast<void *>(address), &dl) || !dl.dli_sname)
        return false;
    symbol->address = reinterpret_cast<uint64_t>(dl.dli_saddr);
    snprintf(symbol->name, sizeof(symbol->name), "%s", dl.dli_sname);
    *displacement = address - symbol->address;
    return true;
}

// Fallbacks: nothing found, out records cleared.
bool NoWalk(ErrStackSource *, ErrStackFrame64 *) {
    return false;
}
bool NoModuleInfo(uint64_t, ErrSymbolModuleInfo *info) {
    memset(info, 0, sizeof(*info));
    return false;
}
uint64_t NoModuleBase(uint64_t) {
    return 0;
}
bool NoSymbol(uint64_t, uint64_t *displacement, ErrSymbol *symbol) {
    *displacement = 0;
    memset(symbol, 0, sizeof(*symbol));
    return false;
}

}  // namespace

void ErrSymbolEngineInit(ErrSymbolEngine *engine) {
    memset(engine, 0, sizeof(*engine));
    // readlink is safe in a signal handler; the unwinder and the loader
    // tables were warmed up by ErrReportPrepare.
    ssize_t n = readlink("/proc/self/exe", engine->modulePath, sizeof(engine->modulePath) - 1);
    // readlink adds no terminator. A failed call leaves an empty path, and the engine then gets
    // the fallbacks.
    engine->modulePath[n > 0 ? n : 0] = 0;
    // Splits the path in place: "/dir/prog" becomes the folder "/dir" and the file name "prog".
    // fileName points into the engine's own buffer, so a copy of the struct would still refer to
    // the original.
    char *slash = strrchr(engine->modulePath, '/');
    if (slash) {
        *slash = 0;
        engine->fileName = slash + 1;
    } else {
        engine->fileName = engine->modulePath;
    }
    engine->initialized = n > 0;
    if (engine->initialized) {
        engine->SymGetModuleInfo = ModuleInfo;
        engine->StackWalk64 = WalkNext;
        engine->SymGetModuleBase64 = ModuleBase;
        engine->SymGetSymFromAddr = SymbolFromAddress;
    } else {
        engine->SymGetModuleInfo = NoModuleInfo;
        engine->StackWalk64 = NoWalk;
        engine->SymGetModuleBase64 = NoModuleBase;
        engine->SymGetSymFromAddr = NoSymbol;
    }
}

// After this a trace writes its title and no frames.
void ErrSymbolEngineClose(ErrSymbolEngine *engine) {
    engine->initialized = false;
    engine->SymGetModuleInfo = NoModuleInfo;
    engine->StackWalk64 = NoWalk;
    engine->SymGetModuleBase64 = NoModuleBase;
    engine->SymGetSymFromAddr = NoSymbol;
}

void ErrReportWriteTrace(ErrReport *report, ErrSymbolEngine *engine, ErrStackSource *thread) {
    ErrReportTitle(report, "Trace");
    ErrStackFrame64 frame{};
    // The limit of 100 frames keeps a runaway recursion from filling the report.
    for (int i = 0; i < 100 && engine->StackWalk64(thread, &frame); ++i) {
        ErrSymbolModuleInfo module;
        ErrSymbol symbol;
        uint64_t offset = 0;
        const char *name = "?";
        // Prints symbol and offset if there is a symbol, else "?" with the offset from the
        // module's base, which can still be looked up in that module later. With neither, the line
        // shows "?+0".
        if (engine->SymGetSymFromAddr(frame.pc, &offset, &symbol))
            name = symbol.name;
        else if (uint64_t base = engine->SymGetModuleBase64(frame.pc))
            offset = frame.pc - base;
        // The name is read only when the lookup succeeded, as module starts out uninitialised.
        bool known = engine->SymGetModuleInfo(frame.pc, &module) && module.name[0];
        ErrReportPrintf(report, "Pc:%016lx Rt:%016lx %s+%#lx (%s)\r\n", static_cast<unsigned long>(frame.pc),
                        static_cast<unsigned long>(frame.ret), name, static_cast<unsigned long>(offset),
                        known ? module.name : "?");
    }
    ErrReportPrintf(report, "\r\n");
}

void ErrReportWriteHeader(ErrReport *report) {
    time_t now = time(nullptr);
    struct tm local{};
    localtime_r(&now, &local);
    ErrReportPrintf(report,
                    "App: %s\r\nBaseAddr: %p\r\nProgramId: %u\r\nBuild: %u\r\nWhen: %d/%d/%d %02d:%02d:%02d\r\n"
                    "Flags: %#x\r\n\r\n",
                    "Ks.exe", reinterpret_cast<void *>(s_baseAddr), ERR_PROGRAM_ID, ERR_BUILD, local.tm_mon + 1,
                    local.tm_mday, local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec,
                    OsGetAppWord() ? 1u : 0u);
    unsigned a = 0, b = 0, c = 0, d = 0;
    char vendor[12] = {};
    uint32_t signature = 0;
    if (__get_cpuid(0, &a, &b, &c, &d)) {
        // CPUID leaf 0 returns the vendor text in the order EBX, EDX, ECX. Its 12 characters have
        // no terminator, hence the fixed width in the format below.
        memcpy(vendor, &b, 4);
        memcpy(vendor + 4, &d, 4);
        memcpy(vendor + 8, &c, 4);
        if (a >= 1) {
            __cpuid(1, a, b, c, d);
            // The low 12 bits hold family, model and stepping, four bits each: 0x6a7 prints as
            // 6:10:7.
            signature = a & 0xFFF;
        }
    }
    long cpus = sysconf(_SC_NPROCESSORS_ONLN);
    ErrReportTitle(report, "System");
    ErrReportPrintf(report,
                    "Name: %s\r\nIpAddr: %s\r\nProcessors: %u [%.*s:%d:%d:%d]\r\nOSVersion: %d.%d (%s bit)\r\n\r\n",
                    s_hostName[0] ? s_hostName : "*unknown*", s_ipAddr, unsigned(cpus > 0 ? cpus : 0), 12, vendor,
                    int((signature >> 8) & 15), int((signature >> 4) & 15), int(signature & 15), 6, 1, "64");
}

void ErrReportWriteErrorLogs(ErrReport *report) {
    ErrReportTitle(report, "Error Logs");
    HLogQueue queue = LogQueueCreate(LOG_QUEUE_FROM_START);
    // A ring of the last four listed lines keeps a repeating line from
    // filling the report.
    char ring[4][LOG_MAX_CHARS * 3];
    memset(ring, 0, sizeof(ring));
    // The slot written next, which holds the oldest line once the ring is full. After A, B, C, D
    // and E, E has replaced A, so another A is listed again while another B is not.
    uint32_t next = 0;
    int severity = 0;
    char line[LOG_MAX_CHARS * 3];
    while (const char16_t *text = LogQueueRead(queue, &severity)) {
        size_t n = 0;
        // Converts to UTF-8 and stops while three bytes and the terminator still fit.
        for (const char16_t *c = text; *c && n + 4 < sizeof(line); ++c) {
            uint32_t ch = *c;
            if (ch < 0x80) {
                line[n++] = char(ch);
            } else if (ch < 0x800) {
                line[n++] = char(0xC0 | (ch >> 6));
                line[n++] = char(0x80 | (ch & 0x3F));
            } else {
                line[n++] = char(0xE0 | (ch >> 12));
                line[n++] = char(0x80 | ((ch >> 6) & 0x3F));
                line[n++] = char(0x80 | (ch & 0x3F));
            }
        }
        line[n] = 0;
        bool repeated = false;
        // Only the text is compared, not the severity. Unused slots are empty strings, so an empty
        // line counts as repeated as long as one is left.
        for (const char *seen : ring)
            if (!strcmp(seen, line))
                repeated = true;
        if (repeated)
            continue;
        ErrReportPrintf(report, "(%u) %s\r\n", unsigned(severity), line);
        memcpy(ring[next], line, n + 1);
        next = (next + 1) % 4;
    }
    LogQueueDestroy(queue);
    ErrReportPrintf(report, "\r\n");
}

// Copies the sections as they were added, without the line feed check of ErrReportPrintf, and cuts
// them to the room left.
void ErrReportWriteSections(ErrReport *report) {
    const char *sections = s_reportSections.text.load();
    size_t bytes = s_reportSections.bytes.load();
    if (!sections || !bytes || report->used >= ERR_REPORT_TEXT_BYTES)
        return;
    size_t room = ERR_REPORT_TEXT_BYTES - report->used;
    size_t copy = bytes < room ? bytes : room;
    memcpy(report->text + report->used, sections, copy);
    report->used += uint32_t(copy);
}

bool ErrReportAppendToLog(ErrReport *report) {
    // O_APPEND puts each write at the current end of the file, even if another process has added
    // to it since the open.
    int fd = open(report->logPath, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    // Reports from two processes must not interleave.
    flock(fd, LOCK_EX);
    const char *p = report->text;
    // Stores the text up to its first zero byte.
    size_t left = strlen(report->text);
    bool ok = true;
    // A write may take only part of the text or be interrupted by a signal; both continue with the
    // rest. Any other failure ends the loop, but the lock and the descriptor are still released.
    while (left) {
        ssize_t n = write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        p += n;
        left -= size_t(n);
    }
    flock(fd, LOCK_UN);
    close(fd);
    return ok;
}

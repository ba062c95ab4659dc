/*
 * Loads an image helper library at run time, resolves its stack-walking calls by name into an
 * engine struct, and formats a thread's frames as text in a caller's buffer. Init comes first,
 * since it puts callable fallbacks in the struct before trying the library; the trace can then
 * call through the pointers without checking them. Close undoes the library's initialisation and
 * puts the fallbacks back.
 */
#include "base/os/exe/errdump/win32/edtrace.h"

#include <cstdio>
#include <cstring>

namespace {

// The fallbacks: nothing found.
BOOL WINAPI NoWalk64(DWORD, HANDLE, HANDLE, LPSTACKFRAME64, PVOID, PREAD_PROCESS_MEMORY_ROUTINE64,
                     PFUNCTION_TABLE_ACCESS_ROUTINE64, PGET_MODULE_BASE_ROUTINE64, PTRANSLATE_ADDRESS_ROUTINE64) {
    return FALSE;
}
PVOID WINAPI NoTable64(HANDLE, DWORD64) {
    return nullptr;
}
DWORD64 WINAPI NoBase64(HANDLE, DWORD64) {
    return 0;
}

void SetFallbacks(ErrSymbolEngine *engine) {
    engine->StackWalk64 = NoWalk64;
    engine->SymFunctionTableAccess64 = NoTable64;
    engine->SymGetModuleBase64 = NoBase64;
}

// The entry point of that name, or of the older name, else the fallback kept.
template <class Proc>
void Find(HMODULE library, const char *name, const char *older, Proc *proc) {
    FARPROC found = GetProcAddress(library, name);
    if (!found && older)
        found = GetProcAddress(library, older);
    if (found)
        *proc = reinterpret_cast<Proc>(reinterpret_cast<void *>(found));
}

using SymInitializeProc = BOOL(WINAPI *)(HANDLE, PCSTR, BOOL);
using SymCleanupProc = BOOL(WINAPI *)(HANDLE);
using SymSetOptionsProc = DWORD(WINAPI *)(DWORD);

}  // namespace

void ErrSymbolEngineInit(ErrSymbolEngine *engine, const char *library) {
    // The struct may arrive uninitialised. Zeroing it leaves library and process null on every
    // early return, which Close relies on. An engine still open must be closed first, or its
    // library handle is lost.
    memset(engine, 0, sizeof(*engine));
    SetFallbacks(engine);
    DWORD n = GetModuleFileNameA(nullptr, engine->modulePath, MAX_PATH);
    // A path that fills the buffer returns MAX_PATH, so the index is held to the last byte; a
    // failed call returns 0 and gives an empty string.
    engine->modulePath[n < MAX_PATH ? n : MAX_PATH - 1] = 0;
    char *slash = strrchr(engine->modulePath, '\\');
    if (slash) {
        *slash = 0;
        // Splits in place: "C:\app\game.exe" becomes "C:\app" and "game.exe". fileName points into
        // this struct's own buffer, so a plain copy of the struct would still refer to the
        // original.
        engine->fileName = slash + 1;
    } else {
        engine->fileName = engine->modulePath;
    }
    engine->library = LoadLibraryA(library);
    if (!engine->library)
        return;
    SymInitializeProc init = nullptr;
    Find(engine->library, "SymInitialize", nullptr, &init);
    HANDLE process = GetCurrentProcess();
    // The folder is the search path of the program's symbols. A 64-bit walk
    // unwinds through the modules' function tables, so the library is told
    // of the loaded modules at once.
#ifdef _WIN64
    const BOOL invade = TRUE;
    // Symbols are read only when asked for: the walk needs none.
    SymSetOptionsProc options = nullptr;
    // Must precede the initialisation below, which already enumerates the loaded modules under the
    // options then set.
    Find(engine->library, "SymSetOptions", nullptr, &options);
    if (options)
        options(SYMOPT_DEFERRED_LOADS);
#else
    const BOOL invade = FALSE;
#endif
    if (!init || !init(process, slash ? engine->modulePath : nullptr, invade)) {
        FreeLibrary(engine->library);
        engine->library = nullptr;
        return;
    }
    engine->process = process;
#ifdef _WIN64
    const bool sameOlder = true;
#else
    // The 32-bit StackWalk takes a differently laid out frame structure, so here the older names
    // cannot stand in.
    const bool sameOlder = false;
#endif
    Find(engine->library, "StackWalk64", sameOlder ? "StackWalk" : nullptr, &engine->StackWalk64);
    Find(engine->library, "SymFunctionTableAccess64", sameOlder ? "SymFunctionTableAccess" : nullptr,
         &engine->SymFunctionTableAccess64);
    Find(engine->library, "SymGetModuleBase64", sameOlder ? "SymGetModuleBase" : nullptr,
         &engine->SymGetModuleBase64);
}

void ErrSymbolEngineClose(ErrSymbolEngine *engine) {
    if (engine->library) {
        SymCleanupProc cleanup = nullptr;
        Find(engine->library, "SymCleanup", nullptr, &cleanup);
        // process is set only after a successful initialisation, so the two calls stay paired.
        // Cleanup runs before the library holding its code is freed.
        if (engine->process && cleanup)
            cleanup(engine->process);
        FreeLibrary(engine->library);
    }
    engine->library = nullptr;
    engine->process = nullptr;
    // The old pointers led into the freed library; a trace after closing now just finds no frames.
    SetFallbacks(engine);
}

size_t ErrSymbolWriteTrace(ErrSymbolEngine *engine, HANDLE thread, const CONTEXT &context, char *out, size_t size) {
    size_t used = 0;
    auto put = [&](const char *format, auto... args) {
        if (used + 1 >= size)
            return;
        int n = snprintf(out + used, size - used, format, args...);
        // snprintf returns the uncut length. With size 8 the 17-character heading adds only 7, and
        // later calls then return at once.
        if (n > 0)
            used += size_t(n) < size - used ? size_t(n) : size - used - 1;
    };
    if (size)
        out[0] = 0;
    put("*--> %s <--*\r\n", "Trace");
    // The walk moves the context along with the frames on this processor, so
    // it gets a copy of its own.
    CONTEXT walked = context;
    STACKFRAME64 frame{};
#if defined(_M_X64) || defined(__x86_64__)
    const DWORD machine = IMAGE_FILE_MACHINE_AMD64;
    frame.AddrPC.Offset = context.Rip;
    frame.AddrFrame.Offset = context.Rbp;
    frame.AddrStack.Offset = context.Rsp;
#else
    const DWORD machine = IMAGE_FILE_MACHINE_I386;
    frame.AddrPC.Offset = context.Eip;
    frame.AddrFrame.Offset = context.Ebp;
    frame.AddrStack.Offset = context.Esp;
#endif
    frame.AddrPC.Mode = frame.AddrFrame.Mode = frame.AddrStack.Mode = AddrModeFlat;
    for (int i = 0; i < 100; ++i) {
        // With the fallback in place the first call ends the loop. The limit also bounds a damaged
        // stack whose frames never end.
        if (!engine->StackWalk64(machine, engine->process, thread, &frame, &walked, nullptr,
                                 engine->SymFunctionTableAccess64, engine->SymGetModuleBase64, nullptr))
            break;
        put("Pc:%016llx Fr:%016llx Rt:%016llx Arg:%016llx %016llx %016llx %016llx \r\n",
            (unsigned long long)frame.AddrPC.Offset, (unsigned long long)frame.AddrFrame.Offset,
            (unsigned long long)frame.AddrReturn.Offset, (unsigned long long)frame.Params[0],
            (unsigned long long)frame.Params[1], (unsigned long long)frame.Params[2],
            (unsigned long long)frame.Params[3]);
    }
    put("\r\n");
    return used;
}

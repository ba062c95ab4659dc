// The stack trace of Windows reports: the image helper library, loaded only
// while a report is written, walks a thread's stack from a context record.
// Every entry point the library lacks (all of them when it does not load or
// initialise) is a fallback that finds nothing, so the walk yields no frames.
#pragma once
#include <cstddef>
#include <cstdint>

#include <windows.h>
#include <dbghelp.h>

struct ErrSymbolEngine {
    HMODULE library;  // null when it did not load or initialise
    HANDLE process;   // given to the library's initialisation; null when that failed
    char modulePath[MAX_PATH];  // the program's folder once split
    const char *fileName;       // the program's file name
    // The walk's entry points. In a 64-bit process an older library's
    // StackWalk, SymFunctionTableAccess and SymGetModuleBase are the same
    // calls, and stand in when the 64-bit names are missing.
    decltype(&::StackWalk64) StackWalk64;
    decltype(&::SymFunctionTableAccess64) SymFunctionTableAccess64;
    decltype(&::SymGetModuleBase64) SymGetModuleBase64;
};

// Names the program and loads the library ("ImageHlp.dll" unless another is
// named) for the current process.
void ErrSymbolEngineInit(ErrSymbolEngine *engine, const char *library = "ImageHlp.dll");
void ErrSymbolEngineClose(ErrSymbolEngine *engine);

// Writes the "Trace" section of a thread's stack from its context record into
// out (terminated, cut to size): at most 100 frames, each with its program
// counter, frame, return address and first four parameters. Returns the
// characters written.
size_t ErrSymbolWriteTrace(ErrSymbolEngine *engine, HANDLE thread, const CONTEXT &context, char *out, size_t size);

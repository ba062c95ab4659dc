/*
 * Writes a program image next to the target program and starts it with this process's own
 * arguments. OsPatchRun first takes a named mutex shared between processes, then picks the target,
 * writes the image under a free extension and launches it; with size 0 it launches the target
 * directly. The mutex stays held when OsPatchRun returns, on success and on failure, until
 * OsPatchReleaseLock is called. A spawn procedure, if set, replaces CreateProcessW.
 */
#include "base/os/ospatch.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/os/osshell.h"
#include "base/rtl/rtllog.h"

#include <windows.h>

#include <cstdio>
#include <string>
#include "base/os/win32/oswide.h"

static HANDLE s_mutex;
static OsPatchSpawnProc s_spawn;

void OsPatchSetSpawnProc(OsPatchSpawnProc proc) {
    s_spawn = proc;
}


// Waits for the mutex; one whose owner died is made again until this
// process is the one that creates it.
static void PatchLock() {
    // A non-null handle means this process already holds the lock, so repeated calls return at
    // once.
    if (s_mutex)
        return;
    for (;;) {
        s_mutex = CreateMutexA(nullptr, TRUE, "MV-Mutex-OsPatch");
        ASSERT(s_mutex);
        // Creation asks for ownership, but that is granted only when the mutex is new; an existing
        // one has to be waited for.
        if (GetLastError() != ERROR_ALREADY_EXISTS)
            return;
        if (WaitForSingleObject(s_mutex, INFINITE) != WAIT_ABANDONED)
            return;
        CloseHandle(s_mutex);
        s_mutex = nullptr;
        Sleep(100);
    }
}

void OsPatchReleaseLock() {
    if (!s_mutex)
        return;
    // Windows lets only the owning thread release a mutex, so this belongs on the thread that ran
    // OsPatchRun.
    ReleaseMutex(s_mutex);
    CloseHandle(s_mutex);
    s_mutex = nullptr;
}

// Replaces the extension, or appends one if there is none. A dot before the last slash belongs to
// a directory: "v1.2\game" with ".tmp" becomes "v1.2\game.tmp".
static std::u16string WithExtension(const std::u16string &path, const char16_t *ext) {
    size_t slash = path.find_last_of(u"\\/");
    size_t dot = path.rfind(u'.');
    bool has = dot != std::u16string::npos && (slash == std::u16string::npos || dot > slash);
    return (has ? path.substr(0, dot) : path) + ext;
}

void *OsPatchOpen(const char16_t *path, bool forWriting, unsigned waitMs) {
    auto open = [&] {
        return forWriting ? CreateFileW(OsWide(path), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                        nullptr)
                          : CreateFileW(OsWide(path), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    HANDLE h = open();
    if (h != INVALID_HANDLE_VALUE)
        return h;
    std::u16string p = path;
    for (unsigned i = 0; i < 100; ++i) {
        char16_t ext[8];
        char narrow[8];
        snprintf(narrow, sizeof(narrow), ".%03u", i);
        for (unsigned k = 0; k < 8; ++k)
            ext[k] = char16_t(narrow[k]);
        std::u16string aside = WithExtension(p, ext);
        // MoveFileW does not overwrite, so an older file of that name must go first. If it cannot
        // be deleted, the move fails and the next number is tried.
        DeleteFileW(OsWide(aside.c_str()));
        if (MoveFileW(OsWide(path), OsWide(aside.c_str())))
            break;
    }
    DWORD start = GetTickCount();
    for (;;) {
        h = open();
        // Only a sharing violation is worth waiting for; other errors return the invalid handle at
        // once.
        if (h != INVALID_HANDLE_VALUE || GetLastError() != ERROR_SHARING_VIOLATION)
            return h;
        DWORD spent = GetTickCount() - start;
        if (spent >= waitMs)
            return h;
        // Sleeps no longer than the time left: with waitMs 120 and 100 spent, 20 ms. The check
        // above keeps the subtraction from wrapping.
        Sleep(std::min<DWORD>(50, waitMs - spent));
    }
}

bool OsPatchWriteFile(const char16_t *path, const void *bytes, unsigned count, unsigned waitMs) {
    DWORD attr = GetFileAttributesW(OsWide(path));
    // Windows refuses write access to a read-only file, so the attribute is cleared before
    // opening.
    if (attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_READONLY))
        SetFileAttributesW(OsWide(path), attr & ~DWORD(FILE_ATTRIBUTE_READONLY));
    HANDLE h = OsPatchOpen(path, true, waitMs);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    bool ok = true;
    const auto *p = static_cast<const uint8_t *>(bytes);
    for (unsigned left = count; left;) {
        // Writes at most 64 KiB at a time: 150000 bytes go out as 65536, 65536 and 18928.
        DWORD piece = std::min<unsigned>(left, 65536), written = 0;
        if (!WriteFile(h, p, piece, &written, nullptr) || written != piece) {
            LogMsgA(2, "OsPatch: write failed [%u]", unsigned(GetLastError()));
            ok = false;
            break;
        }
        p += piece;
        left -= piece;
    }
    // OPEN_ALWAYS keeps old contents, so a longer earlier file is cut off here at the last byte
    // written.
    SetEndOfFile(h);
    if (!CloseHandle(h))
        LogMsgA(2, "OsPatch: close failed [%u]", unsigned(GetLastError()));
    return ok;
}

bool OsPatchLaunch(const char16_t *programPath, bool imageFlag) {
    const char16_t *line = OsU16(GetCommandLineW());
    // For a quoted program path, stops at the closing quote so that blanks inside the path are not
    // taken for the start of the arguments.
    if (*line == u'"') {
        ++line;
        while (*line && *line != u'"')
            ++line;
    }
    const std::u16string rest = line;
    const size_t blank = rest.find(u' ');
    std::u16string args = blank == std::u16string::npos ? u"" : rest.substr(blank);
    std::u16string cmd = u"\"" + std::u16string(programPath) + u"\"" + args + (imageFlag ? u" -image" : u"");
    if (cmd.size() > 519)
        cmd.resize(519);
    if (s_spawn)
        return s_spawn(programPath, (cmd.c_str()));
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    // CreateProcessW may modify the command line, so it gets a writable buffer.
    if (!CreateProcessW(OsWide(programPath), OsWide(cmd.data()), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                        &pi))
        return false;
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return true;
}

// The format must contain exactly one %s, which receives the name in UTF-8.
static void PatchFail(const char *format, const std::u16string &name) {
    char text[1024];
    snprintf(text, sizeof(text), format, OsShellToUtf8(name.c_str()).c_str());
    LogMsgA(2, "%s", text);
    OsShellMessageBox("OsPatch", text, OS_MB_ICONERROR);
}

bool OsPatchRun(const void *image, unsigned size, const char16_t *path, bool imageFlag) {
    PatchLock();
    std::u16string target;
    DWORD attr = path ? GetFileAttributesW(OsWide(path)) : INVALID_FILE_ATTRIBUTES;
    if (attr != INVALID_FILE_ATTRIBUTES && !(attr & FILE_ATTRIBUTE_DIRECTORY)) {
        target = path;
    } else {
        target = OsShellFromUtf8(OsShellProgramPath().c_str());
    }
    std::u16string launch = target;
    if (size) {
        bool written = false;
        // Tries .tmp, then .000 to .999: for game.exe first game.tmp, then game.000.
        for (int n = -1; n < 1000 && !written; ++n) {
            char narrow[8] = ".tmp";
            if (n >= 0)
                snprintf(narrow, sizeof(narrow), ".%03d", n);
            launch = WithExtension(target, OsShellFromUtf8(narrow).c_str());
            written = OsPatchWriteFile(launch.c_str(), image, size, 0);
            // If the file does not even exist after a failed write, it could not be created there,
            // and other extensions are not tried.
            if (!written && GetFileAttributesW(OsWide(launch.c_str())) == INVALID_FILE_ATTRIBUTES)
                break;
        }
        if (!written) {
            PatchFail("Unable to write patch file '%s'", launch);
            return false;
        }
    }
    if (!OsPatchLaunch(launch.c_str(), imageFlag)) {
        PatchFail("Unable to execute patch file '%s'", launch);
        return false;
    }
    return true;
}

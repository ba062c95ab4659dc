// Disk files for the sound library's file objects: Win32 file handles,
// opened for reading with every sharing mode.
#include <windows.h>

#include <cstring>

#include "Sono/src/sono_memory.h"
#include "Sono/src/sono_os.h"

// Opens, reads, seeks and closes disk files through a small heap record that owns one Win32
// handle. Open makes the record and close frees both, so a handle must not be used after closing.
// Reads start at the system's file pointer, which reads advance and seeks set, so threads sharing
// a handle must take turns.
struct SonoOsFile {
    HANDLE handle;
};

SonoResult SonoOsFileOpen(const char *name, uint32_t *outSize, HSonoOsFile *outHandle) {
    if (!name || !outSize || !outHandle)
        return SONO_RESULT_BAD_ARGUMENT;
    *outHandle = nullptr;
    HANDLE h = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        // Read at once, before another call can replace it. A missing or malformed name is "not
        // found"; other failures, such as denied access, count as bad data.
        const DWORD err = GetLastError();
        return err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND || err == ERROR_INVALID_NAME ||
                       err == ERROR_FILENAME_EXCED_RANGE
                   ? SONO_RESULT_NOT_FOUND
                   : SONO_RESULT_DATA_BAD;
    }
    LARGE_INTEGER size{};
    // Pipes and consoles open too, but have no fixed size or seeking.
    if (GetFileType(h) != FILE_TYPE_DISK || !GetFileSizeEx(h, &size)) {
        CloseHandle(h);
        return SONO_RESULT_DATA_BAD;
    }
    auto *file = static_cast<SonoOsFile *>(SONO_CALLOC(sizeof(SonoOsFile)));
    if (!file) {
        CloseHandle(h);
        return SONO_RESULT_OUT_OF_MEMORY;
    }
    file->handle = h;
    *outSize = uint32_t(uint64_t(size.QuadPart));
    *outHandle = file;
    return SONO_RESULT_OK;
}

SonoResult SonoOsFileClose(HSonoOsFile handle) {
    if (!handle)
        return SONO_RESULT_DATA_BAD;
    CloseHandle(handle->handle);
    SONO_FREE(handle);
    return SONO_RESULT_OK;
}

SonoResult SonoOsFileRead(HSonoOsFile handle, void *buffer, uint32_t bytes, uint32_t *outRead) {
    if (!handle || !outRead)
        return SONO_RESULT_DATA_BAD;
    *outRead = 0;
    auto *at = static_cast<uint8_t *>(buffer);
    // A short read is retried: with 10 bytes left and 16 wanted, one pass gets 10, the next 0, and
    // the result is END_OF_DATA with outRead at 10.
    while (*outRead < bytes) {
        DWORD n = 0;
        if (!ReadFile(handle->handle, at + *outRead, bytes - *outRead, &n, nullptr))
            return SONO_RESULT_DATA_BAD;
        if (n == 0)
            break;
        *outRead += uint32_t(n);
    }
    return *outRead < bytes ? SONO_RESULT_END_OF_DATA : SONO_RESULT_OK;
}

SonoResult SonoOsFileSeek(HSonoOsFile handle, uint32_t position) {
    LARGE_INTEGER to;
    // Widened as unsigned, so positions above 2 GB stay positive.
    to.QuadPart = LONGLONG(position);
    if (!handle || !SetFilePointerEx(handle->handle, to, nullptr, FILE_BEGIN))
        return SONO_RESULT_DATA_BAD;
    return SONO_RESULT_OK;
}

SonoResult SonoOsFullPath(const char *name, char *out, int32_t size) {
    if (!name || !out || size <= 0)
        return SONO_RESULT_BAD_ARGUMENT;
    const DWORD n = GetFullPathNameA(name, DWORD(size), out, nullptr);
    // n counts the terminator only when the buffer was too small.
    if (n == 0 || n >= DWORD(size))
        return SONO_RESULT_BAD_ARGUMENT;
    return SONO_RESULT_OK;
}

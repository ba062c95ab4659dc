/*
 * Moves whole files between memory and either the disk or a registered archive store, and turns
 * raw bytes into 16-bit text. Reads and writes first try to decode the path as an archive id: a
 * nonzero id goes to the store's callback, zero falls through to a native path and stdio. Building
 * and extracting an id are inverses, so a change to one needs the matching change in the other.
 */
#include "base/services/profileio.h"

#include <cstdio>
#include <cstring>

#include "base/os/exe/errdump/ederror.h"
#include "base/os/osmem.h"
#include "base/os/ostext.h"
#include "base/rtl/rtlstr.h"

namespace {
// Only the pointer is kept, so the table must stay alive while it is registered.
const ProfIoArchiveStore *s_store = nullptr;

constexpr uint32_t NATIVE_PATH_BYTES = 1024;

bool ToNative(const char16_t *path, char *native) {
    return path && path[0] && OsPathToNative(native, path, NATIVE_PATH_BYTES);
}
}  // namespace

void ProfIoSetArchiveStore(const ProfIoArchiveStore *store) {
    s_store = store;
}

void ProfIoBuildArchivePath(uint32_t fileId, char16_t path[3]) {
    ASSERTMSG(fileId, "fileId");
    // Two base-0xFF00 digits, low one first, each raised by 0x100: id 1 gives 0x100, 0x100 and id
    // 0xFF01 gives 0x100, 0x101.
    path[0] = char16_t(0x100 + (fileId - 1) % 0xFF00);
    path[1] = char16_t(0x100 + (fileId - 1) / 0xFF00);
    path[2] = 0;
}

uint32_t ProfIoExtractFileId(const char16_t *path) {
    ASSERTMSG(path, "data");
    // The tests short-circuit in string order, so a short path is not read past its terminator.
    if (path[0] < 0x100 || path[1] < 0x100)
        return 0;
    if (path[2] != 0 && (path[2] < 0x100 || path[3] != 0))
        return 0;
    // The constant is 0x100 + 0x100 * 0xFF00 - 1, which removes both offsets and restores the one
    // taken off the id.
    return uint32_t(path[0]) + uint32_t(path[1]) * 0xFF00u - 0xFF00FFu;
}

bool ProfIoReadFile(const char16_t *path, TArray<uint8_t> *bytes) {
    bytes->Clear();
    if (!path)
        return false;
    if (uint32_t fileId = ProfIoExtractFileId(path))
        return s_store && s_store->read(fileId, bytes);
    char native[NATIVE_PATH_BYTES];
    if (!ToNative(path, native))
        return false;
    FILE *file = fopen(native, "rb");
    if (!file)
        return false;
    uint8_t chunk[4096];
    size_t got;
    while ((got = fread(chunk, 1, sizeof(chunk), file)) > 0)
        bytes->AddRange(chunk, uint32_t(got));
    // fread returns 0 at the end and on an error alike; after an error the bytes read so far stay
    // in the array.
    bool ok = !ferror(file);
    fclose(file);
    return ok;
}

bool ProfIoWriteFile(const char16_t *path, const void *data, uint32_t bytes) {
    if (!path)
        return false;
    if (uint32_t fileId = ProfIoExtractFileId(path))
        return s_store && s_store->write(fileId, data, bytes);
    char native[NATIVE_PATH_BYTES];
    if (!ToNative(path, native))
        return false;
    FILE *file = fopen(native, "wb");
    if (!file)
        return false;
    bool ok = fwrite(data, 1, bytes, file) == bytes;
    // Closing flushes buffered data, so a full disk may show up only here. fclose stands first so
    // that it runs even after a short write.
    ok = (fclose(file) == 0) && ok;
    return ok;
}

void ProfIoBytesToText(const uint8_t *data, uint32_t bytes, TArray<char16_t> *text) {
    text->Clear();
    if (bytes >= 2 && data[0] == 0xFF && data[1] == 0xFE) {
        // The mark goes through the loop too and comes out as 0xFEFF; an odd last byte is dropped.
        for (uint32_t i = 0; i + 1 < bytes; i += 2)
            text->Add(char16_t(data[i] | (data[i + 1] << 8)));
        return;
    }
    if (bytes >= 2 && data[0] == 0xFE && data[1] == 0xFF) {
        for (uint32_t i = 0; i + 1 < bytes; i += 2)
            text->Add(char16_t((data[i] << 8) | data[i + 1]));
        return;
    }
    // Widened one byte at a time so that NUL bytes keep their place.
    text->Add(0xFEFF);
    for (uint32_t i = 0; i < bytes; ++i) {
        char narrow[2] = {char(data[i]), 0};
        char16_t wide[2] = {0, 0};
        if (narrow[0])
            OsAnsiToWide(wide, narrow, 2);
        text->Add(wide[0]);
    }
}

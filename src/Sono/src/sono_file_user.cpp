/*
 * Passes each file operation to a function the caller supplied, along with the handle and user
 * data that the caller's open stored here.
 */
#include "Sono/src/sono_file_user.h"

SonoUserFile::SonoUserFile()
    : userOpen(nullptr), userClose(nullptr), userRead(nullptr), userSeek(nullptr), handle(nullptr),
      userData(nullptr) {}

SonoResult SonoUserFile::KindOpen(const void *nameOrData, uint32_t *outSize) {
    // With no open callback, outSize, handle and userData keep the values they had.
    if (!userOpen)
        return SONO_RESULT_OK;
    // The callback fills handle and userData, so it has to run before read, seek or close passes
    // them on.
    return userOpen(static_cast<const char *>(nameOrData), (flags & SONO_FILE_UNICODE) ? 1 : 0, outSize, &handle,
                    &userData);
}

SonoResult SonoUserFile::KindClose() {
    if (userClose)
        userClose(handle, userData);
    return SONO_RESULT_OK;
}

SonoResult SonoUserFile::KindRead(void *buffer, uint32_t bytes, uint32_t *outRead) {
    if (!userRead)
        return SONO_RESULT_OK;
    return userRead(handle, buffer, bytes, outRead, userData);
}

SonoResult SonoUserFile::KindSeek(uint32_t at) {
    if (!userSeek)
        return SONO_RESULT_OK;
    return userSeek(handle, at, userData);
}

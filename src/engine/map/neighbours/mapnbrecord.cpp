#include "engine/map/neighbours/mapnbrecord.h"

#include "base/os/exe/errdump/ederror.h"
#include "engine/map/neighbours/mapnbelem.h"

#include <cstdio>
#include <cstring>

void MapNbRecordV(std::vector<std::string> *lines, const char *format, va_list args) {
    char line[256];
    vsnprintf(line, sizeof line, format, args);
    lines->emplace_back(line);
}

bool MapNbChunkAccepted(bool fail, uint32_t element, uint32_t bytes, const void *data) {
    if (fail || bytes < 4 || !data)
        return false;
    uint32_t tag;
    memcpy(&tag, data, 4);
    return tag == (MAP_NB_CHUNK_TAG | element);
}

uint32_t MapNbChunkCopy(bool fail, uint32_t element, uint32_t bytes, const void *data, TArray<uint8_t> *dest) {
    ASSERT(dest);
    if (!MapNbChunkAccepted(fail, element, bytes, data))
        return 0;
    dest->AddRange(static_cast<const uint8_t *>(data), bytes);
    return 1;
}

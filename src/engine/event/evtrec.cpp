/*
 * Turns events into log records and back, and moves whole files to and from disk. EvtRecWrite
 * appends records to a size-limited buffer, EvtRecSave puts the 8-byte header in front of them,
 * and EvtRecClose frees the buffer and refuses further writes. For reading, EvtRecCheckHeader
 * judges the header and EvtRecParse then takes one record per call. Both directions use s_sizeof,
 * so a changed entry changes how existing files are read.
 */
#include "engine/event/evtrec.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"
#include "engine/event/evtapi.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

constexpr uint32_t V = EVT_REC_VARIABLE;
// Indexed by id. A fixed size is not stored in the record; V means a 16-bit length follows the id
// byte.
const uint32_t s_sizeof[EVT_REC_IDS] = {
    4, 4, 4, 12, V, 4, 0, 16, 0, 0,   // 0-9
    4, 4, 28, 8, 8, V, 0, V, 12, 12,  // 10-19
    V, 0, 12, V, 4, 12, 12, 0, 24, 24,  // 20-29
    0, 24, 24, 24, 8, V, 0, 8, 0, 8,  // 30-39
    4, 8,                             // 40-41
};

const uint8_t s_magic[4] = {'r', 't', 'v', 'e'};

// Paths handed to the system are UTF-8 with forward slashes.
std::string NativePath(const char16_t *name) {
    std::string out;
    for (const char16_t *p = name; *p; ++p) {
        uint32_t c = *p;
        if (c == u'\\')
            c = u'/';
        // A surrogate pair is one character: one four-byte sequence.
        if (c >= 0xD800 && c < 0xDC00 && p[1] >= 0xDC00 && p[1] < 0xE000) {
            // Joins the pair and steps over its second half: D83D DE00 gives 0x10000 + 0xF400 +
            // 0x200 = 0x1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (uint32_t(*++p) - 0xDC00);
            out.push_back(char(0xF0 | (c >> 18)));
            out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else if (c < 0x80) {
            out.push_back(char(c));
        } else if (c < 0x800) {
            out.push_back(char(0xC0 | (c >> 6)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else {
            out.push_back(char(0xE0 | (c >> 12)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

// write may accept only part of the data, so this loops until n reaches zero. With n zero it
// succeeds without touching p, which may then be null.
bool WriteFull(int fd, const uint8_t *p, size_t n) {
    while (n) {
        ssize_t w = write(fd, p, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        p += w;
        n -= size_t(w);
    }
    return true;
}

}  // namespace

uint32_t EvtRecSizeOf(uint32_t id) {
    ASSERTMSG(id < EVT_REC_IDS, "id < arrsize(s_sizeof)");
    return s_sizeof[id];
}

bool EvtRecWrite(EvtRecBuffer *buffer, uint32_t id, uint32_t bytes, const void *data, bool live) {
    ASSERTMSG(id < EVT_REC_IDS, "id < arrsize(s_sizeof)");
    ASSERTMSG(s_sizeof[id] == V || s_sizeof[id] == bytes, "s_sizeof[id] == (unsigned)-1 || s_sizeof[id] == bytes");
    ASSERTMSG(id < HDR_ID_FLAG_SOURCE, "id < HDR_ID_FLAG_SOURCE");
    ASSERT(bytes <= 0xFFFF && (!bytes || data));
    // Counts the id byte, the length field if there is one, and the payload: a 300-byte message
    // needs 303. The check comes before the first push, so a refused record leaves the buffer
    // unchanged.
    uint64_t total = buffer->bytes.size() + 1 + (s_sizeof[id] == V ? 2 : 0) + uint64_t(bytes);
    if (!buffer->limit || total > buffer->limit)
        return false;
    buffer->bytes.push_back(uint8_t(id | (live ? HDR_ID_FLAG_SOURCE : 0)));
    if (s_sizeof[id] == V) {
        buffer->bytes.push_back(uint8_t(bytes));
        buffer->bytes.push_back(uint8_t(bytes >> 8));
    }
    const uint8_t *p = static_cast<const uint8_t *>(data);
    buffer->bytes.insert(buffer->bytes.end(), p, p + bytes);
    return true;
}

bool EvtRecSave(const EvtRecBuffer &buffer, const char16_t *fileName) {
    uint8_t head[EVT_REC_HEADER_BYTES];
    memcpy(head, s_magic, 4);
    for (int i = 0; i < 4; ++i)
        head[4 + i] = uint8_t(EVT_REC_BUILD >> (8 * i));
    return EvtFileWriteAll(fileName, head, sizeof(head), buffer.bytes.data(), buffer.bytes.size());
}

void EvtRecClose(EvtRecBuffer *buffer) {
    // clear alone would keep the capacity; shrink_to_fit asks for the memory back.
    buffer->bytes.clear();
    buffer->bytes.shrink_to_fit();
    buffer->limit = 0;
}

EvtRecParseResult EvtRecParse(const uint8_t **cursor, const uint8_t *end, EvtRecRecord *record) {
    ASSERTMSG(cursor && *cursor, "ptr");
    ASSERTMSG(end, "term");
    // Parsing works on a copy, so the early returns leave the caller's cursor at the start of the
    // record.
    const uint8_t *p = *cursor;
    if (p >= end)
        return EVT_REC_INCOMPLETE;
    uint32_t id = p[0] & ~HDR_ID_FLAG_SOURCE;
    bool live = (p[0] & HDR_ID_FLAG_SOURCE) != 0;
    ++p;
    if (id >= EVT_REC_IDS) {
        LogMsgA(2, "Event log file invalid");
        return EVT_REC_INVALID;
    }
    uint32_t bytes = s_sizeof[id];
    if (bytes == V) {
        if (end - p < 2)
            return EVT_REC_INCOMPLETE;
        bytes = uint32_t(p[0]) | (uint32_t(p[1]) << 8);
        p += 2;
    }
    // Having only part of the payload is not an error; the caller can retry from the same cursor
    // with more bytes.
    if (uint64_t(end - p) < bytes)
        return EVT_REC_INCOMPLETE;
    // A message carries its own header; one whose count disagrees with the
    // record would be read past its end by its handlers.
    if (id == EVENT_MESSAGE) {
        uint32_t inner = bytes >= sizeof(EventMessageHeader)
                             ? uint32_t(p[8]) | uint32_t(p[9]) << 8 | uint32_t(p[10]) << 16 | uint32_t(p[11]) << 24
                             : 0;
        // The size test comes first so that the subtraction cannot wrap. A 14-byte record whose
        // header claims 60 data bytes fails, because only 2 follow the header.
        if (bytes < sizeof(EventMessageHeader) || inner != bytes - sizeof(EventMessageHeader)) {
            LogMsgA(2, "Event log file invalid: message record of %u bytes", bytes);
            return EVT_REC_INVALID;
        }
    }
    record->id = id;
    record->bytes = bytes;
    // Points into the caller's bytes without copying, so the record is valid only as long as they
    // are.
    record->data = p;
    record->live = live;
    *cursor = p + bytes;
    return EVT_REC_OK;
}

// On a build mismatch *buildId holds the build found, so the caller can report it; for a short
// header or wrong magic it stays 0.
EvtRecHeaderResult EvtRecCheckHeader(const uint8_t *data, uint32_t bytes, uint32_t *buildId) {
    ASSERTMSG(buildId, "buildId");
    *buildId = 0;
    if (bytes < EVT_REC_HEADER_BYTES || memcmp(data, s_magic, 4) != 0)
        return EVT_REC_HEADER_BAD;
    *buildId = uint32_t(data[4]) | (uint32_t(data[5]) << 8) | (uint32_t(data[6]) << 16) | (uint32_t(data[7]) << 24);
    return *buildId == EVT_REC_BUILD ? EVT_REC_HEADER_OK : EVT_REC_HEADER_BUILD;
}

bool EvtFileReadAll(const char16_t *fileName, std::vector<uint8_t> *out) {
    int fd = open(NativePath(fileName).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // Cleared only after the open succeeds. If a read fails later, out keeps the bytes read so far
    // and the result is false.
    out->clear();
    uint8_t buf[65536];
    bool ok = true;
    for (;;) {
        ssize_t n = read(fd, buf, sizeof(buf));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            ok = false;
        if (n <= 0)
            break;
        out->insert(out->end(), buf, buf + n);
    }
    close(fd);
    return ok;
}

bool EvtFileWriteAll(const char16_t *fileName, const uint8_t *head, uint32_t headBytes, const uint8_t *data,
                     size_t bytes) {
    int fd = open(NativePath(fileName).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    bool ok = WriteFull(fd, head, headBytes) && WriteFull(fd, data, bytes);
    // Some write errors are reported only at close, so its result counts too.
    if (close(fd) != 0)
        ok = false;
    return ok;
}

/*
 * Turns server messages into markers, a map indicator and a bit map of explored cells, and answers
 * queries about them. Markers sit in a vector indexed by id, where a stored id of 0 means an empty
 * slot. A map image needs a start message, which sizes a buffer, then data messages that fill it;
 * the last byte triggers decoding, and only then do the new size and bits replace the old. Later
 * explore messages set bits in that map.
 */
#include "char/cli/charclimarker.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlbits.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlprop.h"
#include "char/cli/charclictx.h"
#include "char/cli/charclimsg.h"

namespace {

struct Marker {
    uint32_t markerId;
    AgentPoint markerPos;
    uint32_t markerValue5, markerValue6, markerValue7;
    std::u16string markerText;
};

struct MarkerTable {
    std::vector<Marker> markerTable;  // by id
};

void *CreateProc() {
    CharCliMarkerInstall();
    return new MarkerTable;
}

void DestroyProc(void *value) {
    delete static_cast<MarkerTable *>(value);
}

// The comma expression runs both registrations while this constant is initialised; its own value
// is just true.
[[maybe_unused]] const bool s_registered = (PropRegisterCreateProc(CHAR_MARKER_PROP_SLOT, CreateProc),
                                            PropRegisterDestroyProc(CHAR_MARKER_PROP_SLOT, DestroyProc), true);

std::vector<Marker> &Markers() {
    return static_cast<MarkerTable *>(PropGetValue(CHAR_MARKER_PROP_SLOT))->markerTable;
}

bool Drop(uint32_t id, const char *what, uint64_t value) {
    LogMsgA(2, "Character message %u dropped: %s %llu out of range", id, what, static_cast<unsigned long long>(value));
    return false;
}

// Gives null for id 0, an id past the table and an empty slot. The pointer goes stale once
// OnMarker grows the vector.
Marker *Held(uint32_t markerId) {
    std::vector<Marker> &m = Markers();
    return markerId && markerId < m.size() && m[markerId].markerId == markerId ? &m[markerId] : nullptr;
}

// The text pointer is borrowed from the stored marker, so it must not be kept across a change to
// that marker or to the table.
void Copy(const Marker &m, CharMarker *out) {
    *out = {m.markerId, m.markerPos, m.markerValue5, m.markerValue6, m.markerValue7, m.markerText.c_str()};
}

// The id itself travels in the pointer argument; receivers must not dereference it.
void Changed(uint32_t markerId) {
    CharCliBroadcast(UI_MSG_MARKER_CHANGED, reinterpret_cast<const void *>(uintptr_t(markerId)));
}

void OnMarker(const CharMsgArgs &a) {
    uint32_t id = CharMsgU32(a, 0);
    // Checked before the resize because the id decides how many slots get allocated.
    if (id >= CHAR_MARKER_LIMIT) {
        Drop(a.id, "marker", id);
        return;
    }
    std::vector<Marker> &m = Markers();
    // Slots in between are filled with id 0, so a first marker 4 makes slots 0 to 4 with 0 to 3
    // empty.
    if (m.size() <= id)
        m.resize(id + 1);
    const AgentPoint *p = CharMsgPoint(a, 1);
    const char16_t *text = CharMsgText(a, 5);
    m[id] = {id, {p->x, p->y, p->plane, 0}, CharMsgU32(a, 2), CharMsgU32(a, 3), CharMsgU32(a, 4),
             text ? std::u16string(text) : std::u16string()};
    Changed(id);
}

// Message 143 empties the slot but leaves it in the table, so the other ids keep their index. An
// id that is not held changes nothing and sends nothing.
void OnMarkerEdit(const CharMsgArgs &a) {
    uint32_t id = CharMsgU32(a, 0);
    Marker *m = Held(id);
    if (!m)
        return;
    if (a.id == 143)
        *m = {};
    else if (a.id == 144)
        m->markerValue5 = CharMsgU32(a, 1);
    else
        m->markerValue7 = CharMsgU32(a, 1);
    Changed(id);
}

void OnIndicator(const CharMsgArgs &a) {
    CharCliContext *c = CharCliContextGet();
    const AgentPoint *p = CharMsgPoint(a, 0);
    // The context is updated before the broadcast, so a receiver that asks for the indicator gets
    // the new one.
    c->mapIndicator[0] = p->x;
    c->mapIndicator[1] = p->y;
    c->mapIndicatorWords[0] = p->plane;
    c->mapIndicatorWords[1] = 0;
    AgentPoint copy = {p->x, p->y, p->plane, 0};
    CharCliBroadcast(UI_MSG_MAP_INDICATOR, &copy);
}

// The offset must go back to 0 with the buffer, since OnImageData compares the two to tell whether
// an image is under way.
void FreeImage(CharCliContext *c) {
    ArrayFree(&c->accumMapInitData);
    c->accumMapInitOffset = 0;
}

void Decode(CharCliContext *c) {
    uint32_t x = c->accumMapInitDims[0], y = c->accumMapInitDims[1];
    c->mapDims[0] = x;
    c->mapDims[1] = y;
    // One bit per cell: 64 x 32 cells take 64 words.
    std::vector<uint32_t> words(size_t(uint64_t(x) * y / 32), 0);
    CharCliMapDecode(static_cast<const uint8_t *>(c->accumMapInitData.m_data), c->accumMapInitData.m_count, x, y,
                     words.data());
    // The bit array drops trailing zero words; bits beyond read unexplored.
    c->mapBits.Clear();
    if (!words.empty())
        c->mapBits.BitArraySetBytes(words.data(), uint32_t(words.size() * 4));
    FreeImage(c);
}

void OnImageStart(const CharMsgArgs &a) {
    uint32_t x = CharMsgU32(a, 0), y = CharMsgU32(a, 1), n = CharMsgU32(a, 2);
    if (x % 32)
        return void(Drop(a.id, "map width", x));
    // The product is taken in 64 bits; 0x80000000 squared would wrap to 0 in 32 bits and pass.
    if (uint64_t(x) * y > CHAR_MAP_CELL_LIMIT)
        return void(Drop(a.id, "map cells", uint64_t(x) * y));
    if (n > CHAR_MAP_IMAGE_LIMIT)
        return void(Drop(a.id, "map image bytes", n));
    CharCliContext *c = CharCliContextGet();
    // A new start discards an image that was only partly received.
    FreeImage(c);
    c->accumMapInitDims[0] = x;
    c->accumMapInitDims[1] = y;
    ArrayResizeExactRaw(&c->accumMapInitData, 1, n, n);
    // No data message can finish an empty image, as OnImageData wants room left in the buffer, so
    // it is decoded here as all unexplored.
    if (n == 0)
        Decode(c);
}

void OnImageData(const CharMsgArgs &a) {
    CharCliContext *c = CharCliContextGet();
    uint32_t count = c->accumMapInitData.m_count;
    if (c->accumMapInitOffset >= count) {
        LogMsgA(2, "Character message %u dropped: no explored-map image started", a.id);
        return;
    }
    // Data comes in whole words, so the last piece is cut to what the image still needs: a 7-byte
    // image takes 4 bytes, then 3.
    uint32_t bytes = uint32_t(std::min<uint64_t>(uint64_t(CharMsgU32(a, 0)) * 4, count - c->accumMapInitOffset));
    memcpy(static_cast<uint8_t *>(c->accumMapInitData.m_data) + c->accumMapInitOffset, CharMsgWords(a, 1), bytes);
    c->accumMapInitOffset += bytes;
    if (c->accumMapInitOffset == count)
        Decode(c);
}

void SetSpan(CharCliContext *c, uint32_t x, uint32_t y, uint32_t count) {
    ASSERTMSG(count && x + count <= c->mapDims[0] && y < c->mapDims[1], "x + markSpanCount <= context->mapDims.x");
    // Cells are numbered row by row: in a 64-wide map, cell 62 of row 4 is bit 318.
    uint32_t first = x + y * c->mapDims[0];
    for (uint32_t bit = first; bit < first + count; ++bit)
        c->mapBits.BitArraySetBit(bit);
}

void OnExplore(const CharMsgArgs &a) {
    CharCliContext *c = CharCliContextGet();
    // An all-unexplored map holds no words, so the size tells whether one was sent.
    if (!c->mapDims[0] || !c->mapDims[1])
        return;
    uint32_t cx = CharMsgU32(a, 0), cy = CharMsgU32(a, 1);
    uint32_t dx = c->mapDims[0], dy = c->mapDims[1];
    if (cx >= dx || cy >= dy) {
        Drop(a.id, "map cell", uint64_t(cy) << 32 | cx);
        return;
    }
    uint32_t left = cx ? cx - 1 : 0;
    // The right edge is exclusive. In a 64-wide map, cx 63 gives 62 to 64, two cells, and cx 0
    // gives 0 to 2.
    uint32_t right = std::min(cx + 2, dx);
    // At the top or bottom edge one row appears twice, which only sets the same bits again.
    const uint32_t rows[3] = {cy ? cy - 1 : 0, cy, std::min(cy + 1, dy - 1)};
    for (uint32_t row : rows)
        SetSpan(c, left, row, right - left);
    CharCliBroadcast(UI_MSG_MAP_EXPLORED, nullptr);
}

}  // namespace

// Each band of 16 rows is a two-byte length, low byte first, then run codes that alternate between
// unexplored and explored. In a 32-wide map the codes 5, 9, 16 mean 5 unexplored, 10 explored and
// 17 unexplored cells, which is row 0.
void CharCliMapDecode(const uint8_t *data, uint32_t bytes, uint32_t x, uint32_t y, uint32_t *words) {
    const uint32_t bandWords = x / 2;  // 16 rows of x bits
    // A server may name an empty map: no words to clear (and none given).
    if (const size_t wordCount = size_t(uint64_t(x) * y / 32))
        memset(words, 0, wordCount * 4);
    uint32_t pos = 0;
    for (uint32_t band = 0; pos + 2 <= bytes && band < y / 16; ++band) {
        uint32_t length = data[pos] | uint32_t(data[pos + 1]) << 8;
        // A length that runs past the data is cut to the bytes there are.
        uint32_t end = uint32_t(std::min<uint64_t>(uint64_t(pos) + 2 + length, bytes));
        pos += 2;
        uint32_t *out = words + size_t(band) * bandWords;
        uint32_t written = 0, word = 0, mask = 1;
        bool explored = false, first = true;
        while (pos < end && written < bandWords) {
            uint32_t code = 0;
            // A byte of 255 means the code goes on, so 255, 255, 3 is 513.
            while (pos < end) {
                uint8_t b = data[pos++];
                code += b;
                if (b != 255)
                    break;
            }
            // Only the first run may be empty, which lets a band start explored; later codes hold
            // the length less one.
            uint64_t cells = first ? code : uint64_t(code) + 1;
            for (uint64_t i = 0; i < cells && written < bandWords; ++i) {
                if (explored)
                    word |= mask;
                mask <<= 1;
                // The mask becomes 0 when its bit is shifted out of the word, so 32 cells are
                // complete.
                if (!mask) {
                    out[written++] = word;
                    word = 0;
                    mask = 1;
                }
            }
            explored = !explored;
            first = false;
        }
        // Keep the cells of a band that ends inside a word.
        if (mask != 1 && written < bandWords)
            out[written] = word;
        // The next band is found from the length, even if this one filled up before using all its
        // codes.
        pos = end;
    }
}

// The result is zeroed first, so a failed lookup leaves id 0 and a null text.
bool CharCliMarkerGet(uint32_t markerId, CharMarker *marker) {
    *marker = {};
    const Marker *m = Held(markerId);
    if (!m)
        return false;
    Copy(*m, marker);
    return true;
}

// Start with index 0 and pass the same variable back; it is left just past the marker returned.
bool CharCliMarkerEnum(uint32_t *index, CharMarker *marker) {
    const std::vector<Marker> &m = Markers();
    for (; *index < m.size(); ++*index) {
        if (m[*index].markerId) {
            Copy(m[(*index)++], marker);
            return true;
        }
    }
    return false;
}

void CharCliMapIndicatorGet(AgentPoint *indicator) {
    const CharCliContext *c = CharCliContextGet();
    *indicator = {c->mapIndicator[0], c->mapIndicator[1], c->mapIndicatorWords[0], 0};
}

uint32_t *CharCliMapGetDims() {
    return CharCliGetMapDims();
}

CBitArray *CharCliMapGetBits() {
    return CharCliGetMapBits();
}

void CharCliMarkerReset() {
    // Without a value in the slot there is no table to clear, and Markers would go through a null
    // pointer.
    if (PropGetValue(CHAR_MARKER_PROP_SLOT))
        Markers().clear();
    CharCliContext *c = CharCliContextGet();
    FreeImage(c);
    c->mapIndicator[0] = c->mapIndicator[1] = INFINITY;
    c->mapIndicatorWords[0] = c->mapIndicatorWords[1] = 0;
}

void CharCliMarkerInstall() {
    CharCliMsgSetHandler(141, OnMarker);
    CharCliMsgSetHandler(143, OnMarkerEdit);
    CharCliMsgSetHandler(144, OnMarkerEdit);
    CharCliMsgSetHandler(145, OnMarkerEdit);
    CharCliMsgSetHandler(103, OnIndicator);
    CharCliMsgSetHandler(139, OnImageStart);
    CharCliMsgSetHandler(138, OnImageData);
    CharCliMsgSetHandler(140, OnExplore);
}

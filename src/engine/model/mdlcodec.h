// Packed forms of the compressed model file: the two delta codecs (key times,
// rotation angles), rotation keys, normals and texture-coordinate runs, plus
// the bounded little-endian reader and the writer helpers every expander uses.
// Decoding only: the program never packs (the test writer does).
#pragma once
#include <cstdint>
#include <cstring>

#include "base/rtl/rtlarray.h"
#include "engine/model/mdlfile.h"

inline uint32_t MdlCursorLeft(const MdlCursor &c) {
    return uint32_t(c.end - c.at);
}
// The bytes at the cursor, advanced over; null (cursor unchanged) when fewer
// than bytes remain.
inline const uint8_t *MdlCursorTake(MdlCursor *c, uint64_t bytes) {
    return c->Take(bytes);
}
inline bool MdlReadU8(MdlCursor *c, uint8_t *v) {
    const uint8_t *p = MdlCursorTake(c, 1);
    if (p)
        *v = *p;
    return p != nullptr;
}
inline bool MdlReadU16(MdlCursor *c, uint16_t *v) {
    const uint8_t *p = MdlCursorTake(c, 2);
    if (p)
        memcpy(v, p, 2);
    return p != nullptr;
}
inline bool MdlReadU32(MdlCursor *c, uint32_t *v) {
    const uint8_t *p = MdlCursorTake(c, 4);
    if (p)
        memcpy(v, p, 4);
    return p != nullptr;
}
inline uint16_t MdlGetU16(const uint8_t *p) {
    uint16_t v;
    memcpy(&v, p, 2);
    return v;
}
inline uint32_t MdlGetU32(const uint8_t *p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}
inline float MdlGetF32(const uint8_t *p) {
    float v;
    memcpy(&v, p, 4);
    return v;
}

// Output helpers (the host is little-endian, as the files are).
inline void MdlPutBytes(TArray<uint8_t> *out, const void *data, uint32_t bytes) {
    if (bytes)
        out->AddRange(static_cast<const uint8_t *>(data), bytes);
}
inline void MdlPutU8(TArray<uint8_t> *out, uint8_t v) {
    out->Add(v);
}
inline void MdlPutU16(TArray<uint8_t> *out, uint16_t v) {
    MdlPutBytes(out, &v, 2);
}
inline void MdlPutU32(TArray<uint8_t> *out, uint32_t v) {
    MdlPutBytes(out, &v, 4);
}
inline void MdlPutF32(TArray<uint8_t> *out, float v) {
    MdlPutBytes(out, &v, 4);
}
// Copies bytes from the cursor to out; false (nothing copied) when fewer
// remain.
inline bool MdlCursorCopy(MdlCursor *in, uint64_t bytes, TArray<uint8_t> *out) {
    const uint8_t *p = MdlCursorTake(in, bytes);
    if (!p)
        return false;
    MdlPutBytes(out, p, uint32_t(bytes));
    return true;
}
inline void MdlPutZeros(TArray<uint8_t> *out, uint32_t bytes) {
    uint32_t at = out->Count();
    out->SetCount(at + bytes);
    memset(out->Ptr() + at, 0, bytes);
}
inline void MdlSetU8(TArray<uint8_t> *out, uint32_t at, uint8_t v) {
    (*out)[at] = v;
}
inline void MdlSetU16(TArray<uint8_t> *out, uint32_t at, uint16_t v) {
    memcpy(out->Ptr() + at, &v, 2);
}
inline void MdlSetU32(TArray<uint8_t> *out, uint32_t at, uint32_t v) {
    memcpy(out->Ptr() + at, &v, 4);
}

// Non-decreasing u32 values (key times), each coded as the deviation from the
// linear prediction last1 + (last1 - last2). Writes count values to out
// (4 × count bytes, any alignment).
bool ExpandUnsignedDeltaDeltaVLEToDword(void *out, const uint8_t **cursor, const uint8_t *end, uint32_t count);
// One u16 coded against the previous value (rotation angles).
bool ExpandSignedDeltaVLEToWord(const uint8_t **cursor, const uint8_t *end, uint16_t *out, uint16_t previous);

// The quaternion (x, y, z, w) of three angle codes (Rx · Ry · Rz); not yet
// sign-matched to a previous key.
void MdlAnglesToQuat(float out[4], uint16_t a, uint16_t b, uint16_t c);
// count rotation keys: count coded times, then count coded angle triples.
// Appends count u32 times and count quaternions (four f32) to out.
bool MdlDecodeRotationTrack(TArray<uint8_t> *out, MdlCursor *in, uint32_t count);
// Appends count key times (u32) to out.
bool MdlDecodeKeyTimes(TArray<uint8_t> *out, MdlCursor *in, uint32_t count);

// Packed normal: u16 x code, u16 y code with the sign of z in bit 15.
void MdlUnpackNormal(float out[3], uint16_t xcode, uint16_t ycode);
void MdlUnpackNormals(uint32_t count, const uint8_t *packed, float *out);

// Texture-coordinate runs of a geoset, as parsed from its run head.
struct MdlTexRuns {
    uint16_t uCount;
    uint16_t vCount;
    const uint8_t *uLengths;  // u16 each
    const uint8_t *vLengths;
    const uint8_t *uWholes;   // i16 each
    const uint8_t *vWholes;
};
// Reads the run head and its arrays.
bool MdlReadTexRuns(MdlCursor *in, MdlTexRuns *runs);
// count coordinates (u, v as f32 pairs) from count fraction pairs; false when
// the runs do not cover every coordinate.
bool MdlDecodeTexCoords(const MdlTexRuns &runs, uint32_t count, const uint8_t *fractions, float *out);

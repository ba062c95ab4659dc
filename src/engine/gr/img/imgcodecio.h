// Byte-order helpers shared by the file codecs. Readers take the position
// they read at; callers check the position against the data size first.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/gr/img/imgcodecfmt.h"

// Hands a single-level detector's findings to the caller's optional outputs.
inline bool ImgCodecReportSingle(GrFormat found, Coord2u foundDims, GrFormat *format, Coord2u *dims,
                                 uint32_t *levels) {
    if (format)
        *format = found;
    if (dims)
        *dims = foundDims;
    if (levels)
        *levels = 1;
    return true;
}

inline uint16_t ImgRdLe16(const uint8_t *p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t ImgRdLe32(const uint8_t *p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline uint16_t ImgRdBe16(const uint8_t *p) { return uint16_t((p[0] << 8) | p[1]); }
inline uint32_t ImgRdBe32(const uint8_t *p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

inline void ImgWrLe16(uint8_t *p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void ImgWrLe32(uint8_t *p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}
inline void ImgWrBe16(uint8_t *p, uint32_t v) {
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}
inline void ImgWrBe32(uint8_t *p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

inline void ImgPutLe16(std::vector<uint8_t> *out, uint32_t v) {
    out->push_back(uint8_t(v));
    out->push_back(uint8_t(v >> 8));
}
inline void ImgPutLe32(std::vector<uint8_t> *out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out->push_back(uint8_t(v >> (8 * i)));
}
inline void ImgPutBe16(std::vector<uint8_t> *out, uint32_t v) {
    out->push_back(uint8_t(v >> 8));
    out->push_back(uint8_t(v));
}
inline void ImgPutBe32(std::vector<uint8_t> *out, uint32_t v) {
    for (int i = 3; i >= 0; --i)
        out->push_back(uint8_t(v >> (8 * i)));
}

// Hands a finished file to a writer's output array.
inline bool ImgOutSet(ImgByteArray *out, const std::vector<uint8_t> &bytes) {
    if (bytes.size() > 0xFFFFFFFFu)
        return false;
    out->SetCount(uint32_t(bytes.size()));
    if (!bytes.empty())
        memcpy(out->Ptr(), bytes.data(), bytes.size());
    return true;
}

// Common checks of a reader's arguments against what a detector reports.
inline bool ImgSameDetect(GrFormat f1, Coord2u d1, uint32_t l1, GrFormat f2, Coord2u d2, uint32_t l2) {
    return f1 == f2 && d1.x == d2.x && d1.y == d2.y && l1 == l2;
}

/*
 * Unpacks compressed model data into plain arrays: key times, rotation quaternions, normals and
 * texture coordinates. A rotation track reads its times and then its angle codes from one cursor,
 * turning each triple into a quaternion whose sign follows the key before it. Texture coordinates
 * take two steps: MdlReadTexRuns finds the run arrays, then MdlDecodeTexCoords joins them with the
 * fractions. The runs point into the input, which must stay alive until then. When a decoder
 * returns false, its output may be partly filled.
 */
#include "engine/model/mdlcodec.h"

#include <cmath>

#include "base/rtl/rtllog.h"

namespace {

// Levels 0 to 3 count the continuation bytes read before the input ended, 4 means excess bits in
// the fifth byte, 5 a decreasing value.
bool UnsignedParseError(int level) {
    LogMsgA(2, "ExpandUnsignedDeltaDeltaVLEToDword() parse error lvl(%d)", level);
    return false;
}

// Level 0 is empty input, 1 and 2 a missing second or third byte, 3 excess bits in the third.
bool SignedParseError(int level) {
    LogMsgA(2, "ExpandSignedDeltaVLEToWord() parse error lvl(%d)", level);
    return false;
}

}  // namespace

// The first byte holds a continuation bit (0x80), an add bit (0x40) and the low six bits of the
// deviation. Times 0, 100, 200 can be coded as 00, E4 01, 00: 100 is 36 + (1 << 6) above a
// prediction of 0, and 200 is predicted exactly from 100 + (100 - 0).
bool ExpandUnsignedDeltaDeltaVLEToDword(void *out, const uint8_t **cursor, const uint8_t *end, uint32_t count) {
    // Reading through a copy leaves the caller's cursor where it was on failure.
    const uint8_t *p = *cursor;
    uint32_t last1 = 0;
    uint32_t last2 = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (p >= end)
            return false;
        uint8_t b = *p++;
        bool add = b & 0x40;
        uint32_t d = b & 0x3f;
        // Bytes 2-4 carry seven bits each; byte 5 the last five.
        uint32_t shift = 6;
        int level = 0;
        while (b & 0x80) {
            if (p >= end)
                return UnsignedParseError(level);
            b = *p++;
            if (level == 3) {
                // 6 + 3 * 7 = 27 bits are filled by now, so just five more fit; a set continuation
                // bit is refused here as well.
                if (b & 0xe0)
                    return UnsignedParseError(4);
                d |= uint32_t(b) << 27;
                break;
            }
            d |= uint32_t(b & 0x7f) << shift;
            shift += 7;
            ++level;
        }
        uint32_t predicted = last1 + (last1 - last2);
        uint32_t value = add ? predicted + d : predicted - d;
        // Equal times pass, smaller ones do not: after 0 and 10 the prediction is 20, so
        // subtracting 10 is accepted and subtracting 11 is an error.
        if (value < last1) {
            LogMsgA(2, "ExpandUnsignedDeltaDeltaVLEToDword() decomp error %u %u %u %u", value, last1, last2, d);
            return UnsignedParseError(5);
        }
        memcpy(static_cast<uint8_t *>(out) + 4 * size_t(i), &value, 4);
        last2 = last1;
        last1 = value;
    }
    *cursor = p;
    return true;
}

// Up to three bytes give 6 + 7 + 3 = 16 bits of difference. The sum is cut to 16 bits and so
// wraps: 65530 plus 10 gives 4.
bool ExpandSignedDeltaVLEToWord(const uint8_t **cursor, const uint8_t *end, uint16_t *out, uint16_t previous) {
    const uint8_t *p = *cursor;
    if (p >= end)
        return SignedParseError(0);
    uint8_t b = *p++;
    bool subtract = b & 0x40;
    uint32_t v = b & 0x3f;
    if (b & 0x80) {
        if (p >= end)
            return SignedParseError(1);
        b = *p++;
        v |= uint32_t(b & 0x7f) << 6;
        if (b & 0x80) {
            if (p >= end)
                return SignedParseError(2);
            b = *p++;
            if (b & 0xf8)
                return SignedParseError(3);
            v |= uint32_t(b) << 13;
        }
    }
    *out = uint16_t(subtract ? previous - v : previous + v);
    *cursor = p;
    return true;
}

// Code 0 stands for about -pi and 65535 for about +pi. The angles become one matrix, from which
// the quaternion is taken.
void MdlAnglesToQuat(float out[4], uint16_t codeA, uint16_t codeB, uint16_t codeC) {
    const float factor = 9.5875264e-05f;  // 2 pi / 65535
    const float offset = 3.1415927f;
    float a = float(codeA) * factor - offset;
    float b = float(codeB) * factor - offset;
    float c = float(codeC) * factor - offset;
    float ca = std::cos(a), sa = std::sin(a);
    float cb = std::cos(b), sb = std::sin(b);
    float cc = std::cos(c), sc = std::sin(c);
    const float rx[3][3] = {{1, 0, 0}, {0, ca, sa}, {0, -sa, ca}};
    const float ry[3][3] = {{cb, 0, -sb}, {0, 1, 0}, {sb, 0, cb}};
    const float rz[3][3] = {{cc, sc, 0}, {-sc, cc, 0}, {0, 0, 1}};
    float xy[3][3];
    float m[3][3];
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k)
            xy[r][k] = rx[r][0] * ry[0][k] + rx[r][1] * ry[1][k] + rx[r][2] * ry[2][k];
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k)
            m[r][k] = xy[r][0] * rz[0][k] + xy[r][1] * rz[1][k] + xy[r][2] * rz[2][k];
    float x, y, z, w;
    float t = m[0][0] + m[1][1] + m[2][2];
    // A positive trace keeps s above 1, so the division is well conditioned. Otherwise the largest
    // diagonal element picks the component to solve first: a half turn about x has diagonal 1, -1,
    // -1, giving s = 2 and x = 1.
    if (t > 0) {
        float s = std::sqrt(t + 1);
        w = s / 2;
        s = 0.5f / s;
        // The order of the subtraction matches matrices with +sin above the diagonal, as in rx;
        // swapping it would give the inverse rotation.
        x = (m[1][2] - m[2][1]) * s;
        y = (m[2][0] - m[0][2]) * s;
        z = (m[0][1] - m[1][0]) * s;
    } else if (m[0][0] > m[1][1] && m[0][0] > m[2][2]) {
        float s = std::sqrt(m[0][0] - m[1][1] - m[2][2] + 1);
        x = s / 2;
        if (s != 0)
            s = 0.5f / s;
        w = (m[1][2] - m[2][1]) * s;
        y = (m[1][0] + m[0][1]) * s;
        z = (m[2][0] + m[0][2]) * s;
    } else if (m[1][1] > m[2][2]) {
        float s = std::sqrt(m[1][1] - m[0][0] - m[2][2] + 1);
        y = s / 2;
        if (s != 0)
            s = 0.5f / s;
        w = (m[2][0] - m[0][2]) * s;
        z = (m[2][1] + m[1][2]) * s;
        x = (m[1][0] + m[0][1]) * s;
    } else {
        float s = std::sqrt(m[2][2] - m[0][0] - m[1][1] + 1);
        z = s / 2;
        if (s != 0)
            s = 0.5f / s;
        w = (m[0][1] - m[1][0]) * s;
        x = (m[2][0] + m[0][2]) * s;
        y = (m[2][1] + m[1][2]) * s;
    }
    out[0] = x;
    out[1] = y;
    out[2] = z;
    out[3] = w;
}

bool MdlDecodeKeyTimes(TArray<uint8_t> *out, MdlCursor *in, uint32_t count) {
    if (!count)
        return true;
    // Each coded time takes at least one byte: a count beyond the bytes left
    // cannot decode, and must not size the output first.
    if (count > MdlCursorLeft(*in))
        return false;
    // Appends after what out already holds; on failure out stays enlarged.
    uint32_t at = out->Count();
    out->SetCount(at + 4 * count);
    return ExpandUnsignedDeltaDeltaVLEToDword(out->Ptr() + at, &in->at, in->end, count);
}

bool MdlDecodeRotationTrack(TArray<uint8_t> *out, MdlCursor *in, uint32_t count) {
    if (!MdlDecodeKeyTimes(out, in, count))
        return false;
    // A triple takes at least three bytes. Dividing avoids the overflow that 3 * count could have.
    if (count > MdlCursorLeft(*in) / 3)
        return false;
    uint16_t prev[3] = {0, 0, 0};
    float last[4] = {0, 0, 0, 1};
    for (uint32_t i = 0; i < count; ++i) {
        uint16_t code[3];
        for (int k = 0; k < 3; ++k) {
            if (!ExpandSignedDeltaVLEToWord(&in->at, in->end, &code[k], prev[k]))
                return false;
            prev[k] = code[k];
        }
        float q[4];
        MdlAnglesToQuat(q, code[0], code[1], code[2]);
        // q and -q are the same rotation. The first key gets w >= 0; later ones are flipped when
        // their dot product with the previous key is negative, so neighbours stay on the same side
        // for interpolation.
        bool flip = i == 0 ? q[3] < 0 : q[0] * last[0] + q[1] * last[1] + q[2] * last[2] + q[3] * last[3] < 0;
        if (flip)
            for (float &f : q)
                f = -f;
        // Stored after the flip, so the next key is matched to what was written.
        memcpy(last, q, sizeof q);
        MdlPutBytes(out, q, sizeof q);
    }
    return true;
}

void MdlUnpackNormal(float out[3], uint16_t xcode, uint16_t ycode) {
    const float fx = 2.0f / 65535.0f;
    const float fy = 2.0f / 32767.0f;
    float x = float(xcode) * fx - 1;
    float y = float(ycode & 0x7fff) * fy - 1;
    float sq = x * x + y * y;
    // Codes outside the unit circle are clamped to z = 0 instead of the root of a negative number:
    // codes 0 and 0 give (-1, -1, 0).
    float z = std::sqrt(1 - (sq < 1 ? sq : 1));
    if (ycode & 0x8000)
        z = -z;
    out[0] = x;
    out[1] = y;
    out[2] = z;
}

void MdlUnpackNormals(uint32_t count, const uint8_t *packed, float *out) {
    for (uint32_t i = 0; i < count; ++i, packed += 4, out += 3)
        MdlUnpackNormal(out, MdlGetU16(packed), MdlGetU16(packed + 2));
}

bool MdlReadTexRuns(MdlCursor *in, MdlTexRuns *runs) {
    if (!MdlReadU16(in, &runs->uCount) || !MdlReadU16(in, &runs->vCount))
        return false;
    // A failed take leaves the cursor in place, so a later, shorter one could still succeed; hence
    // all four are checked at the end. An axis with no runs passes whatever its pointers are.
    runs->uLengths = MdlCursorTake(in, 2u * runs->uCount);
    runs->vLengths = MdlCursorTake(in, 2u * runs->vCount);
    runs->uWholes = MdlCursorTake(in, 2u * runs->uCount);
    runs->vWholes = MdlCursorTake(in, 2u * runs->vCount);
    return (runs->uLengths || !runs->uCount) && (runs->vLengths || !runs->vCount) &&
           (runs->uWholes || !runs->uCount) && (runs->vWholes || !runs->vCount);
}

namespace {

// Walks one axis's runs: the whole part for each coordinate in turn.
struct RunWalk {
    const uint8_t *lengths;
    const uint8_t *wholes;
    uint32_t count;
    uint32_t run = 0;
    uint32_t left = 0;

    // run is already one past the current run, hence run - 1 below. Zero-length runs are skipped:
    // lengths 2, 0, 1 with wholes 0, 5, -1 yield 0, 0, -1.
    bool Next(int16_t *whole) {
        while (!left) {
            if (run >= count)
                return false;
            left = MdlGetU16(lengths + 2 * run);
            ++run;
        }
        --left;
        *whole = int16_t(MdlGetU16(wholes + 2 * (run - 1)));
        return true;
    }
};

}  // namespace

bool MdlDecodeTexCoords(const MdlTexRuns &runs, uint32_t count, const uint8_t *fractions, float *out) {
    // The reciprocal is rounded to float before widening; dividing in double would change the low
    // bits of the results.
    const double factor = double(1.0f / 65535.0f);
    RunWalk u{runs.uLengths, runs.uWholes, runs.uCount};
    RunWalk v{runs.vLengths, runs.vWholes, runs.vCount};
    for (uint32_t k = 0; k < count; ++k, fractions += 4, out += 2) {
        int16_t uw, vw;
        if (!u.Next(&uw) || !v.Next(&vw))
            return false;
        // The fraction adds upward from the whole part, also below zero: -0.25 is stored as whole
        // -1 and a fraction near 0.75.
        out[0] = float(double(MdlGetU16(fractions)) * factor + double(uw));
        out[1] = float(double(MdlGetU16(fractions + 2)) * factor + double(vw));
    }
    return true;
}

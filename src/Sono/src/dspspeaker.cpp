/*
 * Builds the matrix of gains that carries a sound's input channels to the output speakers. The
 * speaker mode fixes the number of rows and the input count normally fixes the columns; the map
 * type can replace the usual layout with all-to-centre or alternating left and right. Each path
 * zeroes the matrix, fills in the nonzero cells through Levels and reports the column count last.
 * A combination without a rule returns OK with a count of 0, so callers must look at the count as
 * well as the result.
 */
#include "Sono/src/dspspeaker.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

// The table is indexed by mode; its last entry is the matrix mode, which has 2 rows because it is
// encoded into a stereo pair.
int DspSpeakerModeRows(int speakerMode) {
    static const int kRows[] = {0, 1, 2, 4, 5, 6, 8, 2};
    return speakerMode >= 1 && speakerMode <= 7 ? kRows[speakerMode] : 0;
}

namespace {

// A view of the caller's row-major matrix, where count is the number of columns and thus the step
// between rows. It checks no bounds: a Row list longer than count would spill into the next row.
// Shorter lists leave the remaining cells at the zero they were cleared to.
struct Levels {
    float *m;
    int count;
    void Set(int row, int col, float v) { m[row * count + col] = v; }
    void Row(int row, std::initializer_list<float> values) {
        int j = 0;
        for (float v : values)
            Set(row, j++, v);
    }
    // Sends input j to speaker j only, so the list may be no longer than the smaller of the row
    // and column counts.
    void Diagonal(std::initializer_list<float> values) {
        int j = 0;
        for (float v : values) {
            Set(j, j, v);
            ++j;
        }
    }
};

// Turns a sum of squared levels back into a level, so that folded channels add by power. With fl =
// 1, c = 1 and bl = 0, fl2 + c2 / 2 + bl2 / 4 is 1.5 and the level about 1.22.
float P(float x) {
    return std::sqrt(x);
}

}  // namespace

SonoResult DspCalcSpeakerLevels(float fl, float fr, float c, float lfe, float bl, float br, float sl, float sr,
                                int mode, int n, int mapType, float *levels, int *count) {
    if (!levels || !count)
        return SONO_RESULT_BAD_ARGUMENT;
    *count = 0;
    // The count is already 0 here, so this early exit and the later ones that find no rule leave a
    // valid empty result and do not touch the levels.
    const int rows = DspSpeakerModeRows(mode);
    if (rows == 0 || n <= 0)
        return SONO_RESULT_OK;
    // Mono output is kept out of this and the next special mapping because it has one row, and
    // both write to rows past the first.
    if (mode != SONO_SPEAKERMODE_MONO && mapType == DSP_MAP_ALL_MONO) {
        Levels L{levels, n};
        std::memset(levels, 0, sizeof(float) * size_t(rows) * size_t(n));
        for (int j = 0; j < n; ++j) {
            // These modes have no centre row, so the centre level goes to front left and right at
            // 0.707, about the square root of 1/2, which keeps the total power. The other modes
            // have the centre at row 2.
            if (mode == 2 || mode == 3 || mode == 7) {
                L.Set(0, j, 0.707f * c);
                L.Set(1, j, 0.707f * c);
            } else {
                L.Set(2, j, c);
            }
        }
        *count = n;
        return SONO_RESULT_OK;
    }
    // Even inputs go to the left row and odd ones to the right. More than 8 inputs have no layout
    // of their own, so the default mapping lands here as well; 10 inputs give 5 columns per side.
    if (mode != SONO_SPEAKERMODE_MONO && (mapType == DSP_MAP_ALTERNATE || (mapType == DSP_MAP_DEFAULT && n > 8))) {
        Levels L{levels, n};
        std::memset(levels, 0, sizeof(float) * size_t(rows) * size_t(n));
        for (int j = 0; j < n; ++j)
            L.Set(j % 2, j, j % 2 ? fr : fl);
        *count = n;
        return SONO_RESULT_OK;
    }
    // The rules below exist for these input counts only; 3, 5 or 7 inputs end with a count of 0.
    if (n != 1 && n != 2 && n != 4 && n != 6 && n != 8)
        return SONO_RESULT_OK;
    if (mode == SONO_SPEAKERMODE_MATRIX && n == 8)
        return SONO_RESULT_OK;

    // Mono sounds on a mono or stereo layout use one column.
    const int cols = (n == 2 && mode == SONO_SPEAKERMODE_MONO) || n == 1 ? 1 : n;
    // Cleared with the final column count, the same one Levels uses as its step; a different width
    // here or in the reported count would shift each row after the first.
    std::memset(levels, 0, sizeof(float) * size_t(rows) * size_t(cols));
    Levels L{levels, cols};
    const float fl2 = fl * fl, fr2 = fr * fr, c2 = c * c, bl2 = bl * bl, br2 = br * br;
    switch (mode) {
    case SONO_SPEAKERMODE_MONO:
        switch (n) {
        case 1:
        case 2:
            L.Set(0, 0, P(fl2 + c2 / 2 + bl2 / 4));
            break;
        case 4:
            L.Row(0, {fl, 0, bl / 2, 0});
            break;
        case 6:
            L.Row(0, {fl, fr, c, lfe, bl, br});
            break;
        default:
            L.Row(0, {fl, fr, c, lfe, bl, br, sl, sr});
            break;
        }
        break;
    case SONO_SPEAKERMODE_STEREO: {
        // The centre adds half its power to each side, a level of about 0.707, and the back
        // channel a quarter, a level of one half.
        const float pl = P(fl2 + bl2 / 4 + c2 / 2), pr = P(fr2 + br2 / 4 + c2 / 2);
        switch (n) {
        case 1:
            L.Set(0, 0, pl);
            L.Set(1, 0, pr);
            break;
        case 2:
            L.Diagonal({pl, pr});
            break;
        case 4:
            L.Row(0, {fl, 0, bl / 2, 0});
            L.Row(1, {0, fr, 0, br / 2});
            break;
        case 6:
            L.Row(0, {fl, 0, c / 2, lfe / 2, bl / 2, 0});
            L.Row(1, {0, fr, c / 2, lfe / 2, 0, br / 2});
            break;
        default:
            // Columns run fl, fr, c, lfe, bl, br, sl, sr. Inputs of one side stay on that side,
            // while centre and LFE are shared equally.
            L.Row(0, {fl, 0, c / 2, lfe / 2, bl / 2, 0, 0.75f * sl, 0});
            L.Row(1, {0, fr, c / 2, lfe / 2, 0, br / 2, 0, 0.75f * sr});
            break;
        }
        break;
    }
    case SONO_SPEAKERMODE_QUAD:
        switch (n) {
        case 1:
            L.Set(0, 0, fl + c);
            L.Set(1, 0, fr + c);
            L.Set(2, 0, bl);
            L.Set(3, 0, br);
            break;
        case 2:
            L.Row(0, {fl, 0});
            L.Row(1, {0, fr});
            L.Row(2, {bl, 0});
            L.Row(3, {0, br});
            break;
        case 4:
            L.Diagonal({fl, fr, bl / 2, br / 2});
            break;
        default:
            // Also used for 8 inputs, where columns 6 and 7 stay zero until set below. The LFE
            // input is split into four quarters, one for each speaker, and the centre is halved
            // over the fronts.
            L.Row(0, {fl, 0, c / 2, lfe / 4, 0, 0});
            L.Row(1, {0, fr, c / 2, lfe / 4, 0, 0});
            L.Row(2, {0, 0, 0, lfe / 4, bl, 0});
            L.Row(3, {0, 0, 0, lfe / 4, 0, br});
            // Side inputs have no speaker of their own here, so each is halved between the front
            // and back speaker of its side.
            if (n == 8) {
                L.Set(0, 6, sl / 2);
                L.Set(2, 6, sl / 2);
                L.Set(1, 7, sr / 2);
                L.Set(3, 7, sr / 2);
            }
            break;
        }
        break;
    case SONO_SPEAKERMODE_SURROUND:
        switch (n) {
        case 1:
            L.Set(0, 0, fl);
            L.Set(1, 0, fr);
            L.Set(2, 0, c);
            L.Set(3, 0, bl);
            L.Set(4, 0, br);
            break;
        case 2:
            L.Row(0, {fl, 0});
            L.Row(1, {0, fr});
            L.Row(2, {c / 2, c / 2});
            L.Row(3, {bl, 0});
            L.Row(4, {0, br});
            break;
        case 4:
            L.Row(0, {fl, 0, 0, 0});
            L.Row(1, {0, fr, 0, 0});
            L.Row(2, {c / 2, c / 2, 0, 0});
            L.Row(3, {0, 0, bl, 0});
            L.Row(4, {0, 0, 0, br});
            break;
        default:
            L.Set(0, 0, fl);
            L.Set(1, 1, fr);
            L.Set(2, 2, c);
            // This layout has no LFE row, so input column 3 stays silent and the back inputs in
            // columns 4 and 5 go to rows 3 and 4.
            L.Set(3, 4, bl);
            L.Set(4, 5, br);
            if (n == 8) {
                L.Set(0, 6, sl / 2);
                L.Set(3, 6, sl / 2);
                L.Set(1, 7, sr / 2);
                L.Set(4, 7, sr / 2);
            }
            break;
        }
        break;
    case SONO_SPEAKERMODE_5POINT1:
    case SONO_SPEAKERMODE_7POINT1: {
        const bool wide = mode == SONO_SPEAKERMODE_7POINT1;
        switch (n) {
        case 1: {
            // A single input takes each speaker's own level unchanged; rows is 6 or 8, so the side
            // levels are used only with the wide layout.
            const float col[] = {fl, fr, c, lfe, bl, br, sl, sr};
            for (int r = 0; r < rows; ++r)
                L.Set(r, 0, col[r]);
            break;
        }
        case 2:
            L.Row(0, {fl, 0});
            L.Row(1, {0, fr});
            L.Row(2, {c / 2, c / 2});
            L.Row(3, {lfe / 2, lfe / 2});
            L.Row(4, {bl, 0});
            L.Row(5, {0, br});
            if (wide) {
                L.Row(6, {sl, 0});
                L.Row(7, {0, sr});
            }
            break;
        case 4:
            L.Row(0, {fl, 0, 0, 0});
            L.Row(1, {0, fr, 0, 0});
            L.Row(2, {c / 2, c / 2, 0, 0});
            L.Row(3, {lfe / 2, lfe / 2, 0, 0});
            if (wide) {
                L.Row(4, {0, 0, bl / 2, 0});
                L.Row(5, {0, 0, 0, br / 2});
                L.Row(6, {0, 0, sl / 2, 0});
                L.Row(7, {0, 0, 0, sr / 2});
            } else {
                L.Row(4, {0, 0, bl, 0});
                L.Row(5, {0, 0, 0, br});
            }
            break;
        case 6:
            L.Diagonal({fl, fr, c, lfe, bl, br});
            if (wide) {
                // With 6 inputs there is no side channel, so each side speaker is fed half from
                // the front and half from the back input of its side.
                L.Row(6, {sl / 2, 0, 0, 0, sl / 2, 0});
                L.Row(7, {0, sr / 2, 0, 0, 0, sr / 2});
            }
            break;
        default:
            if (wide) {
                L.Diagonal({fl, fr, c, lfe, bl, br, sl, sr});
            } else {
                L.Diagonal({fl, fr, c, lfe, bl, br});
                // The reverse case, 8 inputs on 6 speakers: side columns 6 and 7 are halved
                // between rows 0 and 4 on the left and rows 1 and 5 on the right.
                L.Set(0, 6, sl / 2);
                L.Set(4, 6, sl / 2);
                L.Set(1, 7, sr / 2);
                L.Set(5, 7, sr / 2);
            }
            break;
        }
        break;
    }
    default:  // matrix-encoded stereo works on the squares of the levels
        switch (n) {
        case 1:
            // Back levels enter the left row negative and the right row positive, so back sound is
            // in opposite phase between the two outputs. The centre enters both alike: c = 1 alone
            // gives 0.707 in each row.
            L.Set(0, 0, fl2 + 0.707f * c2 - 0.872f * bl2 - 0.49f * br2);
            L.Set(1, 0, fr2 + 0.707f * c2 + 0.49f * bl2 + 0.872f * br2);
            break;
        case 2:
            L.Row(0, {fl2 + 0.707f * c2 - 0.872f * bl2, 0.707f * c2 - 0.49f * br2});
            L.Row(1, {0.707f * c2 + 0.49f * bl2, fr2 + 0.707f * c2 + 0.872f * br2});
            break;
        case 4:
            L.Row(0, {fl2, 0, bl2 / 2, 0});
            L.Row(1, {0, fr2, 0, br2 / 2});
            break;
        default:
            L.Row(0, {fl2, 0, c2 / 2, lfe / 2, bl2, 0});
            L.Row(1, {0, fr2, c2 / 2, lfe / 2, 0, br2});
            break;
        }
        break;
    }
    *count = cols;
    return SONO_RESULT_OK;
}

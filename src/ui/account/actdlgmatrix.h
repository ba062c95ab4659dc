// The security matrix card dialog: an empty 9 x 9 card with the three
// requested cells marked 1, 2 and 3, an answer edit and a keypad whose keys
// move at every layout. ActDlgMatrixCardProc is declared in actdefs.h.
#pragma once
#include <cstdint>

#include "ui/account/actdefs.h"

inline constexpr int32_t ACT_MATRIX_CODE_TITLE = 0;
inline constexpr int32_t ACT_MATRIX_CODE_CANCEL = 1;
inline constexpr int32_t ACT_MATRIX_CODE_ACCEPT = 2;
inline constexpr int32_t ACT_MATRIX_CODE_EDIT = 3;
inline constexpr int32_t ACT_MATRIX_CODE_HINT = 4;
inline constexpr int32_t ACT_MATRIX_CODE_CARD = 5;
inline constexpr int32_t ACT_MATRIX_CODE_KEYPAD = 6;

// The card: a grid of 10 x 10 cells, header row and column included; the
// cell in grid row r and column c has child code 10 r + c.
inline constexpr uint32_t MATRIX_ROW_COUNT = 10;
inline constexpr uint32_t MATRIX_COLUMN_COUNT = 10;
inline constexpr uint32_t ACT_MATRIX_CARD_CELLS = 81;
inline constexpr int32_t ACT_MATRIX_KEY_CLEAR = 10;
// The answer the edit keeps, and the longest the keypad makes.
inline constexpr uint32_t ACT_MATRIX_EDIT_CHARS = 32;
inline constexpr uint32_t ACT_MATRIX_ANSWER_CHARS = 31;
inline constexpr uint32_t ACT_MATRIX_ART_FILE = 282827;
inline constexpr uint32_t ACT_MATRIX_CELL_LAYER_OVERLAY = 1;
inline constexpr uint32_t ACT_MATRIX_CELL_LAYER_ART = 2;

// Card and keypad classes (children 5 and 6).
int32_t ActMatrixCardGridProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t ActMatrixKeypadProc(const FrameMsgHdr *hdr, const void *msg, void *out);

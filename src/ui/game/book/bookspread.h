// The page-flip book's page spreads: the left half (book name, picture,
// remove and book-action buttons) and the right half (title, body, number,
// or the missing page with its add button). Both take 72 {page}.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

inline constexpr uint32_t BK_SPREAD_MSG_PAGE = 72;

inline constexpr int32_t BK_LEFT_REMOVE = 0;
inline constexpr int32_t BK_LEFT_ACTION = 1;
inline constexpr int32_t BK_LEFT_BAR = 2;
inline constexpr int32_t BK_LEFT_PICTURE = 3;
inline constexpr int32_t BK_LEFT_NAME = 4;
int32_t BkPageLeftProc(const FrameMsgHdr *hdr, const void *msg, void *out);

// Right half: 70 {missing} shows or hides the missing-page children.
inline constexpr uint32_t BK_RIGHT_MSG_MISSING = 70;
inline constexpr int32_t BK_RIGHT_ADD = 0;
inline constexpr int32_t BK_RIGHT_BAR = 1;
inline constexpr int32_t BK_RIGHT_MISSING_PICTURE = 2;
inline constexpr int32_t BK_RIGHT_BODY = 3;
inline constexpr int32_t BK_RIGHT_ADD_LABEL = 4;
inline constexpr int32_t BK_RIGHT_TITLE = 5;
inline constexpr int32_t BK_RIGHT_MISSING_LABEL = 6;
inline constexpr int32_t BK_RIGHT_NUMBER = 7;
int32_t BkPageRightProc(const FrameMsgHdr *hdr, const void *msg, void *out);

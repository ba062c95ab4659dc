// Which characters chat text may hold in each territory.
#pragma once
#include <cstdint>

inline constexpr uint32_t GM_CHAT_RESULT_REFUSED = 138;
// Failure flags.
inline constexpr uint32_t GM_CHAT_FAIL_TOO_LONG = 0x1;
inline constexpr uint32_t GM_CHAT_FAIL_CONTROL = 0x2;
inline constexpr uint32_t GM_CHAT_FAIL_NOT_ALLOWED = 0x8;

// Copies src into dst, refused characters replaced by '#'; returns 0 or 138.
uint32_t GmChatTextValidate(char16_t *dst, const char16_t *src, uint32_t maxDstChars, uint32_t territory,
                            bool unrestricted, uint32_t *failureFlags);

// Game rules shared with the servers: passwords and their digest, the login
// challenge, district regions, e-mail addresses.
#pragma once
#include <cstdint>

inline constexpr uint32_t GM_TERRITORIES = 7;
inline constexpr int GM_REGION_INTERNATIONAL = -2;
inline constexpr uint32_t GM_DIGEST_BYTES = 20;

// Result codes shared with the user interface.
inline constexpr uint32_t GM_RESULT_OK = 0;
inline constexpr uint32_t GM_RESULT_INVALID = 27;
inline constexpr uint32_t GM_RESULT_BAD_CHARS = 28;
inline constexpr uint32_t GM_RESULT_TOO_LONG = 30;

bool GmPasswordIsValid(const char16_t *password);
// SHA-1 over the password (at most 100 characters) and the lower-cased
// e-mail (at most 63), both as UTF-16LE without terminators.
void GmPasswordDigest(const char16_t *email, const char16_t *password, uint8_t digest[GM_DIGEST_BYTES]);
// SHA-1 over {u32 nonce, u32 challenge, the password digest}.
void GmChallengeResponse(uint32_t nonce, uint32_t challenge, const uint8_t passwordDigest[GM_DIGEST_BYTES],
                         uint8_t out[GM_DIGEST_BYTES]);

bool GmRegionIsAvailable(uint32_t territory, int region);
uint32_t GmRegionLanguage(int region, uint32_t language);
const uint32_t *GmRegionLanguages(int region, uint32_t *count);

// E-mail flags.
inline constexpr uint32_t GM_EMAIL_FLAG_NO_DOT = 0x2;        // "*@*" in place of "*@*.*"
inline constexpr uint32_t GM_EMAIL_FLAG_BACKSLASH_AT = 0x4;  // '\' stands for '@'; ';' and '\' valid
uint32_t GmEmailValidate(char16_t *dst, const char16_t *src, uint32_t dstChars, uint32_t flags);
bool GmEmailCharIsValid(char16_t ch, uint32_t flags);

// Web addresses by numeric id in the player's language, and opening them in
// the system's browser.
#pragma once
#include <cstdint>

inline constexpr uint32_t URL_ID_NONE = 0;
inline constexpr uint32_t URL_NUM_IDS = 52;  // ids 1..51
inline constexpr int URL_LANGUAGE_INVALID = -1;
inline constexpr uint32_t URL_NUM_LANGUAGES = 11;

void UrlSetLanguage(int language);
// Writes the address of urlId into buffer (chars bytes), cut to fit.
void UrlBuild(uint32_t urlId, const char *pageName, uint32_t chars, char *buffer);
void UrlGet(uint32_t urlId, uint32_t chars, char *buffer);
void UrlBuildWikiSearch(const char16_t *searchText, uint32_t chars, char *buffer);
// ASCII letters, digits and '_' stay, space becomes '+', every other byte
// %XX; each piece is written only when it fits whole.
void UrlEncode(char *buffer, const char *text, uint32_t chars);
uint32_t UrlEncodedSize(const char *text);

// True for http:// and https:// addresses, the only ones ever opened.
bool UrlIsWebAddress(const char *address);
void UrlOpen(uint32_t urlId);
void UrlOpenStringA(const char *address);
void UrlOpenString(const char16_t *address);
// Test hook: receives each address to open in place of the browser.
using UrlOpenProc = void (*)(const char *address);
void UrlSetOpenProc(UrlOpenProc proc);

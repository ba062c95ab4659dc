// The chat filter: a whisper's sender and text pass through the network
// rules' filter, then through the player's own word lists ("ChatFilter.ini"
// in the user data folder) and, when the filter level is not 0, the built-in
// lists of the data archive. Each pair has a suppress list (a match empties
// the text) and a censor list (a match is overwritten with hyphens).
#pragma once
#include <cstdint>

inline constexpr uint32_t CHAT_FILTER_ARCHIVE_FILE = 10;
inline constexpr uint32_t CHAT_FILTER_RECHECK_MS = 999;

// Filters the text in place at level 0-3; true when a suppress list emptied it.
bool ChatFilterText(char16_t *text, uint32_t level);

// The log-in client's built-in-filter switch: while set the built-in lists
// are not loaded. It starts set.
void ChatFilterSetBuiltinSwitch(bool set);
// Forgets every list and the user file's check time and write time.
void ChatFilterReset();
// Test seam: the tick the user file's recheck reads (null restores TimeGetMs).
void ChatFilterSetClock(uint32_t (*clock)());

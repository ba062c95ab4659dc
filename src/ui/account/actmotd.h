// The message of the day on the login screen: a panel listing foldable
// announcements from the file the login server keeps up to date (archive
// file 10), a calendar of yearly events and two weekly rotations.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/frame/frmsg.h"

inline constexpr uint32_t ACT_MOTD_FILE_ID = 10;
// "No text id": the entry shows its own text.
inline constexpr uint32_t ACT_MOTD_TEXT_OWN = 100298;
// The panel's children.
inline constexpr int32_t ACT_MOTD_CODE_ANNOUNCE = 0;
inline constexpr int32_t ACT_MOTD_CODE_LIST = 1;
// An entry's children.
inline constexpr int32_t ACT_MOTD_ENTRY_FOLD = 0;
inline constexpr int32_t ACT_MOTD_ENTRY_HEADER = 1;
inline constexpr int32_t ACT_MOTD_ENTRY_BODY = 2;

// One announcement as the rebuild finds it.
struct ActMotdEntry {
    std::u16string header;  // the file's texts; empty for the built-in ones
    std::u16string body;
    uint32_t headerId = ACT_MOTD_TEXT_OWN;
    uint32_t bodyId = ACT_MOTD_TEXT_OWN;
};

// Create parameter of an entry: the texts are copied.
struct ActMotdEntryRecord {
    const char16_t *header;
    const char16_t *body;
    uint32_t headerId;
    uint32_t bodyId;
    uint32_t open;
};

// Bits of a flag-token list (space or tab separated); false, with the token
// that was not recognised, when one is unknown.
bool ActMotdParseFlags(const char16_t *tokens, uint32_t *bits, std::u16string *unknown);
// (0x10000 << territory) | (1 << language), shifts taken modulo 32; a
// territory of -1 counts as 0.
uint32_t ActMotdViewerMask(int32_t territory, uint32_t language);
// The announcements for a viewer at a time (100-ns units since 1601, UTC),
// in list order: the sections of the profile at path meant for the mask
// (none when it cannot be read), the calendar windows open at that time,
// then the two weekly rotations.
void ActMotdCollect(const char16_t *path, uint32_t mask, uint64_t now, std::vector<ActMotdEntry> *entries);
// The coded text an entry shows for one of its texts (a file's text is a
// literal: characters that would break the coding are cleaned).
const char16_t *ActMotdEntryText(uint32_t textId, const char16_t *text);

// The panel ("Motd", child 4 of the login frame) and its entries.
int32_t ActMotdProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t ActMotdEntryProc(const FrameMsgHdr *hdr, const void *msg, void *out);

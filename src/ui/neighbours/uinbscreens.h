// Stand-ins of the shell's own later screens (pre-game scene, character
// creation, character summary, options window): they answer what the Game
// and Root frames ask of them and record their creation.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

// The pre-game scene (Game child 5). Message 78 answers the UI state (out
// value), the others are recorded.
inline constexpr uint32_t PREGAME_MSG_BACK_FROM_CREATE = 70;
inline constexpr uint32_t PREGAME_MSG_CREATE_OPENS = 71;
inline constexpr uint32_t PREGAME_MSG_GET_STATE = 78;
inline constexpr uint32_t PREGAME_MSG_AUTO_LOGIN = 79;
inline constexpr uint32_t PREGAME_MSG_LOGIN_DONE = 80;
inline constexpr uint32_t PREGAME_MSG_STORE_CLOSED = 82;
inline constexpr uint32_t PREGAME_MSG_SHOW_PAGE = 83;
int32_t UiPregameProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// What the stand-in answers to message 78.
void UiNbSetPregameState(uint32_t state);

// Character creation (Game child 3).
struct CharCreateParam {
    uint32_t pvp;
    FrameId pregameFrame;
};
struct CharCreateResult {
    uint32_t mission;
    uint8_t key[16];
    char16_t name[20];
    uint32_t summaryBytes;
    const uint8_t *summary;
};
int32_t CharCreateProc(const FrameMsgHdr *hdr, const void *msg, void *out);

// Character summary: decodes a stored summary; false when it is not valid.
struct CharSummaryInfo {
    uint32_t lastMap;
    uint8_t guildHallKey[16];
};
bool CharSummaryRead(uint32_t bytes, const uint8_t *data, CharSummaryInfo *info);
// Builds the summary of the controlled player; false when nothing changed
// (or there is no controlled player).
bool CharSummaryUpdateAndWrite(uint32_t storeLocation, uint32_t mission, uint32_t locationCode,
                               const uint8_t guildHallId[16], uint32_t *bytes, uint8_t data[64]);

// Options window (Root child 0).
int32_t DlgOptionsProc(const FrameMsgHdr *hdr, const void *msg, void *out);

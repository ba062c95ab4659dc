// The info panel beside the character-select cards: name, professions, kind,
// campaign, level and last place of the selected character, read from the
// login client's character list and the character's summary alone.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"
#include "net/cli/gctrans.h"
#include "ui/controls/uictlinstance.h"
#include "ui/neighbours/uinbctl.h"

// Children (text labels), in creation and layout order 3, 4, 6, 0, 1, 2, 5.
enum : int32_t {
    UI_CHAR_INFO_CHILD_CAMPAIGN = 0,
    UI_CHAR_INFO_CHILD_LEVEL = 1,
    UI_CHAR_INFO_CHILD_LOCATION = 2,
    UI_CHAR_INFO_CHILD_NAME = 3,
    UI_CHAR_INFO_CHILD_PROFESSIONS = 4,
    UI_CHAR_INFO_CHILD_INVALID = 5,
    UI_CHAR_INFO_CHILD_KIND = 6,
};

// Messages; 70-74 answer through out (int32_t).
inline constexpr uint32_t UI_CHAR_INFO_MSG_GET_CHAPTER = 70;
inline constexpr uint32_t UI_CHAR_INFO_MSG_GET_PVP = 71;
inline constexpr uint32_t UI_CHAR_INFO_MSG_GET_PROF_PRIMARY = 72;
inline constexpr uint32_t UI_CHAR_INFO_MSG_GET_PROF_SECONDARY = 73;
inline constexpr uint32_t UI_CHAR_INFO_MSG_GET_SUMMARY_VALID = 74;
// Data: the character's name. out (int32_t, may be null): 1 shown, 0 when
// the login client no longer lists the character (the panel is then empty).
inline constexpr uint32_t UI_CHAR_INFO_MSG_SET_CHARACTER = 75;

inline constexpr uint32_t UI_CHAR_INFO_FLAG_PVP = 0x1;
inline constexpr uint32_t UI_CHAR_INFO_FLAG_SUMMARY_VALID = 0x2;
inline constexpr uint32_t UI_CHAR_INFO_FLAG_SHOW_PARTS = 0x4;
inline constexpr uint32_t UI_CHAR_INFO_PROF_UNKNOWN = 11;

class CUiCharInfo : public CUiCtlInstance {
public:
    void OnCreate(const void *msg) override;
    void OnLayout(const FrameMsgSize *msg) override;
    void OnMeasure(const FrameMsgMeasure *msg) override;
    // The class's own messages (70 up); non-zero when answered.
    int32_t OnClassMsg(const FrameMsgHdr &hdr, const void *msg, void *out);

    char16_t m_characterName[GC_NAME_CHARS] = {};
    int32_t chapter = -1;
    uint32_t flags = 0;
    uint32_t profPrimary = UI_CHAR_INFO_PROF_UNKNOWN;
    uint32_t profSecondary = UI_CHAR_INFO_PROF_UNKNOWN;
};

// Create parameter: the character's name (may be null or empty).
int32_t UiCharInfoProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// Shows the character; false (with a log line, the panel emptied) when the
// login client does not list it.
bool CharInfoSetCharacter(CUiCharInfo *info, const char16_t *name);

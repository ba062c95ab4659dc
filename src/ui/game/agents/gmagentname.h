// The agent-name label: one line with an agent's or party player's level
// and professions, then the name. Used by the status frames, the party
// window and the text floaters over agents. Also the profession texts.
// UI thread only.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"
#include "engine/text/textapi.h"

// Styles.
inline constexpr uint32_t GM_AGENT_NAME_STYLE_NO_LEVEL = 0x1000;
inline constexpr uint32_t GM_AGENT_NAME_STYLE_NO_NAME = 0x2000;
inline constexpr uint32_t GM_AGENT_NAME_STYLE_HALF = 0x4000;       // drawn at opacity 0.5
inline constexpr uint32_t GM_AGENT_NAME_STYLE_CHARACTER = 0x8000;  // every agent is a character

// Messages.
inline constexpr uint32_t GM_AGENT_NAME_MSG_SET_AGENT = 70;        // value: agent id
inline constexpr uint32_t GM_AGENT_NAME_MSG_SET_COLOR = 71;        // const uint32_t * ARGB
inline constexpr uint32_t GM_AGENT_NAME_MSG_ENABLE = 72;           // value: enabled flag
inline constexpr uint32_t GM_AGENT_NAME_MSG_SET_LAYOUT = 73;       // value: the texts' layout setting
inline constexpr uint32_t GM_AGENT_NAME_MSG_SET_PLAYER = 74;       // value: party player id
inline constexpr uint32_t GM_AGENT_NAME_MSG_SET_NAME = 75;         // coded text
inline constexpr uint32_t GM_AGENT_NAME_MSG_SET_PROFESSIONS = 76;  // GmAgentNameProfessions

struct GmAgentNameProfessions {
    uint32_t primary;
    uint32_t secondary;
    int32_t level;  // -1 none
};

inline constexpr int32_t GM_AGENT_NAME_CHILD_NAME = 0;
inline constexpr int32_t GM_AGENT_NAME_CHILD_PROFESSION = 1;
inline constexpr float GM_AGENT_NAME_GAP = 6.0f;

// Professions 0..10 (0 none).
inline constexpr uint32_t GM_PROFESSIONS = 11;
inline constexpr uint32_t GM_PROFESSION_ABBREV[GM_PROFESSIONS] = {2049, 2050, 2051, 2052,  2053, 2054,
                                                                  2055, 2056, 2057, 31553, 31554};
inline constexpr uint32_t GM_PROFESSION_TEXT_ONE = 825;   // primary abbreviation (and level)
inline constexpr uint32_t GM_PROFESSION_TEXT_TWO = 826;   // both abbreviations (and level)
inline constexpr uint32_t GM_PROFESSION_TEXT_LEVEL = 705; // the level alone
inline constexpr uint32_t GM_PROFESSION_TEXT_EMPTY = 1;

// The coded profession text (valid until the thread's TextFlushBuffers);
// level -1 = none. A profession out of range counts as none (logged).
const CodedString *GmProfessionGetText(uint32_t primary, uint32_t secondary, int32_t level);
// The same for an agent, its level only when asked.
const CodedString *GmAgentGetLevelProfessionText(uint32_t agentId, bool withLevel);

int32_t GmAgentNameLabelProc(const FrameMsgHdr *hdr, const void *msg, void *out);

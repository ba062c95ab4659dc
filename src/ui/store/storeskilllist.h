// The skill panel of a skill pack: one group per profession (a header, then
// two skills to a row), each group sorted by name once all its names are
// decoded. Filling it yields the counts the pack's description shows.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

inline constexpr uint32_t STORE_SKILL_CHAPTERS = 6;
inline constexpr uint32_t STORE_SKILL_PROFESSIONS = 11;
inline constexpr uint32_t STORE_SKILL_NAME_CHARS = 128;

struct StoreSkillEntry {
    uint32_t chapter;
    char16_t name[STORE_SKILL_NAME_CHARS];  // empty until decoded
    uint32_t profession;
    uint32_t skillId;
};

// Panel message 70: value the store id, out StoreSkillCounts *.
inline constexpr uint32_t STORE_SKILL_MSG_FILL = 70;
struct StoreSkillCounts {
    uint32_t core;  // skills of the basic chapter listed
    uint32_t pack;  // skills of the pack's own chapter listed
};
// Row message 70: const StoreSkillEntry[2]; the second may have skill 0.
inline constexpr uint32_t STORE_SKILL_ROW_MSG_SET = 70;

// Children of the panel.
enum : int32_t {
    STORE_SKILL_CHILD_VIEW,
    STORE_SKILL_CHILD_TITLE,
};

// The decoding key of a skill name.
inline uint32_t StoreSkillKey(uint32_t chapter, uint32_t profession, uint32_t skill) {
    return skill | profession << 16 | chapter << 24;
}

// StoreSkillList: the panel; no create parameter.
int32_t StoreSkillListProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// StoreSkillListHeader: create parameter the profession.
int32_t StoreSkillListHeaderProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// StoreSkillRow: two skills side by side.
int32_t StoreSkillRowProc(const FrameMsgHdr *hdr, const void *msg, void *out);

// For tests: a row's two skills (0 = empty half).
inline constexpr uint32_t STORE_SKILL_ROW_MSG_GET = 90;
struct StoreSkillRowView {
    uint32_t skillId[2];
};
bool StoreSkillRowGetView(FrameId row, StoreSkillRowView *view);

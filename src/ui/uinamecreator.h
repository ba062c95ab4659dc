// The name-entry control: an edit box, the choice of name mode (script and
// rule set) the account's territory offers, one rule row per rule check of
// the mode with a pass or fail icon, the marking of refused characters and
// a summary. Serves character names, guild names and guild tags; the rules
// themselves are the name library's (net/gamelib/gmname.h).
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"
#include "net/gamelib/gmname.h"

// Creator types (create parameter of the name creator, a plain value).
inline constexpr uint32_t NAME_CREATOR_CHARACTER = 0;
inline constexpr uint32_t NAME_CREATOR_GUILD = 1;
inline constexpr uint32_t NAME_CREATOR_GUILD_TAG = 2;

// Rule checks, one rule row each.
inline constexpr uint32_t RULE_CHECKS = 6;

// Child codes of the name creator.
inline constexpr int32_t CHILD_MODE_LIST = 0;
inline constexpr int32_t CHILD_EDIT = 1;
inline constexpr int32_t CHILD_MODE_HELP = 2;
inline constexpr int32_t CHILD_MODE_LABEL = 3;
inline constexpr int32_t CHILD_SUMMARY = 4;
// Rule rows: child code = rule check + CHILD_RULES_CHECK_FIRST.
inline constexpr int32_t CHILD_RULES_CHECK_FIRST = 5;
inline constexpr int32_t CHILD_RULES_CHECK_TERM = 11;

// Name creator messages. 70 {UiNameCreatorText}: copies the edit text, at
// most maxUnits units with the terminator. 71 (out uint32_t): the text
// length in units. 72 (out uint32_t): non-zero when the last validation
// accepted the name. The creator notifies its parent UI_NAME_CREATOR_NOTIFY
// after every validation the player caused (mode chosen or text changed).
inline constexpr uint32_t UI_NAME_CREATOR_MSG_GET_TEXT = 70;
inline constexpr uint32_t UI_NAME_CREATOR_MSG_GET_TEXT_LENGTH = 71;
inline constexpr uint32_t UI_NAME_CREATOR_MSG_IS_VALID = 72;
inline constexpr int32_t UI_NAME_CREATOR_NOTIFY = 6;

struct UiNameCreatorText {
    uint32_t maxUnits;
    char16_t *buffer;
};

// Rule row: create parameter a UiNameRuleCreate; message 70 with the name
// mode (at most NAME_MODES, which stands for "no mode yet"), 71 with passed
// (0 or 1). Child 0 the icon, child 1 the text.
inline constexpr uint32_t UI_NAME_RULE_MSG_SET_MODE = 70;
inline constexpr uint32_t UI_NAME_RULE_MSG_SET_PASSED = 71;
inline constexpr int32_t UI_NAME_RULE_CHILD_ICON = 0;
inline constexpr int32_t UI_NAME_RULE_CHILD_TEXT = 1;
struct UiNameRuleCreate {
    uint32_t rulesCheck;
    uint32_t creatorType;
};

// The rule-icon art: 4 images of 32 x 32 on 64 x 64, 1 passed, 3 failed.
inline constexpr uint32_t UI_NAME_RULE_ART_FILE = 157942;
inline constexpr uint32_t UI_NAME_RULE_IMAGE_PASSED = 1;
inline constexpr uint32_t UI_NAME_RULE_IMAGE_FAILED = 3;

int32_t UiNameCreatorProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t UiNameRuleProc(const FrameMsgHdr *hdr, const void *msg, void *out);

// Validates the edit text in the chosen mode, marks refused characters,
// updates the summary and the rows; returns the new nameIsValid.
uint32_t UiNameCreatorValidate(FrameId frameId);

// Rule flags of a mode for a creator type.
uint32_t UiNameCreatorGetRuleFlags(uint32_t creatorType, uint32_t mode);
// The string id a row shows for (check, mode, passed); 3 while the mode is
// not known yet.
uint32_t UiNameRuleGetTextId(uint32_t creatorType, uint32_t rulesCheck, uint32_t mode, uint32_t passed);

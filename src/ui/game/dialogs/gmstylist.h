// The stylist dialog: the player picks a new hair style and colour, face,
// skin colour and height (and may change sex) from strips of small dolls,
// sees the result on a large doll, and pays for the change with an account
// service after a confirmation. The server decides whether the change is
// valid; the dialog only keeps Apply off while nothing changed.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

inline constexpr const char16_t *GM_STYLIST_FORM = u"GmView-Hair";

inline constexpr int32_t GM_STYLIST_CHILD_APPLY = 0;
inline constexpr int32_t GM_STYLIST_CHILD_CANCEL = 1;
inline constexpr int32_t GM_STYLIST_CHILD_RANDOM = 3;
inline constexpr int32_t GM_STYLIST_CHILD_PREVIEW = 4;
inline constexpr int32_t GM_STYLIST_CHILD_COLOR_LABEL = 5;
inline constexpr int32_t GM_STYLIST_CHILD_STYLE_LABEL = 6;
inline constexpr int32_t GM_STYLIST_CHILD_SKIN_LABEL = 7;
inline constexpr int32_t GM_STYLIST_CHILD_SCALE_LABEL = 8;
inline constexpr int32_t GM_STYLIST_CHILD_FACE_LABEL = 9;
inline constexpr int32_t GM_STYLIST_CHILD_INFO = 10;
inline constexpr int32_t GM_STYLIST_CHILD_COST = 11;
inline constexpr int32_t GM_STYLIST_CHILD_GENDER = 12;
inline constexpr int32_t GM_STYLIST_CHILD_HELM = 13;
inline constexpr int32_t GM_STYLIST_CHILD_HAIR_STYLES = 14;
inline constexpr int32_t GM_STYLIST_CHILD_HAIR_COLORS = 15;
inline constexpr int32_t GM_STYLIST_CHILD_FACES = 16;
inline constexpr int32_t GM_STYLIST_CHILD_SKINS = 17;
inline constexpr int32_t GM_STYLIST_CHILD_SIZE = 18;
inline constexpr int32_t GM_STYLIST_CHILD_MSGBOX = 19;

inline constexpr uint32_t GM_STYLIST_BUTTON_STYLE = 0x20000;
inline constexpr uint32_t GM_STYLIST_CHECK_STYLE = 0x8100;
inline constexpr uint32_t GM_STYLIST_PREVIEW_STYLE = 0x1040;
inline constexpr uint32_t GM_STYLIST_CONFIRM_STYLE = 0x254000;
inline constexpr uint32_t GM_STYLIST_REFUSE_STYLE = 0x88000;

// Account services that pay for a change: a look, and a change of sex.
inline constexpr uint32_t GM_STYLIST_FEATURE_LOOK = 101;
inline constexpr uint32_t GM_STYLIST_FEATURE_SEX = 102;

inline constexpr uint32_t GM_STYLIST_TEXT_APPLY = 87740;
inline constexpr uint32_t GM_STYLIST_TEXT_CANCEL = 24;
inline constexpr uint32_t GM_STYLIST_TEXT_RANDOM = 34;
inline constexpr uint32_t GM_STYLIST_TEXT_COLOR = 84435;
inline constexpr uint32_t GM_STYLIST_TEXT_STYLE = 84434;
inline constexpr uint32_t GM_STYLIST_TEXT_SCALE = 84438;
inline constexpr uint32_t GM_STYLIST_TEXT_SKIN = 84437;
inline constexpr uint32_t GM_STYLIST_TEXT_FACE = 84436;
inline constexpr uint32_t GM_STYLIST_TEXT_INFO = 87540;  // {count of 101, count of 102}
inline constexpr uint32_t GM_STYLIST_TEXT_NO_SERVICES = 87739;
inline constexpr uint32_t GM_STYLIST_TEXT_COST_LOOK = 87541;
inline constexpr uint32_t GM_STYLIST_TEXT_COST_SEX = 87542;
inline constexpr uint32_t GM_STYLIST_TEXT_GENDER = 84439;
inline constexpr uint32_t GM_STYLIST_TEXT_HELM = 84440;
inline constexpr uint32_t GM_STYLIST_TEXT_CONFIRM_LOOK = 87543;
inline constexpr uint32_t GM_STYLIST_TEXT_CONFIRM_SEX = 87544;
inline constexpr uint32_t GM_STYLIST_TEXT_REFUSED = 87741;
inline constexpr uint32_t GM_STYLIST_TEXT_YES = 25;
inline constexpr uint32_t GM_STYLIST_TEXT_NO = 26;
inline constexpr uint32_t GM_STYLIST_TEXT_OK = 23;
inline constexpr uint32_t GM_STYLIST_SOUND_APPLY = 144759;

inline constexpr uint32_t GM_STYLIST_HEIGHT_HIGHEST = 15;
inline constexpr int32_t GM_STYLIST_UNSET = -1;

// Preview messages: each value by value.
inline constexpr uint32_t GM_STYLIST_PREVIEW_MSG_FACE = 85;
inline constexpr uint32_t GM_STYLIST_PREVIEW_MSG_SEX_FLIP = 86;
inline constexpr uint32_t GM_STYLIST_PREVIEW_MSG_HAIR_COLOR = 87;
inline constexpr uint32_t GM_STYLIST_PREVIEW_MSG_HAIR_STYLE = 88;
inline constexpr uint32_t GM_STYLIST_PREVIEW_MSG_HEIGHT = 89;  // applied without the fade
inline constexpr uint32_t GM_STYLIST_PREVIEW_MSG_SKIN = 90;
inline constexpr uint32_t GM_STYLIST_PREVIEW_MSG_HELM = 91;
inline constexpr uint32_t GM_STYLIST_PREVIEW_COLOR = 0xFF808080;

// What the player chose; -1 leaves a slot as it is.
struct GmStylistLook {
    int32_t hairStyle;
    int32_t hairColor;
    int32_t skin;
    int32_t face;
    int32_t height;  // slider position 0..15
    uint32_t sexFlip;
};

// Create parameter (optional; the registry opens the window without it): a
// pointer to the look to start from in place of the controlled character's.
struct GmStylistCreate {
    uint32_t appearance;
};

// The controlled character's appearance word (0 without a character).
uint32_t GmStylistCurrentAppearance();
// The word with the chosen values put in over `base`.
uint32_t GmStylistComposeOver(uint32_t base, const GmStylistLook &look);
// The same over the controlled character's appearance.
uint32_t GmStylistComposeAppearance(const GmStylistLook &look);

// Choice counts for a profession and sex; a profession the tables do not
// know offers one choice of each.
struct GmStylistCounts {
    uint32_t faces;
    uint32_t hairStyles;
    uint32_t hairColors;
    uint32_t skins;
};
GmStylistCounts GmStylistGetCounts(uint32_t profession, uint32_t sex);
// The setters' folding of a requested value onto 0..highest: one past the
// end wraps to 0, anything further (a step below 0 included) to the end.
uint32_t GmStylistFold(uint32_t value, uint32_t highest);

int32_t GmStylistProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// The preview's create parameter is the appearance word its choices go over.
int32_t GmStylistPreviewProc(const FrameMsgHdr *hdr, const void *msg, void *out);

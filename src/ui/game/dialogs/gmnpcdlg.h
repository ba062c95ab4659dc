// The dialogue with a non-player character or a talking object: the
// speaker's name, the dialogue text in a scrolling page, one option frame
// per answer (icon and text) and bottom buttons for answers of type 12.
// A page sends at most one answer to the server; some answers open a web
// page first, answer 128 only closes the dialog.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

// Children of the dialog.
inline constexpr int32_t GM_NPC_CHILD_NAME = 0;
inline constexpr int32_t GM_NPC_CHILD_BUTTON = 1;  // every bottom button
inline constexpr int32_t GM_NPC_CHILD_VIEW = 2;
// Children of the page: the text, the answers' options, the links' options.
inline constexpr int32_t GM_NPC_PAGE_CHILD_TEXT = 0;
inline constexpr int32_t GM_NPC_PAGE_CHILD_OPTION = 1;
inline constexpr int32_t GM_NPC_PAGE_CHILD_LINK = 2;
// Children of an option.
inline constexpr int32_t GM_NPC_OPTION_CHILD_TEXT = 0;
inline constexpr int32_t GM_NPC_OPTION_CHILD_ICON = 1;
inline constexpr int32_t GM_NPC_OPTION_CHILD_SKILL = 2;

inline constexpr uint32_t GM_NPC_VIEW_STYLE = 0x20300;
inline constexpr uint32_t GM_NPC_OPTION_STYLE = 0x300;
inline constexpr uint32_t GM_NPC_BUTTON_STYLE = 0x20300;

// Page message: answer with the id (message 70).
inline constexpr uint32_t GM_NPC_PAGE_MSG_ANSWER = 70;
// Page notifications to the dialog (through the view): close; a bottom button.
inline constexpr int32_t GM_NPC_NOTIFY_CLOSE = 6;
inline constexpr int32_t GM_NPC_NOTIFY_BUTTON = 7;  // param1: const GmNpcAnswer *
// An option's notification to the page: chosen (param1: const GmNpcChoice *).
inline constexpr int32_t GM_NPC_OPTION_NOTIFY_CHOSEN = 6;

// Answer types that behave differently.
inline constexpr uint32_t GM_NPC_TYPE_BUTTON = 12;
inline constexpr uint32_t GM_NPC_TYPE_SKILL = 27;
inline constexpr uint32_t GM_NPC_TYPE_URL = 28;
inline constexpr uint32_t GM_NPC_ANSWER_CLOSE = 128;

inline constexpr uint32_t GM_NPC_SPEAKER_OBJECT = 0;
inline constexpr uint32_t GM_NPC_SPEAKER_CHARACTER = 1;

// Art: the option backgrounds (nine-grids of 32 x 32) and the icon strips.
inline constexpr uint32_t GM_NPC_ART_OPTION = 134696;
inline constexpr uint32_t GM_NPC_ART_OPTION_HOVER = 134698;
inline constexpr uint32_t GM_NPC_ART_ICONS_LARGE = 144536;  // 256 x 128, 26 images of 32 x 32
inline constexpr uint32_t GM_NPC_ART_ICONS_SMALL = 144537;  // 128 x 64, 22 images of 16 x 16

inline constexpr float GM_NPC_OPTION_MAX_WIDTH = 250;
inline constexpr float GM_NPC_OPTION_GAP = 4;
inline constexpr float GM_NPC_BUTTON_MIN_WIDTH = 100;
inline constexpr float GM_NPC_MIN_WIDTH = 272;
inline constexpr float GM_NPC_PAGE_MAX_HEIGHT = 350;
inline constexpr uint32_t GM_NPC_TEXT_COLOR = 0xFFF0F0F0;

// The dialog's and the page's create parameter (the dialogue body).
struct GmNpcInteract {
    uintptr_t speakerKind;  // GM_NPC_SPEAKER_*
    uintptr_t agent;
    const char16_t *codedText;
};
// One answer as the game-state library raises it (0x100000A1).
struct GmNpcAnswer {
    uintptr_t type;
    const char16_t *codedText;
    uintptr_t answerId;
    uintptr_t extra;  // a skill for type 27, a URL id for type 28
};
inline constexpr uint32_t GM_NPC_MSG_ANSWER = 0x100000A1;
// What an option reports when chosen.
struct GmNpcChoice {
    uint32_t type;
    uint32_t answerId;
    uint32_t extra;
};

// Icon of an answer type: large (32) or small (16) strip and index; none
// for type 12, 27 and unknown types.
struct GmNpcIcon {
    uint32_t size;  // 0 none, 16 or 32
    uint32_t index;
};
GmNpcIcon GmNpcIconForType(uint32_t type);
// The answer type a link of the text stands for.
uint32_t GmNpcLinkType(uint32_t linkId);

int32_t GmNpcDialogProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t GmNpcPageProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t GmNpcOptionProc(const FrameMsgHdr *hdr, const void *msg, void *out);

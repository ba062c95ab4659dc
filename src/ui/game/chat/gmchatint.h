// The chat window's record and the operations its source files share.
#pragma once
#include <cstdint>
#include <string>

#include "engine/frame/frmsg.h"

// One per chat frame, owned by its procedure.
struct GmChatWindow {
    FrameId frame;
    uint32_t tabPrefSaved;  // the first send stores the tab
    uint32_t m_state;
    uint32_t m_tab;
    uint32_t stateClassIndex;
    uint32_t failureFlags;  // of the message text (GM_CHAT_FAIL_*)
    uint32_t inGuild;  // gates the guild tabs
};

// The text of a child edit box (empty when the child is missing).
std::u16string GmChatEditGetText(FrameId frame, int32_t code);
void GmChatEditSetText(FrameId frame, int32_t code, const char16_t *text);
// Focus to a child edit when it is visible; false otherwise.
bool GmChatFocusChild(FrameId frame, int32_t code);
void GmChatReleaseFocus(GmChatWindow *win);

void GmChatSetState(GmChatWindow *win, uint32_t state, uint32_t tab);
// Recomputes the message edit's limit from the tab and the whisper name.
void GmChatUpdateLimit(GmChatWindow *win);

// Builds the line for a tab from the edit boxes; the typed text and the
// whisper name come back through the optional out pointers.
std::u16string GmChatBuildLine(const GmChatWindow *win, uint32_t tab, std::u16string *text, std::u16string *name);
// Enter in the message edit: sends (or runs locally) the line, then clears
// the edit and releases the focus.
void GmChatSend(GmChatWindow *win);
// Local commands (game masters) and help words (everyone): true when the
// typed text was handled on the client.
bool GmChatDoLocalCommand(const GmChatWindow *win, const char16_t *text);
bool GmChatDoHelpWord(const GmChatWindow *win, const char16_t *text);
void GmChatValidateLine(GmChatWindow *win, uint32_t tab);
// A text (a chat link, say) appended to the message.
void GmChatAppendText(GmChatWindow *win, const char16_t *text);

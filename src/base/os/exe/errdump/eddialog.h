// The crash dialog: after a report is written, offers to mail it to the maker
// and counts down while the mail is sent. Without a display the report is
// kept and nothing is sent.
#pragma once
#include <cstdint>

#include "base/os/exe/errdump/edmail.h"

inline constexpr unsigned ERR_DIALOG_TEXT_COUNT = 10;

// Replaces text slot 0-9 (others are ignored); the text must live as long
// as the process.
void ErrSetDialogText(unsigned index, const char *text);
const char *ErrGetDialogText(unsigned index);

// Shows the dialog; returns its end code (0).
int ErrDialogShow(const char *programName, const char *title, const char *sourceFile, unsigned line,
                  unsigned capacity, char *text);

// The dialog's state, driven by its buttons and its 50 ms timer.
struct ErrDialogRecord {
    unsigned attempts;
    HErrMail mail;
    uint32_t deadline;
    unsigned shownSeconds;
    const char *title;
    const char *sourceFile;
    unsigned line;
    unsigned capacity;
    char *text;
    const char *programName;
    bool includeReplyAddress;  // the check box
    char notes[1536];          // UTF-8
    char sendButton[64];       // text of button 1
    bool timerRunning;
};

enum ErrDialogOutcome {
    ERR_DIALOG_SENDING,  // keep waiting
    ERR_DIALOG_SENT,     // show slot 6 and close
    ERR_DIALOG_FAILED,   // show slot 7; the dialog stays open
};

// The relay rows ("host:port", time limit); tests point them at a local server.
void ErrDialogSetRelay(const char *relay, uint32_t limitMs);
// Starts the next send attempt; false when no attempt is left.
bool ErrDialogStartSend(ErrDialogRecord *record, uint32_t now);
ErrDialogOutcome ErrDialogTimer(ErrDialogRecord *record, uint32_t now);
void ErrDialogDestroy(ErrDialogRecord *record);

// The dialog's controls and what the player did with them.
struct OsInputEvent;
inline constexpr unsigned ERR_DIALOG_NOTES_CHARS = 512;

struct ErrDialogUi {
    ErrDialogRecord record;
    char16_t notes[ERR_DIALOG_NOTES_CHARS + 1];
    unsigned notesLength;
    bool notesEnabled;
    bool checkVisible;
    bool checkEnabled;
    bool dontSendVisible;
    bool sendVisible;
    bool detailsButtonVisible;
    bool detailsShown;
    bool ended;
};

enum ErrDialogUiEffect {
    ERR_UI_NONE,
    ERR_UI_REPAINT,
    ERR_UI_EXPAND,       // show the details box below
    ERR_UI_SHOW_SENT,    // message slot 6, then the dialog ends
    ERR_UI_SHOW_FAILED,  // message slot 7; the dialog stays
    ERR_UI_CLOSE,
};

// Control rectangles in pixels {left, top, right, bottom}.
enum ErrDialogControl {
    ERR_CTL_TEXT = 0,     // 1000
    ERR_CTL_PRIVACY,      // 1001
    ERR_CTL_DETAILS_BTN,  // 1006
    ERR_CTL_SEND,         // 1
    ERR_CTL_DONT_SEND,    // 2
    ERR_CTL_CHECK,        // 1005
    ERR_CTL_NOTES_LABEL,  // 1002
    ERR_CTL_NOTES,        // 1004
    ERR_CTL_DETAILS,      // 1003
    ERR_CTL_COUNT,
};
const int32_t *ErrDialogControlRect(ErrDialogControl control);

void ErrDialogUiInit(ErrDialogUi *ui, const char *programName, const char *title, const char *sourceFile,
                     unsigned line, unsigned capacity, char *text);
// One input event (clicks, keys, characters, the 50 ms timer) at time `now`.
ErrDialogUiEffect ErrDialogUiInput(ErrDialogUi *ui, const OsInputEvent &event, uint32_t now);
// Runs the dialog in a window of its own until it ends; false when no window
// can be made.
bool ErrDialogRunWindow(ErrDialogUi *ui);

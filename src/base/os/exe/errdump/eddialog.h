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

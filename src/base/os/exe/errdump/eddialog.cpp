/*
 * Offers a finished report for mailing and follows the send by polling. ErrDialogShow tries the
 * full window first and falls back to a message box with its own polling loop. On both ways
 * ErrDialogStartSend opens the mail and sets a deadline, and repeated ErrDialogTimer calls turn
 * the mail's exit code or the passed deadline into an outcome. The texts, the relay and the time
 * limit are shared by the whole process, so they must be set before the send that is to use them.
 */
#include "base/os/exe/errdump/eddialog.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/os/exe/exetime.h"
#include "base/os/osshell.h"
#include "base/os/osshellsdl.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

// Slot 8 is the format string of the countdown: a replacement must take exactly one unsigned
// value.
static const char *s_dialogTexts[ERR_DIALOG_TEXT_COUNT] = {
    "&Send report to Morvayne",
    "Don't send",
    ("A serious error has occurred that prevents the program from continuing to run; however, your "
     "help can help prevent this error from occurring in the future by reporting the error to "
     "Morvayne. Please press the send button to report this error."),
    ("Your assistance in tracking this error is greatly appreciated, and your email address will not "
     "be used for any purpose other than in relation to this error report."),
    "&Please enter any notes you think might be helpful to solving this problem.",
    "&Include email reply address",
    "Your error log has been sent to Morvayne. Your help is appreciated!",
    "An error prevented your email from being sent to Morvayne!",
    "Cancel send:%u",
    "Sho&w details >>",
};

// One relay row: the number of rows is the number of attempts.
static char s_relay[128] = "crashmail.morvayne.net:6112";
static uint32_t s_relayLimitMs = 60000;
// With one row the first start raises attempts to 1 and the next one is refused, so a failed send
// ends the dialog's sending instead of being tried again.
static const unsigned kRelayRows = 1;

void ErrSetDialogText(unsigned index, const char *text) {
    if (index < ERR_DIALOG_TEXT_COUNT && text)
        s_dialogTexts[index] = text;
}

const char *ErrGetDialogText(unsigned index) {
    return index < ERR_DIALOG_TEXT_COUNT ? s_dialogTexts[index] : "";
}

void ErrDialogSetRelay(const char *relay, uint32_t limitMs) {
    // The relay is copied, up to 127 characters, so the caller's string may go away. A send
    // already under way keeps its deadline.
    snprintf(s_relay, sizeof(s_relay), "%s", relay);
    s_relayLimitMs = limitMs;
}

static void ShowCountdown(ErrDialogRecord *record, uint32_t now) {
    // The difference is taken modulo 2^32 and read as signed, so it holds across the clock's wrap.
    // Started at 0xFFFFF000 with a limit of 60000, the deadline is 0xDA60; 1500 ms later 58500 ms
    // are left, shown as 58.
    unsigned seconds = unsigned(int32_t(record->deadline - now) / 1000);
    if (seconds != record->shownSeconds || !record->sendButton[0]) {
        record->shownSeconds = seconds;
        snprintf(record->sendButton, sizeof(record->sendButton), s_dialogTexts[8], seconds);
    }
}

bool ErrDialogStartSend(ErrDialogRecord *record, uint32_t now) {
    if (record->attempts >= kRelayRows)
        return false;
    ErrMailClose(record->mail);
    record->mail = nullptr;
    if (record->attempts++ == 0)
        record->timerRunning = true;
    record->mail = ErrMailStart(record->programName, s_relay, record->title, record->sourceFile,
                                record->line, record->notes, record->capacity, record->text, false,
                                record->includeReplyAddress);
    record->deadline = now + s_relayLimitMs;
    // An empty text makes ShowCountdown write the button even if shownSeconds happens to hold the
    // same number already.
    record->sendButton[0] = 0;
    ShowCountdown(record, now);
    return true;
}

// Needs a send that was started. The exit code is looked at before the deadline, so a mail that
// has finished well counts as sent even when seen late. A failed mail or a passed deadline moves
// on to the next attempt, or to failure when none is left; the last mail then stays open until
// ErrDialogDestroy.
ErrDialogOutcome ErrDialogTimer(ErrDialogRecord *record, uint32_t now) {
    ShowCountdown(record, now);
    unsigned code = 0;
    bool finished = ErrMailGetExitCode(record->mail, &code);
    if (finished && code == 0) {
        record->timerRunning = false;
        return ERR_DIALOG_SENT;
    }
    if (finished || int32_t(now - record->deadline) >= 0) {
        if (ErrDialogStartSend(record, now))
            return ERR_DIALOG_SENDING;
        record->timerRunning = false;
        return ERR_DIALOG_FAILED;
    }
    return ERR_DIALOG_SENDING;
}

void ErrDialogDestroy(ErrDialogRecord *record) {
    ErrMailClose(record->mail);
    // Cleared so that a second destroy does not close the same handle again.
    record->mail = nullptr;
}

// Texts with '&' mnemonics shown as plain words.
static void StripMnemonic(char *dst, size_t size, const char *src) {
    size_t n = 0;
    for (; *src && n + 1 < size; ++src)
        if (*src != '&')
            dst[n++] = *src;
    dst[n] = 0;
}

// With a display the dialog gets a window of its own; when that cannot be
// made, a message box offers send and don't-send, and a send waits out the
// mail (up to its time limit) and reports how it went.
int ErrDialogShow(const char *programName, const char *title, const char *sourceFile, unsigned line,
                  unsigned capacity, char *text) {
    // Without a display server the video layer is not even loaded: this runs
    // on a failing thread, where loading a library is best avoided.
    if (!getenv("DISPLAY") && !getenv("WAYLAND_DISPLAY"))
        return 0;
    if (!OsShellHasDisplay())
        return 0;
    static ErrDialogUi s_ui;  // no allocation on the failure path
    ErrDialogUiInit(&s_ui, programName, title, sourceFile, line, capacity, text);
    // True means that the dialog ran to its end and closed its mail, so the message box must not
    // follow.
    if (ErrDialogRunWindow(&s_ui))
        return 0;
    const OsSdlApi *sdl = OsSdlVideo();
    char sendText[128], dontText[128], message[1024];
    StripMnemonic(sendText, sizeof(sendText), s_dialogTexts[0]);
    StripMnemonic(dontText, sizeof(dontText), s_dialogTexts[1]);
    snprintf(message, sizeof(message), "%s\n\n%s", s_dialogTexts[2], s_dialogTexts[3]);
    SDL_MessageBoxButtonData buttons[2] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, sendText},
        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 2, dontText},
    };
    SDL_MessageBoxData box{SDL_MESSAGEBOX_ERROR, nullptr, programName, message, 2, buttons, nullptr};
    int pressed = 0;
    // Only button 1, the send button, goes on; a box that fails or is left otherwise sends
    // nothing.
    if (sdl->SDL_ShowMessageBox(&box, &pressed) != 0 || pressed != 1)
        return 0;

    // Starts zeroed: no attempts, no mail and no notes, as the message box has no field for them.
    ErrDialogRecord record{};
    record.title = title;
    record.sourceFile = sourceFile;
    record.line = line;
    record.capacity = capacity;
    record.text = text;
    record.programName = programName;
    record.includeReplyAddress = true;
    ErrDialogStartSend(&record, ExeTimeGetMs());
    ErrDialogOutcome outcome = ERR_DIALOG_SENDING;
    // The deadline bounds this wait, because no second attempt can move it.
    while (outcome == ERR_DIALOG_SENDING) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        outcome = ErrDialogTimer(&record, ExeTimeGetMs());
    }
    ErrDialogDestroy(&record);
    sdl->SDL_ShowSimpleMessageBox(outcome == ERR_DIALOG_SENT ? SDL_MESSAGEBOX_INFORMATION : SDL_MESSAGEBOX_ERROR,
                                  programName, s_dialogTexts[outcome == ERR_DIALOG_SENT ? 6 : 7], nullptr);
    return 0;
}

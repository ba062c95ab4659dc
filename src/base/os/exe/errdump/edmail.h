// Crash-report mail: a small SMTP client on a thread of its own, so it works
// while the rest of the program is stopped. It takes no memory: the mail job
// (and the thread's own record) is laid out in the last bytes of the report's
// text buffer, which cuts the report there.
#pragma once
#include <cstdint>

struct ErrMailJob;
using HErrMail = ErrMailJob *;

// The user's reply address (16-bit text, cut to 127 bytes of UTF-8).
void ErrSetMailSender(const char16_t *address);
// Mailboxes separated by ";"; blanks after a ";" are skipped.
void ErrSetMailRecipients(const char *list);

// Lays out the job and sends on a new thread (or before returning when
// synchronous). Null when the buffer is too small for the job.
HErrMail ErrMailStart(const char *programName, const char *relay, const char *title,
                      const char *sourceFile, unsigned line, const char *notes, unsigned capacity,
                      char *text, bool synchronous, bool includeReplyAddress);
// True when the send has ended; *exitCode is 0 when the server accepted the mail.
bool ErrMailGetExitCode(HErrMail mail, unsigned *exitCode);
// Stops a running send and waits for its thread; the handle is then gone.
void ErrMailClose(HErrMail mail);

// The sender used when the user keeps the address private.
const char *ErrMailNoReplyAddress();

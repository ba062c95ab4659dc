// Narrow logging entry of the archive and compression code. Lines go to the
// process log; a test may install an observer to see them.
#pragma once

void ExeLogMsg(int severity, const char *format, ...) __attribute__((format(printf, 2, 3)));

using ExeLogObserver = void (*)(int severity, const char *text);
void ExeLogSetObserver(ExeLogObserver observer);

// What the shared desktop services ask of their platform: showing a message
// box once no hook has taken it.
#pragma once

void OsShellPlatformMessageBox(const char *caption, const char *text, unsigned flags);

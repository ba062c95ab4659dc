// The network-wait box: a one-button message box a screen creates while it
// waits for a server's answer. It stays hidden for its first three seconds
// so quick answers never show it; its button notifies the parent 7 (cancel).
// DlgNetCancelProc is declared in ui/uidefs.h.
#pragma once
#include <cstdint>

#include "ui/uidefs.h"

inline constexpr float DLG_NET_CANCEL_DELAY_SECONDS = 3.0f;

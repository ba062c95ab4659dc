// The reconnect dialog the Game frame offers after a lost game: an icon, the
// message and Yes/No buttons; with the countdown flag Yes stays disabled for
// three seconds while a minutes:seconds timer runs. Yes notifies the parent
// 6, No 7. DlgReconnectCreate and DlgReconnectProc are declared in
// ui/uidefs.h.
#pragma once
#include <cstdint>

#include "ui/uidefs.h"

inline constexpr int32_t DLG_RECONNECT_CODE_ICON = 0;
inline constexpr int32_t DLG_RECONNECT_CODE_MESSAGE = 1;
inline constexpr int32_t DLG_RECONNECT_CODE_TIMER = 2;
inline constexpr int32_t DLG_RECONNECT_CODE_YES = 3;
inline constexpr int32_t DLG_RECONNECT_CODE_NO = 4;
inline constexpr int32_t DLG_RECONNECT_COUNTDOWN_SECONDS = 3;
inline constexpr uint32_t DLG_RECONNECT_ART_FILE = 144535;

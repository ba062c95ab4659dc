// A frame that answers the interface pages' window query as the game view
// does, with the game view's own record, for pages tested without a game.
#pragma once
#include "engine/frame/frapi.h"
#include "ui/game/view/gmview.h"

// The record the frame answers with (copied; its arrays must outlive the
// frame); null answers nothing.
inline GmViewHudCustomize g_dlgTestWindows;
inline bool g_dlgTestHasWindows;
inline uint32_t g_dlgTestWindowQueries;

inline void DlgTestSetWindows(const GmViewHudCustomize *answer) {
    g_dlgTestHasWindows = answer != nullptr;
    g_dlgTestWindows = answer ? *answer : GmViewHudCustomize{};
    g_dlgTestWindowQueries = 0;
}

inline int32_t DlgTestWindowsProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        FrameRegisterMsg(hdr->frameId, UI_MSG_WINDOW_QUERY);
        break;
    case UI_MSG_WINDOW_QUERY:
        ++g_dlgTestWindowQueries;
        if (g_dlgTestHasWindows && out)
            *static_cast<GmViewHudCustomize *>(out) = g_dlgTestWindows;
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

// The observer match browser: lists the matches the server offers for
// watching, asks to observe the chosen one, and can pick one by itself
// after a countdown, rotating through the matches of expanded categories.
#pragma once
#include <cstdint>
#include <vector>

#include "engine/frame/frmsg.h"

inline constexpr uint32_t UI_MSG_OBSERVE_GAMES_UPDATED = 0x1000010d;
inline constexpr uint32_t UI_MSG_OBSERVE_JOIN_FAILED = 0x1000010b;

inline constexpr int32_t OB_SELECT_CHILD_HEADER = 0;
inline constexpr int32_t OB_SELECT_CHILD_LIST = 1;
inline constexpr int32_t OB_SELECT_CHILD_EMPTY = 2;
inline constexpr int32_t OB_SELECT_CHILD_CLOSE = 3;
inline constexpr int32_t OB_SELECT_CHILD_OBSERVE = 4;
inline constexpr int32_t OB_SELECT_CHILD_AUTO = 5;
inline constexpr int32_t OB_AUTO_CHILD_CHECK = 0;
inline constexpr int32_t OB_AUTO_CHILD_TEXT = 1;

inline constexpr int32_t OB_SELECT_TIMER_REFRESH = 0;
// Nothing reports a refused observe request: the pending state ends on
// its own after the same span as a refresh.
inline constexpr int32_t OB_SELECT_TIMER_PENDING = 1;
inline constexpr float OB_SELECT_REFRESH_SECONDS = 15.0f;
inline constexpr int32_t OB_AUTO_COUNTDOWN_SECONDS = 15;
inline constexpr uint32_t OB_AUTO_MSG_RESTART = 70;
inline constexpr uint32_t OB_PREF_AUTO_OBSERVE = 26;
inline constexpr uint32_t OB_SELECT_FLAG_PENDING = 0x1;

struct ObAutoObserveState {
    std::vector<uint32_t> candidates;
    uint32_t lastGameKey = 0;
    std::vector<uint32_t> excluded;  // sorted
    std::vector<uint32_t> history;
    uint32_t historyCursor = 0;
};

// The process's rotation; it outlives the browser.
ObAutoObserveState *ObAutoObserveGet();
void ObAutoObserveUpdate(ObAutoObserveState *state, const std::vector<uint32_t> &keys);
void ObAutoObserveShuffle(std::vector<uint32_t> *keys);
uint32_t ObAutoObservePickNext(ObAutoObserveState *state);
void ObAutoObserveSetExcluded(ObAutoObserveState *state, std::vector<uint32_t> keys);

int32_t ObGameSelectProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t ObAutoObserveProc(const FrameMsgHdr *hdr, const void *msg, void *out);

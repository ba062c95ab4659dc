// The match introduction of multi-team games: one card per team on a
// circle around the screen's middle (game-view child 0), appearing one after
// another, each staying ten seconds; the ring goes with its last card.
#pragma once
#include <cstdint>
#include <vector>

#include "engine/frame/frmsg.h"

inline constexpr int32_t GM_MATCH_CHILD = 0;
inline constexpr int32_t GM_MATCH_CARD_NAME = 0;
inline constexpr int32_t GM_MATCH_CARD_TERRITORY = 1;
inline constexpr int32_t GM_MATCH_CARD_NUMBERS = 2;
inline constexpr int32_t GM_MATCH_CARD_CAPE = 3;
inline constexpr int32_t GM_MATCH_TIMER_SHOW = 0;
inline constexpr int32_t GM_MATCH_TIMER_HIDE = 1;
inline constexpr float GM_MATCH_FIRST_DELAY = 2.0f;
inline constexpr float GM_MATCH_DELAY_STEP = 0.2f;
inline constexpr float GM_MATCH_FADE_IN = 1.0f;
inline constexpr float GM_MATCH_SHOWN_SECONDS = 10.0f;
inline constexpr float GM_MATCH_FADE_OUT = 0.5f;
inline constexpr float GM_MATCH_CARD_WIDTH = 300, GM_MATCH_CARD_HEIGHT = 96;
inline constexpr uint32_t GM_MATCH_TEXT_NUMBERS = 531;
inline constexpr uint32_t GM_MATCH_TEXT_NUMBERS_16 = 61746;
inline constexpr uint32_t GM_MATCH_TEXT_NO_RANK = 537;
inline constexpr uint32_t GM_MATCH_TEXT_RANK = 4;
inline constexpr uint32_t GM_MATCH_NO_SECOND = 1000;

// Shows the ring when the current map is a game map of mission type 3, 12
// or 16 with at least two teams.
void GmMatchShow(FrameId view);

// Create param: pointer to the vector of team tokens.
int32_t GmMatchRingProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// Child code: the team token; create param: pointer to the delay (float).
int32_t GmMatchTeamProc(const FrameMsgHdr *hdr, const void *msg, void *out);

// The ring's circle for a number of cards.
float GmMatchRadius(uint32_t cards);
// Each card's delay, in creation order.
float GmMatchDelay(uint32_t index, uint32_t cards);
// The tokens in card order: by their party's first number, those without
// one last.
std::vector<uint32_t> GmMatchOrder(const std::vector<uint32_t> &tokens);

/*
 * Builds the team cards that introduce a multi-team mission and takes them away again. GmMatchShow
 * checks map, mission type and team count, then creates a ring frame that sorts the team tokens,
 * drops those without a usable party and creates a card for each remaining one. A card fills
 * itself from its party and then lives by two chained timers, the second ending in a fade that
 * destroys it; the ring destroys itself along with its last card. The token vector and the delays
 * travel as pointers to locals, so they must be read while the frame is being created.
 */
#include "ui/game/missions/gmmatch.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "base/rtl/rtllog.h"
#include "const/constmission.h"
#include "const/programmer/constcolor.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frrect.h"
#include "engine/text/textapi.h"
#include "mission/cli/mscliapi.h"
#include "mission/msnteam.h"
#include "ui/controls/uictlbtn.h"
#include "ui/controls/uictlinstance.h"
#include "ui/controls/uictltip.h"
#include "ui/game/agents/gmdoll.h"
#include "ui/uidefs.h"

namespace {

constexpr uint32_t RING_STYLES = 0xA0;
constexpr uint32_t CARD_STYLES = 0x100;
constexpr uint32_t NAME_STYLES = 0x100, TERRITORY_STYLES = 0x80100, NUMBERS_STYLES = 0x100;
constexpr uint32_t CAPE_STYLES = 0xf100;
constexpr int32_t NAME_TEXT_STYLE = 8, TERRITORY_TEXT_STYLE = 7, NUMBERS_TEXT_STYLE = 0;
constexpr uint32_t CAPE_PART_MASK = 0xFFFFFF7F;
constexpr uint32_t CAPE_VIEW = 1;
// TEXT_X is CAPE_SIDE plus TEXT_GAP, and GmMatchTeam::OnLayout takes the same two off the card
// width, so the three values have to change together.
constexpr float CAPE_SIDE = 96, TEXT_X = 100, TEXT_GAP = 4;
// Sort key for parties whose first number is 0; as the largest uint32_t it puts them last.
constexpr uint32_t NO_KEY = 0xFFFFFFFF;
constexpr float FULL_TURN = 6.2831855f;
constexpr uint32_t MATCH_TYPES[] = {3, 12, 16};
constexpr uint32_t MISSION_TYPE_NUMBERS_16 = 16;

const void *Arg(uint32_t value) {
    return reinterpret_cast<const void *>(uintptr_t(value));
}
// Copies the bits so that a float can travel through Arg in a pointer-sized message argument;
// converting the value instead would cut 0.5 down to 0.
uint32_t FloatBits(float f) {
    uint32_t v;
    memcpy(&v, &f, 4);
    return v;
}

// The party behind a token, and whether it can have a card: its colour
// comes from the server and id 0 has none.
bool CardParty(uint32_t token, uint32_t *party) {
    *party = MissionCliPartyFind(token, 0);
    if (!*party) {
        LogMsgA(2, "Match: team token %u has no party; no card", token);
        return false;
    }
    if (!MissionCliPartyGetTeamColor(*party)) {
        LogMsgA(2, "Match: party %u of team token %u has no team colour; no card", *party, token);
        return false;
    }
    return true;
}

class GmMatchRing : public CUiCtlInstance {
public:
    // Works in two passes, because a card's delay depends on how many cards there will be: the
    // usable tokens are gathered first, then the frames are created.
    void OnCreate(const void *msg) override {
        const FrameId id = ThisFrame();
        FrameSetMouseFlags(id, 0, ~0u);
        const auto *tokens = reinterpret_cast<const std::vector<uint32_t> *>(*static_cast<const uintptr_t *>(msg));
        std::vector<uint32_t> cards;
        if (tokens) {
            for (uint32_t token : GmMatchOrder(*tokens)) {
                uint32_t party;
                if (CardParty(token, &party))
                    cards.push_back(token);
            }
        }
        const auto count = uint32_t(cards.size());
        for (uint32_t i = 0; i < count; ++i) {
            // The card reads this local through its address in its own OnCreate. With five cards
            // the last one gets 2.0 + 0.2 * 4 = 2.8 seconds.
            const float delay = GmMatchDelay(i, count);
            FrameCreate(id, CARD_STYLES, int32_t(cards[i]), GmMatchTeamProc, reinterpret_cast<uintptr_t>(&delay),
                        nullptr);
        }
        // Leaving here also keeps a count of 0 out of the division below.
        if (!FrameGetRelation(id, FRAME_RELATION_FIRST_CHILD, 0)) {
            LogMsgA(2, "Match: no team to show");
            FrameFade(id, 0, 0, 0, FRAME_FADE_DESTROY);
            return;
        }
        m_step = FULL_TURN / float(count);
        m_radius = GmMatchRadius(count);
    }
    // The card that reports its end still counts as a child here, so first and last being the same
    // frame means that no other card is left.
    void OnNotify(const FrameMsgNotify *n) override {
        if (n->notifyCode != FRAME_NOTIFY_DESTROYING)
            return;
        const FrameId id = ThisFrame();
        const FrameId first = FrameGetRelation(id, FRAME_RELATION_FIRST_CHILD, 0);
        if (first == FrameGetRelation(id, FRAME_RELATION_LAST_CHILD, 0))
            FrameFade(id, 0, 0, 0, FRAME_FADE_DESTROY);
    }
    void OnLayout(const FrameMsgSize *size) override {
        const FrameId id = ThisFrame();
        const float cx = size->width / 2, cy = size->height / 2;
        // Angle 0 points straight up, as y grows upwards, and larger angles go clockwise. Four
        // cards therefore sit above, right of, below and left of the middle, in the order in which
        // the children are walked.
        float a = 0;
        for (FrameId card = FrameGetRelation(id, FRAME_RELATION_FIRST_CHILD, 0); card;
             card = FrameGetRelation(id, FRAME_RELATION_NEXT_CHILD, card)) {
            const FrameSize s = FrameGetPreferredSize(card, size->width, size->height);
            const float x = cx + m_radius * std::sin(a), y = cy + m_radius * std::cos(a);
            FrameSetRect(card, {x - s.w / 2, y - s.h / 2}, s);
            a += m_step;
        }
    }

private:
    float m_step = 0;
    float m_radius = 0;
};

FrameId MakeText(FrameId card, int32_t code, uint32_t styles, int32_t textStyle) {
    const FrameId text = FrameCreate(card, styles, code, CtlTextProc, 0, nullptr);
    if (text)
        FrameSetTextStyle(text, textStyle);
    return text;
}

class GmMatchTeam : public CUiCtlInstance {
public:
    // The party is looked up again from the child code. If that fails the card stays empty, but
    // its timers still run, so it removes itself like the others.
    void OnCreate(const void *msg) override {
        const FrameId id = ThisFrame();
        FrameSetMouseFlags(id, 0, ~0u);
        const auto *delay = reinterpret_cast<const float *>(*static_cast<const uintptr_t *>(msg));
        uint32_t party = 0;
        if (CardParty(uint32_t(FrameGetChildCode(id)), &party))
            Fill(party);
        FrameSetOpacity(id, 0);
        FrameRegisterMsg(id, FRAME_MSG_TICK);
        // A negative delay counts as 0, and a missing one as the first delay.
        FrameSetTimer(id, GM_MATCH_TIMER_SHOW, delay ? std::max(*delay, 0.0f) : GM_MATCH_FIRST_DELAY);
    }
    // The doll takes its opacity by message, so the card's fade is passed on at each tick; without
    // this the cape would stay at the 0 that Fill gave it.
    void OnTick(const FrameMsgTick *) override {
        if (const FrameId cape = FrameGetChild(ThisFrame(), GM_MATCH_CARD_CAPE))
            FrameSendMsg(cape, DOLL_MSG_SET_OPACITY, Arg(FloatBits(FrameGetOpacity(ThisFrame()))), nullptr);
    }
    void OnMeasure(const FrameMsgMeasure *m) override {
        m->size[0] = GM_MATCH_CARD_WIDTH;
        m->size[1] = GM_MATCH_CARD_HEIGHT;
    }
    // Stacks the texts downwards from the top edge, skipping missing ones. A name 20 high and a
    // territory 16 high start at y = 96 - 20 = 76 and y = 76 - 4 - 16 = 56.
    void OnLayout(const FrameMsgSize *size) override {
        const FrameId id = ThisFrame();
        const float width = size->width - CAPE_SIDE - TEXT_GAP;
        float top = GM_MATCH_CARD_HEIGHT;
        for (int32_t code : {GM_MATCH_CARD_NAME, GM_MATCH_CARD_TERRITORY, GM_MATCH_CARD_NUMBERS}) {
            const FrameId text = FrameGetChild(id, code);
            if (!text)
                continue;
            FrameSize s = FrameGetPreferredSize(text, width, GM_MATCH_CARD_HEIGHT);
            // A long name gets at most two lines' height, which limits how far it pushes the other
            // texts down.
            if (code == GM_MATCH_CARD_NAME)
                s.h = std::min(s.h, 2 * FrameGetFontHeight(text));
            else
                top -= TEXT_GAP;
            FrameSetRect(text, {TEXT_X, top - s.h}, s);
            top -= s.h;
        }
        if (const FrameId cape = FrameGetChild(id, GM_MATCH_CARD_CAPE))
            FrameSetRect(cape, {0, 0}, {CAPE_SIDE, CAPE_SIDE});
    }
    void OnTimer(const FrameMsgTimer *timer) override {
        const FrameId id = ThisFrame();
        if (timer->code == GM_MATCH_TIMER_SHOW) {
            FrameFade(id, 0, 1, GM_MATCH_FADE_IN, 0);
            // Counted from the start of the fade-in, so the ten seconds include it: a card shown
            // at 2.0 begins to fade out at 12.0 and is gone at 12.5.
            FrameSetTimer(id, GM_MATCH_TIMER_HIDE, GM_MATCH_SHOWN_SECONDS);
        } else if (timer->code == GM_MATCH_TIMER_HIDE) {
            FrameFade(id, 1, 0, GM_MATCH_FADE_OUT, FRAME_FADE_DESTROY);
        }
    }

private:
    // Expects a party that has passed CardParty, so the colour id used for the cape is not 0.
    void Fill(uint32_t party) {
        const FrameId id = ThisFrame();
        if (const FrameId name = MakeText(id, GM_MATCH_CARD_NAME, NAME_STYLES, NAME_TEXT_STYLE)) {
            const char16_t *text = MissionCliPartyGetName(party);
            CtlTextSetText(name, text ? text : u"");
        }
        if (const FrameId territory = MakeText(id, GM_MATCH_CARD_TERRITORY, TERRITORY_STYLES, TERRITORY_TEXT_STYLE))
            CtlTextSetCodedText(territory,
                                TextEncodeId(UiTerritoryGetTextId(int32_t(MissionCliPartyGetTeamValue(party)))));
        if (const FrameId numbers = MakeText(id, GM_MATCH_CARD_NUMBERS, NUMBERS_STYLES, NUMBERS_TEXT_STYLE)) {
            const uint32_t a = MissionCliPartyGetValueA(party), b = MissionCliPartyGetValueB(party);
            // The first number is nested as a coded text of its own, so that a different text can
            // take its place when it is 0. A second number of 0 is shown as 1000.
            const char16_t *rank = a ? TextEncode(GM_MATCH_TEXT_RANK, TEXT_PARAM_NUM1, a, TEXT_PARAM_NONE)
                                     : TextEncodeId(GM_MATCH_TEXT_NO_RANK);
            const bool type16 = MissionCliGetMissionType() == MISSION_TYPE_NUMBERS_16;
            const uint32_t line = type16 ? GM_MATCH_TEXT_NUMBERS_16 : GM_MATCH_TEXT_NUMBERS;
            CtlTextSetCodedText(numbers, TextEncode(line, TEXT_PARAM_CODED1, rank, TEXT_PARAM_NUM1,
                                                    b ? b : GM_MATCH_NO_SECOND, TEXT_PARAM_NONE));
        }
        const FrameId cape = FrameCreate(id, CAPE_STYLES, GM_MATCH_CARD_CAPE, GmDollProc, 0, nullptr);
        if (!cape)
            return;
        FramePushClass(cape, UiCtlPanelProc, 0);
        FrameSetMouseFlags(cape, 0, ~0u);
        const uint32_t colorId = MissionCliPartyGetTeamColor(party);
        const GmDollBackgroundColor background{ConstColorGetTeamColor(colorId), 1};
        const GmDollCamera camera{CAPE_VIEW, 1};
        FrameSendMsg(cape, DOLL_MSG_SET_PART_MASK, Arg(CAPE_PART_MASK), nullptr);
        FrameSendMsg(cape, DOLL_MSG_SET_BACKGROUND_COLOR, &background, nullptr);
        FrameSendMsg(cape, DOLL_MSG_SET_EMBLEM, MissionCliPartyGetGuildData(party), nullptr);
        FrameSendMsg(cape, DOLL_MSG_SET_TEAM_COLOR, Arg(colorId), nullptr);
        FrameSendMsg(cape, DOLL_MSG_SET_CAMERA, &camera, nullptr);
        // Matches the card's own starting opacity, so the cape does not show ahead of the fade-in.
        FrameSendMsg(cape, DOLL_MSG_SET_OPACITY, Arg(FloatBits(0)), nullptr);
    }
};

}  // namespace

// From five cards on the circle stays the same size, however many there are.
float GmMatchRadius(uint32_t cards) {
    return cards <= 2 ? 100.0f : cards <= 4 ? 200.0f : 240.0f;
}

// Up to two cards appear together, whatever their index; from three on each waits 0.2 seconds
// longer than the one before.
float GmMatchDelay(uint32_t index, uint32_t cards) {
    return cards > 2 ? GM_MATCH_FIRST_DELAY + GM_MATCH_DELAY_STEP * float(index) : GM_MATCH_FIRST_DELAY;
}

std::vector<uint32_t> GmMatchOrder(const std::vector<uint32_t> &tokens) {
    std::vector<std::pair<uint32_t, uint32_t>> keyed;
    for (uint32_t token : tokens) {
        const uint32_t a = MissionCliPartyGetValueA(MissionCliPartyFind(token, 0));
        keyed.push_back({a ? a : NO_KEY, token});
    }
    // Only the keys are compared and the sort is stable, so teams with equal numbers keep the
    // order of the token list. First numbers 0, 9 and 3 for tokens 1, 2 and 3 give the order 3, 2,
    // 1.
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto &l, const auto &r) { return l.first < r.first; });
    std::vector<uint32_t> out;
    for (const auto &k : keyed)
        out.push_back(k.second);
    return out;
}

void GmMatchShow(FrameId view) {
    if (MissionCliGetMap() != MISSION_MAP_GAME || MissionCliGetMissionId() >= MISSIONS)
        return;
    const uint32_t type = MissionCliGetMissionType();
    if (std::find(std::begin(MATCH_TYPES), std::end(MATCH_TYPES), type) == std::end(MATCH_TYPES))
        return;
    std::vector<uint32_t> tokens;
    MissionCliGetTeamTokens(&tokens);
    // This counts tokens, not cards: the ring may still drop some of them and show a single card,
    // or close itself with none.
    if (tokens.size() < 2)
        return;
    FrameCreate(view, RING_STYLES, GM_MATCH_CHILD, GmMatchRingProc, reinterpret_cast<uintptr_t>(&tokens), nullptr);
}

int32_t GmMatchRingProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return UiCtlInstanceProc<GmMatchRing>(hdr, msg, out);
}

int32_t GmMatchTeamProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    // Answered ahead of the instance proc, so that cards build on the tip class; the ring proc
    // names no such base.
    if (hdr->msgId == FRAME_MSG_GET_BASE_CLASS) {
        *static_cast<const FrameMsgGetBaseClass *>(msg)->baseProc = UiCtlTipProc;
        return 0;
    }
    return UiCtlInstanceProc<GmMatchTeam>(hdr, msg, out);
}

/*
 * Shows mission status on the HUD: a score list and up to three boxes with a message, a clock and
 * buttons. The container holds one HUD frame, which turns party, tournament and clock messages
 * into boxes. For each of them it makes a new box and sends it a GmMissionStatusMsg, which the box
 * unpacks into the StatusItem kept in its frame param. From then on the box runs its own timer and
 * broadcasts or handles its button clicks. After a box is added or removed, UpdateScores must run,
 * since it decides whether the scores show and has the HUD measured again.
 */
#include "ui/game/missions/gmmissionstatus.h"

#include <algorithm>
#include <cmath>

#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmath.h"
#include "char/cli/charcliplayer.h"
#include "const/programmer/consttime.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frrect.h"
#include "engine/text/textapi.h"
#include "mission/cli/mscliapi.h"
#include "mission/cli/mscliclock.h"
#include "mission/cli/msclitourn.h"
#include "party/cli/pycliguide.h"
#include "party/cli/pycliparty.h"
#include "ui/controls/uictlbtn.h"
#include "ui/controls/uictltip.h"
#include "ui/game/score/scorebox.h"

namespace {

using P = FrameMarginsParams;

constexpr uint32_t HUD_CHILD_STYLES = 0x300;
constexpr uint32_t BUTTON_STYLES = 0x20300;
constexpr uint32_t CLOCK_TEXT_STYLES = 0x80300;
constexpr uint32_t MESSAGE_TEXT_STYLES = 0x4300;
constexpr int32_t TEXT_STYLE = 8;
constexpr uint32_t TEXT_LAYOUT = 8;
constexpr uint32_t TEXT_BUTTON_0 = 1210;
constexpr uint32_t TEXT_BUTTON_1 = 24;
constexpr uint32_t TEXT_BUTTON_2 = 63139;
constexpr uint32_t TEXT_NO_NAME = 3;
constexpr uint32_t TEXT_PARTY_WAIT = 59834;
constexpr uint32_t TEXT_LITERAL = 8;  // "%str1%"
// Each child goes to the top centre of the space left and uses up its height, so successive
// children stack downwards.
constexpr uint32_t PLACE = P::TOP | P::CENTER | P::CONSUME_V;
constexpr float MESSAGE_MAX_WIDTH = 300;
constexpr float BUTTON_MIN_WIDTH = 100;
constexpr float ITEM_GAP = 4;
constexpr float BOX_GAP = 10;
// Half of BOX_GAP, kept free on either side of the centre line, so that two boxes beside it stand
// a full gap apart.
constexpr float HALF_GAP = 5;
constexpr uint32_t MISSION_TYPE_NO_CANCEL = 4;

// The order counts: HudLayout stacks the boxes from the top in this order, or fills each side
// outwards from the centre line in it. Band has room for exactly these three.
constexpr int32_t BOXES[] = {GM_MISSION_STATUS_CHILD_PARTY_WAIT, GM_MISSION_STATUS_CHILD_CLOCK,
                             GM_MISSION_STATUS_CHILD_REDIRECT};

// State of one box, allocated when its frame is created and deleted when that is destroyed.
struct StatusItem {
    FrameId frame = 0;
    // Handle of the skin pushed by SetSkin, needed to pop it again; 0 while there is none.
    uint32_t skinClass = 0;
    // Value from the sender that goes out again with the broadcasts of buttons 0 and 2; for a
    // tournament notice it is the tournament id.
    uint32_t extra = 0;
    uint32_t flags = 0;
    // Tells which of the two skins skinClass stands for, so that SetSkin changes it only when
    // needed.
    uint32_t framed = 0;
    uint32_t timerType = TIMER_TYPE_NONE;
    double m_timeSec = 0;  // seconds shown
};

// Gives null when there is no param slot or the slot is still 0, so callers have to check before
// using the record.
StatusItem *Item(const FrameMsgHdr *hdr) {
    return hdr->param ? reinterpret_cast<StatusItem *>(*hdr->param) : nullptr;
}

bool HasText(const char16_t *text) {
    return text && text[0];
}

void DestroyChild(FrameId parent, int32_t code) {
    if (const FrameId child = FrameGetChild(parent, code))
        FrameDestroy(child);
}

// ------------------------------------------------------------- status box
void RebuildButtons(StatusItem *item) {
    const FrameId id = item->frame;
    for (int32_t code : {GM_MISSION_STATUS_ITEM_BUTTON_0, GM_MISSION_STATUS_ITEM_BUTTON_1,
                         GM_MISSION_STATUS_ITEM_BUTTON_2})
        DestroyChild(id, code);
    if (item->flags & GM_MISSION_STATUS_BUTTON_2) {
        uint32_t disabled = 0;
        // Whoever knows the state may set disabled during the broadcast; if nobody answers it
        // stays 0 and the button starts enabled.
        FrameBroadcastMsg(GM_MISSION_STATUS_MSG_BUTTON_2_ASK, nullptr, &disabled);
        FrameCreate(id, BUTTON_STYLES | (disabled ? FRAME_STYLE_DISABLED : 0), GM_MISSION_STATUS_ITEM_BUTTON_2,
                    UiCtlBtnProc, reinterpret_cast<uintptr_t>(TextEncodeId(TEXT_BUTTON_2)), nullptr);
    }
    if (item->flags & GM_MISSION_STATUS_BUTTON_0) {
        const FrameId button = FrameCreate(id, BUTTON_STYLES, GM_MISSION_STATUS_ITEM_BUTTON_0, UiCtlBtnProc,
                                           reinterpret_cast<uintptr_t>(TextEncodeId(TEXT_BUTTON_0)), nullptr);
        // A new button does not flash by itself, so the state is restored from the flag. When the
        // flag is off, the rebuild is also what ends the flashing.
        if (button && (item->flags & GM_MISSION_STATUS_BLINK)) {
            const float period = GM_MISSION_STATUS_FLASH_PERIOD;
            FrameSendMsg(button, CTLBTN_MSG_FLASH, &period, nullptr);
        }
    }
    if (item->flags & GM_MISSION_STATUS_BUTTON_1)
        FrameCreate(id, BUTTON_STYLES, GM_MISSION_STATUS_ITEM_BUTTON_1, UiCtlBtnProc,
                    reinterpret_cast<uintptr_t>(TextEncodeId(TEXT_BUTTON_1)), nullptr);
    FrameInvalidateSize(id);
}

FrameId MakeText(FrameId box, int32_t code, uint32_t styles) {
    const FrameId text = FrameCreate(box, styles, code, CtlTextProc, 0, nullptr);
    if (text) {
        FrameSetTextStyle(text, TEXT_STYLE);
        FrameSendMsg(text, CTLTEXT_MSG_SET_FONT_FLAGS, FrameMsgFromValue(TEXT_LAYOUT), nullptr);
    }
    return text;
}

// Moves the clock on by elapsed seconds and updates what depends on it. The text is sent only when
// the rounded second changes or force is set: going from 9.8 to 9.6 sends nothing. SetItem uses
// force with 0 elapsed to fill a clock that has just been made.
void GmMissionStatusItemTick(StatusItem *item, bool force, float elapsed) {
    double time = item->m_timeSec;
    switch (item->timerType) {
    case TIMER_TYPE_COUNTDOWN:
        // Stops at 0, so the rounding to unsigned below never gets a negative time.
        time = std::max(0.0, time - elapsed);
        break;
    case TIMER_TYPE_COUNT_UP:
        time += elapsed;
        break;
    case TIMER_TYPE_MISSION_CLOCK: {
        uint32_t ms = 0;
        // The mission clock is read afresh each time and elapsed is ignored, so late ticks add no
        // drift; 61500 ms become 61.5 seconds. The starting 0 is what shows if the call leaves ms
        // alone.
        MissionCliClockGetTime(&ms);
        time = ms / 1000.0;
        break;
    }
    default:
        break;
    }
    const bool redraw = force || MathRoundUnsigned(float(time)) != MathRoundUnsigned(float(item->m_timeSec));
    item->m_timeSec = time;
    const FrameId id = item->frame;
    if (redraw) {
        const uint32_t seconds = MathRoundUnsigned(float(time));
        if (item->timerType == TIMER_TYPE_COUNTDOWN && (item->flags & GM_MISSION_STATUS_BUTTON_0)) {
            // Only crossing the limit rebuilds the buttons; doing so at every new second would
            // replace a button that the player may be pressing.
            const bool blink = seconds <= GM_MISSION_STATUS_BLINK_SECONDS;
            if (blink != ((item->flags & GM_MISSION_STATUS_BLINK) != 0)) {
                // The two states are known to differ here, so flipping the bit sets it to blink.
                item->flags ^= GM_MISSION_STATUS_BLINK;
                RebuildButtons(item);
            }
        }
        if (const FrameId clock = FrameGetChild(id, GM_MISSION_STATUS_ITEM_CLOCK_TEXT))
            FrameSendMsg(clock, CTLTEXT_MSG_SET_CODED_TEXT, ConstTimeFormatDuration(seconds), nullptr);
    }
    // Set anew at each tick, also once a countdown stands at 0; it goes on until SetItem kills it
    // or the box is destroyed.
    FrameSetTimer(id, 0, GM_MISSION_STATUS_TICK_SECONDS);
}

// Gives the box the tip skin or the plain one according to its flags. The old skin is popped only
// if the kind changes, and skinClass is then cleared so that the next step pushes the other.
void SetSkin(StatusItem *item) {
    const FrameId id = item->frame;
    const bool framed = (item->flags & GM_MISSION_STATUS_FRAMED) != 0;
    if (item->skinClass && framed != (item->framed != 0)) {
        FramePopClass(id, item->skinClass);
        item->skinClass = 0;
    }
    if (!item->skinClass) {
        item->skinClass = FramePushClass(id, framed ? UiCtlTipProc : GmMissionStatusItemPlainProc, 0);
        item->framed = framed ? 1 : 0;
    }
    if (framed) {
        // Sent even when the box is not red, so that a colour left from an earlier status is reset
        // to 0.
        const uint32_t colour = (item->flags & GM_MISSION_STATUS_RED) ? GM_MISSION_STATUS_RED_COLOR : 0;
        FrameSendMsg(id, UI_CTL_TIP_MSG_SET_COLOR, &colour, nullptr);
    }
    FrameInvalidateLayout(id);
}

// Applies a whole new status to the box. The flags are stored first because SetSkin, the tick and
// RebuildButtons all read them; the blink bit is overwritten too and worked out again by the
// forced tick.
void SetItem(StatusItem *item, const GmMissionStatusMsg &status) {
    const FrameId id = item->frame;
    item->flags = status.flags;
    item->extra = status.extra;
    SetSkin(item);
    FrameKillTimer(id, 0);
    // A type above the last known one is logged and treated as no timer, so the box still shows
    // its message and buttons.
    item->timerType = status.timerType <= TIMER_TYPE_MISSION_CLOCK ? status.timerType : TIMER_TYPE_NONE;
    if (item->timerType != status.timerType)
        LogMsgA(2, "Mission status: timer type %u unknown", status.timerType);
    if (item->timerType == TIMER_TYPE_NONE) {
        DestroyChild(id, GM_MISSION_STATUS_ITEM_CLOCK_TEXT);
    } else {
        // Only a countdown starts from the seconds sent. Counting up starts at 0, and for the
        // mission clock the forced tick below replaces the 0 at once.
        item->m_timeSec = item->timerType == TIMER_TYPE_COUNTDOWN ? status.clockSeconds : 0;
        if (!FrameGetChild(id, GM_MISSION_STATUS_ITEM_CLOCK_TEXT))
            MakeText(id, GM_MISSION_STATUS_ITEM_CLOCK_TEXT, CLOCK_TEXT_STYLES);
        // Fills the text straight away and starts the timer, which would otherwise leave the clock
        // empty until the first tick.
        GmMissionStatusItemTick(item, true, 0);
    }
    if (HasText(status.text)) {
        FrameId text = FrameGetChild(id, GM_MISSION_STATUS_ITEM_MESSAGE);
        if (!text)
            text = MakeText(id, GM_MISSION_STATUS_ITEM_MESSAGE, MESSAGE_TEXT_STYLES);
        FrameSendMsg(text, CTLTEXT_MSG_SET_CODED_TEXT, status.text, nullptr);
    } else {
        DestroyChild(id, GM_MISSION_STATUS_ITEM_MESSAGE);
    }
    // Comes after the tick, which may have set the blink bit, so a countdown that starts within
    // the limit gets a flashing button from the outset.
    RebuildButtons(item);
}

// The box's children in layout order, with how each is sized.
struct ItemPart {
    int32_t code;
    uint32_t inputMask;
    float width;
    float gapAfter;
};
// A message is at most 300 wide and a button at least 100. Only the message and the clock have a
// gap below them, so buttons follow each other directly.
constexpr ItemPart ITEM_PARTS[] = {
    {GM_MISSION_STATUS_ITEM_MESSAGE, P::INPUT_MAX_WIDTH, MESSAGE_MAX_WIDTH, ITEM_GAP},
    {GM_MISSION_STATUS_ITEM_CLOCK_TEXT, 0, 0, ITEM_GAP},
    {GM_MISSION_STATUS_ITEM_BUTTON_2, P::INPUT_MIN_WIDTH, BUTTON_MIN_WIDTH, 0},
    {GM_MISSION_STATUS_ITEM_BUTTON_0, P::INPUT_MIN_WIDTH, BUTTON_MIN_WIDTH, 0},
    {GM_MISSION_STATUS_ITEM_BUTTON_1, P::INPUT_MIN_WIDTH, BUTTON_MIN_WIDTH, 0},
};

// m is the space still free: each placed child takes its height off the top, and the gap after it
// goes as well. Missing or hidden children use neither.
void ItemLayout(FrameId id, const FrameMsgSize *size) {
    FrameRect m{0, 0, std::max(size->width, 0.0f), std::max(size->height, 0.0f)};
    for (const ItemPart &part : ITEM_PARTS) {
        const FrameId child = FrameGetChild(id, part.code);
        if (!child || !FrameIsShown(child))
            continue;
        P params{};
        params.inputMask = part.inputMask;
        params.width = part.width;
        FrameMarginsPlace(child, PLACE, &m, &params);
        if (part.gapAfter > 0)
            FrameMarginsShrink(part.gapAfter, P::TOP, &m);
    }
}

// Has to go through the same parts with the same parameters and gaps as ItemLayout, or the box
// would get a size that its children do not fit. A gap counts whenever its part is there, even if
// nothing follows it.
void ItemMeasure(FrameId id, const FrameMsgMeasure *measure) {
    FrameRect m{0, 0, measure->maxWidth, measure->maxHeight};
    FrameSize occupied{0, 0};
    for (const ItemPart &part : ITEM_PARTS) {
        const FrameId child = FrameGetChild(id, part.code);
        if (!child || !FrameIsShown(child))
            continue;
        P params{};
        params.inputMask = part.inputMask;
        params.width = part.width;
        FrameMarginsMeasure(child, PLACE, &m, &occupied, &params);
        if (part.gapAfter > 0)
            FrameMarginsReserve(part.gapAfter, P::TOP | P::CONSUME_V, &m, &occupied);
    }
    measure->size[0] = occupied.w;
    measure->size[1] = occupied.h;
}

// -------------------------------------------------------------------- HUD
void UpdateScores(FrameId hud) {
    if (const FrameId scores = FrameGetChild(hud, GM_MISSION_STATUS_CHILD_SCORES)) {
        const bool shown = !FrameGetChild(hud, GM_MISSION_STATUS_CHILD_PARTY_WAIT) &&
                           !FrameGetChild(hud, GM_MISSION_STATUS_CHILD_REDIRECT);
        FrameShow(scores, shown ? 1 : 0);
    }
    FrameInvalidateSize(hud);
}

// Replaces an existing box instead of reusing it, so a repeated notice starts with a fresh clock
// and no leftover flags. Returns 0 if the frame cannot be created. The scores are updated here for
// the removal, and callers do it again once the new box is filled.
FrameId MakeBox(FrameId hud, int32_t code) {
    DestroyChild(hud, code);
    UpdateScores(hud);
    static const char16_t *const NAMES[] = {nullptr, u"partyWait", u"redirectFrame", u"gameClock"};
    // Code 0 and codes beyond the table get no frame name.
    return FrameCreate(hud, HUD_CHILD_STYLES, code, GmMissionStatusItemProc, 0,
                       code > 0 && code < 4 ? NAMES[code] : nullptr);
}

// The score boxes' preferred size while shown; (0, 0) otherwise.
FrameSize ScoreSize(FrameId hud, float w, float h, bool *shown) {
    const FrameId scores = FrameGetChild(hud, GM_MISSION_STATUS_CHILD_SCORES);
    *shown = scores && FrameIsShown(scores);
    // The size is asked for whether or not the list is visible; only the shown flag says if it
    // will be placed. Without a list the size is (0, 0), which HudLayout and HudMeasure treat as
    // the column case.
    return scores ? FrameGetPreferredSize(scores, w, h) : FrameSize{0, 0};
}

// The boxes present, in the order of BOXES; only the first count entries are filled.
struct Band {
    FrameId boxes[3];
    FrameSize sizes[3];
    uint32_t count;
};

Band CollectBoxes(FrameId hud, float w, float h) {
    Band band{};
    for (int32_t code : BOXES)
        if (const FrameId box = FrameGetChild(hud, code)) {
            band.boxes[band.count] = box;
            band.sizes[band.count] = FrameGetPreferredSize(box, w, h);
            ++band.count;
        }
    if (band.count == 3)
        LogMsgA(2, "Mission status: all three status boxes at once");
    return band;
}

// The shape of the score list picks the arrangement: if it is at least as high as wide, the boxes
// form a column at the top centre, otherwise a row along the top edge. bandHeight is the room they
// take, and the scores go below it. As y grows upwards, positions are measured down from h.
void HudLayout(FrameId hud, const FrameMsgSize *size) {
    const float w = std::max(size->width, 0.0f);
    const float h = std::max(size->height, 0.0f);
    bool scoresShown = false;
    const FrameSize score = ScoreSize(hud, w, h, &scoresShown);
    const Band band = CollectBoxes(hud, w, h);
    float bandHeight = 0;
    if (score.h >= score.w) {
        FrameRect m{0, 0, w, h};
        for (uint32_t i = 0; i < band.count; ++i) {
            FrameMarginsPlaceSized(band.boxes[i], PLACE, &m, band.sizes[i].w, band.sizes[i].h);
            FrameMarginsShrink(BOX_GAP, P::TOP, &m);
        }
        // Includes the gap after each box, the last one too: boxes 40 and 30 high leave m.y1 at h
        // - 90, so the scores start 90 below the top.
        bandHeight = h - m.y1;
    } else if (band.count) {
        const float centre = w / 2;
        float tallest = 0;
        const auto place = [&](uint32_t i, float x) {
            FrameSetRect(band.boxes[i], {x, h - band.sizes[i].h}, band.sizes[i]);
            tallest = std::max(tallest, band.sizes[i].h);
        };
        if (band.count == 1) {
            // A single box has no partner to make room for and is centred itself, whichever it is.
            place(0, centre - band.sizes[0].w / 2);
        } else {
            // Box 1 left of the centre line, box 3 right of it; box 2 takes
            // the side left free, or the far right when all three are up.
            float left = centre - HALF_GAP;
            // With w = 1024 the centre is 512: a party wait box 200 wide goes to x = 507 - 200 =
            // 307 and a clock 120 wide to x = 517. A redirect box as the third would follow at 517
            // + 120 + 10 = 647.
            float right = centre + HALF_GAP;
            for (uint32_t i = 0; i < band.count; ++i) {
                const int32_t code = FrameGetChildCode(band.boxes[i]);
                // The clock never matches, so it is on the right whenever there is a second box.
                // The redirect box goes left only when it shares the row with the clock.
                const bool leftSide = code == GM_MISSION_STATUS_CHILD_PARTY_WAIT ||
                                      (code == GM_MISSION_STATUS_CHILD_REDIRECT && band.count == 2 &&
                                       !FrameGetChild(hud, GM_MISSION_STATUS_CHILD_PARTY_WAIT));
                if (leftSide) {
                    left -= band.sizes[i].w;
                    place(i, left);
                    left -= BOX_GAP;
                } else {
                    place(i, right);
                    right += band.sizes[i].w + BOX_GAP;
                }
            }
        }
        bandHeight = tallest + BOX_GAP;
    }
    if (scoresShown)
        FrameSetRect(FrameGetChild(hud, GM_MISSION_STATUS_CHILD_SCORES), {(w - score.w) / 2, h - bandHeight - score.h},
                     score);
}

// Uses the same test on the score list as HudLayout: in a column the heights add up and the widest
// box counts, in a row the reverse.
void HudMeasure(FrameId hud, const FrameMsgMeasure *measure) {
    bool scoresShown = false;
    const FrameSize score = ScoreSize(hud, measure->maxWidth, measure->maxHeight, &scoresShown);
    const Band band = CollectBoxes(hud, measure->maxWidth, measure->maxHeight);
    float width = 0;
    float height = 0;
    // There is one gap fewer than boxes, so three boxes give 20. The check for 0 is needed because
    // count is unsigned and count - 1 would wrap round.
    const float gaps = band.count ? BOX_GAP * float(band.count - 1) : 0;
    for (uint32_t i = 0; i < band.count; ++i) {
        if (score.h >= score.w) {
            width = std::max(width, band.sizes[i].w);
            height += band.sizes[i].h;
        } else {
            width += band.sizes[i].w;
            height = std::max(height, band.sizes[i].h);
        }
    }
    // The gaps belong to the direction in which the boxes follow each other.
    if (score.h >= score.w)
        height += gaps;
    else
        width += gaps;
    if (scoresShown) {
        width = std::max(width, score.w);
        height += score.h + BOX_GAP;
    }
    // The result is never narrower than the space offered; the height follows the same rule, cut
    // to a whole number.
    measure->size[0] = std::max(width, measure->maxWidth);
    measure->size[1] = std::trunc(std::max(height, measure->maxHeight));
}

// The words are the text pointer, whether to offer button 1, and the seconds. Null or empty text
// takes the box away; 0 seconds show the message without a clock.
void OnPartyNotice(FrameId hud, const uintptr_t *words) {
    const auto *text = reinterpret_cast<const char16_t *>(words[0]);
    if (!HasText(text)) {
        DestroyChild(hud, GM_MISSION_STATUS_CHILD_PARTY_WAIT);
        UpdateScores(hud);
        return;
    }
    const auto seconds = uint32_t(words[2]);
    GmMissionStatusShowItem(hud, GM_MISSION_STATUS_CHILD_PARTY_WAIT, text, seconds,
                            seconds ? TIMER_TYPE_COUNTDOWN : TIMER_TYPE_NONE,
                            words[1] ? GM_MISSION_STATUS_BUTTON_1 : 0, 0);
}

void OnTournamentNotice(FrameId hud, const MissionCliTournamentNotice *notice) {
    if (!HasText(notice->text)) {
        DestroyChild(hud, GM_MISSION_STATUS_CHILD_REDIRECT);
        UpdateScores(hud);
        return;
    }
    // Each bit of kind adds its own buttons, so they combine: kind 5 gives a red box with buttons
    // 0 and 2.
    uint32_t flags = 0;
    if (notice->kind & 0x1)
        flags |= GM_MISSION_STATUS_RED | GM_MISSION_STATUS_BUTTON_0;
    if (notice->kind & 0x2)
        flags |= GM_MISSION_STATUS_BUTTON_1;
    if (notice->kind & 0x4)
        flags |= GM_MISSION_STATUS_BUTTON_2;
    const uint32_t seconds = notice->remainingSeconds;
    GmMissionStatusShowItem(hud, GM_MISSION_STATUS_CHILD_REDIRECT, notice->text, seconds,
                            seconds ? TIMER_TYPE_COUNTDOWN : TIMER_TYPE_NONE, flags, notice->tournamentId);
}

// Sends the status itself instead of using GmMissionStatusShowItem, because that always adds the
// frame, while here flag0 decides on it.
void OnClock(FrameId hud, const MissionCliClockMsg *clock) {
    uint32_t flags = clock->flag0 ? GM_MISSION_STATUS_FRAMED : 0;
    // Button 1 cancels party travel, so it is offered only on an outpost map, to a player in a
    // party with the 0x80 flag, and not for mission type 4. The id is checked against the mission
    // count before the type is read.
    if (MissionCliGetMap() == MISSION_MAP_OUTPOST && MissionCliGetMissionId() < MISSIONS &&
        MissionCliGetMissionType() != MISSION_TYPE_NO_CANCEL && PartyCliGetPlayerPartyId() != 0 &&
        PartyCliHasFlag80())
        flags |= GM_MISSION_STATUS_BUTTON_1;
    const FrameId box = MakeBox(hud, GM_MISSION_STATUS_CHILD_CLOCK);
    if (!box)
        return;
    // With flag1 set the box has only its text and perhaps a button; otherwise its time comes from
    // the mission clock, so the seconds sent are 0.
    const GmMissionStatusMsg status{0, flags, clock->text,
                                    clock->flag1 ? TIMER_TYPE_NONE : TIMER_TYPE_MISSION_CLOCK, 0};
    FrameSendMsg(box, GM_MISSION_STATUS_ITEM_MSG_SET, &status, nullptr);
    UpdateScores(hud);
}

}  // namespace

// Makes the box anew and always frames it. The status is a local passed by address, so the box has
// to take what it needs during the send.
void GmMissionStatusShowItem(FrameId hud, int32_t code, const char16_t *text, uint32_t seconds, uint32_t timerType,
                             uint32_t flags, uint32_t extra) {
    const FrameId box = MakeBox(hud, code);
    if (!box)
        return;
    const GmMissionStatusMsg status{seconds, flags | GM_MISSION_STATUS_FRAMED, text, timerType, extra};
    FrameSendMsg(box, GM_MISSION_STATUS_ITEM_MSG_SET, &status, nullptr);
    UpdateScores(hud);
}

// Does nothing at all while the party has the 0x80 flag, so under that flag even show == false
// leaves an existing box in place.
void GmMissionStatusShowPartyWait(FrameId hud, bool show) {
    if (PartyCliHasFlag80())
        return;
    if (!show) {
        DestroyChild(hud, GM_MISSION_STATUS_CHILD_PARTY_WAIT);
        UpdateScores(hud);
        return;
    }
    const PartyPlayer *leaderMember = PartyCliPartyGetPlayer(0, 0);
    const char16_t *name = leaderMember ? CharCliPlayerGetName(leaderMember->playerId) : nullptr;
    if (!leaderMember)
        LogMsgA(2, "Mission status: the party has no leader to wait for");
    // The name is put into a literal text as a string parameter, which makes it a coded text that
    // can be nested in the waiting line. A missing leader or an empty name gives a fixed text
    // instead, so the box appears all the same.
    const char16_t *coded = HasText(name) ? TextEncode(TEXT_LITERAL, TEXT_PARAM_STR1, name, TEXT_PARAM_NONE)
                                          : TextEncodeId(TEXT_NO_NAME);
    GmMissionStatusShowItem(hud, GM_MISSION_STATUS_CHILD_PARTY_WAIT,
                            TextEncode(TEXT_PARTY_WAIT, TEXT_PARAM_CODED1, coded, TEXT_PARAM_NONE), 0,
                            TIMER_TYPE_NONE, 0, 0);
}

// Keeps the HUD at its own full size and hands the party wait message on to it unchanged, so
// senders need to know only the container.
int32_t GmMissionStatusContainerProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        FrameCreate(id, HUD_CHILD_STYLES, 0, GmMissionStatusProc, 0, nullptr);
        break;
    case FRAME_MSG_SIZE:
        if (const FrameId hud = FrameGetChild(id, 0)) {
            const auto *size = static_cast<const FrameMsgSize *>(msg);
            FrameSetRect(hud, {0, 0}, {std::max(size->width, 0.0f), std::max(size->height, 0.0f)});
        }
        break;
    case GM_MISSION_STATUS_MSG_PARTY_WAIT:
        if (const FrameId hud = FrameGetChild(id, 0))
            FrameSendMsg(hud, GM_MISSION_STATUS_MSG_PARTY_WAIT, msg, out);
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

int32_t GmMissionStatusProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        FrameCreate(id, HUD_CHILD_STYLES, GM_MISSION_STATUS_CHILD_SCORES, ScoreBoxListProc, 0, nullptr);
        // These messages come as broadcasts. The party wait message is not among them because the
        // container sends it directly.
        for (uint32_t m : {UI_MSG_PARTY_GUIDE, UI_MSG_PARTY_NOTICE, UI_MSG_PARTY_TRAVEL, UI_MSG_TOURNAMENT_NOTICE,
                           UI_MSG_MISSION_CLOCK_REMOVED, UI_MSG_MISSION_CLOCK})
            FrameRegisterMsg(id, m);
        break;
    case FRAME_MSG_SIZE:
        HudLayout(id, static_cast<const FrameMsgSize *>(msg));
        break;
    case FRAME_MSG_MEASURE:
        HudMeasure(id, static_cast<const FrameMsgMeasure *>(msg));
        return 1;
    case GM_MISSION_STATUS_MSG_PARTY_WAIT:
        // The value is carried in the message pointer itself here, while UI_MSG_PARTY_GUIDE below
        // points to it; hence the null check there.
        GmMissionStatusShowPartyWait(id, FrameMsgValue(msg) != 0);
        return 0;
    case UI_MSG_PARTY_GUIDE:
        if (msg)
            GmMissionStatusShowPartyWait(id, *static_cast<const uintptr_t *>(msg) != 0);
        return 0;
    case UI_MSG_PARTY_NOTICE:
        if (msg)
            OnPartyNotice(id, static_cast<const uintptr_t *>(msg));
        return 0;
    case UI_MSG_PARTY_TRAVEL:
        // A travel value of 0 removes the waiting box. If the party still has the 0x40 flag the
        // box is built again, which also brings the leader's name up to date.
        if (msg && *static_cast<const uintptr_t *>(msg) == 0) {
            DestroyChild(id, GM_MISSION_STATUS_CHILD_PARTY_WAIT);
            UpdateScores(id);
            if (PartyCliHasFlag40())
                GmMissionStatusShowPartyWait(id, true);
        }
        return 0;
    case UI_MSG_TOURNAMENT_NOTICE:
        if (msg)
            OnTournamentNotice(id, static_cast<const MissionCliTournamentNotice *>(msg));
        return 0;
    case UI_MSG_MISSION_CLOCK_REMOVED:
        DestroyChild(id, GM_MISSION_STATUS_CHILD_CLOCK);
        UpdateScores(id);
        return 0;
    case UI_MSG_MISSION_CLOCK:
        if (msg)
            OnClock(id, static_cast<const MissionCliClockMsg *>(msg));
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

int32_t GmMissionStatusItemProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    StatusItem *item = Item(hdr);
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        auto *record = new StatusItem;
        record->frame = id;
        *hdr->param = reinterpret_cast<uintptr_t>(record);
        FrameRegisterMsg(id, GM_MISSION_STATUS_MSG_BUTTON_2_STATE);
        FrameSetMouseFlags(id, 0, ~0u);
        break;
    }
    case FRAME_MSG_DESTROY:
        // Deleting null is harmless, and clearing the param makes Item return null for any message
        // that follows.
        delete item;
        *hdr->param = 0;
        break;
    case GM_MISSION_STATUS_ITEM_MSG_SET:
        if (item && msg)
            SetItem(item, *static_cast<const GmMissionStatusMsg *>(msg));
        return 0;
    case GM_MISSION_STATUS_MSG_BUTTON_2_STATE:
        // The value means disabled, as in the question that RebuildButtons asks: 0 enables the
        // button, anything else greys it.
        if (const FrameId button = FrameGetChild(id, GM_MISSION_STATUS_ITEM_BUTTON_2); button && msg)
            FrameEnable(button, *static_cast<const uint32_t *>(msg) == 0 ? 1 : 0);
        return 0;
    case FRAME_MSG_TIMER:
        if (item && static_cast<const FrameMsgTimer *>(msg)->code == 0)
            GmMissionStatusItemTick(item, false, static_cast<const FrameMsgTimer *>(msg)->elapsed);
        break;
    case FRAME_MSG_CHILD_NOTIFY: {
        const auto *n = static_cast<const FrameMsgNotify *>(msg);
        if (!item || n->notifyCode != CTLBTN_NOTIFY_CLICK)
            break;
        // Receivers get a pointer to this one word, which is a local and valid only during the
        // broadcast.
        const uint32_t extra[1] = {item->extra};
        if (n->childCode == GM_MISSION_STATUS_ITEM_BUTTON_0) {
            FrameBroadcastMsg(GM_MISSION_STATUS_MSG_BUTTON_0, extra, nullptr);
        } else if (n->childCode == GM_MISSION_STATUS_ITEM_BUTTON_1) {
            // Greyed at once so that a second click cannot cancel again; a box made or set anew
            // brings an enabled button.
            FrameEnable(n->childId, 0);
            // Cancelling needs a party of the player's own; without one the
            // button only greys.
            if (PartyCliContextGet()->m_partyClient)
                PartyCliTravelCancel();
            else
                LogMsgA(2, "Mission status: no party to cancel for");
        } else if (n->childCode == GM_MISSION_STATUS_ITEM_BUTTON_2) {
            FrameBroadcastMsg(GM_MISSION_STATUS_MSG_BUTTON_2, extra, nullptr);
        }
        break;
    }
    case FRAME_MSG_SIZE:
        ItemLayout(id, static_cast<const FrameMsgSize *>(msg));
        break;
    case FRAME_MSG_MEASURE:
        ItemMeasure(id, static_cast<const FrameMsgMeasure *>(msg));
        return 1;
    // Internal query behind the two getters at the end: it hands out the live record, which stays
    // owned by the box and must not be kept.
    case 0x7ffffffe:
        if (out)
            *static_cast<StatusItem **>(out) = item;
        return 1;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

// Skin for boxes without a frame: it only supplies the insets, so the content keeps clear of the
// edges although no tip border is used.
int32_t GmMissionStatusItemPlainProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == FRAME_MSG_GET_INSETS) {
        *static_cast<FrameRect *>(out) = {7, 9, 7, 9};
        return 1;
    }
    return FrameDefProc(hdr, msg, out);
}

// The class check makes sure that the query reaches a status box; any other frame, or 0, gives 0.
// The result includes the blink bit that the tick sets, not just the flags that were sent.
uint32_t GmMissionStatusItemGetFlags(FrameId box) {
    StatusItem *item = nullptr;
    if (box && FrameHasClass(box, GmMissionStatusItemProc))
        FrameSendMsg(box, 0x7ffffffe, nullptr, &item);
    return item ? item->flags : 0;
}

// Gives the exact time behind the clock text, which shows it rounded; 0 if the frame is not a
// status box.
double GmMissionStatusItemGetTime(FrameId box) {
    StatusItem *item = nullptr;
    if (box && FrameHasClass(box, GmMissionStatusItemProc))
        FrameSendMsg(box, 0x7ffffffe, nullptr, &item);
    return item ? item->m_timeSec : 0;
}

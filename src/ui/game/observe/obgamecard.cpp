/*
 * Shows the details of one observed game: team names and tabards, mission name and image, and
 * elapsed time. A show message carries a game key to SetGame, which looks the game up in the
 * client's observe table, fills the children made in OnCreate and starts a timer; key 0 hides them
 * and stops it. After that the card no longer reads the game's time from the table but runs on its
 * own minute count and millisecond base, which timer ticks move on through ObGameCardAdvance.
 */
#include <cstdint>

#include "base/rtl/rtllog.h"
#include "base/rtl/rtltime.h"
#include "const/constmission.h"
#include "const/programmer/constcolor.h"
#include "const/programmer/consttime.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frform.h"
#include "engine/text/textapi.h"
#include "ui/controls/uictlinstance.h"
#include "ui/game/observe/obgamelist.h"
#include "ui/uimissionimage.h"
#include "ui/uitabard.h"

namespace {

constexpr uint32_t NO_COLOR_TABARD = 7;
// SetGame shows and hides these as one group. A child added to DEFS but not here would stay
// invisible, because OnCreate makes them all with the hidden style.
constexpr int32_t CARD_CHILDREN[] = {OB_CARD_TEAM1,   OB_CARD_TEAM2,   OB_CARD_VERSUS, OB_CARD_MISSION,
                                     OB_CARD_TIME,    OB_CARD_TABARD1, OB_CARD_TABARD2, OB_CARD_IMAGE};

class CObGameCard : public CUiCtlInstance {
public:
    void OnCreate(const void *msg) override;
    void OnTimer(const FrameMsgTimer *msg) override;

    FrameId Child(int32_t code) const { return FrameGetChild(ThisFrame(), code); }
    void SetGame(uint32_t key);
    void SetTime();
    void SetTeamName(int32_t code, const MissionObserveTeam *team);
    void SetTeamTabard(int32_t code, const MissionObserveTeam *team);

    uint32_t m_minutes = 0;
    // The time at which m_minutes was last exact. It moves by whole minutes only, so the seconds
    // left over count towards the next minute.
    uint32_t m_baseMs = 0;
};

void CObGameCard::OnCreate(const void *) {
    const FrameId id = ThisFrame();
    struct Def {
        int32_t code;
        const char16_t *name;
        uint32_t styles;
        FrameProc proc;
        int32_t layer;
    };
    static constexpr Def DEFS[] = {
        {OB_CARD_TEAM1, u"TxtTeam1", 0xa0000, CtlTextProc, 0},
        {OB_CARD_TEAM2, u"TxtTeam2", 0xa0000, CtlTextProc, 0},
        {OB_CARD_VERSUS, u"TxtVersus", 0xa4000, CtlTextProc, 0},
        {OB_CARD_TABARD1, u"TabardTeam1", 0, UiTabardProc, -2},
        {OB_CARD_TABARD2, u"TabardTeam2", 0, UiTabardProc, -1},
        {OB_CARD_MISSION, u"TxtMission", 0xa0000, CtlTextProc, 0},
        {OB_CARD_TIME, u"TxtTime", 0xa0000, CtlTextProc, 0},
        {OB_CARD_IMAGE, u"ImgMission", 0, UiMissionImageProc, 0},
    };
    for (const Def &d : DEFS) {
        const FrameId child = FrameCreate(id, d.styles | FRAME_STYLE_HIDDEN, d.code, d.proc, 0, d.name);
        if (d.layer)
            FrameSetLayer(child, d.layer);
    }
    // This text is the same for every game, so it is set once here and not in SetGame.
    CtlTextSetCodedText(Child(OB_CARD_VERSUS), TextEncodeId(833));
    FrameSendMsg(Child(OB_CARD_VERSUS), CTLTEXT_MSG_SET_FONT_FLAGS, FrameMsgFromValue(64), nullptr);
    FrameSetForm(id, u"ObGameCard");
}

void CObGameCard::SetTime() {
    // The formatter is given seconds: 12 minutes go in as 720.
    const char16_t *elapsed = ConstTimeFormatElapsed(m_minutes * 60);
    CtlTextSetCodedText(Child(OB_CARD_TIME), TextEncode(OB_TEXT_TIME, TEXT_PARAM_CODED1, elapsed, TEXT_PARAM_NONE));
}

void CObGameCard::SetTeamName(int32_t code, const MissionObserveTeam *team) {
    const FrameId text = Child(code);
    // The colour is sent on both paths because the text child is reused; otherwise a missing team
    // would keep the colour of the team shown before.
    if (!team || !team->name) {
        const uint32_t plain = OB_COLOR_TEXT;
        FrameSendMsg(text, CTLTEXT_MSG_SET_COLOR, &plain, nullptr);
        CtlTextSetCodedText(text, TextEncodeId(OB_TEXT_NO_TEAM));
        return;
    }
    const uint32_t colorId = team->values[0];
    const uint32_t color = colorId ? ConstColorGetTeamTextColor(colorId) : OB_COLOR_TEXT;
    FrameSendMsg(text, CTLTEXT_MSG_SET_COLOR, &color, nullptr);
    CtlTextSetCodedText(text, TextEncode(8, TEXT_PARAM_STR1, team->name, TEXT_PARAM_NONE));
}

void CObGameCard::SetTeamTabard(int32_t code, const MissionObserveTeam *team) {
    // The record starts without colour or cape and is sent like that for a missing team or a
    // colour id of 0, so the tabard of the previous game does not stay.
    UiTabardRecord record{NO_COLOR_TABARD, nullptr};
    if (team && team->values[0]) {
        record.value = team->values[0];
        if (team->values[2])
            record.cape = &team->values[3];
    }
    FrameSendMsg(Child(code), UI_TABARD_MSG_SET, &record, nullptr);
}

void CObGameCard::SetGame(uint32_t key) {
    const FrameId id = ThisFrame();
    if (!key) {
        for (const int32_t code : CARD_CHILDREN)
            FrameShow(Child(code), 0);
        FrameKillTimer(id, 0);
        return;
    }
    const MissionObserveGame *game = MissionCliObserveFindGame(key);
    if (!game) {
        LogMsgA(2, "Observe card: game %u is not in the table", key);
        // Key 0 returns before the lookup, so this call cannot recurse further; it hides the card
        // instead of leaving the previous game on it.
        SetGame(0);
        return;
    }
    for (const int32_t code : CARD_CHILDREN)
        FrameShow(Child(code), 1);
    m_minutes = game->header[1];
    // The record gives the age in whole minutes, so counting on starts from the moment the game is
    // shown.
    m_baseMs = TimeGetMs();
    SetTime();
    FrameSetTimer(id, 0, OB_CARD_TICK_SECONDS);
    if (game->teamCount == 2) {
        SetTeamName(OB_CARD_TEAM1, &game->teams[0]);
        SetTeamTabard(OB_CARD_TABARD1, &game->teams[0]);
        SetTeamName(OB_CARD_TEAM2, &game->teams[1]);
        SetTeamTabard(OB_CARD_TABARD2, &game->teams[1]);
    } else if (game->teamCount == 1) {
        // With one team the second side is filled from a null team, which gives the no-team text
        // and the plain tabard.
        SetTeamName(OB_CARD_TEAM1, &game->teams[0]);
        SetTeamTabard(OB_CARD_TABARD1, &game->teams[0]);
        SetTeamName(OB_CARD_TEAM2, nullptr);
        SetTeamTabard(OB_CARD_TABARD2, nullptr);
    }
    const uint32_t mission = game->header[0];
    // The mission id comes from the game record, so it is checked before it is used for the
    // mission data lookup.
    if (mission < MISSIONS)
        CtlTextSetCodedText(Child(OB_CARD_MISSION), TextEncodeId(ConstMissionGetClientData(mission).nameId));
    else
        LogMsgA(2, "Observe card: game %u names mission %u", key, mission);
    FrameSendMsg(Child(OB_CARD_IMAGE), UI_MISSION_IMAGE_MSG_SET, FrameMsgFromValue(int32_t(mission)), nullptr);
}

void CObGameCard::OnTimer(const FrameMsgTimer *msg) {
    if (msg->code != 0)
        return;
    const uint32_t before = m_minutes;
    ObGameCardAdvance(TimeGetMs(), &m_minutes, &m_baseMs);
    // Ticks within the same minute cost no text update.
    if (m_minutes != before)
        SetTime();
    // The timer is armed again on each tick, so the count goes on until SetGame(0) kills it.
    FrameSetTimer(ThisFrame(), 0, OB_CARD_TICK_SECONDS);
}

}  // namespace

int32_t ObGameCardProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == OB_CARD_MSG_SHOW) {
        // The frame's parameter holds the instance; while there is none the message is swallowed
        // and still answered with 0.
        if (hdr->param && *hdr->param)
            UiCtlInstancePtr<CObGameCard>(hdr)->SetGame(uint32_t(FrameMsgValue(msg)));
        return 0;
    }
    return UiCtlInstanceProc<CObGameCard>(hdr, msg, out);
}

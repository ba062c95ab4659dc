/*
 * Swaps the guild window's single page child as guild notices arrive, and runs the navigation page
 * with its tabs, texts and travel button. GuildWndProc rebuilds the page on the joined, left and
 * ready notices and passes transaction results to the transaction manager, which is created and
 * destroyed with the window instance. The navigation page listens for its own notices and rewrites
 * its texts in place. The chosen tab is kept in s_context, which the window neither creates nor
 * destroys, so it survives a rebuild; GuildContextCreate must have run for a tab to be remembered.
 */
#include "ui/game/guild/guildwindow.h"

#include "base/rtl/rtllog.h"
#include "const/constids.h"
#include "const/constmission.h"
#include "const/programmer/constchar.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextml.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frform.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frrect.h"
#include "engine/text/textapi.h"
#include "mission/cli/mscliapi.h"
#include "ui/controls/uictlbtn.h"
#include "ui/controls/uictlinstance.h"
#include "ui/game/guild/guildroster.h"
#include "ui/game/guild/guildtransact.h"
#include "ui/game/guild/guildalliance.h"
#include "ui/game/guild/guildinvite.h"
#include "ui/game/guild/guildstatus.h"
#include "ui/uidefs.h"

namespace {

// Null before GuildContextCreate and again after GuildContextDestroy, so callers of
// GuildContextGet have to test the result.
GuildContext *s_context;

// Indexed by page code, so the order must match the GUILD_PAGE constants: entry 0 is the roster
// with tab text 535, entry 3 the alliance page with 533.
constexpr GuildPageDef s_guildPages[GUILD_PAGES] = {
    {535, GuildRosterProc}, {536, GuildStatusPageProc}, {534, GuildInvitePageProc}, {533, GuildAlliancePageProc}};

constexpr uint32_t HALL_WORLD_NONE = 1;
constexpr uint32_t HALL_MISSION_TYPE = 4;
constexpr uint32_t TEXT_TRAVEL = 511;
constexpr uint32_t TEXT_RETURN = 512;
constexpr uint32_t TEXT_STATUS = 31242;
constexpr uint32_t TEXT_NUMBER = 4;
constexpr uint32_t TEXT_NONE_YET = 537;
constexpr uint32_t TEXT_CREATE_TITLE = 526;
constexpr uint32_t TEXT_CREATE = 527;
constexpr uint32_t CREATE_TITLE_COLOR = 0xFFFFEAB8;
constexpr int32_t CREATE_TITLE_TEXT_STYLE = 8;
constexpr uint32_t STYLE_GUILD_LINE = 0x84000;
constexpr uint32_t STYLE_CREATE_TITLE = 0x80000;
constexpr uint32_t STYLE_TRAVEL = 0x20000;
constexpr uint32_t TRAVEL_CLASS_FLAGS = 0x1;

constexpr uint32_t WINDOW_NOTICES[] = {UI_MSG_GUILD_JOINED, UI_MSG_GUILD_LEFT, UI_MSG_GUILD_READY,
                                       UI_MSG_GUILD_TRANSACTION_RESULT};
// Level and name have their own cases in CGuildNav::OnBroadcast; the other eight only cause the
// status line to be rewritten.
constexpr uint32_t NAV_NOTICES[] = {UI_MSG_GUILD_ALLIANCE_ADD, UI_MSG_GUILD_ALLIANCE_REMOVE, UI_MSG_GUILD_RECORD_FULL,
                                    UI_MSG_GUILD_RECORD,       UI_MSG_GUILD_STAT3,           UI_MSG_GUILD_FACTION,
                                    UI_MSG_GUILD_LEVEL,        UI_MSG_GUILD_STAT1,           UI_MSG_GUILD_STAT2,
                                    UI_MSG_GUILD_NAME};

// Both the instance slot and the pointer stored in it must be set before a notice may use
// UiCtlInstancePtr.
bool Live(const FrameMsgHdr *hdr) {
    return hdr->param && *hdr->param;
}

// While observing, the world comes from the last played mission. A played id of MISSIONS or more
// has no client data to look up and yields 0, which differs from HALL_WORLD_NONE and so leaves
// travel allowed.
uint32_t CurrentWorld() {
    if (!MissionCliIsObserver())
        return MissionCliGetMissionWorld();
    const uint32_t played = MissionCliGetPlayedMissionId();
    return played < MISSIONS ? ConstMissionGetClientData(played).world : 0;
}

// ------------------------------------------------------------------ window

class CGuildWnd : public CUiCtlInstance {
public:
    void OnCreate(const void *) override {
        // The manager is set up ahead of BuildPage, so it already exists when the first page is
        // created.
        GuildTransactionMgrCreate();
        for (uint32_t msgId : WINDOW_NOTICES)
            FrameRegisterMsg(ThisFrame(), msgId);
        BuildPage();
    }
    void OnDestroy() override { GuildTransactionMgrDestroy(); }
    void OnLayout(const FrameMsgSize *size) override {
        if (const FrameId page = FrameGetChild(ThisFrame(), GUILD_WND_CHILD_PAGE))
            FrameSetRect(page, {0, 0}, {size->width, size->height});
    }

    // Runs at creation and again on each joined, left or ready notice. It starts from scratch
    // every time, so state a page must keep across a rebuild belongs in the guild context.
    void BuildPage() {
        const FrameId id = ThisFrame();
        // The old page goes first because the new one takes the same child code, even when both
        // would use the same procedure.
        if (const FrameId old = FrameGetChild(id, GUILD_WND_CHILD_PAGE))
            FrameDestroy(old);
        // Without guild data the window stays empty; the ready notice calls this method again.
        if (!GuildCliIsReady())
            return;
        const FrameProc proc = GuildCliGetPlayerGuildId() ? GuildNavProc : GuildInvitePageProc;
        FrameCreate(id, GUILD_WND_PAGE_STYLES, GUILD_WND_CHILD_PAGE, proc, 0, nullptr);
        // The new page has no size of its own yet; the layout pass stretches it over the window in
        // OnLayout.
        FrameInvalidateLayout(id);
    }
};

// ---------------------------------------------------------- navigation page

class CGuildNav : public CUiCtlInstance {
public:
    void OnCreate(const void *) override {
        const FrameId id = ThisFrame();
        FrameCreate(id, STYLE_GUILD_LINE, GUILD_NAV_CHILD_GUILD, UiCtlTextProc, 0, u"TxtGuild");
        // The label is picked once, at creation. OnNotify tests the mission type and guild flag
        // again when the button is pressed.
        const FrameId travel =
            FrameCreate(id, STYLE_TRAVEL, GUILD_NAV_CHILD_TRAVEL, UiCtlBtnProc,
                        reinterpret_cast<uintptr_t>(TextEncodeId(GuildHallReturnShown() ? TEXT_RETURN : TEXT_TRAVEL)),
                        u"BtnTravel");
        FrameSetClassFlags(travel, UiCtlBtnProc, TRAVEL_CLASS_FLAGS, 0);
        FrameSetLayer(travel, 1);
        const FrameId status = FrameCreate(id, 0, GUILD_NAV_CHILD_STATUS, CtlTextMlProc, 0, u"TxtStatus");
        FrameSetMouseFlags(status, 0, ~0u);
        const FrameId pages = FrameCreate(id, 0, GUILD_NAV_CHILD_PAGES, UiCtlPageProc, 0, u"Pages");
        // The loop index doubles as the page code given to the control, which is why OnNotify can
        // store the reported code directly as lastPage.
        for (uint32_t code = 0; code < GUILD_PAGES; ++code)
            CtlPageAddPage(pages, {TextEncodeId(s_guildPages[code].tabText), 0, int32_t(code), s_guildPages[code].proc, 0});
        const GuildContext *context = GuildContextGet();
        // Without a context, or with a stored code of GUILD_PAGES or more, the roster tab opens.
        const uint32_t last = context && context->lastPage < GUILD_PAGES ? context->lastPage : GUILD_PAGE_ROSTER;
        FrameSendMsg(pages, CTL_PAGE_MSG_SELECT, FrameMsgFromValue(int32_t(last)), nullptr);
        for (uint32_t msgId : NAV_NOTICES)
            FrameRegisterMsg(id, msgId);
        FrameSetForm(id, u"GuildNav");
        // The guild line and status controls were created without text and the button's visibility
        // is still undecided, so all three are brought up to date here rather than waiting for a
        // notice.
        UpdateTravel(GuildCliGuildGetLevel(GuildCliGetPlayerGuildId()));
        WriteGuildLine();
        GuildNavUpdateStatus(id);
    }

    void OnNotify(const FrameMsgNotify *n) override {
        if (n->childCode == GUILD_NAV_CHILD_TRAVEL && n->notifyCode == 6) {
            const FrameId button = FrameGetChild(ThisFrame(), GUILD_NAV_CHILD_TRAVEL);
            // The button is disabled after a request has gone out, so a second press ends here and
            // sends nothing.
            if (!FrameIsEnabled(button))
                return;
            // This is the exact opposite of GuildHallReturnShown: the first branch travels to the
            // hall, the second returns from it. Change both conditions together, or the label and
            // the action will disagree.
            if (MissionCliGetMissionType() != HALL_MISSION_TYPE || GuildCliGuildHasFlag4(0)) {
                const uint8_t *key = GuildCliGetPlayerMemberInfo();
                if (!key) {
                    // Leaves before the button is disabled, so the player can press again once a
                    // key is there.
                    LogMsgA(2, "Guild window: no own guild key to travel to");
                    return;
                }
                FrameBroadcastMsg(UI_MSG_GUILD_HALL_TRAVEL, key, nullptr);
            } else {
                FrameBroadcastMsg(UI_MSG_GUILD_HALL_RETURN, nullptr, nullptr);
            }
            FrameEnable(button, 0);
        } else if (n->childCode == GUILD_NAV_CHILD_PAGES && n->notifyCode == CTL_PAGE_NOTIFY_SELECTED) {
            if (GuildContext *context = GuildContextGet())
                if (n->param1 >= 0 && n->param1 < int32_t(GUILD_PAGES))
                    context->lastPage = uint32_t(n->param1);
        }
    }

    void OnBroadcast(uint32_t msgId, const void *msg) {
        switch (msgId) {
        case UI_MSG_GUILD_LEVEL: {
            // The notice holds the guild id and then its level. Levels of other guilds are
            // ignored, and the new level is taken from the notice itself. The status line shows no
            // level, so it is left alone.
            const auto *words = static_cast<const uint32_t *>(msg);
            if (words && words[0] == GuildCliGetPlayerGuildId())
                UpdateTravel(words[1]);
            break;
        }
        case UI_MSG_GUILD_NAME:
            // Everything on the page that depends on the guild record is refreshed, with the level
            // read again from the client.
            UpdateTravel(GuildCliGuildGetLevel(GuildCliGetPlayerGuildId()));
            WriteGuildLine();
            GuildNavUpdateStatus(ThisFrame());
            break;
        default:
            GuildNavUpdateStatus(ThisFrame());
            break;
        }
    }

private:
    void UpdateTravel(uint32_t level) { GuildNavUpdateTravel(ThisFrame(), level); }
    // Guild id 0 stands for the player's own guild in these getters, as it does in the status
    // line.
    void WriteGuildLine() {
        if (const FrameId line = FrameGetChild(ThisFrame(), GUILD_NAV_CHILD_GUILD))
            CtlTextSetCodedText(line, GuildTextGuildLine(GuildCliGuildGetName(0), GuildCliGuildGetTag(0)));
    }
};

// ------------------------------------------------------ invitations page

int32_t InvitePageCreate(FrameId id) {
    FrameCreate(id, 0, GUILD_INVITE_PAGE_CHILD_GUEST, GuildInvitationListProc, GUILD_INVITE_GUEST, u"InviteGuest");
    if (GuildCliGetPlayerGuildId()) {
        FrameSetForm(id, u"GuildInviteIncoming-Guilded");
        return 0;
    }
    const FrameId title =
        FrameCreate(id, STYLE_CREATE_TITLE, GUILD_INVITE_PAGE_CHILD_TITLE, CtlTextProc,
                    reinterpret_cast<uintptr_t>(TextEncodeId(TEXT_CREATE_TITLE)), u"TxtCreateTitle");
    FrameSetTextStyle(title, CREATE_TITLE_TEXT_STYLE);
    FrameSendMsg(title, CTLTEXT_MSG_SET_COLOR, &CREATE_TITLE_COLOR, nullptr);
    FrameCreate(id, 0, GUILD_INVITE_PAGE_CHILD_TEXT, CtlTextProc, reinterpret_cast<uintptr_t>(TextEncodeId(TEXT_CREATE)),
                u"TxtCreate");
    FrameCreate(id, 0, GUILD_INVITE_PAGE_CHILD_MEMBER, GuildInvitationListProc, GUILD_INVITE_MEMBER, u"InviteMember");
    FrameSetForm(id, u"GuildInviteIncoming-Unguilded");
    return 0;
}

}  // namespace

// --------------------------------------------------------------- context

void GuildContextCreate() {
    // A second call keeps the existing context, so the stored tab and collapsed categories are not
    // lost.
    if (s_context) {
        LogMsgA(2, "Guild context: created twice");
        return;
    }
    // The empty braces zero every field: the roster tab is selected and nothing is collapsed.
    s_context = new GuildContext{};
}

void GuildContextDestroy() {
    delete s_context;
    // Clearing the pointer lets GuildContextCreate run again and makes GuildContextGet return
    // null.
    s_context = nullptr;
}

// Overwrites the context in place, so pointers already obtained from GuildContextGet stay valid.
void GuildContextReset() {
    if (!s_context) {
        LogMsgA(2, "Guild context: reset without one");
        return;
    }
    *s_context = GuildContext{};
}

GuildContext *GuildContextGet() {
    return s_context;
}

const GuildPageDef *GuildNavGetPages() {
    return s_guildPages;
}

// Works on a copy because the cleaning edits its buffer in place. Returning through c_str rebuilds
// the string up to the first terminator, so its length is right even if cleaning shortened the
// text.
std::u16string GuildTextLiteral(const char16_t *text) {
    std::u16string s = text ? text : u"";
    TextCleanLiteral(s.data());
    return s.c_str();
}

const char16_t *GuildTextGuildLine(const char16_t *name, const char16_t *tag) {
    // The temporary strings live until the call has finished, and the closing 0 ends the parameter
    // list.
    return TextEncode(GUILD_TEXT_GUILD_LINE, TEXT_PARAM_STR1, GuildTextLiteral(name).c_str(), TEXT_PARAM_STR1 + 1,
                      GuildTextLiteral(tag).c_str(), 0u);
}

bool GuildHallTravelAllowed() {
    return CurrentWorld() != HALL_WORLD_NONE;
}

bool GuildHallReturnShown() {
    return MissionCliGetMissionType() == HALL_MISSION_TYPE && !GuildCliGuildHasFlag4(0);
}

// Only the visibility changes; the button stays a child of the page while hidden. With
// GUILD_HALL_LEVEL at 40, level 39 hides it and level 40 shows it outside world 1.
void GuildNavUpdateTravel(FrameId nav, uint32_t level) {
    if (const FrameId travel = FrameGetChild(nav, GUILD_NAV_CHILD_TRAVEL))
        FrameShow(travel, GuildHallTravelAllowed() && level >= GUILD_HALL_LEVEL);
}

void GuildNavUpdateStatus(FrameId nav) {
    const FrameId status = FrameGetChild(nav, GUILD_NAV_CHILD_STATUS);
    if (!status)
        return;
    // These starting values make the faction read as none yet if the query leaves them untouched.
    uint32_t faction = GUILD_NO_FACTION, amount = 0;
    GuildCliGetAllianceFaction(&faction, &amount);
    const uint32_t stat1 = GuildCliGuildGetStat1(0);
    TArray<char16_t> stat1Text, factionText;
    // A zero statistic is shown as the none-yet text instead of a number; 12 becomes TEXT_NUMBER
    // with 12 as its parameter.
    if (stat1)
        TextEncodeTo(&stat1Text, TEXT_NUMBER, TEXT_PARAM_NUM1, stat1, 0u);
    else
        TextEncodeIdTo(&stat1Text, TEXT_NONE_YET);
    TextEncodeIdTo(&factionText, faction < GUILD_NO_FACTION ? ConstFactionGetText(faction) : TEXT_NONE_YET);
    const uint32_t territory = UiTerritoryGetTextId(int32_t(GuildCliGuildGetTerritory(0)));
    CtlTextMlSetCodedText(status, TextEncode(TEXT_STATUS, TEXT_PARAM_NUM1, GuildCliGuildGetStat2(0), TEXT_PARAM_NUM1 + 1,
                                             amount, TEXT_PARAM_NUM1 + 2, GuildCliGuildGetStat3(0), TEXT_PARAM_CODED1,
                                             TextEncodeId(territory), TEXT_PARAM_CODED1 + 1, stat1Text.Ptr(),
                                             TEXT_PARAM_CODED1 + 2, factionText.Ptr(), 0u));
    // Both buffers are parameters of the status text, so they may be freed only after it has been
    // encoded and set.
    stat1Text.Free();
    factionText.Free();
}

int32_t GuildWndProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case UI_MSG_GUILD_JOINED:
    case UI_MSG_GUILD_LEFT:
    case UI_MSG_GUILD_READY:
        // A rebuild needs a living instance; without one the notice still counts as handled.
        if (Live(hdr))
            UiCtlInstancePtr<CGuildWnd>(hdr)->BuildPage();
        return 1;
    case UI_MSG_GUILD_TRANSACTION_RESULT:
        GuildTransactionOnResult(static_cast<const GuildTransactionResult *>(msg));
        return 1;
    default:
        return UiCtlInstanceProc<CGuildWnd>(hdr, msg, out);
    }
}

int32_t GuildNavProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return UiCtlInstanceBroadcastProc<CGuildNav>(hdr, msg, out);
}

int32_t GuildInvitePageProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    // The default handling runs first, and its result is returned whatever InvitePageCreate
    // reports.
    const int32_t result = FrameDefProc(hdr, msg, out);
    if (hdr->msgId == FRAME_MSG_CREATE)
        InvitePageCreate(hdr->frameId);
    return result;
}

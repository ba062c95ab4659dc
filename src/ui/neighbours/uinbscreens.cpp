#include "ui/neighbours/uinbscreens.h"

#include <cstring>

#include "base/rtl/rtlstr.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frinit.h"
#include "main/neighbours/nbrecord.h"
#include "net/cli/gcapi.h"
#include "ui/account/actdefs.h"
#include "ui/uidefs.h"
#include "ui/uigame.h"

namespace {
constexpr uint32_t PREGAME_STANDIN_COLOR = 0xFF000000;
uint32_t s_pregameState = UI_STATE_PREGAME_LOGIN;

constexpr int32_t CHILD_LOGIN = 0;
constexpr int32_t CHILD_CHARACTERS = 1;

// The login frame's notification 6 goes to the Game frame as 11 with the
// account record it reads.
void LoginDone(FrameId pregame, const GcLoginResult *result) {
    static char16_t s_email[GC_EMAIL_CHARS];
    static UiLoginRecord s_record;
    StrCopy(s_email, result->accountName, GC_EMAIL_CHARS);
    s_record = {};
    memcpy(s_record.accountKey, result->accountId, 16);
    s_record.email = s_email;
    s_record.territory = int32_t(result->territory);
    s_record.values[0] = result->stateValue;
    s_record.values[1] = result->accountValue2;
    s_record.values[2] = result->accountType;
    s_record.values[3] = 1;  // the login server answered: the account needs no edit here
    memcpy(s_record.reconnectKey, result->characterId, 16);
    FrameNotifyParent(pregame, 11, reinterpret_cast<intptr_t>(&s_record), 0);
}

// Character selection until it lands: the account's characters by name.
void ShowCharacters(FrameId pregame) {
    if (const FrameId login = FrameGetChild(pregame, CHILD_LOGIN))
        FrameDestroy(login);
    char16_t names[512] = u"Characters:";
    GcCharacter c;
    for (uint32_t i = 0; GcApiGetCharacter(i, &c); ++i) {
        StrCat(names, i ? u", " : u" ", 512);
        StrCat(names, c.name, 512);
        char line[64];
        StrUnicodeToUtf8(line, c.name, sizeof(line));
        NbRecord("UiPregame character %s", line);
    }
    FrameId list = FrameGetChild(pregame, CHILD_CHARACTERS);
    if (!list)
        list = FrameCreate(pregame, 0, CHILD_CHARACTERS, CtlTextProc, 0, u"Characters");
    CtlTextSetText(list, names);
}

void OnLoginNotify(FrameId pregame, const FrameMsgNotify *n) {
    switch (n->notifyCode) {
    case 6:
        LoginDone(pregame, reinterpret_cast<const GcLoginResult *>(n->param1));
        break;
    case 7:
        FrameNotifyParent(pregame, 6, *reinterpret_cast<const int32_t *>(n->param1), 0);
        break;
    case 8:
        FrameNotifyParent(pregame, 9, 0, 0);
        break;
    default:
        break;
    }
}
}  // namespace

int32_t UiPregameProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        NbRecord("UiPregame create");
        // The pre-game stage fills the screen behind its pages; until it
        // does, each render is cleared, or a page that goes would stay.
        FrameSetClearColor(PREGAME_STANDIN_COLOR);
        FrameCreate(hdr->frameId, 0x80, CHILD_LOGIN, ActFrLoginProc, 0, nullptr);
        break;
    case FRAME_MSG_CHILD_NOTIFY: {
        const auto *n = static_cast<const FrameMsgNotify *>(msg);
        if (n->childCode == CHILD_LOGIN)
            OnLoginNotify(hdr->frameId, n);
        break;
    }
    case PREGAME_MSG_GET_STATE:
        if (out)
            *static_cast<uint32_t *>(out) = s_pregameState;
        return 1;
    case PREGAME_MSG_AUTO_LOGIN: {
        // {login name, password, character}: the login page logs in with the
        // password (its name comes from the command line's -email).
        NbRecord("UiPregame msg %u", hdr->msgId);
        const auto *login = static_cast<const char16_t *const *>(msg);
        if (const FrameId frame = FrameGetChild(hdr->frameId, CHILD_LOGIN))
            ActFrLoginSubmitPassword(frame, login[1]);
        return 0;
    }
    case PREGAME_MSG_LOGIN_DONE:
        NbRecord("UiPregame msg %u", hdr->msgId);
        ShowCharacters(hdr->frameId);
        return 0;
    case PREGAME_MSG_BACK_FROM_CREATE:
    case PREGAME_MSG_CREATE_OPENS:
    case PREGAME_MSG_STORE_CLOSED:
        NbRecord("UiPregame msg %u", hdr->msgId);
        return 0;
    case PREGAME_MSG_SHOW_PAGE:
        NbRecord("UiPregame msg 83(%u)", msg ? *static_cast<const uint32_t *>(msg) : 0u);
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

void UiNbSetPregameState(uint32_t state) {
    s_pregameState = state;
}

int32_t CharCreateProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == FRAME_MSG_CREATE)
        NbRecord("CharCreate create");
    return FrameDefProc(hdr, msg, out);
}

bool CharSummaryRead(uint32_t bytes, const uint8_t *data, CharSummaryInfo *info) {
    memset(info, 0, sizeof(*info));
    // Until the summary lands: {u32 last map, 16-byte guild-hall key}.
    if (!data || bytes < 20)
        return false;
    memcpy(&info->lastMap, data, 4);
    memcpy(info->guildHallKey, data + 4, 16);
    return true;
}

bool CharSummaryUpdateAndWrite(uint32_t storeLocation, uint32_t mission, uint32_t locationCode,
                               const uint8_t[16], uint32_t *bytes, uint8_t[64]) {
    NbRecord("CharSummaryUpdate(%u, %u, %u)", storeLocation, mission, locationCode);
    *bytes = 0;
    return false;
}

int32_t DlgOptionsProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == FRAME_MSG_CREATE)
        NbRecord("DlgOptions create");
    return FrameDefProc(hdr, msg, out);
}

// The game view's texts, chat lines and notices.
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "agentview/avselect.h"
#include "base/rtl/rtllog.h"
#include "char/cli/charcliagent.h"
#include "char/cli/charclictx.h"
#include "char/cli/charcliplayer.h"
#include "char/cli/charcliquest.h"
#include "char/cli/charclirelay.h"
#include "comm/commcli.h"
#include "const/constids.h"
#include "const/constmission.h"
#include "const/constskill.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frform.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frrect.h"
#include "engine/text/textapi.h"
#include "friend/friendapi.h"
#include "guild/cli/gucliapi.h"
#include "mission/cli/mscliapi.h"
#include "party/cli/pycliparty.h"
#include "party/cli/pyclisearch.h"
#include "pref/prapi.h"
#include "ui/controls/uictldlg.h"
#include "ui/controls/uictlhint.h"
#include "ui/controls/uictltip.h"
#include "ui/game/book/bookreader.h"
#include "ui/game/controls/gmctlsklistcontext.h"
#include "ui/game/credits/credits.h"
#include "ui/game/view/gmanimmonitor.h"
#include "ui/game/gmapi.h"
#include "ui/game/dialogs/gmdialog.h"
#include "ui/game/dialogs/gmdialogue.h"
#include "ui/game/view/gmflash.h"
#include "ui/game/missions/gmquestdone.h"
#include "ui/game/agents/gmherocommander.h"
#include "ui/game/chat/gmhint.h"
#include "ui/game/chat/gmlabel.h"
#include "ui/game/chat/gmnotifytext.h"
#include "ui/game/chat/gmunlockblurb.h"
#include "ui/game/chat/gmperson.h"
#include "ui/game/view/gmviewint.h"
#include "ui/uitip.h"
#include "ui/game/view/gmviewnotify.h"
#include "ui/game/view/gmviewnotifyint.h"
#include "ui/game/party/ptcommands.h"
#include "ui/game/score/scoresummary.h"
#include "ui/uidefs.h"
#include "ui/uiframequeue.h"
#include "ui/uiservices.h"

namespace {

// The values from here to MSG_QUEST_DONE_LAST are codes that GmViewNotifyText compares with or
// that its handlers broadcast. A new incoming code needs both a case there and an entry in
// TEXT_CODES, or the view frame is not registered for it here.
constexpr uint32_t MSG_ANIM_MONITOR = 0x10000015;
constexpr uint32_t MSG_OVERLAY = 0x1000001f;
constexpr uint32_t MSG_SKILL_LIST_REFRESH = 0x1000002d;
constexpr uint32_t MSG_SKILL_LIST_REFRESH_PTR = 0x10000030;
constexpr uint32_t MSG_HERO_ACTIVATED = 0x10000038;
constexpr uint32_t MSG_HERO_MODE = 0x1000003a;
constexpr uint32_t MSG_TRAVEL_PROMPT = 0x10000045;
constexpr uint32_t MSG_TRAVEL_PROMPT_ON = 0x1000017e;
constexpr uint32_t MSG_FRIEND_UPDATE = 0x10000089;
constexpr uint32_t MSG_CHAT_LINE = 0x10000090;
constexpr uint32_t MSG_CREDITS = 0x10000097;
constexpr uint32_t MSG_NOTIFY_TEXT = 0x100000a0;
constexpr uint32_t MSG_GADGET_TEXT = 0x100000a2;
constexpr uint32_t MSG_UNLOCK_0 = 0x100000bc;
constexpr uint32_t MSG_UNLOCK_1 = 0x100000be;
constexpr uint32_t MSG_UNLOCK_2 = 0x100000c0;
constexpr uint32_t MSG_UNLOCK_3 = 0x100000c1;
constexpr uint32_t MSG_DISTRICT = 0x100000c3;
constexpr uint32_t MSG_GUILD_INVITE = 0x100000d3;
constexpr uint32_t MSG_GUILD_MEMBER = 0x100000d8;
constexpr uint32_t MSG_HINT_CLOSE = 0x100000e0;
constexpr uint32_t MSG_PREF_ON = 0x100000e1;
constexpr uint32_t MSG_TIP_ITEM_LEFT_BAG = 0x100000ef;
constexpr uint32_t MSG_BOOK = 0x100000f2;
constexpr uint32_t MSG_TIP_ITEM_DELETED = 0x100000f7;
constexpr uint32_t MSG_TIP_ITEM_CHANGED = 0x10000104;
constexpr uint32_t MSG_TIP_ITEM_FILES_READY = 0x10000105;
// An item's icon may be stale: {item id}, as the icon cache says it.
constexpr uint32_t MSG_ITEM_ICON_CHANGED = 0x10000172;
constexpr uint32_t MSG_PARTY_JOINED = 0x10000112;
constexpr uint32_t MSG_PARTY_ERROR = 0x10000117;
constexpr uint32_t MSG_HERO_ADD = 0x1000011c;
constexpr uint32_t MSG_HERO_REMOVE = 0x1000011d;
constexpr uint32_t MSG_HERO_CLOSE = 0x10000197;
constexpr uint32_t MSG_PLAYER_JOINED = 0x10000121;
constexpr uint32_t MSG_REDIRECT = 0x1000012d;
// Width and height given to FrameSetRectAnchored for the redirect dialog.
constexpr FrameSize REDIRECT_SIZE{300, 200};
constexpr uint32_t MSG_SEARCH_REQUEST = 0x10000135;
constexpr uint32_t MSG_TRAVEL_RESULT = 0x10000138;
// OnHintPopup subtracts this from the code to get a kind from 0 to 2; the middle code, 0x10000145,
// is written out where it is used.
constexpr uint32_t MSG_HINT_POPUP_0 = 0x10000144;
constexpr uint32_t MSG_HINT_POPUP_2 = 0x10000146;
constexpr uint32_t MSG_QUEST = 0x10000149;
// First and last of a run of five codes tested as a range ahead of the switch; they are still
// listed one by one in TEXT_CODES, which has no way to hold a range.
constexpr uint32_t MSG_QUEST_DONE_FIRST = 0x10000150;
constexpr uint32_t MSG_QUEST_DONE_LAST = 0x10000154;
constexpr uint32_t MSG_CREDITS_BOX = 0x1000016b;
constexpr uint32_t CREDITS_BOX_SKIN_FLAGS = 0x59;

// One table serves two jobs: GmViewNotifyTextRegister registers its codes and GmViewNotifyTextOwns
// searches it. The skill log range, the animation monitor and the party-joined code are left out
// and treated apart in those functions.
constexpr uint32_t TEXT_CODES[] = {
    UI_MSG_SHOW_TEXT, MSG_SKILL_LIST_REFRESH, MSG_SKILL_LIST_REFRESH_PTR, MSG_HERO_ACTIVATED, MSG_HERO_MODE,
    MSG_TRAVEL_PROMPT, UI_MSG_CHAT_POST, UI_MSG_RECORD_0C, MSG_FRIEND_UPDATE, MSG_CHAT_LINE, MSG_CREDITS,
    MSG_CREDITS_BOX, MSG_NOTIFY_TEXT, MSG_GADGET_TEXT, MSG_UNLOCK_0, MSG_UNLOCK_1, MSG_UNLOCK_2, MSG_UNLOCK_3,
    MSG_DISTRICT, MSG_GUILD_INVITE, MSG_GUILD_MEMBER, UI_MSG_HINT, MSG_HINT_CLOSE, MSG_PREF_ON, MSG_TIP_ITEM_LEFT_BAG,
    MSG_TIP_ITEM_DELETED, MSG_TIP_ITEM_CHANGED, MSG_TIP_ITEM_FILES_READY, MSG_BOOK, MSG_PARTY_ERROR, MSG_HERO_ADD, MSG_HERO_REMOVE,
    MSG_PLAYER_JOINED, MSG_REDIRECT, MSG_SEARCH_REQUEST, MSG_TRAVEL_RESULT, MSG_HINT_POPUP_0, 0x10000145,
    MSG_HINT_POPUP_2, MSG_QUEST, 0x10000150, 0x10000151, 0x10000152, 0x10000153, 0x10000154, UI_MSG_RECORD_158,
    MSG_OVERLAY,
};

// Child codes under the view frame. FrameGetChild finds a window by its code, which is how the
// handlers tell a live window from one still to be made.
constexpr int32_t CHILD_ANIM_MONITOR = 0;
constexpr int32_t CHILD_CREDITS = 2;
constexpr int32_t CHILD_CREDITS_BOX = 3;
constexpr int32_t CHILD_MSG_BOX = 6;
constexpr int32_t CHILD_QUEST_DONE = 8;
constexpr int32_t CHILD_BOOK = 10;
constexpr int32_t CHILD_DISTRICT = 76;
constexpr int32_t CHILD_REDIRECT = 90;
constexpr int32_t CHILD_NPC_DIALOGUE_1 = 92;
constexpr int32_t CHILD_NPC_DIALOGUE_2 = 93;
constexpr int32_t CHILD_HINT = 95;
constexpr int32_t CHILD_NOTIFY_TEXT = 96;
constexpr int32_t CHILD_UNLOCK = 97;
// Passed as the creation parameter of the unlock queue.
constexpr uintptr_t UNLOCK_PRIORITY = 1;
constexpr int32_t CHILD_HINT_POPUP = 270;

// The one channel that OnChatPost turns into an on-screen error line; posts on other channels
// leave that handler at once.
constexpr uint32_t CHANNEL_ERROR = 7;
constexpr uint32_t CHANNEL_NOTICE = 10;
constexpr uint32_t CHANNEL_HERO = 11;
constexpr uint32_t CHANNEL_DEV = 5;
constexpr uint32_t TEXT_LITERAL = 8;
constexpr uint32_t TEXT_NO_NAME = 3;
constexpr uint32_t TEXT_HERO_NOTICE = 1643;
// Base of three consecutive text ids: OnHeroMode adds the AI mode to it, so mode 2 gives 56361.
constexpr uint32_t TEXT_AI_MODE_FIRST = 56359;
constexpr uint32_t TEXT_GUIDE = 82876;
constexpr uint32_t TEXT_GUIDE_NAME = 82779;
// Indexed by the invite's kind. Entry 0 is filled with the guild name alone, entries 1 and 2 with
// the inviter first and the guild second.
constexpr uint32_t TEXT_GUILD_INVITE[3] = {32919, 1844, 32920};
constexpr uint32_t TEXT_SEARCH_REQUEST = 57793;
constexpr uint32_t TEXT_QUEST = 1735;
constexpr uint32_t HERO_GUIDE = 16;
constexpr uint32_t MISSION_FLAG_GUIDE = 0x40000;
constexpr uint32_t PARTY_FLAG_BATTLE = 0x80;
constexpr uint32_t ERROR_SOUND = 230194;
constexpr uint32_t ERROR_COLOUR = 0xfffc423b;
constexpr uint32_t ERROR_TEXT_STYLE = 8;
constexpr uint32_t ERROR_FONT_FLAGS = 8;
// A single bit of a child's hidden mask, so that hiding by customization can be told from other
// grounds held in the same mask.
constexpr uint32_t CUSTOMIZE_HIDDEN = 1u << GM_SHOW_TYPE_CUSTOMIZE;
constexpr uint32_t FRIEND_KIND_FRIEND = 1;
constexpr uint32_t FRIEND_STATUS_AWAY = 4;
constexpr uint32_t RECENT_PARTY = 3;

// Indexed by the code's distance from GM_MSG_SKILL_LOG_FIRST, so the order must follow the codes.
// The spaces at both ends separate the agent's name from the skill's name once the line is joined.
const char16_t *const SKILL_LOG_WORDS[] = {u" canceled ", u" executed ", u" used ", u" was interrupted while using ",
                                           u" is warming up "};

GmViewState &View() {
    return *GmViewGetState();
}

// Reads the record as pointer-sized words, for notifications that carry pointers. There is no null
// or length check, so the caller must know that the record exists and reaches this index.
uintptr_t Slot(const void *msg, uint32_t index) {
    return static_cast<const uintptr_t *>(msg)[index];
}

// An existing child is returned as it is, with its style, layer and procedure untouched. A layer
// of 0 means that the layer is not set at all, and a failed creation returns the null frame.
FrameId CreateOnce(FrameId frame, int32_t code, uint32_t style, int32_t layer, const char16_t *name,
                   FrameProc proc) {
    if (const FrameId old = FrameGetChild(frame, code))
        return old;
    const FrameId child = FrameCreate(frame, style, code, proc, 0, name);
    if (child && layer)
        FrameSetLayer(child, layer);
    return child;
}

FrameId Replace(FrameId frame, int32_t code, uint32_t style, FrameProc proc, const char16_t *name) {
    // Loops instead of destroying once, so that no child with this code is left to be found in
    // place of the new one.
    while (const FrameId old = FrameGetChild(frame, code))
        FrameDestroy(old);
    return FrameCreate(frame, style, code, proc, 0, name);
}

// A terminated copy of a fixed-size name, fit to be a literal parameter.
template <size_t N>
void CopyName(char16_t (&out)[N], const char16_t *in, size_t chars) {
    size_t n = 0;
    // The count is tested before the character is read, so a fixed field filled to its end without
    // a terminator is not overrun. With a 64-element buffer and a limit of 63, at most 63
    // characters are copied and one place stays for the terminator. A null source gives an empty
    // name.
    for (; in && n < chars && n + 1 < N && in[n]; ++n)
        out[n] = in[n];
    out[n] = 0;
    // Cleaning comes after termination, since it works on the finished string in place.
    TextCleanLiteral(out);
}

// A null or badly coded text is dropped without a log line. Used for text that arrives by pointer
// in a notification, where texts built here with TextEncode go straight to CommPostCodedText.
void Post(uint32_t channel, const char16_t *coded) {
    if (coded && TextValidateCoded(coded))
        CommPostCodedText(channel, coded);
}

// Wraps a child's procedure, key and data into one placement record and sends it as message 75.
// The record lives on this stack, and the data is passed by address, so the caller must keep it
// alive through the send.
void SendQueueItem(FrameId child, uint32_t flags, uint32_t key, FrameProc proc, const void *data) {
    const UiPlacementChildCreate item{flags, int32_t(key), proc, reinterpret_cast<uintptr_t>(data)};
    FrameSendMsg(child, 75, &item, nullptr);
}

// The child code is the index into the hidden masks, so it must be one that the array covers. A
// child hidden for some other reason answers false.
bool HiddenByCustomize(int32_t code) {
    return (View().hidden[code] & CUSTOMIZE_HIDDEN) != 0;
}

void OnHeroMode(const void *msg) {
    const auto *active = static_cast<const CharCliHeroActive *>(msg);
    // Checked before use because the mode is added to a text id: a value of 3 would pick a text
    // beyond the three mode names.
    if (active->aiMode > 2) {
        GmViewNotifyDrop(MSG_HERO_MODE, "AI mode out of range");
        return;
    }
    char16_t name[64];
    // An agent without a name yields an empty string here, not a skipped notice.
    CopyName(name, CharCliAgentGetName(active->agent), 63);
    // The hero's name fills the first parameter as a literal and the mode fills the second as a
    // coded text, hence the + 1.
    CommPostCodedText(CHANNEL_HERO, TextEncode(TEXT_HERO_NOTICE, TEXT_PARAM_STR1, name, TEXT_PARAM_CODED1 + 1,
                                               TextEncodeId(TEXT_AI_MODE_FIRST + active->aiMode), TEXT_PARAM_NONE));
}

void OnChatPost(FrameId frame, const void *msg) {
    const auto *post = static_cast<const CommChatPost *>(msg);
    // Runs for posts on all channels but acts on errors alone. This also means that the developer
    // lines broadcast by OnSkillLog pass through without raising an error line.
    if (post->channel != CHANNEL_ERROR)
        return;
    // The previous error line is destroyed first, so a burst of errors shows the latest one and
    // does not pile up.
    const FrameId error = Replace(frame, GM_CHILD_ERROR_TEXT, 0x24020, CtlTextProc, u"TxtError");
    if (!error)
        return;
    FrameSetLayer(error, 1);
    FrameSetTextStyle(error, ERROR_TEXT_STYLE);
    const uint32_t colour = ERROR_COLOUR;
    FrameSendMsg(error, CTLTEXT_MSG_SET_COLOR, &colour, nullptr);
    // Text that is null or not coded is logged and not set; the styling, timer, sound and form
    // below still follow.
    if (post->codedText && TextValidateCoded(post->codedText))
        CtlTextSetCodedText(error, post->codedText);
    else
        LogMsgA(2, "Error line: the posted text is not a coded text");
    FrameSendMsg(error, CTLTEXT_MSG_SET_FONT_FLAGS, FrameMsgFromValue(ERROR_FONT_FLAGS), nullptr);
    // The timer is set on the view frame, not on the error line, so the view is the one told after
    // 1.5 seconds.
    FrameSetTimer(frame, GM_VIEW_TIMER_ERROR, 1.5f);
    char16_t soundPath[3];
    UiPlaySound(UiArtPath(ERROR_SOUND, soundPath), 0);
    FrameSetForm(error, u"GmView-Popup");
}

void OnNpcDialogue(const void *msg) {
    const auto *line = static_cast<const UiRecord0C *>(msg);
    // A nonzero value picks child 92 and the default style, zero picks child 93 and the right-hand
    // style. The same field is tested again when the line is sent, and the two choices must stay
    // in step.
    const int32_t code = line->value ? CHILD_NPC_DIALOGUE_1 : CHILD_NPC_DIALOGUE_2;
    // Tested before the window is looked up, so a line for a hidden window goes to the floater
    // whether or not the frame exists.
    if (HiddenByCustomize(code)) {
        GmViewNotifySpeechAgain(line);
        return;
    }
    const FrameId dialogue = FrameGetChild(View().frame, code);
    if (!dialogue) {
        GmViewNotifyDrop(UI_MSG_RECORD_0C, "dialogueFrame");
        return;
    }
    const GmDialogueLine item{uint32_t(line->agent), line->name, line->text, uint32_t(line->zero)};
    // The agent id doubles as the key under which the line is added.
    SendQueueItem(dialogue, line->value ? 0 : GM_DIALOGUE_STYLE_RIGHT, uint32_t(line->agent), GmDialogueProc, &item);
}

// Friends and guild members going on- and offline reach the person notices.
void OnFriendUpdate(const void *msg) {
    // Slot 0 points to the friend entry and slot 2 holds a status. The entry is compared as the
    // earlier state and slot 2 as the new one.
    const auto *entry = reinterpret_cast<const FriendEntry *>(Slot(msg, 0));
    if (!entry) {
        GmViewNotifyDrop(MSG_FRIEND_UPDATE, "msg.data");
        return;
    }
    const uint32_t status = uint32_t(Slot(msg, 2));
    // The list's other categories raise no notice.
    if (entry->category != FRIEND_KIND_FRIEND)
        return;
    char16_t friendName[FRIEND_NAME_CHARS + 1];
    char16_t characterName[FRIEND_NAME_CHARS + 1];
    CopyName(friendName, entry->friendName, FRIEND_NAME_CHARS);
    CopyName(characterName, entry->characterName, FRIEND_NAME_CHARS);
    // Only crossings of zero count. Entry 1 with new status 0 reports offline, entry 0 with new
    // status 1 reports online, and a change from 1 to 2 reports nothing. Coming from 0 straight to
    // FRIEND_STATUS_AWAY is silent too, while going from away to 0 still reports offline.
    if (status == 0 && entry->status != 0)
        GmPersonFriendOffline(friendName, characterName);
    else if (status != 0 && status != FRIEND_STATUS_AWAY && entry->status == 0)
        GmPersonFriendOnline(friendName, characterName);
}

void OnGuildMember(const void *msg) {
    const auto *member = reinterpret_cast<const GuildMember *>(Slot(msg, 0));
    if (!member) {
        GmViewNotifyDrop(MSG_GUILD_MEMBER, "msg.data");
        return;
    }
    // May be null, in which case the comparison below is skipped and the member is treated as
    // someone else.
    const char16_t *own = GuildCliGetPlayerName();
    char16_t name[GUILD_MEMBER_NAME_CHARS + 1];
    CopyName(name, member->name, GUILD_MEMBER_NAME_CHARS);
    // The player's own comings and goings are not announced. The comparison uses the copied and
    // cleaned member name, not the raw field.
    if (own && std::u16string_view(name) == std::u16string_view(own))
        return;
    const uint32_t status = uint32_t(Slot(msg, 2));
    char16_t shown[GUILD_MEMBER_NAME_CHARS + 1];
    CopyName(shown, member->shownName, GUILD_MEMBER_NAME_CHARS);
    // Here valueC plays the part that the entry's status plays in OnFriendUpdate: it is the state
    // before the change, and slot 2 is the state after it. Unlike friends, members have no
    // exception for away.
    if (status == 0 && member->valueC != 0)
        GmPersonGuildMemberOffline(name, shown);
    else if (status != 0 && member->valueC == 0)
        GmPersonGuildMemberOnline(name, shown);
}

void OnGuildInvite(const void *msg) {
    const auto *invite = static_cast<const GuildInvite *>(msg);
    // Keeps the kind within the three entries of TEXT_GUILD_INVITE.
    if (invite->kind > 2)
        return;
    char16_t first[GUILD_NAME_CHARS + 1], second[GUILD_NAME_CHARS + 1];
    CopyName(first, invite->guildName, GUILD_NAME_CHARS);
    CopyName(second, invite->inviterName, GUILD_NAME_CHARS);
    const uint32_t text = TEXT_GUILD_INVITE[invite->kind];
    // Kind 0 has no place for the inviter. The other kinds take the inviter as the first parameter
    // and the guild as the second, so the argument order differs from the order in which the names
    // were copied.
    if (invite->kind == 0)
        CommPostCodedText(CHANNEL_NOTICE, TextEncode(text, TEXT_PARAM_STR1, first, TEXT_PARAM_NONE));
    else
        CommPostCodedText(CHANNEL_NOTICE, TextEncode(text, TEXT_PARAM_STR1, second, TEXT_PARAM_STR1 + 1, first,
                                                     TEXT_PARAM_NONE));
}

void OnHint(FrameId frame, const void *msg) {
    // A customized-away hint area is a player's choice, so the hint is dropped quietly, while a
    // missing queue below is logged.
    if (HiddenByCustomize(CHILD_HINT))
        return;
    const FrameId queue = FrameGetChild(frame, CHILD_HINT);
    if (!queue) {
        GmViewNotifyDrop(UI_MSG_HINT, "hintQueueFrame");
        return;
    }
    // The queue's own lookup asserts the hint is there; ask the frame
    // system instead.
    const int32_t code = int32_t(GmMsgWord(msg, 0));
    // The record's first word is the hint's child code within the queue, so a hint that is still
    // present there is not added a second time.
    if (FrameGetChild(queue, code))
        return;
    // The whole notification record is handed on as the hint's data.
    const UiPlacementChildCreate item{0, code, GmHintProc, reinterpret_cast<uintptr_t>(msg)};
    FrameSendMsg(queue, UI_FRAME_QUEUE_MSG_ADD, &item, nullptr);
}

void OnUnlock(FrameId frame, uint32_t code, const void *msg) {
    // The four codes are not consecutive, so the kind is picked by comparison and not by
    // subtraction. The final 3 stands for MSG_UNLOCK_3, since the dispatcher passes no other code
    // here.
    const uint32_t kind = code == MSG_UNLOCK_0 ? 0 : code == MSG_UNLOCK_1 ? 1 : code == MSG_UNLOCK_2 ? 2 : 3;
    // This kind alone needs a nonzero second word; with zero there is nothing to show, and no
    // queue is made for it.
    if (code == MSG_UNLOCK_2 && !GmMsgWord(msg, 1))
        return;
    FrameId queue = FrameGetChild(frame, CHILD_UNLOCK);
    // The queue is made on first need and reused while it lives. If creation fails the notice is
    // lost without a log line.
    if (!queue) {
        queue = FrameCreate(frame, UI_FRAME_QUEUE_STYLE_TRANSIENT, CHILD_UNLOCK, UiFrameQueueProc, UNLOCK_PRIORITY,
                            u"UnlockBlurb");
        if (!queue)
            return;
        FrameSetForm(queue, u"GmView-Popup");
    }
    // Pairs the kind with the untouched record, because the blurb's procedure is the same for all
    // four kinds and needs the kind to read the record.
    const GmUnlockBlurbParam param{kind, msg};
    SendQueueItem(queue, 0, 0, GmUnlockBlurbProc, &param);
}

// A caption the server or a mission script puts up in the view; its record
// is the label's parameter record.
static_assert(sizeof(UiShowText) == sizeof(GmLabelParams) && offsetof(UiShowText, value) ==
                  offsetof(GmLabelParams, subtitleLarge) && offsetof(UiShowText, time) ==
                  offsetof(GmLabelParams, seconds) && offsetof(UiShowText, q) == offsetof(GmLabelParams, color),
              "the show-text notice is read as the label's record");
void OnShowText(FrameId frame, const void *msg) {
    const auto *params = static_cast<const GmLabelParams *>(msg);
    // The title is the one field a caption cannot do without; the remaining fields are passed on
    // unchecked.
    if (!params || !params->title) {
        GmViewNotifyDrop(UI_MSG_SHOW_TEXT, "msg.data");
        return;
    }
    GmLabelShow(frame, GM_LABEL_AREA_CHILD, params);
}

void OnPartyJoined(const void *msg) {
    const uint32_t party = GmMsgWord(msg, 0);
    // The player is recognized by agent, not by player id, so that only the companions enter the
    // recent list. Null players in the party are skipped.
    const uint32_t controlled = CharCliAgentGetControlled();
    for (uint32_t i = 0, n = PartyCliPartyGetPlayerCount(party); i < n; ++i)
        if (const PartyPlayer *player = PartyCliPartyGetPlayer(party, i))
            if (CharCliPlayerGetAgent(player->playerId) != controlled)
                GmFriendNoteRecent(player->playerId, RECENT_PARTY);
    // The window is rebuilt on the stored view frame, after the recent players are noted, and the
    // hero commanders are then brought in line with the party.
    GmDialogPartyWindowRecreate(View().frame);
    GmHeroCommanderSync();
}

void OnHintPopup(FrameId frame, uint32_t code, const void *msg) {
    // Gives 0, 1 or 2 for the three consecutive codes; kinds 1 and 2 are treated alike below.
    const uint32_t kind = code - MSG_HINT_POPUP_0;
    // Must be read before Replace, which destroys the old pop-up and would make the answer false
    // each time.
    const bool existed = FrameGetChild(frame, CHILD_HINT_POPUP) != 0;
    // The pop-up is the hint skin; what it shows of the record is not
    // built, so the record goes nowhere.
    (void)msg;
    const FrameId popup = Replace(frame, CHILD_HINT_POPUP, kind == 0 ? 0x330 : 0x320, FrameDefProc, nullptr);
    if (!popup)
        return;
    FrameSetMouseFlags(popup, 0x11, 0);
    // Kind 0 gets no close flag; the other kinds do.
    FramePushClass(popup, UiCtlHintProc, kind == 0 ? UI_CTL_HINT_FLAG_ALT : UI_CTL_HINT_FLAG_ALT | UI_CTL_HINT_FLAG_CLOSE);
    // Fades in only when no pop-up was up, so replacing one does not make it blink.
    if (!existed)
        FrameFade(popup, 0, 1, 0.5f, 0);
    const float w = View().screen[0], h = View().screen[1];
    // On a 1024 by 768 screen kind 0 is centred at (337, 320), and the other kinds sit at (25,
    // 570).
    const FramePoint at = kind == 0 ? FramePoint{(w - 350) / 2, (h - 128) / 2} : FramePoint{25, h - 198};
    FrameSetRect(popup, at, {350, 128});
}

// The developer skill log: "<agent> used <skill>" and the like on the
// developer channel.
void OnSkillLog(uint32_t code, const void *msg) {
    const uint32_t agent = GmMsgWord(msg, 0), skill = GmMsgWord(msg, 1);
    // Tested first because the id is used for the skill lookup at the end of the line.
    if (skill >= SKILLS) {
        GmViewNotifyDrop(code, "no such skill");
        return;
    }
    const char16_t *line;
    // An invalid or nameless agent does not stop the log line; it starts with the TEXT_NO_NAME
    // text instead.
    if (CharCliAgentIdValid(agent) && CharCliAgentGetName(agent)) {
        char16_t name[64];
        CopyName(name, CharCliAgentGetName(agent), 63);
        line = TextEncode(TEXT_LITERAL, TEXT_PARAM_STR1, name, TEXT_PARAM_NONE);
    } else {
        line = TextEncodeId(TEXT_NO_NAME);
    }
    // The line grows from left to right: agent, then the words for this code, then the skill's
    // name. The subtraction holds because the dispatcher calls this only for codes in the skill
    // log range.
    line = TextConcatLiteral(line, SKILL_LOG_WORDS[code - GM_MSG_SKILL_LOG_FIRST]);
    line = TextConcatId(line, ConstSkillGet(skill).nameId);
    const CommChatPost post{CHANNEL_DEV, line};
    // Broadcast to the frames as a chat post, where the other notices go through
    // CommPostCodedText.
    FrameBroadcastMsg(UI_MSG_CHAT_POST, &post, nullptr);
}

}  // namespace

// Lets the other notification files post on a channel. The text must already be well coded, since
// the check made in Post is not repeated here.
void GmViewNotifyPost(uint32_t channel, const char16_t *coded) {
    CommPostCodedText(channel, coded);
}

// Builds the command by hand, widening ASCII characters one at a time. The prefix has 10
// characters and a 32-bit id has at most 10 digits, so with the terminator 21 of the 32 places are
// used. Target 4711 gives "/.examine 4711", and a target of 0 is sent as well.
void GmViewExamineTarget() {
    char16_t command[32];
    const uint32_t target = AvSelectGetTarget();
    const char *format = "/.examine ";
    uint32_t n = 0;
    for (; format[n]; ++n)
        command[n] = char16_t(format[n]);
    char digits[12];
    std::snprintf(digits, sizeof(digits), "%u", target);
    for (const char *d = digits; *d; ++d)
        command[n++] = char16_t(*d);
    command[n] = 0;
    CommSendCommand(command, 0);
}

// Routes one notification to its handler. True means that the code belongs here, not that
// something was shown: records dropped for bad data and windows that are absent still answer true,
// so nobody else should try the code. The out parameter is not used.
bool GmViewNotifyText(FrameId frame, uint32_t code, const void *msg, void *) {
    GmViewState &view = View();
    // The two ranges are settled before the switch, which then needs no case for their single
    // codes.
    if (code >= GM_MSG_SKILL_LOG_FIRST && code <= GM_MSG_SKILL_LOG_LAST) {
        OnSkillLog(code, msg);
        return true;
    }
    if (code >= MSG_QUEST_DONE_FIRST && code <= MSG_QUEST_DONE_LAST) {
        // A live overlay hears the notification itself; a new one is handed the first.
        if (FrameGetChild(frame, CHILD_QUEST_DONE))
            return true;
        // A new overlay was not there to hear the broadcast, so the same code and record are sent
        // to it by hand once its layer is set.
        if (const FrameId done = FrameCreate(frame, 0x80, CHILD_QUEST_DONE, GmQuestCompleteProc, 0, nullptr)) {
            FrameSetLayer(done, 6);
            FrameSendMsg(done, code, msg, nullptr);
        }
        return true;
    }
    switch (code) {
    case UI_MSG_SHOW_TEXT:
        OnShowText(frame, msg);
        return true;
    case MSG_SKILL_LIST_REFRESH:
        GmCtlSkillListContext().OnAttributeChange(GmMsgWord(msg, 0), GmMsgWord(msg, 1));
        return true;
    // Same effect as the case above, but the second value comes through a pointer, which must be
    // checked before it is read.
    case MSG_SKILL_LIST_REFRESH_PTR: {
        const auto *pointed = reinterpret_cast<const uint32_t *>(Slot(msg, 1));
        if (!pointed) {
            GmViewNotifyDrop(code, "msg.data");
            return true;
        }
        GmCtlSkillListContext().OnAttributeChange(uint32_t(Slot(msg, 0)), *pointed);
        return true;
    }
    case MSG_HERO_ACTIVATED: {
        if (!msg) {
            GmViewNotifyDrop(code, "msg.data");
            return true;
        }
        // The record's first word is the hero, and the same record is then read whole as a
        // CharCliHeroActive.
        const uint32_t hero = GmMsgWord(msg);
        GmViewPostHeroAttribNotice(*static_cast<const CharCliHeroActive *>(msg));
        // The extra notice needs both hero 16 and a mission with the guide flag; the mission
        // pointer may be null, so it is tested before its flags.
        if (hero == HERO_GUIDE && view.mission && (view.mission->flags & MISSION_FLAG_GUIDE))
            CommPostCodedText(CHANNEL_NOTICE, TextEncode(TEXT_GUIDE, TEXT_PARAM_CODED1, TextEncodeId(TEXT_GUIDE_NAME),
                                                         TEXT_PARAM_NONE));
        return true;
    }
    case MSG_HERO_MODE:
        OnHeroMode(msg);
        return true;
    // The notification's own data is not read; it is passed on as a second code carrying the value
    // 1.
    case MSG_TRAVEL_PROMPT: {
        const uint32_t on = 1;
        FrameBroadcastMsg(MSG_TRAVEL_PROMPT_ON, &on, nullptr);
        return true;
    }
    case UI_MSG_CHAT_POST:
        OnChatPost(frame, msg);
        return true;
    case UI_MSG_RECORD_0C:
        OnNpcDialogue(msg);
        return true;
    case MSG_FRIEND_UPDATE:
        OnFriendUpdate(msg);
        return true;
    // Forwarded as it came; with no chat window the line goes nowhere.
    case MSG_CHAT_LINE:
        if (const FrameId chat = FrameGetChild(frame, GM_CHILD_CHAT))
            FrameSendMsg(chat, 75, msg, nullptr);
        return true;
    case MSG_CREDITS: {
        // While credits are showing, a further request is ignored and its chapter is not switched
        // to.
        if (FrameGetChild(frame, CHILD_CREDITS))
            return true;
        if (const FrameId credits = CreateOnce(frame, CHILD_CREDITS, 0x80, -4, nullptr, CreditsProc))
            FrameSendMsg(credits, CREDITS_MSG_SHOW_CHAPTER, FrameMsgFromValue(int32_t(GmMsgWord(msg, 0))), nullptr);
        return true;
    }
    // Unlike the full credits above, the chapter is fixed at 5 and the frame gets a dialog skin
    // and a set size and place. The class is pushed before the size is set.
    case MSG_CREDITS_BOX: {
        if (FrameGetChild(frame, CHILD_CREDITS_BOX))
            return true;
        const FrameId box = CreateOnce(frame, CHILD_CREDITS_BOX, 0x1020, 0, nullptr, CreditsProc);
        if (!box)
            return true;
        FramePushClass(box, UiCtlDlgProc, CREDITS_BOX_SKIN_FLAGS);
        FrameSetDefaultSize(box, 300, 300);
        FrameSetRect(box, {362, 234}, {300, 300});
        FrameSendMsg(box, CREDITS_MSG_SHOW_CHAPTER, FrameMsgFromValue(5), nullptr);
        return true;
    }
    // Also reached from MSG_QUEST below, which broadcasts its text under this code.
    case MSG_NOTIFY_TEXT:
        if (const FrameId notify = FrameGetChild(frame, CHILD_NOTIFY_TEXT))
            SendQueueItem(notify, 0, 0, GmNotifyTextProc, msg);
        return true;
    case MSG_GADGET_TEXT:
        // The gadget client raises it for its server text; the view shows
        // nothing for it.
        return true;
    case MSG_UNLOCK_0:
    case MSG_UNLOCK_1:
    case MSG_UNLOCK_2:
    case MSG_UNLOCK_3:
        OnUnlock(frame, code, msg);
        return true;
    case MSG_DISTRICT:
        if (const FrameId district = FrameGetChild(frame, CHILD_DISTRICT)) {
            // The district frame expects four words: the mission id, a zero, the language and the
            // address of the original record. The array is local, so it is valid only during the
            // send.
            const uintptr_t record[4] = {view.missionId, 0, MissionCliGetDistrictLanguage(),
                                         reinterpret_cast<uintptr_t>(msg)};
            FrameSendMsg(district, 70, record, nullptr);
        }
        return true;
    case MSG_GUILD_INVITE:
        OnGuildInvite(msg);
        return true;
    case MSG_GUILD_MEMBER:
        OnGuildMember(msg);
        return true;
    case UI_MSG_HINT:
        OnHint(frame, msg);
        return true;
    case MSG_HINT_CLOSE:
        // Mirrors OnHint: the first word is the code under which the hint was added, and nothing
        // is sent while the hint area is customized away.
        if (!HiddenByCustomize(CHILD_HINT))
            if (const FrameId hint = FrameGetChild(frame, CHILD_HINT))
                FrameSendMsg(hint, 74, FrameMsgFromValue(int32_t(GmMsgWord(msg, 0))), nullptr);
        return true;
    case MSG_PREF_ON: {
        const uint32_t pref = GmMsgWord(msg, 1);
        // The id comes from the message, so it is bounded before it is used as a flag. This case
        // can switch a preference on but not off.
        if (pref < PREF_FLAGS)
            PrefSetFlag(pref, 1);
        return true;
    }
    case MSG_TIP_ITEM_LEFT_BAG:
    case MSG_TIP_ITEM_DELETED:
    case MSG_TIP_ITEM_CHANGED:
    case MSG_TIP_ITEM_FILES_READY:
        // The tips are registered under the item: a bag removal names it
        // in its second word, the others in their first.
        UiTipClose(GmMsgWord(msg, code == MSG_TIP_ITEM_LEFT_BAG ? 1 : 0));
        // Both codes carry the item id in their first word, which is the layout
        // MSG_ITEM_ICON_CHANGED expects, so the record is passed on unchanged. Removal from a bag
        // and deletion only close the tip.
        if (code == MSG_TIP_ITEM_CHANGED || code == MSG_TIP_ITEM_FILES_READY)
            FrameBroadcastMsg(MSG_ITEM_ICON_CHANGED, msg, nullptr);
        return true;
    case MSG_BOOK:
        DialogCloseNpcInteract(frame);
        // Creates the book when there is none; the second lookup then finds either the old or the
        // new frame, so both get the record through the same send.
        if (!FrameGetChild(frame, CHILD_BOOK))
            if (const FrameId book = FrameCreate(frame, 0x20, CHILD_BOOK, BkMainProc, 0, u"Book"))
                FrameSetForm(book, u"GmView");
        if (const FrameId book = FrameGetChild(frame, CHILD_BOOK))
            FrameSendMsg(book, 70, msg, nullptr);
        return true;
    case MSG_PARTY_JOINED:
        OnPartyJoined(msg);
        return true;
    case MSG_PARTY_ERROR:
        // The text pointer may be null, and Post rejects it if it is not a coded text.
        if (const auto *text = reinterpret_cast<const char16_t *>(Slot(msg, 1)))
            Post(CHANNEL_ERROR, text);
        return true;
    case MSG_HERO_ADD: {
        const auto *hero = reinterpret_cast<const PartyHero *>(Slot(msg, 1));
        if (!hero) {
            GmViewNotifyDrop(code, "msg.data");
            return true;
        }
        // The skill list learns the owner of heroes of all players, while the commander window
        // below is only for the player's own.
        GmCtlSkillListContext().OnPlayerRecord(hero->agentId, hero->ownerPlayerId);
        if (hero->ownerPlayerId == MissionCliGetPlayerId())
            GmHeroCommanderAssign(hero->heroValue);
        return true;
    }
    case MSG_HERO_REMOVE:
        // Word 2 is the owner and word 3 the hero. Heroes of other players need no cleanup here,
        // because only the player's own were assigned a commander.
        if (GmMsgWord(msg, 2) == MissionCliGetPlayerId()) {
            const uint32_t hero = GmMsgWord(msg, 3);
            FrameBroadcastMsg(MSG_HERO_CLOSE, &hero, nullptr);
            GmHeroCommanderRemove(hero);
        }
        return true;
    case MSG_PLAYER_JOINED: {
        const auto *player = reinterpret_cast<const PartyPlayer *>(Slot(msg, 1));
        // The single-player form of the loop in OnPartyJoined, with the same exclusion of the
        // player's own agent.
        if (player && CharCliPlayerGetAgent(player->playerId) != CharCliAgentGetControlled())
            GmFriendNoteRecent(player->playerId, RECENT_PARTY);
        return true;
    }
    case MSG_REDIRECT:
        // A new offer replaces the dialog; it binds its own form and sits
        // in the middle of the view.
        while (const FrameId old = FrameGetChild(frame, CHILD_REDIRECT))
            FrameDestroy(old);
        if (const FrameId redirect = FrameCreate(frame, 0, CHILD_REDIRECT, PtRedirectProc, 0, u"DlgRedirect")) {
            FramePushClass(redirect, UiCtlTipProc, 0);
            FrameSetLayer(redirect, 2);
            FrameSetRectAnchored(redirect, {0, 0}, REDIRECT_SIZE, 0);
        }
        return true;
    case MSG_SEARCH_REQUEST: {
        // The entry is looked up by id and may be gone by now, so its absence is logged and
        // nothing is posted.
        const PartySearchEntry *entry = PartyCliSearchGet(GmMsgWord(msg, 0));
        if (!entry) {
            GmViewNotifyDrop(code, "searchParty");
            return true;
        }
        char16_t name[PARTY_SEARCH_NAME_CHARS + 1];
        CopyName(name, entry->name, PARTY_SEARCH_NAME_CHARS);
        CommPostCodedText(CHANNEL_NOTICE, TextEncode(TEXT_SEARCH_REQUEST, TEXT_PARAM_STR1, name, TEXT_PARAM_NONE));
        return true;
    }
    case MSG_TRAVEL_RESULT: {
        const PartyCliContext *party = PartyCliContextGet();
        // A message box needs all of these: a party context, its battle flag, and 8 in slot 1.
        // Other results are taken as handled without showing anything.
        if (!party || !(party->flags & PARTY_FLAG_BATTLE) || Slot(msg, 1) != 8)
            return true;
        // The party client sends its refusal as a coded text, not an id.
        const auto *text = reinterpret_cast<const char16_t *>(Slot(msg, 2));
        const uint32_t style = Slot(msg, 0) == 80 ? 1 : 0;
        if (text && text[0])
            UiMsgBoxCreate(frame, CHILD_MSG_BOX, text, int32_t(style), 0);
        return true;
    }
    case MSG_HINT_POPUP_0:
    case 0x10000145:
    case MSG_HINT_POPUP_2:
        OnHintPopup(frame, code, msg);
        return true;
    case MSG_QUEST: {
        // Zeroed first, so a lookup that fills nothing in leaves a null name and the notice is
        // skipped.
        CharQuestInfo info{};
        CharCliQuestGetInfo(GmMsgWord(msg, 0), &info);
        if (info.name && info.name[0] && TextValidateCoded(info.name)) {
            const uintptr_t notice[1] = {
                reinterpret_cast<uintptr_t>(TextEncode(TEXT_QUEST, TEXT_PARAM_CODED1, info.name, TEXT_PARAM_NONE))};
            // Goes out as a one-word record holding the text's address, which the MSG_NOTIFY_TEXT
            // case hands to the notify queue.
            FrameBroadcastMsg(MSG_NOTIFY_TEXT, notice, nullptr);
        }
        return true;
    }
    case UI_MSG_RECORD_158:
        // A live summary is updated with message 70; a new one gets the same record as its
        // creation parameter, so it needs no extra send.
        if (const FrameId score = FrameGetChild(frame, GM_CHILD_SCORE_SUMMARY)) {
            FrameSendMsg(score, 70, msg, nullptr);
        } else if (const FrameId made = FrameCreate(frame, 0x100, GM_CHILD_SCORE_SUMMARY, ScoreSummaryProc,
                                                    reinterpret_cast<uintptr_t>(msg), nullptr)) {
            FrameSetLayer(made, 3);
        }
        return true;
    case MSG_OVERLAY: {
        if (!GmOverlayShow(frame, static_cast<const uint32_t *>(msg)))
            GmViewNotifyDrop(code, "overlay");
        return true;
    }
    case MSG_ANIM_MONITOR: {
        FrameId monitor = FrameGetChild(frame, CHILD_ANIM_MONITOR);
        if (!monitor) {
            monitor = FrameCreate(frame, 0, CHILD_ANIM_MONITOR, GmAnimMonitorProc, 0, u"AnimMonitor");
            if (monitor)
                FrameSetForm(monitor, u"GmView");
        }
        // A monitor made just now and one already open both receive the original code and record.
        if (monitor)
            FrameSendMsg(monitor, code, msg, nullptr);
        return true;
    }
    default:
        // Tells the caller that the code is not one of these and is free for another handler.
        return false;
    }
}

void GmViewNotifyTextRegister(FrameId frame) {
    for (uint32_t code : TEXT_CODES)
        FrameRegisterMsg(frame, code);
    // The party-joined code depends on the mode, which is why it is not in TEXT_CODES: an
    // observing view registers 0x10000129 in its place and so does not ask here for the party
    // window rebuild in OnPartyJoined.
    if (GmViewIsObserving())
        FrameRegisterMsg(frame, 0x10000129);
    else
        FrameRegisterMsg(frame, MSG_PARTY_JOINED);
}

bool GmViewNotifyTextOwns(uint32_t code) {
    // Covers codes that GmViewNotifyText handles but that are not in the table. They must be named
    // here as well, or a caller asking by code would take them for someone else's.
    if ((code >= GM_MSG_SKILL_LOG_FIRST && code <= GM_MSG_SKILL_LOG_LAST) || code == MSG_ANIM_MONITOR ||
        code == MSG_PARTY_JOINED)
        return true;
    for (uint32_t own : TEXT_CODES)
        if (code == own)
            return true;
    return false;
}

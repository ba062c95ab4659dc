/*
 * Runs the character creation screen as a wizard of six states over one CrContext, which holds the
 * player's choices. Buttons and pages notify the frame, which changes the context's state; the
 * context's broadcast comes back to CharCreateProc, and ShowState shows the children for that
 * state. Item and profession notices go to the context, and the update message drives its Tick.
 * Commit sends the create request; the server's notice leads to OnCreated, which selects the new
 * character, and OnPlayAnswered handles the answer. The commit pending flag spans the time between
 * these two and keeps a second notice out.
 */
#include "ui/game/charcreate/crframe.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlstr.h"
#include "char/cli/charcliattrib.h"
#include "char/cli/charcliplayer.h"
#include "composite/cpsapi.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frform.h"
#include "engine/frame/frkey.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtex2d.h"
#include "engine/text/textapi.h"
#include "item/cli/itclimsg.h"
#include "mission/cli/msclimsg.h"
#include "mission/cli/mscliclock.h"
#include "net/cli/gcapi.h"
#include "net/cli/gctrans.h"
#include "pref/prapi.h"
#include "ui/char/uicharselect.h"
#include "ui/dialog/uierror.h"
#include "ui/game/charcreate/crappearance.h"
#include "ui/game/charcreate/crappearancedoll.h"
#include "ui/game/charcreate/crbodyscale.h"
#include "ui/game/charcreate/crchapter.h"
#include "ui/game/charcreate/crcontext.h"
#include "ui/game/charcreate/critemcolor.h"
#include "ui/game/charcreate/crname.h"
#include "ui/game/charcreate/crprofession.h"
#include "ui/game/charcreate/crsex.h"
#include "ui/game/charcreate/crstate.h"
#include "ui/controls/uictlbtn.h"
#include "ui/store/storewizard.h"
#include "ui/uidefs.h"
#include "ui/uiicon.h"
#include "ui/uinamecreator.h"
#include "ui/uipregame.h"
#include "ui/uiservices.h"

namespace {

constexpr uint32_t PREF_STRING_CHARACTER_NAME = 2;
constexpr uint32_t LOGIN_EVENT_PLAY = 35;
constexpr uint32_t PLAY_OK = 0;
constexpr uint32_t PLAY_CANCELLED = 1;
// The error box of a created-character notice the frame cannot keep.
constexpr uint32_t CHAR_CREATE_ERROR_BAD_RECORD = 0;
constexpr uint32_t STATE_ALL = 0xFFFFFFFF;
constexpr uint32_t STYLE_CREATE_BUTTON = CTLBTN_STYLE_DEFAULT | CTLBTN_STYLE_NO_BOX;
constexpr uint32_t STYLE_TITLE = 0x24000;
constexpr uint32_t STYLE_HELP_TEXT = 0x100;
constexpr uint32_t HELP_TEXT_COLOR = 0xFFFFFFFF;
constexpr uint32_t HELP_TEXT_FONT_FLAGS = 16;
constexpr FrameSize HELP_ART_SIZE{128, 64};
constexpr uint32_t HELP_TEXTURE_OP = 7;
constexpr uint32_t HELP_MATERIAL_FLAGS = 992;
constexpr int32_t HELP_CHILD_TEXT = 0;
constexpr int32_t HELP_CHILD_IMAGE = 1;

// The mask 0x38 has bits 3, 4 and 5, so the doll shows in the last three states. StateCancel
// (0x01) and StatePrev (0x3e) share one back button proc and never show together, and StateNext
// (0x1f) gives way to StateCreate (0x20) in state 5.
struct ChildRow {
    const char16_t *name;
    FrameProc proc;
    uint32_t states;  // bit s: shown in state s
    int32_t layer;
    bool dialog;  // takes CtlDefDlgProc and the focus
};

// The row index is the child code.
constexpr ChildRow s_charCreateChildren[CHAR_CREATE_TABLE_ROWS] = {
    {u"Appearance", CrAppearanceGroupProc, 0x08, 0, false},
    {u"BodyScale", CrBodyScalePageProc, 0x10, 0, false},
    {u"CameraHelp", CharCreateCameraHelpProc, 0x20, 0, false},
    {u"Chapter", CCrChapterPage::Proc, 0x01, 0, false},
    {u"Doll", CrDollProc, 0x38, 0, false},
    {u"ItemColor", CrItemColorPageProc, 0x10, 0, false},
    {u"Name", CharCreateNameProc, 0x20, 0, true},
    {u"Profession", CCrProfessionPage::Proc, 0x02, 0, false},
    {u"Sex", CCrSexPage::Proc, 0x04, 0, true},
    {u"State", CrStateBarProc, 0x3f, 0, false},
    {u"StateCancel", WizardBtnBackProc, 0x01, 2, false},
    {u"StateCreate", CharCreateBtnCreateProc, 0x20, 2, false},
    {u"StateNext", WizardBtnNextProc, 0x1f, 2, false},
    {u"StatePrev", WizardBtnBackProc, 0x3e, 2, false},
    {u"StateTitle", CharCreateTitleProc, STATE_ALL, 1, false},
};

struct StateRow {
    uint32_t title;
    const char16_t *form;
};
// Indexed by state, so the order must match the state bits of the child table.
constexpr StateRow s_states[CREATE_STATES] = {
    {362, u"CharCreate-StateChapterSelection"}, {364, u"CharCreate-StateProfession"},
    {366, u"CharCreate-StateSex"},              {360, u"CharCreate-StateAppearance"},
    {361, u"CharCreate-StateBody"},             {365, u"CharCreate-StateName"},
};

// Lives from the create to the destroy message and owns context. created first holds the name
// being requested and, once the server has accepted it, the full record that the parent gets a
// pointer to.
struct CharCreateFrame {
    CrContext *context;
    FrameId frame;
    uint32_t flags;
    CharCreateResult created;
};

// FRAME_MSG_CLIENT_MSG is not among them: OnCreated registers it and OnPlayAnswered drops it, so
// the frame listens for client messages only while a select is unanswered.
constexpr uint32_t s_registered[] = {
    CR_MSG_STATE_CHANGED,   CR_MSG_READY_CHANGED,           FRAME_MSG_UPDATE,
    UI_MSG_PROFESSIONS,     UI_MSG_CHARACTER_CREATE_FAILED, UI_MSG_CHARACTER_CREATED,
    UI_MSG_ITEM_REPLACED_NEW, UI_MSG_ITEM_DELETED,          UI_MSG_ITEM_REFRESH,
    UI_MSG_CREATE_CANCELLED, UI_MSG_CREATE_COMMIT_PENDING,
};

CharCreateFrame *Get(const FrameMsgHdr *hdr) {
    return CtlInstanceGet<CharCreateFrame>(hdr);
}

void PlayNavigationSound() {
    char16_t path[3];
    UiPlaySound(UiArtPath(CHAR_CREATE_SOUND, path), 0);
}

// Children are created the first time their state comes up and afterwards only hidden or shown, so
// a page the player returns to is the same frame. Each gets the context as its create parameter.
void ShowState(CharCreateFrame *cc) {
    const uint32_t state = cc->context->GetState();
    ASSERTMSG(state < CREATE_STATES, "state < CREATE_STATES");
    for (int32_t code = 0; code < CHAR_CREATE_TABLE_ROWS; ++code) {
        const ChildRow &row = s_charCreateChildren[code];
        FrameId child = FrameGetChild(cc->frame, code);
        if (!(row.states & (1u << state))) {
            if (child)
                FrameShow(child, 0);
            continue;
        }
        if (child) {
            FrameShow(child, 1);
        } else {
            child = FrameCreate(cc->frame, 0, code, row.proc, reinterpret_cast<uintptr_t>(cc->context),
                                row.name);
            if (row.dialog)
                FramePushClass(child, CtlDefDlgProc, 0);
            if (row.layer)
                FrameSetLayer(child, row.layer);
        }
        if (row.dialog)
            FrameSetFocus(child);
    }
    // The title row has all bits set, so the loop has created it by now, also on the first call.
    if (const FrameId title = FrameGetChild(cc->frame, CHAR_CREATE_CHILD_TITLE))
        FrameSendMsg(title, CTLTEXT_MSG_SET_CODED_TEXT, TextEncodeId(s_states[state].title), nullptr);
    FrameSetForm(cc->frame, s_states[state].form);
}

// Covers only the children of the table, not the boxes and the wait dialog, so these stay usable
// over a disabled screen. The create button is set a second time because the loop enables it
// without asking whether the context is ready.
void EnableAll(CharCreateFrame *cc, bool enable) {
    for (int32_t code = 0; code < CHAR_CREATE_TABLE_ROWS; ++code)
        if (const FrameId child = FrameGetChild(cc->frame, code))
            FrameEnable(child, enable);
    if (const FrameId create = FrameGetChild(cc->frame, CHAR_CREATE_CHILD_CREATE))
        FrameEnable(create, enable && cc->context->IsReady());
}

void OnReadyChanged(CharCreateFrame *cc) {
    // The button exists only after the last state was shown once; when it is made,
    // CharCreateBtnCreateProc takes the readiness from the context.
    if (const FrameId create = FrameGetChild(cc->frame, CHAR_CREATE_CHILD_CREATE))
        FrameEnable(create, cc->context->IsReady() != 0);
}

// The name as the name page holds it.
void ReadName(CharCreateFrame *cc, char16_t name[CHAR_CREATE_NAME_UNITS]) {
    // Without a name page, or if the page writes nothing, the result is an empty name. The last
    // unit is forced to 0 so that the name is terminated whatever the page wrote.
    name[0] = 0;
    UiNameCreatorText get{CHAR_CREATE_NAME_UNITS, name};
    if (const FrameId page = FrameGetChild(cc->frame, CHAR_CREATE_CHILD_NAME))
        FrameSendMsg(page, UI_NAME_CREATOR_MSG_GET_TEXT, &get, nullptr);
    name[CHAR_CREATE_NAME_UNITS - 1] = 0;
}

// Packs two bytes into each character unit, the first in the low half: the bytes 3, 5, 1 become
// 0x0503, 0x0001. The size count / 2 + 2 leaves at least one 0 unit at the end, here 3 units for 2
// used.
void StoreSlotOrder(const uint8_t *bytes, uint32_t count) {
    std::vector<char16_t> text(count / 2 + 2, 0);
    for (uint32_t i = 0; i < count; ++i)
        text[i / 2] = char16_t(text[i / 2] | uint32_t(bytes[i]) << (8 * (i % 2)));
    PrefSetString(PREF_STRING_SLOT_ORDER, text.data());
}

void UpdateSlotOrder(CharCreateFrame *cc, const char16_t *name) {
    std::vector<GcCharacter> characters;
    GcCharacter c;
    for (uint32_t i = 0; GcApiGetCharacter(i, &c); ++i) {
        if (!c.state) {
            c.name[GC_NAME_CHARS - 1] = 0;
            characters.push_back(c);
        }
    }
    // The name pointers are taken only after characters is complete, as a growing vector moves its
    // elements and would leave earlier pointers dangling.
    std::vector<const char16_t *> names;
    for (const GcCharacter &kept : characters)
        names.push_back(kept.name);
    int32_t slot = 0;
    if (const FrameId stage = cc->context->GetStageFrame())
        FrameSendMsg(stage, PREGAME_MSG_GET_CREATION_SLOT, nullptr, &slot);
    uint8_t stored[CHAR_SELECT_SLOT_ORDER_MAX];
    const uint32_t storedCount = CharSelectReadSlotOrder(stored);
    uint8_t order[CHAR_SELECT_SLOT_ORDER_MAX];
    const uint32_t count = CharCreateOrderInsert(stored, storedCount, names.data(), uint32_t(names.size()), name,
                                                 uint32_t(slot) & 0xFF, order, CHAR_SELECT_SLOT_ORDER_MAX);
    StoreSlotOrder(order, count);
}

// Sends the request for the name in created.name, which the caller must have filled. The screen
// stays disabled until a refusal enables it again or the created notice takes over.
void Commit(CharCreateFrame *cc) {
    PlayNavigationSound();
    const uint32_t appearance = cc->context->GetAppearance();
    EnableAll(cc, false);
    UpdateSlotOrder(cc, cc->created.name);
    const uint32_t record[2] = {appearance, 0};
    MsCliCharCreate(cc->created.name, record);
}

void OnCreated(CharCreateFrame *cc, const MissionCliCharacterCreated *created) {
    // A second notice while the first is being played would start a second play.
    if (cc->flags & CHAR_CREATE_FLAG_COMMIT_PENDING) {
        LogMsgA(2, "Created character notice ignored: the last one is still being played");
        return;
    }
    // The record holds 64 summary bytes; a longer summary is refused rather
    // than cut, and the creation is shown as failed.
    if (!created || created->summaryBytes > CHAR_CREATE_SUMMARY_MAX) {
        LogMsgA(2, "Created character refused: summary of %u bytes (at most %u)",
                created ? created->summaryBytes : 0u, CHAR_CREATE_SUMMARY_MAX);
        // The screen is left disabled: the way on is the box, whose answer ends the creation in
        // OnChildNotify.
        EnableAll(cc, false);
        UiMsgBoxCreateForCode(cc->frame, CHAR_CREATE_CHILD_PLAY_ERROR, CHAR_CREATE_ERROR_BAD_RECORD);
        return;
    }
    const char16_t *name = created->name ? created->name : u"";
    PrefSetString(PREF_STRING_CHARACTER_NAME, name);
    EnableAll(cc, false);
    // From here on the context sends no more dye or profession requests.
    cc->context->SetCreatePending();
    FrameCreate(cc->frame, 0, CHAR_CREATE_CHILD_NET_WAIT, DlgNetCancelProc, 0, nullptr);
    const uint32_t chat[2] = {0, 0};
    FrameBroadcastMsg(UI_MSG_CHAT_SESSION, chat, nullptr);
    // The notice is copied because the select is answered by a later message. The name and the
    // summary are cleared first, so the bytes past their end are 0.
    memcpy(cc->created.key, created->id, sizeof(cc->created.key));
    memset(cc->created.name, 0, sizeof(cc->created.name));
    StrCopy(cc->created.name, name, CHAR_CREATE_NAME_UNITS);
    cc->created.mission = created->value;
    cc->created.summaryBytes = created->summaryBytes;
    memset(cc->created.summary, 0, sizeof(cc->created.summary));
    if (created->summaryBytes && created->summary)
        memcpy(cc->created.summary, created->summary, created->summaryBytes);
    // Registered before the select, so the frame is listening when the answer comes.
    FrameRegisterMsg(cc->frame, FRAME_MSG_CLIENT_MSG);
    GcApiSelectCharacter(cc->created.name);
    cc->flags |= CHAR_CREATE_FLAG_COMMIT_PENDING;
}

void OnRefused(CharCreateFrame *cc, uint32_t code) {
    // A late refusal must not enable the screen while the select is open, since the create button
    // would then overwrite the name in created.
    if (cc->flags & CHAR_CREATE_FLAG_COMMIT_PENDING) {
        LogMsgA(2, "Creation refusal %u ignored: the created character is being played", code);
        return;
    }
    EnableAll(cc, true);
    char16_t name[CHAR_CREATE_NAME_UNITS];
    ReadName(cc, name);
    UiErrorBoxCreateWithName(cc->frame, CHAR_CREATE_CHILD_REFUSED, code, name);
}

void OnPlayAnswered(CharCreateFrame *cc, const FrameMsgClientMsg *m) {
    if (m->msgId != LOGIN_EVENT_PLAY || !(cc->flags & CHAR_CREATE_FLAG_COMMIT_PENDING))
        return;
    // With the flag cleared and the message dropped, a further answer to the same select is passed
    // over.
    cc->flags &= ~CHAR_CREATE_FLAG_COMMIT_PENDING;
    FrameUnregisterMsg(cc->frame, FRAME_MSG_CLIENT_MSG);
    if (const FrameId wait = FrameGetChild(cc->frame, CHAR_CREATE_CHILD_NET_WAIT))
        FrameDestroy(wait);
    // A result too short to read is a failure, shown by the box of its code.
    const bool whole = m->data && m->bytes >= sizeof(GcSelectResult);
    // The start value 0 equals PLAY_OK, so result alone does not prove success; whole must be true
    // as well. Four bytes holding 1 are enough for a cancel, a missing or shorter message gives
    // the box of code 0, and another code gets the detailed box only if the whole record came.
    uint32_t result = CHAR_CREATE_ERROR_BAD_RECORD;
    if (m->data && m->bytes >= sizeof(result))
        memcpy(&result, m->data, sizeof(result));
    if (result == PLAY_OK && whole)
        FrameNotifyParent(cc->frame, CHAR_CREATE_NOTIFY_PLAYING, reinterpret_cast<intptr_t>(&cc->created), 0);
    else if (result == PLAY_CANCELLED)
        FrameNotifyParent(cc->frame, CHAR_CREATE_NOTIFY_ENDED, 0, 0);
    else if (whole)
        UiMsgBoxCreateForError(cc->frame, CHAR_CREATE_CHILD_PLAY_ERROR, UI_ERROR_CONTEXT_PLAY, m->data);
    else
        UiMsgBoxCreateForCode(cc->frame, CHAR_CREATE_CHILD_PLAY_ERROR, result);
}

void OnChildNotify(CharCreateFrame *cc, const FrameMsgNotify *n) {
    const int32_t code = n->notifyCode;
    CrContext *context = cc->context;
    switch (n->childCode) {
    // The three pages move on like the next button. Only the context's state is changed here;
    // ShowState runs when CR_MSG_STATE_CHANGED arrives.
    case CHAR_CREATE_CHILD_CHAPTER:
    case CHAR_CREATE_CHILD_PROFESSION:
    case CHAR_CREATE_CHILD_SEX:
    case CHAR_CREATE_CHILD_NEXT:
        if (code != UI_NOTIFY_DONE)
            return;
        PlayNavigationSound();
        if (context->GetState() + 1 < CREATE_STATES)
            context->SetState(context->GetState() + 1);
        return;
    case CHAR_CREATE_CHILD_PREV:
        if (code != UI_NOTIFY_DONE)
            return;
        PlayNavigationSound();
        // The state is unsigned, so going back from 0 would wrap.
        if (context->GetState() > 0)
            context->SetState(context->GetState() - 1);
        return;
    case CHAR_CREATE_CHILD_CANCEL:
        if (code != UI_NOTIFY_DONE)
            return;
        PlayNavigationSound();
        // Set before the parent is told, so a UI_MSG_CREATE_CANCELLED query made during the notice
        // already gets 1.
        cc->flags |= CHAR_CREATE_FLAG_CANCELLED;
        FrameNotifyParent(cc->frame, CHAR_CREATE_NOTIFY_CANCELLED, 0, 0);
        return;
    case CHAR_CREATE_CHILD_CREATE:
        if (code != UI_NOTIFY_DONE)
            return;
        ReadName(cc, cc->created.name);
        Commit(cc);
        return;
    case CHAR_CREATE_CHILD_REFUSED:
        // Done gives the screen back for another try; cancel sends the request again with the name
        // still in created.name.
        if (code == UI_NOTIFY_DONE)
            EnableAll(cc, true);
        else if (code == UI_NOTIFY_CANCEL)
            Commit(cc);
        return;
    case CHAR_CREATE_CHILD_PLAY_ERROR:
        if (code == UI_NOTIFY_DONE || code == UI_NOTIFY_CANCEL)
            FrameNotifyParent(cc->frame, CHAR_CREATE_NOTIFY_ENDED, 0, 0);
        return;
    default:
        return;
    }
}

void Create(const FrameMsgHdr *hdr, const CharCreateParam *param) {
    ASSERTMSG(param, "param");
    CharCreateFrame *cc = CtlInstanceCreate<CharCreateFrame>(hdr);
    cc->frame = hdr->frameId;
    UiIconCreateSkillOverlays();
    // The context announces its state while it is being set up, before this frame has registered
    // for that message, so ShowState is called directly below.
    cc->context = new CrContext(param->stage);
    param->pvp ? cc->context->SetPvp() : cc->context->SetRoleplay();
    // The doll is made ahead of the states that show it; ShowState then finds it and hides it in
    // state 0.
    const ChildRow &doll = s_charCreateChildren[CHAR_CREATE_CHILD_DOLL];
    FrameCreate(cc->frame, 0, CHAR_CREATE_CHILD_DOLL, doll.proc, reinterpret_cast<uintptr_t>(cc->context),
                doll.name);
    ShowState(cc);
    for (uint32_t msg : s_registered)
        FrameRegisterMsg(cc->frame, msg);
}

void Destroy(const FrameMsgHdr *hdr) {
    CharCreateFrame *cc = Get(hdr);
    if (!cc)
        return;
    CompositeFlushCache();
    UiIconReleaseSkillOverlays();
    // The pages, which hold the context, are gone by now (children first).
    delete cc->context;
    CtlInstanceFree(hdr, cc);
}

void OnItem(CharCreateFrame *cc, uint32_t msgId, const void *msg) {
    // A missing message counts as item 0, which still reaches the context and can close an open
    // dye request there.
    const uint32_t item = msg ? *static_cast<const uint32_t *>(msg) : 0;
    if (msgId == UI_MSG_ITEM_REPLACED_NEW) {
        cc->context->OnItemAdded(item);
    } else if (msgId == UI_MSG_ITEM_DELETED) {
        cc->context->OnItemRemoved(item);
    } else {
        cc->context->OnItemRemoved(item);
        cc->context->OnItemAdded(item);
    }
}

}  // namespace

// Builds the slot order with the new character in it. Entry i of stored belongs to the i-th kept
// character by name, and the new entry is written as slot + 1. With the names Ab and Cd, stored 3,
// 1, the new name Bc and slot 4, p is 1 and out becomes 3, 5, 1. Output beyond outMax is cut off,
// and the count written is returned.
uint32_t CharCreateOrderInsert(const uint8_t *stored, uint32_t storedCount, const char16_t *const *names,
                               uint32_t nameCount, const char16_t *name, uint32_t slot, uint8_t *out,
                               uint32_t outMax) {
    // p: how many kept characters sort before (or with) the new name.
    uint32_t p = 0;
    for (uint32_t i = 0; i < nameCount; ++i)
        if (StrCmp(names[i], name) <= 0)
            ++p;
    // The stored string speaks for the kept characters only.
    const uint32_t known = std::min(storedCount, nameCount);
    const uint32_t before = std::min(p, known);
    uint32_t count = 0;
    for (uint32_t i = 0; i < before && count < outMax; ++i)
        out[count++] = stored[i];
    if (count < outMax)
        out[count++] = uint8_t(slot + 1);
    for (uint32_t i = before; i < known && count < outMax; ++i)
        out[count++] = stored[i];
    return count;
}

int32_t CharCreateProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        Create(hdr, reinterpret_cast<const CharCreateParam *>(*static_cast<const uintptr_t *>(msg)));
        return 0;
    case FRAME_MSG_DESTROY:
        Destroy(hdr);
        break;
    case FRAME_MSG_CHILD_NOTIFY:
        OnChildNotify(Get(hdr), static_cast<const FrameMsgNotify *>(msg));
        return 0;
    case FRAME_MSG_UPDATE:
        // Tick sends the requests that had to wait; without this call a postponed dye or
        // profession would stay waiting.
        Get(hdr)->context->Tick();
        break;
    case FRAME_MSG_CLIENT_MSG:
        OnPlayAnswered(Get(hdr), static_cast<const FrameMsgClientMsg *>(msg));
        break;
    case CR_MSG_STATE_CHANGED:
        ShowState(Get(hdr));
        return 0;
    case CR_MSG_READY_CHANGED:
        OnReadyChanged(Get(hdr));
        return 0;
    case UI_MSG_CHARACTER_CREATED:
        OnCreated(Get(hdr), static_cast<const MissionCliCharacterCreated *>(msg));
        return 0;
    case UI_MSG_CHARACTER_CREATE_FAILED:
        OnRefused(Get(hdr), msg ? *static_cast<const uint32_t *>(msg) : 0);
        return 0;
    case UI_MSG_PROFESSIONS: {
        const auto *words = static_cast<const uint32_t *>(msg);
        // The notice names an agent first and a profession second; those about other agents are
        // passed over.
        if (words && words[0] == CharCliAgentGetControlled())
            Get(hdr)->context->OnProfessionChanged(words[1]);
        return 0;
    }
    case UI_MSG_ITEM_REPLACED_NEW:
    case UI_MSG_ITEM_DELETED:
    case UI_MSG_ITEM_REFRESH:
        OnItem(Get(hdr), hdr->msgId, msg);
        return 0;
    case UI_MSG_CREATE_CANCELLED:
        if (out)
            *static_cast<uint32_t *>(out) = (Get(hdr)->flags & CHAR_CREATE_FLAG_CANCELLED) ? 1 : 0;
        return 0;
    case UI_MSG_CREATE_COMMIT_PENDING:
        if (out)
            *static_cast<uint32_t *>(out) = (Get(hdr)->flags & CHAR_CREATE_FLAG_COMMIT_PENDING) ? 1 : 0;
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

int32_t CharCreateCameraHelpProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        const FrameId text = FrameCreate(id, STYLE_HELP_TEXT, HELP_CHILD_TEXT, CtlTextProc,
                                         reinterpret_cast<uintptr_t>(TextEncodeId(CHAR_CREATE_TEXT_HELP)), u"TxtHelp");
        const uint32_t color = HELP_TEXT_COLOR;
        FrameSendMsg(text, CTLTEXT_MSG_SET_COLOR, &color, nullptr);
        FrameSendMsg(text, CTLTEXT_MSG_SET_FONT_FLAGS, reinterpret_cast<const void *>(uintptr_t(HELP_TEXT_FONT_FLAGS)),
                     nullptr);
        const FrameId image = FrameCreate(id, 0, HELP_CHILD_IMAGE, CtlImgProc, 0, u"ImgHelp");
        char16_t path[3];
        HGrTexture texture = GrTextureCreateFromFile(UiArtPath(CHAR_CREATE_HELP_ART, path), 0);
        const uint32_t op = HELP_TEXTURE_OP, layerFlags = 0;
        HGrMaterial material = GrMaterialCreate(1, &texture, &op, &layerFlags, nullptr, nullptr, HELP_MATERIAL_FLAGS, 0);
        if (texture)
            GrTextureClose(texture);
        const CtlImgRecord record{material, {1, 1}, {0, 0}, HELP_ART_SIZE};
        FrameSendMsg(image, CTLIMG_MSG_SET_IMAGE, &record, nullptr);
        if (material)
            GrMaterialClose(material);
        FramePushClass(id, UiPanelProc, 0);
        FrameSetForm(id, u"CharCreate-CameraHelp");
        return 0;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

int32_t CharCreateBtnCreateProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == FRAME_MSG_GET_BASE_CLASS) {
        const auto *base = static_cast<const FrameMsgGetBaseClass *>(msg);
        const auto *context = reinterpret_cast<const CrContext *>(base->createParam);
        *base->styles |= STYLE_CREATE_BUTTON;
        // The readiness is read once, when the button is made; later changes come through
        // OnReadyChanged and EnableAll.
        if (!context || !context->IsReady())
            *base->styles |= FRAME_STYLE_DISABLED;
        *base->baseProc = UiCtlBtnProc;
        *base->baseParam = reinterpret_cast<uintptr_t>(TextEncodeId(CHAR_CREATE_TEXT_CREATE));
        return 0;
    }
    return FrameDefProc(hdr, msg, out);
}

int32_t CharCreateTitleProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    // The title set here is only a start value: ShowState replaces it as soon as its loop has made
    // the children.
    if (hdr->msgId == FRAME_MSG_GET_BASE_CLASS) {
        const auto *base = static_cast<const FrameMsgGetBaseClass *>(msg);
        *base->styles |= STYLE_TITLE;
        *base->baseProc = UiCtlHeaderTextProc;
        *base->baseParam = reinterpret_cast<uintptr_t>(TextEncodeId(CHAR_CREATE_TEXT_FIRST_TITLE));
        return 0;
    }
    return FrameDefProc(hdr, msg, out);
}

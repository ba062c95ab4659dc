/*
 * Runs the screens shown before play: one frame procedure owns a single scene with the 3D stage,
 * the character slots and the child pages for log-in, character selection and creation. Pages
 * report by notifications, which change slots, selection and camera or go on to the parent frame
 * under another code; messages from FRAME_MSG_EX up steer the scene from outside. Each filled slot
 * holds a reference to its model, and selected, m_charCreation and m_createSlot are slot indices
 * with -1 for none. Appearances whose files are not there yet wait in a deferred list that a timer
 * polls. Nearly all helpers reach the scene through s_scene, so they may run only while it exists.
 */
#include "ui/uipregame.h"

#include <cstring>
#include <new>
#include <vector>

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/rtllog.h"
#include "chat/ctapi.h"
#include "base/os/osmem.h"
#include "base/rtl/rtlstr.h"
#include "char/chardata.h"
#include "composite/cpsapi.h"
#include "const/programmer/constchar.h"
#include "download/dlapi.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frform.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frmouse.h"
#include "engine/model/mdlapi.h"
#include "engine/model/mdlfile.h"
#include "engine/sound/sndmain.h"
#include "net/cli/gcapi.h"
#include "net/cli/gctrans.h"
#include "ui/account/actdefs.h"
#include "ui/char/uicharkind.h"
#include "ui/char/uicharselect.h"
#include "ui/char/uicharstage.h"
#include "ui/uidefs.h"
#include "ui/uidownload.h"
#include "ui/uigame.h"

namespace {

constexpr uint32_t STYLE_PAGE = FRAME_STYLE_FILL_PARENT;
constexpr uint32_t STYLE_NORMALISED_MOUSE = 0x40;
// Middle and right buttons and the wheel.
constexpr uint32_t MOUSE_FLAGS = 0x26;
constexpr uint32_t SOUND_FADE_MS = 500;
constexpr uint32_t SOUND_FLAGS_STAGE = 0x41;
constexpr uint32_t SOUND_FLAGS_MUSIC = 0x43;
constexpr uint32_t DOWNLOAD_FLAGS_MUSIC = 0x11;
constexpr uint32_t DOWNLOAD_FLAGS_PARTS = 0x10;
constexpr uint32_t KEY_FLAGS = 4;
constexpr uint32_t KEY_FIRST = 28;
constexpr uint32_t KEY_LAST = 31;
// Button numbers double as bit positions in a mouse message's buttonState: the right button, 2, is
// tested there as 1 << 2 = 4.
constexpr uint32_t BUTTON_MIDDLE = 1;
constexpr uint32_t BUTTON_RIGHT = 2;
// Wait before another look for files still missing, used for both the deferred appearances and the
// music.
constexpr float POLL_SECONDS = 1.0f;
constexpr float LOGIN_FADE_SECONDS = 0.25f;
// Parts of these kinds are shown only when the summary asks for them.
constexpr uint32_t PART_KIND_HIDDEN_A = 17;
constexpr uint32_t PART_KIND_HIDDEN_B = 19;
// Has the same value as the first hidden kind but another use: it goes into the query that decides
// whether a part that is not an item may be worn by the character's profession.
constexpr uint32_t PART_KIND_BASE = 17;
constexpr uint32_t APPEARANCE_SLOT_PROFESSION = 3;
constexpr uint32_t APPEARANCE_SLOT_RACE = 4;
constexpr uint32_t STARTER_COLOR = 14;

// Null outside the life of the pregame frame; UiPregameProc sets it on create, clears it on
// destroy and lets no other message through without it.
PregameScene *s_scene;
// The slots' models in one array, as the stage takes them.
TArray<CharStageModel *> s_cast{8};

FrameId Frame() {
    return s_scene->stage.frameId;
}

FrameId Child(int32_t code) {
    return FrameGetChild(Frame(), code);
}

// A page being destroyed can still be found by its code, so it counts as absent here; the state
// query relies on that.
FrameId LiveChild(int32_t code) {
    const FrameId child = Child(code);
    return child && !FrameIsDestroying(child) ? child : 0;
}

// Null for -1, for an index past the end and for an empty slot, so callers may pass selected or
// m_charCreation unchecked.
CharStageModel *SlotModel(int32_t index) {
    return index >= 0 && uint32_t(index) < s_scene->m_charSlots.Count() ? s_scene->m_charSlots[uint32_t(index)].model
                                                                      : nullptr;
}

// The result points into s_cast, so it holds only until the next call. Empty slots go in as null,
// which keeps positions in the array equal to slot indices.
PregameStageCast Cast() {
    s_cast.Clear();
    for (uint32_t n = 0; n < s_scene->m_charSlots.Count(); ++n)
        s_cast.Add(s_scene->m_charSlots[n].model);
    PregameStageCast cast;
    cast.slots = s_cast.Ptr();
    cast.slotCount = s_cast.Count();
    cast.selected = SlotModel(s_scene->selected);
    cast.creation = SlotModel(s_scene->m_charCreation);
    return cast;
}

// Cast() reads the selection and the slots at the time of the call, so change those first and call
// this afterwards.
void UpdateTargets(bool updateComposites) {
    PregameUpdateCameraTargets(&s_scene->stage, Cast(), updateComposites);
}

void SetCameraMode(uint32_t mode) {
    PregameSetCameraMode(&s_scene->stage, mode, Cast());
}

// The class of the part's entry; unknown ids are of kind 20.
uint32_t PartKind(uint32_t part) {
    return CompositeGetItemClass(part);
}

// Copies field by field, so a field added to CharSummary has to be added here too or a deferred
// appearance loses it. The parts are cleared before the append, or those already in the target
// would stay.
void CopySummary(CharSummary *to, const CharSummary &from) {
    to->appearance = from.appearance;
    to->chapter = from.chapter;
    memcpy(to->guildHallId, from.guildHallId, sizeof(to->guildHallId));
    to->parts.Clear();
    to->parts.AddArray(from.parts);
    to->level = from.level;
    to->map = from.map;
    to->locationCode = from.locationCode;
    to->isPvp = from.isPvp;
    to->profSecondary = from.profSecondary;
    to->showParts = from.showParts;
}

// Whether every file of the summary's items is in the archive; with request
// set the missing ones are asked for.
bool PregameAppearanceReady(const CharSummary &summary, bool request) {
    std::vector<uint32_t> items;
    for (uint32_t n = 0; n < summary.parts.Count(); ++n) {
        // Parts that are not items do not hold the appearance back.
        if (CompositeIsItem(summary.parts[n].compositeId))
            items.push_back(summary.parts[n].compositeId);
    }
    if (items.empty())
        return true;
    std::vector<uint32_t> files;
    CompositeGetFiles(uint32_t(items.size()), items.data(), &files);
    if (files.empty())
        return true;
    // The list is passed on whole, without sorting out the files already present. The timer's
    // later checks come with request unset, so each appearance asks once.
    if (request)
        DownloadRequestFiles(uint32_t(files.size()), files.data(), DOWNLOAD_FLAGS_PARTS);
    // Model files may be present in their expanded form only.
    for (uint32_t file : files) {
        if (!FileExists(nullptr, file, 0) && !FileExists(nullptr, file, MDL_STREAM_EXPANDED))
            return false;
    }
    return true;
}

// Second half of a deferred load, run when the files have arrived. It only adds, so the caller
// clears what the model wears first.
void AttachItems(CharStageModel *model, const CharSummary &summary) {
    for (uint32_t n = 0; n < summary.parts.Count(); ++n) {
        const CharSummaryPart &part = summary.parts[n];
        if (CompositeIsItem(part.compositeId))
            CharStageModelSetItem(model, part.compositeId, part.color, part.third);
    }
}

// Entries are built by placement new in MEMALLOC memory, hence the explicit destructor before
// MemFree. Destruction must also unlink the entry: FreeDeferredList loops on the head and would
// not end otherwise.
void DeleteDeferred(DeferredAppearance *entry) {
    entry->~DeferredAppearance();
    MemFree(entry);
}

void FreeDeferredList() {
    while (DeferredAppearance *entry = s_scene->m_listDeferred.Head())
        DeleteDeferred(entry);
}

// Only AddSlot loads appearances, each time for a slot it has just added, so a slot has at most
// one entry and the search stops there. Stopping also avoids stepping on from the freed entry.
void PregameDropDeferred(uint32_t slot) {
    TList<DeferredAppearance> &list = s_scene->m_listDeferred;
    for (DeferredAppearance *entry = list.Head(); entry; entry = list.Next(entry)) {
        if (entry->slot == slot) {
            DeleteDeferred(entry);
            break;
        }
    }
    // The timer handler asserts that the list has an entry, so the timer must not outlive the last
    // one.
    if (list.Empty())
        FrameKillTimer(Frame(), PREGAME_TIMER_DEFERRED);
}

// Dresses the slot's model in two stages: the starter outfit at once, then the summary's parts if
// their files are present. If they are not, the model keeps the starter outfit and a copy of the
// summary waits for PregameOnTimer. The slot must have a model and its appearance must be set
// already.
void PregameLoadAppearance(uint32_t slot, const CharSummary &summary) {
    CharStageModel *model = s_scene->m_charSlots[slot].model;
    ASSERTMSG(model, "charModel");
    // The outfit of the chapter goes on first: choosing it clears the items,
    // and the summary's own parts go over it.
    uint32_t chapter = summary.chapter;
    // The chapter falls back in two steps: a summary with chapter 0 takes that of its profession,
    // and if that is 0 as well, chapter 1.
    if (!chapter)
        chapter = ConstCharGetProfessionChapter(CharSummaryGetProfession(summary));
    if (!chapter)
        chapter = 1;
    if (model->m_composite)
        CharStageModelSetStarterItems(model, chapter, STARTER_COLOR);

    // Besides checking, this call starts the download that the deferred entry then waits for.
    if (PregameAppearanceReady(summary, true)) {
        const uint32_t profession = CharCliAppearanceSlotDecode(APPEARANCE_SLOT_PROFESSION, summary.appearance);
        for (uint32_t n = 0; n < summary.parts.Count(); ++n) {
            const CharSummaryPart &part = summary.parts[n];
            const uint32_t kind = PartKind(part.compositeId);
            // Kinds 17 and 19 are passed over unless the summary sets showParts; other kinds do
            // not depend on the flag.
            if ((kind == PART_KIND_HIDDEN_A || kind == PART_KIND_HIDDEN_B) && !summary.showParts)
                continue;
            // An item goes on as it is; any other part must first match the profession and the
            // base kind.
            if (CompositeIsItem(part.compositeId))
                CharStageModelSetItem(model, part.compositeId, part.color, part.third);
            else if (CompositeItemMatches({part.compositeId, profession, PART_KIND_BASE}))
                CharStageModelSetItem(model, part.compositeId, part.color, part.third);
        }
        return;
    }
    // The timer is started only for the first entry; one already running covers those that join
    // later.
    if (s_scene->m_listDeferred.Empty())
        FrameSetTimer(Frame(), PREGAME_TIMER_DEFERRED, POLL_SECONDS);
    auto *entry = new (MEMALLOC(sizeof(DeferredAppearance))) DeferredAppearance;
    entry->slot = slot;
    // A copy is needed because the caller's summary is a local of AddSlot and is gone before the
    // timer fires.
    CopySummary(&entry->summary, summary);
    s_scene->m_listDeferred.LinkTail(entry);
}

// Every model goes to the same stage point and direction, whatever its slot, so the stage must
// have been created before a page adds characters.
void PlaceOnStage(CharStageModel *model) {
    const MathVec3 &p = s_scene->stage.stagePoint, &d = s_scene->stage.stageDir;
    const float position[3] = {p.x, p.y, p.z}, facing[3] = {d.x, d.y, d.z};
    CharStageModelPlace(model, position, facing);
    CharStageModelSetSequences(model, CHAR_STAGE_SEQUENCE_DEFAULT_LIST, 1, &PREGAME_IDLE_SEQUENCE);
    CharStageModelUpdate(model, 0, nullptr);
}

// An incomplete parameter still adds an empty slot. The select page names a slot by index when it
// starts creation, so a skipped entry would shift all that follow, and an empty slot can take the
// new character.
void AddSlot(const PregameAddSlotParam *param) {
    CharSlot slot{};
    if (!param || !param->character || !param->model) {
        s_scene->m_charSlots.Add(slot);
        return;
    }
    const GcCharacter &character = *param->character;
    CharStageModel *model = param->model;
    // This reference belongs to the slot; ReleaseSlot, PregameBackToLogin, BackFromCreation or
    // PregameSceneDestroy gives it back.
    model->IncRef();
    slot.model = model;
    StrCopy(slot.name, character.name, PREGAME_NAME_CHARS);
    const uint32_t index = s_scene->m_charSlots.Add(slot);
    PlaceOnStage(model);

    CharSummary summary;
    // A stated length larger than the summary buffer is taken as 0, so the reader is not sent past
    // the buffer's end.
    const uint32_t bytes = character.summaryBytes <= sizeof(character.summary) ? character.summaryBytes : 0;
    // An unreadable summary is only logged: the slot stays, with its name and model, so the
    // character can still be chosen.
    if (!CharSummaryRead(&summary, bytes, character.summary, nullptr)) {
        char name[64];
        StrUnicodeToUtf8(name, slot.name, sizeof(name));
        LogMsgA(2, "Character summary invalid for '%s'.  Please log in with this character to correct the problem.",
                name);
    }
    const uint32_t race = CharCliAppearanceSlotDecode(APPEARANCE_SLOT_RACE, summary.appearance);
    // A race of CHAR_APPEARANCE_RACES or more replaces the whole appearance by 0, not just the
    // race.
    CharStageModelSetAppearance(model, race < CHAR_APPEARANCE_RACES ? summary.appearance : 0);
    PregameLoadAppearance(index, summary);
}

// Empties the slot but leaves it in the array, so the indices of later slots stay valid. The
// waiting appearance goes before the model, because the timer expects a model behind each entry.
// The selection is left to the caller.
void ReleaseSlot(uint32_t index) {
    CharSlot &slot = s_scene->m_charSlots[index];
    PregameDropDeferred(index);
    if (slot.model)
        slot.model->DecRef();
    slot.model = nullptr;
    slot.name[0] = 0;
}

void ClearSlots() {
    // Each slot is released before the array is freed, since freeing alone is not relied on to
    // return model references or drop waiting appearances.
    for (uint32_t n = 0; n < s_scene->m_charSlots.Count(); ++n)
        ReleaseSlot(n);
    s_scene->m_charSlots.Free();
    s_scene->selected = -1;
    s_scene->m_charCreation = -1;
    // The create slot stays: the page clears before it lists its slots again,
    // also right after it started creation (its last character deleted).
}

// Index -1 selects nothing, and choosing the current slot again does nothing. With tell set the
// select page is sent the new name, or null for none; a choice that came from the page passes
// false, so it is not sent back.
void PregameSelectSlot(int32_t index, bool tell) {
    ASSERTMSG(index == -1 || uint32_t(index) < s_scene->m_charSlots.Count(),
              "index == (unsigned)-1 || index < m_charSlots.Count()");
    if (index == s_scene->selected)
        return;
    s_scene->selected = index;
    // An empty slot may be selected too; the marker then stays where it was.
    if (CharStageModel *model = SlotModel(index))
        PregamePlaceMarker(&s_scene->stage, model);
    UpdateTargets(false);
    if (tell) {
        if (const FrameId select = Child(PREGAME_CHILD_SELECT)) {
            const char16_t *name = index >= 0 ? s_scene->m_charSlots[uint32_t(index)].name : nullptr;
            FrameSendMsg(select, PREGAME_SELECT_MSG_SELECTED, name, nullptr);
        }
    }
}

// Registers the keys 28 to 31, both ends included, on the scene's frame. PregameBackToLogin takes
// them away, so each way into character selection calls this.
void RegisterKeys() {
    for (uint32_t key = KEY_FIRST; key <= KEY_LAST; ++key)
        FrameRegisterKey(Frame(), key, KEY_FLAGS);
}

void PregameShowCharSelect() {
    FrameBroadcastMsg(UI_MSG_RATING_START, nullptr, nullptr);
    RegisterKeys();
    FrameCreate(Frame(), STYLE_PAGE, PREGAME_CHILD_SELECT, UiCharSelectProc, 0, nullptr);
    SetCameraMode(3);
}

// StartCreation only hides and disables the select page, so on return the page still knows its
// choice and is asked for it. Without a select page the work ends after the creation choice is
// removed and the keys are registered.
void PregameBackToCharSelect() {
    if (const FrameId kind = Child(PREGAME_CHILD_KIND))
        FrameDestroy(kind);
    RegisterKeys();
    const FrameId select = Child(PREGAME_CHILD_SELECT);
    if (!select)
        return;
    int32_t selected = -1;
    FrameSendMsg(select, PREGAME_SELECT_MSG_GET_SELECTED, nullptr, &selected);
    // The answer is used as an index, so it is checked first: with three slots, -1 to 2 pass and
    // anything else becomes -1.
    if (selected < -1 || selected >= int32_t(s_scene->m_charSlots.Count())) {
        LogMsgA(2, "Pregame: the select page's slot %d is not a slot", selected);
        selected = -1;
    }
    s_scene->selected = selected;
    if (CharStageModel *model = SlotModel(selected))
        CharStageModelMakeControlled(model);
    FrameShow(select, 1);
    FrameEnable(select, 1);
    // Comes after the selection is set, because the cast handed to the camera is built from it.
    SetCameraMode(3);
}

// Takes the scene back to its state before log-in. The timer stops before the deferred list is
// freed, since its handler asserts a non-empty list.
void PregameBackToLogin(bool hidden) {
    const FrameId frame = Frame();
    FrameKillTimer(frame, PREGAME_TIMER_DEFERRED);
    FreeDeferredList();
    FrameUnregisterKeys(frame);
    if (const FrameId select = Child(PREGAME_CHILD_SELECT))
        FrameDestroy(select);
    // The targets are renewed while the slots still hold their models, so the selected model is no
    // longer a target when its reference is dropped below.
    if (s_scene->selected != -1) {
        s_scene->selected = -1;
        UpdateTargets(false);
    }
    s_scene->m_charCreation = -1;
    for (uint32_t n = 0; n < s_scene->m_charSlots.Count(); ++n) {
        if (CharStageModel *model = s_scene->m_charSlots[n].model)
            model->DecRef();
    }
    s_scene->m_charSlots.SetCount(0);
    // With no create slot, a PREGAME_MSG_CREATE_OPENS that still arrives makes no model.
    s_scene->m_createSlot = -1;
    ChatStartup();  // the chat log starts afresh: no lines of this log-in
    GcApiLogout();
    // The old login page may still be fading out.
    if (const FrameId login = Child(PREGAME_CHILD_LOGIN))
        FrameDestroy(login);
    FrameCreate(frame, STYLE_PAGE | (hidden ? FRAME_STYLE_HIDDEN : 0), PREGAME_CHILD_LOGIN, ActFrLoginProc, 0,
                nullptr);
    SetCameraMode(0);
    FrameBroadcastMsg(UI_MSG_RATING_STOP, nullptr, nullptr);
}

// Opens the creation choice over the select page, which is hidden but kept for the way back. A bad
// index gets the page enabled again and changes nothing else. No model is made yet;
// PregamePrepareCreation does that when the creation screen opens.
void StartCreation(uint32_t slot) {
    const FrameId select = Child(PREGAME_CHILD_SELECT);
    FrameEnable(select, 0);
    ASSERTMSG(slot < s_scene->m_charSlots.Count(), "slot < m_charSlots.Count()");
    if (slot >= s_scene->m_charSlots.Count()) {
        FrameEnable(select, 1);
        return;
    }
    s_scene->m_createSlot = int32_t(slot);
    FrameShow(select, 0);
    FrameCreate(Frame(), STYLE_PAGE, PREGAME_CHILD_KIND, UiCtlInstanceProc<CCharCreatePvpPvm>, 0, nullptr);
    SetCameraMode(0);
    s_scene->selected = -1;
}

// Hides the pages and puts a fresh model on the stage for the creation screen. Does nothing unless
// StartCreation has set a slot.
void PregamePrepareCreation() {
    if (s_scene->m_createSlot == -1)
        return;
    for (int32_t code : {PREGAME_CHILD_KIND, PREGAME_CHILD_SELECT}) {
        if (const FrameId page = Child(code)) {
            FrameEnable(page, 0);
            FrameShow(page, 0);
        }
    }
    // A creation model is there already, so a repeated message only hides the pages again.
    if (s_scene->m_charCreation != -1)
        return;
    TArray<CharSlot> &slots = s_scene->m_charSlots;
    ASSERTMSG(uint32_t(s_scene->m_createSlot) < slots.Count(), "m_createSlot < m_charSlots.Count()");
    if (uint32_t(s_scene->m_createSlot) >= slots.Count())
        return;
    int32_t slot = s_scene->m_createSlot;
    if (slots[uint32_t(slot)].model) {
        // The chosen slot shows a character: the first empty one takes the
        // new model.
        slot = -1;
        // With slots 0 to 2 taken, slot 3 empty and slot 1 chosen, the new model goes to slot 3;
        // with all four taken, a fifth slot is added at index 4.
        for (uint32_t n = 0; n < slots.Count() && slot == -1; ++n) {
            if (!slots[n].model)
                slot = int32_t(n);
        }
        ASSERTMSG(slot != -1, "m_charCreation != (unsigned)-1");
        if (slot == -1)
            slot = int32_t(slots.Add(CharSlot{}));
    }
    // This is where the model really stands, which may differ from m_createSlot, the slot the
    // player chose.
    s_scene->m_charCreation = slot;
    CharStageModel *model = CharStageModelCreate();
    model->IncRef();
    CharStageModelMakeControlled(model);
    PlaceOnStage(model);
    slots[uint32_t(slot)].model = model;
    slots[uint32_t(slot)].name[0] = 0;
    s_scene->selected = -1;
}

// Goes back one step: to the creation choice if that page still exists, otherwise to character
// selection. In the first case the creation model is discarded but m_createSlot stays, so opening
// the creation screen again makes a new one.
void BackFromCreation() {
    if (const FrameId kind = Child(PREGAME_CHILD_KIND)) {
        FrameShow(kind, 1);
        FrameEnable(kind, 1);
        if (s_scene->m_charCreation != -1) {
            const auto slot = uint32_t(s_scene->m_charCreation);
            ASSERTMSG(s_scene->m_charSlots[slot].model, "m_charSlots[m_charCreation].model");
            PregameDropDeferred(slot);
            if (CharStageModel *model = s_scene->m_charSlots[slot].model)
                model->DecRef();
            s_scene->m_charSlots[slot].model = nullptr;
            s_scene->m_charCreation = -1;
        }
    } else {
        PregameBackToCharSelect();
    }
    s_scene->selected = -1;
}

// The order matters because pages overlap: the select page stays alive, hidden, under the creation
// choice, and the log-in page may still be fading out under the select page. The page in front is
// therefore tested first.
uint32_t PregameGetUiState() {
    if (LiveChild(PREGAME_CHILD_KIND))
        return UI_STATE_PREGAME_CHAR_CREATE_PREPARE;
    if (LiveChild(PREGAME_CHILD_SELECT))
        return UI_STATE_PREGAME_CHAR_SELECT;
    if (LiveChild(PREGAME_CHILD_LOGIN))
        return UI_STATE_PREGAME_LOGIN;
    return UI_STATE_PREGAME;
}

// The login page's result goes to the Game frame as its account record.
void LoginDone(const GcLoginResult *result) {
    // Both are static because the parent receives only a pointer to the record, and the record a
    // pointer to the e-mail text. The next log-in overwrites them.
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
    FrameNotifyParent(Frame(), 11, reinterpret_cast<intptr_t>(&s_record), 0);
}

// Codes have meaning only together with the child that sent them: 6 is a log-in result from the
// log-in page but a step back from the creation choice. What is passed up gets a new code, as the
// log-in page's 7 becomes 6 for the parent.
void PregameOnChildNotify(const FrameMsgNotify *n) {
    const FrameId frame = Frame();
    const int32_t code = n->notifyCode;
    switch (n->childCode) {
    case PREGAME_CHILD_LOGIN:
        if (code == 6 && n->param1)
            LoginDone(reinterpret_cast<const GcLoginResult *>(n->param1));
        else if (code == 7)
            FrameNotifyParent(frame, 6, n->param1 ? *reinterpret_cast<const int32_t *>(n->param1) : 0, 0);
        else if (code == 8)
            FrameNotifyParent(frame, 9, 0, 0);
        break;
    case PREGAME_CHILD_SELECT:
        switch (code) {
        case PREGAME_SELECT_NOTIFY_BACK:
            FrameNotifyParent(frame, 7, 0, 0);
            break;
        case PREGAME_SELECT_NOTIFY_ADD:
            AddSlot(reinterpret_cast<const PregameAddSlotParam *>(n->param1));
            break;
        case PREGAME_SELECT_NOTIFY_CREATE:
            StartCreation(uint32_t(n->param1));
            break;
        case PREGAME_SELECT_NOTIFY_CLEAR:
            ClearSlots();
            break;
        case PREGAME_SELECT_NOTIFY_REMOVE: {
            const int32_t slot = PregameFindSlot(reinterpret_cast<const char16_t *>(n->param1));
            if (slot < 0)
                break;
            ReleaseSlot(uint32_t(slot));
            // ReleaseSlot does not touch the selection, which would otherwise keep naming the
            // emptied slot.
            if (s_scene->selected == slot)
                s_scene->selected = -1;
            break;
        }
        case PREGAME_SELECT_NOTIFY_LOG_OUT:
            PregameBackToLogin(false);
            break;
        case PREGAME_SELECT_NOTIFY_STORE:
            FrameNotifyParent(frame, 10, n->param1, 0);
            break;
        case PREGAME_SELECT_NOTIFY_RENAME: {
            const auto *rename = reinterpret_cast<const PregameRenameParam *>(n->param1);
            const int32_t slot = rename ? PregameFindSlot(rename->oldName) : -1;
            ASSERTMSG(slot >= 0, "slot < m_charSlots.Count()");
            if (slot >= 0)
                StrCopy(s_scene->m_charSlots[uint32_t(slot)].name, rename->newName, PREGAME_NAME_CHARS);
            break;
        }
        case PREGAME_SELECT_NOTIFY_PLAY:
            FrameNotifyParent(frame, 12, n->param1, 0);
            break;
        // A null or unknown name gives -1 and so clears the selection.
        case PREGAME_SELECT_NOTIFY_SELECT:
            PregameSelectSlot(PregameFindSlot(reinterpret_cast<const char16_t *>(n->param1)), false);
            break;
        case PREGAME_SELECT_NOTIFY_EMAIL:
            FrameNotifyParent(frame, 13, n->param1, 0);
            break;
        default:
            break;
        }
        break;
    case PREGAME_CHILD_KIND:
        if (code == 6)
            PregameBackToCharSelect();
        else if (code == 7)
            FrameNotifyParent(frame, 14, n->param1, 0);
        break;
    default:
        break;
    }
}

// Each timer is set again here only while there is something left to wait for.
void PregameOnTimer(const FrameMsgTimer *timer) {
    if (timer->code == PREGAME_TIMER_DEFERRED) {
        TList<DeferredAppearance> &list = s_scene->m_listDeferred;
        ASSERTMSG(list.Head(), "m_listDeferred.Head()");
        // The next entry is fetched first because the current one may be deleted in the loop.
        for (DeferredAppearance *entry = list.Head(), *next; entry; entry = next) {
            next = list.Next(entry);
            if (!PregameAppearanceReady(entry->summary, false))
                continue;
            CharStageModel *model = SlotModel(int32_t(entry->slot));
            ASSERTMSG(model, "model");
            if (model) {
                // Takes off the starter outfit the model wore while waiting, so it does not mix
                // with the character's own items.
                CharStageModelClearItems(model);
                AttachItems(model, entry->summary);
            }
            DeleteDeferred(entry);
        }
        if (!list.Empty())
            FrameSetTimer(Frame(), PREGAME_TIMER_DEFERRED, POLL_SECONDS);
    } else if (timer->code == PREGAME_TIMER_MUSIC) {
        // Plays the music once its file is in the archive, and until then looks again every
        // second.
        if (FileExists(nullptr, PREGAME_MUSIC_FILE, 0)) {
            char16_t path[3];
            BuildArchiveFilePath(PREGAME_MUSIC_FILE, path);
            SndPlay(path, SOUND_FLAGS_MUSIC);
        } else {
            FrameSetTimer(Frame(), PREGAME_TIMER_MUSIC, POLL_SECONDS);
        }
    }
}

// A non-zero param opens the log-in page and is handed to it; zero goes straight to character
// selection. The stage is created before either, since characters added by a page are placed at
// its stage point.
void PregameSceneCreate(FrameId frame, uintptr_t param) {
    SndStopAll(SOUND_FADE_MS);
    FrameSetUiHideable(frame, 0);
    FrameRegisterMsg(frame, FRAME_MSG_RENDER_BEGIN);
    FrameSetMouseFlags(frame, MOUSE_FLAGS, 0);
    PregameStageCreate(&s_scene->stage);
    if (param)
        FrameCreate(frame, STYLE_PAGE, PREGAME_CHILD_LOGIN, ActFrLoginProc, param, nullptr);
    else
        PregameShowCharSelect();
    const FrameId download = FrameCreate(frame, 0, PREGAME_CHILD_DOWNLOAD, UiDownloadStatusProc, 0, u"DnStat");
    FrameSetLayer(download, 1);
    FrameSetForm(frame, u"UiPregame");
    DownloadRequestFiles(1, &PREGAME_MUSIC_FILE, DOWNLOAD_FLAGS_MUSIC);
    char16_t path[3];
    BuildArchiveFilePath(PREGAME_STAGE_SOUND_FILE, path);
    SndPlay(path, SOUND_FLAGS_STAGE);
    // No delay, so music that is already in the archive starts at the timer's first run.
    FrameSetTimer(frame, PREGAME_TIMER_MUSIC, 0);
    PregameStageSetAtmosphere();
    FrameRegisterMsg(frame, UI_MSG_TRAVEL_CANCELLED);
    FrameRegisterMsg(frame, UI_MSG_GAME_LEAVE);
}

void PregameSceneDestroy() {
    FreeDeferredList();
    for (uint32_t n = 0; n < s_scene->m_charSlots.Count(); ++n) {
        if (CharStageModel *model = s_scene->m_charSlots[n].model)
            model->DecRef();
    }
    s_scene->m_charSlots.Free();
    PregameStageDestroy(&s_scene->stage);
    // The array is static and would keep its memory after the scene; it holds bare pointers
    // without references, so there is nothing to release.
    s_cast.Free();
}

uint32_t Param(const void *msg) {
    return msg ? *static_cast<const uint32_t *>(msg) : 0;
}

// Shows or hides the page that is in front, as PregameGetUiState finds it.
void ShowPage(bool shown) {
    switch (PregameGetUiState()) {
    case UI_STATE_PREGAME_LOGIN:
        FrameShow(Child(PREGAME_CHILD_LOGIN), shown);
        break;
    case UI_STATE_PREGAME_CHAR_SELECT:
        FrameShow(Child(PREGAME_CHILD_SELECT), shown);
        // The selection goes while the page is away and comes back with it.
        if (!shown) {
            // Hiding twice must not lose the choice: the second time selected is already -1, and
            // the saved index is kept.
            if (s_scene->selected != -1)
                s_scene->savedSelected = s_scene->selected;
            PregameSelectSlot(-1, false);
        } else if (s_scene->savedSelected != -1) {
            const int32_t saved = s_scene->savedSelected;
            s_scene->savedSelected = -1;
            // The slots may have changed while the page was away; an index past the end is dropped
            // and nothing is selected.
            if (uint32_t(saved) < s_scene->m_charSlots.Count())
                PregameSelectSlot(saved, false);
        }
        break;
    case UI_STATE_PREGAME_CHAR_CREATE_PREPARE:
        FrameShow(Child(PREGAME_CHILD_KIND), shown);
        break;
    default:
        break;
    }
}

// Handles the scene's own messages. The return value is 0 throughout; answers go through out,
// which most getters allow to be null.
int32_t OnMessage(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case PREGAME_MSG_BACK_FROM_CREATE:
        BackFromCreation();
        return 0;
    case PREGAME_MSG_CREATE_OPENS:
        PregamePrepareCreation();
        return 0;
    // The height is 0 without a creation model and also when both measured values are 0.
    case PREGAME_MSG_GET_CREATION_HEIGHT: {
        float height = 0;
        if (CharStageModel *model = SlotModel(s_scene->m_charCreation)) {
            float heights[2];
            CharStageModelMeasure(model, heights, &height);
            if (heights[0] == 0 && heights[1] == 0)
                height = 0;
        }
        if (out)
            *static_cast<float *>(out) = height;
        return 0;
    }
    case PREGAME_MSG_GET_CREATION_SPAN: {
        float span[2];
        PregameGetCreationSpan(&s_scene->stage, SlotModel(s_scene->m_charCreation), span);
        if (out)
            memcpy(out, span, sizeof(span));
        return 0;
    }
    case PREGAME_MSG_SET_CREATION_APPEARANCE: {
        CharStageModel *model = SlotModel(s_scene->m_charCreation);
        ASSERTMSG(model, "model");
        if (!model)
            return 0;
        CharStageModelSetAppearance(model, Param(msg));
        // The composites and the model are brought up to date before the camera targets are worked
        // out, so the targets follow the new body. In camera modes 1 and 2 they are left alone.
        CompositeUpdateAll();
        CharStageModelUpdate(model, 0, nullptr);
        const uint32_t mode = s_scene->stage.camera.mode;
        if (mode != 1 && mode != 2)
            UpdateTargets(true);
        // The stage point's model takes the character's scale, so the two keep matching when the
        // body size changes.
        ModelSetScale(s_scene->stage.models[PREGAME_MODEL_STAGE_POINT], CharStageModelGetScale(model));
        return 0;
    }
    case PREGAME_MSG_SET_CREATION_EQUIP: {
        CharStageModel *model = SlotModel(s_scene->m_charCreation);
        ASSERTMSG(model, "model");
        if (model && msg) {
            const auto *equip = static_cast<const PregameEquipMsg *>(msg);
            CharStageModelSetEquip(model, equip->itemId, equip->equipSlot);
        }
        return 0;
    }
    case PREGAME_MSG_SELECT_CREATION:
        // Sets the index directly, without the marker and target updates that PregameSelectSlot
        // makes.
        s_scene->selected = Param(msg) ? s_scene->m_charCreation : -1;
        return 0;
    case PREGAME_MSG_GET_CREATION_SLOT:
        if (out)
            *static_cast<int32_t *>(out) = s_scene->m_charCreation;
        return 0;
    case PREGAME_MSG_GET_STATE:
        ASSERTMSG(out, "state");
        if (out)
            *static_cast<uint32_t *>(out) = PregameGetUiState();
        return 0;
    case PREGAME_MSG_AUTO_LOGIN: {
        ASSERTMSG(!Child(PREGAME_CHILD_SELECT), "IsStateLogin()");
        // The message is an array of string pointers, and the second is the password to submit. It
        // is ignored unless the log-in page is there without a select page.
        const auto *login = static_cast<const char16_t *const *>(msg);
        const FrameId page = Child(PREGAME_CHILD_LOGIN);
        if (login && page && !Child(PREGAME_CHILD_SELECT))
            ActFrLoginSubmitPassword(page, login[1]);
        return 0;
    }
    case PREGAME_MSG_LOGIN_DONE: {
        if (const FrameId select = Child(PREGAME_CHILD_SELECT))
            FrameDestroy(select);
        if (const FrameId login = Child(PREGAME_CHILD_LOGIN)) {
            // The log-in page is disabled at once so it takes no input during its quarter-second
            // fade, while the select page already opens.
            FrameEnable(login, 0);
            FrameFade(login, 1.0f, 0.0f, LOGIN_FADE_SECONDS, 1);
        }
        PregameShowCharSelect();
        return 0;
    }
    case PREGAME_MSG_SET_CAMERA_MODE:
        SetCameraMode(Param(msg));
        return 0;
    case PREGAME_MSG_STORE_CLOSED:
        if (const FrameId select = Child(PREGAME_CHILD_SELECT))
            FrameSendMsg(select, PREGAME_SELECT_MSG_STORE_CLOSED, nullptr, nullptr);
        return 0;
    case PREGAME_MSG_SHOW_PAGE:
        ShowPage(Param(msg) != 0);
        return 0;
    case UI_MSG_GAME_LEAVE: {
        // Only a non-zero first word leads back to log-in.
        const auto *words = static_cast<const uint32_t *>(msg);
        if (words && words[0]) {
            if (PregameGetUiState() == UI_STATE_PREGAME_CHAR_CREATE_PREPARE) {
                if (const FrameId select = Child(PREGAME_CHILD_SELECT))
                    FrameDestroy(select);
                // Called here to remove the creation choice, which PregameBackToLogin does not do
                // itself. The select page is destroyed beforehand because the log-in page is to
                // follow, not a return to selection.
                PregameBackToCharSelect();
            }
            PregameBackToLogin(false);
        }
        return 0;
    }
    case UI_MSG_TRAVEL_CANCELLED: {
        // The first word is 0, so this scene ignores the broadcast when it comes back to it.
        const uint32_t words[2] = {0, 0};
        FrameBroadcastMsg(UI_MSG_GAME_LEAVE, words, nullptr);
        return 0;
    }
    default:
        return 0;
    }
}

}  // namespace

const PregameScene *PregameGetScene() {
    return s_scene;
}

// Returns the first slot with the name, or -1; it may be called without a scene. Empty slots have
// empty names, so an empty string finds the first of those.
int32_t PregameFindSlot(const char16_t *name) {
    if (!s_scene || !name)
        return -1;
    for (uint32_t n = 0; n < s_scene->m_charSlots.Count(); ++n) {
        if (!StrCmp(s_scene->m_charSlots[n].name, name, PREGAME_NAME_CHARS))
            return int32_t(n);
    }
    return -1;
}

// The first switch handles what must work without a scene; everything after it needs the scene and
// the frame that owns it.
int32_t UiPregameProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        *static_cast<const FrameMsgGetBaseClass *>(msg)->styles |= STYLE_NORMALISED_MOUSE;
        return 0;
    case FRAME_MSG_CREATE: {
        ASSERTMSG(!s_scene, "!s_scene");
        if (s_scene)
            return 0;
        s_scene = new (MEMALLOC(sizeof(PregameScene))) PregameScene;
        // Must come first: Frame() reads the frame from the stage, and the calls below depend on
        // it.
        PregameStageInit(&s_scene->stage, hdr->frameId);
        UpdateTargets(false);
        PregameSceneCreate(hdr->frameId, *reinterpret_cast<const uintptr_t *>(msg));
        return 0;
    }
    case FRAME_MSG_DESTROY:
        // A second pregame frame gets no scene of its own, so its destruction must not take down
        // the first one's.
        if (s_scene && Frame() == hdr->frameId) {
            PregameSceneDestroy();
            s_scene->~PregameScene();
            MemFree(s_scene);
            s_scene = nullptr;
        }
        return 0;
    default:
        break;
    }
    if (!s_scene || Frame() != hdr->frameId)
        return 0;
    switch (hdr->msgId) {
    case FRAME_MSG_ENABLE:
        for (FrameId c = FrameGetRelation(hdr->frameId, FRAME_RELATION_FIRST_CHILD, 0); c;
             c = FrameGetRelation(hdr->frameId, FRAME_RELATION_NEXT_CHILD, c))
            FrameEnable(c, FrameMsgValue(msg));
        return 0;
    case FRAME_MSG_MOUSE_DOWN: {
        if (UiGetState() == UI_STATE_STORE)
            return 0;
        const auto *mouse = static_cast<const FrameMsgMouse *>(msg);
        // Only one of the two buttons is captured at a time: if the middle one goes down while
        // buttonState has bit 4 for the right, no capture is made.
        if (mouse->button == BUTTON_MIDDLE && !(mouse->buttonState & (1u << BUTTON_RIGHT)))
            FrameCaptureMouseButton(BUTTON_MIDDLE);
        else if (mouse->button == BUTTON_RIGHT && !(mouse->buttonState & (1u << BUTTON_MIDDLE)))
            FrameCaptureMouseButton(BUTTON_RIGHT);
        return 0;
    }
    case FRAME_MSG_MOUSE_DELTA: {
        const auto *mouse = static_cast<const FrameMsgMouse *>(msg);
        PregameMouseDelta(&s_scene->stage, mouse->x, mouse->y, mouse->buttonState);
        return 0;
    }
    case FRAME_MSG_MOUSE_WHEEL: {
        const auto *mouse = static_cast<const FrameMsgMouse *>(msg);
        // For the wheel message the button field carries the turn, read as a signed number.
        PregameMouseWheel(&s_scene->stage, int32_t(mouse->button));
        return 0;
    }
    case FRAME_MSG_CHILD_NOTIFY:
        PregameOnChildNotify(static_cast<const FrameMsgNotify *>(msg));
        return 0;
    case FRAME_MSG_RENDER:
        PregameStageDraw(&s_scene->stage, static_cast<const FrameMsgRender *>(msg)->elapsed, Cast());
        return 0;
    case FRAME_MSG_SIZE:
        UpdateTargets(false);
        return 0;
    case FRAME_MSG_TIMER:
        PregameOnTimer(static_cast<const FrameMsgTimer *>(msg));
        return 0;
    case FRAME_MSG_RENDER_BEGIN:
        PregameFrame(&s_scene->stage, static_cast<const FrameMsgRenderBegin *>(msg)->seconds, Cast());
        return 0;
    default:
        return hdr->msgId >= FRAME_MSG_EX ? OnMessage(hdr, msg, out) : 0;
    }
}

/*
 * Runs the page where the player picks a character to play, and starts create, delete, rename,
 * logout and the store. Children report through CharSelectOnNotify and login client answers arrive
 * in CharSelectOnServerMsg; both work on the page's selected name, counts, sort mode and create
 * slot. CharSelectRebuild reads the list anew and refills the parent and the selector from it.
 * Play and delete requests shut the page behind a wait box, which also marks the request as open.
 * A parent notification can destroy the page, so the frame id is taken beforehand and checked
 * before the page is used again.
 */
#include "ui/char/uicharselect.h"

#include <algorithm>
#include <cstring>

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlstr.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frform.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frrect.h"
#include "engine/text/textapi.h"
#include "pref/prapi.h"
#include "ui/char/charsummary.h"
#include "ui/char/uicharstage.h"
#include "ui/char/uicharinfo.h"
#include "ui/char/uicharkind.h"
#include "ui/char/uicharselector.h"
#include "ui/dialog/dlgcharname.h"
#include "ui/uidefs.h"
#include "ui/uiservices.h"
#include "ui/controls/uictlbtn.h"
#include "ui/controls/uictldlg.h"

namespace {

constexpr uint32_t TEXT_TITLE = 452;
constexpr uint32_t TEXT_CREATE = 447;
constexpr uint32_t TEXT_DELETE = 448;
constexpr uint32_t TEXT_EDIT_ACCOUNT = 449;
constexpr uint32_t TEXT_LOGOUT = 450;
constexpr uint32_t TEXT_PLAY = 451;
constexpr uint32_t TEXT_RENAME = 87533;
constexpr uint32_t TEXT_STORE = 453;
// What the store's opening request carries when the player opens it here.
constexpr uint32_t STORE_OPEN_ARG = 0;
constexpr uint32_t TEXT_SLOT_COUNT = 41843;
constexpr uint32_t TEXT_SORT_LABEL = 36213;
// Indexed by sort mode. The sort panel stores the row number as item data, so the order here must
// follow the mode values.
constexpr uint32_t SORT_TEXTS[3] = {33901, 33903, 34767};
// Friend-list statuses: {text, status}, in list order.
constexpr uint32_t STATUS_ROWS[FRIEND_STATUSES][2] = {{71971, 1}, {71968, 3}, {71969, 2}, {71970, 0}};

// The count of this account item is added to BASE_SLOTS: with 3 of them the page has 2 + 3 = 5
// slots.
constexpr uint32_t ACCOUNT_ITEM_SLOTS = 1;
constexpr uint32_t BASE_SLOTS = 2;

// Account events of the login client.
constexpr uint32_t EVENT_ACCOUNT_ITEMS = 20;
constexpr uint32_t EVENT_ACCOUNT_FLAGS = 26;
constexpr uint32_t EVENT_DELETE = 33;
constexpr uint32_t EVENT_PLAY = 35;
constexpr uint32_t EVENT_SUMMARY = 36;
// Request types the wait boxes cancel.
constexpr uint32_t REQUEST_DELETE = 12;
constexpr uint32_t REQUEST_PLAY = 17;

constexpr uint32_t CLICK_SOUND = 175328;
constexpr uint32_t INFO_ART = 296984;
constexpr float FADE_SECONDS = 0.25f;

// One row makes one child button in CharSelectOnCreate; its code is what CharSelectOnNotify later
// switches on, so a new row needs a case there.
struct ButtonInfo {
    int32_t code;
    const char16_t *name;
    uint32_t styles;
    uint32_t textId;
};
// In creation order.
constexpr ButtonInfo BUTTONS[] = {
    {CHAR_SELECT_CHILD_PLAY, u"Play", 0x620000, TEXT_PLAY},
    {CHAR_SELECT_CHILD_CREATE, u"CharCreate", 0x220000, TEXT_CREATE},
    {CHAR_SELECT_CHILD_PLAY_NO_CHAR, u"PlayNoChar", 0x220000, TEXT_PLAY},
    {CHAR_SELECT_CHILD_CREATE_NO_CHAR, u"CharCreateNoChar", 0x620000, TEXT_CREATE},
    {CHAR_SELECT_CHILD_DELETE, u"CharDelete", 0x220002, TEXT_DELETE},
    {CHAR_SELECT_CHILD_LOGOUT, u"Logout", 0x222000, TEXT_LOGOUT},
    {CHAR_SELECT_CHILD_EDIT_ACCOUNT, u"EditAcct", 0x220000, TEXT_EDIT_ACCOUNT},
    {CHAR_SELECT_CHILD_RENAME, u"CharRename", 0x220002, TEXT_RENAME},
    // The store: the pre-game frame opens it when the page asks (notification
    // 12), and nothing else on the select page would.
    {CHAR_SELECT_CHILD_STORE, u"Store", 0x220000, TEXT_STORE},
};

// A frame's create parameter is an integer, so a coded string travels as its address.
uintptr_t Coded(const char16_t *coded) {
    return reinterpret_cast<uintptr_t>(coded);
}

bool IsEmpty(const CharSelectEntry &e) {
    return !e.info.name[0];
}

bool RenameCreditsLeft() {
    return DlgCharRenameCreditsLeft() > 0;
}

// A null source gives an empty string, which is how the page stores "nothing selected".
void CopyName(char16_t *dst, const char16_t *src, uint32_t chars) {
    StrCopy(dst, src ? src : u"", chars);
}

// The login client still lists the character under this very name.
bool CharacterListed(const char16_t *name, CharacterInfo *info) {
    // The name in the answer is compared with the one asked for, so an empty answer or another
    // character counts as not listed. The info is overwritten even when the result is false.
    GcApiGetCharacterByName(name, info);
    return info->name[0] && !info->state && !StrCmp(name, info->name);
}

// The log takes narrow text, so each non-ASCII character becomes one '?'. The loop stops one short
// of the zeroed buffer's size, which leaves the terminator in place.
void LogGone(const char *what, const char16_t *name) {
    char narrow[GC_NAME_CHARS * 3 + 1] = {};
    for (uint32_t i = 0; name[i] && i < GC_NAME_CHARS * 3; ++i)
        narrow[i] = name[i] < 0x80 ? char(name[i]) : '?';
    LogMsgA(2, "Character select: '%s' is no longer listed by the login client; %s refused", narrow, what);
}

// Mode 2: PvP characters first, by name in each group; what does not decode
// (or needs conversion) after those, empty slots last.
struct KindKey {
    // Lower ranks come first: 0 PvP, 1 PvM, 2 undecodable or in need of conversion, 3 empty slot.
    uint32_t rank;
};
KindKey KindOf(const CharSelectEntry &e) {
    if (IsEmpty(e))
        return {3};
    CharSummary summary;
    uint32_t needsConversion = 0;
    // The stored byte count is capped at the summary buffer's size, so the decoder is not told to
    // read beyond it.
    const uint32_t bytes = std::min<uint32_t>(e.info.summaryBytes, GC_SUMMARY_MAX);
    if (!CharSummaryRead(&summary, bytes, e.info.summary, &needsConversion) || needsConversion)
        return {2};
    return {summary.isPvp ? 0u : 1u};
}

// Both summaries are decoded again for each comparison. Two empty slots have equal rank and equal
// names, so neither comes before the other and the stable sort keeps them as they were.
bool CharSelectCompareKind(const CharSelectEntry &a, const CharSelectEntry &b) {
    const uint32_t ka = KindOf(a).rank, kb = KindOf(b).rank;
    if (ka != kb)
        return ka < kb;
    return StrCmp(a.info.name, b.info.name) < 0;
}

// Mode 0: the player's own order from SlotOrder, written back when it needed repair.
void CharSelectSortCustom(TArray<CharSelectEntry> *list) {
    uint8_t order[CHAR_SELECT_SLOT_ORDER_MAX];
    const uint32_t count = CharSelectReadSlotOrder(order);
    // The repaired order has to be saved before the sort below: the saved bytes run in name order,
    // and sorting by position would lose that order.
    if (!CharSelectApplySlotOrder(list, order, count))
        CharSelectSaveSlotOrder(*list);
    std::stable_sort(list->Ptr(), list->Term(), [](const CharSelectEntry &a, const CharSelectEntry &b) {
        return uint32_t(a.slotIndex) < uint32_t(b.slotIndex);
    });
}

// The text's first number is the slot total and the second the character count. A missing text
// child is skipped, so this may be called at any point of the page's life.
void SetSlotCountText(FrameId frame, uint32_t slots, uint32_t chars) {
    if (const FrameId text = FrameGetChild(frame, CHAR_SELECT_CHILD_SLOT_COUNT))
        CtlTextSetCodedText(text,
                            TextEncode(TEXT_SLOT_COUNT, TEXT_PARAM_NUM1, slots, TEXT_PARAM_NUM1 + 1, chars, TEXT_PARAM_NONE));
}

void CreateTitle(FrameId frame) {
    FrameCreate(frame, 0x24000, CHAR_SELECT_CHILD_TITLE, UiCtlHeaderTextProc, Coded(TextEncodeId(TEXT_TITLE)), u"Title");
}

// Draws the info panel's art under its content, reaching 36 units below it.
int32_t CharSelectInfoArtProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    // Art is added only when the paint asks for its layer and the panel is visible. Each message,
    // the paint included, still goes on to FrameDefProc.
    if (hdr->msgId == FRAME_MSG_PAINT && FrameIsVisible(hdr->frameId)) {
        const auto *paint = static_cast<const FrameMsgPaint *>(msg);
        if (paint->layers & (1u << UI_ART_LAYER)) {
            const FrameRect rect{0, -36, paint->width, paint->height};
            char16_t path[3];
            FrameContentAddArt(hdr->frameId, &rect, UiArtPath(INFO_ART, path), {256, 256}, {0, 0}, {256, 256}, 7, 18,
                               UI_ART_LAYER, nullptr);
        }
    }
    return FrameDefProc(hdr, msg, out);
}

// Derives the state of the buttons and the status list from the page's enabled flag, its counts
// and the selected name. It has to run after a change to one of these; CUiCharSelect::OnEnable
// calls it when the page is enabled or disabled.
void CharSelectUpdateButtons(CUiCharSelect *page) {
    const FrameId frame = page->ThisFrame();
    const bool enabled = FrameIsEnabled(frame) != 0;
    const bool selected = page->m_selectedChar[0] != 0;
    auto set = [frame](int32_t code, bool enable) {
        if (const FrameId c = FrameGetChild(frame, code))
            FrameEnable(c, enable ? 1 : 0);
    };
    auto show = [frame](int32_t code, bool visible) {
        if (const FrameId c = FrameGetChild(frame, code))
            FrameShow(c, visible ? 1 : 0);
    };
    // Play and create exist twice, and the selection decides which of each pair is visible. The
    // no-character play button shows without a selection but is enabled only with one, so while
    // visible it cannot be pressed.
    show(CHAR_SELECT_CHILD_CREATE, selected);
    show(CHAR_SELECT_CHILD_PLAY, selected);
    show(CHAR_SELECT_CHILD_CREATE_NO_CHAR, !selected);
    show(CHAR_SELECT_CHILD_PLAY_NO_CHAR, !selected);
    // With 5 slots, 4 characters leave room for one more; at 5 both create buttons shut. The
    // counts come from the last rebuild or account refresh.
    const bool room = page->m_charCount < page->m_slotCount;
    set(CHAR_SELECT_CHILD_CREATE, enabled && room);
    set(CHAR_SELECT_CHILD_CREATE_NO_CHAR, enabled && room);
    // Delete and rename need a character to act on; the delete case in CharSelectOnNotify asserts
    // that one is selected.
    const bool onOne = enabled && page->m_charCount > 0 && selected;
    set(CHAR_SELECT_CHILD_DELETE, onOne);
    // The rename button stays shut (and invisible) without a credit.
    set(CHAR_SELECT_CHILD_RENAME, onOne && RenameCreditsLeft());
    set(CHAR_SELECT_CHILD_EDIT_ACCOUNT, enabled);
    set(CHAR_SELECT_CHILD_STORE, enabled);
    set(CHAR_SELECT_CHILD_LOGOUT, enabled);
    set(CHAR_SELECT_CHILD_PLAY, enabled && selected);
    set(CHAR_SELECT_CHILD_PLAY_NO_CHAR, enabled && selected);
    set(CHAR_SELECT_CHILD_STATUS, enabled && selected);
}

// The panel is created on first use and afterwards told the new name by message 75. It survives
// being hidden, because CharSelectHideInfo just fades it out.
void CharSelectShowInfo(CUiCharSelect *page, const char16_t *name) {
    const FrameId frame = page->ThisFrame();
    FrameId info = FrameGetChild(frame, CHAR_SELECT_CHILD_INFO);
    uint32_t flags = 0;
    if (info) {
        FrameSendMsg(info, 75, name, nullptr);
    } else {
        info = FrameCreate(frame, 0, CHAR_SELECT_CHILD_INFO, UiCharInfoProc, Coded(name), u"Info");
        // The form is set again because the panel did not exist when it was last applied.
        FrameSetForm(frame, u"UiCharSelect");
        FramePushClass(info, CharSelectInfoArtProc, 0);
        FrameSetLayer(info, 1);
        flags = FRAME_FADE_FROM_SOURCE;
    }
    FrameFade(info, 0.0f, 1.0f, FADE_SECONDS, flags);
}

void CharSelectHideInfo(CUiCharSelect *page) {
    const FrameId frame = page->ThisFrame();
    if (const FrameId info = FrameGetChild(frame, CHAR_SELECT_CHILD_INFO))
        FrameFade(info, 1.0f, 0.0f, FADE_SECONDS, 0);
}

// Makes a name the selection, or clears it for null or empty, and then brings panel, buttons,
// parent and selector in line. With notify false the parent is not told; the handlers for the
// select and play messages use that.
void CharSelectSelect(CUiCharSelect *page, const char16_t *name, bool notify) {
    const FrameId frame = page->ThisFrame();
    // The name may point into m_selectedChar or into a message's memory, so it is copied before
    // the page's state changes. Parent and selector get a pointer to this local copy, valid only
    // until the function returns.
    char16_t copy[64];
    CopyName(copy, name, 64);
    CopyName(page->m_selectedChar, copy, 64);
    if (copy[0])
        CharSelectShowInfo(page, copy);
    else
        CharSelectHideInfo(page);
    CharSelectUpdateButtons(page);
    const char16_t *named = copy[0] ? copy : nullptr;
    if (notify) {
        // The new selection is already stored when the parent hears of it. The parent may destroy
        // the page in response, so the frame is checked before the selector is looked up.
        FrameNotifyParent(frame, CHAR_SELECT_NOTIFY_SELECTED, reinterpret_cast<intptr_t>(named), 0);
        if (!FrameIsValid(frame))
            return;
    }
    if (const FrameId selector = FrameGetChild(frame, CHAR_SELECT_CHILD_SELECTOR))
        FrameSendMsg(selector, 72, named, nullptr);
}

int32_t CharSelectGetSelectorIndex(CUiCharSelect *page) {
    const FrameId frame = page->ThisFrame();
    // Stays -1 when there is no selector to ask; callers take -1 as "no index".
    int32_t index = -1;
    if (const FrameId selector = FrameGetChild(frame, CHAR_SELECT_CHILD_SELECTOR))
        FrameSendMsg(selector, 73, nullptr, &index);
    return index;
}

// Without an index from the selector the first slot, 0, is the one to create in.
void CharSelectSetCreateSlot(CUiCharSelect *page, int32_t index) { page->m_createSlot = index == -1 ? 0 : index; }

// Returns false when the page went away while its parent heard of a slot.
bool CharSelectCreateSlots(CUiCharSelect *page, const TArray<CharSelectEntry> &list) {
    const FrameId frame = page->ThisFrame();
    for (uint32_t i = 0; i < list.Count(); ++i) {
        // An empty slot passes null for both entry and model; parent and selector are still told
        // of it, so both get one call per list entry in the same order.
        CharSelectSlotParam param{nullptr, nullptr};
        if (!IsEmpty(list[i])) {
            param.entry = &list[i];
            param.model = CharStageModelCreate();
            // This reference keeps the model alive through both calls. A receiver that holds on to
            // the model needs a reference of its own, as this one is dropped below.
            param.model->IncRef();
        }
        const CharSelectSlotNotify told{param.entry ? &param.entry->info : nullptr, param.model};
        FrameNotifyParent(frame, CHAR_SELECT_NOTIFY_SLOT, reinterpret_cast<intptr_t>(&told), 0);
        // The result is kept rather than returned on at once, because the model's reference must
        // be dropped even when the page is gone.
        const bool alive = FrameIsValid(frame) != 0;
        if (alive) {
            if (const FrameId selector = FrameGetChild(frame, CHAR_SELECT_CHILD_SELECTOR))
                FrameSendMsg(selector, 70, &param, nullptr);
        }
        if (param.model)
            param.model->DecRef();
        if (!alive)
            return false;
    }
    return true;
}

// Reads the characters anew, sorts them, empties parent and selector and fills both again, then
// restores a selection. Its callers may find the page destroyed afterwards and must check the
// frame before using it.
void CharSelectRebuild(CUiCharSelect *page, uint32_t sortMode) {
    const FrameId frame = page->ThisFrame();
    page->m_sortMode = sortMode;
    page->m_slotCount = BASE_SLOTS + GcApiGetAccountItemCount(ACCOUNT_ITEM_SLOTS);
    TArray<CharSelectEntry> list(5);
    // The count covers characters only, while the list also holds the empty slots: 3 characters in
    // 5 slots give a count of 3 and a list of 5.
    page->m_charCount = CharSelectBuildList(&list, page->m_slotCount);
    SetSlotCountText(frame, page->m_slotCount, page->m_charCount);
    CharSelectApplySort(&list, sortMode);

    // Parent and selector are emptied before the slots are announced; otherwise the new cards
    // would be added to the old ones.
    FrameNotifyParent(frame, CHAR_SELECT_NOTIFY_CLEAR, 0, 0);
    if (!FrameIsValid(frame))
        return;
    if (const FrameId selector = FrameGetChild(frame, CHAR_SELECT_CHILD_SELECTOR))
        FrameSendMsg(selector, 71, nullptr, nullptr);
    if (!CharSelectCreateSlots(page, list))
        return;

    CharacterInfo info;
    if (page->m_selectedChar[0]) {
        // A selection the login client no longer lists is dropped with its card.
        char16_t name[64];
        CopyName(name, page->m_selectedChar, 64);
        if (!CharacterListed(name, &info))
            name[0] = 0;
        CharSelectSelect(page, name, true);
    } else {
        // A null name asks for the login client's current character. When it has none, or its
        // state is not zero, the page ends up with nothing selected.
        GcApiGetCharacterByName(nullptr, &info);
        CharSelectSelect(page, info.state || !info.name[0] ? nullptr : info.name, true);
    }
    if (!FrameIsValid(frame))
        return;
    CharSelectSetCreateSlot(page, CharSelectGetSelectorIndex(page));
}

// The selected character is gone from the login client's list: no play,
// no panel; the list is built again without it.
void CharSelectForgetSelection(CUiCharSelect *page, const char *what) {
    // The name is logged before it is cleared. Clearing it makes the rebuild fall back to the
    // login client's current character instead of looking up the lost one again.
    LogGone(what, page->m_selectedChar);
    page->m_selectedChar[0] = 0;
    CharSelectRebuild(page, page->m_sortMode);
}

// Hands the chosen character to the parent. It is reached directly from CharSelectPlay when the
// login client already has this character, or from the play event once a request succeeds, so the
// character is looked up again here.
void CharSelectConfirmPlay(CUiCharSelect *page, const char16_t *name) {
    const FrameId frame = page->ThisFrame();
    // The name is often m_selectedChar itself, which can change further down this path; the copy
    // keeps the lookup steady.
    char16_t copy[GC_NAME_CHARS];
    CopyName(copy, name, GC_NAME_CHARS);
    CharacterInfo info;
    if (!CharacterListed(copy, &info)) {
        CharSelectForgetSelection(page, "play");
        return;
    }
    const FrameId status = FrameGetChild(frame, CHAR_SELECT_CHILD_STATUS);
    // The row number is not the status: the second row, for example, carries status 3. The status
    // is therefore read from the item data.
    const uint32_t statusOverride = CtlDropListGetItemData(status, uint32_t(CtlDropListGetSelection(status)));
    ASSERTMSG(statusOverride < FRIEND_STATUSES, "statusOverride < FRIEND_STATUSES");
    CharPlayRecord record{};
    memcpy(record.characterId, info.id, sizeof(record.characterId));
    CopyName(record.name, info.name, GC_NAME_CHARS);
    // The record starts zeroed and just the valid bytes are copied, so the rest of the summary
    // buffer stays zero. The cap keeps the copy inside the buffer.
    record.summaryBytes = std::min<uint32_t>(info.summaryBytes, GC_SUMMARY_MAX);
    memcpy(record.summary, info.summary, record.summaryBytes);
    record.statusOverride = statusOverride;
    FrameNotifyParent(frame, CHAR_SELECT_NOTIFY_PLAY, reinterpret_cast<intptr_t>(&record), 0);
}

// The dialogs copy the name while they are created: their parameter
// points at a pointer to it.
FrameId CharSelectOpenDialog(CUiCharSelect *page, int32_t code, FrameProc proc) {
    const FrameId frame = page->ThisFrame();
    const char16_t *name = page->m_selectedChar;
    const FrameId dialog = FrameCreate(frame, 0x30, code, proc, reinterpret_cast<uintptr_t>(&name), nullptr);
    FramePushClass(dialog, UiCtlDlgProc, 0);
    return dialog;
}

// Starts play for the selected character. A required rename opens its dialog and another non-zero
// status shows a message box; otherwise the character is confirmed at once or requested from the
// login client. A selection must exist.
void CharSelectPlay(CUiCharSelect *page) {
    const FrameId frame = page->ThisFrame();
    ASSERTMSG(page->m_selectedChar[0], "m_selectedChar[0]");
    // One request at a time (the parent's message 71 does not look).
    if (FrameGetChild(frame, CHAR_SELECT_CHILD_WAIT_PLAY) || FrameGetChild(frame, CHAR_SELECT_CHILD_WAIT_DELETE))
        return;
    CharacterInfo info;
    if (!CharacterListed(page->m_selectedChar, &info)) {
        CharSelectForgetSelection(page, "play");
        return;
    }
    if (info.value == CHAR_SELECT_STATUS_RENAME) {
        CharSelectOpenDialog(page, CHAR_SELECT_CHILD_RENAME_DIALOG, CUiCharRename::Proc);
        return;
    }
    if (info.value) {
        UiMsgBoxCreateForCode(frame, CHAR_SELECT_CHILD_ERROR, info.value);
        return;
    }
    CharacterInfo current;
    GcApiGetCharacterByName(nullptr, &current);
    // The login client already has this character selected, so no request is needed and the wait
    // box is skipped.
    if (current.name[0] && !StrCmp(current.name, page->m_selectedChar)) {
        CharSelectConfirmPlay(page, page->m_selectedChar);
        return;
    }
    // Page and wait box are set up before the request goes out, so the play event finds a box to
    // remove and a page to enable again. The event then continues in CharSelectConfirmPlay.
    FrameEnable(frame, 0);
    FrameCreate(frame, 0, CHAR_SELECT_CHILD_WAIT_PLAY, DlgNetCancelProc, 0, nullptr);
    const uint32_t session[2] = {0, 0};
    FrameBroadcastMsg(UI_MSG_CHAT_SESSION, session, nullptr);
    GcApiSelectCharacter(page->m_selectedChar);
}

// Takes a deleted character off the page. Parent and selector drop their cards first, then the
// saved slot order is rewritten without the character, and at the end the page is rebuilt.
void CharSelectRemoveCharacter(CUiCharSelect *page, const char16_t *deleted) {
    const FrameId frame = page->ThisFrame();
    ASSERTMSG(page->m_charCount, "m_charCount");
    char16_t name[GC_NAME_CHARS];
    CopyName(name, deleted, GC_NAME_CHARS);
    FrameNotifyParent(frame, CHAR_SELECT_NOTIFY_DELETED, reinterpret_cast<intptr_t>(name), 0);
    if (!FrameIsValid(frame))
        return;
    if (const FrameId selector = FrameGetChild(frame, CHAR_SELECT_CHILD_SELECTOR))
        FrameSendMsg(selector, 74, name, nullptr);
    if (!FrameIsValid(frame))
        return;
    page->m_selectedChar[0] = 0;
    CharSelectUpdateButtons(page);
    CharSelectHideInfo(page);

    // The others keep their positions; the deleted one's becomes free.
    TArray<CharSelectEntry> list(5);
    // Order bytes are matched to characters by name rank, so the deleted name is put back for a
    // moment to keep the ranks in step. With A, B, C saved as 1, 2, 3, deleting B must save 1, 3;
    // without the placeholder C would take B's byte 2.
    CharSelectEntry *placeholder = list.New();
    memset(placeholder, 0, sizeof(*placeholder));
    placeholder->slotIndex = -1;
    CopyName(placeholder->info.name, name, GC_NAME_CHARS);
    CharSelectBuildList(&list, page->m_slotCount);
    uint8_t order[CHAR_SELECT_SLOT_ORDER_MAX];
    const uint32_t orderBytes = CharSelectReadSlotOrder(order);
    CharSelectApplySlotOrder(&list, order, orderBytes);
    for (uint32_t i = 0; i < list.Count(); ++i) {
        // The entry is removed after the positions are handed out, so the others keep theirs and
        // its own is left free.
        if (!StrCmp(list[i].info.name, name)) {
            list.Delete(i);
            break;
        }
    }
    CharSelectSaveSlotOrder(list);

    // The rebuild below counts again; the decrement is there to notice the last character before
    // that. The parent is then asked for a new character in slot 0.
    if (!--page->m_charCount) {
        page->m_selectedChar[0] = 0;
        CharSelectUpdateButtons(page);
        if (const FrameId selector = FrameGetChild(frame, CHAR_SELECT_CHILD_SELECTOR))
            FrameSendMsg(selector, 72, nullptr, nullptr);
        FrameNotifyParent(frame, CHAR_SELECT_NOTIFY_CREATE, 0, 0);
        if (!FrameIsValid(frame))
            return;
    }
    CharSelectRebuild(page, page->m_sortMode);
}

// Answers changes to the account's items or flags by making the title anew, adding new slots and
// updating the rename button. Existing cards are left alone, so the selection survives.
void CharSelectRefreshAccount(CUiCharSelect *page) {
    const FrameId frame = page->ThisFrame();
    if (const FrameId title = FrameGetChild(frame, CHAR_SELECT_CHILD_TITLE))
        FrameDestroy(title);
    CreateTitle(frame);
    FrameSetForm(frame, u"UiCharSelect");
    const uint32_t slots = BASE_SLOTS + GcApiGetAccountItemCount(ACCOUNT_ITEM_SLOTS);
    // Only slots beyond the known count are announced: going from 5 to 7 adds two empty ones.
    // m_slotCount is updated after the loop because it is the loop's starting point.
    for (uint32_t i = page->m_slotCount; i < slots; ++i) {
        const CharSelectSlotNotify none{nullptr, nullptr};
        FrameNotifyParent(frame, CHAR_SELECT_NOTIFY_SLOT, reinterpret_cast<intptr_t>(&none), 0);
        const CharSelectSlotParam empty{nullptr, nullptr};
        if (!FrameIsValid(frame))
            return;
        if (const FrameId selector = FrameGetChild(frame, CHAR_SELECT_CHILD_SELECTOR))
            FrameSendMsg(selector, 70, &empty, nullptr);
    }
    if (const FrameId rename = FrameGetChild(frame, CHAR_SELECT_CHILD_RENAME)) {
        const bool credits = RenameCreditsLeft();
        FrameEnable(rename, credits ? 1 : 0);
        // CharSelectUpdateButtons sets enabled states but not opacity, so a rename button hidden
        // at creation has to be made visible here once there is a credit.
        FrameSetOpacity(rename, credits ? 1.0f : 0.0f);
    }
    page->m_slotCount = slots;
    SetSlotCountText(frame, slots, page->m_charCount);
    CharSelectUpdateButtons(page);
}

// Creates the children first, as the rebuild sends the selector its slots and sets the count text.
// The message registrations come last, after the checks that the page survived what the parent did
// meanwhile.
void CharSelectOnCreate(CUiCharSelect *page) {
    const FrameId frame = page->ThisFrame();
    FrameSetMouseFlags(frame, 0, 0xFFFFFFFF);
    CreateTitle(frame);
    for (const ButtonInfo &b : BUTTONS)
        FrameCreate(frame, b.styles, b.code, UiCtlBtnProc, Coded(TextEncodeId(b.textId)), b.name);
    if (!RenameCreditsLeft()) {
        const FrameId rename = FrameGetChild(frame, CHAR_SELECT_CHILD_RENAME);
        FrameEnable(rename, 0);
        FrameSetOpacity(rename, 0.0f);
    }
    const FrameId status = FrameCreate(frame, 0, CHAR_SELECT_CHILD_STATUS, UiCtlDropListProc, 0, u"StatusOverride");
    for (const auto &row : STATUS_ROWS)
        CtlDropListAddItem(status, TextEncodeId(row[0]), row[1]);
    CtlSendMsgValue(status, CTL_DROPLIST_MSG_SELECT, 0);
    const FrameId selector = FrameCreate(frame, 0, CHAR_SELECT_CHILD_SELECTOR, UiCharSelectorProc, 0, u"Selector");
    FrameSetLayer(selector, -1);
    const FrameId sort = FrameCreate(frame, 0x300, CHAR_SELECT_CHILD_SORT, CharSelectSortPanelProc, 0, u"Sort");
    FrameSetLayer(sort, 2);
    const FrameId count = FrameCreate(frame, 0x4000, CHAR_SELECT_CHILD_SLOT_COUNT, CtlTextProc, 0, u"SlotCount");
    CtlSendMsgValue(count, CTLTEXT_MSG_SET_FONT_FLAGS, 8);
    // An empty name makes the first rebuild select the login client's current character.
    page->m_selectedChar[0] = 0;
    CharSelectRebuild(page, uint32_t(PrefGetEnum(PREF_ENUM_CHAR_SORT_ORDER)));
    if (!FrameIsValid(frame))
        return;
    FrameFade(frame, 0.0f, 1.0f, FADE_SECONDS, FRAME_FADE_FROM_SOURCE);
    if (!page->m_charCount) {
        // With no characters the create button gets message 70, the same message that an activated
        // empty card sends it.
        CtlSendMsg70(FrameGetChild(frame, CHAR_SELECT_CHILD_CREATE));
        if (!FrameIsValid(frame))
            return;
    }
    FrameSetForm(frame, u"UiCharSelect");
    FrameRegisterMsg(frame, UI_MSG_ACCOUNT_REFRESH);
    FrameRegisterMsg(frame, FRAME_MSG_CLIENT_MSG);
}

// A dialog opened (disable) or closed (enable); a request it handed over
// keeps the page shut until its answer.
void CharSelectOnDialogLife(CUiCharSelect *page, int32_t code) {
    const FrameId frame = page->ThisFrame();
    // The page is shut while a dialog is open. When the dialog goes it opens again, unless the
    // page itself is being destroyed or a wait box shows that a request is still open.
    if (code == FRAME_NOTIFY_CREATED) {
        FrameEnable(frame, 0);
    } else if (code == FRAME_NOTIFY_DESTROYING && !FrameIsDestroying(frame) &&
               !FrameGetChild(frame, CHAR_SELECT_CHILD_WAIT_DELETE) && !FrameGetChild(frame, CHAR_SELECT_CHILD_WAIT_PLAY)) {
        FrameEnable(frame, 1);
    }
}

void CharSelectOnNotify(CUiCharSelect *page, const FrameMsgNotify &n) {
    const FrameId frame = page->ThisFrame();
    // The sound goes with code 6 from any child but the title, so confirmed dialogs and a new sort
    // choice play it too.
    if (n.notifyCode == 6 && n.childCode != CHAR_SELECT_CHILD_TITLE) {
        char16_t path[3];
        UiPlaySound(UiArtPath(CLICK_SOUND, path), 0);
    }
    switch (n.childCode) {
    case CHAR_SELECT_CHILD_LOGOUT:
        if (n.notifyCode == 6)
            FrameNotifyParent(frame, CHAR_SELECT_NOTIFY_LOGOUT, 0, 0);
        break;
    case CHAR_SELECT_CHILD_PLAY:
    case CHAR_SELECT_CHILD_PLAY_NO_CHAR:
        if (n.notifyCode == 6)
            CharSelectPlay(page);
        break;
    case CHAR_SELECT_CHILD_CREATE:
    case CHAR_SELECT_CHILD_CREATE_NO_CHAR:
        if (n.notifyCode == 6) {
            // An index from the selector wins; with -1 the slot remembered from the last choice is
            // used. The selection is cleared before the parent is told, so a later rebuild starts
            // from the login client's current character.
            const int32_t index = CharSelectGetSelectorIndex(page);
            const int32_t slot = index == -1 ? page->m_createSlot : index;
            page->m_selectedChar[0] = 0;
            FrameNotifyParent(frame, CHAR_SELECT_NOTIFY_CREATE, slot, 0);
        }
        break;
    case CHAR_SELECT_CHILD_DELETE:
        if (n.notifyCode == 6) {
            ASSERTMSG(page->m_selectedChar[0], "m_selectedChar[0]");
            CharSelectOpenDialog(page, CHAR_SELECT_CHILD_DELETE_DIALOG, DlgCharDeleteProc);
        }
        break;
    case CHAR_SELECT_CHILD_EDIT_ACCOUNT:
        if (n.notifyCode == 6)
            FrameNotifyParent(frame, CHAR_SELECT_NOTIFY_EDIT_ACCOUNT, 0, 0);
        break;
    case CHAR_SELECT_CHILD_STORE:
        if (n.notifyCode == 6)
            FrameNotifyParent(frame, CHAR_SELECT_NOTIFY_STORE, STORE_OPEN_ARG, 0);
        break;
    case CHAR_SELECT_CHILD_DELETE_DIALOG:
        if (n.notifyCode == 6) {
            const auto *name = reinterpret_cast<const char16_t *>(n.param1);
            ASSERTMSG(name, "characterName");
            // The wait box must exist before the dialog goes away: CharSelectOnDialogLife looks
            // for it and would otherwise open the page while the deletion is still running.
            FrameEnable(frame, 0);
            FrameCreate(frame, 0, CHAR_SELECT_CHILD_WAIT_DELETE, DlgNetCancelProc, 0, nullptr);
            GcApiDeleteCharacter(name);
        } else {
            CharSelectOnDialogLife(page, n.notifyCode);
        }
        break;
    case CHAR_SELECT_CHILD_RENAME:
        if (n.notifyCode == 6)
            CharSelectOpenDialog(page, CHAR_SELECT_CHILD_PAID_RENAME_DIALOG, CUiCharPaidRename::Proc);
        break;
    case CHAR_SELECT_CHILD_PAID_RENAME_DIALOG:
    // Both rename dialogs, the one from the button and the one that play requires, answer with the
    // same pair of names and are handled alike.
    case CHAR_SELECT_CHILD_RENAME_DIALOG:
        if (n.notifyCode == 6) {
            CharSelectRename names{};
            // The names are copied out of the dialog's memory and both are terminated, so the
            // calls below work on strings that end inside their buffers.
            memcpy(&names, reinterpret_cast<const void *>(n.param1), sizeof(names));
            names.oldName[GC_NAME_CHARS - 1] = names.newName[GC_NAME_CHARS - 1] = 0;
            CharSelectUpdateButtons(page);
            CharSelectShowInfo(page, names.newName);
            CopyName(page->m_selectedChar, names.newName, 64);
            FrameNotifyParent(frame, CHAR_SELECT_NOTIFY_RENAMED, reinterpret_cast<intptr_t>(&names), 0);
            if (!FrameIsValid(frame))
                return;
            // The selector gets both names, because it has to find the card by the old one.
            if (const FrameId selector = FrameGetChild(frame, CHAR_SELECT_CHILD_SELECTOR))
                FrameSendMsg(selector, 75, &names, nullptr);
        } else {
            CharSelectOnDialogLife(page, n.notifyCode);
        }
        break;
    case CHAR_SELECT_CHILD_SELECTOR:
        if (n.notifyCode == 7) {
            const auto *choice = reinterpret_cast<const CharSelectorChoice *>(n.param1);
            // A choice without a name is an empty slot: it clears the selection, and activating it
            // leads to create instead of play.
            const bool named = choice->name && choice->name[0];
            const uint32_t activate = choice->activate;
            CharSelectSelect(page, named ? choice->name : nullptr, true);
            if (!FrameIsValid(frame))
                return;
            CharSelectSetCreateSlot(page, choice->index);
            if (activate)
                CtlSendMsg70(FrameGetChild(frame, named ? CHAR_SELECT_CHILD_PLAY : CHAR_SELECT_CHILD_CREATE));
        }
        break;
    case CHAR_SELECT_CHILD_SORT:
        // Values outside the sort modes are ignored, so neither the preference nor the rebuild
        // sees one.
        if (n.notifyCode == 6 && n.param1 >= 0 && n.param1 <= int32_t(CHAR_SORT_KIND)) {
            PrefSetEnum(PREF_ENUM_CHAR_SORT_ORDER, int32_t(n.param1));
            CharSelectRebuild(page, uint32_t(n.param1));
        }
        break;
    case CHAR_SELECT_CHILD_WAIT_DELETE:
        // Cancelling leaves the wait box up. It is removed when the matching event arrives, and
        // there a cancelled code shows no error.
        if (n.notifyCode == 7)
            GcApiCancelRequest(REQUEST_DELETE);
        break;
    case CHAR_SELECT_CHILD_WAIT_PLAY:
        if (n.notifyCode == 7)
            GcApiCancelRequest(REQUEST_PLAY);
        break;
    default:
        break;
    }
}

void CharSelectOnServerMsg(CUiCharSelect *page, const FrameMsgClientMsg &msg) {
    const FrameId frame = page->ThisFrame();
    uint32_t code = 0;
    // Both answers begin with a four-byte result code; it is copied because the message data is
    // plain bytes.
    if ((msg.msgId == EVENT_DELETE || msg.msgId == EVENT_PLAY) && msg.bytes >= 4)
        memcpy(&code, msg.data, 4);
    switch (msg.msgId) {
    case EVENT_ACCOUNT_ITEMS:
    case EVENT_ACCOUNT_FLAGS:
        CharSelectRefreshAccount(page);
        break;
    case EVENT_DELETE: {
        if (const FrameId wait = FrameGetChild(frame, CHAR_SELECT_CHILD_WAIT_DELETE))
            FrameDestroy(wait);
        // The page is enabled before the result is handled, since CharSelectUpdateButtons reads
        // the page's enabled state and would shut the buttons otherwise.
        FrameEnable(frame, 1);
        if (code == GC_ERROR_NONE && msg.bytes >= sizeof(GcNameResult)) {
            GcNameResult result;
            memcpy(&result, msg.data, sizeof(result));
            result.name[GC_NAME_CHARS - 1] = 0;
            CharSelectRemoveCharacter(page, result.name);
        } else if (code != GC_ERROR_CANCELLED) {
            UiMsgBoxCreateForError(frame, CHAR_SELECT_CHILD_ERROR, EVENT_DELETE, msg.data);
        }
        break;
    }
    case EVENT_PLAY:
        if (const FrameId wait = FrameGetChild(frame, CHAR_SELECT_CHILD_WAIT_PLAY))
            FrameDestroy(wait);
        FrameEnable(frame, 1);
        if (code == GC_ERROR_NONE) {
            // The selection is checked again because it may have been cleared since the request
            // was sent.
            if (page->m_selectedChar[0])
                CharSelectConfirmPlay(page, page->m_selectedChar);
        } else if (code != GC_ERROR_CANCELLED) {
            UiMsgBoxCreateForError(frame, CHAR_SELECT_CHILD_ERROR, EVENT_PLAY, msg.data);
        }
        break;
    case EVENT_SUMMARY:
        // New summary data can change the PvP grouping and the cards, so the whole list is read
        // again in the current sort mode.
        CharSelectRebuild(page, page->m_sortMode);
        break;
    default:
        break;
    }
}

void CharSelectOnEnable(CUiCharSelect *page) {
    CharSelectUpdateButtons(page);
}

// The selector is shown and hidden with the page.
void CharSelectOnShow(CUiCharSelect *page, int32_t visible) {
    if (const FrameId selector = FrameGetChild(page->ThisFrame(), CHAR_SELECT_CHILD_SELECTOR))
        FrameShow(selector, visible);
}
// Sort panel children.
constexpr int32_t SORT_CHILD_LIST = 0;
constexpr int32_t SORT_CHILD_LABEL = 1;

// Measures the panel and, when asked, places its children with the same numbers, so size and
// layout agree. With a font height of 20, a label of 60 by 16 and a list of 100 by 24, the margin
// is 10, the label sits at (10, 4), the list at (80, 0), and the panel is 190 by 24.
FrameSize SortPanelPlace(FrameId panel, bool place) {
    const float margin = FrameGetFontHeight(panel) * 0.5f;
    const FrameId list = FrameGetChild(panel, SORT_CHILD_LIST), label = FrameGetChild(panel, SORT_CHILD_LABEL);
    const FrameSize a = label ? FrameGetNaturalSize(label) : FrameSize{0, 0};
    const FrameSize b = list ? FrameGetNaturalSize(list) : FrameSize{0, 0};
    const float height = std::max(a.h, b.h);
    if (place) {
        if (label)
            FrameSetRect(label, {margin, (height - a.h) * 0.5f}, a);
        if (list)
            FrameSetRect(list, {margin * 2 + a.w, (height - b.h) * 0.5f}, b);
    }
    return {margin * 3 + a.w + b.w, height};
}

}  // namespace

// ---- List, order and preference ----

uint32_t CharSelectBuildList(TArray<CharSelectEntry> *list, uint32_t slotCount) {
    uint32_t added = 0;
    CharacterInfo info;
    for (uint32_t i = 0; GcApiGetCharacter(i, &info); ++i) {
        // Characters with a non-zero state are left out and not counted, so the result can be
        // smaller than the login client's own list.
        if (info.state)
            continue;
        info.name[GC_NAME_CHARS - 1] = 0;
        CharSelectEntry *e = list->New();
        e->slotIndex = -1;
        e->info = info;
        ++added;
    }
    // The sort covers entries the caller had already put in, which is how the placeholder in
    // CharSelectRemoveCharacter gets its place by name. Empty slots are added afterwards and so
    // stay last.
    std::sort(list->Ptr(), list->Term(),
              [](const CharSelectEntry &a, const CharSelectEntry &b) { return StrCmp(a.info.name, b.info.name) < 0; });
    // More characters than slots add no empty entries, and the list is then longer than slotCount.
    while (list->Count() < slotCount) {
        CharSelectEntry *e = list->New();
        memset(e, 0, sizeof(*e));
        e->slotIndex = -1;
    }
    return added;
}

uint32_t CharSelectReadSlotOrder(uint8_t out[CHAR_SELECT_SLOT_ORDER_MAX]) {
    const char16_t *text = PrefGetString(PREF_STRING_SLOT_ORDER);
    uint32_t count = 0;
    // Each text unit holds two order bytes, the low one first, and a zero byte ends the order. The
    // units 0x0103 and 0x0002 read as 3, 1, 2.
    for (uint32_t i = 0; text && text[i] && count < CHAR_SELECT_SLOT_ORDER_MAX; ++i) {
        const uint8_t lo = uint8_t(text[i] & 0xFF), hi = uint8_t(text[i] >> 8);
        if (!lo)
            break;
        out[count++] = lo;
        if (!hi || count == CHAR_SELECT_SLOT_ORDER_MAX)
            break;
        out[count++] = hi;
    }
    return count;
}

bool CharSelectApplySlotOrder(TArray<CharSelectEntry> *list, const uint8_t *order, uint32_t count) {
    // Byte i belongs to entry i, so the list must be in name order, and each slotIndex must come
    // in as -1 because the second pass fills just those. The result is false when the stored order
    // needs to be saved again.
    const uint32_t n = list->Count();
    TArray<uint8_t> taken;
    taken.SetCount(n);
    if (n)
        memset(taken.Ptr(), 0, n);
    bool ok = true;
    for (uint32_t i = 0; i < n && i < count; ++i) {
        const uint32_t p = uint32_t(order[i]) - 1;  // a zero byte wraps past the list
        if (p < n && !taken[p]) {
            (*list)[i].slotIndex = int32_t(p);
            taken[p] = 1;
        } else {
            // A byte out of range or a position already taken leaves the entry for the second
            // pass. With 4 entries and bytes 2, 2 the first gets position 1, the second falls
            // through to 0, and the other two get 2 and 3.
            ok = false;
        }
    }
    uint32_t fill = 0;
    for (uint32_t i = 0; i < n; ++i) {
        CharSelectEntry &e = (*list)[i];
        if (e.slotIndex != -1)
            continue;
        while (fill < n && taken[fill])
            ++fill;
        // There are as many positions as entries and each is given out once, so an entry still
        // waiting has a free position.
        ASSERTMSG(fill < n, "fill < characterList.Count()");
        e.slotIndex = int32_t(fill);
        taken[fill] = 1;
    }
    // Fewer bytes than characters is a repair too.
    for (uint32_t i = count; i < n && ok; ++i)
        ok = IsEmpty((*list)[i]);
    return ok;
}

void CharSelectSaveSlotOrder(const TArray<CharSelectEntry> &list) {
    uint8_t bytes[CHAR_SELECT_SLOT_ORDER_MAX + 2] = {};
    uint32_t count = 0;
    for (uint32_t i = 0; i < list.Count() && count < CHAR_SELECT_SLOT_ORDER_MAX; ++i) {
        // Empty slots come last in name order, so the first one ends the characters. A list sorted
        // any other way would lose entries here.
        if (IsEmpty(list[i]))
            break;
        // An index equal to the count is allowed: after a deletion the list is one shorter than
        // its positions, so with 3 entries left position 3 can still be in use.
        ASSERTMSG(list[i].slotIndex >= 0 && uint32_t(list[i].slotIndex) <= list.Count(),
                  "characterList[slotIndex].index <= characterList.Count()");
        // Positions are stored plus one, because a zero byte ends the order when it is read back.
        bytes[count++] = uint8_t(list[i].slotIndex + 1);
    }
    char16_t text[CHAR_SELECT_SLOT_ORDER_MAX / 2 + 1] = {};
    // The extra zeroed bytes supply the high half when the count is odd: 3, 1, 2 becomes 0x0103
    // and 0x0002.
    for (uint32_t i = 0; i < (count + 1) / 2; ++i)
        text[i] = char16_t(bytes[2 * i] | bytes[2 * i + 1] << 8);
    PrefSetString(PREF_STRING_SLOT_ORDER, text);
}

void CharSelectApplySort(TArray<CharSelectEntry> *list, uint32_t sortMode) {
    // CharSelectBuildList already leaves the list in name order. A mode that is neither name nor
    // kind, out-of-range values included, gets the custom order.
    if (sortMode == CHAR_SORT_NAME)
        return;
    if (sortMode == CHAR_SORT_KIND) {
        std::stable_sort(list->Ptr(), list->Term(), CharSelectCompareKind);
        return;
    }
    CharSelectSortCustom(list);
}

// ---- The page ----

void CUiCharSelect::OnCreate(const void *) {
    CharSelectOnCreate(this);
}

void CUiCharSelect::OnNotify(const FrameMsgNotify *msg) {
    CharSelectOnNotify(this, *static_cast<const FrameMsgNotify *>(msg));
}

void CUiCharSelect::OnShow(const void *msg) {
    CharSelectOnShow(this, FrameMsgValue(msg));
}

void CUiCharSelect::OnServerMsg(const FrameMsgClientMsg *msg) {
    CharSelectOnServerMsg(this, *static_cast<const FrameMsgClientMsg *>(msg));
}

// A result of 1 ends the message here, while 0 lets UiCharSelectProc pass it on to the shared
// instance procedure. The account refresh returns 0 after its work, so it is passed on as well.
int32_t CUiCharSelect::OnClassMsg(const FrameMsgHdr &hdr, const void *msg, void *out) {
    switch (hdr.msgId) {
    case CHAR_SELECT_MSG_GET_CREATE_SLOT:
        if (out)
            *static_cast<int32_t *>(out) = m_createSlot;
        return 1;
    case CHAR_SELECT_MSG_PLAY_NAMED:
        CharSelectSelect(this, static_cast<const char16_t *>(msg), false);
        // A null or empty name leaves nothing selected, and CharSelectPlay asserts that there is a
        // selection, so it is not called then.
        if (FrameIsValid(ThisFrame()) && m_selectedChar[0])
            CharSelectPlay(this);
        return 1;
    case CHAR_SELECT_MSG_SELECT_NAMED:
        CharSelectSelect(this, static_cast<const char16_t *>(msg), false);
        return 1;
    case UI_MSG_ACCOUNT_REFRESH:
        CharSelectRefreshAccount(this);
        return 0;
    default:
        return 0;
    }
}

void CUiCharSelect::OnRebuildContent(const FrameMsgPaint *msg) {
    CharKindPageDrawArt(this, *msg);
}

void CUiCharSelect::OnEnable(const void *) {
    CharSelectOnEnable(this);
}

int32_t UiCharSelectProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    // The instance is used only once its pointer is set, so messages that arrive before then go
    // straight to the shared procedure.
    if (hdr->msgId >= FRAME_MSG_EX && hdr->param && *hdr->param)
        if (const int32_t result = UiCtlInstancePtr<CUiCharSelect>(hdr)->OnClassMsg(*hdr, msg, out))
            return result;
    return UiCtlInstanceProc<CUiCharSelect>(hdr, msg, out);
}

int32_t CharSelectSortPanelProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId panel = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        *static_cast<const FrameMsgGetBaseClass *>(msg)->baseProc = CtlDefProc;
        return 0;
    case FRAME_MSG_CREATE: {
        const FrameId list = FrameCreate(panel, 0x300, SORT_CHILD_LIST, UiCtlDropListProc, 0, nullptr);
        for (uint32_t row = 0; row < 3; ++row)
            CtlDropListAddItem(list, TextEncodeId(SORT_TEXTS[row]), row);
        const int32_t current = PrefGetEnum(PREF_ENUM_CHAR_SORT_ORDER);
        // An out-of-range preference shows row 0, the custom order, which is also what
        // CharSelectApplySort falls back to.
        CtlSendMsgValue(list, CTL_DROPLIST_MSG_SELECT, uintptr_t(current >= 0 && current <= 2 ? current : 0));
        const FrameId label =
            FrameCreate(panel, 0x8300, SORT_CHILD_LABEL, CtlTextProc, Coded(TextEncodeId(TEXT_SORT_LABEL)), nullptr);
        FrameSetTextStyle(label, 8);
        break;
    }
    case FRAME_MSG_SIZE:
        SortPanelPlace(panel, true);
        return 0;
    case FRAME_MSG_MEASURE: {
        const FrameSize size = SortPanelPlace(panel, false);
        float *dims = static_cast<const FrameMsgMeasure *>(msg)->size;
        dims[0] = size.w;
        dims[1] = size.h;
        return 0;
    }
    case FRAME_MSG_CHILD_NOTIFY: {
        const auto *n = static_cast<const FrameMsgNotify *>(msg);
        // List notifications above 5 are passed on unchanged, and the page receives them as coming
        // from the sort panel. Lower codes stay inside the panel.
        if (n->childCode == SORT_CHILD_LIST && n->notifyCode > 5)
            FrameNotifyParent(panel, n->notifyCode, n->param1, n->param2);
        break;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

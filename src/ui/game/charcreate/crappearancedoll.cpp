/*
 * Turns changes in the creation context into appearance and equip messages for the stage frame.
 * CrDollProc leads the context's messages to CrDollUpdateSlot, which shows the item through
 * CrDollShowItem or, when its files are missing, empties the slot, sets its waiting bit and lists
 * it. Later renders ask CrItemFilesReady again for the waiting slots. The file cache behind that
 * answer is shared by all dolls and lives until class shutdown. Context slots and equipment slots
 * are separate numberings, with SlotGetEquipSlot standing between them.
 */
#include "ui/game/charcreate/crappearancedoll.h"

#include <vector>

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/rtlhash.h"
#include "base/rtl/rtllog.h"
#include "char/chardata.h"
#include "composite/cpsapi.h"
#include "download/dlapi.h"
#include "engine/controls/ctldef.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frform.h"
#include "engine/gr/grtex2d.h"
#include "item/cli/itcliapi.h"
#include "ui/game/charcreate/crcontext.h"
#include "ui/game/charcreate/crdownload.h"
#include "ui/uidefs.h"
#include "ui/uipregame.h"

namespace {

constexpr uint32_t BODY_STATE = 4;
constexpr uint32_t EQUIP_HEAD = 4;
constexpr uint32_t ITEM_DATA_COMPOSITE = 0x4;
constexpr uint32_t STYLE_DOWNLOAD = 0x300;

struct CrDoll {
    CrContext *context;
    uint32_t profession;
    uint32_t race;
    uint32_t sex;
    FrameId frameId;
    uint32_t waiting;  // bit per equipment slot: its item waits for its files
    uint32_t showHelm;
};

// One file that was asked about: file is the open handle while the data loads, and ready stays 1
// once set. The record owns the handle, so it must be closed before the delete.
struct CrFileRecord : THashKeyVal {
    THashLink link;
    HFile file = nullptr;
    uint32_t ready = 0;
};

THashTable<CrFileRecord, THashKeyVal> s_crFileCache(LIST_LINK_OFFSET(CrFileRecord, link));

void FileCacheEmpty() {
    while (CrFileRecord *r = s_crFileCache.Head()) {
        s_crFileCache.Remove(r);
        if (r->file)
            FileClose(r->file);
        delete r;
    }
}

uint32_t CommitPending() {
    uint32_t pending = 0;
    FrameBroadcastMsg(UI_MSG_CREATE_COMMIT_PENDING, nullptr, &pending);
    return pending;
}

void SendStage(const CrDoll *doll, uint32_t msgId, const void *msg) {
    if (const FrameId stage = doll->context->GetStageFrame())
        FrameSendMsg(stage, msgId, msg, nullptr);
}

void SendAppearance(const CrDoll *doll) {
    const uint32_t word = doll->context->GetAppearance();
    SendStage(doll, PREGAME_MSG_SET_CREATION_APPEARANCE, &word);
}

// The slot number itself travels in the message pointer: slot 0 arrives as a null pointer, and the
// receiver must not dereference it.
void SendList(const CrDoll *doll, uint32_t msgId, uint32_t equipSlot) {
    FrameSendMsg(FrameGetChild(doll->frameId, CR_DOLL_CHILD_DOWNLOAD), msgId,
                 reinterpret_cast<const void *>(uintptr_t(equipSlot)), nullptr);
}

void CrDollShowItem(CrDoll *doll, uint32_t equipSlot, uint32_t item) {
    if (item) {
        doll->waiting &= ~(1u << equipSlot);
        SendList(doll, CR_DOWNLOAD_MSG_REMOVE, equipSlot);
    }
    // Hiding comes after the waiting bit is cleared, so an item hidden here still leaves the
    // download list. In state 3, for example, equipment slots 0, 1 and 4 go out as item 0.
    const uint32_t state = doll->context->GetState();
    if (state != BODY_STATE && equipSlot <= 1)
        item = 0;
    if (equipSlot == EQUIP_HEAD && (state != BODY_STATE || !doll->context->GetFlags(CR_FLAG_SHOW_HELM)))
        item = 0;
    // Runs after the hiding rules, so only an id about to be shown is checked; a bad one empties
    // the slot instead.
    if (item && !ItemCliValidate(item)) {
        LogMsgA(2, "Invalid item id %u set on slot %u", item, equipSlot);
        item = 0;
    }
    const PregameEquipMsg equip{item, equipSlot};
    SendStage(doll, PREGAME_MSG_SET_CREATION_EQUIP, &equip);
}

void CrDollUpdateSlot(CrDoll *doll, uint32_t slot) {
    const CrContext &c = *doll->context;
    const uint32_t equipSlot = c.SlotGetEquipSlot(slot);
    if (c.SlotIsBusy(slot) || equipSlot == CR_EQUIP_SLOT_NONE)
        return;
    const uint32_t item = c.SlotGetEquippedItem(slot);
    // Asked before the hiding rules of CrDollShowItem, so an item hidden by the state is still
    // requested and listed. A ready item lands here too while a commit is pending. The empty
    // message takes the former item off the model; equipment slot 2 then sets bit 1u << 2 = 4.
    if (item && !CrItemFilesReady(item)) {
        const PregameEquipMsg none{0, equipSlot};
        SendStage(doll, PREGAME_MSG_SET_CREATION_EQUIP, &none);
        doll->waiting |= 1u << equipSlot;
        SendList(doll, CR_DOWNLOAD_MSG_ADD, equipSlot);
        return;
    }
    CrDollShowItem(doll, equipSlot, item);
}

void UpdateAll(CrDoll *doll) {
    for (uint32_t slot = 0; slot < EQUIPMENT_SLOTS; ++slot)
        CrDollUpdateSlot(doll, slot);
}

CrDoll *Doll(const FrameMsgHdr *hdr) {
    return CtlInstanceGet<CrDoll>(hdr);
}

void Create(const FrameMsgHdr *hdr, CrContext *context) {
    ASSERTMSG(context, "msg.createParam");
    const FrameId id = hdr->frameId;
    // Profession 0, race 3 and sex 2 are not read from the context: the first AppearanceChanged
    // compares against them and redresses all slots if one differs.
    CrDoll *doll = CtlInstanceCreate<CrDoll>(hdr, context, 0u, 3u, 2u, id, 0u, 0u);
    // Dressing the stage model re-blits its textures: no per-frame cap while
    // the doll lives.
    GrTextureLimitModifications(false);
    // The list child must exist before UpdateAll, because CrDollUpdateSlot sends its entries
    // there.
    FrameCreate(id, STYLE_DOWNLOAD, CR_DOLL_CHILD_DOWNLOAD, CrDownloadListProc, 0, u"Download");
    for (uint32_t msgId : {CR_MSG_APPEARANCE_CHANGED, CR_MSG_SEX_CHANGED, CR_MSG_APPEARANCE_REFRESH,
                           CR_MSG_SLOT_ITEM_CHANGED, CR_MSG_FLAGS_CHANGED, CR_MSG_STATE_CHANGED, FRAME_MSG_RENDER_BEGIN})
        FrameRegisterMsg(id, msgId);
    SendAppearance(doll);
    if (context->GetFlags(CR_FLAG_SHOW_HELM)) {
        doll->showHelm = 1;
        CrDollUpdateSlot(doll, 0);
    }
    UpdateAll(doll);
    FrameSetForm(id, u"CharCreate-Doll");
}

void RenderBegin(CrDoll *doll) {
    // During a commit CrItemFilesReady would answer 0 for each item, so the walk is skipped and
    // the waiting bits stay for a later render.
    if (!CommitPending()) {
        for (uint32_t slot = 0; slot < EQUIPMENT_SLOTS; ++slot) {
            const uint32_t equipSlot = doll->context->SlotGetEquipSlot(slot);
            if (equipSlot == CR_EQUIP_SLOT_NONE || !(doll->waiting & (1u << equipSlot)))
                continue;
            const uint32_t item = doll->context->SlotGetEquippedItem(slot);
            // Goes straight to CrDollShowItem: CrDollUpdateSlot would resend the empty slot and
            // the list entry on each render while a file is missing.
            if (!item || CrItemFilesReady(item))
                CrDollShowItem(doll, equipSlot, item);
        }
    }
    // The stage's own render advances the model clock; advancing it here too
    // would run the creation model's animations twice as fast.
    CompositeUpdateAll();
}

void AppearanceChanged(CrDoll *doll) {
    const CrContext &c = *doll->context;
    const uint32_t race = CharCliAppearanceSlotDecode(CHAR_APPEARANCE_RACE, c.GetAppearance());
    if (c.GetSex() == doll->sex && c.GetProfession() == doll->profession && race == doll->race) {
        SendAppearance(doll);
        return;
    }
    doll->sex = c.GetSex();
    doll->profession = c.GetProfession();
    doll->race = race;
    // The slots are emptied before the new appearance goes out, so the new body does not start in
    // the old one's items; UpdateAll dresses it last.
    for (uint32_t e = 0; e < EQUIPMENT_SLOTS; ++e) {
        const PregameEquipMsg none{0, e};
        SendStage(doll, PREGAME_MSG_SET_CREATION_EQUIP, &none);
    }
    SendAppearance(doll);
    UpdateAll(doll);
}

void FlagsChanged(CrDoll *doll) {
    const uint32_t showHelm = doll->context->GetFlags(CR_FLAG_SHOW_HELM) ? 1 : 0;
    if (showHelm == doll->showHelm)
        return;
    doll->showHelm = showHelm;
    // CrDollShowItem reads this flag only for the head piece, so one slot is enough.
    CrDollUpdateSlot(doll, 0);
}

}  // namespace

uint32_t CrFileIsReady(uint32_t fileId, uint32_t close) {
    THashKeyVal key;
    key.m_value = fileId;
    CrFileRecord *r = s_crFileCache.Find(key);
    if (!r) {
        DownloadRequestFiles(1, &fileId, DOWNLOAD_FLAG_HIGH_PRIORITY);
        r = new CrFileRecord;
        r->m_value = fileId;
        s_crFileCache.Add(r);
    }
    if (r->ready)
        return 1;
    if (!r->file) {
        uint32_t error = 0;
        // A failed open counts as not ready. The record stays, so the next call tries the open
        // again without another download request.
        r->file = FileOpenById(fileId, FILE_OPEN_READ, &error);
        if (!r->file)
            return 0;
    }
    if (!FileIsReady(r->file))
        return 0;
    r->ready = 1;
    if (close) {
        FileClose(r->file);
        r->file = nullptr;
    }
    return 1;
}

uint32_t CrItemFilesReady(uint32_t itemId) {
    if (CommitPending())
        return 0;
    std::vector<uint32_t> files;
    // An id without item data yields no files and so counts as ready; CrDollShowItem validates the
    // id afterwards.
    if (const ItemCliData *data = ItemCliGetItemData(itemId)) {
        if (data->flags & ITEM_DATA_COMPOSITE)
            CompositeGetFiles(1, &data->fileId, &files);
        else
            files.push_back(data->fileId);
    }
    // Stops at the first file that is not ready, so the next is requested only after it: of files
    // A, B and C the first call asks for A alone.
    for (uint32_t file : files)
        if (!CrFileIsReady(file, 1))
            return 0;
    return 1;
}

int32_t CrDollProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_SHUTDOWN:
        FileCacheEmpty();
        return 0;
    case FRAME_MSG_CREATE:
        Create(hdr, reinterpret_cast<CrContext *>(*static_cast<const uintptr_t *>(msg)));
        return 0;
    case FRAME_MSG_DESTROY:
        if (hdr->param && *hdr->param) {
            // Puts back the cap lifted in Create.
            GrTextureLimitModifications(true);
            CtlInstanceFree(hdr, Doll(hdr));
        }
        break;
    case FRAME_MSG_SHOW:
        if (hdr->param && *hdr->param) {
            const uint32_t shown = FrameMsgValue(msg) ? 1 : 0;
            SendStage(Doll(hdr), PREGAME_MSG_SELECT_CREATION, &shown);
        }
        break;
    case FRAME_MSG_RENDER_BEGIN:
        RenderBegin(Doll(hdr));
        return 0;
    case CR_MSG_APPEARANCE_CHANGED:
    case CR_MSG_SEX_CHANGED:
    case CR_MSG_APPEARANCE_REFRESH:
        AppearanceChanged(Doll(hdr));
        return 0;
    case CR_MSG_SLOT_ITEM_CHANGED:
        // The message carries a context slot, not an equipment slot; CrDollUpdateSlot maps it.
        CrDollUpdateSlot(Doll(hdr), *static_cast<const uint32_t *>(msg));
        return 0;
    case CR_MSG_FLAGS_CHANGED:
        FlagsChanged(Doll(hdr));
        return 0;
    case CR_MSG_STATE_CHANGED:
        UpdateAll(Doll(hdr));
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

/*
 * Tracks store files in a hash table keyed by file id, from the first request until the data can
 * be read. A request finds or adds the record, and adding one also asks the download system for
 * the file. While a record is not ready, each further request polls the archive again. Nothing
 * here polls by itself, so callers have to keep asking.
 */
#include "ui/store/storeart.h"

#include "base/rtl/rtlfile.h"
#include "base/rtl/rtlhash.h"
#include "download/dlapi.h"
#include "engine/frame/frapi.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtex2d.h"
#include "engine/text/textapi.h"
#include "net/cli/gcapi.h"
#include "ui/store/storeconst.h"
#include "ui/store/storemsg.h"
#include "ui/uiservices.h"

namespace {

struct StoreFileRecord : THashKeyVal {
    THashLink link;
    // Null until the archive opens the file, and again once Poll has closed it.
    HFile file = nullptr;
    uint32_t ready = 0;
};

THashTable<StoreFileRecord, THashKeyVal> s_storeFiles(LIST_LINK_OFFSET(StoreFileRecord, link));

StoreFileRecord *FindOrRequest(uint32_t fileId) {
    THashKeyVal key;
    key.m_value = fileId;
    if (StoreFileRecord *r = s_storeFiles.Find(key))
        return r;
    // Reached only when the id has no record, so the record itself limits the downloads to one
    // request.
    DownloadRequestFiles(1, &fileId, DOWNLOAD_FLAG_HIGH_PRIORITY);
    auto *r = new StoreFileRecord;
    r->m_value = fileId;
    s_storeFiles.Add(r);
    return r;
}

// Opens the file when needed and tests whether its data is in; the first
// time it is, the store's frames hear of it.
bool Poll(StoreFileRecord *r, bool closeWhenReady) {
    // A failed open leaves file null, so the next poll tries again and finds a file that has
    // arrived since.
    if (!r->file) {
        uint32_t error = 0;
        r->file = FileOpenById(r->m_value, FILE_OPEN_READ, &error);
        if (!r->file)
            return false;
    }
    if (!FileIsReady(r->file))
        return false;
    // Set before the broadcast, so a listener that asks for this file at once gets true and causes
    // no second broadcast.
    r->ready = 1;
    FrameBroadcastMsg(STORE_MSG_FILE_READY, FrameMsgFromValue(int32_t(r->m_value)), nullptr);
    if (closeWhenReady) {
        FileClose(r->file);
        r->file = nullptr;
    }
    return true;
}

}  // namespace

bool StoreFileRequest(uint32_t fileId, bool closeWhenReady) {
    if (!fileId)
        return false;
    StoreFileRecord *r = FindOrRequest(fileId);
    // A ready record skips Poll, so closeWhenReady no longer matters and a file kept open stays
    // open.
    if (r->ready)
        return true;
    return Poll(r, closeWhenReady);
}

bool StoreFileIsReady(uint32_t fileId) {
    return StoreFileRequest(fileId, true);
}

void StoreFilePrefetchRange(const ConstStoreCategory &range) {
    const uint32_t region = ConstStoreGetRegion(GcApiGetAccountTerritory(), TextGetLanguage());
    // range.last is the last row itself, not one past it, hence the <=.
    for (const StoreRecord *const *row = range.first; row && row <= range.last; ++row) {
        const uint32_t rowRegion = StoreRecordRegion(**row);
        // A row of region 0 passes in every region.
        if (rowRegion && rowRegion != region)
            continue;
        for (uint32_t i = 0; i < STORE_ART_FILES; ++i) {
            const uint32_t fileId = StoreRecordArt(**row, i);
            if (!fileId)
                continue;
            StoreFileRecord *r = FindOrRequest(fileId);
            if (!r->ready)
                Poll(r, false);
        }
    }
}

void StoreFilePrefetch(const ConstStoreCategory &range) {
    StoreFilePrefetchRange(range);
}

void StoreFileFreeAll() {
    // Taking the head anew each time avoids stepping on from a deleted record.
    while (StoreFileRecord *r = s_storeFiles.Head()) {
        s_storeFiles.Remove(r);
        if (r->file)
            FileClose(r->file);
        delete r;
    }
}

uint32_t StoreFileGetCount() {
    uint32_t count = 0;
    for (StoreFileRecord *r = s_storeFiles.Head(); r; r = s_storeFiles.Next(r))
        ++count;
    return count;
}

HGrMaterial StoreCreateArtMaterial(const char16_t *artPath) {
    HGrTexture texture = GrTextureCreateFromFile(artPath, 48);
    const uint32_t op = 7, layerArg = 18;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, &layerArg, nullptr, nullptr, 992, 0);
    GrTextureClose(texture);
    return material;
}

void StorePlayClickSound() {
    char16_t path[3];
    UiPlaySound(UiArtPath(STORE_SOUND_CLICK, path), 0);
}

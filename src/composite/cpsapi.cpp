// The composite builder's public entry points: handles, the list of all
// composites and the work list, the controlled player's composite, the
// appearance summary, data queries and manifests, and the icon textures of
// models and items. The builder runs on the main event context's thread only.
#include "composite/cpsapi.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/rtllog.h"
#include "base/services/riff.h"
#include "composite/cpsbase.h"
#include "composite/cpsicon.h"
#include "composite/cpsint.h"
#include "composite/data/cpsdata.h"
#include "const/constitempvp.h"
#include "const/tool/constitemcolor.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtexfile.h"
#include "engine/gr/img/imgblt.h"
#include "engine/model/mdlbloat.h"
#include "engine/model/mdlfile.h"

#include <cstddef>
#include <cstring>

namespace {

// Counts as one reference on the composite, taken and given back by CompositeSetControlledPlayer
// alone.
CCompositeBase *s_controlled;
// Both lists run through links inside the composite itself, so one composite can be in the two
// lists at the same time and linking allocates nothing.
TList<CCompositeBase> s_all(LIST_LINK_OFFSET(CCompositeBase, m_allLink));
TList<CCompositeBase> s_work(LIST_LINK_OFFSET(CCompositeBase, m_workLink));

constexpr uint32_t ITEM_CLASS_NONE = 20;
constexpr uint32_t UI_TEXTURE_FLAGS = 0x70;
constexpr uint32_t UI_MASK_FLAGS = 2;
constexpr uint32_t ICON_SIZE = 64;
constexpr uint32_t BLT_MASK = GR_BLT_PRESERVE_DEST_RGB;                 // the source's alpha only
constexpr uint32_t BLT_OVER = GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_ALPHA;  // blends, keeping the alpha
constexpr uint32_t SOLID_WHITE = 0xFFFFFFFF;
// The summary lists its items in this order.
constexpr uint32_t SUMMARY_SLOTS[COMPOSITE_SUMMARY_ITEMS] = {COMPOSITE_SLOT_HEAD, COMPOSITE_SLOT_CHEST,
                                                             COMPOSITE_SLOT_HANDS, COMPOSITE_SLOT_LEGS,
                                                             COMPOSITE_SLOT_FEET};

// Turns a handle into its object or stops: the first assert catches a null handle, the second one
// that does not resolve to a composite.
CCompositeBase *Required(const void *composite) {
    ASSERTMSG(composite, "composite");
    CCompositeBase *c = CompositeResolve(composite);
    ASSERTMSG(c, "ptr");
    return c;
}

// A null handle names the controlled player's composite.
CCompositeBase *OrControlled(const void *composite) {
    return composite ? Required(composite) : s_controlled;
}

// Null passes through, so callers can treat "no controlled player" as nothing to do. A composite
// of another kind asserts.
CICompositePlayer *AsPlayer(CCompositeBase *c) {
    auto *player = dynamic_cast<CICompositePlayer *>(c);
    ASSERTMSG(!c || player, "player composite");
    return player;
}

CICompositePlayer *RequiredPlayer(const void *composite) {
    return AsPlayer(Required(composite));
}

void CheckSlot(uint32_t equipSlot) {
    ASSERTMSG(equipSlot < COMPOSITE_EQUIP_SLOTS, "equipSlot < ITEM_EQUIP_SLOTS");
}

HGrTexture SolidWhite() {
    return GrTextureCreateSolid(&SOLID_WHITE);
}

HGrTexture TextureFromFileId(uint32_t fileId, uint32_t flags) {
    char16_t path[3];
    BuildArchiveFilePath(fileId, path);
    return GrTextureCreateFromFile(path, flags);
}

// Null when the file lacks the stream, which lets LoadUiTexture tell a missing texture or mask
// from a loaded one.
HGrTexture TextureFromStream(uint32_t fileId, uint32_t stream, uint32_t flags) {
    if (!FileExists(nullptr, fileId, stream))
        return nullptr;
    char16_t path[4];
    BuildArchiveStreamPath(fileId, stream, path);
    return GrTextureCreateFromFile(path, flags);
}

// Reads little-endian byte by byte, so p needs no alignment. The bytes 01 02 00 00 give 0x0201 =
// 513.
uint32_t ReadU32(const uint8_t *p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The image of chunk 4003 of an ordinary file as a texture; the model
// library's stand-in for a texture it cannot read (white) when the image is bad.
HGrTexture TextureFromChunkFile(const char16_t *path, uint32_t textureFlags) {
    HFile file = FileOpen(path, FILE_OPEN_READ, nullptr);
    if (!file)
        return nullptr;
    HGrTexture texture = nullptr;
    uint32_t bytes = 0;
    if (const void *data = FileLock(file, &bytes)) {
        CompositeUiImage image{};
        switch (CompositeUiImageDecode(data, bytes, &image)) {
        case COMPOSITE_UI_IMAGE_DECODED:
            // The ownership flag hands the decoded bits to the texture, which is why nothing frees
            // them here.
            texture = GrTextureCreate(image.bits, image.format, image.dims, image.levels,
                                      textureFlags | GR_TEXTURE_TRANSFER_OWNERSHIP);
            break;
        case COMPOSITE_UI_IMAGE_BAD:
            texture = GrTextureCreateSolidEx(&SOLID_WHITE, textureFlags);
            break;
        case COMPOSITE_UI_IMAGE_NONE:
            break;
        }
        // Unlocked only after the decode, which reads the file's bytes in place.
        FileUnlock(file, data);
    }
    FileClose(file);
    return texture;
}

}  // namespace

// ------------------------------------------------------------ module state

CCompositeBase *CompositeResolve(const void *composite) {
    auto *rec = reinterpret_cast<HandleRec *>(const_cast<void *>(composite));
    // The key must be the one given to HandleCreate in CompositeCreatePlayer and MonsterHandle, or
    // no handle resolves.
    return static_cast<CCompositeBase *>(HandleGetObject(rec, HANDLE_KEY_COMPOSITE));
}

// Null when there is no controlled composite and also when it is not a player.
CICompositePlayer *CompositeGetControlledPlayer() {
    return dynamic_cast<CICompositePlayer *>(s_controlled);
}

void CompositeListAdd(CCompositeBase *composite) {
    ASSERTMSG(composite, "composite");
    s_all.LinkTail(composite);
}

void CompositeListRemove(CCompositeBase *composite) {
    ASSERTMSG(composite, "composite");
    // Comes before the early return, so a composite that is not in the full list still leaves the
    // work list.
    composite->m_workLink.Unlink();
    // Without this check, removing a composite that was never listed could clear the texture
    // cache.
    if (!composite->m_allLink.IsLinked())
        return;
    composite->m_allLink.Unlink();
    // The caches live only while composites do.
    if (s_all.Empty())
        CompositeTextureCacheClear();
}

void CompositeQueueWork(CCompositeBase *composite) {
    ASSERTMSG(composite, "composite");
    s_work.LinkTail(composite);
}

void CompositeUnqueueWork(CCompositeBase *composite) {
    ASSERTMSG(composite, "composite");
    composite->m_workLink.Unlink();
}

CCompositeBase *CompositeListFirst() {
    return s_all.Head();
}

CCompositeBase *CompositeListNext(CCompositeBase *composite) {
    ASSERTMSG(composite, "composite");
    // A composite outside the list has no successor, so a walk that reaches one ends.
    return composite->m_allLink.IsLinked() ? s_all.Next(composite) : nullptr;
}

// ---------------------------------------------------------------- lifetime

void CompositeInit() {
    CompositeDataLoad(COMPOSITE_DATA_FILE_ID);
}

void CompositeShutdown() {
    CompositeTextureCacheClear();
    // Gives back the held reference, which may delete the composite, so it is done while the
    // composite data is still loaded.
    CompositeSetControlledPlayer(nullptr);
    CompositeDataFree();
}

void CompositeUpdateAll() {
    // Work queued during the pass, and a composite that queues itself
    // again, wait for the next pass: the walk ends with the present tail.
    CCompositeBase *last = s_work.Tail();
    for (CCompositeBase *c = s_work.Head(); c;) {
        // Fetched before Update, because a finished composite is unlinked and its link no longer
        // leads on. With A and B queued and B queuing C, the pass ends at B and C waits.
        CCompositeBase *next = s_work.Next(c);
        // True means the work is done. On false the composite stays queued for the next pass.
        if (c->Update())
            c->m_workLink.Unlink();
        if (c == last)
            break;
        c = next;
    }
}

bool CompositeIsIdle() {
    return s_work.Empty();
}

// ---------------------------------------------------------------- creation

HCompositePlayer CompositeCreatePlayer(uint32_t createFlags, uint32_t resolution, uint32_t appearance,
                                       const float position[3], HModel *model, float *scale) {
    float s = 1.0f;
    CICompositePlayer *player = CICompositePlayer::Create(createFlags, resolution, appearance, position, &s);
    // The caller gets a handle of its own, separate from the one the composite keeps. The model is
    // written even when no player was made, and is then null.
    if (model)
        *model = player && player->m_model ? HandleFromRec<HModel>(HandleDuplicate(HandleToRec(player->m_model)))
                                           : nullptr;
    if (scale)
        *scale = s;
    if (!player)
        return nullptr;
    return HandleFromRec<HCompositePlayer>(
        HandleCreate(player, "HCompositePlayer", HANDLE_KEY_COMPOSITE, nullptr, nullptr));
}

namespace {
// The shared end of monster and NPC creation. It writes the model before it checks for failure, so
// the caller's variable is set in either case.
HComposite MonsterHandle(CCompositeMonster *monster, HModel *model) {
    if (model)
        *model = monster && monster->m_model
                     ? HandleFromRec<HModel>(HandleDuplicate(HandleToRec(monster->m_model)))
                     : nullptr;
    if (!monster)
        return nullptr;
    return HandleFromRec<HComposite>(HandleCreate(monster, "HComposite", HANDLE_KEY_COMPOSITE, nullptr, nullptr));
}
}  // namespace

HComposite CompositeCreateMonster(uint32_t modelFileId, uint32_t partFileId, const float position[3], HModel *model,
                                  float *scale) {
    // Creation from a file reports no scale, so the caller gets 1.
    if (scale)
        *scale = 1.0f;
    return MonsterHandle(CCompositeMonster::CreateFromFile(modelFileId, partFileId, position), model);
}

HComposite CompositeCreateNpc(uint32_t agentId, uint32_t classIndex, const float position[3], HModel *model,
                              float *scale) {
    ASSERTMSG(agentId, "agentId");
    float s = 1.0f;
    // CreateNpc fills s during this call, so the scale can be copied out only afterwards.
    HComposite h = MonsterHandle(CCompositeMonster::CreateNpc(agentId, classIndex, position, &s), model);
    if (scale)
        *scale = s;
    return h;
}

void CompositeSetControlledPlayer(const void *composite) {
    CCompositeBase *next = composite ? Required(composite) : nullptr;
    // The new reference first, so that setting the same composite again
    // never lets its count reach zero.
    if (next)
        next->m_refCount.fetch_add(1);
    if (CCompositeBase *previous = s_controlled) {
        // fetch_sub returns the count before the subtraction: 1 means this was the last reference
        // and the composite is deleted, 0 means the count was already wrong.
        const int32_t prevCount = previous->m_refCount.fetch_sub(1);
        ASSERTMSG(prevCount, "prevCount");
        if (prevCount == 1)
            delete previous;
    }
    s_controlled = next;
}

HModel CompositeGetModel(const void *composite) {
    CCompositeBase *c = Required(composite);
    // A duplicate, so the caller's handle is separate from the composite's own. Null when the
    // composite has no model.
    return c->m_model ? HandleFromRec<HModel>(HandleDuplicate(HandleToRec(c->m_model))) : nullptr;
}

// -------------------------------------------------------------- equip slots

void CompositeSetSlotItem(const void *composite, uint32_t equipSlot, uint32_t itemId, uint32_t dyeColor) {
    CCompositeBase *c = Required(composite);
    CheckSlot(equipSlot);
    c->SetSlotItem(equipSlot, itemId, dyeColor);
}

uint32_t CompositeGetSlotItem(const void *composite, uint32_t equipSlot) {
    CCompositeBase *c = Required(composite);
    CheckSlot(equipSlot);
    return c->m_slotItemId[equipSlot];
}

HModel CompositeGetSlotModel(const void *composite, uint32_t equipSlot) {
    CCompositeBase *c = Required(composite);
    CheckSlot(equipSlot);
    return c->GetSlotModel(equipSlot);
}

uint32_t CompositeGetSlotItemClassFlags(const void *composite, uint32_t equipSlot) {
    CCompositeBase *c = Required(composite);
    CheckSlot(equipSlot);
    return c->GetItemClassFlags(equipSlot);
}

void CompositeRefreshItem(uint32_t itemId) {
    // The item client passes on ids the server names; no slot holds item 0.
    if (!itemId)
        return;
    CompositeForEach([itemId](CCompositeBase *c) { c->RefreshItem(itemId); });
}

// --------------------------------------------------------- player composites

void CompositeSetItem(const void *composite, uint32_t compositeId, uint32_t dyeColor, uint32_t dyeByte) {
    ASSERTMSG(compositeId, "id");
    // With a null handle and no controlled player the call does nothing, while a composite that is
    // not a player asserts.
    CICompositePlayer *player = AsPlayer(OrControlled(composite));
    if (!player)
        return;
    // A dye byte of 0 means no custom colour. For example, 5 passes the custom colour flag
    // together with 5, and 0 passes neither.
    player->ValidateComposite(compositeId, dyeColor, dyeByte ? COMPOSITE_ITEM_FLAG_CUSTOM_COLOR : 0, dyeByte);
}

bool CompositeSetAppearance(const void *composite, uint32_t appearance, float *scale) {
    // Unlike CompositeSetItem, this needs a player, since its result comes from one.
    ASSERTMSG(composite || s_controlled, "composite || s_controlledPlayer");
    return AsPlayer(OrControlled(composite))->SetAppearance(appearance, scale);
}

void CompositeSetPartMasks(const void *composite, uint32_t setBase, uint32_t clearBase, uint32_t setItem,
                           uint32_t clearItem) {
    // Null does not stand for the controlled player here; it asserts.
    RequiredPlayer(composite)->SetPartMasks(setBase, clearBase, setItem, clearItem);
}

void CompositeClearItemParts(const void *composite) {
    if (CICompositePlayer *player = AsPlayer(OrControlled(composite)))
        player->ClearItemParts();
}

void CompositeSetTeamColor(const void *composite, uint32_t teamColorId) {
    // A zero id would make the same SetEmblem call as CompositeSetEmblemDefault, so it is refused
    // here.
    ASSERTMSG(teamColorId, "teamColorId");
    RequiredPlayer(composite)->SetEmblem(nullptr, teamColorId);
}

void CompositeSetTabard(const void *composite, const CompositeTabard &tabard, uint32_t teamColorId) {
    RequiredPlayer(composite)->SetEmblem(&tabard, teamColorId);
}

void CompositeClearEmblem(const void *composite) {
    RequiredPlayer(composite)->ClearEmblem();
}

void CompositeSetEmblem(const void *composite, const CompositeTabard *emblem, uint32_t teamColorId) {
    RequiredPlayer(composite)->SetEmblem(emblem, teamColorId);
}

void CompositeSetEmblemDefault(const void *composite) {
    RequiredPlayer(composite)->SetEmblem(nullptr, 0);
}

void CompositeSetAgentParts(const void *composite, uint32_t agentId) {
    CCompositeBase *c = Required(composite);
    ASSERTMSG(agentId, "agentId");
    // A composite without a model is passed over quietly.
    if (c->m_model)
        CompositeCombineAgentParts(c->m_model, agentId);
}

// Word 0 is the appearance, word 1 the item count, words 2 to 6 the file ids, 7 to 11 the dye
// colours and 12 to 16 the dye bytes. Items are packed from the front: with only chest and legs
// worn, the chest uses words 2, 7 and 12, the legs 3, 8 and 13, and word 1 is 2.
bool CompositeGetSummary(const void *composite, CompositeSummary *summary) {
    ASSERTMSG(summary, "summary");
    std::memset(summary, 0, sizeof(*summary));
    // A handle that does not resolve gives false and a zeroed summary instead of an assert, so
    // Required is not used.
    CCompositeBase *c = composite ? CompositeResolve(composite) : s_controlled;
    if (!c)
        return false;
    uint32_t *w = summary->words;
    // Composites that are not players leave the appearance at 0.
    if (auto *player = dynamic_cast<CICompositePlayer *>(c))
        w[0] = player->m_appearance;
    uint32_t n = 0;
    for (uint32_t slot : SUMMARY_SLOTS) {
        const ItemCliData &item = c->m_slotItemData[slot];
        if (!item.fileId || !(item.flags & ITEM_FLAG_COMPOSITE))
            continue;
        w[2 + n] = item.fileId;
        w[7 + n] = item.dyeColor;
        // The dye byte stays 0 without the custom colour flag. With the flag, a type2 of 0 is
        // replaced by the default.
        if (item.flags & COMPOSITE_ITEM_FLAG_CUSTOM_COLOR)
            w[12 + n] = item.type2 ? item.type2 : COMPOSITE_DYE_BYTE_DEFAULT;
        ++n;
    }
    w[1] = n;
    return true;
}

HModel CompositeCreateItemModel(uint32_t itemId, const float position[3]) {
    if (!itemId)
        return nullptr;
    // An unknown id is logged and refused, while a known item that is not a composite counts as a
    // caller's mistake and asserts below.
    if (!ItemCliValidate(itemId)) {
        LogMsgA(2, "CompositeCreateItemModel(): unknown item %u", itemId);
        return nullptr;
    }
    const ItemCliData *item = ItemCliGetItemData(itemId);
    ASSERTMSG(item && (item->flags & ITEM_FLAG_COMPOSITE), "ItemCliGetData(itemId).flags & ITEM_FLAG_COMPOSITE");
    return CICompositePlayer::CreateItemModel(CompositeGetControlledPlayer(), itemId, position);
}

// ------------------------------------------------------------ data queries

bool CompositeIsItem(uint32_t compositeId) {
    const CompositeDataEntry *entry = CompositeDataGetEntry(compositeId);
    // The class fills all bits above the shift, so it needs no mask. Item classes start at
    // COMPOSITE_CLASS_FIRST_ITEM, and an unknown id is no item.
    return entry && (entry->word >> COMPOSITE_WORD_CLASS_SHIFT) >= COMPOSITE_CLASS_FIRST_ITEM;
}

uint32_t CompositeGetItemClass(uint32_t compositeId) {
    const CompositeDataEntry *entry = CompositeDataGetEntry(compositeId);
    return entry ? entry->word >> COMPOSITE_WORD_CLASS_SHIFT : ITEM_CLASS_NONE;
}

bool CompositeItemMatches(const CompositeItemMatch &match) {
    const CompositeDataEntry *entry = CompositeDataGetEntry(match.compositeId);
    if (!entry)
        return false;
    // The shift binds tighter than the mask, so the profession is moved down first and cut out
    // afterwards.
    const uint32_t profession = entry->word >> COMPOSITE_WORD_PROFESSION_SHIFT & COMPOSITE_WORD_PROFESSION_MASK;
    return entry->word >> COMPOSITE_WORD_CLASS_SHIFT == match.componentClass && profession == match.profession;
}

const uint16_t *CompositeGetTypeList(uint32_t type, uint32_t race, uint32_t profession, uint32_t *count) {
    return CompositeDataGetList(type, race, profession, count);
}

void CompositeGetChoiceCount(uint32_t kind, uint32_t race, uint32_t profession, uint32_t *count) {
    ASSERTMSG(count, "count");
    // Only the count is wanted, so the returned list is dropped.
    CompositeDataGetList(kind, race, profession, count);
}

uint32_t CompositeGetGeometry(uint32_t compositeId) {
    // The answer can depend on the controlled player, who is passed as null when there is none.
    return CICompositePlayer::GetCompositeGeometry(compositeId, CompositeGetControlledPlayer());
}

// Appends to the list without clearing it or dropping duplicates, so one list can gather several
// calls.
void CompositeGetFiles(uint32_t idCount, const uint32_t *ids, std::vector<uint32_t> *files) {
    ASSERTMSG(!idCount || ids, "!idCount || ids");
    ASSERTMSG(files, "files");
    for (uint32_t i = 0; i < idCount; ++i) {
        // The ids come from manifests the server sends.
        const CompositeDataEntry *entry = CompositeDataGetEntry(ids[i]);
        if (!entry) {
            LogMsgA(1, "Unknown composite %u requested for manifest", ids[i]);
            continue;
        }
        // This only logs: the entry goes on and its files are still added.
        if (entry->word >> COMPOSITE_WORD_CLASS_SHIFT < COMPOSITE_CLASS_FIRST_ITEM)
            LogMsgA(1, "Non-item composite %u requested for manifest", ids[i]);
        if (entry->word & COMPOSITE_WORD_DEV)
            continue;
        for (uint32_t fileId : entry->file)
            if (fileId)
                files->push_back(fileId);
    }
}

void CompositeGetAllFiles(std::vector<uint32_t> *files) {
    ASSERTMSG(files, "files");
    uint32_t count = 0;
    const CompositeDataEntry *entries = CompositeDataGetEntries(&count);
    // Entry 0 is skipped, and a null table ends the loop at once.
    for (uint32_t id = 1; entries && id < count; ++id) {
        // A low-resolution file has the id after its full one: a slot with such a variant holding
        // 500 adds 501, and a slot without one adds 500.
        const CompositeDataEntry &entry = entries[id];
        if (entry.word & COMPOSITE_WORD_DEV)
            continue;
        // Texture slots as their low-resolution files: a whole mission's
        // download starts small.
        for (uint32_t slot = 0; slot < COMPOSITE_FILE_SLOTS; ++slot)
            if (entry.file[slot])
                files->push_back(entry.file[slot] + (CompositeDataHasLowRes(slot) ? 1 : 0));
    }
}

// ---------------------------------------------------------------- textures

uint32_t CompositeUiImageOffset(const void *chunk, uint32_t bytes) {
    if (!chunk || bytes < COMPOSITE_UI_IMAGE_HEADER_BYTES)
        return 0;
    const auto *p = static_cast<const uint8_t *>(chunk);
    // The word at byte 12 says where the image starts. It must lie past the header and before the
    // end: in a 100-byte chunk, 99 passes this test and 100 does not. An accepted offset is never
    // smaller than the header, so 0 is free to mean failure.
    const uint32_t offset = ReadU32(p + 12);
    if (ReadU32(p) != 1 || ReadU32(p + 8) != 1 || offset < COMPOSITE_UI_IMAGE_HEADER_BYTES || offset >= bytes)
        return 0;
    return offset;
}

// NONE means the file offers no image, BAD that it has one which cannot be used, and DECODED that
// the caller now owns image->bits. In the first two cases the image stays empty.
CompositeUiImageResult CompositeUiImageDecode(const void *data, uint32_t bytes, CompositeUiImage *image) {
    *image = CompositeUiImage{nullptr, GR_FORMATS, {0, 0}, 0};
    const uint8_t type = RiffGetType(bytes, data);
    if (type != MDL_FILE_TYPE_MODEL && type != MDL_FILE_TYPE_UI_IMPOSTOR)
        return COMPOSITE_UI_IMAGE_NONE;
    // Opened in place, so data must stay valid until the handle is closed below.
    HRiff riff = RiffOpen(RIFF_OPEN_INPLACE, bytes, data);
    if (!riff)
        return COMPOSITE_UI_IMAGE_NONE;
    CompositeUiImageResult result = COMPOSITE_UI_IMAGE_NONE;
    uint32_t chunkBytes = 0;
    if (const void *chunk = RiffChunkLock(riff, COMPOSITE_UI_IMAGE_CHUNK, &chunkBytes)) {
        if (const uint32_t offset = CompositeUiImageOffset(chunk, chunkBytes)) {
            // From here on an image is known to be present, so each failed check simply leaves BAD
            // standing. Decoding goes into a local, which keeps a refused image away from the
            // caller.
            result = COMPOSITE_UI_IMAGE_BAD;
            CompositeUiImage decoded{nullptr, GR_FORMATS, {0, 0}, 0};
            if (GrImageDecode(chunkBytes - offset, static_cast<const uint8_t *>(chunk) + offset, &decoded.bits,
                              nullptr, &decoded.format, &decoded.dims, &decoded.levels) &&
                decoded.bits) {
                // The graphics core takes no texture it would refuse.
                if (decoded.format < GR_FORMATS && decoded.levels && !GrTextureCheckDimsError(decoded.dims) &&
                    decoded.levels <= ImgCalcLevelCount(decoded.dims)) {
                    *image = decoded;
                    result = COMPOSITE_UI_IMAGE_DECODED;
                } else {
                    // Refused bits never reach the caller, so they have to be freed here.
                    GrImageFree(decoded.bits);
                }
            }
            if (result == COMPOSITE_UI_IMAGE_BAD)
                LogMsgA(2, "Interface image of chunk %u does not decode", COMPOSITE_UI_IMAGE_CHUNK);
        }
        // The decoder reads straight from the chunk, so the unlock waits until it has finished.
        RiffChunkUnlock(riff, COMPOSITE_UI_IMAGE_CHUNK);
    }
    HandleClose(HandleToRec(riff));
    return result;
}

void UiTextureLoadFromModel(const char16_t *path, HGrTexture *texture, uint32_t textureFlags, HGrTexture *mask,
                            uint32_t maskFlags) {
    // Cleared first, so each early return leaves the caller with null rather than an old handle.
    if (texture)
        *texture = nullptr;
    if (mask)
        *mask = nullptr;
    ASSERTMSG(path, "path");
    uint32_t stream = 0;
    if (const uint32_t fileId = ExtractArchiveFileId(path, &stream)) {
        // When the file has no icon stream yet, unpacking is tried first. If that fails too, both
        // results stay null.
        if (!FileExists(nullptr, fileId, MDL_STREAM_UI_IMPOSTOR_1) && !IMdlDecompUnpackUiImpostor(fileId))
            return;
        // Texture and mask load independently, so one can be null without the other; LoadUiTexture
        // handles both cases.
        if (texture)
            *texture = TextureFromStream(fileId, MDL_STREAM_UI_IMPOSTOR_1, textureFlags);
        if (mask)
            *mask = TextureFromStream(fileId, MDL_STREAM_UI_IMPOSTOR_2, maskFlags);
        return;
    }
    // An ordinary file supplies a texture only, so the mask stays null.
    if (texture)
        *texture = TextureFromChunkFile(path, textureFlags);
}

// Finds the model file behind the id, loads its icon and mask, falls back to a stock icon when
// there is none, and dyes the result if asked. The returned texture belongs to the caller; each
// other texture made on the way is closed here.
HGrTexture LoadUiTexture(uint32_t fileId, uint32_t itemFlags, uint32_t dyeColor, uint32_t dyeByte) {
    uint32_t geometry = fileId;
    if (itemFlags & ITEM_FLAG_COMPOSITE) {
        // For a composite, fileId is a composite id and not a file, so it has to be turned into a
        // geometry file first.
        geometry = CICompositePlayer::GetCompositeGeometry(fileId, CompositeGetControlledPlayer());
        if (!geometry) {
            LogMsgA(2, "LoadUiTexture(): Composite %u does not have geometry.", fileId);
            return SolidWhite();
        }
    }
    HGrTexture texture = nullptr, mask = nullptr;
    // A plain file id of 0 skips the load and ends with the fallback icon.
    if (geometry) {
        char16_t path[3];
        BuildArchiveFilePath(geometry, path);
        UiTextureLoadFromModel(path, &texture, UI_TEXTURE_FLAGS, &mask, UI_MASK_FLAGS);
    }
    if (!texture) {
        // A mask without its texture (a damaged model file) gets the fallback
        // icon as a model with neither does.
        if (mask)
            GrTextureClose(mask);
        LogMsgA(2, "LoadUiTexture(): Model (fileId = 0x%x) missing ui texture.", geometry);
        texture = TextureFromFileId(COMPOSITE_FALLBACK_ICON_FILE_ID, UI_TEXTURE_FLAGS);
        mask = TextureFromFileId(COMPOSITE_FALLBACK_ICON_MASK_FILE_ID, UI_TEXTURE_FLAGS);
    }
    // The mask marks where dye may go, so without one the icon is returned undyed.
    if (!mask)
        return texture;
    if (!ConstItemColorIsIdentity(dyeColor, itemFlags)) {
        ConstColorShift dye;
        ConstItemColorUnpack(dyeColor, itemFlags, dyeByte, &dye);
        // The dye shifts a copy, because the untouched original is still needed as the base of the
        // icon.
        HGrTexture dyed = GrTextureDuplicate(texture);
        GrTextureAdjust(dyed, dye.s[0], dye.s[1], dye.s[2], dye.s[3], dye.s[4]);
        // Copies only the mask's alpha, so the dyed copy keeps its colours and becomes opaque just
        // where dye belongs.
        GrTextureCopy(dyed, Coord2u{0, 0}, mask, BLT_MASK);
        HGrTexture icon = GrTextureCreateEmpty(GR_FORMAT_DXT3, Coord2u{ICON_SIZE, ICON_SIZE}, 0, UI_TEXTURE_FLAGS);
        GrTextureCopy(icon, Coord2u{0, 0}, texture, 0);
        GrTextureClose(texture);
        texture = icon;
        // Blends the dyed copy over the original: where the mask's alpha is 0 the original shows,
        // and where it is full the dyed colour does. The icon's own alpha is kept, so its outline
        // does not change.
        GrTextureCopy(texture, Coord2u{0, 0}, dyed, BLT_OVER);
        GrTextureClose(dyed);
    }
    GrTextureClose(mask);
    return texture;
}

HGrTexture CompositeLoadItemIcon(uint32_t itemId) {
    // The item lookup asserts on ids it does not know; ids come from the server.
    const ItemCliData *item = ItemCliValidate(itemId) ? ItemCliGetItemData(itemId) : nullptr;
    if (!item) {
        LogMsgA(2, "CompositeLoadItemIcon(): unknown item %u", itemId);
        return SolidWhite();
    }
    // The item's type2 serves as the dye byte.
    return LoadUiTexture(item->fileId, item->flags, item->dyeColor, item->type2);
}

HGrTexture CompositeLoadFileIcon(uint32_t fileId, uint32_t itemFlags) {
    // A composite needs an id to look up, while a plain file id of 0 is allowed and gives the
    // fallback icon.
    ASSERTMSG(fileId || !(itemFlags & ITEM_FLAG_COMPOSITE), "fileId || !(itemFlags & ITEM_FLAG_COMPOSITE)");
    return LoadUiTexture(fileId, itemFlags | COMPOSITE_ICON_FLAG, 0, 0);
}

HGrTexture CompositeLoadFileIconDyed(uint32_t fileId, uint32_t itemFlags, uint32_t dyeColor, uint32_t dyeByte) {
    ASSERTMSG(fileId || !(itemFlags & ITEM_FLAG_COMPOSITE), "fileId || !(itemFlags & ITEM_FLAG_COMPOSITE)");
    return LoadUiTexture(fileId, itemFlags | COMPOSITE_ICON_FLAG, dyeColor, dyeByte);
}

HGrTexture CompositeLoadModelIcon(uint32_t modelFileId) {
    return LoadUiTexture(modelFileId, COMPOSITE_ICON_FLAG, 0, 0);
}

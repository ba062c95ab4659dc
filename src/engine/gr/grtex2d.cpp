/*
 * Keeps the pixels of 2-D textures, which come from a memory block, from a file or from later
 * writes, and carries out modifications on them. A modification runs at once when its textures are
 * ready, have nothing queued and the frame's budget allows; otherwise it becomes a record linked
 * into the queue of its target and, if it has one, its source. GrTextureUpdateFrame polls the
 * waiting files and then runs the queues within the budget, while Update finishes one texture
 * regardless of it. The driver learns of changes in two ways: MarkChanged invalidates the id so
 * that the texture is described afresh, and MarkDirty gathers a rectangle that GrTextureFlushDirty
 * sends. The lists and counters at the top are shared by the textures, so their flags must stay in
 * step with the lists.
 */
#include "engine/gr/grtex2d.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmath.h"
#include "base/rtl/rtlprop.h"
#include "base/rtl/rtlstr.h"
#include "engine/gr/grchange.h"
#include "engine/gr/grid.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grtex2dint.h"
#include "engine/gr/grtexfile.h"
#include "engine/gr/img/imgadj.h"
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgmip.h"

#include <algorithm>
#include <cstring>
#include <list>
#include <map>
#include <string>
#include <vector>

namespace {

// The kind of a ModRecord, which Execute switches on; a new kind needs a case there, or the
// default assert fires.
constexpr uint32_t MOD_ADJUST = 1;
constexpr uint32_t MOD_BLT = 3;
constexpr uint32_t MOD_COPY = 4;
constexpr uint32_t MOD_REMOVE_LEVEL = 7;
constexpr uint32_t MOD_UNPACK = 8;
// Units of work for one frame. An adjust or unpack costs 1 and a blended blit 1 or 10, so the
// limit is reached by 60 adjusts or 6 large blends. The check comes before the work, so a large
// blend started at 59 ends at 69.
constexpr uint32_t BUDGET_LIMIT = 60;
constexpr uint32_t BUDGET_UNLIMITED = 0xFFFFFFFF;
constexpr uint32_t CURSOR_SIDE = 32;

uint32_t s_textureCount = 0;
uint32_t s_frame = 0;
uint32_t s_budgetUsed = 0;
uint32_t s_budgetLimit = BUDGET_LIMIT;
// Textures with a non-empty queue, matched by m_inModList. The entries are plain pointers without
// a reference, so a dying texture has to take itself out.
std::list<CIGrTexture2dData *> s_modList;
std::vector<CIGrTexture2dData *> s_dirtyList;
// Shared file textures by share key and level kind (0 single level, 1 with levels). A second open
// of the same pair finds the data already there.
std::map<std::pair<std::u16string, uint32_t>, GrTextureFile *> s_files;
// Records whose file is still to be read. The front is polled first, and a polled record goes to
// the back.
std::list<GrTextureFile *> s_pending;
// Of s_pending, the records marked absent: the rest check of every render
// reads it, so it is kept as the list changes rather than counted there.
uint32_t s_absentPending = 0;

bool BudgetLeft() {
    return s_budgetUsed < s_budgetLimit;
}

void BudgetAdd(uint32_t units) {
    s_budgetUsed += units;
}

template <class T>
void ListRemove(std::list<T *> &list, T *item) {
    list.remove(item);
}

// ---- file records

void FileUnpend(GrTextureFile *rec) {
    // Counted before the record leaves the list, while pending still tells whether it was part of
    // the count.
    if (rec->pending && rec->absent)
        --s_absentPending;
    GrTextureFileUnpend(s_pending, rec);
}

// Also serves as the first entry into the list. For a record already waiting, the unpend and the
// new entry cancel out in the absent count.
void FileToTail(GrTextureFile *rec) {
    FileUnpend(rec);
    GrTextureFileToTail(s_pending, rec);
    if (rec->absent)
        ++s_absentPending;
}

void FileSetAbsent(GrTextureFile *rec, bool absent) {
    // Only a listed record whose flag really changes moves the counter, so setting the same value
    // twice is harmless to it.
    if (rec->pending && rec->absent != absent)
        s_absentPending = absent ? s_absentPending + 1 : s_absentPending - 1;
    rec->absent = absent;
}

void FileLeaveTable(GrTextureFile *rec) {
    // Once a record has left the table, another may be entered under the same name and key. The
    // flag keeps a later FileDestroy from erasing that newer entry.
    if (rec->inTable) {
        s_files.erase({rec->name, rec->key});
        rec->inTable = false;
    }
}

// The list and the table both hold plain pointers to the record, so it leaves both before it is
// deleted.
void FileDestroy(GrTextureFile *rec) {
    FileUnpend(rec);
    FileLeaveTable(rec);
    if (rec->file)
        FileClose(rec->file);
    delete rec;
}

// ---- modification queues

ModLink *LinkFor(ModRecord *rec, CIGrTexture2dData *tex) {
    // A record can sit in two queues at once and has one link for each. Comparing with the target
    // picks the right one, which works only because target and source are never the same texture.
    return rec->target.data == tex ? &rec->target : &rec->source;
}

// The record's target must be set before this call, since LinkFor takes the source link for a
// texture that is not the target. New work also moves the texture to the back of s_modList.
void QueueAppend(CIGrTexture2dData *tex, ModRecord *rec) {
    ModLink *link = LinkFor(rec, tex);
    link->prev = tex->m_modTail;
    link->next = nullptr;
    if (tex->m_modTail)
        LinkFor(tex->m_modTail, tex)->next = rec;
    else
        tex->m_modHead = rec;
    tex->m_modTail = rec;
    if (tex->m_inModList)
        ListRemove(s_modList, tex);
    s_modList.push_back(tex);
    tex->m_inModList = true;
    GrNoteChange();
}

// Handles head, middle and tail alike: taking B out of A, B, C joins A to C, and taking out the
// only record clears both ends. The texture leaves s_modList only when its queue is empty.
void QueueUnlink(CIGrTexture2dData *tex, ModRecord *rec) {
    ModLink *link = LinkFor(rec, tex);
    if (link->prev)
        LinkFor(link->prev, tex)->next = link->next;
    else
        tex->m_modHead = link->next;
    if (link->next)
        LinkFor(link->next, tex)->prev = link->prev;
    else
        tex->m_modTail = link->prev;
    if (!tex->m_modHead && tex->m_inModList) {
        ListRemove(s_modList, tex);
        tex->m_inModList = false;
    }
}

// Takes the record out of its queues and frees it; the source reference
// goes last (it may be the last one).
void DiscardRecord(ModRecord *rec) {
    QueueUnlink(rec->target.data, rec);
    // Read before the delete, because the reference is released only after the record is gone.
    CIGrTexture2dData *source = rec->source.data;
    if (source)
        QueueUnlink(source, rec);
    delete rec;
    if (source)
        GrIdObjectRelease(source);
}

// Links a new record at the tail of both queues and holds a reference on the source until
// DiscardRecord. Only the kind and the links are filled in; the caller sets the parameters right
// after, before any queue can run.
ModRecord *QueueRecord(CIGrTexture2dData *target, CIGrTexture2dData *source, uint32_t kind) {
    ASSERTMSG(target, "target");
    ASSERTMSG(target != source, "target != source");
    ASSERTMSG(!target->IsRenderTarget(), "!target->IsRenderTarget()");
    ASSERTMSG(!source || !source->IsRenderTarget(), "!source || !source->IsRenderTarget()");
    auto *rec = new ModRecord{};
    rec->kind = kind;
    rec->target.data = target;
    QueueAppend(target, rec);
    if (source) {
        GrIdObjectAddRef(source);
        rec->source.data = source;
        QueueAppend(source, rec);
    }
    // The id is invalidated as soon as work is queued, not when it runs. The Describe that follows
    // then finishes the queue before it answers.
    target->MarkChanged();
    return rec;
}

CIGrTexture2dData *ResolveModTarget(HGrTexture texture) {
    CIGrTextureView *view = GrTextureViewFromHandle(texture);
    ASSERTMSG(view->m_data->GetType() == DDI_TEXTURE_2D, "IGrTextureGetType(texturePtr) == DDI_TEXTURE_2D");
    // This can put other data behind the view, so m_data is read only afterwards.
    GrTextureViewMakeExclusive(view);
    auto *data = static_cast<CIGrTexture2dData *>(view->m_data);
    ASSERTMSG(data->GetFlags() & GR_TEXTURE_ENABLE_MODIFICATION, "data.GetFlags() & GR_TEXTURE_ENABLE_MODIFICATION");
    return data;
}

CIGrTexture2dData *Resolve2d(HGrTexture texture) {
    CIGrTextureData *data = GrTextureViewFromHandle(texture)->m_data;
    ASSERTMSG(data->GetType() == DDI_TEXTURE_2D, "IGrTextureGetType(texturePtr) == DDI_TEXTURE_2D");
    return static_cast<CIGrTexture2dData *>(data);
}

CIGrTexture2dData *From2dId(uint32_t textureId) {
    CIGrTextureData *data = GrTextureDataFromId(textureId);
    ASSERTMSG(data->GetType() == DDI_TEXTURE_2D, "data.GetType() == DDI_TEXTURE_2D");
    return static_cast<CIGrTexture2dData *>(data);
}

}  // namespace

// ---- texture data

CIGrTexture2dData::CIGrTexture2dData(uint32_t flags) : m_flags(GrTextureNormalizeFlags(flags)) {
    ++s_textureCount;
}

CIGrTexture2dData::~CIGrTexture2dData() {
    // Records still queued target this texture: a source is kept alive by
    // its records.
    while (m_modHead)
        DiscardRecord(m_modHead);
    if (m_inModList)
        ListRemove(s_modList, this);
    LeaveDirtyList();
    GrImageFree(m_bits);
    // The record lives as long as the data, so the table cannot hand out a texture that no longer
    // exists.
    if (m_file)
        FileDestroy(m_file);
    ASSERTMSG(s_textureCount, "s_textureCount");
    --s_textureCount;
}

// Takes one reference per owning view. Data that cannot be modified has a single owner; further
// users of it share that view, which is why the read-only view is remembered here.
void CIGrTexture2dData::AddOwner(CIGrTextureView *view, bool readOnly) {
    if (!(m_flags & GR_TEXTURE_ENABLE_MODIFICATION))
        ASSERTMSG(!m_ownerCount, "!m_ownerCount");
    GrIdObjectAddRef(this);
    ++m_ownerCount;
    if (readOnly) {
        ASSERTMSG(!m_readOnlyTexture, "!m_readOnlyTexture");
        m_readOnlyTexture = view;
    }
}

void CIGrTexture2dData::ReleaseOwner(CIGrTextureView *view) {
    if (m_readOnlyTexture == view)
        m_readOnlyTexture = nullptr;
    ASSERTMSG(m_ownerCount, "m_ownerCount");
    if (!--m_ownerCount) {
        // Changes nobody can see any more are dropped from the tail.
        while (ModRecord *rec = m_modTail) {
            CIGrTexture2dData *target = rec->target.data;
            // A record that writes this texture can go, and so can one that reads it for a target
            // without owners, if nothing follows it there. The loop stops at the first record
            // still needed, since earlier ones may feed it: with a blit into this texture followed
            // by a blit from it into an owned one, both stay.
            if (target == this || (!target->m_ownerCount && target->m_modTail == rec))
                DiscardRecord(rec);
            else
                break;
        }
    }
    // Comes last, as it may free this texture.
    GrIdObjectRelease(this);
}

// Frees the pixels once the driver has its own copy. The asserts limit this to textures that
// nobody blits from or modifies and whose file can supply the pixels again; m_dropped tells
// ReReadDropped to do so.
void CIGrTexture2dData::DiscardBits() {
    ASSERTMSG(!m_modHead, "!m_modHead");
    ASSERTMSG(m_flags & DDI_TEXTURE_TRANSFER_DEVICE, "m_flags & DDI_TEXTURE_TRANSFER_DEVICE");
    ASSERTMSG(!(m_flags & GR_TEXTURE_BLIT_SOURCE), "!(m_flags & GR_TEXTURE_BLIT_SOURCE)");
    ASSERTMSG(!(m_flags & GR_TEXTURE_ENABLE_MODIFICATION), "!(m_flags & GR_TEXTURE_ENABLE_MODIFICATION)");
    ASSERTMSG(m_file, "m_file");
    GrImageFree(m_bits);
    m_bits = nullptr;
    m_dropped = true;
}

// Copies at once when this texture is settled. Otherwise the copy is queued behind the work
// already waiting, so it gets the pixels as they stand at this point in the order, without
// modifications queued later.
CIGrTextureData *CIGrTexture2dData::Duplicate(uint32_t flags) {
    ASSERTMSG(!(m_flags & DDI_TEXTURE_TRANSFER_DEVICE), "!(m_flags & DDI_TEXTURE_TRANSFER_DEVICE)");
    auto *copy = new CIGrTexture2dData(flags);
    copy->m_valid = m_valid;
    if (m_modHead || !m_ready)
        QueueRecord(copy, this, MOD_COPY);
    else
        copy->CopyFrom(this);
    return copy;
}

// The file comes first, because RunQueue does nothing on a texture that is not ready unless its
// first record copies into it.
void CIGrTexture2dData::Update() {
    if (m_file && m_file->pending && !m_ready)
        LoadFile(m_file, true, nullptr);
    RunQueue(true);
}

void CIGrTexture2dData::Describe(Coord2u *dims, uint32_t *levels, uint32_t *flags) {
    if (m_modHead || !m_ready)
        Update();
    // Cleared after Update, whose own work may set it. From here on the next MarkChanged
    // invalidates the id again.
    m_changed = 0;
    ReReadDropped();
    // Without pixels the driver is told 4x4 with one level, which agrees with the DXT1 of
    // GetFormat and the placeholder that DdiTextureBlt delivers. A render target reports its real
    // size even though it has no pixels here.
    if (!m_bits && !IsRenderTarget()) {
        *dims = Coord2u{4, 4};
        *levels = 1;
    } else {
        *dims = m_dims;
        *levels = m_levels;
    }
    *flags = m_flags;
}

GrFormat CIGrTexture2dData::GetFormat() {
    // Dropped pixels still count, as the driver holds them in the real format.
    return (m_bits || IsRenderTarget() || m_dropped) ? m_format : GR_FORMAT_DXT1;
}

uint32_t CIGrTexture2dData::IsReady() {
    return m_ready && !m_modHead;
}

// Cuts the data loose from its file, so that a later open of the same file does not get the
// modified pixels. A loaded record is destroyed; a pending one still has to deliver its pixels and
// only leaves the table. With more than one owner nothing is touched and the caller has to
// duplicate.
uint32_t CIGrTexture2dData::PrepareModify() {
    if (m_ownerCount > 1)
        return 0;
    if (m_file) {
        if (m_file->pending) {
            FileLeaveTable(m_file);
        } else {
            FileDestroy(m_file);
            m_file = nullptr;
        }
    }
    return 1;
}

bool CIGrTexture2dData::WriteImageFile(const char16_t *path) {
    ASSERTMSG(m_bits, "m_bits");
    return GrImageWriteFile(path, m_bits, nullptr, m_format, m_dims, m_levels);
}

// Invalidates the id once until Describe clears m_changed. A collected rectangle is dropped, since
// the driver will take the whole texture again.
void CIGrTexture2dData::MarkChanged() {
    if (m_changed)
        return;
    m_changed = 1;
    LeaveDirtyList();
    GrIdObjectInvalidate(DDI_ID_TEXTURE, m_id);
}

// Adds to the one rectangle kept per texture, which is the box around the changes: {0,0,8,8} and
// then {16,16,32,32} gives {0,0,32,32}. Nothing is collected while the whole id is already
// invalidated.
void CIGrTexture2dData::MarkDirty(Rect2u rect) {
    GrNoteChange();
    if (m_changed)
        return;
    if (!m_inDirtyList) {
        m_dirtyRect = rect;
        m_inDirtyList = true;
        s_dirtyList.push_back(this);
        return;
    }
    m_dirtyRect.x0 = std::min(m_dirtyRect.x0, rect.x0);
    m_dirtyRect.y0 = std::min(m_dirtyRect.y0, rect.y0);
    m_dirtyRect.x1 = std::max(m_dirtyRect.x1, rect.x1);
    m_dirtyRect.y1 = std::max(m_dirtyRect.y1, rect.y1);
}

void CIGrTexture2dData::MarkDirtyAll() {
    MarkDirty(Rect2u{0, 0, m_dims.x, m_dims.y});
}

void CIGrTexture2dData::LeaveDirtyList() {
    if (!m_inDirtyList)
        return;
    s_dirtyList.erase(std::find(s_dirtyList.begin(), s_dirtyList.end(), this));
    m_inDirtyList = false;
}

// Gives a texture its format, size and pixels, and makes it ready. The block holds the first
// provided levels; wanted counts only with GR_TEXTURE_FORCE_MIP_LEVELS. With transfer the block
// belongs to this call, which adopts it or copies and frees it, so the caller must not free it
// even when rejected is set. Null bits give a texture with a size but no pixels.
void CIGrTexture2dData::SetBits(ImgBits bits, GrFormat format, Coord2u dims, uint32_t provided, uint32_t wanted,
                                bool transfer, bool *rejected) {
    ASSERTMSG(!m_bits, "!m_bits");
    *rejected = false;
    if ((m_flags & GR_TEXTURE_CURSOR) && (dims.x != CURSOR_SIDE || dims.y != CURSOR_SIDE)) {
        LogMsg(2, u"Cursor dimensions must be %ux%u", CURSOR_SIDE, CURSOR_SIDE);
        if (transfer)
            GrImageFree(bits);
        return;
    }
    // With the force flag, wanted 3 gives 3 levels, or fewer if the size does not have that many.
    // Without it, or with wanted 0, the result is one level or the full chain.
    uint32_t levels;
    if (wanted && (m_flags & GR_TEXTURE_FORCE_MIP_LEVELS))
        levels = std::min(wanted, ImgCalcLevelCount(dims));
    else
        levels = (m_flags & GR_TEXTURE_NO_MIP_LEVELS) ? 1 : ImgCalcLevelCount(dims);
    // Only a block laid out for every level of the texture can be adopted;
    // missing levels are then built in place.
    const bool adopt = transfer && bits && ImgMemValidate(bits, format, dims, levels, nullptr);
    *rejected = transfer && bits && !adopt;
    m_format = format;
    m_dims = dims;
    m_levels = levels;
    if (adopt) {
        m_bits = bits;
    } else if (bits && !IsRenderTarget()) {
        // The new block has room for every level, but only those provided are copied. With 1
        // provided of 5, level 0 is copied and levels 1 to 4 are built below.
        m_bits = ImgMemAlloc(format, dims, levels, nullptr);
        ImgBltImage(m_bits, nullptr, format, nullptr, bits, nullptr, format, nullptr, dims, std::min(levels, provided),
                    0, nullptr);
    }
    if (m_bits && provided < levels)
        GrTextureBuildLevels(m_bits, format, dims, std::max(provided, 1u), levels);
    // Freed only now, since the copy above reads from it.
    if (*rejected)
        GrImageFree(bits);
    // Set before the queue is run, as RunQueue turns back while the texture is not ready.
    // Modifications queued during the load start here, as far as the budget goes.
    m_ready = 1;
    MarkChanged();
    if (m_modHead)
        RunQueue(false);
}

void CIGrTexture2dData::SetPlaceholder() {
    // The shared constant block is passed without transfer, so it is copied and neither written
    // nor freed.
    void *level[1] = {const_cast<uint8_t *>(g_grTexturePlaceholder)};
    bool rejected = false;
    const uint32_t flags = m_flags;
    // A failed cursor file still shows the placeholder.
    m_flags &= ~GR_TEXTURE_CURSOR;
    SetBits(level, GR_FORMAT_DXT1, Coord2u{4, 4}, 1, 0, false, &rejected);
    m_flags = flags;
}

// Takes over the source's format, size and validity but keeps its own flags, so the level count
// can differ. From a single-level source into a texture with a full chain, one level is copied and
// the others are built. A source without pixels leaves this texture ready but empty.
void CIGrTexture2dData::CopyFrom(CIGrTexture2dData *source) {
    ASSERTMSG(m_flags & GR_TEXTURE_ENABLE_MODIFICATION, "m_flags & GR_TEXTURE_ENABLE_MODIFICATION");
    ASSERTMSG(!IsRenderTarget(), "!(m_flags & DDI_TEXTURE_RENDER_TARGET)");
    GrImageFree(m_bits);
    m_bits = nullptr;
    m_format = source->m_format;
    m_dims = source->m_dims;
    m_valid = source->m_valid;
    m_levels = (m_flags & GR_TEXTURE_NO_MIP_LEVELS) ? 1 : ImgCalcLevelCount(m_dims);
    if (source->m_bits) {
        m_bits = ImgMemAlloc(m_format, m_dims, m_levels, nullptr);
        uint32_t copied = std::min(m_levels, source->m_levels);
        ImgBltImage(m_bits, nullptr, m_format, nullptr, source->m_bits, nullptr, m_format, nullptr, m_dims, copied, 0,
                    nullptr);
        if (copied < m_levels)
            GrTextureBuildLevels(m_bits, m_format, m_dims, copied, m_levels);
    }
    m_ready = 1;
    MarkChanged();
}

// Brings back pixels that were freed after the driver took them. The record has to be pending
// again, because LoadFile returns at once for one that is not; the load then waits for the file.
void CIGrTexture2dData::ReReadDropped() {
    if (m_bits || !m_dropped || !m_file)
        return;
    m_dropped = false;
    m_ready = 0;
    FileToTail(m_file);
    LoadFile(m_file, true, nullptr);
}

// ---- executing modifications

void CIGrTexture2dData::ProcessAdjust(const float args[5]) {
    // After a failed load the texture shows the placeholder and modifications pass it by.
    if (!m_valid)
        return;
    ASSERTMSG(m_flags & GR_TEXTURE_ENABLE_MODIFICATION, "m_flags & GR_TEXTURE_ENABLE_MODIFICATION");
    ASSERTMSG(!IsRenderTarget(), "!(m_flags & DDI_TEXTURE_RENDER_TARGET)");
    BudgetAdd(1);
    // An empty texture never written has nothing to adjust.
    if (!m_bits)
        return;
    ImgAdjustMatrix matrix;
    ImgAdjustMatrixInit(&matrix);
    // 0 and 1 are the neutral brightness and contrast, and 0, 1, 1 the neutral hue angle,
    // saturation and intensity. A neutral group is left out of the matrix.
    if (args[0] != 0.0f || args[1] != 1.0f)
        ImgAdjustBrightnessContrast(args[0], args[1], &matrix);
    if (args[2] != 0.0f || args[3] != 1.0f || args[4] != 1.0f)
        ImgAdjustHueSaturation(args[2], args[3], args[4], &matrix);
    ImgAdjustApply(m_bits, m_format, m_dims, m_levels, &matrix);
    MarkDirtyAll();
}

// Copies or blends a rectangle of the source, given in texels of its level levelOffset, so that
// this level lands on level 0 here. Both textures must be ready and the source must have pixels. A
// rectangle with nothing left after clipping is logged and skipped.
void CIGrTexture2dData::ProcessBlt(CIGrTexture2dData *source, Coord2u destPos, Rect2u rect, uint32_t levelOffset,
                                  uint32_t bltFlags) {
    if (!m_valid)
        return;
    ASSERTMSG(m_flags & GR_TEXTURE_ENABLE_MODIFICATION, "m_flags & GR_TEXTURE_ENABLE_MODIFICATION");
    ASSERTMSG(!IsRenderTarget(), "!(m_flags & DDI_TEXTURE_RENDER_TARGET)");
    ASSERTMSG(m_ready, "m_ready");
    if (!source->m_valid)
        return;
    ASSERTMSG(source->m_bits, "source.m_bits");
    ASSERTMSG(source->m_ready, "source.m_ready");
    if (levelOffset >= source->m_levels) {
        LogMsgA(2, "ProcessBlt(): Level offset beyond available level data");
        return;
    }
    const Coord2u sourceDims = ImgCalcLevelDims(source->m_dims, levelOffset);
    // Clamped first so that the subtractions below cannot go under zero.
    destPos.x = std::min(destPos.x, m_dims.x);
    destPos.y = std::min(destPos.y, m_dims.y);
    // Clips the right edge to the request, the source and the room left here. For a source 64
    // wide, a target 128 wide, position 96 and a request from 0 to 0xFFFFFFFF, the edge becomes
    // min(0xFFFFFFFF, 64, 0 + 32) = 32.
    rect.x1 = std::min({rect.x1, sourceDims.x, rect.x0 + (m_dims.x - destPos.x)});
    rect.y1 = std::min({rect.y1, sourceDims.y, rect.y0 + (m_dims.y - destPos.y)});
    if (rect.x0 >= rect.x1 || rect.y0 >= rect.y1) {
        LogMsgA(2, "ProcessBlt(): Rectangle entirely outside bounds");
        return;
    }
    // Texture files choose their own formats: a pair no converter joins is
    // the file's fault, not a reason to stop.
    if (!ImgBltCanPick(m_format, source->m_format, bltFlags, true)) {
        LogMsgA(2, "ProcessBlt(): No blit from format %u to format %u with flags %#x", uint32_t(source->m_format),
                uint32_t(m_format), bltFlags);
        return;
    }
    const bool created = !m_bits;
    if (created) {
        // An empty texture gets its storage with the first blit. It is zeroed because the blit may
        // cover only a part of it.
        m_bits = ImgMemAlloc(m_format, m_dims, m_levels, nullptr);
        for (uint32_t level = 0; level < m_levels; ++level)
            std::memset(m_bits[level], 0, ImgCalcFormatLevelSize(m_format, m_dims, level));
    }
    // A source with 7 levels read from level 2 can supply 5.
    const uint32_t levels = std::min(source->m_levels - levelOffset, m_levels);
    const bool whole = m_dims.x == sourceDims.x && m_dims.y == sourceDims.y && rect.x0 == 0 && rect.y0 == 0 &&
                       rect.x1 == sourceDims.x && rect.y1 == sourceDims.y;
    uint32_t passes = 0;
    if (whole) {
        ImgBltImage(m_bits, nullptr, m_format, nullptr, source->m_bits + levelOffset, nullptr, source->m_format,
                    nullptr, m_dims, levels, bltFlags, &passes);
        // After a whole-image blit, the levels the source could not supply are built from the ones
        // just written.
        if (levels < m_levels)
            GrTextureBuildLevels(m_bits, m_format, m_dims, levels, m_levels);
    } else {
        ImgBlt(m_bits, nullptr, m_format, destPos, m_dims, nullptr, source->m_bits + levelOffset, nullptr,
               source->m_format, rect, sourceDims, nullptr, levels, bltFlags, &passes);
    }
    if (passes > 1)
        GrPerfNoteSlowConvert(__FILE__, __LINE__, "ProcessBlt()", m_format, source->m_format, bltFlags);
    // The driver has so far seen a 4x4 placeholder, so new storage needs a full description and
    // not just a rectangle. Otherwise the rectangle is given in level 0 texels of this texture:
    // position 16 with source columns 8 to 24 marks 16 to 32.
    if (created)
        MarkChanged();
    else if (!levelOffset)
        MarkDirty(Rect2u{destPos.x, destPos.y, destPos.x + rect.x1 - rect.x0, destPos.y + rect.y1 - rect.y0});
    else
        MarkDirtyAll();
    // The price depends on the size of the source's top level, not on the rectangle drawn.
    if (bltFlags & GR_BLT_BLEND)
        BudgetAdd(source->m_dims.x <= 64 && source->m_dims.y <= 64 ? 1 : 10);
}

// Drops the largest level, so that level 1 becomes the top. With markChanged false the id is not
// invalidated here.
void CIGrTexture2dData::ProcessRemoveLevel(bool markChanged) {
    if (!m_valid)
        return;
    ASSERTMSG(m_flags & GR_TEXTURE_ENABLE_MODIFICATION, "m_flags & GR_TEXTURE_ENABLE_MODIFICATION");
    ASSERTMSG(!IsRenderTarget(), "!(m_flags & DDI_TEXTURE_RENDER_TARGET)");
    Coord2u block;
    ImgFmtBlockDims(&block, m_format < GR_FORMATS ? m_format : GR_FORMAT_ARGB8888);
    // Stops as soon as either side is down to one block. With 4x4 blocks, 64x16 can go to 32x8 and
    // 16x4 but no further.
    if (m_levels <= 1 || m_dims.x == block.x || m_dims.y == block.y) {
        LogMsgA(2, "ProcessRemoveLevel(): Attempted to remove last level");
        return;
    }
    const Coord2u dims = ImgCalcLevelDims(m_dims, 1);
    // The call gets the size and level count as they will be afterwards, and the block it returns
    // replaces the old one.
    if (m_bits)
        m_bits = ImgMemRemoveLevel(m_bits, m_format, dims, m_levels - 1);
    m_dims = dims;
    m_levels -= 1;
    if (markChanged)
        MarkChanged();
}

void CIGrTexture2dData::ProcessUnpack(uint32_t direction) {
    if (!m_valid)
        return;
    ASSERTMSG(m_flags & GR_TEXTURE_ENABLE_MODIFICATION, "m_flags & GR_TEXTURE_ENABLE_MODIFICATION");
    ASSERTMSG(!IsRenderTarget(), "!(m_flags & DDI_TEXTURE_RENDER_TARGET)");
    BudgetAdd(1);
    if (!m_bits)
        return;
    // A format that has no unpack for this direction is logged and its pixels stay as they are.
    if (!ImgUnpackFind(m_format, direction)) {
        LogMsgA(2, "ProcessUnpack(): No unpack for format %u", m_format);
        return;
    }
    ImgUnpack(m_bits, m_format, m_dims, m_levels, direction);
    MarkDirtyAll();
}

// Runs on the record's target. RunQueue calls it only when the record is first in both of its
// queues, which keeps the modifications of either texture in order.
void CIGrTexture2dData::Execute(ModRecord *rec) {
    switch (rec->kind) {
    case MOD_ADJUST:
        ProcessAdjust(rec->adjust);
        break;
    case MOD_BLT:
        ProcessBlt(rec->source.data, rec->destPos, rec->rect, rec->levelOffset, rec->bltFlags);
        break;
    case MOD_COPY:
        CopyFrom(rec->source.data);
        break;
    case MOD_REMOVE_LEVEL:
        ProcessRemoveLevel(rec->markChanged != 0);
        break;
    case MOD_UNPACK:
        ProcessUnpack(rec->direction);
        break;
    default:
        ASSERTMSG(0, "No valid case for switch variable 'm_modType'");
    }
}

void CIGrTexture2dData::RunQueue(bool blocking) {
    if (!m_modHead)
        return;
    // A texture that is not ready can run only a copy into itself, since that replaces its pixels
    // and makes it ready.
    if (!m_ready && !(m_modHead->kind == MOD_COPY && m_modHead->target.data == this))
        return;
    // Held for the whole run, as discarding records and running other queues can release the last
    // outside reference.
    GrIdObjectAddRef(this);
    while (ModRecord *rec = m_modHead) {
        // Asked before each record, so one frame may do part of a queue and the next go on from
        // there. A blocking run ignores the budget.
        if (!blocking && !BudgetLeft())
            break;
        CIGrTexture2dData *other = rec->target.data == this ? rec->source.data : rec->target.data;
        if (other) {
            const bool copyInto = rec->kind == MOD_COPY && rec->target.data == other;
            // A record between two textures may run only when it is first in both queues and the
            // other texture is ready, unless the other is the target of a copy. Example: this
            // texture waits for a blit from B, and B has an adjust queued before it. A blocking
            // run goes into B, which does the adjust and then the blit itself, so this queue is
            // empty on return.
            if (other->m_modHead != rec || !(other->m_ready || copyInto)) {
                if (!blocking)
                    break;
                // Earlier work on the other texture, or its file, comes first.
                // Its work can drop the last reference to it (a closed
                // source whose copies all ran): held until looked at.
                GrIdObjectAddRef(other);
                ModRecord *headBefore = other->m_modHead;
                const uint32_t readyBefore = other->m_ready;
                if (!other->m_ready && other->m_file && other->m_file->pending)
                    other->LoadFile(other->m_file, true, nullptr);
                if (other->m_modHead != rec)
                    other->RunQueue(true);
                // Neither the other queue's head nor its readiness moved, for instance because its
                // file cannot be opened yet. Trying again would loop forever.
                const bool stuck = other->m_modHead == headBefore && other->m_ready == readyBefore;
                GrIdObjectRelease(other);
                if (stuck)
                    break;
                // Starts over from the current head, as the work above may already have run this
                // record.
                continue;
            }
            // This texture must be ready for a record that reads from it.
            if (!m_ready && !(rec->kind == MOD_COPY && rec->target.data == this))
                break;
        }
        ASSERTMSG(rec->target.data->m_modHead == rec, "m_linkTarget.data->m_modHead == this");
        ASSERTMSG(!rec->source.data || rec->source.data->m_modHead == rec,
                  "!m_linkSource.data || (m_linkSource.data->m_modHead == this)");
        // Discarding the record may drop the other texture's last reference
        // (a closed source): it stays until its own queue has run.
        if (other)
            GrIdObjectAddRef(other);
        rec->target.data->Execute(rec);
        DiscardRecord(rec);
        if (other) {
            // The other texture's next records were waiting behind this one and can go ahead now.
            other->RunQueue(blocking);
            GrIdObjectRelease(other);
        }
    }
    GrIdObjectRelease(this);
}

// ---- files

bool CIGrTexture2dData::LoadFile(GrTextureFile *rec, bool blocking, uint32_t *byteCounter) {
    // Takes a load as far as it can go. False means only that the file could not be opened and
    // will not be retried; true covers a finished load, one still waiting and one whose data was
    // unusable.
    if (!rec->pending)
        return true;
    const char16_t *path = rec->path.c_str();
    if (!rec->file) {
        uint32_t error = 0;
        rec->file = FileOpen(path, FILE_OPEN_READ, &error);
        FileSetAbsent(rec, !rec->file);
        if (!rec->file) {
            // A path that yields an archive file id stays pending and marked absent, so later
            // polls try to open it again. Any other path fails for good.
            if (ExtractArchiveFileId(path, nullptr))
                return true;
            FileUnpend(rec);
            FailLoad(u"Texture '%s' file not found", path, nullptr);
            return false;
        }
        FileToTail(rec);
    }
    // Without blocking, a file still being read is left for a later poll.
    if (!blocking && !FileIsReady(rec->file))
        return true;
    uint32_t bytes = 0;
    const void *data = FileLock(rec->file, &bytes);
    // Added up across files so that GrTextureUpdateFrame can limit how much it decodes in one
    // frame.
    if (byteCounter)
        *byteCounter += bytes;
    ImgBits bits = nullptr;
    GrFormat format = GR_FORMATS;
    Coord2u dims{0, 0};
    uint32_t levels = 0;
    bool result = GrImageDecode(bytes, data, &bits, nullptr, &format, &dims, &levels);
    ASSERTMSG(result == (bits != nullptr), "result == (bits != NULL)");
    FileUnlock(rec->file, data);
    FileClose(rec->file);
    rec->file = nullptr;
    // The record stops waiting before the outcome is known, so a file that cannot be decoded is
    // not read again by the next poll.
    FileUnpend(rec);
    if (!bits) {
        FailLoad(u"Texture '%s' format unrecognized", path, nullptr);
    } else if (dims.x <= 3 || dims.y <= 3) {
        FailLoad(u"Texture '%s' dimensions too small", path, bits);
    } else if (GrTextureCheckDimsError(dims)) {
        FailLoad(u"Texture '%s' dimensions not a power of two", path, bits);
    } else {
        // A block that cannot be adopted is copied and freed.
        bool rejected = false;
        SetBits(bits, format, dims, levels, levels, true, &rejected);
    }
    return true;
}

// Logs the archive file id in place of the path where there is one, with 0x1234 printed as
// 0x001234. Clearing m_valid makes the queued modifications do nothing, and the placeholder makes
// the texture ready, so the queue still empties.
void CIGrTexture2dData::FailLoad(const char16_t *message, const char16_t *path, ImgBits decoded) {
    uint32_t fileId = ExtractArchiveFileId(path, nullptr);
    char16_t idName[16];
    if (fileId)
        StrPrintf(idName, 16, u"%#08x", fileId);
    LogMsg(2, message, fileId ? idName : path);
    GrImageFree(decoded);
    m_valid = 0;
    SetPlaceholder();
}

// Called when a file already in the table is opened again. If the new user needs the pixels, the
// data may no longer drop them. Pixels already dropped are requested again by making the file
// pending, to be read by a later poll or by Update.
void CIGrTexture2dData::MergeFlags(uint32_t flags) {
    if ((m_flags & DDI_TEXTURE_TRANSFER_DEVICE) && (flags & (GR_TEXTURE_BLIT_SOURCE | GR_TEXTURE_ENABLE_MODIFICATION))) {
        m_flags &= ~DDI_TEXTURE_TRANSFER_DEVICE;
        if (!m_bits && m_dropped && m_file) {
            m_dropped = false;
            m_ready = 0;
            FileToTail(m_file);
        }
    }
    m_flags |= GrTextureNormalizeFlags(flags);
}

// ---- creation

namespace {

// Makes data from a block in memory and a view that owns it. The view is read-only unless
// modification is enabled.
CIGrTextureView *CreateView(ImgBits bits, GrFormat format, Coord2u dims, uint32_t levels, uint32_t flags) {
    ASSERTMSG(bits, "bits");
    ASSERTMSG(format < GR_FORMATS, "format < GR_FORMATS");
    ASSERTMSG(!(ImgFmtClassify(format) & IMG_FMT_PALETTED), "!(ImgFmtClassify(format) & IMG_FMT_PALETTED)");
    ASSERTMSG(!GrTextureCheckDimsError(dims), "!CIGrTexture2dData::CheckDimsError(dims)");
    ASSERTMSG(levels, "levels");
    ASSERT(PropIsInteractive());
    auto *data = new CIGrTexture2dData(flags);
    bool rejected = false;
    data->SetBits(bits, format, dims, levels, levels, (flags & GR_TEXTURE_TRANSFER_OWNERSHIP) != 0, &rejected);
    return GrTextureViewCreate(data, !(flags & GR_TEXTURE_ENABLE_MODIFICATION));
}

// Makes data with a format and size but no pixels: the base for empty textures, whose first write
// allocates them, and for render targets.
HGrTexture CreateFormatOnly(GrFormat format, Coord2u dims, uint32_t levels, uint32_t flags) {
    ASSERT(PropIsInteractive());
    auto *data = new CIGrTexture2dData(flags);
    bool rejected = false;
    data->SetBits(nullptr, format, dims, 0, levels, false, &rejected);
    return GrTextureHandleCreate(GrTextureViewCreate(data, !(flags & GR_TEXTURE_ENABLE_MODIFICATION)));
}

}  // namespace

HGrTexture GrTextureCreate(ImgBits bits, GrFormat format, Coord2u dims, uint32_t levels, uint32_t flags) {
    return GrTextureHandleCreate(CreateView(bits, format, dims, levels, flags));
}

CIGrTextureView *IGrTextureCreate(ImgBits bits, GrFormat format, Coord2u dims, uint32_t levels, uint32_t flags) {
    CIGrTextureView *view = CreateView(bits, format, dims, levels, flags);
    // A new view has no references, so this one belongs to the caller, who must release it.
    GrTextureViewAddRef(view);
    return view;
}

HGrTexture GrTextureCreateEmpty(GrFormat format, Coord2u dims, uint32_t levels, uint32_t flags) {
    ASSERTMSG(format < GR_FORMATS, "format < GR_FORMATS");
    ASSERTMSG(!(ImgFmtClassify(format) & IMG_FMT_PALETTED), "!(ImgFmtClassify(format) & IMG_FMT_PALETTED)");
    ASSERTMSG(!GrTextureCheckDimsError(dims), "!CIGrTexture2dData::CheckDimsError(dims)");
    // Without the force flag SetBits would ignore the level count, so passing one is refused.
    ASSERTMSG(!levels || (flags & GR_TEXTURE_FORCE_MIP_LEVELS), "!levels || (flags & GR_TEXTURE_FORCE_MIP_LEVELS)");
    return CreateFormatOnly(format, dims, levels, flags | GR_TEXTURE_ENABLE_MODIFICATION);
}

HGrTexture GrTextureCreateRenderTarget(Coord2u dims, bool alpha) {
    return GrTextureCreateRenderTargetEx(dims, alpha ? GR_FORMAT_ARGB8888 : GR_FORMAT_XRGB8888, false);
}

HGrTexture GrTextureCreateRenderTargetEx(Coord2u dims, GrFormat format, bool highPriority) {
    ASSERTMSG(format < GR_FORMATS, "format < GR_FORMATS");
    uint32_t flags = DDI_TEXTURE_RENDER_TARGET | GR_TEXTURE_FORCE_MIP_LEVELS | GR_TEXTURE_FULL_DETAIL;
    if (highPriority)
        flags |= GR_TEXTURE_HIGH_PRIORITY;
    return CreateFormatOnly(format, dims, 1, flags);
}

// Only the description changes. The id is invalidated directly, so the driver is told even when
// m_changed is already set.
void GrTextureResizeRenderTarget(HGrTexture texture, Coord2u dims, GrFormat format) {
    CIGrTextureData *data = GrTextureViewFromHandle(texture)->m_data;
    ASSERTMSG(data->GetType() == DDI_TEXTURE_2D, "IGrTextureGetType(texturePtr) == DDI_TEXTURE_2D");
    ASSERTMSG(data->GetFlags() & DDI_TEXTURE_RENDER_TARGET, "data->GetFlags() & DDI_TEXTURE_RENDER_TARGET");
    auto *tex = static_cast<CIGrTexture2dData *>(data);
    tex->m_dims = dims;
    tex->m_format = format;
    GrIdObjectInvalidate(DDI_ID_TEXTURE, tex->m_id);
}

HGrTexture GrTextureCreateFromFile(const char16_t *fileName, uint32_t flags) {
    return GrTextureCreateFromFileEx(fileName, fileName, flags);
}

// Opens a file texture or joins one already open under the same share key. The caller gets a
// handle at once, while the pixels may arrive in a later frame.
HGrTexture GrTextureCreateFromFileEx(const char16_t *fileName, const char16_t *shareKey, uint32_t flags) {
    ASSERTMSG(fileName, "filename");
    ASSERTMSG(shareKey, "shareKey");
    ASSERTMSG(!(flags & GR_TEXTURE_TRANSFER_OWNERSHIP), "!(flags & GR_TEXTURE_TRANSFER_OWNERSHIP)");
    ASSERT(PropIsInteractive());
    // Single-level users and users with levels get separate data even for the same share key.
    const uint32_t key = (flags & GR_TEXTURE_NO_MIP_LEVELS) ? 0 : 1;
    GrTextureFile *rec = nullptr;
    CIGrTexture2dData *data;
    auto found = s_files.find({shareKey, key});
    if (found != s_files.end()) {
        data = found->second->data;
        data->MergeFlags(flags);
    } else {
        data = new CIGrTexture2dData(flags);
        rec = new GrTextureFile{shareKey, fileName, key, s_frame, data};
        rec->inTable = true;
        s_files[{rec->name, key}] = rec;
        // Must come before LoadFile, which skips a record that is not pending.
        FileToTail(rec);
    }
    CIGrTextureView *view;
    if (flags & GR_TEXTURE_ENABLE_MODIFICATION)
        view = GrTextureViewCreate(data, false);
    else
        view = data->m_readOnlyTexture ? data->m_readOnlyTexture : GrTextureViewCreate(data, true);
    // The view and handle are made before the load starts, so the data already has an owner while
    // it loads.
    HGrTexture handle = GrTextureHandleCreate(view);
    if (rec) {
        // The record is attached unless the file could not be opened. In that case the texture
        // already shows the placeholder, and destroying the record takes it out of the table, so
        // the next call tries the file again.
        if (data->LoadFile(rec, false, nullptr)) {
            ASSERTMSG(!data->m_file, "!m_file");
            data->m_file = rec;
        } else {
            FileDestroy(rec);
        }
    }
    return handle;
}

// ---- queries

uint32_t GrTextureSampleAlpha(HGrTexture texture, ImgUv position, uint32_t level) {
    CIGrTexture2dData *tex = Resolve2d(texture);
    tex->ReReadDropped();
    // Finishes the load and the queue first, so the answer includes modifications already asked
    // for. This can wait on the file.
    if (tex->m_modHead || !tex->m_ready)
        tex->Update();
    if (!tex->m_bits)
        return 0;
    level = std::min(level, tex->m_levels - 1);
    const Coord2u dims = ImgCalcLevelDims(tex->m_dims, level);
    position.x = std::clamp(position.x, 0.0f, 1.0f);
    position.y = std::clamp(position.y, 0.0f, 1.0f);
    // DXT5 alpha is read from the compressed level. Any other format converts the whole level for
    // a single texel, which is costly on a large one.
    if (tex->m_format == GR_FORMAT_DXT5)
        return ImgSampleDxt5Alpha(tex->m_bits[level], tex->m_format, dims, position);
    // Other formats: the level through ARGB8888, nearest texel.
    ImgBits work = ImgMemAlloc(GR_FORMAT_ARGB8888, dims, 1, nullptr);
    void *slot[1] = {tex->m_bits[level]};
    ImgBltImage(work, nullptr, GR_FORMAT_ARGB8888, nullptr, slot, nullptr, tex->m_format, nullptr, dims, 1, 0, nullptr);
    // Scaled by the last index so that 1.0 stays inside: with a width of 64, 1.0 gives column 63
    // and 0.5 gives 31, as the fraction is cut off.
    const uint32_t x = uint32_t(position.x * float(dims.x - 1));
    const uint32_t y = uint32_t(position.y * float(dims.y - 1));
    uint32_t alpha = static_cast<const uint32_t *>(work[0])[size_t(y) * dims.x + x] >> 24;
    ImgMemFree(work);
    return alpha;
}

// Hands out a pointer into the texture's own block, good only until the pixels are replaced or
// freed. Queued modifications are not run first.
void CIGrTexture2dData::GetLevel(uint32_t level, void **bits, GrFormat *format, Coord2u *dims) {
    ASSERTMSG(!IsRenderTarget(), "!(m_flags & DDI_TEXTURE_RENDER_TARGET)");
    ReReadDropped();
    // Answers null with a format outside the valid range and the size a 4x4 texture would have:
    // 2x2 at level 1 and 1x1 from level 2 on. The shift is capped at 31 because a shift by 32 is
    // undefined.
    if (!m_bits) {
        *bits = nullptr;
        *format = GR_FORMATS;
        *dims = Coord2u{std::max(1u, 4u >> std::min(level, 31u)), std::max(1u, 4u >> std::min(level, 31u))};
        return;
    }
    ASSERTMSG(level < m_levels, "level < m_levels");
    *bits = m_bits[level];
    *format = m_format;
    *dims = ImgCalcLevelDims(m_dims, level);
}

void GrTextureGetLevel(HGrTexture texture, uint32_t level, void **bits, GrFormat *format, Coord2u *dims) {
    Resolve2d(texture)->GetLevel(level, bits, format, dims);
}

bool GrTextureGetDims(HGrTexture texture, Coord2u *dims) {
    const CIGrTexture2dData *tex = Resolve2d(texture);
    // The size of a file texture is known only after decoding. This neither starts nor waits for
    // the load.
    if (!tex->m_dims.x)
        return false;
    *dims = tex->m_dims;
    return true;
}

bool GrTextureWriteFile(HGrTexture texture, const char16_t *path) {
    return GrTextureViewFromHandle(texture)->m_data->WriteImageFile(path);
}

// ---- modification entry points

void GrTextureAdjust(HGrTexture texture, float brightness, float contrast, float hueAngle, float saturation,
                     float intensity) {
    CIGrTexture2dData *tex = ResolveModTarget(texture);
    const float args[5] = {brightness, contrast, hueAngle, saturation, intensity};
    // Running at once is allowed only with an empty queue, as it would otherwise overtake work
    // asked for earlier.
    if (!tex->m_modHead && tex->m_ready && BudgetLeft()) {
        tex->ProcessAdjust(args);
        return;
    }
    ModRecord *rec = QueueRecord(tex, nullptr, MOD_ADJUST);
    std::memcpy(rec->adjust, args, sizeof(args));
}

void GrTextureBlt(HGrTexture dest, Coord2u destPos, HGrTexture source, Rect2u sourceRect, uint32_t levelOffset,
                  uint32_t bltFlags) {
    CIGrTextureView *destView = GrTextureViewFromHandle(dest);
    CIGrTextureView *sourceView = GrTextureViewFromHandle(source);
    ASSERTMSG(destView->m_data->GetType() == DDI_TEXTURE_2D, "IGrTextureGetType(destPtr) == DDI_TEXTURE_2D");
    ASSERTMSG(sourceView->m_data->GetType() == DDI_TEXTURE_2D, "IGrTextureGetType(sourcePtr) == DDI_TEXTURE_2D");
    GrTextureViewMakeExclusive(destView);
    auto *target = static_cast<CIGrTexture2dData *>(destView->m_data);
    // Read after the destination was made exclusive. If both views shared their data, the
    // destination now has its own and the two differ, as the assert below demands.
    auto *from = static_cast<CIGrTexture2dData *>(sourceView->m_data);
    ASSERTMSG(target->GetFlags() & GR_TEXTURE_ENABLE_MODIFICATION, "destData.GetFlags() & GR_TEXTURE_ENABLE_MODIFICATION");
    ASSERTMSG(target != from, "target != source");
    // The source's queue must be empty as well, so that the blit sees the source with its earlier
    // modifications done.
    if (!target->m_modHead && !from->m_modHead && target->m_ready && from->m_ready && BudgetLeft()) {
        target->ProcessBlt(from, destPos, sourceRect, levelOffset, bltFlags);
        return;
    }
    ModRecord *rec = QueueRecord(target, from, MOD_BLT);
    rec->destPos = destPos;
    rec->rect = sourceRect;
    rec->levelOffset = levelOffset;
    rec->bltFlags = bltFlags;
}

void GrTextureCopy(HGrTexture dest, Coord2u destPos, HGrTexture source, uint32_t bltFlags) {
    // The oversized rectangle stands for the whole source; ProcessBlt clips it to the real sizes.
    GrTextureBlt(dest, destPos, source, Rect2u{0, 0, 0xFFFFFFFF, 0xFFFFFFFF}, 0, bltFlags);
}

void GrTextureRemoveLevel(HGrTexture texture, bool markChanged) {
    CIGrTexture2dData *tex = ResolveModTarget(texture);
    // No budget check here, as removing a level costs no units.
    if (!tex->m_modHead && tex->m_ready) {
        tex->ProcessRemoveLevel(markChanged);
        return;
    }
    QueueRecord(tex, nullptr, MOD_REMOVE_LEVEL)->markChanged = markChanged ? 1 : 0;
}

void GrTextureUnpack(HGrTexture texture, uint32_t direction) {
    CIGrTexture2dData *tex = ResolveModTarget(texture);
    if (!tex->m_modHead && tex->m_ready && BudgetLeft()) {
        tex->ProcessUnpack(direction ? 1 : 0);
        return;
    }
    QueueRecord(tex, nullptr, MOD_UNPACK)->direction = direction ? 1 : 0;
}

// Replaces level 0 and rebuilds the levels below it. The texels must fill the whole level in the
// texture's own format, without padding between rows.
void GrTextureWriteTopLevel(HGrTexture texture, const void *texels) {
    ASSERTMSG(texels, "texels");
    CIGrTexture2dData *tex = ResolveModTarget(texture);
    ASSERTMSG(!tex->IsRenderTarget(), "!(m_flags & DDI_TEXTURE_RENDER_TARGET)");
    // Older modifications are finished first, or they would later be applied on top of the new
    // pixels.
    if (tex->m_modHead)
        tex->RunQueue(true);
    // A failed or unfinished load means the write is dropped without a message.
    if (!tex->m_valid || !tex->m_ready || tex->m_format >= GR_FORMATS)
        return;
    const bool created = !tex->m_bits;
    // Needs no zero fill, since every level is written below.
    if (created)
        tex->m_bits = ImgMemAlloc(tex->m_format, tex->m_dims, tex->m_levels, nullptr);
    std::memcpy(tex->m_bits[0], texels, ImgCalcFormatLevelSize(tex->m_format, tex->m_dims, 0));
    GrTextureBuildLevels(tex->m_bits, tex->m_format, tex->m_dims, 1, tex->m_levels);
    if (created)
        tex->MarkChanged();
    else
        tex->MarkDirtyAll();
}

void GrTextureLimitModifications(bool limited) {
    s_budgetLimit = limited ? BUDGET_LIMIT : BUDGET_UNLIMITED;
}

// ---- per frame

void GrTextureUpdateFrame() {
    // Once per frame: starts a new budget, polls waiting files and then runs queues, so textures
    // that became ready in this call can be modified in it too.
    ++s_frame;
    s_budgetUsed = 0;
    uint32_t bytes = 0;
    while (!s_pending.empty()) {
        GrTextureFile *rec = s_pending.front();
        // A record is looked at no more than once in ten frames, and the first recent one ends the
        // round. The unsigned difference survives a wrap of the counter: last poll 0xFFFFFFFE and
        // frame 8 give 10.
        if (s_frame - rec->lastPoll < 10)
            break;
        rec->lastPoll = s_frame;
        // Moved before the load, which may take the record off the list.
        FileToTail(rec);
        rec->data->LoadFile(rec, false, &bytes);
        // Ends the round after the file that takes the total past 65535 bytes; that file itself is
        // still decoded whole.
        if (bytes > 65535)
            break;
    }
    // Textures whose queues are stuck this frame step aside so the rest get
    // their turn. Each is held while aside: later queues can drop its last
    // reference or queue new work on it (which puts it back in the list).
    std::vector<CIGrTexture2dData *> aside;
    while (!s_modList.empty() && BudgetLeft()) {
        CIGrTexture2dData *tex = s_modList.front();
        tex->RunQueue(false);
        // The texture may have been freed by its own run, so the pointer is only compared until
        // the list shows it is still there; a dying texture removes itself from the list.
        if (!s_modList.empty() && s_modList.front() == tex) {
            s_modList.pop_front();
            tex->m_inModList = false;
            GrIdObjectAddRef(tex);
            aside.push_back(tex);
        }
    }
    // Walked backwards because each goes to the front: with A and B set aside, B is put back first
    // and then A, which restores A, B.
    for (auto it = aside.rbegin(); it != aside.rend(); ++it) {
        CIGrTexture2dData *tex = *it;
        if (tex->m_modHead && !tex->m_inModList) {
            s_modList.push_front(tex);
            tex->m_inModList = true;
        }
    }
    for (CIGrTexture2dData *tex : aside)
        GrIdObjectRelease(tex);
}

void GrTextureFlushDirty() {
    std::vector<CIGrTexture2dData *> dirty;
    // The list is emptied before the driver is told, so marks made during the calls go into a new
    // list instead of the one being walked.
    dirty.swap(s_dirtyList);
    for (CIGrTexture2dData *tex : dirty) {
        tex->m_inDirtyList = false;
        const uint32_t rect[4] = {tex->m_dirtyRect.x0, tex->m_dirtyRect.y0, tex->m_dirtyRect.x1, tex->m_dirtyRect.y1};
        GrIdNotifyTextureUpdate(tex->m_id, rect);
    }
}

uint32_t GrTextureGetLiveCount() {
    return s_textureCount;
}

uint32_t GrTextureGetQueuedCount() {
    return uint32_t(s_modList.size());
}

uint32_t GrTextureGetPendingFileCount() {
    return uint32_t(s_pending.size());
}

bool GrTextureHasQueuedWork() {
    return !s_modList.empty();
}

uint32_t GrTextureGetAbsentFileCount() {
    return s_absentPending;
}

uint32_t GrTextureGetBudgetUsed() {
    return s_budgetUsed;
}

// ---- driver callbacks

void DdiTextureBlt(uint32_t textureId, void *dest, uint32_t destFormat, uint32_t destPitch, uint32_t level) {
    // Copies one level into the driver's memory, converting to its format. A texture without
    // pixels delivers the 4x4 placeholder, with levels past 2 treated as 2, the 1x1 level.
    CIGrTexture2dData *tex = From2dId(textureId);
    void *source = const_cast<uint8_t *>(g_grTexturePlaceholder);
    GrFormat sourceFormat = GR_FORMAT_DXT1;
    Coord2u dims = ImgCalcLevelDims(Coord2u{4, 4}, std::min(level, 2u));
    if (tex->m_bits) {
        ASSERTMSG(level < tex->m_levels, "level < m_levels");
        source = tex->m_bits[level];
        sourceFormat = tex->m_format;
        dims = ImgCalcLevelDims(tex->m_dims, level);
    }
    void *destSlot[1] = {dest};
    void *sourceSlot[1] = {source};
    uint32_t pitch[1] = {destPitch};
    uint32_t passes = 0;
    ImgBltImage(destSlot, nullptr, destFormat, pitch, sourceSlot, nullptr, sourceFormat, nullptr, dims, 1, 0, &passes);
    // More than one pass means no single converter joins the two formats; this is noted as a
    // performance problem.
    if (passes > 1)
        GrPerfNoteSlowConvert(__FILE__, __LINE__, "DdiTextureBlt()", destFormat, sourceFormat, 0);
}

void DdiTextureBltRect(uint32_t textureId, void *const *destLevels, uint32_t destFormat, const uint32_t destPos[2],
                       const uint32_t destDims[2], const uint32_t *destPitches, const uint32_t sourceRect[4],
                       uint32_t levels) {
    // An id with no object behind it ends the call quietly, whereas the other entry goes through
    // the checks of GrTextureDataFromId.
    CIGrTextureData *data = GrIdObjectPeek(DDI_ID_TEXTURE, textureId)
                                ? static_cast<CIGrTextureData *>(GrIdObjectPeek(DDI_ID_TEXTURE, textureId))
                                : nullptr;
    if (!data)
        return;
    ASSERTMSG(data->GetType() == DDI_TEXTURE_2D, "data.GetType() == DDI_TEXTURE_2D");
    auto *tex = static_cast<CIGrTexture2dData *>(data);
    ASSERTMSG(!tex->IsRenderTarget(), "!(m_flags & DDI_TEXTURE_RENDER_TARGET)");
    // Without pixels there is nothing to update, and the placeholder is not sent in its place.
    if (!tex->m_bits)
        return;
    uint32_t passes = 0;
    ImgBlt(const_cast<ImgBits>(destLevels), nullptr, destFormat, Coord2u{destPos[0], destPos[1]},
           Coord2u{destDims[0], destDims[1]}, destPitches, tex->m_bits, nullptr, tex->m_format,
           Rect2u{sourceRect[0], sourceRect[1], sourceRect[2], sourceRect[3]}, tex->m_dims, nullptr,
           std::min(levels, tex->m_levels), 0, &passes);
    if (passes > 1)
        GrPerfNoteSlowConvert(__FILE__, __LINE__, "DdiTextureBltRect()", destFormat, tex->m_format, 0);
}

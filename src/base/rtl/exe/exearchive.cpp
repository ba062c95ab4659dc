/*
 * Keeps many numbered files in one archive, each a chain of streams described by entries of a
 * table (the MFT), with a hashed directory from file ids to entries. Changes are made in memory
 * and stream data goes to unused space; a commit writes a new directory and table beside the old
 * ones, then points the header at them. Commits are asynchronous: ExeArchiveNotify has to be given
 * the completions and moves the state on. Space given up waits in two release lists until the
 * header on disk no longer needs it. Opening loads the table or repairs the archive by scanning.
 */
#include "base/rtl/exe/exearchive.h"

#include <algorithm>
#include <cstring>

#include "base/os/exe/errdump/ederror.h"
#include "base/os/osmem.h"
#include "base/rtl/exe/exelog.h"
#include "base/rtl/rtlbtree.h"
#include "base/rtl/rtlcrc.h"

namespace {

// Reserved MFT indices; file streams start at INDEX_FIRST_FILE.
constexpr uint32_t INDEX_DESCRIPTOR = 0;
constexpr uint32_t INDEX_HEADER = 1;
constexpr uint32_t INDEX_DIRECTORY = 2;
constexpr uint32_t INDEX_MFT = 3;
constexpr uint32_t INDEX_FIRST_FILE = 16;

// MFT entry flags.
constexpr uint8_t FLAG_ENTRY_USED = 1;
// Marks the head of a file's chain, the entry the directory names; its further streams carry just
// FLAG_ENTRY_USED.
constexpr uint8_t FLAG_FIRST_STREAM = 2;

// A commit goes from READY to MARK_FLUSHING (left out when the modification bit is already on
// disk), MFT_WRITTEN, HEADER_WRITTEN and back to READY. Completions in ExeArchiveNotify drive the
// steps, and a failure returns to READY at once.
constexpr uint32_t STATE_READY = 0;
constexpr uint32_t STATE_MFT_WRITTEN = 1;
constexpr uint32_t STATE_HEADER_WRITTEN = 2;
// A commit waits for the flush that puts the modification bit on disk before
// it writes its tables.
constexpr uint32_t STATE_MARK_FLUSHING = 3;
// Has to be a multiple of the block size, so that each scanned piece begins on a block boundary,
// where tables begin. The block sizes accepted are powers of two up to MAX_BLOCK_SIZE, which all
// divide it.
constexpr uint32_t REPAIR_BUFFER_BYTES = 0x100000;
constexpr uint32_t MAX_BLOCK_SIZE = 0x10000;
constexpr uint32_t DIR_NODE_BLOCK = 512;

// One stream, stored as 24 little-endian bytes. size is the byte count; the extent it owns is that
// size rounded up to whole blocks, and an entry of size 0 owns none.
struct Entry {
    uint64_t offset;
    uint32_t size;
    uint16_t extraBytes;
    uint8_t flags;
    uint8_t stream;
    // Index of the file's next stream. 0 ends the chain, which works because index 0 is the
    // descriptor and never a stream.
    uint32_t nextStream;
    uint32_t crc;
};

// One directory record, 8 bytes on disk. A 0 in either field marks an unused slot. mftIndex names
// the head entry of the file, and several slots may name the same one.
struct DirSlot {
    uint32_t fileId;
    uint32_t mftIndex;
};

// A node sits in two lists at once: the hash chain of its file id and the list of ids that name
// the same entry. The second is doubly linked so that a node can be taken out of it without a
// walk. Unused nodes are strung on hashNext.
struct DirNode {
    uint32_t fileId;
    uint32_t slot;
    uint32_t mftIndex;
    DirNode *hashNext;
    DirNode *mftNext;
    DirNode *mftPrev;
};

// The ids that name one entry. A file's chain is freed when refCount reaches 0.
struct MftRef {
    DirNode *head;
    uint32_t refCount;
};

// In the two free trees both numbers are whole blocks, and no two extents touch, since neighbours
// are merged on release.
struct FreeExtent {
    uint64_t offset;
    uint64_t size;
};

// An extent released since a commit began; free for reuse only once the
// commit that follows it is on disk.
struct ReleaseNode {
    FreeExtent extent;
    ReleaseNode *next;
};

// A singly linked list kept in release order.
struct ReleaseList {
    ReleaseNode *head = nullptr;
    ReleaseNode *tail = nullptr;

    void Append(ReleaseNode *node) {
        node->next = nullptr;
        if (tail)
            tail->next = node;
        else
            head = node;
        tail = node;
    }
    void AppendList(ReleaseList *other) {
        if (!other->head)
            return;
        if (tail)
            tail->next = other->head;
        else
            head = other->head;
        tail = other->tail;
        other->head = other->tail = nullptr;
    }
    ReleaseNode *Pop() {
        ReleaseNode *node = head;
        if (node) {
            head = node->next;
            if (!head)
                tail = nullptr;
        }
        return node;
    }
};

constexpr uint32_t MAX_SPARE_NODES = 16;

ExeArchiveCommitHook s_commitHook;

inline void Hook(uint32_t step) {
    if (s_commitHook)
        s_commitHook(step);
}

// Numbers are put together byte by byte, so the file is little-endian on any host and p needs no
// alignment.
inline uint32_t Get32(const uint8_t *p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint64_t Get64(const uint8_t *p) {
    return uint64_t(Get32(p)) | uint64_t(Get32(p + 4)) << 32;
}
inline void Put16(uint8_t *p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void Put32(uint8_t *p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}
inline void Put64(uint8_t *p, uint64_t v) {
    Put32(p, uint32_t(v));
    Put32(p + 4, uint32_t(v >> 32));
}

Entry ParseEntry(const uint8_t *p) {
    Entry e;
    e.offset = Get64(p);
    e.size = Get32(p + 8);
    e.extraBytes = uint16_t(p[12] | p[13] << 8);
    e.flags = p[14];
    e.stream = p[15];
    e.nextStream = Get32(p + 16);
    e.crc = Get32(p + 20);
    return e;
}

void SerializeEntry(uint8_t *p, const Entry &e) {
    Put64(p, e.offset);
    Put32(p + 8, e.size);
    Put16(p + 12, e.extraBytes);
    p[14] = e.flags;
    p[15] = e.stream;
    Put32(p + 16, e.nextStream);
    Put32(p + 20, e.crc);
}

bool IsPow2(uint64_t v) {
    return v && !(v & (v - 1));
}

// block must be a power of two: 0x201 with 0x200-byte blocks gives 0x400, 0x400 stays, and 0 stays
// 0.
uint64_t RoundUp(uint64_t v, uint32_t block) {
    return (v + block - 1) & ~uint64_t(block - 1);
}

// Size first, so a search from {0, n} finds the smallest extent of at least n bytes, the lowest
// offset among equals. The offset also keeps extents of one size distinct in the tree.
int CompareBySize(const void *a, const void *b, void *) {
    auto *x = static_cast<const FreeExtent *>(a);
    auto *y = static_cast<const FreeExtent *>(b);
    if (x->size != y->size)
        return x->size < y->size ? -1 : 1;
    if (x->offset != y->offset)
        return x->offset < y->offset ? -1 : 1;
    return 0;
}

// A key with size 0 sorts before any real extent at the same offset, which lets ReleaseForReal
// look for what lies strictly before an offset.
int CompareByOffset(const void *a, const void *b, void *) {
    auto *x = static_cast<const FreeExtent *>(a);
    auto *y = static_cast<const FreeExtent *>(b);
    if (x->offset != y->offset)
        return x->offset < y->offset ? -1 : 1;
    if (x->size != y->size)
        return x->size < y->size ? -1 : 1;
    return 0;
}

int CompareOffsetOnly(const void *a, const void *b, void *) {
    auto *x = static_cast<const FreeExtent *>(a);
    auto *y = static_cast<const FreeExtent *>(b);
    return x->offset < y->offset ? -1 : x->offset > y->offset ? 1 : 0;
}

}  // namespace

struct ExeArchive {
    ExeArchiveProcs procs{};
    // The file's size when it was opened. It is not raised as the archive grows, so it bounds the
    // reads of loading and repair and says nothing about later writes.
    uint64_t fileSize = 0;
    bool create = false;

    // The fixed first half of the header, with its own CRC in the last four bytes. Commits rewrite
    // the other half alone, so this one does not change after opening.
    uint8_t headerHead[16]{};
    uint32_t m_blockSize = ARCHIVE_NEW_BLOCK_SIZE;
    uint64_t mftOffset = 0;
    uint32_t mftSize = 0;
    uint32_t headerFlags = 0;
    // Numbers the commits; the higher of two tables is the newer. Compared by signed difference so
    // that it goes on working past the wrap.
    uint32_t writeCounter = 0;

    TArray<Entry> m_entryArray{10};
    TArray<uint32_t> freeIndices{64};

    TArray<DirSlot> slots{32};
    TArray<uint32_t> freeSlots{64};
    TArray<DirNode *> buckets{16};
    TArray<DirNode *> nodeBlocks{16};
    DirNode *freeNodes = nullptr;
    uint32_t nodeCount = 0;
    TArray<MftRef> m_mftArray{64};

    CBTree bySize;
    CBTree byOffset;
    // Block-aligned end of the last extent in use or waiting for release. Everything from here on
    // is free without being in the trees, and no free extent touches it.
    uint64_t endOfUsed = 0;
    ReleaseList pending;     // released since the last commit began
    ReleaseList committing;  // released before the commit in flight
    ReleaseNode *spares = nullptr;
    uint32_t m_spareCount = 0;

    // Set by a change and cleared when a commit begins, so changes made while one is in flight ask
    // for another.
    bool m_dirty = false;
    uint32_t m_writeState = STATE_READY;
    // In STATE_HEADER_WRITTEN: the flush and the barrier still to complete.
    // Their completions may arrive in either order; extents are released
    // only once both have come back sound.
    bool awaitFlush = false;
    bool awaitBarrier = false;
    bool autoCommit = true;
    // Never reset: after the first failure changes still work in memory, but no header is written
    // any more.
    bool failed = false;
    // The header on disk carries the modification bit: a flush has covered
    // the write that set it. Until then a power loss could keep a new table
    // and lose the bit, and the next opening would not erase the table.
    bool markOnDisk = false;

    ExeArchive() {
        bySize.Init(CompareBySize, sizeof(FreeExtent));
        byOffset.Init(CompareByOffset, sizeof(FreeExtent));
    }
    // The nodes live in nodeBlocks, so ClearDirectory has to run before the blocks are freed.
    ~ExeArchive() {
        DropHeld();
        ClearReleases();
        ClearDirectory();
        for (uint32_t i = 0; i < nodeBlocks.Count(); ++i)
            MemFree(nodeBlocks[i]);
    }

    bool Writable() const { return procs.write && procs.flush && procs.barrier; }
    bool ReadNow(uint64_t offset, void *buffer, uint32_t bytes) {
        // The two comparisons avoid offset + bytes, which could overflow for numbers taken from a
        // damaged file.
        if (offset > fileSize || bytes > fileSize - offset)
            return false;
        return procs.readNow(procs.value, offset, buffer, bytes);
    }

    // ---- directory ----
    void ClearDirectory();
    void SizeHash(uint32_t slotCount);
    DirNode *FindNode(uint32_t fileId) const;
    DirNode *AllocNode();
    void AddId(uint32_t fileId, uint32_t mftIndex);
    void AddNode(uint32_t fileId, uint32_t slot, uint32_t mftIndex);
    void RemoveNode(DirNode *node);
    void RemoveAllIds(uint32_t mftIndex);
    MftRef &Ref(uint32_t mftIndex) {
        if (mftIndex >= m_mftArray.Count()) {
            uint32_t old = m_mftArray.Count();
            m_mftArray.SetCount(mftIndex + 1);
            memset(m_mftArray.Ptr() + old, 0, (mftIndex + 1 - old) * sizeof(MftRef));
        }
        return m_mftArray[mftIndex];
    }

    // ---- MFT and space ----
    void ClearAll();
    bool LoadMft(uint64_t offset, uint64_t size, bool tolerant);
    bool LoadDirectory();
    bool LoadCandidate(uint64_t offset, uint64_t size, bool tolerant);
    uint32_t CompleteTableCounter(uint64_t offset, const uint8_t *descriptor, bool *complete);
    void EraseAbandonedTables();
    uint32_t ScanBufferBytes() const;
    bool RebuildFreeSpace();
    void InsertFree(uint64_t offset, uint64_t size);
    void RemoveFree(const FreeExtent &ext);
    void ReleaseExtent(uint64_t offset, uint32_t size);
    ReleaseNode *TakeSpare();
    void ReturnSpare(ReleaseNode *node);
    void ClearReleases();
    void ReleaseForReal(const FreeExtent &ext);
    uint64_t Allocate(uint32_t mftIndex, uint32_t size, uint32_t extraBytes, uint32_t crc);
    uint64_t AllocateSpace(uint32_t size);
    uint32_t NewEntry();
    void FreeEntry(uint32_t mftIndex);
    void FreeChain(uint32_t first);

    // ---- commit ----
    void MarkDirty();
    void WriteHeaderTail();
    void Commit();
    // A commit's directory and table writes, held until the modification bit
    // is on disk; the first heldDirWrites are the directory's.
    struct HeldWrite {
        uint64_t offset;
        uint8_t *data;
        uint32_t bytes;
    };
    TArray<HeldWrite> held{4};
    uint32_t heldDirWrites = 0;
    void Hold(uint64_t offset, const uint8_t *bytes, uint32_t count);
    void DropHeld();
    void WriteTables();
    // With a commit in flight nothing starts here; ExeArchiveNotify sees m_dirty when that commit
    // ends and begins the next one.
    void CommitIfReady() {
        if (m_writeState == STATE_READY && autoCommit)
            Commit();
    }
    void Fail(const char *what, uint32_t result);

    // ---- open ----
    bool Repair(bool fullScan);
    bool Create();
    void Progress(uint32_t numer, uint32_t denom) {
        ASSERT(numer <= denom);
        if (procs.progress)
            procs.progress(procs.value, numer, denom);
    }
};

// ---------------------------------------------------------------- directory

void ExeArchive::ClearDirectory() {
    for (uint32_t b = 0; b < buckets.Count(); ++b) {
        for (DirNode *n = buckets[b]; n;) {
            DirNode *next = n->hashNext;
            n->hashNext = freeNodes;
            freeNodes = n;
            n = next;
        }
        buckets[b] = nullptr;
    }
    nodeCount = 0;
    slots.Clear();
    freeSlots.Clear();
    m_mftArray.Clear();
}

// Picks the largest power of two not above slotCount + 512: 0 slots give 512 buckets, 1000 give
// 1024. The power of two lets lookups mask the id. The directory must be empty, since the buckets
// are zeroed without looking at their nodes.
void ExeArchive::SizeHash(uint32_t slotCount) {
    uint32_t hashBuckets = 16;
    while (uint64_t(hashBuckets) * 2 <= uint64_t(slotCount) + 512)
        hashBuckets *= 2;
    ASSERT(IsPow2(hashBuckets));
    ASSERT(!nodeCount);
    buckets.SetCountExact(hashBuckets);
    memset(buckets.Ptr(), 0, hashBuckets * sizeof(DirNode *));
}

DirNode *ExeArchive::FindNode(uint32_t fileId) const {
    if (!buckets.Count())
        return nullptr;
    for (DirNode *n = buckets[fileId & (buckets.Count() - 1)]; n; n = n->hashNext)
        if (n->fileId == fileId)
            return n;
    return nullptr;
}

DirNode *ExeArchive::AllocNode() {
    if (!freeNodes) {
        auto *block = static_cast<DirNode *>(MEMALLOC(sizeof(DirNode) * DIR_NODE_BLOCK));
        nodeBlocks.Add(block);
        for (uint32_t i = 0; i < DIR_NODE_BLOCK; ++i) {
            block[i].hashNext = freeNodes;
            freeNodes = &block[i];
        }
    }
    DirNode *n = freeNodes;
    freeNodes = n->hashNext;
    return n;
}

// The caller has made sure the id is not present. At two nodes per bucket the table doubles: 512
// buckets grow at 1024 nodes. Nodes are first gathered in one list because the buckets are zeroed
// before they are filled again.
void ExeArchive::AddNode(uint32_t fileId, uint32_t slot, uint32_t mftIndex) {
    if (nodeCount >= 2 * buckets.Count()) {
        // Grow the hash: collect the nodes and spread them over twice the buckets.
        DirNode *all = nullptr;
        for (uint32_t b = 0; b < buckets.Count(); ++b) {
            for (DirNode *n = buckets[b]; n;) {
                DirNode *next = n->hashNext;
                n->hashNext = all;
                all = n;
                n = next;
            }
        }
        uint32_t count = buckets.Count() * 2;
        buckets.SetCountExact(count);
        memset(buckets.Ptr(), 0, count * sizeof(DirNode *));
        while (all) {
            DirNode *next = all->hashNext;
            DirNode *&head = buckets[all->fileId & (count - 1)];
            all->hashNext = head;
            head = all;
            all = next;
        }
    }
    DirNode *n = AllocNode();
    n->fileId = fileId;
    n->slot = slot;
    n->mftIndex = mftIndex;
    DirNode *&head = buckets[fileId & (buckets.Count() - 1)];
    n->hashNext = head;
    head = n;
    MftRef &mft = Ref(mftIndex);
    n->mftPrev = nullptr;
    n->mftNext = mft.head;
    if (mft.head)
        mft.head->mftPrev = n;
    mft.head = n;
    ++mft.refCount;
    ++nodeCount;
}

void ExeArchive::AddId(uint32_t fileId, uint32_t mftIndex) {
    ASSERT(fileId != FILE_ID_UNUSED);
    ASSERT(!FindNode(fileId));
    ASSERT(mftIndex >= INDEX_FIRST_FILE);
    uint32_t slot;
    if (freeSlots.Count())
        slot = freeSlots.Pop();
    else
        slot = slots.Add(DirSlot{0, 0});
    slots[slot] = {fileId, mftIndex};
    AddNode(fileId, slot, mftIndex);
}

// Unlinks the id only; the file's entries stay, and the caller frees the chain if refCount is now
// 0.
void ExeArchive::RemoveNode(DirNode *node) {
    DirNode **link = &buckets[node->fileId & (buckets.Count() - 1)];
    while (*link != node)
        link = &(*link)->hashNext;
    *link = node->hashNext;
    MftRef &mft = m_mftArray[node->mftIndex];
    ASSERT(mft.refCount);
    ASSERT(mft.head);
    ASSERT((mft.head == node) == !node->mftPrev);
    if (node->mftPrev)
        node->mftPrev->mftNext = node->mftNext;
    else
        mft.head = node->mftNext;
    if (node->mftNext)
        node->mftNext->mftPrev = node->mftPrev;
    --mft.refCount;
    slots[node->slot] = {0, 0};
    // Removing the last slot shortens the directory by that one; holes before it stay. So
    // freeSlots never names a slot past the end.
    if (node->slot + 1 == slots.Count())
        slots.Reduce(slots.Count() - 1);
    else
        freeSlots.Add(node->slot);
    node->hashNext = freeNodes;
    freeNodes = node;
    --nodeCount;
}

void ExeArchive::RemoveAllIds(uint32_t mftIndex) {
    if (mftIndex >= m_mftArray.Count())
        return;
    while (m_mftArray[mftIndex].refCount)
        RemoveNode(m_mftArray[mftIndex].head);
}

// ---------------------------------------------------------------- space

void ExeArchive::InsertFree(uint64_t offset, uint64_t size) {
    FreeExtent ext{offset, size};
    bySize.Insert(&ext);
    byOffset.Insert(&ext);
}

void ExeArchive::RemoveFree(const FreeExtent &ext) {
    FreeExtent copy = ext;  // ext may live in a tree record
    bySize.Delete(&copy);
    byOffset.Delete(&copy);
}

void ExeArchive::ClearAll() {
    m_entryArray.Clear();
    freeIndices.Clear();
    bySize.Clear();
    byOffset.Clear();
    ClearReleases();
    endOfUsed = 0;
    ClearDirectory();
}

// Takes the used extents in offset order and makes the gaps free. With 0x200-byte blocks, extents
// {0, 0x20} and {0x400, 0x300} give the free extent {0x200, 0x200} and endOfUsed 0x800.
// Overlapping, misaligned or out-of-file extents return false, and the table is then refused.
bool ExeArchive::RebuildFreeSpace() {
    bySize.Clear();
    byOffset.Clear();
    ClearReleases();
    TArray<FreeExtent> used{64};
    for (uint32_t i = 1; i < m_entryArray.Count(); ++i)
        if (m_entryArray[i].size)
            used.Add(FreeExtent{m_entryArray[i].offset, m_entryArray[i].size});
    std::sort(used.Ptr(), used.Term(),
              [](const FreeExtent &a, const FreeExtent &b) { return a.offset < b.offset; });
    uint64_t end = 0;
    for (uint32_t i = 0; i < used.Count(); ++i) {
        const FreeExtent &u = used[i];
        if (u.offset < end || u.offset > fileSize || u.size > fileSize - u.offset)
            return false;
        uint64_t gap = u.offset - end;
        if (gap & (m_blockSize - 1))
            return false;  // a misaligned extent: the table is not sound
        if (gap)
            InsertFree(end, gap);
        end = RoundUp(u.offset + u.size, m_blockSize);
    }
    endOfUsed = end;
    return true;
}

ReleaseNode *ExeArchive::TakeSpare() {
    if (!spares)
        return static_cast<ReleaseNode *>(MEMALLOC(sizeof(ReleaseNode)));
    ASSERT(m_spareCount);
    ReleaseNode *node = spares;
    spares = node->next;
    --m_spareCount;
    return node;
}

void ExeArchive::ReturnSpare(ReleaseNode *node) {
    if (m_spareCount >= MAX_SPARE_NODES) {
        MemFree(node);
        return;
    }
    node->next = spares;
    spares = node;
    ++m_spareCount;
}

void ExeArchive::ClearReleases() {
    while (ReleaseNode *node = pending.Pop())
        MemFree(node);
    while (ReleaseNode *node = committing.Pop())
        MemFree(node);
    while (ReleaseNode *node = spares) {
        spares = node->next;
        MemFree(node);
    }
    m_spareCount = 0;
}

// Queues the space only. Allocation cannot hand it out before a later commit is on disk, so the
// tables the present header names keep their data.
void ExeArchive::ReleaseExtent(uint64_t offset, uint32_t size) {
    ReleaseNode *node = TakeSpare();
    node->extent = FreeExtent{offset, RoundUp(size, m_blockSize)};
    pending.Append(node);
}

void ExeArchive::ReleaseForReal(const FreeExtent &in) {
    FreeExtent ext = in;
    ASSERT(ext.size == RoundUp(ext.size, m_blockSize));
    if (ext.offset + ext.size < endOfUsed) {
        FreeExtent key{ext.offset, 0};
        if (auto *before = static_cast<FreeExtent *>(byOffset.FindLastBelow(&key))) {
            if (before->offset + before->size == ext.offset) {
                FreeExtent b = *before;
                RemoveFree(b);
                ext.offset = b.offset;
                ext.size += b.size;
            }
        }
        FreeExtent afterKey{ext.offset + ext.size, 0};
        if (auto *after = static_cast<FreeExtent *>(byOffset.Find(&afterKey, CompareOffsetOnly, nullptr))) {
            FreeExtent a = *after;
            RemoveFree(a);
            ext.size += a.size;
        }
        InsertFree(ext.offset, ext.size);
    } else {
        // The extent was the last one, so the end moves down, and down again over a free extent
        // just before: endOfUsed 0x1000, free {0x800, 0x400} and released {0xC00, 0x400} give
        // 0x800. One step is enough, as free extents do not touch.
        endOfUsed = ext.offset;
        if (auto *last = static_cast<FreeExtent *>(byOffset.Last())) {
            if (last->offset + last->size == endOfUsed) {
                FreeExtent l = *last;
                endOfUsed = l.offset;
                RemoveFree(l);
            }
        }
    }
}

// Never reuses the entry's own extent: that is queued first and new space is taken. So a stream
// that is replaced stays readable for the commit on disk. Size 0 gives offset 0 and no extent.
uint64_t ExeArchive::Allocate(uint32_t mftIndex, uint32_t size, uint32_t extraBytes, uint32_t crc) {
    Entry &entry = m_entryArray[mftIndex];
    ASSERT(entry.flags & FLAG_ENTRY_USED);
    ASSERT(extraBytes <= size);
    ASSERT(mftIndex != INDEX_HEADER || !crc);
    if (entry.size)
        ReleaseExtent(entry.offset, entry.size);
    uint64_t offset = AllocateSpace(size);
    Entry &e = m_entryArray[mftIndex];
    e.offset = offset;
    e.size = size;
    e.extraBytes = uint16_t(extraBytes);
    e.crc = crc;
    ASSERT(mftIndex != INDEX_HEADER || !e.offset);
    return offset;
}

// Best fit, else the end of the used space. With 0x200-byte blocks, 0x300 bytes need 0x400; a free
// extent of 0x600 is split and its last 0x200 bytes go back to the trees. fileSize is not
// consulted, so the file may grow.
uint64_t ExeArchive::AllocateSpace(uint32_t size) {
    if (!size)
        return 0;
    uint64_t n = RoundUp(size, m_blockSize);
    FreeExtent key{0, n};
    if (auto *fit = static_cast<FreeExtent *>(bySize.FindFirstNotBelow(&key))) {
        FreeExtent f = *fit;
        RemoveFree(f);
        if (f.size > n)
            InsertFree(f.offset + n, f.size - n);
        return f.offset;
    }
    uint64_t offset = endOfUsed;
    endOfUsed += n;
    return offset;
}

// The entry is zeroed, without FLAG_ENTRY_USED; the caller sets the flags. Growing may move the
// array, so references to entries are not to be kept across this call.
uint32_t ExeArchive::NewEntry() {
    uint32_t index;
    if (freeIndices.Count()) {
        index = freeIndices.Pop();
    } else {
        index = m_entryArray.Add(Entry{});
    }
    m_entryArray[index] = Entry{};
    return index;
}

// The last entry shortens the table, others leave a hole in freeIndices; the reserved ones are
// never cut off. procs.freed is told after the entry is empty.
void ExeArchive::FreeEntry(uint32_t index) {
    Entry &e = m_entryArray[index];
    if (e.size)
        ReleaseExtent(e.offset, e.size);
    e = Entry{};
    if (index + 1 == m_entryArray.Count() && index >= INDEX_FIRST_FILE)
        m_entryArray.Reduce(index);
    else
        freeIndices.Add(index);
    if (procs.freed)
        procs.freed(procs.value, index);
}

void ExeArchive::FreeChain(uint32_t first) {
    ASSERT(first >= INDEX_FIRST_FILE);
    uint32_t cur = first;
    while (cur) {
        // The link is read before FreeEntry clears it. The file's ids must be gone already, or
        // they would name a freed entry.
        uint32_t next = m_entryArray[cur].nextStream;
        FreeEntry(cur);
        cur = next;
    }
}

// ---------------------------------------------------------------- loading

bool ExeArchive::LoadMft(uint64_t offset, uint64_t size, bool tolerant) {
    ClearAll();
    // The size has to be whole entries with room for the reserved ones, inside the file. All of
    // this is checked before memory is taken, as size comes from the file.
    if (size % ARCHIVE_ENTRY_BYTES || size / ARCHIVE_ENTRY_BYTES < INDEX_FIRST_FILE ||
        size / ARCHIVE_ENTRY_BYTES > 0xFFFFFFFFu || offset > fileSize || size > fileSize - offset ||
        size > MAX_ALLOC)
        return false;
    const uint32_t count = uint32_t(size / ARCHIVE_ENTRY_BYTES);
    uint8_t head[INDEX_FIRST_FILE * ARCHIVE_ENTRY_BYTES];
    if (!ReadNow(offset, head, sizeof(head)))
        return false;
    const uint8_t *descriptor = head + INDEX_DESCRIPTOR * ARCHIVE_ENTRY_BYTES;
    if (Get32(descriptor) != ARCHIVE_MFT_SIGNATURE || Get32(descriptor + 8) != 0 || Get32(descriptor + 12) != count)
        return false;
    uint32_t counter = Get32(descriptor + 4);
    for (uint32_t i = INDEX_HEADER; i <= INDEX_MFT; ++i) {
        Entry e = ParseEntry(head + i * ARCHIVE_ENTRY_BYTES);
        if (e.extraBytes || e.flags != (FLAG_ENTRY_USED | FLAG_FIRST_STREAM) || e.stream ||
            e.nextStream)
            return false;
        if (i == INDEX_HEADER && (e.offset || e.size != ARCHIVE_HEADER_BYTES))
            return false;
        // The table has to name the very place it is read from, which turns down a copy of a table
        // lying somewhere else in the file.
        if (i == INDEX_MFT && (e.offset != offset || e.size != size))
            return false;
    }
    uint8_t *raw = static_cast<uint8_t *>(MEMALLOC(size_t(size)));
    bool ok = ReadNow(offset, raw, uint32_t(size));
    if (ok) {
        // The CRC leaves out bytes 72 to 95, the table's own entry 3 (3 * 24 = 72), because that
        // entry holds the CRC.
        uint32_t crc = CrcCompute(0, raw, 72);
        crc = CrcCompute(crc, raw + 96, size_t(size) - 96);
        ok = crc == ParseEntry(raw + 3 * ARCHIVE_ENTRY_BYTES).crc;
    }
    if (ok) {
        m_entryArray.SetCountExact(count);
        m_entryArray[INDEX_DESCRIPTOR] = Entry{};  // the descriptor lives in the bytes only
        for (uint32_t i = 1; i < count; ++i)
            m_entryArray[i] = ParseEntry(raw + size_t(i) * ARCHIVE_ENTRY_BYTES);
    }
    MemFree(raw);
    if (!ok) {
        m_entryArray.Clear();
        return false;
    }
    writeCounter = counter;

    // Extents: block aligned, inside the file. A repair drops files whose
    // extents lie past the end (a truncated file) instead of the whole table.
    TArray<uint8_t> bad{64};
    // 0 for a sound entry, 1 for one with a wrong extent, 2 for the head of a chain that holds
    // such an entry; files marked 2 are dropped as a whole.
    bad.SetCount(count);
    memset(bad.Ptr(), 0, count);
    for (uint32_t i = 1; i < count; ++i) {
        Entry &e = m_entryArray[i];
        if (i >= INDEX_FIRST_FILE && !(e.flags & FLAG_ENTRY_USED)) {
            // An unused entry owns no space, whatever its bytes say.
            e = Entry{};
            continue;
        }
        // Without tolerant a single stream outside the file refuses the table; with it the file
        // alone is lost. A reserved entry outside is fatal in both cases.
        bool inside = !e.size || (e.offset <= fileSize && e.size <= fileSize - e.offset);
        bool aligned = !e.size || !(e.offset & (m_blockSize - 1));
        if (i >= INDEX_FIRST_FILE && (e.extraBytes > e.size)) {
            if (!tolerant)
                return false;
            bad[i] = 1;
        }
        if (!aligned)
            return false;
        if (!inside) {
            if (!tolerant || i < INDEX_FIRST_FILE)
                return false;
            bad[i] = 1;
        }
    }

    // Chains: from every first-stream entry through used m_entryArray that belong
    // to no other chain (so no cycles and no shared m_entryArray).
    TArray<uint8_t> seen{64};
    seen.SetCount(count);
    memset(seen.Ptr(), 0, count);
    for (uint32_t i = INDEX_FIRST_FILE; i < count; ++i) {
        const Entry &e = m_entryArray[i];
        if (!(e.flags & FLAG_ENTRY_USED) || !(e.flags & FLAG_FIRST_STREAM))
            continue;
        seen[i] = 1;
        bool chainBad = bad[i];
        // seen marks entries taken by a chain, so a link to one already taken, which a cycle or
        // two files sharing a stream would give, refuses the table even in a repair.
        for (uint32_t cur = e.nextStream; cur; cur = m_entryArray[cur].nextStream) {
            if (cur < INDEX_FIRST_FILE || cur >= count || seen[cur] ||
                !(m_entryArray[cur].flags & FLAG_ENTRY_USED) || (m_entryArray[cur].flags & FLAG_FIRST_STREAM))
                return false;
            seen[cur] = 1;
            chainBad = chainBad || bad[cur];
        }
        if (chainBad)
            bad[i] = 2;  // whole file dropped below
    }
    for (uint32_t i = INDEX_FIRST_FILE; i < count; ++i) {
        Entry &e = m_entryArray[i];
        if ((e.flags & FLAG_ENTRY_USED) && !seen[i]) {
            // A stream entry no file reaches: nothing can read it.
            ExeLogMsg(2, "Entry %u is not part of any file", i);
            e = Entry{};
        }
    }
    for (uint32_t i = INDEX_FIRST_FILE; i < count; ++i) {
        if (bad[i] == 2) {
            ExeLogMsg(2, "Entry %u lies outside the archive", i);
            for (uint32_t cur = i; cur;) {
                uint32_t next = m_entryArray[cur].nextStream;
                m_entryArray[cur] = Entry{};
                cur = next;
            }
        }
    }
    for (uint32_t i = INDEX_FIRST_FILE; i < count; ++i)
        if (!(m_entryArray[i].flags & FLAG_ENTRY_USED))
            freeIndices.Add(i);
    mftOffset = offset;
    mftSize = uint32_t(size);
    // Runs after the bad files are emptied, so their extents count as free and do not fail its
    // check against the end of the file.
    return RebuildFreeSpace();
}

// Fills slots and the hash from the directory stream, then makes directory and table agree.
// Returns false when the directory cannot be read, fails its CRC or names a file id twice.
bool ExeArchive::LoadDirectory() {
    ClearDirectory();
    bool anyFile = false;
    for (uint32_t i = INDEX_FIRST_FILE; i < m_entryArray.Count() && !anyFile; ++i)
        anyFile = m_entryArray[i].flags & FLAG_ENTRY_USED;
    // An archive without files needs no directory: its commit may have written none, so the
    // entry's size is not looked at.
    if (!anyFile) {
        SizeHash(0);
        return true;
    }
    const Entry dir = m_entryArray[INDEX_DIRECTORY];
    if (!dir.size || dir.extraBytes || dir.size % sizeof(DirSlot))
        return false;
    uint8_t *raw = static_cast<uint8_t *>(MEMALLOC(dir.size));
    bool ok = ReadNow(dir.offset, raw, dir.size) && CrcCompute(0, raw, dir.size) == dir.crc;
    if (ok) {
        uint32_t slotCount = dir.size / 8;
        SizeHash(slotCount);
        slots.SetCountExact(slotCount);
        for (uint32_t s = 0; s < slotCount && ok; ++s) {
            DirSlot slot{Get32(raw + 8 * s), Get32(raw + 8 * s + 4)};
            if (!slot.fileId || !slot.mftIndex) {
                slots[s] = {0, 0};
                freeSlots.Add(s);
                continue;
            }
            if (FindNode(slot.fileId)) {
                ok = false;
                break;
            }
            if (slot.mftIndex >= m_entryArray.Count()) {
                // Names an entry past the table: dropped like any other
                // directory entry without its first stream.
                ExeLogMsg(2, "Entry %u exists in directory but not mft", slot.mftIndex);
                slots[s] = {0, 0};
                freeSlots.Add(s);
                continue;
            }
            slots[s] = slot;
            AddNode(slot.fileId, s, slot.mftIndex);
        }
    }
    MemFree(raw);
    if (!ok) {
        ClearDirectory();
        return false;
    }
    // Reconcile with the MFT in ascending index order.
    uint32_t top = std::max(m_mftArray.Count(), m_entryArray.Count());
    // Ids that name no head entry are removed, and files without an id, which nothing could find,
    // are freed. FreeChain may shorten the table, hence the count is tested on each round.
    for (uint32_t i = 1; i < top; ++i) {
        bool named = i < m_mftArray.Count() && m_mftArray[i].refCount;
        bool first = i >= INDEX_FIRST_FILE && i < m_entryArray.Count() &&
                     (m_entryArray[i].flags & FLAG_ENTRY_USED) && (m_entryArray[i].flags & FLAG_FIRST_STREAM);
        if (named && !first) {
            ExeLogMsg(2, "Entry %u exists in directory but not mft", i);
            RemoveAllIds(i);
        } else if (first && !named) {
            ExeLogMsg(2, "Entry %u exists in mft but not directory", i);
            FreeChain(i);
        }
    }
    return true;
}

bool ExeArchive::LoadCandidate(uint64_t offset, uint64_t size, bool tolerant) {
    if (LoadMft(offset, size, tolerant) && LoadDirectory())
        return true;
    ClearAll();
    return false;
}

// The write counter of a whole, checksummed table at offset whose first 24
// bytes are given; *complete is false when there is none.
uint32_t ExeArchive::CompleteTableCounter(uint64_t offset, const uint8_t *descriptor, bool *complete) {
    *complete = false;
    if (Get32(descriptor) != ARCHIVE_MFT_SIGNATURE || Get32(descriptor + 8) ||
        Get32(descriptor + 12) < INDEX_FIRST_FILE)
        return 0;
    uint64_t size = uint64_t(Get32(descriptor + 12)) * ARCHIVE_ENTRY_BYTES;
    if (offset > fileSize || size > fileSize - offset || size >= MAX_ALLOC)
        return 0;
    uint8_t *raw = static_cast<uint8_t *>(MEMALLOC(size_t(size)));
    if (ReadNow(offset, raw, uint32_t(size))) {
        Entry self = ParseEntry(raw + INDEX_MFT * ARCHIVE_ENTRY_BYTES);
        *complete = self.offset == offset && self.size == size &&
                    self.crc == CrcCompute(CrcCompute(0, raw, 72), raw + 96, size_t(size) - 96);
    }
    MemFree(raw);
    return Get32(descriptor + 4);
}

// A commit that never reached the header leaves its whole table in space the
// loaded table calls free, with a counter above the loaded one: a full scan
// (after the header is damaged) would take it for the newest commit. Each
// such table loses its signature, and the counter continues past them all,
// so no later commit shares a counter with one of them either.
// No scan reads more than the file holds: a small archive needs no full
// buffer.
uint32_t ExeArchive::ScanBufferBytes() const {
    return uint32_t(std::max<uint64_t>(std::min<uint64_t>(REPAIR_BUFFER_BYTES, fileSize), 1));
}

void ExeArchive::EraseAbandonedTables() {
    uint8_t *buffer = static_cast<uint8_t *>(MEMALLOC(ScanBufferBytes()));
    const uint32_t loaded = writeCounter;
    auto scan = [&](uint64_t start, uint64_t bytes) {
        bytes = std::min(bytes, fileSize > start ? fileSize - start : 0);
        for (uint64_t done = 0; done < bytes; done += REPAIR_BUFFER_BYTES) {
            uint32_t piece = uint32_t(std::min<uint64_t>(REPAIR_BUFFER_BYTES, bytes - done));
            if (!ReadNow(start + done, buffer, piece))
                return;
            for (uint32_t at = 0; at + ARCHIVE_ENTRY_BYTES <= piece; at += m_blockSize) {
                bool complete;
                uint32_t counter = CompleteTableCounter(start + done + at, buffer + at, &complete);
                // The signed difference works across the wrap: 1 against 0xFFFFFFFF gives 2, so it
                // is newer. The second copy of the loaded commit has an equal counter and is left
                // alone, as a repair may need it.
                if (!complete || int32_t(counter - loaded) < 1)
                    continue;
                static const uint8_t s_erased[4] = {};
                if (!procs.writeNow(procs.value, start + done + at, s_erased, sizeof(s_erased)))
                    ExeLogMsg(2, "Erasing an abandoned archive table failed");
                if (int32_t(counter - writeCounter) >= 1)
                    writeCounter = counter;
            }
        }
    };
    FreeExtent key{0, 0};
    // Each search starts where the last extent ended, so the walk visits the free extents in
    // offset order. The space after endOfUsed is in no tree and is scanned separately.
    while (auto *free = static_cast<FreeExtent *>(byOffset.FindFirstNotBelow(&key))) {
        FreeExtent ext = *free;
        scan(ext.offset, ext.size);
        key = FreeExtent{ext.offset + ext.size, 0};
    }
    if (endOfUsed < fileSize)
        scan(endOfUsed, fileSize - endOfUsed);
    MemFree(buffer);
    if (writeCounter != loaded)
        ExeLogMsg(1, "Archive left in a commit: write counter %u continues past %u", loaded, writeCounter);
}

// Runs in two passes: with fullScan it first looks for the newest loadable table in the whole
// file, without it the table is already loaded. Then the streams are read and a file with a wrong
// CRC is removed. Returns false when the scan finds no table.
bool ExeArchive::Repair(bool fullScan) {
    ExeLogMsg(1, "Repairing corrupt archive");
    uint32_t mib = uint32_t((fileSize + REPAIR_BUFFER_BYTES - 1) / REPAIR_BUFFER_BYTES);
    uint32_t scanDenom = fullScan ? mib : 0;
    uint32_t fileDenom = std::max<uint32_t>(mib, 10);
    uint32_t total = scanDenom + fileDenom;
    uint32_t numer = 0;
    ASSERT(!(REPAIR_BUFFER_BYTES % m_blockSize));
    uint8_t *buffer = static_cast<uint8_t *>(MEMALLOC(ScanBufferBytes()));

    if (fullScan) {
        bool found = false;
        uint64_t bestOffset = 0, bestSize = 0;
        uint32_t bestCounter = 0;
        // LoadCandidate overwrites the archive's state, so after the scan memory may hold an older
        // table or nothing. This tells whether the best one has to be loaded again.
        bool lastIsBest = false;
        for (uint64_t base = 0; base < fileSize; base += REPAIR_BUFFER_BYTES) {
            Progress(numer++, total);
            uint32_t piece = uint32_t(std::min<uint64_t>(REPAIR_BUFFER_BYTES, fileSize - base));
            if (!ReadNow(base, buffer, piece))
                continue;
            for (uint32_t at = 0; at + ARCHIVE_ENTRY_BYTES <= piece; at += m_blockSize) {
                const uint8_t *d = buffer + at;
                if (Get32(d) != ARCHIVE_MFT_SIGNATURE || Get32(d + 8) || Get32(d + 12) < INDEX_FIRST_FILE)
                    continue;
                uint64_t size = uint64_t(Get32(d + 12)) * ARCHIVE_ENTRY_BYTES;
                if (!LoadCandidate(base + at, size, true)) {
                    lastIsBest = false;
                    continue;
                }
                if (!found || int32_t(writeCounter - bestCounter) >= 1) {
                    found = true;
                    bestOffset = base + at;
                    bestSize = size;
                    bestCounter = writeCounter;
                    lastIsBest = true;
                } else {
                    lastIsBest = false;
                }
            }
        }
        if (!found) {
            MemFree(buffer);
            ClearAll();
            return false;
        }
        if (!lastIsBest && !LoadCandidate(bestOffset, bestSize, true)) {
            MemFree(buffer);
            ClearAll();
            return false;
        }
    }

    // File scan: every stream must match its CRC, else its file goes.
    const uint32_t count = m_entryArray.Count();
    uint32_t steps = 0;
    for (uint32_t i = INDEX_FIRST_FILE; i < m_entryArray.Count(); ++i) {
        // Spreads fileDenom progress calls over the table: with 160 entries and 10 steps, step 5
        // is reported at entry 80.
        if (steps < fileDenom && uint64_t(i) * 65536 / count >= uint64_t(steps) * 65536 / fileDenom) {
            Progress(scanDenom + steps, total);
            ++steps;
        }
        // A copy, as FreeChain below may shorten the array. The loop's bound is read anew for the
        // same reason.
        const Entry e = m_entryArray[i];
        if (!(e.flags & FLAG_ENTRY_USED))
            continue;
        uint32_t crc = 0;
        bool readOk = true;
        if (e.size && e.offset <= fileSize && e.size <= fileSize - e.offset) {
            for (uint32_t done = 0; done < e.size && readOk;) {
                uint32_t piece = std::min(e.size - done, REPAIR_BUFFER_BYTES);
                readOk = ReadNow(e.offset + done, buffer, piece);
                crc = CrcCompute(crc, buffer, piece);
                done += piece;
            }
        }
        if (crc == e.crc && readOk)
            continue;
        uint32_t first = i;
        // Chains link forwards only, so the entry before this one is searched for until the head
        // is reached. The whole file goes, since ids and chain hang on the head.
        while (!(m_entryArray[first].flags & FLAG_FIRST_STREAM)) {
            uint32_t prev = 0;
            for (uint32_t k = INDEX_FIRST_FILE; k < m_entryArray.Count() && !prev; ++k)
                if ((m_entryArray[k].flags & FLAG_ENTRY_USED) && m_entryArray[k].nextStream == first)
                    prev = k;
            if (!prev)
                break;
            first = prev;
        }
        ExeLogMsg(2, "Entry %u is corrupt", i);
        RemoveAllIds(first);
        FreeChain(first);
    }
    MemFree(buffer);
    Progress(total, total);
    // Writes the repaired state back at once. When the header itself is being replaced, create is
    // off for the moment and ExeArchiveOpen commits instead.
    if (create) {
        MarkDirty();
        Commit();
    }
    return true;
}

// Starts an empty archive: reserved entries, a header at offset 0 with no table yet (mftSize 0),
// then a first commit that supplies one. If that commit is cut short, the next opening finds
// mftSize 0 and scans for a table.
bool ExeArchive::Create() {
    ClearAll();
    m_blockSize = ARCHIVE_NEW_BLOCK_SIZE;
    m_entryArray.SetCountExact(INDEX_FIRST_FILE);
    memset(m_entryArray.Ptr(), 0, INDEX_FIRST_FILE * sizeof(Entry));
    writeCounter = 0;
    for (uint32_t i : {INDEX_HEADER, INDEX_MFT, INDEX_DIRECTORY})
        m_entryArray[i].flags = FLAG_ENTRY_USED | FLAG_FIRST_STREAM;
    RebuildFreeSpace();
    SizeHash(0);
    headerHead[0] = uint8_t(0x32 + ARCHIVE_PROGRAM_ID);
    headerHead[1] = 'M';
    headerHead[2] = 'V';
    headerHead[3] = 0x1A;
    Put32(headerHead + 4, ARCHIVE_HEADER_BYTES);
    Put32(headerHead + 8, m_blockSize);
    Put32(headerHead + 12, CrcCompute(0, headerHead, 12));
    mftOffset = 0;
    mftSize = 0;
    headerFlags = ARCHIVE_FLAG_MODIFYING;
    uint64_t offset = Allocate(INDEX_HEADER, ARCHIVE_HEADER_BYTES, 0, 0);
    ASSERT(!offset);
    uint8_t header[ARCHIVE_HEADER_BYTES];
    memcpy(header, headerHead, 16);
    Put64(header + 16, mftOffset);
    Put32(header + 24, mftSize);
    Put32(header + 28, headerFlags);
    if (!procs.writeNow(procs.value, 0, header, sizeof(header)))
        return false;
    // Set directly: the header just written carries the modification bit, and MarkDirty expects it
    // not to. markOnDisk is still false, so the commit flushes first.
    m_dirty = true;
    Commit();
    return true;
}

// ---------------------------------------------------------------- commit

void ExeArchive::WriteHeaderTail() {
    // Writes bytes 16 to 31 only: table offset, table size and flags, which the CRC of the first
    // half does not cover. The buffer is on the stack, so procs.write must be done with it on
    // return.
    uint8_t tail[16];
    Put64(tail, mftOffset);
    Put32(tail + 8, mftSize);
    Put32(tail + 12, headerFlags);
    procs.write(procs.value, 16, tail, sizeof(tail));
}

// Write, link and delete call this before they change anything. The header gets the modification
// bit with the first change after a quiet state; during a commit it still carries it, and
// ExeArchiveNotify leaves it set when m_dirty is set again. After a failure nothing is written.
void ExeArchive::MarkDirty() {
    ASSERT(Writable());
    if (m_dirty)
        return;
    ASSERT(!m_dirty);
    m_dirty = true;
    if (m_writeState == STATE_READY && !failed) {
        ASSERT(!(headerFlags & ARCHIVE_FLAG_MODIFYING));
        headerFlags |= ARCHIVE_FLAG_MODIFYING;
        markOnDisk = false;
        WriteHeaderTail();
    }
}

void ExeArchive::Fail(const char *what, uint32_t result) {
    if (!failed)
        ExeLogMsg(3, "Archive %s failed (%u); changes are no longer committed", what, result);
    failed = true;
}

// Prepares a whole commit in memory: directory, table and a second copy of both, each in new
// space. None of these writes may reach the disk before the modification bit has, so they are held
// until then.
void ExeArchive::Commit() {
    ASSERT(m_dirty);
    ASSERT(m_writeState == STATE_READY);
    // A change made after a failure never marked the header: nothing more
    // is committed.
    if (failed)
        return;
    ASSERT(headerFlags & ARCHIVE_FLAG_MODIFYING);
    Hook(1);
    m_dirty = false;
    // Moved before the new tables are allocated. The old directory and table are released further
    // down into pending and thus wait for the next commit, as the header names them until this one
    // is done.
    committing.AppendList(&pending);

    // Directory.
    uint32_t dirBytes = slots.Count() * 8;
    uint8_t *dir = static_cast<uint8_t *>(MEMALLOC(dirBytes ? dirBytes : 1));
    for (uint32_t s = 0; s < slots.Count(); ++s) {
        Put32(dir + 8 * s, slots[s].fileId);
        Put32(dir + 8 * s + 4, slots[s].mftIndex);
    }
    uint32_t dirCrc = CrcCompute(0, dir, dirBytes);
    // The directory comes before the table, because the table stores its offset and CRC. A hole is
    // written as zeros, which loading reads as a free slot.
    uint64_t dirOffset = Allocate(INDEX_DIRECTORY, dirBytes, 0, dirCrc);
    if (dirBytes)
        Hold(dirOffset, dir, dirBytes);
    // A second copy of the directory and the table, in space that stays
    // unused until the next commit is on disk: when the table the header
    // names is damaged, the repair scan still finds this commit whole.
    uint64_t shadowDir = AllocateSpace(dirBytes);
    if (dirBytes)
        Hold(shadowDir, dir, dirBytes);
    MemFree(dir);
    heldDirWrites = held.Count();

    // MFT: the descriptor, then entry 3 naming the MFT's own new extent.
    writeCounter = writeCounter == 0xFFFFFFFFu ? 1 : writeCounter + 1;
    const uint32_t count = m_entryArray.Count();
    const uint32_t bytes = count * ARCHIVE_ENTRY_BYTES;
    uint8_t *mft = static_cast<uint8_t *>(MEMALLOCZ(bytes));
    uint8_t *descriptor = mft + INDEX_DESCRIPTOR * ARCHIVE_ENTRY_BYTES;
    Put32(descriptor, ARCHIVE_MFT_SIGNATURE);
    Put32(descriptor + 4, writeCounter);
    Put32(descriptor + 12, count);
    for (uint32_t i = 1; i < count; ++i)
        SerializeEntry(mft + size_t(i) * ARCHIVE_ENTRY_BYTES, m_entryArray[i]);
    // The table's own entry is outside the CRC, so it can be computed before Allocate gives that
    // entry its offset.
    uint32_t crc = CrcCompute(0, mft, 72);
    crc = CrcCompute(crc, mft + 96, bytes - 96);
    uint64_t offset = Allocate(INDEX_MFT, bytes, 0, crc);
    SerializeEntry(mft + 3 * ARCHIVE_ENTRY_BYTES, m_entryArray[INDEX_MFT]);
    Hold(offset, mft, bytes);

    uint64_t shadowMft = AllocateSpace(bytes);
    // The second table differs in two entries: entry 2 names the second directory and entry 3 its
    // own place. Entry 2 is inside the CRC, so that is computed again. The counter is the same.
    Entry dirEntry = m_entryArray[INDEX_DIRECTORY];
    dirEntry.offset = shadowDir;
    SerializeEntry(mft + 2 * ARCHIVE_ENTRY_BYTES, dirEntry);
    Entry mftEntry = m_entryArray[INDEX_MFT];
    mftEntry.offset = shadowMft;
    mftEntry.crc = CrcCompute(CrcCompute(0, mft, 72), mft + 96, bytes - 96);
    SerializeEntry(mft + 3 * ARCHIVE_ENTRY_BYTES, mftEntry);
    Hold(shadowMft, mft, bytes);
    MemFree(mft);
    if (dirBytes)
        ReleaseExtent(shadowDir, dirBytes);
    ReleaseExtent(shadowMft, bytes);

    // Set in memory only; the header that names the new table is written in ExeArchiveNotify after
    // the tables are flushed.
    mftOffset = offset;
    mftSize = bytes;
    if (markOnDisk) {
        WriteTables();
    } else {
        m_writeState = STATE_MARK_FLUSHING;
        procs.flush(procs.value);
    }
}

void ExeArchive::Hold(uint64_t offset, const uint8_t *bytes, uint32_t count) {
    // A copy, because Commit goes on to turn the same buffer into the second table.
    HeldWrite w{offset, static_cast<uint8_t *>(MEMALLOC(count)), count};
    memcpy(w.data, bytes, count);
    held.Add(w);
}

void ExeArchive::DropHeld() {
    for (uint32_t i = 0; i < held.Count(); ++i)
        MemFree(held[i].data);
    held.Clear();
    heldDirWrites = 0;
}

// Issues the held writes, directories first, and a flush behind them. The flush's completion, met
// in STATE_MFT_WRITTEN, is what allows the header to be written. The state is set before the flush
// is asked for, so a completion finds it in place.
void ExeArchive::WriteTables() {
    for (uint32_t i = 0; i < held.Count(); ++i) {
        if (i == heldDirWrites)
            Hook(2);
        procs.write(procs.value, held[i].offset, held[i].data, held[i].bytes);
    }
    DropHeld();
    m_writeState = STATE_MFT_WRITTEN;
    Hook(3);
    procs.flush(procs.value);
}


// ---------------------------------------------------------------- interface

void ExeArchiveSetCommitHook(ExeArchiveCommitHook hook) {
    s_commitHook = hook;
}

// Tries in order: the table the header names, a scan for the newest table, and with create a new
// empty archive in place of the contents. Returns null when nothing could be loaded or written;
// without create a damaged header is not repaired.
ExeArchive *ExeArchiveOpen(uint64_t fileSize, bool create, const ExeArchiveProcs &procs) {
    ASSERT(procs.readNow);
    ASSERT(procs.readStream);
    ASSERT(!create || (procs.write && procs.writeNow && procs.flush && procs.barrier));
    auto *a = new (MEMALLOC(sizeof(ExeArchive))) ExeArchive;
    a->procs = procs;
    a->fileSize = fileSize;
    a->create = create;

    bool loaded = false;
    bool headerOk = false;
    uint8_t header[ARCHIVE_HEADER_BYTES];
    if (fileSize >= ARCHIVE_HEADER_BYTES && a->ReadNow(0, header, sizeof(header))) {
        uint32_t headerBlockSize = Get32(header + 8);
        headerOk = header[0] == 0x32 + ARCHIVE_PROGRAM_ID && header[1] == 'M' && header[2] == 'V' &&
                   header[3] == 0x1A && Get32(header + 4) >= ARCHIVE_HEADER_BYTES && IsPow2(headerBlockSize) &&
                   headerBlockSize <= MAX_BLOCK_SIZE && Get32(header + 12) == CrcCompute(0, header, 12);
        if (headerOk) {
            memcpy(a->headerHead, header, 16);
            a->m_blockSize = headerBlockSize;
            a->mftOffset = Get64(header + 16);
            a->mftSize = Get32(header + 24);
            a->headerFlags = Get32(header + 28);
            bool repair = (a->headerFlags & ARCHIVE_FLAG_REPAIR) || a->mftOffset > fileSize ||
                          a->mftSize > fileSize - a->mftOffset;
            // Remembered before the flags are cleared: a file left during a change may hold tables
            // of an unfinished commit.
            const bool leftModifying = a->headerFlags & ARCHIVE_FLAG_MODIFYING;
            a->headerFlags &= ~(ARCHIVE_FLAG_MODIFYING | ARCHIVE_FLAG_REPAIR);
            if (a->mftSize && a->LoadCandidate(a->mftOffset, a->mftSize, false)) {
                if (leftModifying && create)
                    a->EraseAbandonedTables();
                loaded = repair ? a->Repair(false) : true;
            } else {
                loaded = a->Repair(true);
            }
        }
    }
    if (!loaded && !headerOk && create && fileSize >= ARCHIVE_NEW_BLOCK_SIZE) {
        // A damaged header: look for the newest file table before giving up
        // the contents, then write a fresh header in front of it.
        a->m_blockSize = ARCHIVE_NEW_BLOCK_SIZE;
        a->headerHead[0] = uint8_t(0x32 + ARCHIVE_PROGRAM_ID);
        a->headerHead[1] = 'M';
        a->headerHead[2] = 'V';
        a->headerHead[3] = 0x1A;
        Put32(a->headerHead + 4, ARCHIVE_HEADER_BYTES);
        Put32(a->headerHead + 8, a->m_blockSize);
        Put32(a->headerHead + 12, CrcCompute(0, a->headerHead, 12));
        a->headerFlags = 0;
        a->create = false;  // commit only after the header is back
        if (a->Repair(true)) {
            uint8_t fresh[ARCHIVE_HEADER_BYTES];
            memcpy(fresh, a->headerHead, 16);
            Put64(fresh + 16, a->mftOffset);
            Put32(fresh + 24, a->mftSize);
            Put32(fresh + 28, ARCHIVE_FLAG_MODIFYING);
            loaded = procs.writeNow(procs.value, 0, fresh, sizeof(fresh));
            if (loaded) {
                a->MarkDirty();
                a->Commit();
            }
        }
        a->create = create;
    }
    if (!loaded && create)
        loaded = a->Create();
    if (!loaded) {
        a->~ExeArchive();
        MemFree(a);
        return nullptr;
    }
    return a;
}

// Neither commits nor waits for a commit in flight; the caller has to see to that first. The
// result is the end of the space in use.
uint64_t ExeArchiveClose(ExeArchive *archive) {
    ASSERT(archive);
    uint64_t end = archive->endOfUsed;
    archive->~ExeArchive();
    MemFree(archive);
    return end;
}

// Returns the index of the stream's entry, or 0 for an unknown file or stream, with size and
// extraBytes then 0.
uint32_t ExeArchiveGetStream(ExeArchive *a, uint32_t fileId, uint32_t streamId, uint32_t *size,
                             uint32_t *extraBytes) {
    ASSERT(a);
    if (size)
        *size = 0;
    if (extraBytes)
        *extraBytes = 0;
    DirNode *node = a->FindNode(fileId);
    if (!node)
        return 0;
    for (uint32_t cur = node->mftIndex; cur; cur = a->m_entryArray[cur].nextStream) {
        const Entry &e = a->m_entryArray[cur];
        if (e.stream == streamId) {
            if (size)
                *size = e.size;
            if (extraBytes)
                *extraBytes = e.extraBytes;
            return cur;
        }
    }
    return 0;
}

uint32_t ExeArchiveFind(ExeArchive *a, uint32_t fileId, uint32_t streamId) {
    return ExeArchiveGetStream(a, fileId, streamId, nullptr, nullptr);
}

// The stored CRC is returned for the caller to compare; nothing is checked here. mftIndex must
// come from a lookup, as 0 or a freed entry fails the assertion.
uint32_t ExeArchiveRead(ExeArchive *a, uint32_t mftIndex, void *buffer) {
    ASSERT(a);
    const Entry &e = a->m_entryArray[mftIndex];
    ASSERT(e.flags & FLAG_ENTRY_USED);
    a->procs.readStream(a->procs.value, e.offset, buffer, e.size);
    return e.crc;
}

uint32_t ExeArchiveWrite(ExeArchive *a, uint32_t fileId, uint32_t streamId, const void *data, uint32_t size,
                         uint32_t extraBytes) {
    ASSERT(data || !size);
    return ExeArchiveWriteWithCrc(a, fileId, streamId, data, size, extraBytes, CrcCompute(0, data, size));
}

// The data goes to new space, never over the old stream, and the index stays the same for a stream
// that exists. crc is taken as given: a wrong one makes a later repair drop the file.
uint32_t ExeArchiveWriteWithCrc(ExeArchive *a, uint32_t fileId, uint32_t streamId, const void *data, uint32_t size,
                                uint32_t extraBytes, uint32_t crc) {
    ASSERT(a);
    ASSERT(fileId != FILE_ID_UNUSED);
    ASSERT(data || !size);
    ASSERT(extraBytes <= size);
    ASSERT(streamId <= 0xFF);
    a->MarkDirty();
    uint32_t first;
    if (DirNode *node = a->FindNode(fileId)) {
        first = node->mftIndex;
    } else {
        first = a->NewEntry();
        a->m_entryArray[first].flags = FLAG_ENTRY_USED | FLAG_FIRST_STREAM;
        a->m_entryArray[first].stream = uint8_t(streamId);
        a->AddId(fileId, first);
    }
    ASSERT(first >= INDEX_FIRST_FILE);
    uint32_t index = 0;
    for (uint32_t cur = first; cur && !index; cur = a->m_entryArray[cur].nextStream)
        if (a->m_entryArray[cur].stream == streamId)
            index = cur;
    // A further stream is linked in right behind the head, so the entry the directory names does
    // not change.
    if (!index) {
        index = a->NewEntry();
        Entry &e = a->m_entryArray[index];
        e.flags = FLAG_ENTRY_USED;
        e.stream = uint8_t(streamId);
        e.nextStream = a->m_entryArray[first].nextStream;
        a->m_entryArray[first].nextStream = index;
    }
    uint64_t offset = a->Allocate(index, size, extraBytes, crc);
    if (size)
        a->procs.write(a->procs.value, offset, data, size);
    a->CommitIfReady();
    return index;
}

// Makes newFileId one more name of the existing file, without copying data. A file newFileId named
// before loses that name and is freed if it was the last. Returns false for an unknown existing
// id.
bool ExeArchiveLink(ExeArchive *a, uint32_t newFileId, uint32_t existingFileId) {
    ASSERT(a);
    ASSERT(newFileId != FILE_ID_UNUSED);
    DirNode *existing = a->FindNode(existingFileId);
    if (!existing)
        return false;
    // Must return here: going on would remove the id that is to be linked to.
    if (newFileId == existingFileId)
        return true;
    a->MarkDirty();
    // Read before any node is removed. If both ids already name one file, the existing id keeps
    // refCount above 0, so the chain is not freed.
    uint32_t target = existing->mftIndex;
    if (DirNode *old = a->FindNode(newFileId)) {
        uint32_t oldIndex = old->mftIndex;
        a->RemoveNode(old);
        if (!a->m_mftArray[oldIndex].refCount)
            a->FreeChain(oldIndex);
    }
    a->AddId(newFileId, target);
    a->CommitIfReady();
    return true;
}

// Removes one id; the streams are freed with the last id that names the file, and their space can
// be reused once the commit that follows is on disk.
bool ExeArchiveDelete(ExeArchive *a, uint32_t fileId) {
    ASSERT(a);
    DirNode *node = a->FindNode(fileId);
    if (!node)
        return false;
    a->MarkDirty();
    uint32_t index = node->mftIndex;
    a->RemoveNode(node);
    if (!a->m_mftArray[index].refCount)
        a->FreeChain(index);
    a->CommitIfReady();
    return true;
}

bool ExeArchiveGetLinkRange(ExeArchive *a, uint32_t fileId, uint32_t *lowest, uint32_t *highest) {
    ASSERT(a);
    ASSERT(lowest);
    ASSERT(highest);
    DirNode *node = a->FindNode(fileId);
    if (!node)
        return false;
    *lowest = 0xFFFFFFFFu;
    *highest = 0;
    for (DirNode *n = a->m_mftArray[node->mftIndex].head; n; n = n->mftNext) {
        *lowest = std::min(*lowest, n->fileId);
        *highest = std::max(*highest, n->fileId);
    }
    return true;
}

// A change made so far is committed at once whichever way the switch goes, unless a commit is in
// flight. With false, later changes gather until the next call.
void ExeArchiveSetAutoCommit(ExeArchive *a, bool autoCommit) {
    ASSERT(a);
    a->autoCommit = autoCommit;
    if (a->m_dirty && a->m_writeState == STATE_READY)
        a->Commit();
}

// Appends to files. A file with several ids is listed once, at its highest id, with one record for
// each stream.
void ExeArchiveListFiles(ExeArchive *a, TArray<ExeArchiveFileRec> *files) {
    ASSERT(a);
    ASSERT(files);
    files->Reserve(files->Count() + a->m_entryArray.Count());
    for (uint32_t b = 0; b < a->buckets.Count(); ++b) {
        for (DirNode *n = a->buckets[b]; n; n = n->hashNext) {
            uint32_t lowest = 0, highest = 0;
            ExeArchiveGetLinkRange(a, n->fileId, &lowest, &highest);
            if (n->fileId != highest)
                continue;
            for (uint32_t cur = n->mftIndex; cur; cur = a->m_entryArray[cur].nextStream) {
                const Entry &e = a->m_entryArray[cur];
                ExeArchiveFileRec rec{};
                rec.offset = e.offset;
                rec.size = e.size + e.extraBytes;
                rec.stream = e.stream;
                rec.lowestFileId = lowest;
                rec.highestFileId = highest;
                files->Add(rec);
            }
        }
    }
}

void ExeArchiveRequestRepair(ExeArchive *a) {
    ASSERT(a);
    ASSERT(a->Writable());
    a->headerFlags |= ARCHIVE_FLAG_REPAIR;
    // During a commit mftOffset may already name tables that are not flushed, so the header is
    // left alone; the flag goes out with the next header written.
    if (a->m_writeState == STATE_READY && !a->failed)
        a->WriteHeaderTail();
}

void ExeArchiveNotify(ExeArchive *a, uint32_t code, uint32_t result) {
    ASSERT(a);
    if (result) {
        // A write, flush or barrier of this file failed: what the next header
        // would name may not be on disk, so no later header may be written.
        a->Fail(code == ARCHIVE_NOTIFY_FLUSH ? "flush" : "write", result);
        a->DropHeld();
        a->m_writeState = STATE_READY;
        return;
    }
    if (a->failed)
        return;
    // The modification bit is on disk now, so the held tables may follow.
    if (code == ARCHIVE_NOTIFY_FLUSH && a->m_writeState == STATE_MARK_FLUSHING) {
        a->markOnDisk = true;
        a->WriteTables();
    } else if (code == ARCHIVE_NOTIFY_FLUSH && a->m_writeState == STATE_MFT_WRITTEN) {
        Hook(4);
        // The tables are on disk, so the header may name them. Its own flush and the barrier then
        // decide when the old space is given up.
        a->WriteHeaderTail();
        a->m_writeState = STATE_HEADER_WRITTEN;
        a->awaitFlush = a->awaitBarrier = true;
        a->procs.flush(a->procs.value);
        a->procs.barrier(a->procs.value);
    } else if (a->m_writeState == STATE_HEADER_WRITTEN &&
               (code == ARCHIVE_NOTIFY_FLUSH || code == ARCHIVE_NOTIFY_BARRIER)) {
        if (code == ARCHIVE_NOTIFY_FLUSH)
            a->awaitFlush = false;
        else
            a->awaitBarrier = false;
        if (a->awaitFlush || a->awaitBarrier)
            return;
        Hook(5);
        // The header on disk no longer needs these extents, so they may be overwritten from now
        // on.
        while (ReleaseNode *node = a->committing.Pop()) {
            a->ReleaseForReal(node->extent);
            a->ReturnSpare(node);
        }
        a->m_writeState = STATE_READY;
        // With more changes waiting the header keeps its modification bit and markOnDisk stays
        // true, so the next commit starts with its tables. Otherwise the bit is cleared, and
        // markOnDisk with it, as the next change has to flush the bit again.
        if (a->m_dirty) {
            if (a->autoCommit)
                a->Commit();
        } else {
            a->headerFlags &= ~ARCHIVE_FLAG_MODIFYING;
            a->markOnDisk = false;
            a->WriteHeaderTail();
            Hook(6);
        }
    }
}

bool ExeArchiveIsDirty(const ExeArchive *a) {
    return a->m_dirty;
}

bool ExeArchiveIsCommitting(const ExeArchive *a) {
    return a->m_writeState != STATE_READY;
}

bool ExeArchiveHasFailed(const ExeArchive *a) {
    return a->failed;
}

uint32_t ExeArchiveGetWriteCounter(const ExeArchive *a) {
    return a->writeCounter;
}

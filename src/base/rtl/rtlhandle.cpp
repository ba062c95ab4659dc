/*
 * Keeps the process-wide pool of handle records and the reference counts of the objects they name.
 * Creating a handle takes a reference and then a record; closing one drops the reference, clears
 * the record, runs the close procedure and returns the record to the pool. Records live in chunks
 * that never move, since a record's address is the handle itself. One lock guards the chunks, free
 * lists and counts, but not the contents of a record in use.
 */
#include "base/rtl/rtlhandle.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/os/osmem.h"
#include "base/os/oslock.h"
#include "base/rtl/rtllist.h"
#include "base/rtl/rtlstr.h"

#include <new>

namespace {

struct HandleChunk {
    HandleRec rec[HANDLE_CHUNK_RECORDS];
    TLink link;
};

struct HandleTable {
    CRITICAL_SECTION lock;
    TList<HandleChunk> chunks{LIST_LINK_OFFSET(HandleChunk, link)};
    // Freed records go to freeLists[selector]; new ones come from the other
    // list until it runs dry, so a closed record is not reused at once.
    HandleRec *freeLists[2] = {};
    // Swaps the roles of the two lists: closing pushes to freeLists[selector], allocation pops
    // from freeLists[selector ^ 1].
    uint32_t selector = 0;
};

uint32_t s_allocCount;
uint32_t s_chunkCount;

// Allocated once and never deleted, so handles closed during static destruction still find the
// table.
HandleTable &Table() {
    static HandleTable *s_table = new HandleTable;
    return *s_table;
}

// The free key makes a later lookup through a stale handle fail its tag check. closeProc is left
// alone because HandleClose still needs it.
void MarkFree(HandleRec *rec) {
    rec->object = nullptr;
    rec->accessKey = HANDLE_KEY_FREE;
}

// The caller holds the table lock. nextFree shares storage with typeName, so the type name is lost
// here.
void Push(HandleRec **list, HandleRec *rec) {
    rec->nextFree = *list;
    *list = rec;
}

HandleRec *Pop(HandleRec **list) {
    HandleRec *rec = *list;
    if (rec)
        *list = rec->nextFree;
    return rec;
}

// On the very first call both lists are empty: selector becomes 1, a chunk is made, records 1 to
// 255 go to list 0 and record 0 is returned. Closed records then collect in list 1 until list 0
// runs dry.
HandleRec *AllocRecord() {
    HandleTable &table = Table();
    CCritSectLock lock(&table.lock);
    HandleRec *rec = Pop(&table.freeLists[table.selector ^ 1]);
    if (!rec) {
        table.selector ^= 1;
        rec = Pop(&table.freeLists[table.selector ^ 1]);
    }
    if (!rec) {
        // With both lists empty, all records of all chunks must be in use; any other count means a
        // record was lost or freed twice.
        ASSERT(s_allocCount == s_chunkCount * HANDLE_CHUNK_RECORDS);
        void *block = MemAlloc(sizeof(HandleChunk), 0, __FILE__, __LINE__);
        auto *chunk = new (block) HandleChunk;
        table.chunks.LinkTail(chunk);
        ++s_chunkCount;
        for (uint32_t i = 1; i < HANDLE_CHUNK_RECORDS; ++i) {
            MarkFree(&chunk->rec[i]);
            Push(&table.freeLists[table.selector ^ 1], &chunk->rec[i]);
        }
        rec = &chunk->rec[0];
    }
    ++s_allocCount;
    // Catches the count wrapping round to zero.
    ASSERT(s_allocCount);
    return rec;
}

void FreeRecord(HandleRec *rec) {
    HandleTable &table = Table();
    CCritSectLock lock(&table.lock);
    Push(&table.freeLists[table.selector], rec);
    // Checked before the decrement, which would otherwise wrap below zero.
    ASSERT(s_allocCount);
    if (--s_allocCount)
        return;
    // The last handle of the process: give every chunk back.
    while (HandleChunk *chunk = table.chunks.Head()) {
        // Destroying the chunk destroys its link too, and the loop relies on that to bring the
        // next chunk to the head.
        chunk->~HandleChunk();
        MemFree(chunk);
    }
    s_chunkCount = 0;
    table.freeLists[0] = nullptr;
    table.freeLists[1] = nullptr;
}

// fetch_sub returns the count before the decrement, so 1 marks the last reference, and just one
// thread can see it. The object's destructor runs without the table lock held.
void Release(CHandleObject *object) {
    int32_t prevCount = object->m_refCount.fetch_sub(1);
    ASSERT(prevCount);
    if (prevCount == 1)
        delete object;
}

}  // namespace

CHandleObject::~CHandleObject() {
    ASSERT(!m_refCount);
}

HandleRec *HandleCreate(CHandleObject *object, const char *typeName, uint32_t accessKey,
                        HandleCloseProc closeProc, HandleDuplicateProc duplicateProc) {
    ASSERT(object);
    object->m_refCount.fetch_add(1);
    HandleRec *rec = AllocRecord();
    rec->typeName = typeName;
    rec->accessKey = accessKey;
    rec->object = object;
    rec->closeProc = closeProc;
    rec->duplicateProc = duplicateProc;
    return rec;
}

CHandleObject *HandleGetObject(HandleRec *rec, uint32_t accessKey) {
    if (!rec)
        return nullptr;
    if (rec->accessKey && rec->accessKey != accessKey) {
        char message[80];
        StrPrintfA(message, sizeof(message), "accessKey (0x%x) != rec->accessKey (0x%x),  recObject (0x%zx)",
                   accessKey, rec->accessKey, reinterpret_cast<size_t>(rec->object));
        ErrAssert(message, __FILE__, __LINE__);
    }
    return rec->object;
}

HandleRec *HandleDuplicate(HandleRec *rec) {
    ASSERTMSG(rec, "handle");
    ASSERT(rec->object);
    // Going through HandleCreate gives the copy its own reference, so either handle can be closed
    // first.
    HandleRec *dup = HandleCreate(rec->object, rec->typeName, rec->accessKey, rec->closeProc, rec->duplicateProc);
    if (rec->duplicateProc)
        rec->duplicateProc(rec, dup);
    return dup;
}

void HandleClose(HandleRec *rec) {
    ASSERTMSG(rec, "handle");
    ASSERT(rec->object);
    Release(rec->object);
    MarkFree(rec);
    // The close procedure sees a null object, and the record is not yet on a free list, so its
    // address cannot be handed out again until the procedure returns.
    if (rec->closeProc)
        rec->closeProc(rec);
    FreeRecord(rec);
}

void HandleCloseSafe(HandleRec *rec) {
    if (rec)
        HandleClose(rec);
}

uint32_t HandleGetAllocCount() {
    CCritSectLock lock(&Table().lock);
    return s_allocCount;
}

uint32_t HandleGetChunkCount() {
    CCritSectLock lock(&Table().lock);
    return s_chunkCount;
}

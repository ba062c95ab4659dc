// The tracked allocator over the C heap, the same on every platform; the
// block size and the thread park come from the platform's side.
#include "base/os/osmem.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/os/osmemplatform.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {
std::atomic<bool> s_outOfMemory{false};
thread_local PropContext *s_propContext = nullptr;
}  // namespace

void MemCheckSize(size_t bytes, const char *file, int line) {
    if (!(bytes < MAX_ALLOC))
        ErrAssert("bytes < MAX_ALLOC", file, line);
}

void *MemAlloc(size_t bytes, uint32_t flags, const char *file, int line) {
    MemCheckSize(bytes, file, line);
    void *block = malloc(bytes ? bytes : 1);
    if (!block)
        MemOutOfMemory(file, line);
    if (flags & MEM_FLAG_ZERO)
        memset(block, 0, bytes);
    return block;
}

void *MemDup(const void *src, size_t bytes, uint32_t flags, const char *file, int line) {
    void *block = MemAlloc(bytes, flags & ~MEM_FLAG_ZERO, file, line);
    if (bytes)
        memcpy(block, src, bytes);
    return block;
}

void MemFree(void *block) {
    free(block);
}

void *MemRealloc(void *block, size_t bytes, uint32_t flags, const char *file, int line) {
    MemCheckSize(bytes, file, line);
    if (!block)
        return MemAlloc(bytes, flags, file, line);
    if (flags & MEM_FLAG_INPLACE) {
        // The C heap cannot grow a block in place; it can only tell whether
        // the block is already big enough.
        return MemPlatformBlockSize(block) >= bytes ? block : nullptr;
    }
    void *grown = realloc(block, bytes ? bytes : 1);
    if (!grown)
        MemOutOfMemory(file, line);
    return grown;
}

size_t MemSize(const void *block) {
    return block ? MemPlatformBlockSize(const_cast<void *>(block)) : 0;
}

void MemOutOfMemory(const char *file, int line) {
    if (s_outOfMemory.exchange(true)) {
        // A second thread never reports. It parks instead of ending itself:
        // unwinding a thread out of an allocation can run code that needs
        // memory, and the first thread ends the process with code 1 anyway.
        MemPlatformParkThread();
    }
    // The release heap keeps no per-block records, so there is nothing to
    // walk into "MemErr.log"; go straight to the assertion.
    ErrAssert("Out of memory", file, line);
}

PropContext *PropContextGet() {
    return s_propContext;
}

void PropContextSet(PropContext *context) {
    s_propContext = context;
}

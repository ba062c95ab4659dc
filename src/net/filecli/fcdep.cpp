// The dependency table: base id -> current file id and the base ids it needs.
#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/os/exe/errdump/ederror.h"
#include "base/os/oslock.h"
#include "base/rtl/rtllog.h"
#include "net/filecli/fcint.h"

namespace {

// Assembles the value byte by byte, low byte first, so p needs no alignment and the host's byte
// order does not matter.
uint32_t ReadU32(const uint8_t *p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// One entry of the table; its dependency list lives in s_depIds.
struct LookupFileDepend {
    uint32_t baseId;
    uint32_t fileId;
    uint32_t depCount;
    uint32_t depIndex;  // first dependency in s_depIds
};

CRITICAL_SECTION s_depLock;
// The initialiser runs for its side effect: it sets up s_depLock during static initialisation,
// with no start call to make.
bool s_depLockInit = [] {
    CritSectInit(&s_depLock);
    return true;
}();
std::unordered_map<uint32_t, uint32_t> s_fileDeps;  // base id -> index in s_entries
std::vector<LookupFileDepend> s_entries;                    // table order
// The dependency lists of all entries, back to back in table order. Entries needing {}, {2} and
// {2, 4} give 2, 2, 4 here, with depIndex 0, 0 and 1.
TArray<uint32_t> s_depIds;

// Callers hold s_depLock and have checked that the base id is new.
void FcDepAdd(uint32_t fileId, uint32_t baseId, uint32_t depCount, const uint8_t *deps) {
    ASSERTMSG(!s_fileDeps.count(baseId), "!s_fileDeps.Find(THashKeyVal<unsigned>(baseId))");
    // depIndex is the count before the loop below appends this entry's ids, so it names the first
    // of them.
    LookupFileDepend e{baseId, fileId, depCount, s_depIds.Count()};
    for (uint32_t d = 0; d < depCount; ++d)
        s_depIds.Add(ReadU32(deps + 4 * d));
    s_fileDeps[baseId] = uint32_t(s_entries.size());
    s_entries.push_back(e);
}

// A cycle would make the resolution expand forever: walk every entry depth
// first and refuse the table when a path comes back to itself.
bool FindCycle(uint32_t *cycleBaseId) {
    std::vector<uint8_t> colour(s_entries.size(), 0);  // 0 new, 1 on the path, 2 done
    struct Frame {
        uint32_t entry;
        uint32_t next;
    };
    std::vector<Frame> stack;
    for (uint32_t start = 0; start < s_entries.size(); ++start) {
        if (colour[start])
            continue;
        colour[start] = 1;
        stack.push_back({start, 0});
        while (!stack.empty()) {
            Frame &f = stack.back();
            const LookupFileDepend &e = s_entries[f.entry];
            if (f.next == e.depCount) {
                colour[f.entry] = 2;
                stack.pop_back();
                continue;
            }
            // Advance f.next before the push below: f points into the stack, and a push may move
            // its elements.
            uint32_t dep = s_depIds[e.depIndex + f.next++];
            // A dependency without an entry leads nowhere, so it cannot close a cycle and does not
            // refuse the table.
            auto it = s_fileDeps.find(dep);
            if (it == s_fileDeps.end())
                continue;
            // Only colour 1 means a cycle. When A needs B and C, and both need D, D is already 2
            // on the second visit and is passed over.
            if (colour[it->second] == 1) {
                *cycleBaseId = dep;
                return true;
            }
            if (!colour[it->second]) {
                colour[it->second] = 1;
                stack.push_back({it->second, 0});
            }
        }
    }
    return false;
}

}  // namespace

// A file the resolution has completed.
struct SortFileDepend {
    uint32_t baseId;
    uint32_t fileId;
};

// Working memory of FcDepResolve, allocated on its first call and kept by the caller. Each call
// clears the contents, so no results carry over.
struct FcDepScratch {
    FcDepScratch() {
        seenIndex.reserve(65536);
    }
    std::vector<std::pair<uint32_t, bool>> stack;  // entry index, expanded
    std::unordered_set<uint32_t> seenIndex;        // base ids of `seen`
    std::vector<SortFileDepend> seen;              // insertion order
    // Base ids whose dependencies are being resolved at the moment; meeting one again before it is
    // finished means a cycle.
    std::unordered_set<uint32_t> expanding;
};

// Appends to the current table, so FcDepFreeAll must come first when replacing one; otherwise base
// ids already held count as duplicates. The data is a zero word, then per entry the file id, the
// base id, the dependency base ids and a zero word. Entries read before an error stay in the
// table, and after a cycle all of them do.
uint32_t FcDepParse(uint32_t bytes, const void *data) {
    CCritSectLock lock(&s_depLock);
    const uint8_t *p = static_cast<const uint8_t *>(data);
    if (bytes < 4)
        return 1;
    if (ReadU32(p))
        return 2;
    // An upper bound that counts every word after the first as a dependency: a 52-byte table
    // reserves 12 even if only 3 are.
    s_depIds.Reserve(s_depIds.Count() + (bytes - 4) / 4);
    uint32_t at = 4;
    while (at < bytes) {
        uint32_t left = bytes - at;
        if (left < 8)
            return 1;
        uint32_t fileId = ReadU32(p + at);
        uint32_t baseId = ReadU32(p + at + 4);
        if (!fileId)
            return 3;
        if (!baseId)
            return 4;
        uint32_t end = at + 8;
        // The bound is tested before each read. With two dependencies end stops at at + 16, giving
        // a count of (16 - 8) / 4 = 2, and the next entry starts at at + 20.
        while (end + 4 <= bytes && ReadU32(p + end))
            end += 4;
        if (end + 4 > bytes)
            return 5;
        // Bit 31 marks saved older versions in the archive: no current id has it.
        if ((fileId | baseId) & 0x80000000u) {
            LogMsgA(2, "FcDep: ids %#x:%#x out of range", fileId, baseId);
            return FC_DEP_ERROR_RANGE;
        }
        if (s_fileDeps.count(baseId)) {
            LogMsgA(2, "FcDep: base id %#x listed twice", baseId);
            return FC_DEP_ERROR_DUPLICATE;
        }
        FcDepAdd(fileId, baseId, (end - at - 8) / 4, p + at + 8);
        at = end + 4;
    }
    s_depIds.ResizeExact(s_depIds.Count(), s_depIds.Count());
    uint32_t cycle = 0;
    // Runs after the last entry is in, because an entry may name dependencies listed further down.
    if (FindCycle(&cycle)) {
        LogMsgA(2, "FcDep: dependency cycle through base id %#x", cycle);
        return FC_DEP_ERROR_CYCLE;
    }
    return 0;
}

void FcDepListAll(TArray<FcPair> *pairs) {
    CCritSectLock lock(&s_depLock);
    for (const LookupFileDepend &e : s_entries)
        pairs->Add({e.fileId, e.baseId});
}

// Replaces pairs with the resolved list, dependencies before what needs them and each base id
// once. Only the base ids of the input are used: file ids come from the table, and unknown base
// ids drop out. An explicit stack replaces recursion, so long chains cannot exhaust the call
// stack.
void FcDepResolve(TArray<FcPair> *pairs, FcDepScratch **scratchPtr, bool withoutDependencies) {
    if (!*scratchPtr)
        *scratchPtr = new FcDepScratch;
    FcDepScratch *s = *scratchPtr;
    s->stack.clear();
    s->seenIndex.clear();
    s->seen.clear();
    s->expanding.clear();
    {
        CCritSectLock lock(&s_depLock);
        // Pushed from the back so that the first pair is popped first. Without dependencies,
        // entries go in as already expanded and are listed directly.
        for (uint32_t i = pairs->Count(); i-- > 0;) {
            auto it = s_fileDeps.find((*pairs)[i].baseId);
            if (it != s_fileDeps.end())
                s->stack.push_back({it->second, withoutDependencies});
        }
        while (!s->stack.empty()) {
            auto [index, expanded] = s->stack.back();
            s->stack.pop_back();
            const LookupFileDepend &e = s_entries[index];
            if (!expanded && e.depCount && !s->seenIndex.count(e.baseId)) {
                if (!s->expanding.insert(e.baseId).second) {
                    // Tables with a cycle are refused at parse; never loop on one.
                    LOG_THROTTLED_A(2, "FcDep cycle (%#x:%#x)", e.fileId, e.baseId);
                    continue;
                }
                // The entry goes back beneath its dependencies and is listed once they are done.
                // They are popped in reverse: for X needing A then B, the order is B, A, X.
                s->stack.push_back({index, true});
                for (uint32_t d = 0; d < e.depCount; ++d) {
                    uint32_t depBase = s_depIds[e.depIndex + d];
                    auto it = s_fileDeps.find(depBase);
                    if (it == s_fileDeps.end()) {
                        LOG_THROTTLED_A(2, "FcDep (%#x, %#x:%#x)", depBase, e.fileId, e.baseId);
                        continue;
                    }
                    s->stack.push_back({it->second, false});
                }
                continue;
            }
            // Reached by expanded entries, those without dependencies and those already listed;
            // the insert below keeps a repeat out.
            s->expanding.erase(e.baseId);
            if (s->seenIndex.insert(e.baseId).second)
                s->seen.push_back({e.baseId, e.fileId});
        }
    }
    pairs->Clear();
    for (const SortFileDepend &d : s->seen)
        pairs->Add({d.fileId, d.baseId});
}

void FcDepFreeScratch(FcDepScratch *scratch) {
    delete scratch;
}

// Reads the same layout as FcDepParse but works on the caller's array alone, so it takes no lock.
// Dependencies are skipped, and duplicates, cycles and bit 31 are not checked. Pairs added before
// an error remain in the array.
uint32_t FcDepParsePairs(uint32_t bytes, const void *data, TArray<FcPair> *pairs) {
    const uint8_t *p = static_cast<const uint8_t *>(data);
    if (bytes < 4)
        return 255;
    if (ReadU32(p))
        return 254;
    uint32_t at = 4;
    while (at < bytes) {
        if (bytes - at < 8)
            return 255;
        uint32_t fileId = ReadU32(p + at);
        uint32_t baseId = ReadU32(p + at + 4);
        if (!fileId)
            return 253;
        if (!baseId)
            return 252;
        uint32_t end = at + 8;
        while (end + 4 <= bytes && ReadU32(p + end))
            end += 4;
        if (end + 4 > bytes)
            return 251;
        pairs->Add({fileId, baseId});
        at = end + 4;
    }
    return 0;
}

// On an error the array is left unsorted and without the end pair. The sort covers whatever the
// array held before the call too.
uint32_t FcDepLoadSorted(uint32_t bytes, const void *data, TArray<FcPair> *pairs) {
    uint32_t error = FcDepParsePairs(bytes, data, pairs);
    if (error) {
        LogMsgA(2, "FcDep2 %u", error);
        return error;
    }
    std::stable_sort(pairs->Ptr(), pairs->Term(),
                     [](const FcPair &a, const FcPair &b) { return a.baseId < b.baseId; });
    // Added after the sort; no base id is greater, so it marks the end of the order.
    pairs->Add({0xFFFFFFFFu, 0xFFFFFFFFu});
    return 0;
}

void FcDepFreeAll() {
    CCritSectLock lock(&s_depLock);
    s_fileDeps.clear();
    s_entries.clear();
    s_entries.shrink_to_fit();
    s_depIds.Free();
}

uint32_t FcDepCount() {
    CCritSectLock lock(&s_depLock);
    return uint32_t(s_entries.size());
}

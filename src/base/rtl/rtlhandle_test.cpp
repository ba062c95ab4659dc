/*
 * Checks the handle table through its public calls: tag matching, sharing of one object by several
 * handles, chunk growth and release, and the destructor's reference check. Counters raised by a
 * small test object and by the two callbacks show when objects die and procedures run. Expected
 * assertion failures run as death tests, in a child process, so they leave the counters here
 * untouched.
 */
#include "base/rtl/rtlhandle.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

int s_alive;
int s_closed;
int s_duplicated;

// Counts live instances, so a leak or an early delete shows up in s_alive.
struct Thing : CHandleObject {
    Thing() { ++s_alive; }
    ~Thing() override { --s_alive; }
};

// By the time this runs HandleClose has already dropped the reference and cleared the record.
void OnClose(HandleRec *rec) {
    EXPECT_EQ(rec->object, nullptr);
    ++s_closed;
}

void OnDuplicate(HandleRec *oldRec, HandleRec *newRec) {
    EXPECT_EQ(oldRec->object, newRec->object);
    ++s_duplicated;
}

constexpr uint32_t kFile = HandleKey("file");

}  // namespace

TEST(Handle, KeysAndTagRules) {
    EXPECT_EQ(kFile, 0x66696C65u);
    EXPECT_EQ(HandleKey("cmd"), 0x00636D64u);
    // A trailing space is part of the tag and fills the low byte with 0x20.
    EXPECT_EQ(HandleKey("mdl "), 0x6D646C20u);
    auto *file = new Thing;
    auto *profile = new Thing;
    HandleRec *hFile = HandleCreate(file, "HFile", kFile, nullptr, nullptr);
    HandleRec *hProfile = HandleCreate(profile, "HProfile", 0, nullptr, nullptr);
    EXPECT_EQ(HandleGetObject(hFile, kFile), file);
    // A record with tag 0 accepts any lookup.
    EXPECT_EQ(HandleGetObject(hProfile, 0), profile);
    EXPECT_EQ(HandleGetObject(hProfile, HandleKey("grtx")), profile);
    EXPECT_EQ(HandleGetObject(nullptr, kFile), nullptr);
    // A lookup with another tag, or with tag 0, against a tagged record fails.
    EXPECT_DEATH(HandleGetObject(hFile, HandleKey("grtx")),
                 "accessKey \\(0x67727478\\) != rec->accessKey \\(0x66696c65\\)");
    // Zero is a wildcard only in the record, not in the lookup.
    EXPECT_DEATH(HandleGetObject(hFile, 0), "accessKey \\(0x0\\) != rec->accessKey \\(0x66696c65\\)");
    HandleClose(hFile);
    HandleClose(hProfile);
    EXPECT_EQ(s_alive, 0);
}

TEST(Handle, DuplicatesShareTheObject) {
    s_closed = s_duplicated = 0;
    HandleRec *first = HandleCreate(new Thing, "HThing", kFile, OnClose, OnDuplicate);
    HandleRec *second = HandleDuplicate(first);
    EXPECT_EQ(s_duplicated, 1);
    EXPECT_NE(first, second);
    HandleClose(first);
    EXPECT_EQ(s_alive, 1);
    // The duplicate raised the count to 2, and closing the first handle brought it back to 1.
    EXPECT_EQ(HandleGetObjectT<Thing>(second, kFile)->m_refCount, 1);
    HandleClose(second);
    EXPECT_EQ(s_alive, 0);
    // The close procedure runs once per handle, although the object died only once.
    EXPECT_EQ(s_closed, 2);
    HandleCloseSafe(nullptr);
}

// With 256 records to a chunk, the 257th handle needs a second chunk when the table starts empty.
TEST(Handle, ChunksGrowAndShrinkAndRecordsAreNotReusedAtOnce) {
    // Other code in the process may hold handles; the shrink is only seen
    // when none are open.
    const bool empty = HandleGetAllocCount() == 0;
    const uint32_t chunks = HandleGetChunkCount();
    std::vector<HandleRec *> handles;
    for (int i = 0; i < 257; ++i)
        handles.push_back(HandleCreate(new Thing, "HThing", kFile, nullptr, nullptr));
    EXPECT_GE(HandleGetChunkCount(), chunks + 1);
    if (empty) {
        EXPECT_EQ(HandleGetChunkCount(), 2u);
    }
    HandleRec *closed = handles[10];
    HandleClose(closed);
    // Starting from an empty table, the second chunk's 255 spare records sit in one list while the
    // closed record went to the other, so the new handle comes from the spares.
    HandleRec *fresh = HandleCreate(new Thing, "HThing", kFile, nullptr, nullptr);
    EXPECT_NE(fresh, closed);
    // The stale record reads as free.
    EXPECT_EQ(closed->object, nullptr);
    EXPECT_EQ(closed->accessKey, HANDLE_KEY_FREE);
    // Takes the closed handle's place, so the loop below does not close that record twice.
    handles[10] = fresh;
    for (HandleRec *h : handles)
        HandleClose(h);
    if (empty) {
        EXPECT_EQ(HandleGetAllocCount(), 0u);
        EXPECT_EQ(HandleGetChunkCount(), 0u);
    }
    EXPECT_EQ(s_alive, 0);
}

// The count is raised by hand with no handle behind it, so leaving the scope trips the
// destructor's assertion.
TEST(HandleDeath, ObjectDestroyedWithReferences) {
    EXPECT_DEATH(
        {
            Thing thing;
            thing.m_refCount = 1;
        },
        "!m_refCount");
}

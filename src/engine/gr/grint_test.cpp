/*
 * Exercises the life of an id on a test device: numbering and reuse, late assignment, the frees
 * queued per device, and the asserts on misuse. Objects are destroyed mostly by adding one
 * reference and releasing it.
 */
#include "engine/gr/grint.h"

#include "engine/gr/grdev.h"
#include "engine/gr/grid.h"
#include "engine/gr/testsupport/grtestdev.h"

#include <gtest/gtest.h>

namespace {

class TestObject : public GrIdObject {
public:
    TestObject() : GrIdObject(DDI_ID_GEOSET) {}
};

using GrIdTest = GrDeviceTest;

TEST_F(GrIdTest, IdsStartAtOneAndAreReusedLastInFirstOut) {
    EXPECT_EQ(GrIdObjectPeek(DDI_ID_GEOSET, 0), nullptr);
    auto *a = new TestObject;
    auto *b = new TestObject;
    uint32_t idA = a->m_id, idB = b->m_id;
    EXPECT_GE(idA, 1u);
    EXPECT_EQ(GrIdObjectFromId(DDI_ID_GEOSET, idB), b);
    // A new object has count 0, so this pair goes 0, 1, 0 and the release deletes it.
    GrIdObjectAddRef(a);
    GrIdObjectRelease(a);
    GrIdObjectAddRef(b);
    GrIdObjectRelease(b);
    EXPECT_EQ(GrIdObjectPeek(DDI_ID_GEOSET, idA), nullptr);
    auto *c = new TestObject;
    EXPECT_EQ(c->m_id, idB);  // most recently freed first
    GrIdObjectAddRef(c);
    GrIdObjectRelease(c);
}

TEST_F(GrIdTest, LateAssignmentAndEarlyRelease) {
    auto *obj = new GrIdObject;
    EXPECT_EQ(obj->m_id, DDI_INVALID_ID);
    EXPECT_EQ(obj->m_type, DDI_IDS);
    GrIdObjectAssignId(obj, DDI_ID_FRUSTUM);
    EXPECT_EQ(obj->m_type, DDI_ID_FRUSTUM);
    EXPECT_EQ(GrIdObjectFromId(DDI_ID_FRUSTUM, obj->m_id), obj);
    GrIdObjectReleaseId(obj);
    EXPECT_EQ(obj->m_id, DDI_INVALID_ID);
    EXPECT_EQ(obj->m_type, DDI_IDS);
    // The id is already gone, so the destructor skips its release; no reference was ever added, so
    // a plain delete fits.
    delete obj;
}

TEST_F(GrIdTest, ReleaseQueuesFreeOnlyOnDevicesThatCreatedTheObject) {
    HGrDevice second = GrDeviceCreate(GR_INTERFACE_D3D9, 0, nullptr);
    ASSERT_NE(second, nullptr);
    uint32_t first = GrDeviceGetId(m_device), other = GrDeviceGetId(second);
    auto *known = new TestObject;
    auto *unknown = new TestObject;
    // One object is recorded as created on both devices and the other on neither, so only the
    // first may cause frees.
    DdiRecCreateObject(first, DDI_ID_GEOSET, known->m_id);
    DdiRecCreateObject(other, DDI_ID_GEOSET, known->m_id);
    uint32_t knownId = known->m_id;
    GrIdObjectAddRef(unknown);
    GrIdObjectRelease(unknown);
    EXPECT_EQ(GrDeviceGetQueueBytes(m_device, 0), 0u);
    GrIdObjectAddRef(known);
    GrIdObjectRelease(known);
    EXPECT_EQ(GrDeviceGetQueueBytes(m_device, 0), DdiCmdSize(DDI_CMD_FREE));
    EXPECT_EQ(GrDeviceGetQueueBytes(second, 0), DdiCmdSize(DDI_CMD_FREE));
    // Emptied so that the two entries counted below come from the flushes alone.
    DdiRecClearLog();
    EXPECT_TRUE(GrDeviceFlushQueues(m_device));
    EXPECT_TRUE(GrDeviceFlushQueues(second));
    const auto &log = DdiRecGetLog();
    ASSERT_EQ(log.size(), 2u);
    for (const DdiRecRequest &req : log) {
        EXPECT_EQ(req.type, DDI_CMD_FREE);
        EXPECT_EQ(req.Word(8), DDI_ID_GEOSET);
        EXPECT_EQ(req.Word(12), knownId);
    }
    // Log order follows the order of the two flushes above.
    EXPECT_EQ(log[0].device, first);
    EXPECT_EQ(log[1].device, other);
    EXPECT_FALSE(GrIdIsHeld(first, DDI_ID_GEOSET, knownId));
    GrDeviceDestroy(second);
}

TEST_F(GrIdTest, MisuseIsFatal) {
    // Id 0 peeks as null, so the assert on ptr fires.
    EXPECT_DEATH(GrIdObjectFromId(DDI_ID_MODEL, 0), "ptr");
    // An id past the end asserts inside GrIdObjectPeek, before any null comes back.
    EXPECT_DEATH(GrIdObjectFromId(DDI_ID_DEVICE, GrDeviceGetId(m_device) + 100000), "index < m_refArray.Count");
    // The key fits, so the handle resolves; it is the object's type that fails.
    EXPECT_DEATH(GrIdObjectFromHandle(HandleToRec(m_device), HANDLE_KEY_GRDEVICE, DDI_ID_MODEL),
                 "ptr->m_type == type");
}

}  // namespace

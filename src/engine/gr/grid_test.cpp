/*
 * Checks the id managers, the per-device record of held ids and used textures, and the material
 * constant registry. The manager test runs on a local IdMgr. The device tests run on the
 * GrDeviceTest fixture: they mark or notify ids, flush the queues, and read the requests that
 * reached the recording driver's log. Requests show up there only after a flush.
 */
#include "engine/gr/grid.h"

#include "engine/gr/grddirec.h"
#include "engine/gr/grint.h"
#include "engine/gr/testsupport/grtestdev.h"

#include <gtest/gtest.h>

namespace {

class Obj : public GrIdObject {};

// Ids 2 and 3 are released in that order, so the next two objects get 3 and then 2. Id 0 answers
// null, while an id past the array or an emptied entry asserts.
TEST(IdMgrTest, IdsAreReusedMostRecentlyReleasedFirst) {
    IdMgr mgr;
    Obj a, b, c, d, e;
    EXPECT_EQ(IdMgrNew(&mgr, &a), 1u);
    EXPECT_EQ(IdMgrNew(&mgr, &b), 2u);
    EXPECT_EQ(IdMgrNew(&mgr, &c), 3u);
    IdMgrRemove(&mgr, 2);
    IdMgrRemove(&mgr, 3);
    EXPECT_FALSE(IdMgrIsValid(&mgr, 3));
    EXPECT_EQ(IdMgrNew(&mgr, &d), 3u);
    EXPECT_EQ(IdMgrNew(&mgr, &e), 2u);
    EXPECT_EQ(IdMgrGet(&mgr, 0), nullptr);
    EXPECT_EQ(IdMgrGet(&mgr, 2), &e);
    EXPECT_DEATH(IdMgrGet(&mgr, 9), "index < m_refArray.Count");
    IdMgrRemove(&mgr, 1);
    EXPECT_DEATH(IdMgrGet(&mgr, 1), "m_refArray\\[index\\]");
    EXPECT_DEATH(IdMgrRemove(&mgr, 1), "m_refArray\\[index\\]");
}

using GrIdHoldTest = GrDeviceTest;

TEST_F(GrIdHoldTest, TexturesUsedReachTheDriverOncePerFlush) {
    uint32_t dev = GrDeviceGetId(m_device);
    const uint32_t ids[3] = {1, 5, 34};
    // Mask 0b101 picks entries 0 and 2, ids 1 and 34.
    GrIdMarkTexturesUsed(dev, 3, ids, 0b101, 0.0f);
    EXPECT_EQ(GrIdGetTexturesUsedCount(dev), 2u);
    std::vector<uint32_t> many(40);
    for (uint32_t i = 0; i < 40; ++i)
        many[i] = i == 7 ? DDI_INVALID_ID : 100 + i;
    // With 40 ids the zero mask is ignored; the DDI_INVALID_ID entry is skipped, so 39 are added.
    GrIdMarkTexturesUsed(dev, 40, many.data(), 0, 0.0f);
    EXPECT_EQ(GrIdGetTexturesUsedCount(dev), 2u + 39u);
    EXPECT_TRUE(GrDeviceFlushQueues(nullptr));
    ASSERT_EQ(DdiRecGetLog().size(), 1u);
    const DdiRecRequest &req = DdiRecGetLog()[0];
    EXPECT_EQ(req.type, DDI_CMD_TEXTURE_CREATE);
    // The highest id 139 lies in word 139 / 32 = 4, so five words are sent.
    EXPECT_EQ(req.Word(8), 5u);  // words up to id 139
    EXPECT_EQ(req.Word(12), (1u << 1));
    EXPECT_EQ(req.Word(16), (1u << 2));  // id 34; id 5 was masked out
    EXPECT_EQ(GrIdGetTexturesUsedCount(dev), 0u);
    DdiRecClearLog();
    GrDeviceFlushQueues(nullptr);
    EXPECT_TRUE(DdiRecGetLog().empty());
    EXPECT_DEATH(GrIdMarkTexturesUsed(dev, 1, ids, 1, -1.0f), "depth >= 0");
}

TEST_F(GrIdHoldTest, TextureUpdatesGoOnlyToHoldingDevices) {
    uint32_t dev = GrDeviceGetId(m_device);
    const uint32_t rect[4] = {1, 2, 3, 4};
    GrIdNotifyTextureUpdate(9, rect);
    EXPECT_EQ(GrDeviceGetQueueBytes(nullptr, 1), 0u);
    DdiRecCreateObject(dev, DDI_ID_TEXTURE, 9);
    GrIdNotifyTextureUpdate(9, rect);
    GrDeviceFlushQueues(nullptr);
    ASSERT_EQ(DdiRecGetLog().size(), 1u);
    EXPECT_EQ(DdiRecGetLog()[0].type, DDI_CMD_TEXTURE_UPDATE);
    EXPECT_EQ(DdiRecGetLog()[0].Word(8), 9u);
    EXPECT_EQ(DdiRecGetLog()[0].Word(24), 4u);
    EXPECT_TRUE(GrIdIsHeld(dev, DDI_ID_TEXTURE, 9));  // an update keeps the holding
}

TEST(GrMatConstTest, NamesKeepTheirIndexAndSmallestCount) {
    // Registering without a count means one register, so the later 4 loses.
    uint32_t index = GrMatConstRegister("fogColor");
    EXPECT_EQ(GrMatConstRegisterCount("fogColor", 4), index);
    EXPECT_EQ(GrMatConstGetRegisterCount(index), 1u);
    EXPECT_STREQ(DdiMatConstGetName(index), "fogColor");
    uint32_t other = GrMatConstRegisterCount("FogColor", 2);  // case counts
    EXPECT_NE(other, index);
    EXPECT_STREQ(DdiMatConstGetName(0xFFFFFF), "");
}

}  // namespace

#include "engine/model/testsupport/mdlimptest.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

using MdlImpSheetTest = MdlImpTest;

TEST_F(MdlImpSheetTest, CellSizeFollowsTheCylinder) {
    struct Case {
        float radius, top, bottom;
        uint32_t width, height;
    };
    const Case cases[] = {
        {100, 20, 0, 64, 32},  // wide and flat: half height
        {10, 60, 0, 32, 32},   // small
        {46, 200, 0, 32, 64},  // tall and thin: half width
        {45, 90, 0, 32, 32},   // both limits included in small
        {46, 90, 0, 64, 64},
        {30, -80, 20, 64, 64},  // the height is |top - bottom|
    };
    for (const Case &c : cases) {
        uint32_t w = 0, h = 0;
        ImpostorCellSize(c.radius, c.top, c.bottom, &w, &h);
        EXPECT_EQ(w, c.width) << c.radius << " " << c.top;
        EXPECT_EQ(h, c.height) << c.radius << " " << c.top;
    }
    ImpostorsInitialize();
    HModel wide = Create(Write(1, 100, 20), 0, 0);
    EXPECT_EQ(SetOf(wide)->targets[5].width, 64u);
    EXPECT_EQ(SetOf(wide)->targets[5].height, 32u);
    HandleClose(HandleToRec(wide));
}

TEST_F(MdlImpSheetTest, WithoutRenderToTextureNothingIsAvailable) {
    SetCaps(0);
    ImpostorsInitialize();
    EXPECT_FALSE(ImpostorsAvailable());
    uint32_t room = 9, full = 9;
    ImpostorGetSheetCounts(&room, &full);
    EXPECT_EQ(room + full, 0u);
    // The instance still gets its record; it is simply never shown.
    HModel h = Create(Write(1), 0, 0);
    EXPECT_NE(Of(h)->m_impostor, 0u);
    EXPECT_TRUE(Of(h)->m_flags & MODEL_FLAG_IMPOSTOR);
    HandleClose(HandleToRec(h));
}

TEST_F(MdlImpSheetTest, StartUpAndReleaseOfTheSheets) {
    ImpostorsInitialize();
    EXPECT_TRUE(ImpostorsAvailable());
    uint32_t room = 0, full = 0;
    ImpostorGetSheetCounts(&room, &full);
    EXPECT_EQ(room, 14u);
    EXPECT_EQ(full, 0u);
    EXPECT_NE(ImpostorDummyMaterial(), nullptr);
    HModel h = Create(Write(1), 0, 0);
    ASSERT_TRUE(ImpostorCellAcquire(ImpostorGet(Of(h)->m_impostor)->targetId, 3));
    EXPECT_EQ(ImpostorGetCounter(IMP_COUNTER_TARGETS), 1u);
    EXPECT_EQ(ImpostorGetCounter(IMP_COUNTER_32X32), 1u);
    ImpostorsRelease();
    EXPECT_FALSE(ImpostorsAvailable());
    EXPECT_EQ(ImpostorGetCounter(IMP_COUNTER_TARGETS), 0u);
    EXPECT_EQ(SetOf(h)->targets[3].status, IMP_STATUS_NOT_AVAILABLE);
    EXPECT_EQ(SetOf(h)->targets[3].renderTarget, nullptr);
    EXPECT_EQ(ImpostorGet(Of(h)->m_impostor)->quad, nullptr);
    ImpostorGetSheetCounts(&room, &full);
    EXPECT_EQ(room + full, 0u);
    EXPECT_EQ(ImpostorDummyMaterial(), nullptr);
    HandleClose(HandleToRec(h));
}

TEST_F(MdlImpSheetTest, SameOctantSharesASetAndTheLastReleaseReturnsItsCells) {
    ImpostorsInitialize();
    const std::u16string path = Write(1);
    const float f1[3] = {0.1f, 1, 0}, f2[3] = {0.6f, 0.7f, 0};  // both in octant 2
    HModel a = Create(path, 100, 200, 5);
    HModel b = Create(path, -300, 50, 7);
    ModelSetPosition(a, Of(a)->m_position, f1);
    ModelSetPosition(b, Of(b)->m_position, f2);
    const uint32_t id = ImpostorGet(Of(a)->m_impostor)->targetId;
    ASSERT_EQ(ImpostorGet(Of(b)->m_impostor)->targetId, id);
    ImpostorTargetSet *set = ImpostorSetGet(id);
    EXPECT_EQ(set->count, 2u);
    EXPECT_EQ(set->position[0], 100.0f);
    EXPECT_EQ(set->position[1], 200.0f);
    EXPECT_EQ(set->position[2], 5.0f);

    ASSERT_TRUE(ImpostorCellAcquire(id, 0));
    ASSERT_TRUE(ImpostorCellAcquire(id, 6));
    EXPECT_EQ(ImpostorGetCounter(IMP_COUNTER_TARGETS), 2u);
    HandleClose(HandleToRec(a));
    EXPECT_EQ(ImpostorGetCounter(IMP_COUNTER_TARGETS), 2u);
    HandleClose(HandleToRec(b));
    EXPECT_EQ(ImpostorGetCounter(IMP_COUNTER_TARGETS), 0u);
    EXPECT_EQ(set->count, 0u);

    HModel c = Create(path, 9, 8, 7);
    ImpostorTargetSet *fresh = SetOf(c);
    EXPECT_EQ(fresh->count, 1u);
    EXPECT_EQ(fresh->position[0], 9.0f);
    for (const ImpostorTarget &t : fresh->targets)
        EXPECT_EQ(t.status, IMP_STATUS_NOT_AVAILABLE);
    HandleClose(HandleToRec(c));
}

// 14 sheets of 256 x 256 hold 896 small cells. With every one taken, the
// service takes back cells nobody asked for in the last frame and gives them
// to the angles that were asked for.
TEST_F(MdlImpSheetTest, FullSheetsGiveUnrequestedCellsToRequestedAngles) {
    ImpostorsInitialize();
    std::vector<HModel> models;
    std::vector<uint32_t> sets;
    // Sets differ by file, forward octant and flag: 7 files x 8 octants x 2.
    for (uint32_t file = 0; file < 7; ++file) {
        const std::u16string path = Write(10 + file);
        for (uint32_t octant = 0; octant < 8; ++octant) {
            for (uint32_t flag : {0u, MODEL_CREATE_IMPOSTOR_FLAG}) {
                HModel h = Create(path, 0, 0, 0, flag);
                const float f[3] = {IMP_ANGLE_TABLE[octant][0], IMP_ANGLE_TABLE[octant][1], 0};
                ModelSetPosition(h, Of(h)->m_position, f);
                models.push_back(h);
                sets.push_back(ImpostorGet(Of(h)->m_impostor)->targetId);
            }
        }
    }
    ASSERT_EQ(std::set<uint32_t>(sets.begin(), sets.end()).size(), 112u);
    for (uint32_t id : sets)
        for (uint32_t a = 0; a < MODEL_IMPOSTOR_ANGLES; ++a)
            ASSERT_TRUE(ImpostorCellAcquire(id, a));
    EXPECT_EQ(ImpostorGetCounter(IMP_COUNTER_TARGETS), 896u);
    EXPECT_FALSE(ImpostorHasRoom(32, 32));

    // One more configuration, asked for in the last frame with no cell.
    HModel extra = Create(Write(30), 0, 0);
    const uint32_t wanted = ImpostorGet(Of(extra)->m_impostor)->targetId;
    const uint32_t clock = ModelGetClock() + 60000;
    auto ask = [&](uint32_t id, uint32_t angle) {
        ImpostorTarget &t = ImpostorSetGet(id)->targets[angle];
        t.requestStamp = clock;
        t.requestCount = 1;
    };
    for (uint32_t a = 0; a < MODEL_IMPOSTOR_ANGLES; ++a)
        ask(wanted, a);
    // Asked for too, and holding cells: these keep them.
    for (size_t i = 0; i < sets.size(); i += 2)
        ask(sets[i], 1);
    // A stale stamp counts as not asked for.
    ImpostorSetGet(sets[1])->targets[1].requestStamp = clock - 1;
    ImpostorSetGet(sets[1])->targets[1].requestCount = 5;

    ImpostorService(clock);
    // The unrequested cells beyond the held count go back; the requested
    // ones stay. The new configuration finds room at its next display.
    EXPECT_EQ(ImpostorGetCounter(IMP_COUNTER_TARGETS), 888u);
    EXPECT_TRUE(ImpostorHasRoom(32, 32));
    EXPECT_EQ(ImpostorGetCaptureCount(), 0u);
    uint32_t lost = 0;
    for (size_t i = 0; i < sets.size(); ++i) {
        for (uint32_t a = 0; a < MODEL_IMPOSTOR_ANGLES; ++a) {
            const bool asked = a == 1 && i % 2 == 0;
            const bool held = ImpostorSetGet(sets[i])->targets[a].status == IMP_STATUS_HELD;
            if (asked) {
                EXPECT_TRUE(held) << i;
            }
            lost += held ? 0 : 1;
        }
    }
    EXPECT_EQ(lost, 8u);
    for (uint32_t a = 0; a < MODEL_IMPOSTOR_ANGLES; ++a)
        EXPECT_TRUE(ImpostorCellAcquire(wanted, a)) << a;

    for (HModel h : models)
        HandleClose(HandleToRec(h));
    HandleClose(HandleToRec(extra));
    EXPECT_EQ(ImpostorGetCounter(IMP_COUNTER_TARGETS), 0u);
}

TEST_F(MdlImpSheetTest, ServiceRepacksOnlyWhenNoSmallCellIsFree) {
    ImpostorSheetsCreate(1, 64, 64);
    const std::u16string path = Write(1);
    HModel h = Create(path, 0, 0);
    const uint32_t id = ImpostorGet(Of(h)->m_impostor)->targetId;
    for (uint32_t a = 0; a < 3; ++a)
        ASSERT_TRUE(ImpostorCellAcquire(id, a));
    // A free small cell: nothing is taken back, whatever was asked for.
    uint32_t clock = ModelGetClock() + 60000;
    ImpostorService(clock);
    EXPECT_EQ(ImpostorGetCounter(IMP_COUNTER_TARGETS), 3u);
    ASSERT_TRUE(ImpostorCellAcquire(id, 3));
    EXPECT_FALSE(ImpostorCellAcquire(id, 4));
    // Within half a second of the last service nothing runs either.
    ImpostorService(clock + 50000);
    EXPECT_EQ(ImpostorGetCounter(IMP_COUNTER_TARGETS), 4u);
    // Five angles asked for, four cells: the lowest asked for gives its
    // cell to a higher one, the unasked one goes first.
    clock += 50001;
    const uint32_t asks[MODEL_IMPOSTOR_ANGLES] = {3, 2, 1, 0, 5, 4, 0, 0};
    for (uint32_t a = 0; a < MODEL_IMPOSTOR_ANGLES; ++a) {
        ImpostorSetGet(id)->targets[a].requestStamp = clock;
        ImpostorSetGet(id)->targets[a].requestCount = asks[a];
    }
    ImpostorService(clock);
    const ImpostorTargetSet *set = ImpostorSetGet(id);
    for (uint32_t a = 0; a < MODEL_IMPOSTOR_ANGLES; ++a)
        EXPECT_EQ(set->targets[a].status, (a == 0 || a == 1 || a == 4 || a == 5) ? IMP_STATUS_HELD : 0u) << a;
    EXPECT_NE(set->targets[4].mtl, nullptr);
    EXPECT_NE(set->targets[5].mtl, nullptr);
    EXPECT_EQ(ImpostorGetCaptureCount(), 2u);
    EXPECT_EQ(ImpostorGetCounter(IMP_COUNTER_TARGETS), 4u);
    HandleClose(HandleToRec(h));
}

}  // namespace

namespace {

// A reset of the device may have lost the sheets' contents: every held cell
// is drawn again, and only those.
TEST_F(MdlImpSheetTest, DeviceResetRecapturesEveryHeldCell) {
    ImpostorsInitialize();
    HModel a = Create(Write(1), 0, 0);
    HModel b = Create(Write(2, 100, 20), 0, 0);
    const uint32_t ia = ImpostorGet(Of(a)->m_impostor)->targetId, ib = ImpostorGet(Of(b)->m_impostor)->targetId;
    for (auto [id, angle] : {std::pair{ia, 0u}, {ia, 7u}, {ib, 3u}}) {
        ASSERT_TRUE(ImpostorCellAcquire(id, angle));
        ImpostorCapture(id, angle);
    }
    const uint32_t clock = ModelGetClock();
    ImpostorService(clock);
    const uint32_t before = ImpostorGetCaptureCount();
    ImpostorService(clock);
    EXPECT_EQ(ImpostorGetCaptureCount(), before);  // same frame count: nothing

    GrDeviceReset(m_device);
    ImpostorService(clock);
    EXPECT_EQ(ImpostorGetCaptureCount(), before + 3);
    EXPECT_NE(ImpostorSetGet(ia)->targets[0].mtl, nullptr);
    EXPECT_NE(ImpostorSetGet(ia)->targets[7].mtl, nullptr);
    EXPECT_NE(ImpostorSetGet(ib)->targets[3].mtl, nullptr);
    EXPECT_EQ(ImpostorSetGet(ia)->targets[1].mtl, nullptr);
    EXPECT_EQ(ImpostorGetCounter(IMP_COUNTER_TARGETS), 3u);

    // A device that lost render to texture drops everything.
    SetCaps(0);
    GrDeviceReset(m_device);
    ImpostorService(clock);
    EXPECT_FALSE(ImpostorsAvailable());
    EXPECT_EQ(ImpostorGetCounter(IMP_COUNTER_TARGETS), 0u);
    EXPECT_EQ(ImpostorSetGet(ia)->targets[0].renderTarget, nullptr);
    HandleClose(HandleToRec(a));
    HandleClose(HandleToRec(b));
}

}  // namespace

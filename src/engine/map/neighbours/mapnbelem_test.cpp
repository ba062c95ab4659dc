#include "engine/map/neighbours/mapnbelem.h"

#include "engine/map/mapint.h"
#include "engine/map/zones/znapi.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

class MapNbElemTest : public testing::Test {
protected:
    void SetUp() override { MapNbElemReset(); }
    void TearDown() override {
        EXPECT_EQ(MapNbElemLiveObjects(), 0u);
        MapNbElemReset();
    }
};

std::vector<uint8_t> Tagged(uint32_t element) {
    std::vector<uint8_t> data = {0, 0, 0, 0, 1, 2, 3};
    uint32_t tag = MAP_NB_CHUNK_TAG | element;
    memcpy(data.data(), &tag, 4);
    return data;
}

const MapRect kRect{0, 0, 6144, 6144};

bool Import(const std::vector<uint8_t> &d) {
    CZones *zones = ZonesImport(kRect, 0, uint32_t(d.size()), d.data(), nullptr);
    ZonesDestroy(zones);
    return zones != nullptr;
}

}  // namespace

TEST_F(MapNbElemTest, ImportsTakeOnlyTheirOwnTaggedChunks) {
    std::vector<uint8_t> good = Tagged(MAP_ELEMENT_ZONES), other = Tagged(MAP_ELEMENT_ZONES ^ 1),
                         shorter = {good[0], good[1]};
    EXPECT_TRUE(Import(good));
    EXPECT_FALSE(Import(other));
    EXPECT_FALSE(Import(shorter));
    EXPECT_FALSE(Import({}));
    MapNbElemGetSettings().failImports = true;
    EXPECT_FALSE(Import(good));
    MapNbElemGetSettings().failImports = false;
}

TEST_F(MapNbElemTest, BloatsAppendTheirCheckedInput) {
    std::vector<uint8_t> good = Tagged(MAP_ELEMENT_ZONES);
    TArray<uint8_t> out;
    out.Add(0xEE);
    ASSERT_TRUE(ZonesBloat(kRect, 0, uint32_t(good.size()), good.data(), &out));
    ASSERT_EQ(out.Count(), 1 + good.size());
    EXPECT_EQ(memcmp(out.Ptr() + 1, good.data(), good.size()), 0);
    const std::vector<uint8_t> wrong = Tagged(MAP_ELEMENT_ZONES + 1);
    EXPECT_FALSE(ZonesBloat(kRect, 0, uint32_t(wrong.size()), wrong.data(), &out));
    EXPECT_EQ(out.Count(), 1 + good.size());
}

TEST_F(MapNbElemTest, CallsAreRecordedWhileRecording) {
    CProps *props = PropsCreate(kRect);
    PropsSetActive(props, 0);
    std::vector<uint8_t> good = Tagged(MAP_ELEMENT_ZONES);
    EXPECT_TRUE(Import(good));
    MapNbElemGetSettings().record = false;
    PropsSetActive(props, 1);
    std::vector<std::string> want = {"PropsSetActive 0", "ZonesImport 0 7"};
    EXPECT_EQ(MapNbElemRecords(), want);
    PropsDestroy(props);
}

/*
 * Exercises both halves of the zones element's data path: ZonesBloat, which turns Stripped bytes
 * into Bloated ones, and ZonesImport, which builds a CZones object from Bloated bytes and a block
 * of model names. Sample data goes through the Mapw writers, and the result is compared with the
 * source values or with coverage that a second zone list computes. The damage tests start from
 * accepted input, alter it and expect a refusal: a null object from the import, or false and an
 * unchanged buffer from the bloat. The fixture's log queue shows why something was refused or
 * dropped.
 */
#include "engine/map/zones/znapi.h"
#include "engine/map/zones/znint.h"

#include "base/rtl/rtllog.h"
#include "engine/map/mapint.h"
#include "engine/map/testsupport/maplogtest.h"
#include "engine/map/testsupport/mapwrite.h"
#include "engine/map/write/mapzonewrite.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

namespace {

const MapRect kRect{-6144, -6144, 6144, 6144};

// Clockwise with y up.
std::vector<MathVec2> Square(float x0, float y0, float side) {
    return {{x0, y0}, {x0, y0 + side}, {x0 + side, y0 + side}, {x0 + side, y0}};
}

// The angle runs negative, so the points go clockwise like those of Square. With n = 4 around the
// origin they are (r, 0), (0, -r), (-r, 0) and (0, r).
std::vector<MathVec2> Circle(uint32_t n, float cx, float cy, float r) {
    std::vector<MathVec2> v;
    for (uint32_t i = 0; i < n; ++i) {
        const double a = -2.0 * 3.14159265358979 * i / n;
        v.push_back({cx + r * float(std::cos(a)), cy + r * float(std::sin(a))});
    }
    return v;
}

// The four models come in the order grass, clover, bush, fern, so name index 3 reaches into the
// second definition. The two zone heights are the middle and the bottom of the quantised range.
MapwZonesData Sample() {
    MapwZonesData d;
    MapwZoneEntry grass;
    grass.spacing = 5.0f;  // level 0
    grass.models = {{u"art\\zones\\grass.tex", 0.5f, 0}, {u"art\\zones\\clover.tex", 1.0f, 0}};
    MapwZoneEntry bush;
    bush.spacing = 15.0f;  // level 1
    bush.scale = 0.25f;
    bush.fadeClass = 2;
    bush.models = {{u"art\\zones\\bush.mdl", 1.0f, 0x4}};
    d.defs.push_back({3, u"meadow", {grass, bush}});
    MapwZoneEntry fern;
    fern.spacing = 5.0f;
    fern.models = {{u"art\\zones\\fern.tex", 1.0f, 0}};
    d.defs.push_back({7, u"shade", {fern}});
    // Three textures: two nibble bytes; the second's high nibble is spare.
    d.textures.list = {{0, 1}, {1, 3}, {3, 7}};
    d.textures.spareNibble = 0xF;
    d.zones.push_back({3, 11, 32768, Square(0, 0, 700)});
    d.zones.push_back({7, 12, 0, Square(-2000, -2000, 300)});
    return d;
}

// Owns the result of one import and destroys it at the end of the scope, also when a refused
// import left it null. A temporary Imported is gone by the end of its statement, so its zones may
// be compared with null but not kept.
struct Imported {
    CZones *zones = nullptr;
    ~Imported() { ZonesDestroy(zones); }
};

CZones *Import(const MapwBytes &bloated, const std::u16string &deps) {
    return ZonesImport(kRect, 0, uint32_t(bloated.size()), bloated.data(), deps.c_str());
}

// Offset of the payload of bloated sub-chunk tag, or 0.
size_t ChunkPayload(const MapwBytes &b, uint8_t tag) {
    // Skips the Bloated header, four bytes of magic and four of version. A sub-chunk then starts
    // with a one-byte tag and a four-byte length, hence the steps of 5 + len.
    size_t at = 8;
    while (at + 5 <= b.size()) {
        uint32_t len;
        std::memcpy(&len, &b[at + 1], 4);
        if (b[at] == tag)
            return at + 5;
        at += 5 + len;
    }
    return 0;
}

struct ZonesDataTest : testing::Test {
    HLogQueue log = nullptr;
    void SetUp() override { log = LogQueueCreate(0); }
    void TearDown() override { LogQueueDestroy(log); }
    std::vector<std::string> Lines() { return MapLogTestLines(log); }
};

TEST_F(ZonesDataTest, EmptySubChunksImportAsAnObjectWithoutZones) {
    const MapwBytes empty = MapwZonesBloated({}, {}, {}, {});
    // The bloat of an empty stripped element is exactly that.
    EXPECT_EQ(MapwZonesBloat(MapwZonesData{}, kRect), empty);
    // A null name list is accepted here because names are looked at only for a definition's
    // models, and there are no definitions.
    Imported z{ZonesImport(kRect, 0, uint32_t(empty.size()), empty.data(), nullptr)};
    ASSERT_NE(z.zones, nullptr);
    EXPECT_EQ(z.zones->list.m_zones.Count(), 0u);
    EXPECT_EQ(z.zones->defs.m_defArray.Count(), 1u);
}

TEST_F(ZonesDataTest, BloatedDataImports) {
    const MapwZonesData data = Sample();
    const MapwBytes bloated = MapwZonesBloat(data, kRect);
    ASSERT_FALSE(bloated.empty());
    // Bloating twice gives the same bytes.
    EXPECT_EQ(MapwZonesBloat(data, kRect), bloated);

    Imported z{Import(bloated, MapwZonesDepBlock(data))};
    ASSERT_NE(z.zones, nullptr);
    const ZoneDef *meadow = ZoneDefsFind(&z.zones->defs, 3);
    ASSERT_NE(meadow, nullptr);
    ASSERT_EQ(meadow->entryCount, 2u);
    EXPECT_EQ(meadow->entries[0].level, 0u);
    EXPECT_EQ(meadow->entries[1].level, 1u);
    EXPECT_EQ(meadow->entries[1].fadeClass, 2u);
    EXPECT_EQ(meadow->entries[1].scale, 0.25f);
    EXPECT_EQ(meadow->entries[1].flags[0], 0x4u);
    EXPECT_EQ(std::u16string(meadow->entries[0].names[1]), u"art\\zones\\clover.tex");
    EXPECT_EQ(std::u16string(meadow->entries[1].names[0]), u"art\\zones\\bush.mdl");
    const ZoneDef *shade = ZoneDefsFind(&z.zones->defs, 7);
    ASSERT_NE(shade, nullptr);
    EXPECT_EQ(std::u16string(shade->entries[0].names[0]), u"art\\zones\\fern.tex");

    // Name index 3 is the second definition's first name; the sizes come
    // from the nibbles, the spare one ignored.
    const struct {
        const char16_t *name;
        uint32_t index, k;
    } textures[] = {
        {u"art\\zones\\grass.tex", 1, 1}, {u"art\\zones\\clover.tex", 2, 3}, {u"art\\zones\\fern.tex", 3, 7}};
    // The nibbles are packed low half first: 1 and 3 share the byte 0x31, and 7 sits below the
    // spare 0xF in 0xF7. The node's index is the place in the texture list counted from 1, so
    // grass has 1 although its name index is 0.
    for (const auto &t : textures) {
        const ZoneTexName *node = ZoneModelsFindTexture(&z.zones->models, t.name);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->index, t.index);
        EXPECT_EQ(node->width, ZoneTexClassWidth(t.k));
        EXPECT_EQ(node->height, ZoneTexClassHeight(t.k));
    }

    // The zones with the coverage the list builds for the same polygons.
    ASSERT_EQ(z.zones->list.m_zones.Count(), 2u);
    const IZones::Zone *first = z.zones->list.m_zones[0];
    EXPECT_EQ(first->def, meadow);
    EXPECT_EQ(first->seed, 11u);
    EXPECT_EQ(first->refHeight, 0.0f);
    EXPECT_EQ(z.zones->list.m_zones[1]->refHeight, -25000.0f);
    // A second list computes the coverage from the polygons themselves. Definition 0 and height 0
    // are enough, as only boxes, offsets and bitmap bytes are compared. The zones go in by the
    // order of the data, since offsets depend on the bitmaps stored before.
    ZoneDefs defs;
    ZoneList list;
    ZoneDefsInit(&defs, 1);
    ZoneListInit(&list, &defs, ZoneRect{kRect.x0, kRect.y0, kRect.x1, kRect.y1}, false);
    for (const MapwZone &zone : data.zones)
        ASSERT_NE(ZoneAdd(&list, 0, uint32_t(zone.vertices.size()), zone.vertices.data(), zone.seed, 0,
                          ZONE_COVERAGE_COMPUTE, ZoneBox{}),
                  nullptr);
    for (uint32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(std::memcmp(&z.zones->list.m_zones[i]->box, &list.m_zones[i]->box, sizeof(ZoneBox)), 0);
        EXPECT_EQ(z.zones->list.m_zones[i]->coverageOffset, list.m_zones[i]->coverageOffset);
    }
    uint32_t a, b;
    const uint8_t *mine = ZoneGetCoverageBytes(&z.zones->list, &a);
    const uint8_t *theirs = ZoneGetCoverageBytes(&list, &b);
    ASSERT_EQ(a, b);
    EXPECT_EQ(std::memcmp(mine, theirs, a), 0);
    EXPECT_EQ(ZoneGetCoverage(&z.zones->list, first, 1, 1), ZONE_COVER_INSIDE);
    // The list was set up with a pointer to defs, so it goes first.
    ZoneListDestroy(&list);
    ZoneDefsDestroy(&defs);
    // Only the ground-cover models, which this test does not write, are missing.
    const auto lines = Lines();
    for (const auto &line : lines)
        EXPECT_NE(line.find("could not be opened"), std::string::npos) << line;
}

TEST_F(ZonesDataTest, QuantisedHeights) {
    // One step is 50000 / 65536, about 0.763 units: 32768 steps give 25000 and so height 0, and
    // the top value 65535 stops one step short of 25000.
    const struct {
        uint16_t q;
        float height;
    } cases[] = {{32768, 0.0f}, {0, -25000.0f}, {65535, float(65535.0 * 50000 / 65536 - 25000)}};
    for (const auto &c : cases) {
        MapwZonesData data;
        data.zones.push_back({0, 0, c.q, Square(0, 0, 200)});
        const MapwBytes bloated = MapwZonesBloat(data, kRect);
        const size_t zones = ChunkPayload(bloated, 3);
        ASSERT_NE(zones, 0u);
        float height;
        // The first record's height lies past the zone count (4 bytes), the definition id (4) and
        // the seed (1).
        std::memcpy(&height, &bloated[zones + 4 + 5], 4);
        EXPECT_EQ(height, c.height) << c.q;
    }
    EXPECT_NEAR(float(65535.0 * 50000 / 65536 - 25000), 24999.237f, 0.001f);
}

// The zone is written straight in Bloated form with a height that is not whole, and the import
// rounds it to 13. The coverage sub-chunk is empty, which passes only because the zone's box, left
// at its default, asks for no bytes.
TEST_F(ZonesDataTest, ReferenceHeightIsRounded) {
    MapwBloatedZone zone;
    zone.height = 12.6f;
    zone.vertices = Square(0, 0, 100);
    Imported z{Import(MapwZonesBloated({}, {}, {zone}, {}), u"")};
    ASSERT_NE(z.zones, nullptr);
    EXPECT_EQ(z.zones->list.m_zones[0]->refHeight, 13.0f);
}

TEST_F(ZonesDataTest, ZoneOverTheVertexLimitIsDroppedAndTheNextRead) {
    MapwZonesData data;
    // A circle of 100 vertices is just within the limit and one of 101 just beyond it.
    data.zones.push_back({0, 1, 32768, Circle(100, 0, 0, 1000)});
    data.zones.push_back({0, 2, 32768, Circle(101, 2000, 0, 1000)});
    data.zones.push_back({0, 3, 40000, Square(-3000, -3000, 500)});
    const MapwBytes bloated = MapwZonesBloat(data, kRect);
    ASSERT_FALSE(bloated.empty());
    Imported z{Import(bloated, u"")};
    ASSERT_NE(z.zones, nullptr);
    EXPECT_EQ(Lines(), std::vector<std::string>{"2 Zone vertex count exceeded 100"});
    ASSERT_EQ(z.zones->list.m_zones.Count(), 2u);
    EXPECT_EQ(z.zones->list.m_zones[0]->vertexCount, 100u);
    // The dropped zone leaves no gap in the list. Had the import not stepped over its vertices,
    // coverage offset and box, this record would be read from the wrong place.
    const IZones::Zone *last = z.zones->list.m_zones[1];
    EXPECT_EQ(last->seed, 3u);
    EXPECT_EQ(last->vertexCount, 4u);
    // 40000 steps give 30517.578 - 25000 = 5517.578, which the import rounds to 5518.
    EXPECT_EQ(last->refHeight, std::round(float(40000.0 * 50000 / 65536 - 25000)));
    EXPECT_EQ(ZoneGetCoverage(&z.zones->list, last, -15, -15), ZONE_COVER_INSIDE);
}

// Every damaged element fails without touching bytes beyond its end.
TEST_F(ZonesDataTest, DamagedBloatedDataFails) {
    const MapwZonesData sample = Sample();
    const std::u16string deps = MapwZonesDepBlock(sample);
    std::vector<MapwZoneDef> defs = sample.defs;
    for (MapwZoneDef &d : defs)
        d.name.clear();
    const MapwBytes good = MapwZonesBloat(sample, kRect);
    ASSERT_FALSE(good.empty());
    ASSERT_NE(Imported{Import(good, deps)}.zones, nullptr);
    MapwBloatedZone zone;
    zone.defId = 3;
    zone.vertices = Square(0, 0, 300);
    // A box 4 squares wide and 2 high needs 4 / 4 * 2 = 2 bytes, exactly what coverage below
    // holds. So an offset of 1 is already too far, and a width of 8 asks for 4 bytes.
    zone.box[2] = 4;
    zone.box[3] = 2;
    const MapwBytes coverage(2, 0xFF);

    using Edit = std::function<void(std::vector<MapwZoneDef> *, MapwZoneTextures *, std::vector<MapwBloatedZone> *,
                                    MapwBytes *)>;
    // Each edit breaks a rule of the import in otherwise good pieces. In the number range case the
    // width is 4294967292, which would turn into -4 in 32 bits; the height 3e6 lies above the
    // limit of 2097151; NaN must fail although it compares false with both limits.
    const struct {
        const char *what;
        Edit edit;
        const char *line;  // a log line the failure gives, or null
    } cases[] = {
        {"zone names a missing definition", [](auto *, auto *, auto *z, auto *) { (*z)[0].defId = 9; },
         "Zones: zone names the missing definition #9"},
        {"texture name index beyond the names", [](auto *, auto *t, auto *, auto *) { t->list = {{4, 0}}; },
         "Zones: ground-cover texture 0 names model 4 of 4"},
        {"zone of two vertices", [](auto *, auto *, auto *z, auto *) { (*z)[0].vertices.resize(2); },
         "Zones: zone of 2 vertices refused"},
        {"duplicate definition id", [](auto *d, auto *, auto *, auto *) { (*d)[1].id = 3; }, nullptr},
        {"scale variation above 0.5", [](auto *d, auto *, auto *, auto *) { (*d)[0].entries[1].scale = 0.51f; },
         "Zones: Zone id #3 has a scale variation outside 0..0.5"},
        {"scale variation below 0", [](auto *d, auto *, auto *, auto *) { (*d)[1].entries[0].scale = -0.1f; },
         nullptr},
        {"coverage past the stored bytes", [](auto *, auto *, auto *z, auto *) { (*z)[0].coverageOffset = 1; },
         "Zones: zone 0 has coverage outside the stored bytes"},
        {"box wider than the bytes", [](auto *, auto *, auto *z, auto *) { (*z)[0].box[2] = 8; }, nullptr},
        {"box not a multiple of 4 wide", [](auto *, auto *, auto *z, auto *) { (*z)[0].box[2] = 3; }, nullptr},
        {"inverted box", [](auto *, auto *, auto *z, auto *) { (*z)[0].box[3] = -1; }, nullptr},
        {"box at the end of the number range",
         [](auto *, auto *, auto *z, auto *) {
             (*z)[0].box[0] = INT32_MIN;
             (*z)[0].box[2] = INT32_MAX - 3;
         },
         nullptr},
        {"coverage to be computed", [](auto *, auto *, auto *z, auto *) { (*z)[0].coverageOffset = 0xFFFFFFFF; },
         nullptr},
        {"no coverage bytes", [](auto *, auto *, auto *, auto *c) { c->clear(); }, nullptr},
        {"height off the scale", [](auto *, auto *, auto *z, auto *) { (*z)[0].height = 3e6f; }, nullptr},
        {"height not a number", [](auto *, auto *, auto *z, auto *) { (*z)[0].height = std::nanf(""); }, nullptr},
        {"vertex not finite", [](auto *, auto *, auto *z, auto *) { (*z)[0].vertices[1].x = INFINITY; }, nullptr},
    };
    for (const auto &c : cases) {
        auto d = defs;
        MapwZoneTextures t = sample.textures;
        std::vector<MapwBloatedZone> z = {zone};
        MapwBytes cov = coverage;
        // The unedited pieces import.
        ASSERT_NE(Imported{Import(MapwZonesBloated(d, t, z, cov), deps)}.zones, nullptr) << c.what;
        Lines();
        c.edit(&d, &t, &z, &cov);
        EXPECT_EQ(Imported{Import(MapwZonesBloated(d, t, z, cov), deps)}.zones, nullptr) << c.what;
        const std::vector<std::string> lines = Lines();
        if (c.line) {
            // Searched for rather than compared as a whole, because an import with definitions can
            // also log models that could not be opened.
            EXPECT_NE(std::find(lines.begin(), lines.end(), std::string("2 ") + c.line), lines.end()) << c.what;
        }
    }

    // Fewer names than the definitions' models.
    EXPECT_EQ(Imported{Import(good, std::u16string(u"art\\zones\\grass.tex") + char16_t(0))}.zones, nullptr);
    // With no name list at all the import must refuse at the first model instead of reading
    // through the null pointer.
    EXPECT_EQ(Imported{ZonesImport(kRect, 0, uint32_t(good.size()), good.data(), nullptr)}.zones, nullptr);

    // Byte edits of the good data: magic, version, each tag, a model count
    // the entries do not add up to, a zone count beyond the records.
    const size_t defsAt = ChunkPayload(good, 1), zonesAt = ChunkPayload(good, 3);
    // The definitions payload starts with its count, then an id, an entry count and, at 12, the
    // model count, changed here from 3 to 4. The zone count goes from 2 to 3, to 255 and, through
    // its top byte, to more than a billion.
    const struct {
        size_t at;
        uint8_t value;
    } bytes[] = {{0, 0x21}, {4, 11}, {8, 2}, {defsAt + 12, 4}, {zonesAt, 3}, {zonesAt, 0xFF}, {zonesAt + 3, 0x40}};
    for (const auto &e : bytes) {
        MapwBytes bad = good;
        bad[e.at] = e.value;
        EXPECT_EQ(Imported{Import(bad, deps)}.zones, nullptr) << e.at;
    }
    for (uint8_t tag : {2, 4, 255}) {
        MapwBytes bad = good;
        bad[ChunkPayload(good, tag) - 5] ^= 0x40;
        EXPECT_EQ(Imported{Import(bad, deps)}.zones, nullptr) << int(tag);
    }
    // Every shorter length, in a block of exactly that size.
    for (size_t n = 0; n < good.size(); ++n) {
        // A separate block with no bytes after the cut lets a memory checker notice a read beyond
        // it.
        std::unique_ptr<uint8_t[]> cut(new uint8_t[n ? n : 1]);
        std::memcpy(cut.get(), good.data(), n);
        EXPECT_EQ(Imported{ZonesImport(kRect, 0, uint32_t(n), cut.get(), deps.c_str())}.zones, nullptr) << n;
    }
}

TEST_F(ZonesDataTest, ClientMapCarriesRealZones) {
    const MapwZonesData data = Sample();
    for (uint32_t stage : {MAP_STAGE_STRIP, MAP_STAGE_BLOAT}) {
        MapwClientOptions options;
        options.stage = stage;
        options.params.rect = kRect;
        options.zones = &data;
        const MapwFile file = MapwClientMap(u"zones.map", options);
        const MapwBytes *chunk = MapwFind(file, MapChunkId(MAP_ELEMENT_ZONES, stage, false));
        const MapwBytes *list = MapwFind(file, MapChunkId(MAP_ELEMENT_ZONES, stage, true));
        ASSERT_TRUE(chunk && list);
        std::vector<char16_t> deps;
        ASSERT_TRUE(MapPath(uint32_t(list->size()), list->data(), &deps));
        // An empty string ends the name list, and the import stops at it when definitions ask for
        // more names than there are.
        deps.push_back(0);
        MapwBytes bloated = *chunk;
        if (stage == MAP_STAGE_STRIP) {
            EXPECT_EQ(bloated, MapwZonesStripped(data));
            bloated = MapwZonesBloat(data, kRect);
        }
        Imported z{ZonesImport(kRect, 0, uint32_t(bloated.size()), bloated.data(), deps.data())};
        ASSERT_NE(z.zones, nullptr) << stage;
        EXPECT_EQ(z.zones->list.m_zones.Count(), 2u);
    }
}

TEST_F(ZonesDataTest, DamagedStrippedDataFailsAndLeavesTheBuffer) {
    const MapwBytes good = MapwZonesStripped(Sample());
    TArray<uint8_t> out;
    // One marker byte stands for data already in the buffer: the bloat appends after it, and a
    // failure must cut back to it.
    out.Add(0x5A);
    ASSERT_TRUE(ZonesBloat(kRect, 0, uint32_t(good.size()), good.data(), &out));
    for (size_t n = 0; n < good.size(); ++n) {
        std::unique_ptr<uint8_t[]> cut(new uint8_t[n ? n : 1]);
        std::memcpy(cut.get(), good.data(), n);
        out.SetCount(1);
        EXPECT_FALSE(ZonesBloat(kRect, 0, uint32_t(n), cut.get(), &out)) << n;
        EXPECT_EQ(out.Count(), 1u);
    }
    MapwZonesData data;
    data.zones.push_back({0, 0, 0, Square(0, 0, 100)});
    const MapwBytes one = MapwZonesStripped(data);
    // The element is small enough to count out: magic at 0, version at 4, definitions tag at 5,
    // textures tag at 10 with its length at 11, zones tag at 16, zone count at 17 and vertex count
    // at 28. Two vertices are too few for a zone, 255 are more than the bytes hold, and the end
    // tag is five bytes from the end.
    const struct {
        size_t at;
        uint8_t value;
    } edits[] = {{0, 0},  {4, 9},  {5, 2},  {10, 1},    {11, 0xFF},
                 {16, 2}, {17, 2}, {28, 2}, {28, 0xFF}, {one.size() - 5, 254}};
    for (const auto &e : edits) {
        MapwBytes bad = one;
        bad[e.at] = e.value;
        out.SetCount(1);
        EXPECT_FALSE(ZonesBloat(kRect, 0, uint32_t(bad.size()), bad.data(), &out)) << e.at;
        EXPECT_EQ(out.Count(), 1u);
    }
}

}  // namespace

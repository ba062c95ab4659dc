/*
 * Writes Sound chunks with the map writer, imports them through MapSoundCreate and checks what is
 * kept, what is refused and where reading stops. The fixture shares one check among the tests: the
 * process-wide count of pooled names must be back at zero when a test ends. A test therefore has
 * to destroy each sound it gets, while a failed import has to give back by itself the names it had
 * taken.
 */
#include "engine/map/sound/soundapi.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/map/write/mapsoundwrite.h"

namespace {

const MapRect kRect{-3072, -3072, 3072, 3072};
// The second name differs from the third in case only: both share one copy.
const char16_t kDeps[] = u"sound\\wind.wav\0sound\\surf.wav\0SOUND\\SURF.WAV\0";

CMapSound *Import(const MapwBytes &bytes, const char16_t *deps = kDeps) {
    return MapSoundCreate(kRect, uint32_t(bytes.size()), bytes.data(), deps);
}

class MapSoundDataTest : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_EQ(MapSoundNameCount(), 0u); }
};

TEST_F(MapSoundDataTest, ReadsDefaultsAndTheUsableSources) {
    MapwSoundChunk chunk;
    chunk.defaultA = 0;
    // Records {sound A, sound B, x, y, inner, outer, middle}.
    chunk.sources = {
        {1, 2, -300, 7, 10, 30, 20},                               // kept
        {9, 9, 0, 0, 0, 30, 20},                                   // inner 0: skipped, index not checked
        {9, 9, 0, 0, 10, 20, 30},                                  // middle beyond outer
        {9, 9, 0, 0, 25, 30, 20},                                  // inner beyond middle
        {MAP_SOUND_NO_NAME, 0, 2000000000, -2000000000, 5, 5, 5},  // all radii equal: kept
    };
    CMapSound *sound = Import(MapwMapSoundChunk(chunk));
    // Index 9 lies beyond the three names and would fail the import in a kept record, so success
    // here means the radii are tested before the indexes.
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(std::u16string(sound->defaults.nameA), u"sound\\wind.wav");
    EXPECT_EQ(sound->defaults.nameB, nullptr);
    ASSERT_EQ(sound->sources.Count(), 2u);
    const MapSoundSource &s = sound->sources[0];
    EXPECT_EQ(std::u16string(s.nameA), u"sound\\surf.wav");
    EXPECT_EQ(s.nameA, s.nameB);  // one pooled copy for names equal but for case
    EXPECT_EQ(s.x, -300.0f);
    EXPECT_EQ(s.y, 7.0f);
    // Radii are stored squared, and the record holds the outer radius before the middle one: {10,
    // 30, 20} gives 100, 400 for the middle and 900 for the outer.
    EXPECT_EQ(s.innerSq, 100.0f);
    EXPECT_EQ(s.middleSq, 400.0f);
    EXPECT_EQ(s.outerSq, 900.0f);
    const MapSoundSource &t = sound->sources[1];
    EXPECT_EQ(t.nameA, nullptr);
    EXPECT_EQ(t.nameB, sound->defaults.nameA);
    // 2000000000 has an exact float value, so the comparison can be exact.
    EXPECT_EQ(t.x, 2e9f);
    EXPECT_EQ(t.y, -2e9f);
    // Four references (one default, three in the sources) share two copies, since the pool counts
    // distinct names.
    EXPECT_EQ(MapSoundNameCount(), 2u);
    EXPECT_EQ(sound->channelA.enabled, 1u);
    EXPECT_EQ(sound->channelB.enabled, 1u);
    MapSoundDestroy(sound);
}

// The change runs after the one good source is set, so a case can add to it or clear it.
MapwSoundChunk Chunk(void (*change)(MapwSoundChunk *)) {
    MapwSoundChunk chunk;
    chunk.sources = {{0, 1, 0, 0, 10, 30, 20}};
    change(&chunk);
    return chunk;
}

TEST_F(MapSoundDataTest, DamagedChunksFailTheImport) {
    struct Case {
        const char *what;
        MapwSoundChunk chunk;
        size_t cut;  // bytes taken off the end
    };
    const std::vector<Case> cases = {
        {"magic", Chunk([](MapwSoundChunk *c) { c->magic = 0x646E736D; }), 0},
        {"version", Chunk([](MapwSoundChunk *c) { c->version = 3; }), 0},
        {"default index beyond the names", Chunk([](MapwSoundChunk *c) { c->defaultB = 3; }), 0},
        {"source index beyond the names",
         Chunk([](MapwSoundChunk *c) { c->sources.push_back({3, 0, 0, 0, 10, 30, 20}); }), 0},
        {"count above the records", Chunk([](MapwSoundChunk *c) { c->count = 2; }), 0},
        {"no end tag", Chunk([](MapwSoundChunk *c) { c->end = false; }), 0},
        {"record cut short", Chunk([](MapwSoundChunk *c) { c->end = false; }), 1},
        {"defaults cut short",
         Chunk([](MapwSoundChunk *c) {
             // With no sources and no end tag the defaults are the last bytes, so the cut of 4
             // falls inside them.
             c->sources.clear();
             c->end = false;
         }),
         4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        MapwBytes bytes = MapwMapSoundChunk(c.chunk);
        bytes.resize(bytes.size() - c.cut);
        // EXPECT rather than ASSERT lets the remaining cases run after a failure.
        EXPECT_EQ(Import(bytes), nullptr);
    }
    // A wrong tag where the defaults belong.
    MapwBytes wrongTag = MapwMapSoundChunk({});
    wrongTag[8] = 2;
    EXPECT_EQ(Import(wrongTag), nullptr);
    EXPECT_EQ(MapSoundCreate(kRect, 0, nullptr, nullptr), nullptr);
    // Without dependency names only "no sound" indexes load.
    EXPECT_EQ(Import(MapwMapSoundChunk(Chunk([](MapwSoundChunk *c) {
                         // The source's own indexes 0 and 1 would fail the import too; without it,
                         // default index 0 is the only cause.
                         c->sources.clear();
                         c->defaultA = 0;
                     })),
                     nullptr),
              nullptr);
    CMapSound *none = Import(MapwMapSoundChunk({}), nullptr);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->sources.Count(), 0u);
    MapSoundDestroy(none);
}

TEST_F(MapSoundDataTest, BytesAfterTheEndTagAreNotRead) {
    MapwBytes bytes = MapwMapSoundChunk(Chunk([](MapwSoundChunk *) {}));
    // The length passed to the import includes this byte, so only the end tag can stop the reading
    // before it.
    bytes.push_back(0xAB);
    CMapSound *sound = Import(bytes);
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->sources.Count(), 1u);
    MapSoundDestroy(sound);
}

}  // namespace

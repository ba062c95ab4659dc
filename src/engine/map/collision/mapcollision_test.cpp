/*
 * Checks the collision reader on chunks built byte by byte: what a good chunk becomes, what
 * skipping the parse gives and which damage is refused. CollisionChunk writes header and shapes
 * through Bytes, and its defaulted arguments let a test make the header disagree with the shapes.
 * Import passes the bytes to MapCollisionImport and owns the result, so a failed assertion still
 * frees it.
 */
#include "engine/map/mapint.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

struct Bytes {
    std::vector<uint8_t> b;
    // Appends v as it lies in memory, so the type of T sets the field's width: callers cast to
    // uint8_t or uint16_t where the format is narrow.
    template <typename T> Bytes &Put(T v) {
        const auto *p = reinterpret_cast<const uint8_t *>(&v);
        b.insert(b.end(), p, p + sizeof(v));
        return *this;
    }
};

// Written field by field as 9 bytes, since copying the whole struct would put its padding into the
// chunk.
struct RawVertex {
    int32_t x, y;
    uint8_t value;
};
using Shape = std::vector<RawVertex>;

// vertexCount < 0: the sum of the shapes' vertices.
std::vector<uint8_t> CollisionChunk(const std::vector<Shape> &shapes, int vertexCount = -1, uint8_t version = 0,
                                    uint32_t magic = MAP_COLLISION_MAGIC) {
    size_t total = 0;
    for (const Shape &s : shapes)
        total += s.size();
    Bytes w;
    w.Put(magic).Put(version).Put(uint16_t(shapes.size()));
    w.Put(uint16_t(vertexCount < 0 ? total : size_t(vertexCount)));
    for (const Shape &s : shapes) {
        w.Put(uint8_t(s.size()));
        for (const RawVertex &v : s)
            w.Put(v.x).Put(v.y).Put(v.value);
    }
    return w.b;
}

struct Free {
    void operator()(MapCollision *c) const { MapCollisionFree(c); }
};
using Collision = std::unique_ptr<MapCollision, Free>;

// A refused chunk gives a null pointer, for which unique_ptr does not call Free.
Collision Import(const std::vector<uint8_t> &chunk, bool parse = true) {
    return Collision(MapCollisionImport(uint32_t(chunk.size()), chunk.data(), parse));
}

TEST(MapCollision, ParsedShapesPointAtTheirVerticesInOrder) {
    const std::vector<Shape> shapes = {
        {{-10, 20, 1}, {30, -40, 2}, {2147483647, -2147483647 - 1, 255}},
        {},
        {{5, 6, 7}, {8, 9, 10}},
    };
    std::vector<uint8_t> chunk = CollisionChunk(shapes, 6);  // one vertex to spare
    chunk.push_back(0xEE);                                   // bytes after the last shape are ignored
    Collision c = Import(chunk);
    ASSERT_TRUE(c);
    ASSERT_EQ(c->shapes.size(), 3u);
    ASSERT_EQ(c->vertices.size(), 5u);
    // The empty shape adds no vertices, so it and the shape after it both start at index 3.
    const uint32_t counts[] = {3, 0, 2}, firsts[] = {0, 3, 3};
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(c->shapes[i].index, i);
        EXPECT_EQ(c->shapes[i].count, counts[i]);
        EXPECT_EQ(c->shapes[i].first, c->vertices.data() + firsts[i]) << i;
        EXPECT_EQ(c->shapes[i].one, 1u);
    }
    EXPECT_EQ(c->vertices[0].x, -10.0f);
    EXPECT_EQ(c->vertices[1].y, -40.0f);
    // A float cannot hold 2147483647 exactly; the conversion rounds it to 2147483648.
    EXPECT_EQ(c->vertices[2].x, 2147483648.0f);
    EXPECT_EQ(c->vertices[2].y, -2147483648.0f);
    EXPECT_EQ(c->vertices[2].value, 255u);
    EXPECT_EQ(c->shapes[2].first[1].value, 10u);
    EXPECT_EQ(c->shapes[2].first[1].x, 8.0f);
}

TEST(MapCollision, WithoutParsingTheCollisionIsEmptyWhateverTheData) {
    const std::vector<uint8_t> good = CollisionChunk({{{1, 2, 3}}});
    const std::vector<uint8_t> junk = {1, 2, 3};
    for (const std::vector<uint8_t> *chunk : {&good, &junk}) {
        Collision c = Import(*chunk, false);
        ASSERT_TRUE(c);
        EXPECT_TRUE(c->shapes.empty());
        EXPECT_TRUE(c->vertices.empty());
    }
    Collision none(MapCollisionImport(0, nullptr, false));
    ASSERT_TRUE(none);
    Collision created(MapCollisionCreate());
    ASSERT_TRUE(created);
    EXPECT_TRUE(created->shapes.empty());
}

TEST(MapCollision, DamagedChunksGiveNothing) {
    const Shape tri = {{1, 1, 0}, {2, 2, 0}, {3, 3, 0}};
    const std::vector<uint8_t> good = CollisionChunk({tri, tri});
    // Each tri takes 1 + 3 * 9 = 28 bytes, so good has 9 + 56 = 65. Cutting 28 leaves 37, just
    // where the second count should be; cutting 1 leaves 26 bytes for vertices that need 27. With
    // a declared total of 5, the second shape fails because 3 + 3 exceeds it.
    const std::vector<std::pair<const char *, std::vector<uint8_t>>> cases = {
        {"8 bytes", std::vector<uint8_t>(good.begin(), good.begin() + 8)},
        {"magic", CollisionChunk({tri}, -1, 0, MAP_COLLISION_MAGIC ^ 0x100)},
        {"version", CollisionChunk({tri}, -1, 1)},
        {"shapes declare more vertices than the header", CollisionChunk({tri, tri}, 5)},
        {"ends inside a vertex", std::vector<uint8_t>(good.begin(), good.end() - 1)},
        {"ends before a shape's count", std::vector<uint8_t>(good.begin(), good.end() - 28)},
    };
    for (const auto &[what, chunk] : cases)
        EXPECT_FALSE(Import(chunk)) << what;
    EXPECT_EQ(MapCollisionImport(0, nullptr, true), nullptr);
}

}  // namespace

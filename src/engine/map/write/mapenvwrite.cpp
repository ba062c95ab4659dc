/*
 * Serialises environment settings into the element chunk that the environment import reads. The
 * small record builders each return the raw bytes of one table entry, MapwEnvDefaultData collects
 * one such entry per table, and MapwEnvChunk joins the tables with the global and local
 * environments, tags and outlines. Environments refer to table entries by position, so the order
 * of records within a table matters. Neither records nor sub-chunks carry a byte length, so a
 * reader has to know each layout exactly.
 */
#include "engine/map/write/mapenvwrite.h"

#include "engine/map/services/mschunk.h"

namespace {

void PutColour(MapwWriter *w, MapwEnvColour c) {
    w->Put(c[0]).Put(c[1]).Put(c[2]);
}

void PutDefinition(MapwWriter *w, const MapwEnvDefinition &d) {
    // One 16-bit index per table, in table order; no count is stored because the array size is
    // fixed.
    for (uint16_t index : d)
        w->Put(index);
}

}  // namespace

MapwBytes MapwEnvClouds(uint8_t opacity, uint8_t alphaBand, uint32_t height, uint8_t tiling, uint8_t scroll,
                        uint16_t texture) {
    MapwWriter w;
    w.Put(opacity).Put(alphaBand).Put(height).Put(tiling).Put(scroll).Put(texture);
    return w.b;
}

MapwBytes MapwEnvPostProc(uint8_t bloom, uint8_t tintFactor, uint8_t tintAmount, MapwEnvColour tint) {
    MapwWriter w;
    w.Put(bloom).Put(tintFactor).Put(tintAmount);
    PutColour(&w, tint);
    return w.b;
}

MapwBytes MapwEnvFog(MapwEnvColour colour, uint32_t fogStart, uint32_t fogEnd, int32_t hazeStart, int32_t hazeEnd) {
    MapwWriter w;
    PutColour(&w, colour);
    w.Put(fogStart).Put(fogEnd).Put(hazeStart).Put(hazeEnd);
    return w.b;
}

MapwBytes MapwEnvLight(MapwEnvColour ambient, uint8_t ambientIntensity, MapwEnvColour sun, uint8_t sunIntensity) {
    MapwWriter w;
    PutColour(&w, ambient);
    w.Put(ambientIntensity);
    PutColour(&w, sun);
    w.Put(sunIntensity);
    return w.b;
}

MapwBytes MapwEnvExtra(uint16_t name) {
    MapwWriter w;
    w.Put(name);
    return w.b;
}

MapwBytes MapwEnvSky(uint8_t a, std::array<uint16_t, 4> names, uint8_t b, uint16_t c, uint16_t d, uint8_t e,
                     bool wide, uint8_t f) {
    MapwWriter w;
    w.Put(a);
    for (uint16_t n : names)
        w.Put(n);
    // The short form is 1 + 8 + 1 + 2 + 2 + 1 = 15 bytes; wide appends one more. The record itself
    // does not say which form it has.
    w.Put(b).Put(c).Put(d).Put(e);
    if (wide)
        w.Put(f);
    return w.b;
}

MapwBytes MapwEnvWater(uint8_t kind, uint32_t flags, const std::array<float, 10> &values, uint32_t colour0,
                       uint32_t colour1, uint16_t name1, uint16_t name2) {
    MapwWriter w;
    w.Put(kind).Put(flags);
    for (float v : values)
        w.Put(v);
    w.Put(colour0).Put(colour1).Put(name1).Put(name2);
    return w.b;
}

MapwBytes MapwEnvWind(uint8_t azimuth, uint8_t elevation, uint8_t gustiness, uint8_t strength) {
    MapwWriter w;
    w.Put(azimuth).Put(elevation).Put(gustiness).Put(strength);
    return w.b;
}

// The value-initialised global definition is all zeros, so it selects the single record put in
// each table here. Locals, tags and outlines stay empty.
MapwEnvData MapwEnvDefaultData() {
    const uint16_t none = ENV_DATA_NO_NAME;
    MapwEnvData d;
    d.tables[0] = {MapwEnvClouds(0, 0, 0, 0, 0)};
    d.tables[1] = {MapwEnvPostProc(0, 0, 0, {255, 255, 255})};
    d.tables[2] = {MapwEnvFog({128, 128, 96}, 0, 0, 0, 0)};
    d.tables[3] = {MapwEnvLight({255, 200, 200}, 0, {128, 255, 255}, 0)};
    d.tables[4] = {MapwEnvExtra()};
    d.tables[5] = {MapwEnvSky(0, {none, none, none, none}, 0, 32768, 32768, 0)};
    d.tables[6] = {MapwEnvWater(1, 7, {0, 1, 1, 1, 1, 1, 1, 0.5f, 0, 0.5f}, 0xC080B0D0u, 0x60808080u)};
    d.tables[7] = {MapwEnvWind(0, 0, 0, 0)};
    return d;
}

MapwBytes MapwEnvChunk(const MapwEnvData &data) {
    MapwWriter w;
    w.Put(data.magic).Put(data.version);
    // The table number serves as the sub-chunk tag. A table without records still writes its tag
    // and a zero count.
    for (uint32_t t = 0; t < ENV_DATA_TABLES; ++t) {
        w.Put(uint8_t(t)).Put(uint16_t(data.tables[t].size()));
        for (const MapwBytes &record : data.tables[t])
            w.Append(record);
    }
    // Tag 8 has no count: exactly one definition and the sky angle follow.
    w.Put(uint8_t(8));
    PutDefinition(&w, data.global);
    w.Put(data.skyAngle);
    w.Put(uint8_t(9)).Put(uint16_t(data.locals.size()));
    for (const MapwEnvLocal &l : data.locals) {
        PutDefinition(&w, l.definition);
        w.Put(l.x).Put(l.y).Put(l.innerRadius).Put(l.outerRadius);
    }
    w.Put(uint8_t(11)).Put(uint16_t(data.tags.size()));
    for (const MapwEnvTag &t : data.tags)
        w.Put(t.id).Put(t.index).Put(t.flags);
    // The flag, not the list, decides whether tag 12 appears: a set flag with an empty list writes
    // a zero count, and a filled list is ignored while the flag is clear.
    if (data.outlines) {
        w.Put(uint8_t(12)).Put(uint16_t(data.outlineList.size()));
        for (const MapwEnvOutline &o : data.outlineList) {
            // The point count takes one byte, so an outline can have at most 255 points.
            w.Put(uint8_t(o.points.size())).Put(o.index);
            for (const MathVec2 &p : o.points)
                w.Put(p.x).Put(p.y);
        }
    }
    if (data.end)
        w.Put(uint8_t(MS_CHUNK_TAG_END));
    return w.b;
}

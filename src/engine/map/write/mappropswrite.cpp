/*
 * Produces props chunks in both stored forms, model files with collision data, and ready props
 * objects for a map. Both chunk writers share the payload builders for ids and textures; the
 * Stripped form appends them straight after a tag, the Bloated form wraps them with a length.
 * MapwPropsInstall fills in plain props and hands them to MapwPropsMake, which serialises them and
 * runs the real import, so objects made this way pass through the same import code as stored data.
 */
#include "engine/map/write/mappropswrite.h"

#include "engine/map/services/mschunk.h"
#include "engine/model/write/mdlcollwrite.h"

#include <fstream>

namespace {

// Bloated sub-chunk: tag, length, payload.
void s_Sub(MapwWriter *w, uint8_t tag, const MapwBytes &payload) {
    // The length precedes the payload, so a caller has to finish the payload in a writer of its
    // own first.
    w->Put(tag).Put(uint32_t(payload.size())).Append(payload);
}

MapwBytes s_Ids(const std::vector<MapwPropId> &ids) {
    MapwWriter p;
    p.Put(uint16_t(ids.size()));
    for (const MapwPropId &e : ids)
        p.Put(e.id).Put(e.propIndex);
    return p.b;
}

MapwBytes s_Textures(const MapwPropsTail &tail) {
    MapwWriter p;
    // The format byte comes before the count and applies to the whole list.
    p.Put(tail.textureFormat).Put(uint16_t(tail.textureNames.size()));
    for (const MapwPropTexture &e : tail.textureNames)
        p.Put(e.propIndex).Put(e.name);
    return p.b;
}

}  // namespace

MapwBytes MapwPropsStripped(const std::vector<MapwStrippedProp> &props, const MapwPropsTail &tail) {
    MapwWriter w;
    // The version is stored in a single byte in both forms, so only its low 8 bits are kept.
    w.Put(tail.magic).Put(uint8_t(tail.version));
    w.Put(uint8_t(0)).Put(uint16_t(props.size()));
    for (const MapwStrippedProp &p : props) {
        w.Put(p.name).Put(p.x).Put(p.y).Put(p.z).Put(p.a).Put(p.b).Put(p.c).Put(p.scaleCode).Put(p.flags);
        // The footprint count is one byte, which limits a prop to 255 footprint points.
        w.Put(uint8_t(p.footprint.size()));
        for (const auto &[dx, dy] : p.footprint)
            w.Put(dx).Put(dy);
    }
    w.Put(uint8_t(4)).Append(s_Ids(tail.ids));
    if (tail.textures)
        w.Put(uint8_t(6)).Append(s_Textures(tail));
    if (tail.end)
        w.Put(uint8_t(MS_CHUNK_TAG_END));
    return w.b;
}

MapwBytes MapwPropsBloated(const std::vector<MapwBloatedProp> &props, const MapwPropsTail &tail,
                           const std::vector<PropPathPoint> &points, const std::vector<uint16_t> &planes,
                           const std::vector<PropPoint> &portals) {
    MapwWriter w;
    w.Put(tail.magic).Put(uint8_t(tail.version));
    MapwWriter p;
    p.Put(uint16_t(props.size()));
    for (const MapwBloatedProp &r : props) {
        p.Put(r.name);
        for (float v : r.position)
            p.Put(v);
        for (float v : r.up)
            p.Put(v);
        for (float v : r.forward)
            p.Put(v);
        p.Put(r.scale).Put(r.radius).Put(r.flags).Put(uint8_t(r.footprint.size()));
        for (const PropPoint &f : r.footprint)
            p.Put(f.x).Put(f.y);
    }
    s_Sub(&w, 0, p.b);
    // These three arrays use 32-bit counts, unlike the 16-bit counts of props and ids. They are
    // written even when empty, as a 4-byte payload holding zero.
    MapwWriter t1, t2, t3;
    t1.Put(uint32_t(points.size()));
    for (const PropPathPoint &q : points)
        t1.Put(q.x).Put(q.y).Put(q.z).Put(q.plane).Put(q.flags).Put(q.link).Put(q.linkedPlane);
    t2.Put(uint32_t(planes.size()));
    for (uint16_t v : planes)
        t2.Put(v);
    t3.Put(uint32_t(portals.size()));
    for (const PropPoint &q : portals)
        t3.Put(q.x).Put(q.y);
    s_Sub(&w, 1, t1.b);
    s_Sub(&w, 2, t2.b);
    s_Sub(&w, 3, t3.b);
    s_Sub(&w, 4, s_Ids(tail.ids));
    // Tag 5 is not used by either form; the texture list goes from tag 4 straight to tag 6.
    if (tail.textures)
        s_Sub(&w, 6, s_Textures(tail));
    if (tail.end)
        w.Put(uint8_t(MS_CHUNK_TAG_END)).Put(uint32_t(0));
    return w.b;
}

// Names {"a", "bc"} give a, 0, b, c, 0, 0: the second zero in a row marks the end of the list. The
// result therefore holds embedded zeros and has to be passed on whole.
std::u16string MapwDepNames(const std::vector<std::u16string> &names) {
    std::u16string out;
    for (const std::u16string &n : names) {
        out += n;
        out.push_back(0);
    }
    out.push_back(0);
    return out;
}

std::u16string MapwPropModelFile(const std::string &path, const std::vector<MapwOutlinePoint> &outline,
                                 const std::vector<MapwLayerRecord> &layers) {
    std::vector<MdlwCollisionRecord> records;
    for (const MapwOutlinePoint &o : outline)
        records.push_back(MdlwCollisionRecord{o.flags, o.link, o.x, o.y, o.z});
    std::vector<MdlwCylinder> cylinders;
    // The layer value goes into the first cylinder field and the kind into the last; the two
    // between are zero.
    for (const MapwLayerRecord &l : layers)
        cylinders.push_back(MdlwCylinder{l.value, 0, 0, l.kind});
    const float lo[3] = {-10, -10, -20}, hi[3] = {10, 10, 0};
    MdlBytes recordBytes = MdlwCollisionRecordsChunk(records);
    // The model writer leaves the plane and linked plane bytes 0.
    for (size_t i = 0; i < outline.size(); ++i) {
        // Records start after 8 bytes and take 16 each, beginning with the four bytes plane,
        // flags, link and linked plane. For i = 2 the patched bytes are 40 and 43. The patch has
        // to come before the chunk is copied into the stream.
        recordBytes[8 + 16 * i] = outline[i].plane;
        recordBytes[8 + 16 * i + 3] = outline[i].linkedPlane;
    }
    MdlBytes file = MdlwCollisionStream(MdlwClassFlagsChunk(0, 0), recordBytes, MdlwCylindersChunk(cylinders),
                                        MdlwPlaneGroupsChunk({MdlwBoxPlanes(0, lo, hi)}));
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete before its path is returned.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(file.data()), std::streamsize(file.size()));
    // Widens the path one byte at a time, which keeps it intact only for ASCII characters.
    return std::u16string(path.begin(), path.end());
}

CProps *MapwPropsMake(const MapRect &rect, const std::vector<std::u16string> &names,
                      const std::vector<MapwBloatedProp> &props, const std::vector<MapwPropId> &ids) {
    MapwPropsTail tail;
    tail.ids = ids;
    const MapwBytes bytes = MapwPropsBloated(props, tail);
    const std::u16string deps = MapwDepNames(names);
    // The string length is not passed; the empty name at the end of deps tells the import where
    // the names stop.
    return PropsImport(rect, uint32_t(bytes.size()), bytes.data(), deps.c_str(), 0);
}

void MapwPropsInstall(CMapData *map, uint32_t count, const std::vector<MapwPropId> &ids) {
    std::vector<MapwBloatedProp> props(count);
    // The default name index 0 selects the only dependency, "prop.mdl". With count 3 the props
    // stand at x = 0, 100 and 200.
    for (uint32_t i = 0; i < count; ++i)
        props[i].position[0] = 100.0f * float(i);
    PropsDestroy(map->props);
    map->props = MapwPropsMake(MapParamsRect(map->params),
                               {u"prop.mdl"}, props, ids);
}

/*
 * Stores model files in the test archive and reads their streams back. A test describes geometry
 * and skeleton, has them turned into file bytes, stores these as the expanded stream of an id, and
 * opens the model by the path it gets back.
 */
#include "engine/model/testsupport/mdlarchivetest.h"

#include "base/rtl/rtlfile.h"
#include "engine/model/testsupport/mdlwrite.h"

#include <gtest/gtest.h>

#include <cstring>

void MdlTestWriteStream(uint32_t id, uint32_t stream, const std::vector<uint8_t> &bytes) {
    HFile f = FileOpenInArchive(nullptr, id, stream, FILE_OPEN_WRITE, nullptr);
    // A failed ASSERT leaves only this function; the caller runs on, so MdlTestPutModel still
    // returns a path.
    ASSERT_NE(f, nullptr) << "file " << id << " stream " << stream;
    EXPECT_TRUE(FileWrite(f, bytes.data(), uint32_t(bytes.size())));
    FileClose(f);
}

std::vector<uint8_t> MdlTestReadStream(uint32_t id, uint32_t stream) {
    if (!FileExists(nullptr, id, stream))
        return {};
    HFile f = FileOpenInArchive(nullptr, id, stream, FILE_OPEN_READ, nullptr);
    if (!f)
        return {};
    uint32_t bytes = 0;
    const auto *p = static_cast<const uint8_t *>(FileLock(f, &bytes));
    // Copied before the unlock, because the locked pointer must not be used afterwards.
    std::vector<uint8_t> out(p, p + bytes);
    FileUnlock(f, p);
    FileClose(f);
    return out;
}

std::u16string MdlTestArchivePath(uint32_t id) {
    char16_t path[3];
    BuildArchiveFilePath(id, path);
    return std::u16string(path, 2);
}

std::u16string MdlTestPutModel(uint32_t id, const std::vector<uint8_t> &file) {
    MdlTestWriteStream(id, MDL_STREAM_EXPANDED, file);
    return MdlTestArchivePath(id);
}

std::vector<uint8_t> MdlTestModelFile(const MdlExpGeometry &g, const MdlExpSkeleton &s,
                                      const std::vector<std::u16string> &textures) {
    return MdlWriteModelFile(g, s, textures);
}

MdlExpGeometry MdlTestQuadGeometry() {
    MdlExpGeometry g;
    g.materials.push_back(MdlExpMaterial{});
    g.layers.push_back(MdlExpLayer{});
    MdlExpGeoset s;
    s.vertexCount = 4;
    s.mdlFvf = 0x1 | 0x10;
    // Built from the same format and count as the geoset declares; the two must agree.
    s.vertices = MdlWriteTestVertices(s.mdlFvf, 4);
    // Two triangles that share the edge between vertices 1 and 2.
    s.indexes[0] = {0, 1, 2, 2, 1, 3};
    g.geosets.push_back(s);
    return g;
}

MdlExpGeometry MdlTestClusterGeometry(uint32_t mdlFvf, uint32_t classFlags) {
    MdlExpGeometry g = MdlTestQuadGeometry();
    g.classFlags = classFlags;
    g.materials[0].flags = 0x1;
    g.layers[0].flags = 0x20;
    g.layers[0].op = 4;
    g.geosets[0].mdlFvf = mdlFvf;
    // The quad's vertices were laid out for its own format, so a new format needs new ones.
    g.geosets[0].vertices = MdlWriteTestVertices(mdlFvf, 4);
    return g;
}

void MdlTestSetNames(MdlNameList *list, const std::vector<std::u16string> &names) {
    std::vector<uint8_t> bytes(4);
    const uint32_t count = uint32_t(names.size());
    std::memcpy(bytes.data(), &count, 4);
    for (const std::u16string &n : names) {
        const auto *p = reinterpret_cast<const uint8_t *>(n.c_str());
        // The terminator is included: "t0" takes 2 * 3 = 6 bytes.
        bytes.insert(bytes.end(), p, p + 2 * (n.size() + 1));
    }
    ASSERT_TRUE(MdlNameListLoad(list, bytes.data(), uint32_t(bytes.size())));
}

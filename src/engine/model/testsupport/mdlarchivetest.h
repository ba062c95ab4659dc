// Model files in the test archive (a CRtlTestArchive opened by the test):
// writing and reading a file id's streams, the path that names an id, and
// the name lists the records load.
#pragma once
#include "engine/model/mdlfile.h"
#include "engine/model/testsupport/mdlwriteexp.h"

#include <cstdint>
#include <string>
#include <vector>

// Writes the bytes as stream `stream` of file id; a test failure when the
// stream cannot be opened.
void MdlTestWriteStream(uint32_t id, uint32_t stream, const std::vector<uint8_t> &bytes);
// Stream `stream` of file id, empty when there is none.
std::vector<uint8_t> MdlTestReadStream(uint32_t id, uint32_t stream);
// The two-character archive path that names file id.
std::u16string MdlTestArchivePath(uint32_t id);
// Writes the expanded stream of file id and answers its path.
std::u16string MdlTestPutModel(uint32_t id, const std::vector<uint8_t> &file);
// An expanded model file of the geometry, the skeleton and base texture names.
std::vector<uint8_t> MdlTestModelFile(const MdlExpGeometry &g, const MdlExpSkeleton &s,
                                      const std::vector<std::u16string> &textures);
// One quad geoset (positions and one texture set) on one plain material and
// layer.
MdlExpGeometry MdlTestQuadGeometry();
// A quad fit for a ground-cover cluster: culling off, one alpha-tested layer
// of blend 7 (op byte 4), vertices of the given model format.
MdlExpGeometry MdlTestClusterGeometry(uint32_t mdlFvf = 0x1 | 0x10, uint32_t classFlags = 0);
// Loads the names into the list (count, then each name with its terminator).
void MdlTestSetNames(MdlNameList *list, const std::vector<std::u16string> &names);

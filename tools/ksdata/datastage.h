// The pre-game stage's data: the composite world the stage dresses the
// account's characters from (composite data, skeleton, part models and
// textures), the nine scenery models with their textures, the pictures of
// the character-kind cards and the carousel's border and glow textures.
// The benchmark puts the same scenery into its archive.
#pragma once
#include <string>
#include <vector>

#include "ksdata/dataart.h"
#include "ksdata/datapack.h"

struct MdlExpGeometry;

// Scenery texture files: a floor, the set, the sky and the rings.
inline constexpr uint32_t DATA_STAGE_TEXTURE_FIRST = 0x7C000;
inline constexpr uint32_t DATA_STAGE_TEXTURES = 4;

// The archive path naming file `id` (a model's texture names).
std::u16string DataArchivePath(uint32_t id);
// A plane of n x n quads from corner o along u and v, both faces drawn,
// texture coordinates 0-1 across it.
MdlExpGeometry DataStagePlane(const float o[3], const float u[3], const float v[3], uint32_t n);

void DataStageWorldFiles(std::vector<DataFile> *files);
void DataStageSceneryFiles(std::vector<DataFile> *files);
void DataStageCardFiles(std::vector<DataFile> *files);
// The picture of character-kind card `kind`.
DataImage DataStageCardPicture(uint32_t kind);
void DataStageSoundFiles(std::vector<DataFile> *files);
// All of the above.
void DataStageFiles(std::vector<DataFile> *files);

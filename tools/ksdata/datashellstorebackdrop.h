// The store's five backdrops: each a painted scene on a wide plane facing
// the store's camera, with its texture.
#pragma once
#include <cstdint>
#include <vector>

#include "ksdata/dataart.h"
#include "ksdata/datapack.h"

inline constexpr uint32_t DATA_STORE_BACKDROPS = 5;
inline constexpr uint32_t DATA_STORE_BACKDROP_MODELS[DATA_STORE_BACKDROPS] = {193159, 193156, 296983, 272066,
                                                                                200569};
inline constexpr uint32_t DATA_STORE_BACKDROP_TEXTURE_FIRST = 0x7C040;
// The planes' layer in the model file's codes: blended by source alpha (op
// 4), the texture's alpha modulated (0x2) by the model's (0x800), which the
// store sets to fade them. The texture's colour stands as painted: the
// model's colour (a dim default the store leaves) is not asked for.
inline constexpr uint8_t DATA_STORE_BACKDROP_LAYER_OP = 4;
inline constexpr uint16_t DATA_STORE_BACKDROP_LAYER_FLAGS = 0x2 | 0x800;

// The scene painted on backdrop `index`.
DataImage DataStoreBackdropPicture(uint32_t index);
void DataStoreBackdropFiles(std::vector<DataFile> *files);

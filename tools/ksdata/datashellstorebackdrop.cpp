// The store's backdrops: one plane each, wide enough to fill the store's
// view (its camera stands 60 units before the origin looking along x, -z
// up, a 75-degree view), a little behind the origin, with a painted scene:
// a castle under the night sky, ruins in the desert at dusk, a hall of
// banners, a forest under a violet moon, and the sea at sunrise. The store
// draws them faintly over its colour, so each keeps to a few strong shapes.
#include "ksdata/datashellstorebackdrop.h"

#include <cmath>
#include <utility>

#include "engine/model/mdlfile.h"
#include "engine/model/write/mdlwriteexp.h"
#include "ksdata/dataartshape.h"
#include "ksdata/datastage.h"

namespace {

constexpr uint32_t W = 256, H = 128;

// A few hundred small bright dots in the upper part: stars.
void Stars(DataImage *image, uint32_t seed, uint32_t below, uint32_t argb) {
    uint32_t h = seed;
    for (int i = 0; i < 60; ++i) {
        h = h * 1664525u + 1013904223u;
        const float x = float((h >> 8) % W), y = float((h >> 20) % below);
        DataImageDisc(image, x, y, (h & 3) ? 0.7f : 1.1f, argb);
    }
}

// A ridge of triangular peaks across the picture from `base` up.
void Ridge(DataImage *image, float base, float height, float step, uint32_t seed, uint32_t argb) {
    DataImageFillRect(image, 0, int32_t(base), int32_t(W), int32_t(H), argb);
    uint32_t h = seed;
    for (float x = -step; x < float(W) + step; x += step) {
        h = h * 1664525u + 1013904223u;
        const float peak = height * (0.5f + float((h >> 16) % 100) / 200);
        DataImageTriangle(image, x - step, base + 1, x + step, base + 1, x + float((h >> 8) % 8), base - peak, argb);
    }
}

void NightCastle(DataImage *image) {
    DataImageGradient(image, 0, 0, W, H, 0xFF060C30, 0xFF3050A0);
    Stars(image, 7, 70, 0xFFFFFFF0);
    DataImageDisc(image, 182, 30, 14, 0xFFF0F0D8);
    DataImageDisc(image, 188, 26, 12, 0x60283C80);
    Ridge(image, 96, 40, 28, 3, 0xFF1C2A58);
    Ridge(image, 110, 22, 20, 5, 0xFF0C1430);
    // The castle on its hill: a keep between two towers, lit windows.
    DataImageEllipse(image, 40, 96, 100, 40, 0xFF0C1430);
    const uint32_t stone = 0xFF080C1C;
    DataImageFillRect(image, 62, 66, 56, 36, stone);
    DataImageFillRect(image, 80, 48, 20, 22, stone);
    for (float x : {56.0f, 112.0f}) {
        DataImageFillRect(image, int32_t(x), 56, 12, 46, stone);
        DataImageTriangle(image, x - 2, 57, x + 14, 57, x + 6, 42, stone);
    }
    DataImageTriangle(image, 78, 49, 102, 49, 90, 34, stone);
    for (int i = 0; i < 4; ++i)
        DataImageFillRect(image, 64 + 14 * i, 62, 7, 5, stone);
    for (const auto &w : {std::pair{88, 56}, std::pair{70, 76}, std::pair{104, 76}, std::pair{60, 64}, std::pair{116, 64}})
        DataImageFillRect(image, w.first, w.second, 3, 5, 0xFFF0C860);
}

void DesertRuins(DataImage *image) {
    DataImageGradient(image, 0, 0, W, 80, 0xFF6A3418, 0xFFF0B050);
    DataImageDisc(image, 170, 74, 26, 0xFFFFE8A0);
    DataImageDisc(image, 170, 74, 34, 0x40FFE8A0);
    DataImageFillRect(image, 0, 80, int32_t(W), int32_t(H), 0xFFC08A40);
    DataImageEllipse(image, -40, 70, 180, 50, 0xFFD09A50);
    DataImageEllipse(image, 120, 76, 200, 44, 0xFFB07A38);
    DataImageEllipse(image, 40, 96, 240, 60, 0xFF9C6A30);
    // A broken arch: two pillars, one cut short, and its lintel.
    const uint32_t stone = 0xFF5A3A1E;
    DataImageFillRect(image, 60, 54, 10, 46, stone);
    DataImageFillRect(image, 100, 66, 10, 34, stone);
    DataImageFillRect(image, 54, 48, 34, 8, stone);
    DataImageTriangle(image, 88, 48, 96, 48, 88, 56, stone);
    DataImageFillRect(image, 56, 98, 60, 4, stone);
    // A line of travellers on the far dune.
    for (int i = 0; i < 5; ++i) {
        const float x = 152 + 9 * float(i), y = 82;
        DataImageEllipse(image, x - 3, y - 4, 7, 4, 0xFF4A2A14);
        DataImageFillRect(image, int32_t(x) - 2, int32_t(y), 1, 4, 0xFF4A2A14);
        DataImageFillRect(image, int32_t(x) + 2, int32_t(y), 1, 4, 0xFF4A2A14);
    }
}

void BannerHall(DataImage *image) {
    DataImageGradient(image, 0, 0, W, H, 0xFF1A0A0C, 0xFF5A2A24);
    DataImageGradient(image, 0, 100, W, 28, 0xFF3A1C14, 0xFF140806);
    for (int i = 0; i < 5; ++i) {
        const int32_t x = 8 + 60 * i;
        DataImageGradient(image, x, 0, 16, 100, 0xFF4A3020, 0xFF2A180E);
        DataImageFillRect(image, x - 3, 94, 22, 6, 0xFF5A3A24);
        DataImageFillRect(image, x + 2, 0, 2, 100, 0x30FFFFFF);
    }
    // Banners between the pillars: crimson with gilt edges and an emblem,
    // a notched foot.
    for (int i = 0; i < 4; ++i) {
        const float x = 38 + 60 * float(i);
        DataImageFillRect(image, int32_t(x) - 2, 8, 30, 3, 0xFFD8B060);
        DataImageFillRect(image, int32_t(x), 10, 26, 56, 0xFFD8B060);
        DataImageFillRect(image, int32_t(x) + 2, 10, 22, 54, 0xFF9A1C20);
        DataImageTriangle(image, x, 65, x + 13, 65, x, 76, 0xFFD8B060);
        DataImageTriangle(image, x + 13, 65, x + 26, 65, x + 26, 76, 0xFFD8B060);
        DataImageTriangle(image, x + 2, 63, x + 13, 63, x + 2, 72, 0xFF9A1C20);
        DataImageTriangle(image, x + 13, 63, x + 24, 63, x + 24, 72, 0xFF9A1C20);
        DataImageDisc(image, x + 13, 32, 7, 0xFFD8B060);
        DataImageDisc(image, x + 13, 32, 4, 0xFF9A1C20);
    }
    // Torchlight on the floor.
    for (int i = 0; i < 5; ++i)
        DataImageEllipse(image, float(60 * i) - 6, 100, 44, 10, 0x30F0A040);
}

void VioletForest(DataImage *image) {
    DataImageGradient(image, 0, 0, W, H, 0xFF1A0C2C, 0xFF6A3C7A);
    Stars(image, 11, 50, 0xC0FFE8FF);
    DataImageDisc(image, 92, 30, 18, 0xFFE8D0F0);
    DataImageDisc(image, 92, 30, 26, 0x30E8D0F0);
    uint32_t h = 19;
    for (int layer = 0; layer < 2; ++layer) {
        const uint32_t argb = layer ? 0xFF140A1C : 0xFF2C1A3C;
        const float base = layer ? 122.0f : 104.0f, size = layer ? 34.0f : 24.0f;
        DataImageFillRect(image, 0, int32_t(base) - 2, int32_t(W), int32_t(H), argb);
        for (float x = layer ? 4.0f : 14.0f; x < float(W); x += size * 0.8f) {
            h = h * 1664525u + 1013904223u;
            const float tall = size * (1.4f + float((h >> 16) % 60) / 100);
            for (int tier = 0; tier < 3; ++tier) {
                const float top = base - tall + float(tier) * tall * 0.25f, half = size * (0.3f + 0.12f * float(tier));
                DataImageTriangle(image, x - half, top + tall * 0.4f, x + half, top + tall * 0.4f, x, top, argb);
            }
            DataImageFillRect(image, int32_t(x) - 1, int32_t(base - tall * 0.15f), 3, int32_t(tall * 0.2f), argb);
        }
    }
    // Fireflies.
    for (int i = 0; i < 14; ++i) {
        h = h * 1664525u + 1013904223u;
        const float x = float((h >> 8) % W), y = 70 + float((h >> 20) % 50);
        DataImageDisc(image, x, y, 2.5f, 0x50F0FF90);
        DataImageDisc(image, x, y, 1, 0xFFF0FFA0);
    }
}

void SeaSunrise(DataImage *image) {
    DataImageGradient(image, 0, 0, W, 72, 0xFF203C70, 0xFFF0A860);
    DataImageDisc(image, 128, 72, 22, 0xFFFFE0A0);
    DataImageDisc(image, 128, 72, 32, 0x40FFE0A0);
    // Clouds: strings of flattened discs.
    for (const auto &c : {std::pair{40.0f, 20.0f}, std::pair{190.0f, 30.0f}, std::pair{100.0f, 44.0f}})
        for (int i = 0; i < 4; ++i)
            DataImageEllipse(image, c.first + 10 * float(i), c.second - float(i % 2) * 3, 26, 9, 0x90F8D8C8);
    DataImageGradient(image, 0, 72, W, 56, 0xFF2A5A8A, 0xFF0C2440);
    // The sun's path on the water and the waves.
    for (int k = 0; k < 10; ++k) {
        const float y = 76 + 5 * float(k), half = 20 - 1.5f * float(k);
        DataImageFillRect(image, int32_t(128 - half), int32_t(y), int32_t(2 * half), 2, 0xA0FFE0A0);
    }
    for (int k = 0; k < 24; ++k) {
        const float x = float((k * 53) % int(W)), y = 80 + float((k * 29) % 44);
        DataImageLine(image, x, y, x + 6, y - 1.5f, 1, 0x80A0C8F0);
        DataImageLine(image, x + 6, y - 1.5f, x + 12, y, 1, 0x80A0C8F0);
    }
    // An island with a tower on the left, a ship's sail on the right.
    DataImageEllipse(image, 56, 64, 54, 16, 0xFF1C2C30);
    DataImageFillRect(image, 74, 46, 6, 22, 0xFF1C2C30);
    DataImageTriangle(image, 72, 47, 82, 47, 77, 40, 0xFF1C2C30);
    DataImageTriangle(image, 180, 60, 180, 80, 196, 78, 0xFFE8E0D0);
    DataImageFillRect(image, 178, 58, 2, 24, 0xFF3A2A1C);
    DataImageRoundRect(image, 166, 80, 34, 6, 3, 0xFF3A2A1C);
}

}  // namespace

DataImage DataStoreBackdropPicture(uint32_t index) {
    DataImage image = DataImageCreate(W, H, 0xFF000000);
    switch (index) {
    case 0:
        NightCastle(&image);
        break;
    case 1:
        DesertRuins(&image);
        break;
    case 2:
        BannerHall(&image);
        break;
    case 3:
        VioletForest(&image);
        break;
    default:
        SeaSunrise(&image);
        break;
    }
    return image;
}

void DataStoreBackdropFiles(std::vector<DataFile> *files) {
    // 240 x 120 units at x = 60, its top edge at -z. The view's 75 degrees
    // are measured across the diagonal: 120 units from the camera it shows
    // 147 x 110 units on a 4:3 screen and 160 x 90 on a 16:9 one, so the
    // plane fills both, and the scenes keep their subjects in the middle
    // three fifths of the picture.
    const float o[3] = {60, 120, -60}, u[3] = {0, -240, 0}, v[3] = {0, 0, 120};
    // The store fades each backdrop in and keeps it faint through the
    // model's alpha: the layer blends by alpha, its alpha the texture's
    // times the model's.
    MdlExpGeometry plane = DataStagePlane(o, u, v, 1);
    plane.layers[0].op = DATA_STORE_BACKDROP_LAYER_OP;
    plane.layers[0].flags = DATA_STORE_BACKDROP_LAYER_FLAGS;
    for (uint32_t i = 0; i < DATA_STORE_BACKDROPS; ++i) {
        const uint32_t texture = DATA_STORE_BACKDROP_TEXTURE_FIRST + i;
        files->push_back({DATA_STORE_BACKDROP_MODELS[i],
                          MdlWriteModelFile(plane, MdlExpSkeleton{}, {DataArchivePath(texture)}),
                          MDL_STREAM_EXPANDED});
        DataFile image{texture, {}};
        if (DataArtBuild(DataStoreBackdropPicture(i), &image.bytes))
            files->push_back(std::move(image));
    }
}

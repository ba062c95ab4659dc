#include "ksdata/datastage.h"

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <string>

#include "base/rtl/rtlfile.h"
#include "base/rtl/rtllog.h"
#include "composite/write/cpsworldwrite.h"
#include "engine/gr/grfvf.h"
#include "engine/model/mdlfile.h"
#include "engine/model/mdlfvf.h"
#include "engine/model/write/mdlwriteexp.h"
#include "ksdata/dataart.h"
#include "ksdata/datamp3.h"
#include "ksdata/datasound.h"
#include "ui/char/uicharkind.h"
#include "ui/uicardselect.h"
#include "ui/uipregame.h"
#include "ui/uipregamestage.h"

namespace {

enum : uint32_t { TEX_FLOOR, TEX_SET, TEX_SKY, TEX_RING };

bool Add(uint32_t fileId, const DataImage &image, std::vector<DataFile> *files) {
    DataFile out{fileId, {}};
    if (!DataArtBuild(image, &out.bytes))
        return false;
    files->push_back(std::move(out));
    return true;
}

DataImage SceneryTexture(uint32_t kind) {
    DataImage image = DataImageCreate(32, 32, 0xFF202020);
    switch (kind) {
    case TEX_FLOOR:
        // Dark flagstones.
        DataImageGradient(&image, 0, 0, 32, 32, 0xFF2A2C33, 0xFF1C1E24);
        DataImageFrame(&image, 0, 0, 16, 16, 1, 0xFF121317);
        DataImageFrame(&image, 16, 16, 16, 16, 1, 0xFF121317);
        DataImageFrame(&image, 16, 0, 16, 16, 1, 0xFF16171C);
        DataImageFrame(&image, 0, 16, 16, 16, 1, 0xFF16171C);
        break;
    case TEX_SET:
        // A wall under a warm light from above.
        DataImageGradient(&image, 0, 0, 32, 32, 0xFF4A3C2C, 0xFF1A1612);
        break;
    case TEX_SKY:
        DataImageGradient(&image, 0, 0, 32, 32, 0xFF0A0E1C, 0xFF232A44);
        DataImageDisc(&image, 7, 6, 0.8f, 0xFFE0E0F0);
        DataImageDisc(&image, 22, 10, 0.8f, 0xFFC0C8E0);
        break;
    default:
        // A gold ring on transparent ground.
        image = DataImageCreate(32, 32, 0x00000000);
        DataImageDisc(&image, 16, 16, 15, 0xFFD8B060);
        DataImageDisc(&image, 16, 16, 12, 0xFF3A2E18);
        break;
    }
    return image;
}

}  // namespace

std::u16string DataArchivePath(uint32_t id) {
    char16_t path[3];
    BuildArchiveFilePath(id, path);
    return std::u16string(path, 2);
}

// A plane of n x n quads from corner o along u and v, both faces drawn,
// texture coordinates 0-1 across it.
MdlExpGeometry DataStagePlane(const float o[3], const float u[3], const float v[3], uint32_t n) {
    MdlExpGeometry g;
    g.materials.push_back(MdlExpMaterial{});
    g.layers.push_back(MdlExpLayer{});
    MdlExpGeoset s;
    s.mdlFvf = 0x1 | 0x10;
    s.vertexCount = (n + 1) * (n + 1);
    s.vertices = MdlWriteTestVertices(s.mdlFvf, s.vertexCount);
    const uint32_t gr = MdlFvfToGrFvf(s.mdlFvf);
    const size_t stride = s.vertices.size() / s.vertexCount;
    for (uint32_t j = 0; j <= n; ++j) {
        for (uint32_t i = 0; i <= n; ++i) {
            const float a = float(i) / float(n), b = float(j) / float(n);
            const float pos[3] = {o[0] + a * u[0] + b * v[0], o[1] + a * u[1] + b * v[1], o[2] + a * u[2] + b * v[2]};
            const float uv[2] = {a, b};
            uint8_t *p = s.vertices.data() + (j * (n + 1) + i) * stride;
            std::memcpy(p, pos, sizeof(pos));
            std::memcpy(p + GrFvfGetTexCoordOffset(gr, 0), uv, sizeof(uv));
        }
    }
    for (uint32_t j = 0; j < n; ++j) {
        for (uint32_t i = 0; i < n; ++i) {
            const uint16_t p = uint16_t(j * (n + 1) + i), q = uint16_t(p + 1), r = uint16_t(p + n + 1),
                           t = uint16_t(r + 1);
            s.indexes[0].insert(s.indexes[0].end(), {p, q, r, r, q, t, p, r, q, r, t, q});
        }
    }
    g.geosets.push_back(s);
    return g;
}

// A figure before its colours.
DataImage DataStageCardPicture(uint32_t kind) {
    const bool pvp = kind == CHAR_KIND_PVP;
    DataImage image = DataImageCreate(64, 128, 0xFF000000);
    DataImageGradient(&image, 0, 0, 64, 128, pvp ? 0xFF5A1A14 : 0xFF14405A, pvp ? 0xFF1A0806 : 0xFF061A24);
    DataImageDisc(&image, 32, 35, 9, 0xFFE8D0B0);                    // head
    DataImageTriangle(&image, 32, 44, 14, 110, 50, 110, 0xFF303848);  // robe
    if (pvp) {
        DataImageLine(&image, 10, 60, 54, 100, 3, 0xFFC8C8D0);  // crossed blades
        DataImageLine(&image, 54, 60, 10, 100, 3, 0xFFC8C8D0);
    } else {
        DataImageLine(&image, 50, 30, 50, 115, 2, 0xFF8A6A3A);  // staff
        DataImageDisc(&image, 50, 28, 3.5f, 0xFF80C0F0);
    }
    DataImageFrame(&image, 0, 0, 64, 128, 2, 0xFFD8B060);
    return image;
}

namespace {

// A mono mp3 of the tones (Hz) summed, faded in and out.
std::vector<uint8_t> Tones(std::initializer_list<float> tones, float seconds, float level) {
    constexpr uint32_t RATE = 22050;
    const auto frames = uint32_t(seconds * RATE);
    std::vector<int16_t> pcm(frames);
    for (uint32_t i = 0; i < frames; ++i) {
        const float t = float(i) / RATE;
        const float fade = std::fmin(1.0f, std::fmin(t, seconds - t) / 0.1f);
        float v = 0;
        for (float f : tones)
            v += std::sin(6.2831853f * f * t);
        pcm[i] = int16_t(std::lround(v / float(tones.size()) * fade * level * 32767));
    }
    std::vector<uint8_t> mp3;
    if (!DataMp3Encode(pcm.data(), frames, RATE, &mp3))
        LogMsgA(2, "The stage's sounds could not be encoded");
    return mp3;
}

}  // namespace

void DataStageWorldFiles(std::vector<DataFile> *files) {
    std::vector<CpsWorldFile> world;
    CpsWorldOptions options;
    options.figure = true;
    // Block-compressed as the graphics core keeps them: the same texels at
    // a quarter of the bytes, which leaves room for the creatures.
    options.textureFormat = GR_FORMAT_DXT5;
    options.sounds = DataSoundCharacterSounds();
    options.heldSounds = DataSoundHeldSounds();
    options.creatureSounds = DataSoundCreatureSounds();
    CpsWorldWrite(options, &world);
    for (CpsWorldFile &f : world)
        files->push_back({f.fileId, std::move(f.bytes), f.stream});
}

void DataStageSceneryFiles(std::vector<DataFile> *files) {
    // Heights grow towards negative z: a floor, the set as a back wall
    // carrying the stage point at the origin, side walls, a far sky wall and
    // small rings at the feet; each quad both ways.
    struct Part {
        float o[3], u[3], v[3];
        uint32_t n;
        uint32_t texture;
    };
    const Part parts[PREGAME_STAGE_MODELS] = {
        {{-500, -250, 0}, {1000, 0, 0}, {0, 0, -500}, 40, TEX_SET},          // set
        {{-20, -20, -1}, {40, 0, 0}, {0, 40, 0}, 4, TEX_RING},               // marker
        {{-500, -500, 0}, {1000, 0, 0}, {0, 1000, 0}, 40, TEX_FLOOR},        // floor
        {{-500, -500, 0}, {1000, 0, 0}, {0, 1000, 0}, 40, TEX_FLOOR},        // shaded floor
        {{-500, -500, -0.5f}, {1000, 0, 0}, {0, 1000, 0}, 10, TEX_FLOOR},    // reflective floor
        {{-30, -30, -0.5f}, {60, 0, 0}, {0, 60, 0}, 4, TEX_RING},            // stage point ring
        {{-6000, -3000, 500}, {12000, 0, 0}, {0, 0, -6500}, 10, TEX_SKY},    // sky
        {{-300, -500, 0}, {0, 1000, 0}, {0, 0, -400}, 20, TEX_SET},          // extra, left
        {{300, -500, 0}, {0, 1000, 0}, {0, 0, -400}, 20, TEX_SET},           // extra, right
    };
    for (uint32_t n = 0; n < PREGAME_STAGE_MODELS; ++n) {
        const Part &p = parts[n];
        MdlExpSkeleton s;
        if (n == PREGAME_MODEL_SET) {
            s.actionPoints = {{PREGAME_KEY_STAGE_POINT, {0, 0, 0}}};
            s.bones[0].flags = 1 << 8;  // the root bone holds one point
        }
        DataFile out{PREGAME_STAGE_MODEL_DEFS[n].fileId,
                     MdlWriteModelFile(DataStagePlane(p.o, p.u, p.v, p.n), s,
                                       {DataArchivePath(DATA_STAGE_TEXTURE_FIRST + p.texture)}),
                     MDL_STREAM_EXPANDED};
        files->push_back(std::move(out));
    }
    for (uint32_t t = 0; t < DATA_STAGE_TEXTURES; ++t)
        Add(DATA_STAGE_TEXTURE_FIRST + t, SceneryTexture(t), files);
}

void DataStageCardFiles(std::vector<DataFile> *files) {
    for (uint32_t kind = 0; kind < CHAR_KIND_COUNT; ++kind)
        Add(CHAR_KIND_CARDS[kind].pictureFile, DataStageCardPicture(kind), files);
}

void DataStageSoundFiles(std::vector<DataFile> *files) {
    // The music: eight bars in A minor; the stage: a short low swell.
    files->push_back({PREGAME_MUSIC_FILE, DataSoundMusic(220.0f, 8, 0x51A7E)});
    files->push_back({PREGAME_STAGE_SOUND_FILE, Tones({110.0f}, 0.5f, 0.3f)});
    // The carousel's and the kind page's short cues.
    files->push_back({CARD_SELECT_SOUND_HIGHLIGHT, Tones({880.0f}, 0.2f, 0.2f)});
    files->push_back({CARD_SELECT_SOUND_FADE_IN, Tones({440.0f, 660.0f}, 0.2f, 0.2f)});
    files->push_back({CHAR_KIND_SOUND_BUTTON, Tones({587.33f}, 0.2f, 0.2f)});
    files->push_back({CARD_SELECT_SOUND_SELECT, Tones({523.25f, 783.99f}, 0.3f, 0.25f)});
}

void DataStageFiles(std::vector<DataFile> *files) {
    DataStageWorldFiles(files);
    DataStageSceneryFiles(files);
    DataStageCardFiles(files);
    DataStageSoundFiles(files);
}

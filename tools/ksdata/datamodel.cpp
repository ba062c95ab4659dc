// The model system's data: the effect table the interface loads at start-up.
// Each effect the client turns on adds one coloured layer to layered
// materials (binary materials keep their look: the table names no AMAT file).
// Also the interface's own models: the cipher book, a page-sized plane with
// its folding sequence; and the agent view's own: water splashes and
// ripples, the level-up, healing and damage glows, the map-type player
// model, the markers over non-player characters, the status model and the
// projectile in hand, small lathed shapes each with its own texture; the
// skills' effects also sound as they start. And the game view's
// celebration of a mission completed: a golden orb with the completion's
// sequences.
#include "ksdata/datashell.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "engine/model/mdlametwrite.h"
#include "engine/model/mdlapi.h"
#include "engine/model/mdlfile.h"
#include "engine/model/write/mdlwrite.h"
#include "engine/model/write/mdlwriteexp.h"
#include "ksdata/dataart.h"
#include "ksdata/datashape.h"
#include "ksdata/datasound.h"
#include "ksdata/datastage.h"
#include "ui/game/book/bookcipher.h"
#include "ui/game/missions/gmquestdone.h"

namespace {

// File code 1 is the additive texture operation.
constexpr uint32_t ADD = 1;

struct DataEffect {
    uint32_t id;
    uint32_t color;  // ARGB added to the lit surface
};

// Ascending ids, as the table is searched.
const DataEffect s_effects[] = {
    {3, 0xFF3A1410},   // a targeted agent
    {4, 0xFF303030},   // the character picked on the character screen
    {5, 0xFF404040},   // the agent under the mouse
    {8, 0xFF10283A},   // an agent of the player's party
    {10, 0xFF143A14},  // an agent the player may talk to
};

// The agent view's models and the texture each one names.
constexpr uint32_t ATTACH_TEXTURE_FIRST = 0x7C010;
// The mission celebration's texture, after the attached models' textures.
constexpr uint32_t MISSION_DONE_TEXTURE = 0x7C030;
constexpr uint32_t MISSION_DONE_COLOUR = 0xFFFFD040;
// Each sequence's length in the model's time units (100000 a second).
constexpr uint32_t MISSION_DONE_SEQUENCE_TIME = 300000;
enum : uint32_t { SHAPE_SPLASH, SHAPE_RIPPLE, SHAPE_GLOW, SHAPE_ARROW, SHAPE_MARKER, SHAPE_ORB, SHAPE_SPEAR };
struct DataAttachModel {
    uint32_t fileId;
    uint32_t shape;
    uint32_t colour;  // the texture's, ARGB
    uint32_t sound = 0;  // a sound file its sequence starts with, 0 none
};
const DataAttachModel s_attachModels[] = {
    {0x1A3C2, SHAPE_SPLASH, 0xC0D8ECFF}, {0x1A3C3, SHAPE_SPLASH, 0xA0B0D8F0}, {0x1A3C4, SHAPE_RIPPLE, 0x90E0F0FF},
    {0x1A3C5, SHAPE_RIPPLE, 0x70C0E0F8}, {0x1A3C6, SHAPE_RIPPLE, 0x50A0D0F0}, {0x1A3D0, SHAPE_GLOW, 0xA0FFD860},
    {0x1A3D1, SHAPE_GLOW, 0xA060FF80},   {0x1A3D2, SHAPE_GLOW, 0xA0FF4030},   {0x1A3D3, SHAPE_ARROW, 0xFF40A0FF},
    // Markers: four kinds of non-player character, three sizes each.
    {0x1A3E0, SHAPE_MARKER, 0xFFFFD040}, {0x1A3E1, SHAPE_MARKER, 0xFFFFD040}, {0x1A3E2, SHAPE_MARKER, 0xFFFFD040},
    {0x1A3E3, SHAPE_MARKER, 0xFF40FF60}, {0x1A3E4, SHAPE_MARKER, 0xFF40FF60}, {0x1A3E5, SHAPE_MARKER, 0xFF40FF60},
    {0x1A3E6, SHAPE_MARKER, 0xFF50A0FF}, {0x1A3E7, SHAPE_MARKER, 0xFF50A0FF}, {0x1A3E8, SHAPE_MARKER, 0xFF50A0FF},
    {0x1A3E9, SHAPE_MARKER, 0xFFFF6040}, {0x1A3EA, SHAPE_MARKER, 0xFFFF6040}, {0x1A3EB, SHAPE_MARKER, 0xFFFF6040},
    {0x1A3F0, SHAPE_ORB, 0xFFE0E0FF},    {0x1A3F1, SHAPE_SPEAR, 0xFFB08850},
    // The effects the sample world's skills play (the effect table's model
    // of effect n is 760000 + n): the attack's hit and the spell's burst.
    {760001, SHAPE_GLOW, 0xA0FFF0A0, DATA_SOUND_SKILL_HIT}, {760620, SHAPE_ORB, 0xC0FF8040, DATA_SOUND_SKILL_BURST},
    // The ring on the ground where a click sends the character.
    {0x2389, SHAPE_RIPPLE, 0xC0F0F060},
};

DataMesh AttachShape(uint32_t shape, uint32_t variant) {
    DataMesh mesh;
    const float origin[3] = {0, 0, 0};
    switch (shape) {
    case SHAPE_SPLASH:
        DataMeshLathe(&mesh, origin, {6, 0, 9, 6, 14, 14, 18, 16}, 12);
        break;
    case SHAPE_RIPPLE:
        DataMeshLathe(&mesh, origin, {10, 0.5f, 14, 0.5f, 18, 0.5f}, 16);
        break;
    case SHAPE_GLOW:
        DataMeshLathe(&mesh, origin, {22, 0, 20, 40, 12, 80, 0, 96}, 12);
        break;
    case SHAPE_ARROW: {
        DataMeshLathe(&mesh, origin, {0, 0, 8, 12, 3, 12, 3, 30, 0, 30}, 8);
        break;
    }
    case SHAPE_MARKER: {
        // A gem standing on its point above the head; later files larger.
        const float k = 1.0f + 0.25f * float(variant);
        DataMeshLathe(&mesh, origin, {0, 0, 6 * k, 10 * k, 4 * k, 16 * k, 0, 18 * k}, 6);
        break;
    }
    case SHAPE_ORB:
        DataMeshLathe(&mesh, origin, {0, 0, 3, 1, 5, 4, 5, 6, 3, 9, 0, 10}, 10);
        break;
    default:
        // A short spear lying along the hand's x axis.
        DataMeshLathe(&mesh, origin, {0, -4, 1, 0, 1, 36, 3, 38, 0, 46}, 6);
        for (size_t i = 0; i < mesh.xyz.size(); i += 3) {
            const float z = mesh.xyz[i + 2];
            mesh.xyz[i + 2] = mesh.xyz[i];
            mesh.xyz[i] = -z;
        }
        break;
    }
    return mesh;
}

// The model's texture: its colour lighter at the top, a bright band round
// the middle.
DataImage AttachTexture(uint32_t colour) {
    DataImage image = DataImageCreate(16, 16, colour);
    const uint32_t alpha = colour & 0xFF000000;
    DataImageGradient(&image, 0, 0, 16, 16, alpha | 0xFFFFFF, colour);
    DataImageGradient(&image, 0, 4, 16, 12, colour, alpha | ((colour >> 1) & 0x7F7F7F));
    DataImageFillRect(&image, 0, 7, 16, 2, 0x80FFFFFF);
    return image;
}

}  // namespace

void DataModelFiles(std::vector<DataFile> *files) {
    AmetwFile f;
    f.flags = 1;  // file-id keys
    for (const DataEffect &e : s_effects) {
        AmetwEffect effect;
        effect.id = e.id;
        effect.layers.push_back({ADD, 0, uint32_t(f.colors.size()), 0, 0});
        f.colors.push_back(e.color);
        f.effects.push_back(std::move(effect));
    }
    files->push_back({MODEL_EFFECT_FILE_ID, AmetwWrite(f)});

    // Facing the control's eye on the y axis, about as large as its view.
    const float o[3] = {-16, 0, -20}, u[3] = {32, 0, 0}, v[3] = {0, 0, 40};
    MdlExpSkeleton book;
    book.sequences = {MdlExpSequence{0, 1, 0, 1000}, MdlExpSequence{0, BK_CIPHER_SEQUENCE, 1000, 2000}};
    files->push_back({BK_CIPHER_MODEL_FILE,
                      MdlWriteModelFile(DataStagePlane(o, u, v, 1), book, {DataArchivePath(DATA_SHELL_BOOK_ALBUM_ART)}),
                      MDL_STREAM_EXPANDED});

    for (uint32_t i = 0; i < sizeof(s_attachModels) / sizeof(s_attachModels[0]); ++i) {
        const DataAttachModel &m = s_attachModels[i];
        const uint32_t texture = ATTACH_TEXTURE_FIRST + i;
        const uint32_t variant = m.shape == SHAPE_MARKER ? (m.fileId - 0x1A3E0) % 3 : 0;
        const MdlExpGeometry geometry = DataMeshGeometry(AttachShape(m.shape, variant));
        if (m.sound) {
            // The effect's sequence starts its sound (played where the
            // effect stands and following it).
            MdlExpSkeleton skeleton;
            skeleton.soundEvents = {MdlExpSoundEvent{0, 0, 0, 1, {}}};
            files->push_back(
                {m.fileId,
                 MdlwChunkFile(MDL_FILE_TYPE_MODEL, {{MDL_CHUNK_GEOMETRY, MdlWriteGeometryChunk(geometry)},
                                                     {MDL_CHUNK_SKELETON, MdlWriteSkeletonChunk(skeleton)},
                                                     {MDL_CHUNK_BASE_TEX_NAMES, MdlWriteNameList({DataArchivePath(texture)})},
                                                     {MDL_CHUNK_SOUND_NAMES, MdlWriteNameList({DataArchivePath(m.sound)})}}),
                 MDL_STREAM_EXPANDED});
        } else {
            files->push_back({m.fileId, MdlWriteModelFile(geometry, MdlExpSkeleton{}, {DataArchivePath(texture)}),
                              MDL_STREAM_EXPANDED});
        }
        DataFile image{texture, {}};
        if (DataArtBuild(AttachTexture(m.colour), &image.bytes))
            files->push_back(std::move(image));
    }

    // The mission celebration: one sequence of each completion kind, one
    // after the other on the model's time line, in the order of their ids
    // (the model finds a sequence by its id).
    MdlExpSkeleton celebration;
    std::vector<uint32_t> ids(std::begin(GM_QUEST_DONE_MISSION_SEQUENCES), std::end(GM_QUEST_DONE_MISSION_SEQUENCES));
    std::sort(ids.begin(), ids.end());
    uint32_t at = 0;
    for (const uint32_t id : ids) {
        celebration.sequences.push_back(MdlExpSequence{0, id, at, at + MISSION_DONE_SEQUENCE_TIME});
        at += MISSION_DONE_SEQUENCE_TIME;
    }
    files->push_back({GM_QUEST_DONE_FILE_MISSION,
                      MdlWriteModelFile(DataMeshGeometry(AttachShape(SHAPE_ORB, 0)), celebration,
                                        {DataArchivePath(MISSION_DONE_TEXTURE)}),
                      MDL_STREAM_EXPANDED});
    DataFile image{MISSION_DONE_TEXTURE, {}};
    if (DataArtBuild(AttachTexture(MISSION_DONE_COLOUR), &image.bytes))
        files->push_back(std::move(image));
}

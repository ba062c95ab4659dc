#include "composite/write/cpsworldwrite.h"

#include "base/rtl/rtlarray.h"
#include "base/rtl/rtlfile.h"
#include "composite/cpsint.h"
#include "composite/data/cpsdata.h"
#include "composite/write/cpsdatawrite.h"
#include "const/tool/constcomposite.h"
#include "engine/gr/grimage.h"
#include "engine/model/mdlfile.h"
#include "engine/gr/grfvf.h"
#include "engine/model/mdlfvf.h"
#include "engine/model/write/mdlcompwrite.h"
#include "engine/model/write/mdlwrite.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace {

// Texture file ids: base + part x 0x40 + sex x 0x10 + texture slot x 2, plus
// 1 for the half-resolution file. Geometry files count from their own base.
constexpr uint32_t TEXTURE_BASE = 0x71000;
constexpr uint32_t TEXTURE_PART_STRIDE = 0x40;
constexpr uint32_t GEOMETRY_BASE = 0x7A000;
constexpr uint32_t ACTION_POINTS[4] = {0x0932B878, 0x5F19EA9B, 0x00009A20, 0x002AE38F};
constexpr uint32_t ACTION_POINT_HEAD = 0x00009A20;
constexpr uint32_t ACTION_POINT_PORTRAIT = 0x00008EBF;
// Sequence event codes of the left and the right foot's step.
constexpr uint8_t EVENT_FOOT_0 = 2;
constexpr uint8_t EVENT_FOOT_1 = 6;

uint32_t Expand5(uint32_t v) {
    return v << 3 | v >> 2;
}

uint32_t Expand6(uint32_t v) {
    return v << 2 | v >> 4;
}

std::u16string ArchivePath(uint32_t id) {
    char16_t path[3];
    BuildArchiveFilePath(id, path);
    return std::u16string(path, 2);
}

uint32_t Mix(uint32_t v) {
    v ^= v >> 16;
    v *= 0x7FEB352D;
    v ^= v >> 15;
    v *= 0x846CA68B;
    v ^= v >> 16;
    return v;
}

MdlExpSkeleton PlainSkeleton() {
    MdlCompBones b;
    b.bones = 2;
    b.moving = 2;  // none moves
    return MdlCompSkeleton(b, false);
}

// The composite's own skeleton: the link points' action points, a bounding
// cylinder of height 72 (linked items keep scale 1) and a second-long
// sequence for each of the idle, walk, run and attack animations. On a
// figure the head's point sits in its top band, the portrait's at the chin
// and the others at its middle, so that views framed on them see the figure.
MdlExpSkeleton CompositeSkeleton(const CpsWorldOptions &options) {
    const bool figure = options.figure;
    MdlCompBones b;
    b.bones = 2;
    b.moving = 2;
    MdlExpSkeleton s = MdlCompSkeleton(b, true);
    const MdlExpSequence plain = s.sequences.empty() ? MdlExpSequence{} : s.sequences[0];
    s.sequences.clear();
    s.timeTicks.clear();
    s.timeCodes.clear();
    uint32_t start = 0;
    for (uint32_t id : CPS_WORLD_SEQUENCES) {
        MdlExpSequence q = plain;
        q.id = id;
        q.start = start;
        q.end = start + 100000;  // ticks of 10 microseconds
        start = q.end;
        q.first = q.after = uint8_t(s.timeTicks.size());
        // A step of each foot in every stride, as the agent view times footsteps.
        if (!options.sounds.empty() && (id == CPS_WORLD_SEQ_WALK || id == CPS_WORLD_SEQ_RUN)) {
            s.timeTicks.insert(s.timeTicks.end(), {20000, 70000});
            s.timeCodes.insert(s.timeCodes.end(), {EVENT_FOOT_0, EVENT_FOOT_1});
            q.after = uint8_t(s.timeTicks.size());
        }
        s.sequences.push_back(q);
    }
    // The list is searched by key: sorted, each record naming its own file.
    std::vector<std::pair<uint32_t, std::u16string>> sounds = options.sounds;
    std::stable_sort(sounds.begin(), sounds.end(), [](const auto &x, const auto &y) { return x.first < y.first; });
    for (uint32_t i = 0; i < sounds.size(); ++i)
        s.soundFiles.push_back(MdlExpSkeleton::SoundFile{i, 0, sounds[i].first});
    for (uint32_t i = 0; i < 4; ++i) {
        MdlExpSkeleton::ActionPoint ap;
        ap.key = ACTION_POINTS[i];
        ap.position[0] = float(i) * 4.0f;
        ap.position[2] = 40.0f;
        if (figure) {
            ap.position[0] = float(i) * 4.0f - 6.0f;
            ap.position[2] = ACTION_POINTS[i] == ACTION_POINT_HEAD ? -66.0f : -36.0f;
        }
        s.actionPoints.push_back(ap);
    }
    // The portrait point at the figure's chin: the doll's portrait views and
    // the creation screen's previews frame the head on it.
    if (figure) {
        MdlExpSkeleton::ActionPoint ap;
        ap.key = ACTION_POINT_PORTRAIT;
        ap.position[2] = -56.0f;
        s.actionPoints.push_back(ap);
    }
    s.cylinders.push_back(MdlExpSkeleton::Cylinder{0, 10.0f, 72.0f, 0.0f});
    return s;
}

// The skeleton's file, with the names of its sounds in key order.
std::vector<uint8_t> SkeletonFile(const CpsWorldOptions &options) {
    const MdlExpSkeleton s = CompositeSkeleton(options);
    if (options.sounds.empty())
        return MdlCompSkeletonFile(s);
    std::vector<std::pair<uint32_t, std::u16string>> sounds = options.sounds;
    std::stable_sort(sounds.begin(), sounds.end(), [](const auto &x, const auto &y) { return x.first < y.first; });
    std::vector<std::u16string> names;
    for (const auto &[key, name] : sounds)
        names.push_back(name);
    return MdlwChunkFile(MDL_FILE_TYPE_MODEL, {{MDL_CHUNK_SKELETON, MdlWriteSkeletonChunk(s)},
                                               {MDL_CHUNK_SOUND_NAMES, MdlWriteNameList(names)}});
}


// ---- The figure: each part a few lathed tubes of a small humanoid 72 units
// tall (heights grow towards negative z, the front is +y, as the agent
// views place models, the sides +-x),
// drawing its own texture rather than a blit slot, so that every part shows
// where it belongs on the body whatever the layout of the composite blits.

enum FigureLook : uint32_t { LOOK_NONE, LOOK_HEAD, LOOK_HAIR, LOOK_TORSO, LOOK_ARMS, LOOK_LEGS, LOOK_FEET, LOOK_EMBLEM,
                             LOOK_HAT };

// One ring of a tube: height above the feet and the radii across (x) and
// from front to back (y).
struct Ring {
    float h, rx, ry;
};

// A tube's rings run from its foot up.
struct Tube {
    float cx, cy;
    std::vector<Ring> rings;
};

// The tubes of a look; a woman's figure is a little narrower.
std::vector<Tube> FigureTubes(uint32_t look, uint32_t sex) {
    const float w = sex ? 0.88f : 1.0f;
    const auto limbs = [&](float cx, std::vector<Ring> rings, float forward = 0) {
        for (Ring &r : rings) {
            r.rx *= w;
            r.ry *= w;
        }
        return std::vector<Tube>{{-cx * w, forward, rings}, {cx * w, forward, rings}};
    };
    switch (look) {
    case LOOK_HEAD:
        return {{0, 0, {{54, 0.1f, 0.1f}, {54.5f, 2.4f, 2.4f}, {57.5f, 2.6f, 2.6f}, {58.5f, 4.6f, 4.2f},
                        {61, 5.8f, 5.2f}, {64, 5.9f, 5.3f}, {67, 4.8f, 4.4f}, {69, 2.6f, 2.4f}, {69.8f, 0.1f, 0.1f}}}};
    case LOOK_HAIR:
        return {{0, -0.6f, {{58, 5.0f, 4.4f}, {61, 6.2f, 5.8f}, {64.5f, 6.4f, 5.9f}, {67.5f, 5.3f, 4.9f},
                            {70, 2.9f, 2.7f}, {70.8f, 0.1f, 0.1f}}}};
    case LOOK_HAT:
        return {{0, 0, {{66, 9, 9}, {67, 9, 9}, {67.2f, 5.4f, 5.4f}, {73, 4.6f, 4.6f}, {74, 0.1f, 0.1f}}}};
    case LOOK_TORSO: {
        std::vector<Ring> r = {{33, 8.2f, 4.6f}, {38, 7.8f, 4.4f}, {44, 8.4f, 4.8f}, {50, 9.6f, 5.4f},
                               {53.5f, 9.8f, 4.8f}, {55, 5.2f, 3.2f}, {55.8f, 0.1f, 0.1f}};
        for (Ring &x : r)
            x.rx *= w;
        return {{0, 0, r}};
    }
    case LOOK_ARMS:
        return limbs(11.2f, {{27.5f, 0.1f, 0.1f}, {28.5f, 2.0f, 1.6f}, {31, 2.4f, 2.1f}, {36, 2.0f, 2.0f},
                             {44, 2.4f, 2.4f}, {53.8f, 2.8f, 2.8f}, {54.5f, 0.1f, 0.1f}});
    case LOOK_LEGS:
        return limbs(4.2f, {{5.5f, 0.1f, 0.1f}, {6, 2.6f, 2.4f}, {12, 3.0f, 2.8f}, {19, 3.2f, 3.0f},
                            {28, 4.0f, 3.8f}, {36.5f, 4.8f, 4.6f}, {37, 0.1f, 0.1f}});
    case LOOK_FEET:
        return limbs(4.2f, {{-0.2f, 0.1f, 0.1f}, {0, 3.0f, 4.2f}, {3, 2.9f, 3.6f}, {6.5f, 2.7f, 2.9f},
                            {7, 0.1f, 0.1f}}, 1.2f);
    case LOOK_EMBLEM:
        return {{0, 4.2f, {{44, 0.1f, 0.1f}, {44.5f, 2.6f, 1.4f}, {49.5f, 2.6f, 1.4f}, {50, 0.1f, 0.1f}}}};
    default:
        return {};
    }
}

constexpr uint32_t FIGURE_SEGMENTS = 8;

// The part's geometry: the tubes of its look with the part file's layer
// word on its own texture, both windings drawn.
MdlExpGeometry FigureGeometry(uint32_t look, uint32_t sex) {
    MdlCompPart part;
    part.twoSided = true;
    // The texture as painted (its shading drawn in): the parts' default
    // word would dim it by the model's colour.
    part.layerFlags = 0;
    MdlExpGeometry g = MdlCompPartGeometry(part);
    MdlExpGeoset &s = g.geosets[0];
    const uint32_t gr = MdlFvfToGrFvf(s.mdlFvf), stride = GrFvfGetVertexSize(gr);
    const uint32_t normalAt = GrFvfGetVertexSize(gr & (GR_FVF_POSITION | GR_FVF_GROUP));
    const uint32_t uvAt = GrFvfGetTexCoordOffset(gr, 0);
    s.vertices.clear();
    s.indexes[0].clear();
    uint32_t n = 0;
    std::vector<uint8_t> v(stride);
    for (const Tube &t : FigureTubes(look, sex)) {
        const uint32_t first = n, around = FIGURE_SEGMENTS + 1, rings = uint32_t(t.rings.size());
        for (uint32_t r = 0; r < rings; ++r) {
            const Ring &ring = t.rings[r];
            for (uint32_t k = 0; k < around; ++k, ++n) {
                const float a = 6.2831853f * float(k) / float(FIGURE_SEGMENTS);
                const float c = std::cos(a), si = std::sin(a);
                const float pos[3] = {t.cx + ring.rx * c, t.cy + ring.ry * si, -ring.h};
                const float normal[3] = {c, si, 0};
                const float uv[2] = {float(k) / float(FIGURE_SEGMENTS),
                                     1.0f - float(r) / float(std::max(rings - 1, 1u))};
                const uint32_t group = 0;
                std::fill(v.begin(), v.end(), uint8_t(0));
                std::memcpy(v.data(), pos, 12);
                std::memcpy(v.data() + 12, &group, 4);
                std::memcpy(v.data() + normalAt, normal, 12);
                std::memcpy(v.data() + uvAt, uv, 8);
                s.vertices.insert(s.vertices.end(), v.begin(), v.end());
            }
        }
        for (uint32_t r = 0; r + 1 < rings; ++r)
            for (uint32_t k = 0; k < FIGURE_SEGMENTS; ++k) {
                const auto a = uint16_t(first + r * around + k), b = uint16_t(a + 1), d = uint16_t(a + around),
                           e = uint16_t(d + 1);
                s.indexes[0].insert(s.indexes[0].end(), {a, e, b, a, d, e});
            }
    }
    s.vertexCount = n;
    return g;
}

uint32_t Shade(uint32_t argb, float f) {
    uint32_t out = argb & 0xFF000000;
    for (int shift : {0, 8, 16})
        out |= uint32_t(std::min(255.0f, float((argb >> shift) & 0xFF) * f)) << shift;
    return out;
}

// The texel of a figure part's own texture at (u, v) in 0-1 (v 0 at the
// top): skin with eyes and a mouth at the front, hair, a tunic with a belt,
// sleeves and hands, trousers, boots. `tint` varies the choices.
uint32_t FigureTexel(uint32_t look, uint32_t tint, float u, float v) {
    static constexpr uint32_t HAIR[4] = {0xFF3A2414, 0xFF15120F, 0xFFB08A48, 0xFF7A3018};
    static constexpr uint32_t SKIN[2] = {0xFFE0B090, 0xFFB07C58};
    static constexpr uint32_t CLOTH[4] = {0xFF2E5A8C, 0xFF7A2C2C, 0xFF3C6A36, 0xFF6A5A8A};
    const uint32_t skin = SKIN[tint % 2];
    // Light from the front and above: the back of a tube a little darker.
    const float front = 0.8f + 0.2f * std::sin(6.2831853f * u);
    switch (look) {
    case LOOK_HEAD: {
        // The front is u = 0.25 (+y); the face's rows from the top.
        const float du = std::fabs(u - 0.25f);
        if (v > 0.85f)
            return Shade(skin, 0.85f);  // the neck
        if (v > 0.40f && v < 0.50f && du > 0.05f && du < 0.12f)
            return 0xFF1A1420;  // eyes
        if (v > 0.58f && v < 0.63f && du < 0.06f)
            return 0xFF8A3A30;  // mouth
        return Shade(skin, front);
    }
    case LOOK_HAIR:
    case LOOK_HAT:
        return Shade(HAIR[tint % 4], front * (0.9f + 0.1f * std::sin(40.0f * u)));
    case LOOK_TORSO:
        if (v > 0.72f && v < 0.80f)
            return 0xFF3A2A1A;  // belt
        return Shade(CLOTH[tint % 4], front * (v < 0.15f ? 0.8f : 1.0f));
    case LOOK_ARMS:
        return v > 0.72f ? Shade(skin, front) : Shade(CLOTH[tint % 4], front * 0.9f);
    case LOOK_LEGS:
        return Shade(0xFF4A3C2C, front);
    case LOOK_FEET:
        return Shade(0xFF2A1C12, front);
    case LOOK_EMBLEM:
        return 0xFFD8B060;
    default:
        return 0xFF808080;
    }
}

class CWorldWriter {
public:
    CWorldWriter(const CpsWorldOptions &options, std::vector<CpsWorldFile> *files)
        : m_options(options), m_data(CPS_WORLD_ROWS), m_files(files) {}

    // A figure's part looks like the body part its type dresses.
    static uint32_t LookOf(uint32_t type) {
        switch (type) {
        case COMPOSITE_TYPE_FACE_SEX0:
        case COMPOSITE_TYPE_FACE_SEX1:
            return LOOK_HEAD;
        case COMPOSITE_TYPE_HAIR_SEX0:
        case COMPOSITE_TYPE_HAIR_SEX1:
            return LOOK_HAIR;
        case COMPOSITE_TYPE_EMBLEM:
            return LOOK_EMBLEM;
        default:
            break;
        }
        // Body types and item classes by the component they fill.
        switch (ConstCompositeGetComponentSlot(type)) {
        case 2:
            return LOOK_HAT;
        case 3:
            return LOOK_TORSO;
        case 4:
            return LOOK_ARMS;
        case 5:
            return LOOK_LEGS;
        case 6:
            return LOOK_FEET;
        default:
            return LOOK_NONE;
        }
    }
    // A part: its entry, geometry files per sex (unless noGeometry) and the
    // texture slots in textureMask (bit t) per sex; `tint` varies a figure
    // part's painted texture among the choices of its type.
    CpsWorldPart Part(uint32_t type, uint32_t profession, uint32_t wordFlags, bool geometry, uint32_t textureMask,
                      int32_t blitSlot, uint32_t itemModel = 0, uint32_t tint = 0) {
        const uint32_t look = LookOf(type);
        CpsWorldPart p;
        p.type = type;
        const uint32_t index = m_parts++;
        std::vector<CpsDataFile> files;
        for (uint32_t sex = 0; sex < 2; ++sex) {
            const uint32_t slotBase = sex ? COMPOSITE_SLOT_GEOMETRY_SEX1 : COMPOSITE_SLOT_GEOMETRY_SEX0;
            if (geometry) {
                p.geometry[sex] = GEOMETRY_BASE + 2 * index + sex;
                if (m_options.figure && look != LOOK_NONE)
                    PutFigure(p.geometry[sex], index, sex, look);
                else
                    PutGeometry(p.geometry[sex], index, sex, blitSlot);
                files.push_back({slotBase, p.geometry[sex]});
            }
            for (uint32_t t = 0; t < 4; ++t) {
                if (!(textureMask & (1u << t)))
                    continue;
                p.texture[sex][t] = TEXTURE_BASE + index * TEXTURE_PART_STRIDE + sex * 0x10 + t * 2;
                files.push_back({slotBase + 1 + t, p.texture[sex][t]});
            }
            CpsWorldPartTextures(p, sex, m_options.fullTextures, m_options.lowTextures, m_files);
            if (m_options.figure && geometry && look != LOOK_NONE)
                PutFigureTexture(index, sex, look, tint);
        }
        if (itemModel)
            files.push_back({COMPOSITE_SLOT_ITEM_MODEL, itemModel});
        const uint32_t word = wordFlags | type << COMPOSITE_WORD_CLASS_SHIFT | profession << COMPOSITE_WORD_PROFESSION_SHIFT;
        p.id = AddEntry(word, files);
        return p;
    }

    uint32_t AddEntry(uint32_t word, const std::vector<CpsDataFile> &files) {
        uint32_t ids[COMPOSITE_FILE_SLOTS] = {};
        for (const CpsDataFile &f : files) {
            word |= 1u << f.slot;
            ids[f.slot] = f.fileId;
        }
        std::vector<uint32_t> present;
        for (uint32_t slot = 0; slot < COMPOSITE_FILE_SLOTS; ++slot)
            if (word & (1u << slot))
                present.push_back(ids[slot]);
        return m_data.AddRawEntry(word, present);
    }

    void PutGeometry(uint32_t fileId, uint32_t index, uint32_t sex, int32_t blitSlot) {
        MdlCompPart part;
        if (m_options.figure) {
            // Six bands of 12 from the feet up, a part's by its index; a
            // woman's figure a little narrower.
            const float width = sex ? 16.0f : 20.0f;
            part.upright = true;
            part.x0 = part.y0 = -width / 2 * 0.70710678f;
            part.z = -12.0f * float(index % 6);
            part.width = width;
            part.height = 12;
        } else {
            part.x0 = float(index) * 3.0f - 30.0f;
            part.y0 = float(sex) * 5.0f;
            part.z = 0;
            part.width = 2;
            part.height = 4;
        }
        part.blitSlot = blitSlot;
        part.twoSided = true;
        part.texture = ArchivePath(TEXTURE_BASE + index * TEXTURE_PART_STRIDE + sex * 0x10);
        PutModel(fileId, MdlCompPartFile(part, m_plain));
    }

    void PutFigure(uint32_t fileId, uint32_t index, uint32_t sex, uint32_t look) {
        PutModel(fileId, MdlwChunkFile(MDL_FILE_TYPE_MODEL,
                                       {{MDL_CHUNK_GEOMETRY, MdlWriteGeometryChunk(FigureGeometry(look, sex))},
                                        {MDL_CHUNK_SKELETON, MdlWriteSkeletonChunk(m_plain)},
                                        {MDL_CHUNK_BASE_TEX_NAMES, MdlWriteNameList({ArchivePath(FigureTextureFile(index, sex))})}}));
    }

    // The figure part's own texture: past the part's blit textures (slots
    // 0-3 at two resolutions fill 0x0-0x7 of the sex's 0x10).
    static uint32_t FigureTextureFile(uint32_t index, uint32_t sex) {
        return TEXTURE_BASE + index * TEXTURE_PART_STRIDE + sex * 0x10 + 0x8;
    }

    void PutFigureTexture(uint32_t index, uint32_t sex, uint32_t look, uint32_t tint) {
        constexpr uint32_t SIDE = 16;
        m_files->push_back({FigureTextureFile(index, sex), 0,
                            CpsWorldImageFile(SIDE, SIDE, [&](uint32_t x, uint32_t y) {
                                return FigureTexel(look, tint + sex, (float(x) + 0.5f) / SIDE, (float(y) + 0.5f) / SIDE);
                            })});
    }

    void PutModel(uint32_t fileId, std::vector<uint8_t> bytes) {
        m_files->push_back({fileId, MDL_STREAM_EXPANDED, std::move(bytes)});
    }

    void SetLists(uint32_t type, std::vector<uint16_t> ids) {
        for (uint32_t row = 0; row < CPS_WORLD_ROWS; ++row)
            for (uint32_t p = 0; p < COMPOSITE_PROFESSIONS; ++p)
                m_data.SetList(row, p, type, ids);
    }

    CpsWorldOptions m_options;
    CCpsDataWriter m_data;
    MdlExpSkeleton m_plain = PlainSkeleton();
    uint32_t m_parts = 0;
    std::vector<CpsWorldFile> *m_files;
};

}  // namespace

std::vector<const CpsWorldPart *> CpsWorld::Parts() const {
    std::vector<const CpsWorldPart *> out = {&skeleton, &skeletonAlt};
    for (const auto &sex : face)
        for (uint32_t c = 0; c < choices; ++c)
            out.push_back(&sex[c]);
    for (const auto &sex : hair)
        for (uint32_t c = 0; c < choices; ++c)
            out.push_back(&sex[c]);
    for (const CpsWorldPart &p : body)
        out.push_back(&p);
    for (const CpsWorldPart *p : {&emblem, &itemDyed, &itemOverlay, &itemNoGeometry, &itemDev, &itemOtherProfession,
                                 &itemModel, &itemNoFirstTexture})
        out.push_back(p);
    for (const auto &profession : starting)
        for (const CpsWorldPart &p : profession)
            if (p.id)
                out.push_back(&p);
    return out;
}

uint32_t CpsWorldTexel(uint32_t fileId, uint32_t x, uint32_t y) {
    const uint32_t h = Mix(fileId * 0x9E3779B1u ^ Mix((x / 4) | (y / 4) << 12));
    const uint32_t r = Expand5(h & 31), g = Expand6((h >> 5) & 63), b = Expand5((h >> 11) & 31);
    uint32_t a = 0xFF;
    if (CpsWorldIsMaskFile(fileId)) {
        static constexpr uint32_t ALPHAS[3] = {0x00, 0x80, 0xFF};
        a = ALPHAS[(h >> 16) % 3];
    }
    return a << 24 | r << 16 | g << 8 | b;
}

bool CpsWorldIsMaskFile(uint32_t fileId) {
    if (fileId < TEXTURE_BASE || fileId >= GEOMETRY_BASE)
        return false;
    const uint32_t slot = ((fileId - TEXTURE_BASE) >> 1) & 7;
    return slot == 1 || slot == 3;
}

std::vector<uint8_t> CpsWorldImageFile(uint32_t width, uint32_t height,
                                       const std::function<uint32_t(uint32_t x, uint32_t y)> &texel,
                                       GrFormat format) {
    const Coord2u dims{width, height};
    const uint32_t levels = GrImageCalcLevelCount(dims);
    ImgBits bits = GrImageAlloc(GR_FORMAT_ARGB8888, dims, levels, nullptr);
    for (uint32_t l = 0; l < levels; ++l) {
        const uint32_t w = std::max(1u, width >> l), h = std::max(1u, height >> l);
        auto *p = static_cast<uint32_t *>(bits[l]);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
                p[y * w + x] = texel(x << l, y << l);
    }
    if (format != GR_FORMAT_ARGB8888) {
        ImgBits coded = GrImageAlloc(format, dims, levels, nullptr);
        GrImageBlt(coded, nullptr, format, bits, nullptr, GR_FORMAT_ARGB8888, dims, levels, 0);
        GrImageFree(bits);
        bits = coded;
    }
    TArray<uint8_t> out;
    std::vector<uint8_t> bytes;
    if (GrImageWrite(&out, u"part.dds", bits, nullptr, format, dims, levels))
        bytes.assign(out.Ptr(), out.Ptr() + out.Count());
    GrImageFree(bits);
    out.Free();
    return bytes;
}

void CpsWorldTextureDims(uint32_t t, uint32_t resolution, uint32_t dims[2]) {
    const uint32_t *full = t < 2 ? CPS_WORLD_ARMOR_DIMS : CPS_WORLD_SKIN_DIMS;
    dims[0] = full[0] >> (resolution ? 1 : 0);
    dims[1] = full[1] >> (resolution ? 1 : 0);
}

void CpsWorldPartTextures(const CpsWorldPart &part, uint32_t sex, bool full, bool low,
                          std::vector<CpsWorldFile> *files) {
    for (uint32_t t = 0; t < 4; ++t) {
        const uint32_t f = part.texture[sex][t];
        if (!f)
            continue;
        for (uint32_t resolution = 0; resolution < 2; ++resolution) {
            if (!(resolution ? low : full))
                continue;
            uint32_t dims[2];
            CpsWorldTextureDims(t, resolution, dims);
            const uint32_t id = f + resolution;
            files->push_back({id, 0, CpsWorldImageFile(dims[0], dims[1], [id](uint32_t x, uint32_t y) {
                                  return CpsWorldTexel(id, x, y);
                              })});
        }
    }
}

CpsWorld CpsWorldWrite(const CpsWorldOptions &options, std::vector<CpsWorldFile> *files) {
    CpsWorld w;
    CWorldWriter out(options, files);
    w.dataFileId = options.dataFileId;

    w.skeletonFile = GEOMETRY_BASE - 2;
    out.PutModel(w.skeletonFile, SkeletonFile(options));
    w.skeletonAltFile = w.skeletonFile;
    if (!options.sharedSkeleton) {
        w.skeletonAltFile = GEOMETRY_BASE - 1;
        out.PutModel(w.skeletonAltFile, SkeletonFile(options));
    }
    const auto skeletonPart = [&](uint32_t type, uint32_t file) {
        CpsWorldPart p;
        p.type = type;
        p.geometry[0] = p.geometry[1] = file;
        p.id = out.AddEntry(type << COMPOSITE_WORD_CLASS_SHIFT,
                            {{COMPOSITE_SLOT_GEOMETRY_SEX0, file}, {COMPOSITE_SLOT_GEOMETRY_SEX1, file}});
        return p;
    };
    w.skeleton = skeletonPart(COMPOSITE_TYPE_SKELETON, w.skeletonFile);
    w.skeletonAlt = skeletonPart(COMPOSITE_TYPE_SKELETON_ALT, w.skeletonAltFile);

    constexpr uint32_t T0 = 1, T1 = 2, T2 = 4, T3 = 8;
    w.choices = std::clamp(options.choices, 1u, CPS_WORLD_MAX_CHOICES);
    for (uint32_t sex = 0; sex < 2; ++sex)
        for (uint32_t c = 0; c < w.choices; ++c) {
            w.face[sex][c] = out.Part(sex ? COMPOSITE_TYPE_FACE_SEX1 : COMPOSITE_TYPE_FACE_SEX0, 0, 0, true,
                                      T0 | T2, 0, 0, c);
            w.hair[sex][c] = out.Part(sex ? COMPOSITE_TYPE_HAIR_SEX1 : COMPOSITE_TYPE_HAIR_SEX0, 0, 0, true,
                                      T0 | T1, 1, 0, c);
        }
    for (uint32_t i = 0; i < 4; ++i)
        w.body[i] = out.Part(3 + i, 0, 0, true, T0 | T2 | T3, 1);
    w.emblem = out.Part(COMPOSITE_TYPE_EMBLEM, 0, 0, true, T0, 2);

    const uint32_t P = CPS_WORLD_PROFESSION;
    w.itemDyed = out.Part(15, P, 0, true, T0 | T1 | T2 | T3, 1);
    w.itemOverlay = out.Part(16, P, COMPOSITE_WORD_OVERLAY, true, T0, 1);
    w.itemNoGeometry = out.Part(14, P, 0, false, T0, 1);
    w.itemDev = out.Part(18, P, COMPOSITE_WORD_DEV, true, T0, 1);
    w.itemOtherProfession = out.Part(15, CPS_WORLD_OTHER_PROFESSION, 0, true, T0, 1);
    w.itemNoFirstTexture = out.Part(18, P, 0, true, T0 | T3, 1);

    // The item with a prebuilt model: geometry and texture like the others,
    // and a plain model file in slot 10.
    w.itemModelFile = GEOMETRY_BASE + 0x800;
    {
        MdlCompPart part;
        part.width = 4;
        part.height = 4;
        part.twoSided = true;
        out.PutModel(w.itemModelFile, MdlCompPartFile(part, PlainSkeleton()));
    }
    w.itemModel = out.Part(17, P, 0, true, T0, 1, w.itemModelFile);

    out.SetLists(COMPOSITE_TYPE_SKELETON, {uint16_t(w.skeleton.id)});
    out.SetLists(COMPOSITE_TYPE_SKELETON_ALT, {uint16_t(w.skeletonAlt.id)});
    // The starting armour: one class per piece, the profession's own.
    static constexpr uint32_t STARTING_CLASSES[CPS_WORLD_STARTING_PIECES] = {15, 16, 14, 18, 15};
    if (options.startingItems)
        for (uint32_t profession = 1; profession < CPS_WORLD_PROFESSIONS; ++profession)
            for (uint32_t piece = 0; piece < CPS_WORLD_STARTING_PIECES; ++piece)
                w.starting[profession][piece] = out.Part(STARTING_CLASSES[piece], profession, 0, true, T0, 1);

    const auto ids = [&w](const CpsWorldPart(&parts)[CPS_WORLD_MAX_CHOICES]) {
        std::vector<uint16_t> list;
        for (uint32_t c = 0; c < w.choices; ++c)
            list.push_back(uint16_t(parts[c].id));
        return list;
    };
    out.SetLists(COMPOSITE_TYPE_FACE_SEX0, ids(w.face[0]));
    out.SetLists(COMPOSITE_TYPE_FACE_SEX1, ids(w.face[1]));
    out.SetLists(COMPOSITE_TYPE_HAIR_SEX0, ids(w.hair[0]));
    out.SetLists(COMPOSITE_TYPE_HAIR_SEX1, ids(w.hair[1]));
    for (uint32_t i = 0; i < 4; ++i)
        out.SetLists(3 + i, {uint16_t(w.body[i].id)});
    out.SetLists(COMPOSITE_TYPE_EMBLEM, {uint16_t(w.emblem.id)});

    files->push_back({w.dataFileId, 0, out.m_data.Bytes()});
    return w;
}


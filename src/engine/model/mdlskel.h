// Skeleton chunk (4001) and the shared skeleton record of a model file:
// bounding cylinders, action points, bones with their key tracks, sequences
// and their time table, deformer lists, sound events, texture animations,
// keyed tables and the event track. The loader checks every count, size,
// index and key track, and derives the impostor distance and the flags.
#pragma once

#include "engine/model/mdlfile.h"

#include <cstdint>
#include <vector>

inline constexpr uint32_t MDL_SKEL_HEADER_BYTES = 88;

inline constexpr uint32_t MDL_CYLINDER_BYTES = 16;
inline constexpr uint32_t MDL_ACTION_POINT_BYTES = 24;
inline constexpr uint32_t MDL_BONE_BYTES = 16;
inline constexpr uint32_t MDL_SEQUENCE_BYTES = 23;
inline constexpr uint32_t MDL_SOUND_EVENT_BYTES = 18;
inline constexpr uint32_t MDL_SOUND_FILE_BYTES = 12;
inline constexpr uint32_t MDL_TEX_ANIM_BYTES = 20;
inline constexpr uint32_t MDL_SOUND_EVENT_NO_SEQUENCE = 0x10000;

// Skeleton flags.
inline constexpr uint32_t MODEL_SKELETON_FLAG_IMPOSTOR = 0x1;
inline constexpr uint32_t MODEL_SKELETON_FLAG_ANIMATED = 0x2;
inline constexpr uint32_t MODEL_SKELETON_FLAG_COMPOSITED = 0x4;

inline constexpr float MDL_IMPOSTOR_DISTANCE_MIN = 3000.0f;
inline constexpr float MDL_IMPOSTOR_DISTANCE_MAX = 16000.0f;

struct MdlCylinder {
    float radius = 36.0f;
    float top = 72.0f;
    float bottom = 0.0f;
};

struct MdlTimeEntry {
    uint32_t code = 0;
    float seconds = 0;
};

struct MdlSequence {
    uint32_t id = 0;
    uint32_t lineage = 0;  // 0 own bones, i >= 1 lineage member i
    uint32_t start = 0;
    uint32_t end = 0;
    float param = 0;
    uint32_t loop = 0;
    uint32_t timeCount = 0;
    const MdlTimeEntry *times = nullptr;
};

// Low byte of a bone's flags word: the matrix-stack levels to pop before the
// bone; in a composited skeleton, until combined, its 1-based parent bone.
inline constexpr uint32_t MDLEXP_GEOANIMFLAG_POPCOUNTMASK = 0xff;
// Low byte of the skeleton's bone section word: the levels popped after the
// last bone (the walk keeps its own stack, so nothing is left to pop).
inline constexpr uint32_t MDLEXP_CHUNKFLAG_LASTPOPCOUNTMASK = 0xff;

struct MdlBone {
    float pivot[3] = {};
    uint32_t flags = 0;
    const uint8_t *track = nullptr;  // {u16 position, rotation, scale key counts}, then the keys
};

struct MdlTexAnim {
    float base[3] = {};
    uint32_t flags = 0;
    uint32_t id = 0;
    const uint8_t *track = nullptr;  // {u16 translation, scale key counts}, then the keys
};

// A track of tables F, H, I, J, L, a visibility track or a transform list:
// the record as stored in the chunk.
using MdlTrackList = std::vector<const uint8_t *>;

struct CModelSkeleton : CModelFile {
    CModelSkeleton() { m_kind = MDL_FILE_KIND_SKELETON; }

    uint32_t m_skeletonFlags = 0;
    uint32_t m_modelSignature = 0;
    uint32_t m_visSignature = 0;
    uint32_t m_classFlags = 0;
    MdlCylinder m_cylinders[3];

    uint32_t m_seqCount = 0;
    std::vector<MdlSequence> m_sequences;
    std::vector<MdlTimeEntry> m_timeTable;

    uint32_t m_soundEventCount = 0;
    uint32_t m_soundFileCount = 0;
    const uint32_t *m_soundEventSeqs = nullptr;
    const uint8_t *m_soundEvents = nullptr;  // 18 bytes each
    const uint8_t *m_soundFiles = nullptr;   // 12 bytes each

    uint32_t m_actionPointCount = 0;
    const uint8_t *m_actionPoints = nullptr;  // 24 bytes each

    uint32_t m_geoAnimCount = 0;
    int32_t m_boneWord = 0;
    std::vector<MdlBone> m_bones;

    uint32_t m_visTrackCount = 0;
    MdlTrackList m_visTracks;
    uint32_t m_transformListCount = 0;
    MdlTrackList m_transformLists;
    uint32_t m_texAnimCount = 0;
    std::vector<MdlTexAnim> m_texAnims;
    MdlTrackList m_colourTracks, m_cloudScaleTracks, m_floatTracks, m_byteTracks, m_vectorTracks;
    uint32_t m_eventCount = 0;
    const int32_t *m_eventTimes = nullptr;
    const uint32_t *m_events = nullptr;  // {type, index} pairs

    float m_impostorDistance = 0;
    uint32_t m_attachKey = 0;
    float m_scale = 0;

    MdlNameList m_soundNames;       // chunk 4006; m_soundPathCount
    MdlNameList m_lineageNames;     // chunk 4008
    MdlNameList m_eventModelNames;  // chunk 4014

    MdlStore m_store;

    // One slot per lineage name: the skeleton record of that file, holding
    // one instance reference of it.
    std::vector<CModelSkeleton *> m_lineage;
    // Null for a shared record; for a private copy, the shared record it
    // was copied from (holding one instance reference of it).
    CModelSkeleton *m_parent = nullptr;
};

inline bool MdlSkeletonIsValid(const CModelSkeleton *skel) {
    return skel->m_seqCount != 0;
}

// Parses chunk 4001 (after its version check) into a record whose sound,
// lineage and event model names are loaded. 0 or the load code of the first
// failing section; on failure the record is emptied (names kept).
uint32_t MdlLoadSkeletonChunk(CModelSkeleton *skel, const uint8_t *chunk, const uint8_t *end);
// Frees every section and restores the default cylinders; names, lineage
// slots, the parent and the common fields stay.
void MdlSkeletonEmpty(CModelSkeleton *skel);

float ModelDefaultImpostorDistance(const CModelSkeleton *skel);

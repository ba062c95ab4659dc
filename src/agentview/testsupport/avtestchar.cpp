/*
 * Turns a test's short description of a character into model file bytes and stores them in the
 * test archive. AvTestCharSkeleton starts from the composite fixture's skeleton and replaces its
 * sequences and triggers; AvTestCharFile joins that to a quad, and AvTestPutChar writes the
 * result. Effects take the same skeleton with an attach key added.
 */
#include "agentview/testsupport/avtestchar.h"

#include <algorithm>
#include <cmath>

#include "agentview/avcharanim.h"
#include "engine/model/testsupport/mdlarchivetest.h"
#include "engine/model/testsupport/mdlcomptest.h"
#include "engine/model/testsupport/mdlwrite.h"

namespace {

// Model time is counted in ticks of 10 microseconds.
int32_t s_Ticks(float seconds) {
    // Rounds because a float often lies just under its decimal value: 0.29f times 100000 is about
    // 28999.999, which truncation would turn into 28999 instead of 29000.
    return int32_t(std::lround(double(seconds) * 100000.0));
}

}  // namespace

AvTestCharSeq AvTestCharSeqOf(uint32_t key, char letter, float seconds) {
    AvTestCharSeq s;
    s.id = AnimSequenceId(key, letter);
    s.seconds = seconds;
    return s;
}

MdlExpSkeleton AvTestCharSkeleton(const AvTestChar &c) {
    MdlCompBones bones;
    bones.moving = 2;  // none: the bones stand still
    MdlExpSkeleton s = MdlCompSkeleton(bones, false);
    s.classFlags = c.classFlags;
    s.scale = c.scale;
    s.cylinders.push_back(MdlExpSkeleton::Cylinder{0, c.radius, c.height, 0.0f});
    for (const AvTestCharPoint &p : c.actionPoints) {
        MdlExpSkeleton::ActionPoint ap;
        ap.key = p.key;
        for (int i = 0; i < 3; ++i)
            ap.position[i] = p.position[i];
        s.actionPoints.push_back(ap);
    }
    // Works on a copy, since the caller's description is const and the default sequence may have
    // to be added.
    std::vector<AvTestCharSeq> seqs = c.sequences;
    if (seqs.empty())
        seqs.push_back(AvTestCharSeq{1, 1.0f, {}});
    s.sequences.clear();
    s.timeTicks.clear();
    s.timeCodes.clear();
    uint32_t start = 0;
    for (const AvTestCharSeq &q : seqs) {
        MdlExpSequence m;
        m.id = q.id;
        // Sequences lie end to end on one timeline: lengths of 1.0 and 0.5 seconds give 0 to
        // 100000 and 100000 to 150000.
        m.start = start;
        m.end = start + uint32_t(s_Ticks(q.seconds));
        // first and after bound a half-open range in the trigger arrays that all sequences share;
        // with no triggers the two are equal. Both are bytes, so one model can hold at most 255
        // triggers in total.
        m.first = uint8_t(s.timeTicks.size());
        for (const auto &[code, seconds] : q.triggers) {
            // The time stays relative to its own sequence; start is not added.
            s.timeTicks.push_back(s_Ticks(seconds));
            s.timeCodes.push_back(code);
        }
        m.after = uint8_t(s.timeTicks.size());
        s.sequences.push_back(m);
        start = m.end;
    }
    // The list is kept sorted by key; each record names its own file.
    std::vector<std::pair<uint32_t, std::u16string>> sounds = c.sounds;
    // AvTestCharFile sorts the names the same way, so index i here and name i there belong to the
    // same sound. Stability keeps sounds with equal keys in matching order too.
    std::stable_sort(sounds.begin(), sounds.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    for (uint32_t i = 0; i < sounds.size(); ++i)
        s.soundFiles.push_back(MdlExpSkeleton::SoundFile{i, 0, sounds[i].first});
    return s;
}

std::vector<uint8_t> AvTestCharFile(const AvTestChar &c) {
    MdlCompPart part;
    part.twoSided = true;
    part.height = c.height;
    if (c.sounds.empty())
        return MdlCompPartFile(part, AvTestCharSkeleton(c));
    std::vector<std::pair<uint32_t, std::u16string>> sounds = c.sounds;
    std::stable_sort(sounds.begin(), sounds.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<std::u16string> names;
    for (const auto &[key, name] : sounds)
        names.push_back(name);
    return MdlwChunkFile(MDL_FILE_TYPE_MODEL,
                         {{MDL_CHUNK_GEOMETRY, MdlWriteGeometryChunk(MdlCompPartGeometry(part))},
                          {MDL_CHUNK_SKELETON, MdlWriteSkeletonChunk(AvTestCharSkeleton(c))},
                          {MDL_CHUNK_SOUND_NAMES, MdlWriteNameList(names)},
                          {MDL_CHUNK_BASE_TEX_NAMES, MdlWriteNameList({part.texture})}});
}

std::u16string AvTestPutChar(uint32_t fileId, const AvTestChar &c) {
    return MdlTestPutModel(fileId, AvTestCharFile(c));
}

void AvTestPutEffect(uint32_t fileId, uint32_t attachKey, uint32_t classFlags, float radius) {
    AvTestChar c;
    c.radius = radius;
    MdlExpSkeleton s = AvTestCharSkeleton(c);
    // The attach key goes into the skeleton, but the class flags go into the geometry below; the
    // skeleton's own class flags stay 0.
    s.attachKey = attachKey;
    MdlCompPart part;
    part.twoSided = true;
    MdlExpGeometry g = MdlCompPartGeometry(part);
    g.classFlags = classFlags;
    MdlTestPutModel(fileId, MdlTestModelFile(g, s, {part.texture}));
}

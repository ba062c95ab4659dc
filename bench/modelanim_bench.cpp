// Animated model instances: ModelUpdate of 200 instances of a 60-bone skinned
// model whose sequences keep blending (a new sequence every 0.2 s, so the
// 0.2-second transition always runs) against a plain loop that searches the
// same keys, blends the same two poses and composes the same bone matrices
// without the model system; and frames per second on the software GL
// drawing the 200 at 1280 x 720, all near and with half of them beyond their
// impostor distance.
#include "base/rtl/exe/exefilemgr.h"
#include "base/rtl/rtlarray.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/testsupport/rtltestarchive.h"
#include "engine/gr/dx9/dx9ddi.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grtrans.h"
#include "engine/model/mdlint.h"
#include "engine/model/testsupport/mdlwrite.h"
#include "engine/model/testsupport/mdlwriteexp.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The same id serves twice in ModelFile: the model is written into the archive under it, and the
// path that loads the model is built from it.
constexpr uint32_t FILE_ID = 0x5252;
constexpr uint32_t INSTANCES = 200;
constexpr uint32_t BONES = 60;
constexpr uint32_t KEYS = 30;
constexpr uint32_t SEQUENCES = 8;
constexpr int32_t SEQUENCE_TICKS = 100000;
// Times count 100000 ticks to the second, as the division by 100000.0f in the update calls shows,
// so 20000 ticks are 0.2 s.
constexpr int32_t BLEND_TICKS = 20000;
constexpr uint32_t FRAME_TICKS = 1667;  // 60 frames per second
// Twelve frames of 1667 ticks make 20004, just over BLEND_TICKS, so a switch period and a blend
// have practically the same length.
constexpr uint32_t SWITCH_FRAMES = 12;  // a new sequence every 0.2 s
constexpr uint32_t W = 1280, H = 720;
constexpr float IMPOSTOR_DISTANCE = 3000;

// Chains of four bones under the first: the walk's stack stays shallow.
uint32_t PopCount(uint32_t bone) {
    // The result is how many matrices the walk drops before it poses the bone. Bones 0 to 3 climb
    // to depth 4; bone 4 then pops 4 and lands at depth 4 + 1 - 4 = 1, on the slot that holds bone
    // 0's matrix.
    return bone && bone % 4 == 0 ? 4 : 0;
}
// Brings the stack back to its start after the last bone: bone 59 is at depth 59 % 4 + 1 = 4, so
// four matrices are left to pop.
constexpr uint32_t FINAL_POP = (BONES - 1) % 4 + 1;

// Builds the skeleton in memory for ModelFile to write. The reference loop gets its keys from the
// loaded copy, not from here, so a change to the bones or keys reaches both sides of the
// comparison.
MdlExpSkeleton Skeleton(bool impostor) {
    MdlExpSkeleton s;
    s.bones.resize(BONES);
    for (uint32_t b = 0; b < BONES; ++b) {
        MdlExpBone &bone = s.bones[b];
        bone.flags = PopCount(b);
        bone.pivot[0] = float(b % 4) * 4;
        bone.pivot[1] = float(b / 4) * 4;
        for (uint32_t k = 0; k < KEYS; ++k) {
            // Keys across all the sequences' time line.
            const int32_t t = int32_t(k * (SEQUENCE_TICKS * SEQUENCES) / (KEYS - 1));
            // The half-angle goes into a quaternion stored x, y, z, w. The axis (0, 0.6, 0.8) has
            // length 1 because 0.36 + 0.64 = 1, so each key is a unit quaternion; the angle runs
            // from 0 to 0.5 radians.
            const float a = 0.05f * float((k * 7 + b) % 11), c = std::cos(a / 2), sn = std::sin(a / 2);
            bone.posTimes.push_back(t);
            bone.positions.insert(bone.positions.end(), {float(k % 3), float(b % 5) * 0.5f, 0});
            bone.rotTimes.push_back(t);
            bone.rotations.insert(bone.rotations.end(), {0, sn * 0.6f, sn * 0.8f, c});
        }
    }
    s.boneWord = int32_t(FINAL_POP);
    s.sequences.resize(SEQUENCES);
    for (uint32_t i = 0; i < SEQUENCES; ++i) {
        // Sequence ids start at 1, which is why the ModelSetSequence calls add 1 after their
        // modulo, while RefInstance counts sequences from 0.
        s.sequences[i].id = i + 1;
        // The sequences lie end to end on one time line, 100000 ticks each. Keys are about 27586
        // ticks apart, so a sequence spans only three or four of them and often starts between two
        // keys.
        s.sequences[i].start = uint32_t(SEQUENCE_TICKS) * i;
        s.sequences[i].end = uint32_t(SEQUENCE_TICKS) * (i + 1);
    }
    s.cylinders.push_back({0, 40, 0, -100});
    if (impostor) {
        s.flags |= MODEL_SKELETON_FLAG_IMPOSTOR;
        s.impostorDistance = IMPOSTOR_DISTANCE;
    }
    return s;
}

// Writes the test model into an archive that stays open as long as this object lives. It has to
// exist before the first model is created from its path, and both benchmarks destroy it only after
// ModelShutdown.
struct ModelFile {
    CRtlTestArchive archive;
    std::u16string path;
    explicit ModelFile(bool impostor) {
        archive.Open("ksmdlanimbench");
        MdlExpGeometry g = MdlExpGridGeometry(2000, BONES);
        for (MdlExpGeoset &s : g.geosets)
            s.mtl = 0;
        const MdlBytes file =
            MdlwChunkFile(MDL_FILE_TYPE_MODEL, {{MDL_CHUNK_GEOMETRY, MdlWriteGeometryChunk(g)},
                                                {MDL_CHUNK_SKELETON, MdlWriteSkeletonChunk(Skeleton(impostor))},
                                                {MDL_CHUNK_BASE_TEX_NAMES, MdlWriteNameList({u"t0"})}});
        HFile f = FileOpenInArchive(nullptr, FILE_ID, MDL_STREAM_EXPANDED, FILE_OPEN_WRITE, nullptr);
        FileWrite(f, file.data(), uint32_t(file.size()));
        FileClose(f);
        // Room for two UTF-16 units and the terminator that the string assignment below relies on.
        char16_t p[3];
        BuildArchiveFilePath(FILE_ID, p);
        path = p;
    }
};

// ---------------------------------------------------------------------------
// The reference: the same keys read from the loaded skeleton record, posed
// by a loop of its own.

float ReadF(const uint8_t *p) {
    float v;
    std::memcpy(&v, p, 4);
    return v;
}
int32_t ReadI(const uint8_t *p) {
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Times and values are separate runs of bytes inside the loaded skeleton. The pointers own nothing
// and are valid only while that skeleton stays loaded.
struct Track {
    uint32_t count = 0;
    const uint8_t *times = nullptr, *values = nullptr;
};

struct BoneKeys {
    float pivot[3];
    uint32_t pop;
    Track pos, rot;
};

// Finds the keys in each bone's packed track: three 16-bit counts, then position times and values,
// then rotation times and values. With 30 keys of each, position times start at byte 6, position
// values at 126, rotation times at 486 and rotation values at 606.
std::vector<BoneKeys> ReadBones(const CModelSkeleton *s) {
    std::vector<BoneKeys> out;
    for (const MdlBone &b : s->m_bones) {
        BoneKeys k{};
        std::memcpy(k.pivot, b.pivot, sizeof(k.pivot));
        // The pop count shares its word with other flag bits, so it has to be masked before it can
        // move the stack depth.
        k.pop = b.flags & MDLEXP_GEOANIMFLAG_POPCOUNTMASK;
        uint16_t n[3];
        std::memcpy(n, b.track, 6);
        const uint8_t *p = b.track + 6;
        k.pos = {n[0], p, p + 4 * size_t(n[0])};
        // A position key takes 16 bytes in all, 4 for its time and 12 for three floats, so this
        // steps over both runs.
        p += 16 * size_t(n[0]);
        k.rot = {n[1], p, p + 4 * size_t(n[1])};
        out.push_back(k);
    }
    return out;
}

// Finds the key i at or before the time and the fraction f of the way to key i + 1. Times outside
// the keys are clamped to the first or last one. Callers read key i + 1 without a check, so a
// track needs at least two keys; with one, count - 2 would wrap around.
void Search(const Track &t, int32_t time, uint32_t *i, float *f) {
    if (time <= ReadI(t.times)) {
        *i = 0;
        *f = 0;
        return;
    }
    // At or past the last key the answer is the last pair with f = 1, not the last key with f = 0,
    // so that i + 1 still exists: with 30 keys, i = 28.
    if (time >= ReadI(t.times + 4 * size_t(t.count - 1))) {
        *i = t.count - 2;
        *f = 1;
        return;
    }
    // The loop keeps key lo at or before the time and key hi after it. For time 100000 hi falls to
    // 14 and 7, lo rises to 3, hi falls to 5 and 4; key 3 is at 82758 and key 4 at 110344, so f =
    // 17242 / 27586, about 0.625.
    uint32_t lo = 0, hi = t.count - 1;
    while (hi - lo > 1) {
        const uint32_t mid = (lo + hi) / 2;
        (ReadI(t.times + 4 * size_t(mid)) <= time ? lo : hi) = mid;
    }
    const int32_t t0 = ReadI(t.times + 4 * size_t(lo)), t1 = ReadI(t.times + 4 * size_t(lo + 1));
    *i = lo;
    *f = float(time - t0) / float(t1 - t0);
}

// Mixes two unit quaternions linearly and scales the result back to length 1. Rot uses it between
// two keys, and RefFrame uses it again between the old and the new pose.
void Blend(const float *a, const float *b, float f, float out[4]) {
    const float d = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
    // A quaternion and its negative are the same rotation, so a negative dot product flips b to
    // take the shorter way round. It also keeps the squared length n at about 0.5 or more for unit
    // inputs, so the square root below never divides by zero.
    const float s = d < 0 ? -f : f;
    float n = 0;
    for (int c = 0; c < 4; ++c) {
        out[c] = (1 - f) * a[c] + s * b[c];
        n += out[c] * out[c];
    }
    // Near 1 the inverse square root comes from two Newton steps started at 1, folded into one
    // polynomial: n = 1 gives 2 * 8 * 0.0625 = 1, and n = 0.9 gives about 1.05407 against an exact
    // 1.05409. Outside that band the real square root is taken.
    const float k = (n >= 0.9f && n <= 1.1f) ? (3 - n) * (12 - n * (3 - n) * (3 - n)) * 0.0625f : 1 / std::sqrt(n);
    for (int c = 0; c < 4; ++c)
        out[c] *= k;
}

// Linear interpolation between two keys of three floats, hence the 12-byte stride; Rot steps by 16
// for its four.
void Pos(const Track &t, int32_t time, float out[3]) {
    uint32_t i;
    float f;
    Search(t, time, &i, &f);
    for (int c = 0; c < 3; ++c) {
        const float a = ReadF(t.values + 12 * size_t(i) + 4 * size_t(c)),
                    b = ReadF(t.values + 12 * size_t(i + 1) + 4 * size_t(c));
        out[c] = a + f * (b - a);
    }
}

void Rot(const Track &t, int32_t time, float out[4]) {
    uint32_t i;
    float f;
    Search(t, time, &i, &f);
    float a[4], b[4];
    for (int c = 0; c < 4; ++c) {
        a[c] = ReadF(t.values + 16 * size_t(i) + 4 * size_t(c));
        b[c] = ReadF(t.values + 16 * size_t(i + 1) + 4 * size_t(c));
    }
    Blend(a, b, f, out);
}

// Three rows of an affine matrix, with the translation in the fourth column and a fourth row of 0,
// 0, 0, 1 implied.
struct Mat {
    float m[3][4];
};

// The product applies b first, then a. The implied last row of b adds a's translation to the
// fourth column only. The result is built in a local, so the caller may assign it over one of the
// operands.
Mat Mul(const Mat &a, const Mat &b) {
    Mat r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + (j == 3 ? a.m[i][3] : 0);
    return r;
}

// The prev fields keep the outgoing sequence running during a transition; they and blendElapsed
// matter only while blending is set.
struct RefInstance {
    int32_t time = 0, prevTime = 0, start = 0, end = SEQUENCE_TICKS;
    int32_t prevStart = 0, prevEnd = SEQUENCE_TICKS, blendElapsed = 0;
    bool blending = false;
    uint32_t sequence = 0;
};

// Wraps a time into the range from start up to but not including end: with 0 and 100000, 100500
// becomes 500 and 100000 becomes 0. It needs end greater than start.
int32_t Loop(int32_t t, int32_t start, int32_t end) {
    return t >= end ? start + (t - start) % (end - start) : t;
}

// One frame of one instance: advance, ramp, pose.
void RefFrame(RefInstance *in, const std::vector<BoneKeys> &bones, const Mat &world, std::vector<Mat> *out) {
    in->time = Loop(in->time + int32_t(FRAME_TICKS), in->start, in->end);
    // r is the weight of the outgoing pose and falls in a straight line. The first frame after a
    // switch has 1667 ticks elapsed and gives 1 - 0.08335 = 0.91665; a plain 0 means that no blend
    // is running.
    float r = 0;
    if (in->blending) {
        in->blendElapsed += int32_t(FRAME_TICKS);
        if (in->blendElapsed < BLEND_TICKS) {
            r = 1 - float(in->blendElapsed) / float(BLEND_TICKS);
            in->prevTime = Loop(in->prevTime + int32_t(FRAME_TICKS), in->prevStart, in->prevEnd);
        } else {
            in->blending = false;
        }
    }
    // Eight slots are enough for this skeleton: the walk reaches depth 4, and the copy made for
    // the next bone then goes into slot 5. Deeper chains or smaller pop counts would need a larger
    // array.
    Mat stack[8];
    uint32_t depth = 0;
    stack[0] = world;
    for (size_t b = 0; b < bones.size(); ++b) {
        const BoneKeys &k = bones[b];
        // The parent's matrix is copied up before the pop. A bone without a pop works on the copy
        // and leaves its parent intact; one that pops 4 goes on from the matrix in the lower slot
        // and overwrites it, so bone 8 continues from bone 4, not from bone 0.
        stack[depth + 1] = stack[depth];
        depth = depth + 1 - k.pop;
        float p1[3], p2[3], q1[4], q2[4], q[4];
        Pos(k.pos, in->time, p1);
        Rot(k.rot, in->time, q1);
        // Without a blend the second search and mix are skipped. The old position is still zeroed
        // below, because the weighted sum reads it even when r is 0.
        if (r != 0) {
            Pos(k.pos, in->prevTime, p2);
            Rot(k.rot, in->prevTime, q2);
            Blend(q1, q2, r, q);
        } else {
            std::memcpy(q, q1, sizeof(q));
            p2[0] = p2[1] = p2[2] = 0;
        }
        // Keyed positions are offsets from the pivot. The pivot is added here and taken off again
        // after the rotation, which makes the bone turn about its pivot instead of the model's
        // origin.
        float p[3];
        for (int c = 0; c < 3; ++c)
            p[c] = k.pivot[c] + (1 - r) * p1[c] + r * p2[c];
        const float x = q[0], y = q[1], z = q[2], w = q[3];
        // These terms give a pure rotation only for a unit quaternion, which holds because Rot and
        // the pose blend both end in Blend's scaling.
        const Mat bone{{{1 - 2 * (y * y + z * z), 2 * (x * y + w * z), 2 * (x * z - w * y), p[0]},
                        {2 * (x * y - w * z), 1 - 2 * (x * x + z * z), 2 * (y * z + w * x), p[1]},
                        {2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * (x * x + y * y), p[2]}}};
        // Works in the stack slot itself, so the finished matrix, pivot correction included, is
        // what later bones start from.
        Mat &top = stack[depth];
        top = Mul(top, bone);
        for (int i = 0; i < 3; ++i)
            top.m[i][3] -= top.m[i][0] * k.pivot[0] + top.m[i][1] * k.pivot[1] + top.m[i][2] * k.pivot[2];
        (*out)[b] = top;
    }
}

// Moves the current sequence into the prev fields before overwriting it; the order matters, since
// both share the same source fields. The sequence after index 7 is 0. A switch during a blend
// drops the older outgoing pose and starts the ramp again.
void RefSwitch(RefInstance *in) {
    in->prevTime = in->time;
    in->prevStart = in->start;
    in->prevEnd = in->end;
    in->sequence = (in->sequence + 1) % SEQUENCES;
    in->start = int32_t(in->sequence) * SEQUENCE_TICKS;
    in->end = in->start + SEQUENCE_TICKS;
    in->time = in->start;
    in->blendElapsed = 0;
    in->blending = true;
}

// ---------------------------------------------------------------------------

// Arg 0: ModelUpdate of the instances; arg 1: the plain loop.
void BM_ModelAnimUpdate(benchmark::State &state) {
    const bool reference = state.range(0) != 0;
    GrDeviceSetDriverProc(nullptr);
    HGrDevice device = GrDeviceCreate(GR_INTERFACE_D3D9, 0, nullptr);
    {
        // The block around this ends the file's life after the models are shut down but before the
        // device is destroyed.
        ModelFile file(false);
        ModelSetKeepUnusedFiles(1);
        const float at[3] = {0, 0, 0};
        std::vector<HModel> instances;
        for (uint32_t i = 0; i < INSTANCES; ++i)
            instances.push_back(ModelCreateEx(file.path.c_str(), at, MODEL_CREATE_NO_FADE_IN, nullptr));
        if (!ModelHasGeometry(instances[0]))
            state.SkipWithError("model refused");
        // One set of key pointers serves all the reference instances. They point into the first
        // instance's skeleton, so they must not be used once the handles are closed below.
        const std::vector<BoneKeys> bones = ReadBones(MODEL_FROM_HANDLE(instances[0])->m_skel);
        std::vector<RefInstance> refs(INSTANCES);
        // Each instance has its own output matrices, so the reference writes 200 separate poses
        // instead of one buffer over and over.
        std::vector<std::vector<Mat>> poses(INSTANCES, std::vector<Mat>(BONES));
        const Mat world{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}};
        TArray<HGrModel> list;
        uint32_t frame = 0;
        for (auto _ : state) {
            for (uint32_t i = 0; i < INSTANCES; ++i) {
                // Staggered: every instance starts a new sequence every 12
                // frames, so each one is always mid-transition.
                const bool change = (frame + i) % SWITCH_FRAMES == 0;
                if (reference) {
                    if (change)
                        RefSwitch(&refs[i]);
                    RefFrame(&refs[i], bones, world, &poses[i]);
                } else {
                    // Between two switches of an instance frame / 12 grows by one, so the id
                    // always changes: instance 5 switches at frames 7 and 19, to ids 6 and 7.
                    if (change)
                        ModelSetSequence(instances[i], (frame / SWITCH_FRAMES + i) % SEQUENCES + 1, 0);
                    ModelUpdate(instances[i], float(FRAME_TICKS) / 100000.0f, &list, 0);
                }
            }
            list.Clear();
            ++frame;
        }
        // Uses one value of the reference's output so the compiler can't discard the work that
        // made it.
        benchmark::DoNotOptimize(poses[0][BONES - 1].m[0][3]);
        // One iteration is one frame of all 200 instances, so the iteration rate is the frame
        // rate.
        state.counters["frames_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
        list.Free();
        // The instances go before ModelShutdown, and the device they were created under goes last.
        for (HModel h : instances)
            HandleClose(HandleToRec(h));
        ModelSetKeepUnusedFiles(0);
        ModelShutdown();
    }
    GrFrustumRelease();
    GrDeviceDestroy(device);
}
BENCHMARK(BM_ModelAnimUpdate)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Arg 0: every instance near; arg 1: every second one beyond its impostor
// distance from the view's eye.
void BM_ModelAnimDraw(benchmark::State &state) {
    const bool far = state.range(0) != 0;
    GrTransformResetAll();
    // The driver procedure is chosen before the device is created. It is global, so both exits of
    // this function set it back to null.
    GrDeviceSetDriverProc(DdiProc);
    HGrDevice device = GrDeviceCreate(GR_INTERFACE_D3D9, 0, nullptr);
    if (!device) {
        state.SkipWithError("no OpenGL here");
        GrDeviceSetDriverProc(nullptr);
        return;
    }
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_WIDTH, W);
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, H);
    GrDeviceSetMode(device, GR_MODE_WINDOWED);
    ImpostorsInitialize();
    {
        ModelFile file(true);
        // An orthographic view along +z from far in front: depth is only the
        // distance that chooses the impostors.
        const float rect[4] = {0, 0, float(W), float(H)};
        GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformOrtho(GR_TRANSFORM_PROJECTION, rect, 20000);
        GrTransformSetIdentity(GR_TRANSFORM_VIEW);
        // With the eye at z = -1000, a model at z = 100 is at most about 1300 units away, inside
        // the impostor distance of 3000; one at z = 12000 is at least 13000 away.
        ModelSetView(float(W) / 2, float(H) / 2, -1000, 0, 0.01f, 1);
        std::vector<HModel> instances;
        for (uint32_t i = 0; i < INSTANCES; ++i) {
            const float z = far && i % 2 ? 4 * IMPOSTOR_DISTANCE : 100;
            // Twenty columns and ten rows at a spacing of 64 put the models at x from 32 to 1248
            // and y from 40 to 616, all within the 1280 x 720 view.
            const float at[3] = {float(i % 20) * 64 + 32, float(i / 20) * 64 + 40, z};
            instances.push_back(ModelCreate(file.path.c_str(), at));
        }
        TArray<HGrModel> list;
        uint32_t pixel = 0, frame = 0;
        const uint32_t one[2] = {1, 1}, black = 0xFF000000;
        // The warm-up and the timed loop share this and its frame counter, so the staggered
        // switching runs on without a jump. The list is emptied first, filled by the updates, then
        // given its frustum and rendered.
        auto draw = [&] {
            ModelTick(float(FRAME_TICKS) / 100000.0f);
            list.Clear();
            for (uint32_t i = 0; i < INSTANCES; ++i) {
                if ((frame + i) % SWITCH_FRAMES == 0)
                    ModelSetSequence(instances[i], (frame / SWITCH_FRAMES + i) % SEQUENCES + 1, 0);
                ModelUpdate(instances[i], float(FRAME_TICKS) / 100000.0f, &list, 0);
            }
            GrModelArraySetFrustum(list.Count(), list.Ptr());
            GrDeviceClear(device, DDI_CLEAR_COLOR | DDI_CLEAR_DEPTH, &black);
            GrDeviceRenderModels(device, list.Count(), list.Ptr(), 0);
            GrDeviceFlush(device);
            // Reading a pixel back makes the frame's rendering finish inside the timing instead of
            // piling up in a queue.
            GrDeviceReadBack(device, 0, one, &pixel);
            GrDeviceEndFrame(device);
            ++frame;
        };
        // Materials, impostor captures and the fade-in settle first.
        for (int i = 0; i < 60; ++i)
            draw();
        for (auto _ : state)
            draw();
        benchmark::DoNotOptimize(pixel);
        state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
        list.Free();
        for (HModel h : instances)
            HandleClose(HandleToRec(h));
        ModelShutdown();
    }
    // Impostors are released once the models are gone but while the device still exists.
    ImpostorsRelease();
    GrFrustumRelease();
    GrDeviceDestroy(device);
    GrDeviceSetDriverProc(nullptr);
}
// Wall time is measured because rendering work can run on threads whose CPU time the calling
// thread doesn't show.
BENCHMARK(BM_ModelAnimDraw)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

/*
 * Draws score samples over time as one coloured ribbon per team, on a background with dashed level
 * lines, a ruler and time labels. Horizontal positions are world units, two to a slice, and
 * scrolling moves the projection window along them. Changes of scroll, type or data mostly just
 * set a dirty flag; the ribbons are rebuilt when rendering begins and drawn by the render message.
 * New data also sends the parent a scroll range, and the parent may answer with a new scroll
 * position. Each chart object hangs on its frame's parameter slot and is listed in s_charts for
 * the query functions at the end.
 */
#include "ui/game/score/scorehistory.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/rtlhandle.h"
#include "base/rtl/rtllog.h"
#include "char/cli/charclimorale.h"
#include "const/programmer/constcolor.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frrect.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grdyn.h"
#include "engine/gr/grfont.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtrans.h"
#include "ui/game/gmcli.h"

namespace {

constexpr uint32_t TEX_OP = 7;
constexpr uint32_t TEX_ARG = 1562;
constexpr uint32_t MATERIAL_FLAGS = 992;
// Ascending in the order in which Render lists the models: background, grid, series.
constexpr uint32_t SORT_BACKGROUND = 4, SORT_GRID = 5, SORT_SERIES = 6;
constexpr uint32_t SERIES_CATEGORY = 6;
constexpr uint32_t TEXTURE_FLAGS = 48;
constexpr uint32_t FVF = GR_FVF_POSITION | GR_FVF_TEXCOORDS(1);
constexpr uint32_t FLOATS = 5;
constexpr float LEVEL_HALF = 1;
constexpr float RULER_BOTTOM = 7, RULER_TOP = 15;
constexpr uint32_t DASH_W = 8, DASH_H = 4, RULER_W = 32, RULER_H = 8;
constexpr uint32_t SCORE_TYPES = CHAR_SCORES_TEAM;
// 16-bit indices reach this many vertices.
constexpr uint32_t MAX_SAMPLES = 0xFFFF / 3;

// One team's ribbon. The handles are owned but have no destructor here, so the struct can be
// copied into the vector; ReleaseSeries must close them.
struct Series {
    uint32_t team = 0;
    uint32_t enabled = 1;
    HGrDynaset dynaset = nullptr;
    HGrModel model = nullptr;
    uint32_t vertexCount = 0;
    uint32_t indexCount = 0;
};

// The state of one chart frame, created and deleted by ScoreHistoryProc. It owns its models and
// font. The sizes start at 512 x 256, so that everything can be built before the first size
// message.
class CScoreHistory {
public:
    ~CScoreHistory();
    void Create(FrameId frame, uint32_t scoreType);
    void BuildBackground();
    void BuildGrid();
    void UpdateLabels();
    HGrModel GetTimeLabel(uint32_t seconds, float x);
    void LoadSeries();
    void ReleaseSeries();
    void BuildSeries(uint32_t i);
    void SetScroll(uint32_t scroll);
    void PlaceModels();
    void Layout(const FrameMsgSize *size);
    void ReportRange(uint32_t slices);
    void Render();

    HGrModel background = nullptr;
    float width = 512;
    float height = 256;
    // Set when the ribbons no longer match scroll, type or data; cleared by the rebuild at
    // FRAME_MSG_RENDER_BEGIN.
    uint32_t dirty = 1;
    HGrFont font = nullptr;
    FrameId frameId = 0;
    HGrModel grid = nullptr;
    // Borrows its models from labelCache, so entries here are never closed.
    std::vector<std::pair<uint32_t, HGrModel>> visibleLabels;
    std::map<uint32_t, HGrModel> labelCache;
    // Starts at 1 so that the first Layout reports a range even when the frame's size equals the
    // defaults.
    uint32_t dataChanged = 1;
    std::vector<HGrModel> renderList;
    // Scratch space shared by BuildSeries and Layout; its content means nothing between calls.
    TArray<uint32_t> samples{64};
    uint32_t scoreType = 2;
    // Left edge of the view in world units, kept even by SetScroll.
    uint32_t scroll = 0;
    std::vector<Series> series;
    uint32_t buildCount = 0;
};

// Gives null before creation and after destruction, which is why the message handlers test the
// result.
CScoreHistory *Get(const FrameMsgHdr *hdr) {
    return hdr->param && *hdr->param ? reinterpret_cast<CScoreHistory *>(*hdr->param) : nullptr;
}

CScoreHistory *Find(FrameId frame);

// Clears the handle after closing it, so a rebuild that fails leaves null and the destructor does
// not close the same model twice.
void CloseModel(HGrModel *model) {
    HandleCloseSafe(HandleToRec(*model));
    *model = nullptr;
}

HGrTexture PixelTexture(const uint32_t *pixels, uint32_t w, uint32_t h) {
    const Coord2u dims{w, h};
    ImgBits bits = GrImageAlloc(GR_FORMAT_ARGB8888, dims, 1, nullptr);
    std::copy(pixels, pixels + size_t(w) * h, static_cast<uint32_t *>(bits[0]));
    HGrTexture texture = GrTextureCreate(bits, GR_FORMAT_ARGB8888, dims, 1, TEXTURE_FLAGS);
    GrImageFree(bits);
    return texture;
}

HGrMaterial Material(HGrTexture texture, uint32_t sortOrder) {
    return GrMaterialCreate(1, &texture, &TEX_OP, &TEX_ARG, nullptr, nullptr, MATERIAL_FLAGS, sortOrder);
}

// Closes its own texture handle once the material has been made; the caller closes the material.
HGrMaterial SolidMaterial(uint32_t argb, uint32_t sortOrder) {
    HGrTexture texture = GrTextureCreateSolid(&argb);
    HGrMaterial material = Material(texture, sortOrder);
    if (texture)
        GrTextureClose(texture);
    return material;
}

// Quads {x0, y0, x1, y1, u0, v0, u1, v1} into one static geoset.
HandleRec *QuadGeoset(const std::vector<std::array<float, 8>> &quads) {
    std::vector<float> v;
    std::vector<uint16_t> idx;
    for (const auto &q : quads) {
        // The index of the quad's first corner, counted in whole vertices of FLOATS values each:
        // the second quad starts at 4.
        const auto base = uint16_t(v.size() / FLOATS);
        const float corners[4][4] = {
            {q[0], q[1], q[4], q[5]}, {q[2], q[1], q[6], q[5]}, {q[0], q[3], q[4], q[7]}, {q[2], q[3], q[6], q[7]}};
        for (const auto &c : corners)
            v.insert(v.end(), {c[0], c[1], 0, c[2], c[3]});
        // Two triangles share the diagonal between corners 1 and 2. For base 4 the indices are 4,
        // 5, 6 and 6, 5, 7.
        idx.insert(idx.end(), {base, uint16_t(base + 1), uint16_t(base + 2), uint16_t(base + 2), uint16_t(base + 1),
                               uint16_t(base + 3)});
    }
    return HandleToRec(GrGeosetCreate(uint32_t(v.size() / FLOATS), FVF, v.data(), uint32_t(idx.size()), idx.data(), 0));
}

// Borrows the world matrix stack to set a model's place: the pushed matrix becomes a pure shift by
// x, the model takes it over, and the pop brings back what was there.
void Translate(HGrModel model, float x) {
    if (!model)
        return;
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    const float at[3] = {x, 0, 0};
    GrTransformTranslate(GR_TRANSFORM_WORLD, at);
    GrModelSetTransform(model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
}

// Rounds down to a whole label step through integer division, so grid and labels move in steps and
// keep their marks at fixed times.
uint32_t LabelStart(uint32_t scroll) {
    return scroll / uint32_t(SCORE_HISTORY_LABEL_UNITS) * uint32_t(SCORE_HISTORY_LABEL_UNITS);
}

// Labels are closed through the cache, which holds each one once; visibleLabels only refers to the
// same models.
CScoreHistory::~CScoreHistory() {
    ReleaseSeries();
    CloseModel(&background);
    CloseModel(&grid);
    for (auto &[seconds, model] : labelCache)
        CloseModel(&model);
    if (font)
        GrFontClose(font);
}

void CScoreHistory::Create(FrameId frame, uint32_t type) {
    frameId = frame;
    // An unknown type is replaced here because the chart needs something to show.
    // SCORE_HISTORY_MSG_SET_TYPE instead refuses it and keeps the current one.
    if (type >= SCORE_TYPES) {
        LogMsgA(2, "Score history: score type %u is beyond the table; type 2 shown.\n", type);
        type = 2;
    }
    scoreType = type;
    font = GrFontCreate(false, {7, 7});
    char16_t path[3];
    BuildArchiveFilePath(SCORE_HISTORY_FILE_FONT, path);
    if (font)
        GrFontAddRange(font, 40, 63, path);
    BuildBackground();
    BuildGrid();
    UpdateLabels();
    LoadSeries();
    // Registered last, when the background, grid, labels and series these messages work on have
    // been set up.
    FrameRegisterMsg(frame, FRAME_MSG_RENDER_BEGIN);
    FrameRegisterMsg(frame, UI_MSG_SCORE_HISTORY);
    FrameRegisterMsg(frame, UI_MSG_SCORE_SLICE);
}

void CScoreHistory::BuildBackground() {
    CloseModel(&background);
    HGrMaterial material = SolidMaterial(SCORE_HISTORY_BACKGROUND, SORT_BACKGROUND);
    HandleRec *geoset = QuadGeoset({{0, 0, width, height, 0, 0, 1, 1}});
    // If a part could not be made the model stays null, and both Translate and Render pass over
    // it.
    if (material && geoset)
        background = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
    HandleCloseSafe(geoset);
    if (material)
        GrMaterialClose(material);
    Translate(background, float(scroll));
}

void CScoreHistory::BuildGrid() {
    CloseModel(&grid);
    // The grid starts at a label step, up to one step left of the view. The extra step of length
    // keeps its right end from showing.
    const float length = width + SCORE_HISTORY_LABEL_UNITS;
    uint32_t dash[DASH_W * DASH_H], ruler[RULER_W * RULER_H];
    for (uint32_t y = 0; y < DASH_H; ++y)
        for (uint32_t x = 0; x < DASH_W; ++x)
            dash[y * DASH_W + x] = x < DASH_W / 2 ? SCORE_HISTORY_LEVEL_COLOR : 0;
    // Column 0 is the tick and row 4 the horizontal line. One texel covers one unit, so a tick
    // appears every 32 units.
    for (uint32_t y = 0; y < RULER_H; ++y)
        for (uint32_t x = 0; x < RULER_W; ++x)
            ruler[y * RULER_W + x] = x == 0 || y == RULER_H / 2 ? 0xFFFFFFFF : 0;
    HGrTexture textures[2] = {PixelTexture(dash, DASH_W, DASH_H), PixelTexture(ruler, RULER_W, RULER_H)};
    HGrMaterial materials[2] = {Material(textures[0], SORT_GRID), Material(textures[1], SORT_GRID)};
    std::vector<std::array<float, 8>> levels;
    for (float share : {0.25f, 0.5f, 0.75f}) {
        // Uses the same scale as ScoreHistoryValueY, so the middle line lies at the height of
        // value 127.5.
        const float y = SCORE_HISTORY_PLOT_BOTTOM + (height - SCORE_HISTORY_PLOT_BOTTOM) * share;
        levels.push_back({0, y - LEVEL_HALF, length, y + LEVEL_HALF, 0, 0, length / DASH_W, 1});
    }
    HandleRec *geosets[2] = {
        QuadGeoset(levels),
        QuadGeoset({{0, RULER_BOTTOM, length, RULER_TOP, 0, 1, length / RULER_W, 0}}),
    };
    // The level lines and the ruler form one model, so there is no grid at all unless both parts
    // exist.
    if (materials[0] && materials[1] && geosets[0] && geosets[1])
        grid = GrModelCreate(2, geosets, materials, nullptr, nullptr);
    for (uint32_t i = 0; i < 2; ++i) {
        HandleCloseSafe(geosets[i]);
        if (materials[i])
            GrMaterialClose(materials[i]);
        if (textures[i])
            GrTextureClose(textures[i]);
    }
    Translate(grid, float(LabelStart(scroll)));
}

HGrModel CScoreHistory::GetTimeLabel(uint32_t seconds, float x) {
    // Seconds alone can serve as key, because UpdateLabels derives them from x: the same time
    // always belongs at the same place. A null from a failed build is cached as well, so it is not
    // tried again.
    const auto found = labelCache.find(seconds);
    if (found != labelCache.end())
        return found->second;
    const std::u16string text = ScoreHistoryLabelText(seconds);
    const float pos[3] = {x, 0, 0};
    const float clip[4] = {x, 0, x + width, height};
    HGrModel model = font ? GrFontBuildModel(font, text.c_str(), uint32_t(text.size()), 7, pos, clip,
                                             &SCORE_HISTORY_LABEL_COLOR, 0)
                          : nullptr;
    labelCache.emplace(seconds, model);
    return model;
}

void CScoreHistory::UpdateLabels() {
    visibleLabels.clear();
    const uint32_t start = LabelStart(scroll);
    const auto step = uint32_t(SCORE_HISTORY_LABEL_UNITS);
    // Goes one step past the view, so a label partly visible at the right edge is included while
    // start lies left of the view.
    for (uint32_t x = start; x < uint32_t(std::floor(width)) + start + step; x += step) {
        // One step is 30 seconds: the mark at twice the step gives 60, shown as 01:00. Multiplying
        // first keeps the division exact.
        const uint32_t seconds = x * 30 / step;
        visibleLabels.emplace_back(seconds, GetTimeLabel(seconds, float(x)));
    }
}

void CScoreHistory::ReleaseSeries() {
    for (Series &s : series) {
        CloseModel(&s.model);
        HandleCloseSafe(HandleToRec(s.dynaset));
    }
    series.clear();
}

// Collects the teams before building anything, because the second loop holds references into the
// vector and a later push_back could move its elements. The new entries start enabled, whatever
// was switched off before.
void CScoreHistory::LoadSeries() {
    ReleaseSeries();
    uint32_t cursor = 0, team = 0;
    while (CharCliScoreEnumTeams(&cursor, &team)) {
        Series s;
        s.team = team;
        series.push_back(s);
    }
    for (uint32_t i = 0; i < series.size(); ++i) {
        Series &s = series[i];
        // Team 0 borrows the colour of team 1. The colour's top byte is replaced by the ribbon's
        // own alpha.
        const uint32_t argb = (ConstColorGetTeamColor(std::max(s.team, 1u)) & 0x00FFFFFF) | SCORE_HISTORY_SERIES_ALPHA;
        HGrMaterial material = SolidMaterial(argb, SORT_SERIES);
        s.dynaset = GrDynasetCreate(FVF, 0);
        HandleRec *geometry = HandleToRec(s.dynaset);
        // A series whose graphics could not be made keeps its place in the vector, so the indices
        // used by the enable message still match the order of teams.
        if (material && s.dynaset) {
            s.model = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
            if (s.model) {
                GrModelSetCategory(s.model, SERIES_CATEGORY);
                Translate(s.model, 0);
            }
        }
        if (material)
            GrMaterialClose(material);
        BuildSeries(i);
    }
}

// Fetches the team's samples afresh and turns the part in view into vertices and indices. The
// counts are stored before the dynaset is checked, so they describe the ribbon even when there is
// nothing to upload it to.
void CScoreHistory::BuildSeries(uint32_t i) {
    Series &s = series[i];
    samples.Clear();
    CharCliScoreGetSamples(s.team, scoreType, &samples);
    ScoreRibbon ribbon;
    ScoreHistoryBuildRibbon(samples.Ptr(), samples.Count(), scroll, width, height, &ribbon);
    ++buildCount;
    s.vertexCount = uint32_t(ribbon.vertices.size() / FLOATS);
    s.indexCount = uint32_t(ribbon.indices.size());
    if (!s.dynaset)
        return;
    // Lock exactly what was built.
    if (void *v = GrDynasetLockVertices(s.dynaset, s.vertexCount))
        std::copy(ribbon.vertices.begin(), ribbon.vertices.end(), static_cast<float *>(v));
    // The bounds given for the vertices are the visible window, not the exact extent of the
    // ribbon.
    const float min[3] = {float(scroll), 0, 0}, max[3] = {float(scroll) + width, height, 0};
    GrDynasetUnlockVertices(s.dynaset, min, max);
    if (uint16_t *idx = GrDynasetLockIndices(s.dynaset, s.indexCount))
        std::copy(ribbon.indices.begin(), ribbon.indices.end(), idx);
    GrDynasetUnlockIndices(s.dynaset);
}

void CScoreHistory::SetScroll(uint32_t to) {
    // Clears the lowest bit, so the left edge falls on a sample: 11 becomes 10, which is sample 5.
    scroll = to & ~1u;
    dirty = 1;
    UpdateLabels();
    Translate(background, float(scroll));
    Translate(grid, float(LabelStart(scroll)));
}

// The parent can react by sending a new scroll position, as ScoreChart does when it follows the
// end, so callers bring their own state up to date first.
void CScoreHistory::ReportRange(uint32_t slices) {
    FrameNotifyParent(frameId, SCORE_HISTORY_NOTIFY_RANGE, intptr_t(ScoreHistoryScrollRange(slices, width)), 0);
}

void CScoreHistory::Layout(const FrameMsgSize *size) {
    if (size->width != width || size->height != height) {
        width = std::max(size->width, 0.0f);
        height = std::max(size->height, 0.0f);
        BuildGrid();
        BuildBackground();
        // The scroll value is unchanged; the call is made to renew the labels, put the rebuilt
        // models in place and mark the ribbons dirty.
        SetScroll(scroll);
    }
    if (dataChanged) {
        dataChanged = 0;
        samples.Clear();
        // The first team's sample count stands for the length of the whole history; without teams
        // the count is 0.
        if (!series.empty())
            CharCliScoreGetSamples(series[0].team, scoreType, &samples);
        dirty = 1;
        ReportRange(samples.Count());
    }
}

// Projects the window from scroll to scroll + width onto the frame, so models keep their world
// positions while the view moves. The three matrices are pushed first and popped in reverse, which
// leaves the caller's transforms as they were.
void CScoreHistory::Render() {
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    GrTransformSetIdentity(GR_TRANSFORM_VIEW);
    GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
    const float rect[4] = {float(scroll), 0, float(scroll) + width, height};
    GrTransformOrtho(GR_TRANSFORM_PROJECTION, rect, 1);
    renderList.clear();
    if (background)
        renderList.push_back(background);
    if (grid)
        renderList.push_back(grid);
    for (const auto &label : visibleLabels)
        if (label.second)
            renderList.push_back(label.second);
    // A ribbon without indices, as with fewer than two samples in view, is left out, as is a
    // disabled one.
    for (const Series &s : series)
        if (s.enabled && s.model && s.indexCount)
            renderList.push_back(s.model);
    if (!renderList.empty() && GrDeviceExists()) {
        GrModelArraySetFrustum(uint32_t(renderList.size()), renderList.data());
        GrDeviceRenderModels(nullptr, uint32_t(renderList.size()), renderList.data(), 0);
        GrDeviceFlushQueues(nullptr);
    }
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
}

// Lets the query functions find a chart from its frame id alone; entries are added on creation and
// removed on destruction.
std::vector<CScoreHistory *> s_charts;

CScoreHistory *Find(FrameId frame) {
    for (CScoreHistory *chart : s_charts)
        if (chart->frameId == frame)
            return chart;
    return nullptr;
}

// The offset of a direction (dx, dy) to its left, half the ribbon thick.
void Normal(float dx, float dy, float *nx, float *ny) {
    // Turns the direction by 90 degrees and scales it: a level step (2, 0) gives (0, half
    // thickness), straight up. A zero length would divide by zero, so it also yields straight up.
    const float length = std::sqrt(dx * dx + dy * dy);
    *nx = length > 0 ? -dy / length * SCORE_HISTORY_RIBBON_HALF : 0;
    *ny = length > 0 ? dx / length * SCORE_HISTORY_RIBBON_HALF : SCORE_HISTORY_RIBBON_HALF;
}

}  // namespace

uint32_t ScoreHistoryScrollRange(uint32_t slices, float width) {
    // What sticks out beyond the view: 300 slices at width 512 give 600 - 512 = 88, and 200 slices
    // give 0. The sum is made in 64 bits because doubling a large count would overflow, and the
    // cap lets the result fit a signed 32-bit position.
    const int64_t range = 2 * int64_t(slices) - int64_t(std::floor(std::max(width, 0.0f)));
    return range > 0 ? uint32_t(std::min<int64_t>(range, INT32_MAX)) : 0;
}

std::u16string ScoreHistoryLabelText(uint32_t seconds) {
    char text[SCORE_HISTORY_LABEL_CHARS + 1];
    // Hours appear only when needed: 90 gives 01:30, 3599 gives 59:59 and 3725 gives 1:02:05.
    if (seconds < 3600)
        std::snprintf(text, sizeof(text), "%02u:%02u", seconds / 60, seconds % 60);
    else
        std::snprintf(text, sizeof(text), "%u:%02u:%02u", seconds / 3600, seconds / 60 % 60, seconds % 60);
    return std::u16string(text, text + std::char_traits<char>::length(text));
}

float ScoreHistoryValueY(uint32_t value, float height) {
    // Value 0 lies on the plot's bottom line and 255 at the full height; the strip below is left
    // for ruler and labels.
    return float(value) / 255.0f * (height - SCORE_HISTORY_PLOT_BOTTOM) + SCORE_HISTORY_PLOT_BOTTOM;
}

// Every sample adds three vertices: the outer corner where the incoming
// segment ends, the inner corner, and the outer corner where the outgoing
// segment starts. They coincide unless the rise changes by the mitre
// threshold; then a third triangle closes the outer corner.
void ScoreHistoryBuildRibbon(const uint32_t *samples, uint32_t count, uint32_t scroll, float width, float height,
                             ScoreRibbon *out) {
    // Cleared before the checks, so each early return leaves an empty ribbon and not the previous
    // one.
    out->vertices.clear();
    out->indices.clear();
    const uint32_t first = scroll / 2;
    // A ribbon needs two samples from the first visible one onwards.
    if (!samples || first + 1 >= count)
        return;
    // Two more than the steps that fit: width 512 gives 256 + 2 = 258 samples, of which 257 span
    // the view and one carries the line past the right edge.
    const auto visible = uint32_t(std::floor(std::max(width, 0.0f)) / SCORE_HISTORY_SLICE_UNITS) + 2;
    // The cap of 21845 samples makes 65535 vertices, so the highest index, 65534, still fits 16
    // bits.
    const uint32_t m = std::min({count - first, visible, MAX_SAMPLES});
    if (m < 2)
        return;
    const float step = SCORE_HISTORY_SLICE_UNITS;
    auto px = [&](uint32_t k) { return float(first + k) * step; };
    auto py = [&](uint32_t k) { return ScoreHistoryValueY(samples[first + k], height); };
    out->vertices.reserve(size_t(m) * 3 * 5);
    auto put = [&](float x, float y) { out->vertices.insert(out->vertices.end(), {x, y, 0, 0, 0}); };
    for (uint32_t k = 0; k < m; ++k) {
        const float x = px(k), y = py(k);
        // The end samples have one neighbour only: the first takes its outgoing rise for both
        // directions, the last its incoming one, so the ribbon ends square to its segment.
        const float riseIn = k > 0 ? y - py(k - 1) : (k + 1 < m ? py(k + 1) - y : 0);
        const float riseOut = k + 1 < m ? py(k + 1) - y : riseIn;
        float nix, niy, nox, noy;
        Normal(step, riseIn, &nix, &niy);
        Normal(step, riseOut, &nox, &noy);
        // Upper side outside when the line turns downwards.
        const float side = riseOut < riseIn ? 1.0f : -1.0f;
        // Needs a neighbour on both sides and a large enough change of rise. In other cases the
        // two outer corners are the same point.
        const bool mitre = k > 0 && k + 1 < m && std::fabs(riseOut - riseIn) >= SCORE_HISTORY_MITRE_RISE;
        const float startX = x + side * nox, startY = y + side * noy;
        float endX = startX, endY = startY;
        if (mitre) {
            // Offset line of the incoming segment: a + t * d; of the outgoing: b + u * e.
            const float ax = px(k - 1) + side * nix, ay = py(k - 1) + side * niy;
            const float dx = step, dy = riseIn;
            const float ex = step, ey = riseOut;
            // Cross product of the two directions, which is zero when they are parallel; t then
            // stays 1, the end of the incoming segment.
            const float denom = dx * ey - dy * ex;
            float t = 1;
            if (std::fabs(denom) > 1e-6f)
                t = ((startX - ax) * ey - (startY - ay) * ex) / denom;
            // On the outer side the offset lines meet past the sample. From level to a fall of 4
            // per step, the crossing lies beyond t = 1, so t is cut to 1 and the corner sits
            // straight above the sample. The extra triangle fills the wedge up to the outgoing
            // corner.
            t = std::clamp(t, 0.0f, 1.0f);
            endX = ax + t * dx;
            endY = ay + t * dy;
        }
        // Incoming and outgoing segments share this one inner corner, set by the outgoing
        // direction.
        const float innerX = x - side * nox, innerY = y - side * noy;
        // Keep the order upper, lower for the triangles: 0 outer end, 1 inner, 2 outer start.
        put(endX, endY);
        put(innerX, innerY);
        put(startX, startY);
        const auto base = uint16_t(k * 3);
        if (mitre)
            out->indices.insert(out->indices.end(), {base, uint16_t(base + 1), uint16_t(base + 2)});
        if (k + 1 < m) {
            // For sample 0 the triangles are 2, 1, 3 and 3, 1, 4, which join its start pair to the
            // end pair of sample 1.
            const auto next = uint16_t(base + 3);
            // Outgoing quad: this sample's start pair to the next sample's end pair.
            out->indices.insert(out->indices.end(), {uint16_t(base + 2), uint16_t(base + 1), next, next,
                                                     uint16_t(base + 1), uint16_t(next + 1)});
        }
    }
}

int32_t ScoreHistoryProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    CScoreHistory *h = Get(hdr);
    switch (hdr->msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        // The draw list calls the custom render of frames with this style.
        *static_cast<const FrameMsgGetBaseClass *>(msg)->styles |= FRAME_STYLE_CLIP_CHILDREN;
        break;
    case FRAME_MSG_CREATE:
        if (hdr->param && !h) {
            // The pointer is stored and listed before Create runs, so a message or query that
            // arrives during it finds the object.
            h = new CScoreHistory();
            *hdr->param = reinterpret_cast<uintptr_t>(h);
            s_charts.push_back(h);
            h->Create(hdr->frameId, uint32_t(*static_cast<const uintptr_t *>(msg)));
        }
        break;
    case FRAME_MSG_DESTROY:
        if (h) {
            *hdr->param = 0;
            // The slot is cleared and the list entry removed before the delete, so neither Get nor
            // Find can return the deleted object.
            std::erase(s_charts, h);
            delete h;
        }
        break;
    case FRAME_MSG_RENDER:
        if (h)
            h->Render();
        return 0;
    case FRAME_MSG_SIZE:
        if (h && msg)
            h->Layout(static_cast<const FrameMsgSize *>(msg));
        break;
    case FRAME_MSG_RENDER_BEGIN:
        // Several changes between two frames cost one rebuild, because each just sets the flag.
        if (h && h->dirty) {
            for (uint32_t i = 0; i < h->series.size(); ++i)
                h->BuildSeries(i);
            h->dirty = 0;
        }
        break;
    case SCORE_HISTORY_MSG_ENABLE:
        if (h && msg) {
            const auto *enable = static_cast<const ScoreHistoryEnable *>(msg);
            if (enable->series >= h->series.size()) {
                LogMsgA(2, "Score history: no series %u to enable.\n", enable->series);
                return 0;
            }
            // Needs no rebuild: Render reads the flag and leaves the ribbon out.
            h->series[enable->series].enabled = enable->enabled;
        }
        return 0;
    case SCORE_HISTORY_MSG_SET_TYPE:
        if (h) {
            const auto type = uint32_t(FrameMsgValue(msg));
            if (type >= SCORE_TYPES) {
                LogMsgA(2, "Score history: score type %u is beyond the table.\n", type);
                return 0;
            }
            h->scoreType = type;
            h->dirty = 1;
            h->UpdateLabels();
        }
        return 0;
    case SCORE_HISTORY_MSG_SET_SCROLL:
        if (h) {
            const auto scroll = int32_t(FrameMsgValue(msg));
            ASSERTMSG(scroll >= 0, "scroll >= 0");
            h->SetScroll(uint32_t(scroll));
        }
        return 0;
    case UI_MSG_SCORE_HISTORY:
        if (h) {
            // The set of teams may have changed, so the series are made anew. The range is
            // reported later, by the layout that the invalidation asks for, since dataChanged is
            // set.
            h->LoadSeries();
            h->dataChanged = 1;
            FrameInvalidateLayout(hdr->frameId);
        }
        return 0;
    case UI_MSG_SCORE_SLICE:
        if (h) {
            // A single slice keeps the series and their models. The message may carry the slice
            // count; without it the client is asked.
            h->dirty = 1;
            h->ReportRange(msg ? *static_cast<const uint32_t *>(msg) : CharCliScoreGetTimeSliceCount());
        }
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

uint32_t ScoreHistoryGetSeriesCount(FrameId history) {
    const CScoreHistory *h = Find(history);
    return h ? uint32_t(h->series.size()) : 0;
}

uint32_t ScoreHistoryGetScroll(FrameId history) {
    const CScoreHistory *h = Find(history);
    return h ? h->scroll : 0;
}

// An unknown frame gives 0, which is also a valid score type, so the result alone does not prove
// that a chart exists.
uint32_t ScoreHistoryGetScoreType(FrameId history) {
    const CScoreHistory *h = Find(history);
    return h ? h->scoreType : 0;
}

bool ScoreHistoryIsDirty(FrameId history) {
    const CScoreHistory *h = Find(history);
    return h && h->dirty;
}

void ScoreHistoryGetSeriesGeometry(FrameId history, uint32_t series, uint32_t *vertices, uint32_t *indices) {
    const CScoreHistory *h = Find(history);
    // Both outputs are written in either case, with 0 for an unknown frame or series.
    const bool known = h && series < h->series.size();
    *vertices = known ? h->series[series].vertexCount : 0;
    *indices = known ? h->series[series].indexCount : 0;
}

// Counts single ribbons built, so one rebuild of a chart with two teams adds 2.
uint32_t ScoreHistoryGetBuildCount(FrameId history) {
    const CScoreHistory *h = Find(history);
    return h ? h->buildCount : 0;
}

std::vector<uint32_t> ScoreHistoryGetVisibleLabels(FrameId history) {
    std::vector<uint32_t> out;
    if (const CScoreHistory *h = Find(history))
        for (const auto &label : h->visibleLabels)
            out.push_back(label.first);
    return out;
}

// Lists background, grid and series models, disabled series included, but no labels. The handles
// still belong to the chart and must not be closed by the caller.
std::vector<HGrModel> ScoreHistoryGetModels(FrameId history) {
    std::vector<HGrModel> out;
    if (const CScoreHistory *h = Find(history)) {
        for (HGrModel m : {h->background, h->grid})
            if (m)
                out.push_back(m);
        for (const Series &s : h->series)
            if (s.model)
                out.push_back(s.model);
    }
    return out;
}

// The history child of the score chart: one ribbon per team over a time
// ruler, drawn with graphics-core models in the custom render and scrolled
// horizontally through time. A time slice takes 2 chart units; a label
// every 32 units stands for 30 seconds.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/frame/frmsg.h"
#include "engine/gr/grmodel.h"

inline constexpr uint32_t SCORE_HISTORY_MSG_ENABLE = 70;      // ScoreHistoryEnable
inline constexpr uint32_t SCORE_HISTORY_MSG_SET_TYPE = 71;    // score type
inline constexpr uint32_t SCORE_HISTORY_MSG_SET_SCROLL = 72;  // scroll, chart units
inline constexpr int32_t SCORE_HISTORY_NOTIFY_RANGE = 6;      // param1: scroll range

inline constexpr uint32_t SCORE_HISTORY_FILE_FONT = 111770;
inline constexpr uint32_t SCORE_HISTORY_BACKGROUND = 0xC0000000;
inline constexpr uint32_t SCORE_HISTORY_LEVEL_COLOR = 0xFF808080;
inline constexpr uint32_t SCORE_HISTORY_LABEL_COLOR = 0xFFFFEAB8;
inline constexpr uint32_t SCORE_HISTORY_SERIES_ALPHA = 0xC0000000;
inline constexpr float SCORE_HISTORY_PLOT_BOTTOM = 12;
inline constexpr float SCORE_HISTORY_SLICE_UNITS = 2;
inline constexpr float SCORE_HISTORY_LABEL_UNITS = 32;
inline constexpr float SCORE_HISTORY_RIBBON_HALF = 1.5f;
inline constexpr float SCORE_HISTORY_MITRE_RISE = 32.0f / 15.0f;
inline constexpr uint32_t SCORE_HISTORY_LABEL_CHARS = 16;

struct ScoreHistoryEnable {
    uint32_t series;
    uint32_t enabled;
};

// Ribbon geometry of one series: five floats a vertex (x, y, 0, 0, 0),
// three vertices a sample.
struct ScoreRibbon {
    std::vector<float> vertices;
    std::vector<uint16_t> indices;
};

int32_t ScoreHistoryProc(const FrameMsgHdr *hdr, const void *msg, void *out);

// max(0, 2 x slices - floor(width)).
uint32_t ScoreHistoryScrollRange(uint32_t slices, float width);
// "mm:ss" below an hour, else "h:mm:ss"; at most 16 characters.
std::u16string ScoreHistoryLabelText(uint32_t seconds);
// Chart y of a sample value on the 0-255 scale.
float ScoreHistoryValueY(uint32_t value, float height);
// The visible part of a series from sample scroll / 2 on, x = 2 units a
// slice; fewer than two samples there give nothing.
void ScoreHistoryBuildRibbon(const uint32_t *samples, uint32_t count, uint32_t scroll, float width, float height,
                             ScoreRibbon *out);

// Inspection for tests and the benchmark.
uint32_t ScoreHistoryGetSeriesCount(FrameId history);
uint32_t ScoreHistoryGetScroll(FrameId history);
uint32_t ScoreHistoryGetScoreType(FrameId history);
bool ScoreHistoryIsDirty(FrameId history);
// Vertex and index counts last built for a series.
void ScoreHistoryGetSeriesGeometry(FrameId history, uint32_t series, uint32_t *vertices, uint32_t *indices);
// How many times any series was rebuilt.
uint32_t ScoreHistoryGetBuildCount(FrameId history);
// The time labels in the render list now, in seconds.
std::vector<uint32_t> ScoreHistoryGetVisibleLabels(FrameId history);
// Background, grid and series models, for waiting on their textures.
std::vector<HGrModel> ScoreHistoryGetModels(FrameId history);

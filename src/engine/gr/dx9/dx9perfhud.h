// The performance overlay: one page per performance graph of the graphics
// core, drawn over the finished frame with pre-transformed lines and text
// quads. Text is rendered once per graph into 128-pixel-wide textures.
#pragma once
#include "engine/gr/dx9/dx9api.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct DxContext;

struct DxHudLineVertex {
    float x, y, z, rhw;
    uint32_t color;
};
struct DxHudQuadVertex {
    float x, y, z, rhw;
    uint32_t color;
    float u, v;
};
inline constexpr uint32_t DX_HUD_LINE_FVF = 0x44;   // XYZRHW | DIFFUSE
inline constexpr uint32_t DX_HUD_QUAD_FVF = 0x144;  // XYZRHW | DIFFUSE | TEX1
inline constexpr uint32_t DX_HUD_TEXT_WIDTH = 128;
inline constexpr uint32_t DX_HUD_LINE_HEIGHT = 16;

struct DxHudText {
    IDxTexture *texture = nullptr;
    uint32_t height = 0;  // 16 x lines, raised to a power of two
    std::vector<DxHudQuadVertex> quads;
};

struct DxPerfGraph {
    uint32_t cursor = 0;
    uint32_t layoutSize[2] = {0, 0};
    float plot[4] = {};  // x0, bottom, x1, top
    DxHudText header;    // title, "Legend", "Toggles"
    uint32_t id = 0;
    DxHudText labels;  // ten axis labels, made at the first draw
    DxHudText legend;
    float minimum = 0, maximum = 1;
    std::vector<uint32_t> colors;
    uint32_t seriesCount = 0;
    uint32_t toggles = 0;
    uint32_t layoutStale = 0;
    uint32_t toggleCount = 0;
    DxHudText toggleText;
    std::vector<std::vector<DxHudLineVertex>> points;
    std::vector<DxHudLineVertex> outline;
};

struct DxPerfHud {
    uint32_t page = 0;
    IDxDevice *device = nullptr;
    std::vector<DxPerfGraph *> graphs{nullptr};  // by graph id; 0 is never one
    uint32_t visible = 0;
};

// A texture of the lines (white, alpha = coverage); no texture when the
// device refuses one (the quads then draw untextured).
DxHudText DxPerfHudMakeText(IDxDevice *device, const std::vector<std::u16string> &lines);
// Command 14 (show or hide), command 30 (new values) and the free of id type 6.
uint32_t DxCmdPerfHud(DxContext *context, const uint8_t *record);
uint32_t DxCmdPerfGraph(DxContext *context, const uint8_t *record);
void DxPerfHudFreeGraph(DxPerfHud *hud, uint32_t graphId);
void DxPerfHudDraw(DxPerfHud *hud, IDxDevice *device);
// Tab and Shift+Tab.
void DxPerfHudPage(DxPerfHud *hud, bool backwards);
// Alt + a digit or letter switches a toggle of the page's graph.
void DxPerfHudKey(DxPerfHud *hud, char16_t ch);
void DxPerfHudDestroy(DxPerfHud *hud);
// Axis label line 0-9: minimum + (line + 1) / 10 of the range, whole numbers
// when the range is a multiple of ten.
void DxPerfHudFormatLabel(float minimum, float maximum, uint32_t line, char *out, size_t size);
// The layout of a graph for a back buffer of that size.
void DxPerfHudLayout(DxPerfHud *hud, DxPerfGraph *graph, uint32_t width, uint32_t height);

/*
 * Draws a performance overlay on a Direct3D 9 device, one graph page at a time, with curves, grid,
 * value labels, legend and toggle boxes. DxCmdPerfHud makes the overlay on the first show;
 * DxCmdPerfGraph then builds a graph from the core's description when its id is first seen, and
 * stores one sample per series. DxPerfHudDraw picks a page, lays it out again if the back buffer
 * size or a toggle has changed, and sends the stored vertices. A graph takes samples only after
 * its first layout, which sizes the point arrays. Graph id 0 is refused, so page 0 stands for no
 * graph.
 */
#include "engine/gr/dx9/dx9perfhud.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/os/osdialogfont.h"
#include "engine/gr/dx9/dx9int.h"
#include "engine/gr/grint.h"
#include "engine/gr/grperf.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Colours are ARGB with full alpha, so modulating text by them leaves the letter coverage
// unchanged.
constexpr uint32_t WHITE = 0xFFFFFFFF;
constexpr uint32_t GRID = 0xFF7F7F7F;
constexpr uint32_t DIM = 0xFFC0C0C0;
constexpr uint32_t PT_LINELIST = D3DPT_LINELIST;
constexpr uint32_t PT_LINESTRIP = D3DPT_LINESTRIP;
constexpr uint32_t PT_TRIANGLELIST = D3DPT_TRIANGLELIST;

// A callback slot counts as absent when it is null or holds DdiDoNothing; the cast gives every
// slot type one common type to compare.
template <class F>
bool Has(F f) {
    return f && reinterpret_cast<DdiCallback>(f) != DdiDoNothing;
}

// Rounds the text height up to a power of two, with room for at least one line: 3 lines need 48
// rows and get 64.
uint32_t TextHeight(uint32_t lines) {
    uint32_t h = std::max(1u, lines) * DX_HUD_LINE_HEIGHT;
    uint32_t p = 1;
    while (p < h)
        p <<= 1;
    return p;
}

// White texels whose alpha is the text's coverage, one line per 16 rows.
}  // namespace

DxHudText DxPerfHudMakeText(IDxDevice *device, const std::vector<std::u16string> &lines) {
    DxHudText text;
    // The height is set even if the texture can't be made: AddQuad divides by it, and
    // DxPerfHudLayout takes a nonzero height to mean the labels exist.
    text.height = TextHeight(uint32_t(lines.size()));
    if (!device || DxFailed(device->CreateTexture(DX_HUD_TEXT_WIDTH, text.height, 1, 0, D3DFMT_A8R8G8B8,
                                                  D3DPOOL_MANAGED, &text.texture)))
        text.texture = nullptr;
    if (!text.texture)
        return text;
    // Three bytes per texel without row padding, zeroed so that undrawn texels end up transparent.
    std::vector<uint8_t> dib(size_t(DX_HUD_TEXT_WIDTH) * text.height * 3, 0);
    if (OsDialogFont *font = OsDialogFontCreate(13, false, false)) {
        const int32_t clip[4] = {0, 0, int32_t(DX_HUD_TEXT_WIDTH), int32_t(text.height)};
        for (size_t n = 0; n < lines.size(); ++n) {
            // The font is placed by its baseline, so adding the ascent puts the top of line n at
            // row 16 * n, where AddQuad looks for it.
            const int baseline = int(DX_HUD_LINE_HEIGHT * n) + OsDialogFontAscent(font);
            OsDialogFontDraw(font, dib.data(), DX_HUD_TEXT_WIDTH, text.height, 0, baseline, lines[n].data(),
                             lines[n].size(), 0xFFFFFF, clip);
        }
        OsDialogFontDestroy(font);
    }
    D3DLOCKED_RECT locked;
    if (DxFailed(text.texture->LockRect(0, &locked, nullptr, 0)))
        return text;
    for (uint32_t y = 0; y < text.height; ++y) {
        // Rows are stepped by the locked pitch, which may be wider than the texels of a row.
        auto *row = reinterpret_cast<uint32_t *>(static_cast<uint8_t *>(locked.pBits) + size_t(y) * locked.Pitch);
        for (uint32_t x = 0; x < DX_HUD_TEXT_WIDTH; ++x)
            row[x] = 0x00FFFFFFu | uint32_t(dib[(size_t(y) * DX_HUD_TEXT_WIDTH + x) * 3]) << 24;
    }
    text.texture->UnlockRect(0);
    return text;
}

namespace {

void FreeText(DxHudText *text) {
    DxSafeRelease(text->texture);
    text->quads.clear();
}

// A 128 x 16 quad showing line n of the text at (x, y).
void AddQuad(DxHudText *text, uint32_t n, float x, float y, uint32_t color) {
    const float v0 = float(DX_HUD_LINE_HEIGHT * n) / float(text->height);
    const float v1 = float(DX_HUD_LINE_HEIGHT * (n + 1)) / float(text->height);
    const float x1 = x + DX_HUD_TEXT_WIDTH, y1 = y + DX_HUD_LINE_HEIGHT;
    const DxHudQuadVertex a{x, y, 0, 1, color, 0, v0}, b{x1, y, 0, 1, color, 1, v0};
    const DxHudQuadVertex c{x1, y1, 0, 1, color, 1, v1}, d{x, y1, 0, 1, color, 0, v1};
    text->quads.insert(text->quads.end(), {a, b, c, a, c, d});
}

void AddLine(std::vector<DxHudLineVertex> *out, float x0, float y0, float x1, float y1, uint32_t color) {
    out->push_back({x0, y0, 0, 1, color});
    out->push_back({x1, y1, 0, 1, color});
}

void AddBox(std::vector<DxHudLineVertex> *out, float x0, float y0, float x1, float y1, uint32_t color) {
    AddLine(out, x0, y0, x1, y0, color);
    AddLine(out, x1, y0, x1, y1, color);
    AddLine(out, x1, y1, x0, y1, color);
    AddLine(out, x0, y1, x0, y0, color);
}

std::u16string Widen(const char *s) {
    std::u16string out;
    for (; *s; ++s)
        out += char16_t(uint8_t(*s));
    return out;
}

DxPerfGraph *CreateGraph(DxPerfHud *hud, uint32_t deviceId, uint32_t id) {
    GrPerfGraphInfo info{};
    if (Has(DxCallbacks().perfGraphQuery))
        DxCallbacks().perfGraphQuery(id, &info);
    // Without a series there is nothing to plot. No slot is filled, so the next request for this
    // id asks the core again.
    if (!info.seriesCount)
        return nullptr;
    auto *g = new DxPerfGraph;
    g->id = id;
    g->seriesCount = info.seriesCount;
    // The toggles are bits of one 32-bit mask, which limits their number.
    g->toggleCount = std::min(info.toggleCount, 32u);
    // DxPerfHudLayout picks these lines by index: 0 title, 1 legend heading, 2 toggles heading.
    g->header = DxPerfHudMakeText(hud->device, {info.title ? info.title : u"", u"Legend", u"Toggles"});
    std::vector<std::u16string> names;
    for (uint32_t s = 0; s < info.seriesCount; ++s)
        names.emplace_back(info.seriesNames && info.seriesNames[s] ? info.seriesNames[s] : u"");
    g->legend = DxPerfHudMakeText(hud->device, names);
    if (g->toggleCount) {
        std::vector<std::u16string> toggles;
        for (uint32_t t = 0; t < g->toggleCount; ++t)
            toggles.emplace_back(info.toggleNames && info.toggleNames[t] ? info.toggleNames[t] : u"");
        g->toggleText = DxPerfHudMakeText(hud->device, toggles);
    }
    // Without colours from the core the range is empty, and the resize below makes each series
    // white.
    g->colors.assign(info.seriesColors ? info.seriesColors : nullptr,
                     info.seriesColors ? info.seriesColors + info.seriesCount : nullptr);
    g->colors.resize(info.seriesCount, WHITE);
    g->minimum = info.range[0];
    g->maximum = info.range[1];
    g->toggles = info.toggles;
    // One empty array per series; they stay empty, and samples are dropped, until DxPerfHudLayout
    // knows the plot width.
    g->points.resize(info.seriesCount);
    // Graphs are indexed directly by id, so ids not in use leave null slots that each walk over
    // the array has to skip.
    if (hud->graphs.size() <= id)
        hud->graphs.resize(size_t(id) + 1, nullptr);
    hud->graphs[id] = g;
    if (Has(DxCallbacks().markCreated))
        DxCallbacks().markCreated(deviceId, DDI_ID_PERF_GRAPH, id);
    return g;
}

void DestroyGraph(DxPerfGraph *g) {
    FreeText(&g->header);
    FreeText(&g->labels);
    FreeText(&g->legend);
    FreeText(&g->toggleText);
    delete g;
}

uint32_t GraphCount(const DxPerfHud *hud) {
    return uint32_t(hud->graphs.size());
}

void DrawText(IDxDevice *device, const DxHudText &text) {
    if (text.quads.empty())
        return;
    device->SetTexture(0, text.texture);
    device->DrawPrimitiveUP(PT_TRIANGLELIST, uint32_t(text.quads.size() / 3), text.quads.data(),
                            sizeof(DxHudQuadVertex));
}

}  // namespace

void DxPerfHudFormatLabel(float minimum, float maximum, uint32_t line, char *out, size_t size) {
    const float range = maximum - minimum;
    const char *format = std::fmod(range, 10.0f) < 0.01f ? "%0.0f" : "%0.2f";
    std::snprintf(out, size, format, double(minimum + float(line + 1) / 10 * range));
}

void DxPerfHudLayout(DxPerfHud *hud, DxPerfGraph *g, uint32_t width, uint32_t height) {
    const float W = float(width);
    const bool resized = g->layoutSize[0] != width || g->layoutSize[1] != height;
    // The plot takes 60 percent of the height, centred: at 1024 x 768 it is 460 high, from y 154
    // to 614, and runs from x 4 to 836.
    const uint32_t plotHeight = height * 60 / 100;
    const float x0 = 4, x1 = W - 192 + 4;
    const float top = float((height - plotHeight) / 2), bottom = top + float(plotHeight);
    // Stored as left, bottom, right, top; DxCmdPerfGraph reads the bottom from index 1 and the top
    // from index 3.
    g->plot[0] = x0;
    g->plot[1] = bottom;
    g->plot[2] = x1;
    g->plot[3] = top;
    // Only a new size rebuilds the points, which loses the samples so far. A toggle change alone
    // keeps the curves.
    if (resized) {
        // One sample every two pixels: 416 at a width of 1024. A width of 192 or less gives none,
        // and the unsigned subtraction must not go below zero.
        const uint32_t count = width > 192 ? (width - 192) / 2 : 0;
        for (uint32_t s = 0; s < g->seriesCount; ++s) {
            g->points[s].resize(count);
            for (uint32_t i = 0; i < count; ++i)
                g->points[s][i] = {4 + 2 * float(i), bottom, 0, 1, g->colors[s]};
        }
        g->cursor = 0;
    }
    g->outline.clear();
    AddBox(&g->outline, x0, top, x1, bottom, WHITE);
    for (uint32_t k = 1; k <= 9; ++k) {
        const float y = top + (bottom - top) * float(k) / 10;
        AddLine(&g->outline, 5, y, x1, y, GRID);
    }

    // The label texture is made once per graph, since its range stays the same; later layouts only
    // place the quads again.
    if (!g->labels.height) {
        std::vector<std::u16string> lines;
        for (uint32_t i = 0; i < 10; ++i) {
            char buffer[32];
            DxPerfHudFormatLabel(g->minimum, g->maximum, i, buffer, sizeof(buffer));
            lines.push_back(Widen(buffer));
        }
        g->labels = DxPerfHudMakeText(hud->device, lines);
    }
    g->labels.quads.clear();
    // Label lines ascend while k runs down from the top, hence 9 - k: the maximum stands at the
    // top edge and the bottom edge has no label. Subtracting 8 centres the 16-pixel text on its
    // grid line.
    for (uint32_t k = 0; k < 10; ++k)
        AddQuad(&g->labels, 9 - k, std::floor(x1) + 1, std::floor(top + (bottom - top) * float(k) / 10) - 8, WHITE);

    const float legendX0 = W - 124, legendX1 = W - 4;
    const float legendBottom = top + 16 * float(g->seriesCount);
    AddBox(&g->outline, legendX0, top, legendX1, legendBottom, WHITE);
    g->legend.quads.clear();
    for (uint32_t s = 0; s < g->seriesCount; ++s)
        AddQuad(&g->legend, s, std::floor(legendX0) + 2, std::floor(top) + 16 * float(s), g->colors[s]);

    g->toggleText.quads.clear();
    // The gap of 20 leaves room for the 16-pixel toggles heading above the box.
    const float toggleTop = legendBottom + 20;
    if (g->toggleCount) {
        AddBox(&g->outline, legendX0, toggleTop, legendX1, toggleTop + 20 * float(g->toggleCount), WHITE);
        for (uint32_t i = 0; i < g->toggleCount; ++i) {
            const float bx = legendX0 + 2, by = std::floor(toggleTop) + 2 + 20 * float(i);
            AddBox(&g->outline, bx, by, bx + 16, by + 16, WHITE);
            const bool on = (g->toggles >> i) & 1;
            // A toggle that is on gets a tick of two strokes, and its name is drawn white instead
            // of dimmed.
            if (on) {
                AddLine(&g->outline, bx, by + 8, bx + 16.0f / 3, by + 14, WHITE);
                AddLine(&g->outline, bx + 16.0f / 3, by + 14, bx + 16, by, WHITE);
            }
            AddQuad(&g->toggleText, i, std::floor(legendX0) + 20, by, on ? WHITE : DIM);
        }
    }

    g->header.quads.clear();
    AddQuad(&g->header, 0, std::floor(x0) + 1, std::floor(top) - 16, WHITE);
    AddQuad(&g->header, 1, std::floor(legendX0) + 1, std::floor(top) - 16, WHITE);
    if (g->toggleCount)
        AddQuad(&g->header, 2, std::floor(legendX0) + 1, std::floor(toggleTop) - 16, WHITE);
    g->layoutSize[0] = width;
    g->layoutSize[1] = height;
    g->layoutStale = 0;
}

uint32_t DxCmdPerfHud(DxContext *context, const uint8_t *record) {
    uint32_t show;
    // The flag follows the 8 bytes at the start of the record; it is copied out so that the record
    // needs no alignment.
    std::memcpy(&show, record + 8, 4);
    // Hiding an overlay never shown asks nothing of the device.
    if (!show && !context->perfHud)
        return DDI_OK;
    ASSERTMSG(context->device, "context->device");
    // On a lost device the request fails before anything changes, so the overlay keeps its former
    // visibility.
    if (context->devLost)
        return DDI_ERR_DEVICE_LOST;
    if (show) {
        if (!context->perfHud) {
            context->perfHud = new DxPerfHud;
            context->perfHud->device = context->device;
        }
        context->perfHud->visible = 1;
    } else if (context->perfHud) {
        context->perfHud->visible = 0;
    }
    return DDI_OK;
}

uint32_t DxCmdPerfGraph(DxContext *context, const uint8_t *record) {
    DxPerfHud *hud = context->perfHud;
    // Until the overlay has been shown once, graph requests succeed without effect.
    if (!hud)
        return DDI_OK;
    DdiCmdPerfGraph cmd;
    std::memcpy(&cmd, record, sizeof(cmd));
    if (!cmd.graphId)
        return DDI_OK;
    DxPerfGraph *g = cmd.graphId < hud->graphs.size() ? hud->graphs[cmd.graphId] : nullptr;
    if (!g)
        g = CreateGraph(hud, context->deviceId, cmd.graphId);
    // Values wait for the first layout: there is no plot to place them on yet.
    if (!g || !cmd.values || g->points.empty() || g->points[0].empty() || g->cursor >= g->points[0].size())
        return DDI_OK;
    const float range = g->maximum - g->minimum;
    const float top = g->plot[3], bottom = g->plot[1];
    for (uint32_t s = 0; s < g->seriesCount; ++s) {
        // Maps a value to a height, clamped to the plot; a zero range puts it on the bottom edge.
        // With a range of 0 to 100 and a plot from 154 to 614, the value 25 gives t 0.25 and y
        // 499.
        float t = range != 0 ? (cmd.values[s] - g->minimum) / range : 0;
        t = std::clamp(t, 0.0f, 1.0f);
        g->points[s][g->cursor].y = top + (1 - t) * (bottom - top);
    }
    // All series share one cursor. At the right edge it returns to the left, so new samples
    // overwrite the oldest in place and the curve doesn't scroll.
    g->cursor += 1;
    if (g->cursor >= g->points[0].size())
        g->cursor = 0;
    return DDI_OK;
}

void DxPerfHudFreeGraph(DxPerfHud *hud, uint32_t graphId) {
    if (!hud || graphId >= hud->graphs.size() || !hud->graphs[graphId])
        return;
    DestroyGraph(hud->graphs[graphId]);
    // The slot must be cleared before the page search, which would otherwise come back to the
    // freed graph when no other is left.
    hud->graphs[graphId] = nullptr;
    if (hud->page == graphId)
        DxPerfHudPage(hud, false);
}

void DxPerfHudPage(DxPerfHud *hud, bool backwards) {
    const uint32_t count = GraphCount(hud);
    const uint32_t start = hud->page;
    uint32_t page = start;
    // Steps at least once and stops at the next graph or back at the start, so a single graph
    // keeps its page. If the start slot is empty too, the page becomes 0.
    do {
        // Adding count before subtracting keeps the unsigned value from wrapping: page 0 of 4 goes
        // back to 3.
        page = backwards ? (page + count - 1) % count : (page + 1) % count;
    } while (page != start && !hud->graphs[page]);
    hud->page = hud->graphs[page] ? page : 0;
}

void DxPerfHudKey(DxPerfHud *hud, char16_t ch) {
    if (!hud || hud->page >= hud->graphs.size() || !hud->graphs[hud->page])
        return;
    uint32_t bit;
    if (ch >= u'0' && ch <= u'9')
        bit = uint32_t(ch - u'0');
    else if (ch >= u'a' && ch <= u'z')
        bit = (uint32_t(ch) + 9) % 32;
    else
        return;
    DxPerfGraph *g = hud->graphs[hud->page];
    g->toggles ^= 1u << bit;
    // The tick and name colour are part of the stored layout, so the next draw has to rebuild it.
    g->layoutStale = 1;
    if (Has(DxCallbacks().perfGraphSetToggles))
        DxCallbacks().perfGraphSetToggles(g->id, g->toggles);
}

void DxPerfHudDraw(DxPerfHud *hud, IDxDevice *device) {
    if (!hud || !hud->visible || !device)
        return;
    // Page 0 means none chosen yet; if the search finds no graph either, nothing is drawn.
    if (!hud->page)
        DxPerfHudPage(hud, false);
    if (!hud->page)
        return;
    DxPerfGraph *g = hud->graphs[hud->page];
    IDxSurface *back = nullptr;
    D3DSURFACE_DESC desc{};
    if (DxFailed(device->GetBackBuffer(&back)) || !back)
        return;
    back->GetDesc(&desc);
    // GetBackBuffer adds a reference, and a back buffer still referenced would make a device reset
    // fail. Only the copied description is used from here on.
    DxSafeRelease(back);
    if (g->layoutStale || desc.Width != g->layoutSize[0] || desc.Height != g->layoutSize[1])
        DxPerfHudLayout(hud, g, desc.Width, desc.Height);
    device->BeginScene();
    device->SetFVF(DX_HUD_LINE_FVF);
    // Lines carry only a colour, so no texture may be left bound to stage 0.
    device->SetTexture(0, nullptr);
    if (!g->outline.empty())
        device->DrawPrimitiveUP(PT_LINELIST, uint32_t(g->outline.size() / 2), g->outline.data(),
                                sizeof(DxHudLineVertex));
    for (const std::vector<DxHudLineVertex> &series : g->points) {
        // A strip of n points has n - 1 segments, so fewer than two points draw nothing.
        if (series.size() >= 2)
            device->DrawPrimitiveUP(PT_LINESTRIP, uint32_t(series.size() - 1), series.data(),
                                    sizeof(DxHudLineVertex));
    }
    // Text: white texels whose alpha is the letter, tinted by the vertex colour.
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    const uint32_t stage[6][2] = {{D3DTSS_COLOROP, D3DTOP_MODULATE}, {D3DTSS_COLORARG1, D3DTA_TEXTURE},
                                  {D3DTSS_COLORARG2, D3DTA_DIFFUSE}, {D3DTSS_ALPHAOP, D3DTOP_MODULATE},
                                  {D3DTSS_ALPHAARG1, D3DTA_TEXTURE}, {D3DTSS_ALPHAARG2, D3DTA_DIFFUSE}};
    for (const auto &s : stage)
        device->SetTextureStageState(0, s[0], s[1]);
    device->SetFVF(DX_HUD_QUAD_FVF);
    DrawText(device, g->labels);
    DrawText(device, g->header);
    DrawText(device, g->legend);
    DrawText(device, g->toggleText);
    // The device holds a reference to a bound texture; unbinding lets the release in FreeText free
    // it.
    device->SetTexture(0, nullptr);
    device->EndScene();
}

// Frees the graphs with their textures, then the overlay itself; the caller must drop its own
// pointer.
void DxPerfHudDestroy(DxPerfHud *hud) {
    if (!hud)
        return;
    for (DxPerfGraph *g : hud->graphs)
        if (g)
            DestroyGraph(g);
    delete hud;
}

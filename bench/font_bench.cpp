// Text costs: glyphs rasterised per second (a line of 80 characters drawn
// into its band and converted to page pixels, and the whole text model with
// its sheet placement), and the layout of 1,000 lines of 80 characters.
#include <benchmark/benchmark.h>

#include "engine/frame/frfont.h"
#include "engine/frame/frtext.h"
#include "engine/gr/fnt/fntraster.h"
#include "engine/gr/grfont.h"
#include "engine/gr/grfontint.h"

#include <string>
#include <vector>

namespace {

std::u16string Line(uint32_t seed) {
    static const char16_t words[][10] = {u"the", u"quick", u"brown", u"fox", u"jumps", u"over", u"a", u"lazy",
                                        u"dog", u"Kestrune", u"tower", u"of", u"wind", u"and", u"ash"};
    std::u16string line;
    while (line.size() < 80) {
        seed = seed * 1103515245u + 12345u;
        line += words[(seed >> 16) % 15];
        line += u' ';
    }
    line.resize(80);
    return line;
}

struct Glyph {
    const FontGlyph *glyph;
    FontBytes bytes;
    uint32_t x;
};

bool Keep(void *context, const GrFontPlaced &p) {
    if (p.glyph)
        static_cast<std::vector<Glyph> *>(context)->push_back({p.glyph, p.bytes, p.x});
    return true;
}

// Composing the glyphs of a line into 8-bit bands and converting them
// through a colour ramp: the rasteriser's share of a text model.
void BM_FontRasteriseGlyphs(benchmark::State &state) {
    HGrFont font = GrFontCreateDefault();
    CGrFont *f = IGrFontFromHandle(font);
    std::u16string text = Line(1);
    IGrFontPrepare(f, text.data(), uint32_t(text.size()));
    std::vector<Glyph> glyphs;
    uint32_t width = IGrFontWalk(f, text.data(), uint32_t(text.size()), UINT64_MAX, 0, nullptr, Keep, &glyphs);
    const uint8_t thresholds[2] = {0, 255};
    const uint32_t *ramp = FontColorRampGet(GR_FORMAT_ARGB4444, 0xFFFFFFFF, thresholds, thresholds);
    FontBand band;
    FontBandInit(&band, 21, {0, 0}, {0, 0, 100000, 100}, {width, 21});
    std::vector<uint8_t> page(256 * 32 * 2);
    uint8_t *pageLevels[1] = {page.data()};
    for (auto _ : state) {
        for (uint32_t i = 0;; ++i) {
            Coord2u dims{};
            FontRectI clip{};
            if (!FontBandRect(&band, i, &dims, &clip, nullptr))
                break;
            uint8_t *buffer = FontBandLevels(&band)[0];
            FontBandClear(&band, dims);
            for (const Glyph &g : glyphs) {
                FontDims gd;
                FontGlyphDims(g.glyph, g.bytes, &gd);
                int32_t lo = std::max<int32_t>(int32_t(g.x), clip.x0);
                int32_t hi = std::min<int32_t>(int32_t(g.x + gd.x), clip.x1);
                if (lo < hi)
                    FontGlyphBlit(g.glyph, buffer + (lo - clip.x0), g.bytes, dims.x,
                                  {uint32_t(lo) - g.x, 0, uint32_t(hi) - g.x, 21});
            }
            uint8_t *levels[1] = {buffer};
            FontConvert(pageLevels, {0, 0}, 256, levels, dims, 1, 0, ramp, 2);
        }
        benchmark::DoNotOptimize(page.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(glyphs.size()));
    FontBandFree(&band);
    GrFontClose(font);
    FontColorRampAge(true);
}
BENCHMARK(BM_FontRasteriseGlyphs);

// Whole text models: measure, rasterise, place on the glyph sheets, build
// the quads, materials and model.
void BM_FontBuildModel(benchmark::State &state) {
    HGrFont font = GrFontCreateDefault();
    std::u16string text = Line(2);
    const float pos[3] = {0, 0, 0}, clip[4] = {0, 0, 100000, 100};
    const uint32_t white = 0xFFFFFFFF;
    uint32_t glyphs = 0;
    for (char16_t ch : text)
        glyphs += ch != u' ';
    for (auto _ : state) {
        HGrModel model = GrFontBuildModel(font, text.data(), uint32_t(text.size()), 21, pos, clip, &white, 0);
        HandleClose(HandleToRec(model));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * glyphs);
    GrFontClose(font);
    FontColorRampAge(true);
}
BENCHMARK(BM_FontBuildModel);

// 1,000 lines of 80 characters wrapped into a rectangle as wide as the
// longest line: breaking, measuring and line records, no models.
void BM_FrameTextLayout1000Lines(benchmark::State &state) {
    FrameFontResetAll();
    FrameDefineFont(0, 0, 0, 0, {18, 21}, 0, nullptr, nullptr);
    std::u16string text;
    for (uint32_t i = 0; i < 1000; ++i) {
        text += Line(i);
        text += u'\n';
    }
    FrameRect rect{0, 0, 100000, 1e9f};
    TArray<FrameTextLine> lines;
    uint32_t chars = 0;
    for (auto _ : state) {
        lines.Clear();
        FrameTextParams params{FRAME_TEXT_WANT_CHARS | FRAME_TEXT_WANT_LINES, nullptr, &chars, &lines, nullptr};
        FrameTextLayout(0, text.data(), uint32_t(text.size()), &rect, 0, 0, 0, 0xFFFFFFFF, &params, nullptr);
        benchmark::DoNotOptimize(chars);
    }
    if (lines.Count() != 1000)
        state.SkipWithError("the layout did not make 1,000 lines");
    state.counters["lines_per_s"] = benchmark::Counter(double(state.iterations()) * 1000, benchmark::Counter::kIsRate);
    FrameFontResetAll();
}
BENCHMARK(BM_FrameTextLayout1000Lines)->Unit(benchmark::kMillisecond);

}  // namespace

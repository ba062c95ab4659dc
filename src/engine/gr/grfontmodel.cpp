// Text models: a string rasterised band by band into ARGB4444 images placed
// on the shared glyph sheets, one textured quad (geoset, material, submodel)
// per band.
#include "base/rtl/rtlprop.h"
#include "engine/gr/fnt/fntraster.h"
#include "engine/gr/grfont.h"
#include "engine/gr/grfontint.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grint.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtex2d.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t TEXT_MODEL_CATEGORY = 6;
constexpr uint32_t TEXT_TEXTURE_OP = 7;
constexpr uint32_t TEXT_TEXTURE_FLAGS = 0x19A;
constexpr uint32_t TEXT_MATERIAL_FLAGS = 0x3E0;
constexpr uint32_t SHEET_SIZE = 256;

// One placed character, kept because each band goes through the whole list again. A null glyph is
// a blank advance and has width 0.
struct Glyph {
    const FontGlyph *glyph;
    FontBytes bytes;
    uint32_t x;
    uint32_t width;
    bool underline;
};

bool Collect(void *context, const GrFontPlaced &p) {
    auto *out = static_cast<std::vector<Glyph> *>(context);
    FontDims dims{0, 0};
    if (p.glyph)
        FontGlyphDims(p.glyph, p.bytes, &dims);
    out->push_back({p.glyph, p.bytes, p.x, dims.x, p.underline});
    return true;
}

// A line of full coverage over text columns [from, to) at text row row.
void DrawLine(uint8_t *band, Coord2u dims, const FontRectI &clip, uint32_t row, uint32_t from, uint32_t to) {
    if (int32_t(row) < clip.y0 || int32_t(row) >= clip.y1)
        return;
    // Both ends are cut to the band, so a long line is drawn piece by piece. With band columns 100
    // to 228, a line from 90 to 140 becomes 100 to 140.
    int32_t lo = std::max<int32_t>(int32_t(from), clip.x0);
    int32_t hi = std::min<int32_t>(int32_t(to), clip.x1);
    if (lo >= hi)
        return;
    // The buffer begins at the band's own corner, hence the subtractions. With dims.x 128 and y0
    // 0, row 12 at the band's first column is byte 1536.
    std::memset(band + size_t(int32_t(row) - clip.y0) * dims.x + (lo - clip.x0), 255, size_t(hi - lo));
}

CIGrTextureView *Place(Coord2u reserve, ImgBits bits, Coord2u dims, Rect2u *rect) {
    std::vector<CIGrTextureSheet *> &sheets = IGrFontSheets();
    // Sheets already in the shared list are tried in order. A new one is appended, so later calls
    // can use the room it has left.
    for (CIGrTextureSheet *sheet : sheets)
        if (CIGrTextureView *view = IGrTextureSheetAdd(sheet, reserve, bits, GR_FORMAT_ARGB4444, dims, 1, rect))
            return view;
    CIGrTextureSheet *sheet =
        IGrTextureSheetCreate(Coord2u{SHEET_SIZE, SHEET_SIZE}, GR_FORMAT_ARGB4444, GR_TEXTURE_NO_MIP_LEVELS);
    sheets.push_back(sheet);
    return IGrTextureSheetAdd(sheet, reserve, bits, GR_FORMAT_ARGB4444, dims, 1, rect);
}

}  // namespace

// Walks the text once to collect glyphs. For each band it then draws coverage, converts it through
// the colour ramp, places the image on a sheet and makes a quad. Glyph positions are pixels of the
// unclipped text; the band window selects what shows.
HGrModel GrFontBuildModel(HGrFont fontHandle, const char16_t *text, uint32_t charCount, float height, const float pos[3],
                          const float clip[4], const uint32_t *argb, uint32_t flags) {
    CGrFont *font = IGrFontFromHandle(fontHandle);
    ASSERTMSG(font, "fontPtr");
    ASSERTMSG(text, "text");
    ASSERTMSG(height > 0, "height > 0");
    ASSERT(PropIsInteractive());

    IGrFontPrepare(font, text, charCount);
    std::vector<Glyph> glyphs;
    uint32_t pixelWidth = IGrFontWalk(font, text, charCount, UINT64_MAX, flags, nullptr, Collect, &glyphs);
    uint32_t lineHeight = font->m_lineHeight;

    FontBand band;
    FontRectF clipRect{clip[0], clip[1], clip[2], clip[3]};
    FontBandInit(&band, height, {pos[0], pos[1]}, clipRect, {pixelWidth, lineHeight});
    uint32_t bandCount = 0;
    // A window without columns leaves bandCount at 0, and the model is then created without
    // submodels.
    if (band.window.x1 > band.window.x0) {
        Coord2u d;
        while (FontBandRect(&band, bandCount, &d, nullptr, nullptr))
            ++bandCount;
    }

    // Taken after the walk, which may load a range and recompute the levels.
    const uint32_t *ramp =
        FontColorRampGet(GR_FORMAT_ARGB4444, *argb, &font->m_levels[0], &font->m_levels[2]);
    // A line height of 20 puts the underline on row 16 and the strikeout on row 10. A height of 0
    // gives row 0 rather than wrapping below zero.
    uint32_t underlineRow = std::min(lineHeight ? lineHeight - 1 : 0, lineHeight * 4 / 5);
    uint32_t strikeRow = lineHeight / 2;

    std::vector<GrIdObject *> geosets(bandCount);
    std::vector<CIGrMaterial *> materials(bandCount);
    std::vector<CIGrTextureView *> views(bandCount);
    float scale = height / float(lineHeight ? lineHeight : 1);
    float left = std::max(pos[0], clip[0]);
    float bottom = std::max(pos[1], clip[1]);
    for (uint32_t i = 0; i < bandCount; ++i) {
        Coord2u dims{};
        FontRectI bc{};
        FontBandRect(&band, i, &dims, &bc, nullptr);
        uint8_t *buffer = FontBandLevels(&band)[0];
        FontBandClear(&band, dims);
        for (const Glyph &g : glyphs) {
            if (!g.glyph)
                continue;
            // A glyph that crosses a band edge is drawn in both bands, each taking its own
            // columns. A glyph at 250 with width 12 gives window columns 0 to 6 in a band covering
            // 0 to 256, and 5 to 12 in one that starts at 255.
            int32_t lo = std::max<int32_t>(int32_t(g.x), bc.x0);
            int32_t hi = std::min<int32_t>(int32_t(g.x + g.width), bc.x1);
            if (lo >= hi)
                continue;
            FontWindow window{uint32_t(lo) - g.x, uint32_t(bc.y0), uint32_t(hi) - g.x, uint32_t(bc.y1)};
            FontGlyphBlit(g.glyph, buffer + (lo - bc.x0), g.bytes, dims.x, window);
        }
        if (flags & GR_FONT_UNDERLINE) {
            DrawLine(buffer, dims, bc, underlineRow, 0, pixelWidth);
        } else if (flags & GR_FONT_HOTKEYS) {
            // A marked blank has width 0, so the minimum of 1 still leaves a one-pixel mark.
            for (const Glyph &g : glyphs)
                if (g.underline)
                    DrawLine(buffer, dims, bc, underlineRow, g.x, g.x + std::max(g.width, 1u));
        }
        if (flags & GR_FONT_STRIKEOUT)
            DrawLine(buffer, dims, bc, strikeRow, 0, pixelWidth);

        ImgBits image = GrImageAlloc(GR_FORMAT_ARGB4444, dims, 1, nullptr);
        uint8_t *page[1] = {static_cast<uint8_t *>(image[0])};
        uint8_t *bandLevels[1] = {buffer};
        FontConvert(page, {0, 0}, dims.x, bandLevels, dims, 1, flags, ramp, 2);

        // A single band takes sheet rows only for its visible rows, in steps of 4.
        uint32_t placed = dims.y;
        if (bandCount == 1) {
            uint32_t top = band.window.y0;
            uint32_t end = std::min(band.window.y1, lineHeight);
            // The rounding leaves at least one spare row: 13 visible rows take 16, and 16 take 20.
            // The clamp needs dims.y to be 4 or more.
            uint32_t trimmed = end > top ? ((end - top + 4) & ~3u) : 4;
            placed = std::clamp(trimmed, 4u, dims.y);
        }
        Rect2u rect{};
        views[i] = Place(Coord2u{dims.x, placed}, image, dims, &rect);
        GrImageFree(image);
        ASSERTMSG(views[i], "view");

        // The quad shows the band's columns but the one it shares with the
        // next band; its texture coordinates stay inside the sheet rectangle
        // by half a texel.
        float ww = float(bc.x1 - bc.x0), wh = float(bc.y1 - bc.y0);
        // Leaving out the shared column lets the next quad start exactly where this one ends. At
        // scale 0.5, a band 256 columns wide covers 127.5 units.
        float right = left + scale * (ww - 1);
        float top = bottom + scale * wh;
        const float half = 1.0f / (2 * SHEET_SIZE);
        // Horizontally the quad runs from the centre of the first texel to the centre of the last,
        // which is ww - 1 texels, the same count as its width.
        float u0 = float(rect.x0) / SHEET_SIZE + half, u1 = (float(rect.x0) + ww) / SHEET_SIZE - half;
        float v0 = float(rect.y0) / SHEET_SIZE + half, v1 = (float(rect.y0) + wh) / SHEET_SIZE + half;
        const FontQuadVertex quad[4] = {
            {left, top, pos[2], u0, v0},
            {right, top, pos[2], u1, v0},
            {left, bottom, pos[2], u0, v1},
            {right, bottom, pos[2], u1, v1},
        };
        const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
        // 0x101 is a position and one texture set, 20 bytes, matching the five floats of each quad
        // vertex.
        geosets[i] = IGrGeosetCreate(4, 0x101, quad, 6, indices, 0);
        const uint32_t op = TEXT_TEXTURE_OP, texFlags = TEXT_TEXTURE_FLAGS;
        materials[i] = IGrMaterialCreate(1, &views[i], &op, &texFlags, nullptr, nullptr, TEXT_MATERIAL_FLAGS,
                                         GR_SORT_DEFAULT);
        left = right;
    }
    FontBandFree(&band);

    // Submodel colours are opaque white because the text colour went in through the ramp.
    std::vector<uint32_t> visible(bandCount, 1), colors(bandCount, 0xFFFFFFFF);
    CIGrModel *model = IGrModelCreate(bandCount, geosets.data(), materials.data(), visible.data(), colors.data());
    IGrModelSetCategory(model, TEXT_MODEL_CATEGORY);
    if (bandCount)
        IGrModelResetTransform(model, 0);
    // These releases follow IGrModelCreate, which still needs the objects.
    for (uint32_t i = 0; i < bandCount; ++i) {
        GrTextureViewRelease(views[i]);
        IGrMaterialRelease(materials[i]);
        GrIdObjectRelease(geosets[i]);
    }
    return IGrModelMakeHandle(model);
}

/*
 * Loads DejaVu faces through FreeType, measures text and blends it into 24-bit pixel buffers. One
 * FreeType library serves every font and is started by the first creation. Creating, destroying,
 * measuring and drawing hold the same lock, because loading a character overwrites the glyph slot
 * of its face.
 */
#include "base/os/osdialogfont.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdlib>
#include <mutex>
#include <string>

// Owns its face. The metrics are copied in whole pixels at creation, so the two getters need no
// lock.
struct OsDialogFont {
    FT_Face face;
    bool underline;
    int ascent;
    int lineHeight;
};

static std::mutex s_lock;
static FT_Library s_library;
static bool s_tried;

// The caller holds s_lock. A failed start is remembered through s_tried and not repeated; later
// calls return null at once.
static FT_Library Library() {
    if (!s_tried) {
        s_tried = true;
        if (FT_Init_FreeType(&s_library) != 0)
            s_library = nullptr;
    }
    return s_library;
}

// KS_FONT_DIR names another folder holding the DejaVu faces.
static std::string FacePath(bool bold) {
    const char *dir = getenv("KS_FONT_DIR");
    std::string base = (dir && *dir) ? dir : "/usr/share/fonts/truetype/dejavu";
    return base + (bold ? "/DejaVuSans-Bold.ttf" : "/DejaVuSans.ttf");
}

// Accepts heights from 1 to 512. A missing bold face falls back to the regular one. FreeType's
// metrics are in 1/64 pixel, so an ascender of 960 becomes 960 >> 6 = 15.
OsDialogFont *OsDialogFontCreate(int pixelHeight, bool bold, bool underline) {
    std::lock_guard<std::mutex> hold(s_lock);
    FT_Library lib = Library();
    if (!lib || pixelHeight <= 0 || pixelHeight > 512)
        return nullptr;
    FT_Face face = nullptr;
    if (FT_New_Face(lib, FacePath(bold).c_str(), 0, &face) != 0 &&
        (!bold || FT_New_Face(lib, FacePath(false).c_str(), 0, &face) != 0))
        return nullptr;
    if (FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixelHeight)) != 0) {
        FT_Done_Face(face);
        return nullptr;
    }
    auto *font = new OsDialogFont{face, underline, int(face->size->metrics.ascender >> 6),
                                  int(face->size->metrics.height >> 6)};
    return font;
}

void OsDialogFontDestroy(OsDialogFont *font) {
    if (!font)
        return;
    std::lock_guard<std::mutex> hold(s_lock);
    FT_Done_Face(font->face);
    delete font;
}

int OsDialogFontAscent(OsDialogFont *font) { return font ? font->ascent : 0; }
int OsDialogFontLineHeight(OsDialogFont *font) { return font ? font->lineHeight : 0; }

// Adds the same truncated advances the pen moves by in OsDialogFontDraw: 480/64 counts as 7
// pixels. Characters that fail to load add nothing and are skipped there too.
unsigned OsDialogFontMeasure(OsDialogFont *font, const char16_t *text, size_t count) {
    if (!font)
        return 0;
    std::lock_guard<std::mutex> hold(s_lock);
    long width = 0;
    for (size_t i = 0; i < count; ++i)
        if (FT_Load_Char(font->face, text[i], FT_LOAD_DEFAULT) == 0)
            width += font->face->glyph->advance.x >> 6;
    return unsigned(width);
}

// Mixes by coverage: source 200 over 100 with alpha 128 gives (25600 + 12700) / 255 = 150. Alpha
// 255 yields the source exactly.
static void Blend(uint8_t *p, uint32_t colour, unsigned alpha) {
    const uint8_t src[3] = {uint8_t(colour), uint8_t(colour >> 8), uint8_t(colour >> 16)};
    for (int c = 0; c < 3; ++c)
        p[c] = uint8_t((src[c] * alpha + p[c] * (255 - alpha)) / 255);
}

void OsDialogFontDraw(OsDialogFont *font, uint8_t *pixels, unsigned width, unsigned height, int x, int y,
                      const char16_t *text, size_t count, uint32_t colour, const int32_t clip[4]) {
    if (!font)
        return;
    // Cuts the clip down to the buffer; every write below relies on it. Right and bottom are
    // exclusive.
    int left = clip[0] < 0 ? 0 : clip[0];
    int top = clip[1] < 0 ? 0 : clip[1];
    int right = clip[2] > int(width) ? int(width) : clip[2];
    int bottom = clip[3] > int(height) ? int(height) : clip[3];
    std::lock_guard<std::mutex> hold(s_lock);
    int penX = x;
    for (size_t i = 0; i < count; ++i) {
        if (FT_Load_Char(font->face, text[i], FT_LOAD_RENDER) != 0)
            continue;
        FT_GlyphSlot g = font->face->glyph;
        const FT_Bitmap &bm = g->bitmap;
        int gx = penX + g->bitmap_left;
        // bitmap_top counts upwards from the baseline while rows run down: baseline 20 and top 12
        // start at row 8.
        int gy = y - g->bitmap_top;
        for (unsigned row = 0; row < bm.rows; ++row) {
            int py = gy + int(row);
            if (py < top || py >= bottom)
                continue;
            for (unsigned col = 0; col < bm.width; ++col) {
                int px = gx + int(col);
                if (px < left || px >= right)
                    continue;
                unsigned alpha = bm.buffer[row * unsigned(bm.pitch < 0 ? -bm.pitch : bm.pitch) + col];
                if (alpha)
                    Blend(pixels + (size_t(py) * width + size_t(px)) * 3, colour, alpha);
            }
        }
        penX += int(g->advance.x >> 6);
    }
    // One solid row just below the baseline, from the start to where the pen stopped, under the
    // same clip.
    if (font->underline) {
        int uy = y + 1;
        if (uy >= top && uy < bottom)
            for (int px = x < left ? left : x; px < penX && px < right; ++px)
                Blend(pixels + (size_t(uy) * width + size_t(px)) * 3, colour, 255);
    }
}

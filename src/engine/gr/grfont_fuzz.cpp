// Fuzz target over a bitmap font's glyph range files: the input's first byte
// gives the range's length in characters, the rest is the file. A file that
// is damaged or whose glyphs overrun the range falls back to the built-in
// glyphs; either way measuring a text over the whole range ends.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "base/os/ostext.h"
#include "base/rtl/rtlprop.h"
#include "base/rtl/rtltime.h"
#include "engine/gr/fnt/fntglyph.h"
#include "engine/gr/grfont.h"
#include "fuzz/fuzzfile.h"
#include "fuzz/fuzzseed.h"

namespace {

constexpr uint16_t FIRST_CHAR = 'a';

// Glyph blocks of one value through the range files' own encoder.
FuzzInput Range(const std::vector<uint32_t> &widths, uint32_t height, uint32_t top, uint8_t value) {
    TArray<uint8_t> out;
    for (uint32_t w : widths) {
        std::vector<uint8_t> px(size_t(w) * height, value);
        FontRleEncode(px.data(), w, height, top, &out);
    }
    FuzzInput in{uint8_t(widths.size())};
    in.insert(in.end(), out.Ptr(), out.Ptr() + out.Count());
    return in;
}

}  // namespace

void FuzzSeeds(std::vector<FuzzInput> *seeds) {
    seeds->push_back(Range({4, 5, 6, 2}, 10, 0, 255));
    seeds->push_back(Range({3, 3, 3, 3, 3, 3, 3, 3, 3, 3}, 10, 2, 141));
    seeds->push_back(Range({1, 12}, 16, 5, 9));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1 || size > (1u << 16))
        return 0;
    char16_t path[600];
    FuzzScratchWrite("ksfontfuzz", "range.fnt", data + 1, size - 1, path, 600);
    PropContext *previous = PropContextGet();
    PropContext *prop = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
    PropContextSet(prop);
    TimeSetContext(uint64_t(1) << 40, 0);
    const uint16_t count = uint16_t(1 + data[0] % 64);
    HGrFont font = GrFontCreate(false, {8, 10});
    GrFontAddRange(font, FIRST_CHAR, uint16_t(FIRST_CHAR + count), path);
    std::u16string text;
    for (uint16_t c = 0; c < count; ++c)
        text += char16_t(FIRST_CHAR + c);
    text += u" _a";
    for (const uint32_t flags : {0u, uint32_t(GR_FONT_BOLD)}) {
        uint32_t chars = 0;
        float width = 0;
        GrFontMeasure(font, text.c_str(), uint32_t(text.size()), 100000, 10, flags, &chars, &width);
        if (chars > text.size())
            abort();
    }
    GrFontClose(font);
    GrFontEvictRanges();
    PropContextSet(previous);
    PropContextDestroy(prop);
    return 0;
}

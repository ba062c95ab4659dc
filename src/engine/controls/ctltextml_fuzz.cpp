// Fuzz target over the mark-up reader and flow: any bytes, read as 16-bit
// characters after a four-byte area size, are flowed with callbacks that
// take each run on fixed-width characters. Every run must lie inside the
// text, use no more than it was given and keep the pen at or below the line.
#include <cstring>
#include <new>
#include <vector>

#include "engine/controls/ctltextml.h"
#include "engine/controls/ctltextmlparse.h"
#include "engine/frame/frfont.h"
#include "fuzz/fuzzseed.h"

namespace {

struct Check {
    const char16_t *begin;
    const char16_t *end;
};

uint32_t Snippet(void *context, const CtlTextMl::State *, const char16_t *text, uint32_t count,
                 const FrameRect *line, FramePoint *pen, FrameRect *bounds) {
    const auto *check = static_cast<const Check *>(context);
    if (text < check->begin || text + count > check->end || pen->y > 0)
        __builtin_trap();
    // As many characters as fit on the rest of the line, at least one.
    const float room = line->x1 - line->x0 - pen->x;
    uint32_t used = room > 10 ? uint32_t(room / 10) : 1;
    if (used > count)
        used = count;
    const float x = line->x0 + pen->x;
    pen->x += 10.0f * float(used);
    *bounds = {x, line->y1 + pen->y - 20, line->x0 + pen->x, line->y1 + pen->y};
    return used;
}

void Image(void *, const CtlTextMl::State *, HGrMaterial, const FrameRect *rect, const float *artSize,
           const float *, const float *viewSize) {
    if (!(rect->x1 > rect->x0 && rect->y1 > rect->y0 && artSize[0] > 0 && viewSize[1] > 0))
        __builtin_trap();
}

const char16_t *const s_seeds[] = {
    u"<b>bold</b> plain <c=@Warning>warn</c> <c=#ff0000>red</c>",
    u"<a=7 color=#102030 hoverColor=#ffffff text=go>link</a><br>next<brx>half<p>para",
    u"<img=0 size=(100,60) halign=right>text beside the image and below it",
    u"<img=1 size=(20,20) halign=center consumeV=1 viewPos=(8,0) viewSize=(8,16) artSize=(32,16)>x",
    u"<li>one</li><li size=(8,8)>two</li><indent>in</indent>out<quote=3><b>literal",
    u"<font=$Big>styled</font><font=1>one</font> <u>under</u> <s>strike</s> <img fileId=5 size=(2,2)> 0x1F",
};

}  // namespace

void FuzzSeeds(std::vector<FuzzInput> *seeds) {
    for (const char16_t *seed : s_seeds) {
        FuzzInput in = {200, 0, 150, 0};
        for (const char16_t *p = seed; *p; ++p) {
            in.push_back(uint8_t(*p));
            in.push_back(uint8_t(*p >> 8));
        }
        seeds->push_back(in);
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 4 || size > (1u << 16))
        return 0;
    const FrameRect area{0, 0, float(data[0] | (data[1] << 8)), float(data[2] | (data[3] << 8))};
    std::vector<char16_t> text((size - 4) / 2 + 1, 0);
    for (size_t i = 0; i + 1 < text.size(); ++i)
        text[i] = char16_t(data[4 + 2 * i] | (data[5 + 2 * i] << 8));
    static bool s_fonts = false;
    if (!s_fonts) {
        // Two styles for the font tags to find, on the built-in font.
        FrameDefineFont(0, 0, 0, 0, {18, 21}, 0, nullptr, nullptr);
        FrameDefineFont(0, 0, 1, 0, {30, 34}, 0, nullptr, nullptr);
        FrameDefineTextStyle(0, 0, 0, 0xFF80C0FF, u"Body");
        FrameDefineTextStyle(1, 1, 0, 0xFFFFFFFF, u"Big");
        s_fonts = true;
    }
    // The text ends at its first zero, as a decoded text does.
    const Check check{text.data(), text.data() + std::char_traits<char16_t>::length(text.data())};
    CtlTextMl::State defaults{};
    defaults.textStyle = -1;
    const HGrMaterial images[2] = {nullptr, nullptr};
    FrameRect bounds;
    CtlTextMl::Markup(&defaults, 18, &area, &bounds, text.data(), images, 2, Image, Snippet,
                      const_cast<Check *>(&check));
    CtlTextMl::MarkupRelease();
    return 0;
}

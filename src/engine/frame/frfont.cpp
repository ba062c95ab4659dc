/*
 * Keeps the font and style tables and turns a font index into a font handle. Definitions go into
 * nested vectors, with glyph file names and ranges packed into two shared arrays. FrameGetFont
 * runs Build, which picks a definition through DefinitionSlot and leaves the built font in s_cache
 * for later calls. Changing the set or the scale step empties the whole cache, because entries are
 * keyed by font index alone. Style heights take the same path.
 */
#include "engine/frame/frfont.h"

#include "base/rtl/rtlstr.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frint.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// A gap left by resizing keeps extents.y at 0, which marks the index as undefined.
struct FontDef {
    uint32_t flags = 0;
    FrameFontExtents extents{0, 0};
    uint32_t fileCount = 0;
    uint32_t firstName = 0;
    uint32_t firstRange = 0;
};
using SizeSlot = std::vector<FontDef>;
using FontSet = std::vector<SizeSlot>;

// A null font means not built yet. A built entry owns one reference, and its line height is kept
// unscaled.
struct CacheEntry {
    HGrFont font = nullptr;
    uint32_t flags = 0;
    uint32_t lineHeight = 0;
};

struct StyleRec {
    FrameTextStyle style;
    std::u16string name;
};

std::vector<FontSet> s_sets;
std::vector<char16_t> s_names;  // each name with its terminator
std::vector<FrameCharRange> s_ranges;
std::vector<CacheEntry> s_cache;
std::vector<StyleRec> s_styleData;
uint32_t s_curSet = 0;
int32_t s_curScale = 0;
float s_heightScale = 1.0f;

constexpr FrameTextStyle DEFAULT_STYLE{0, 0, 0xFFFFFFFF, nullptr};
constexpr uint32_t DEFAULT_LINE_HEIGHT = 14;

// With two slots, step 5 gives slot 1 and step -3 gives slot 0. A null result, when nothing is
// defined or the slot is a gap, sends Build to the default font.
const SizeSlot *DefinitionSlot() {
    const FontSet *set = nullptr;
    if (s_curSet < s_sets.size() && !s_sets[s_curSet].empty())
        set = &s_sets[s_curSet];
    else if (!s_sets.empty() && !s_sets[0].empty())
        set = &s_sets[0];
    if (!set)
        return nullptr;
    int32_t step = std::clamp<int32_t>(s_curScale, 0, int32_t(set->size()) - 1);
    const SizeSlot &slot = (*set)[size_t(step)];
    return slot.empty() ? nullptr : &slot;
}

CacheEntry &Entry(uint32_t index) {
    if (s_cache.size() <= index)
        s_cache.resize(index + 1);
    return s_cache[index];
}

void Build(uint32_t fontIndex) {
    // This first call grows the cache to fontIndex + 1. The later calls here use indices no
    // higher, so the references taken below stay valid.
    if (Entry(fontIndex).font)
        return;
    const SizeSlot *slot = DefinitionSlot();
    if (!slot) {
        CacheEntry &base = Entry(0);
        if (!base.font)
            base = {GrFontCreateDefault(), 0, DEFAULT_LINE_HEIGHT};
        if (fontIndex)
            Entry(fontIndex) = {GrFontDuplicate(base.font), 0, base.lineHeight};
        return;
    }
    // An index past the end takes the last definition, and a gap walks down to a defined one: with
    // 0, 1, 3 and 4 defined, 7 resolves to 4 and 2 to 1.
    uint32_t i = std::min<uint32_t>(fontIndex, uint32_t(slot->size()) - 1);
    while (i > 0 && (*slot)[i].extents.y == 0)
        --i;
    const FontDef &def = (*slot)[i];
    ASSERTMSG(def.extents.y != 0, "(*fontDataArray)[fontDataIndex].height != 0");
    CacheEntry &built = Entry(i);
    if (!built.font) {
        built.flags = def.flags;
        if (def.fileCount) {
            built.font = GrFontCreate(false, {def.extents.x, def.extents.y});
            uint32_t name = def.firstName;
            for (uint32_t f = 0; f < def.fileCount; ++f) {
                const char16_t *file = &s_names[name];
                const FrameCharRange &range = s_ranges[def.firstRange + f];
                // An empty name adds no glyphs for its range. The end is capped because 0x10000
                // cast to 16 bits would become 0.
                if (*file)
                    GrFontAddRange(built.font, uint16_t(range.first), uint16_t(std::min<uint32_t>(range.end, 0xFFFF)),
                                   file);
                // Steps over the terminator too, so an empty name still takes one place and the
                // names stay in step with the ranges.
                name += uint32_t(std::char_traits<char16_t>::length(file)) + 1;
            }
            built.lineHeight = GrFontGetMetrics(built.font).lineHeight;
        } else {
            built.font = GrFontCreateDefault();
            built.lineHeight = def.extents.y;
        }
    }
    // The requested index gets its own reference to the font built at i, so later calls find it in
    // the cache. Its flags are 0; only index i carries the defined ones.
    if (i != fontIndex) {
        CacheEntry &alias = Entry(fontIndex);
        const CacheEntry &source = s_cache[i];
        alias = {GrFontDuplicate(source.font), 0, source.lineHeight};
    }
}

}  // namespace

void FrameDefineFont(uint32_t fontSet, uint32_t sizeSlot, uint32_t fontIndex, uint32_t flags,
                     FrameFontExtents extents, uint32_t fileCount, const char16_t *const *fileNames,
                     const FrameCharRange *charRanges) {
    ASSERTMSG(extents.y, "extents.y");
    ASSERTMSG(!fileCount || fileNames, "!fileCount || filenames");
    ASSERTMSG(!fileCount || charRanges, "!fileCount || charRange");
    if (s_sets.size() <= fontSet)
        s_sets.resize(fontSet + 1);
    FontSet &set = s_sets[fontSet];
    if (set.size() <= sizeSlot)
        set.resize(sizeSlot + 1);
    SizeSlot &slot = set[sizeSlot];
    if (slot.size() <= fontIndex)
        slot.resize(fontIndex + 1);
    FontDef &data = slot[fontIndex];
    // A font that has glyph files can be defined only once; one without files may be defined
    // again.
    ASSERTMSG(data.fileCount == 0, "data->fileCount == 0");
    data.flags = flags;
    data.extents = extents;
    data.fileCount = fileCount;
    data.firstName = uint32_t(s_names.size());
    data.firstRange = uint32_t(s_ranges.size());
    for (uint32_t f = 0; f < fileCount; ++f) {
        const char16_t *name = fileNames[f] ? fileNames[f] : u"";
        s_names.insert(s_names.end(), name, name + std::char_traits<char16_t>::length(name) + 1);
        s_ranges.push_back(charRanges[f]);
    }
}

void FrameDefineTextStyle(int32_t style, uint32_t fontIndex, uint32_t flags, uint32_t argb, const char16_t *name) {
    ASSERTMSG(argb >> 24, "color.a != 0");
    ASSERT(style >= 0);
    if (s_styleData.size() <= size_t(style))
        s_styleData.resize(size_t(style) + 1, StyleRec{DEFAULT_STYLE, {}});
    StyleRec &rec = s_styleData[size_t(style)];
    rec.name = name ? name : u"";
    rec.style = {fontIndex, flags, argb, nullptr};
    // Names live in the records; re-point them all after the table grew.
    for (StyleRec &r : s_styleData)
        r.style.name = r.name.empty() ? nullptr : r.name.c_str();
}

int32_t FrameFindTextStyle(const char16_t *name) {
    ASSERTMSG(name, "textMlFontTag");
    for (size_t i = 0; i < s_styleData.size(); ++i)
        if (s_styleData[i].style.name && !StrCmpI(s_styleData[i].style.name, name))
            return int32_t(i);
    return -1;
}

FrameTextStyle FrameGetTextStyle(int32_t style) {
    if (s_styleData.empty())
        return DEFAULT_STYLE;
    // A negative style becomes 0 and one past the end becomes the last: with 15 styles, 20 reads
    // style 14.
    size_t s = std::min<size_t>(size_t(std::max(style, 0)), s_styleData.size() - 1);
    while (s > 0 && !(s_styleData[s].style.color >> 24))
        --s;
    ASSERTMSG(s_styleData[s].style.color >> 24, "s_styleData[style].color.a != 0");
    // The copy still points at the name inside the table, so that pointer lasts only until the
    // table changes.
    return s_styleData[s].style;
}

void FrameGetFont(uint32_t fontIndex, HGrFont *font, float *height, uint32_t *flags) {
    Build(fontIndex);
    const CacheEntry &e = s_cache[fontIndex];
    if (font)
        *font = GrFontDuplicate(e.font);
    // The scale is applied on each read, so FrameFontSetHeightScale can leave the cache alone.
    if (height)
        *height = float(e.lineHeight) * s_heightScale;
    if (flags)
        *flags = e.flags;
}

void FrameFontsRelease() {
    for (CacheEntry &e : s_cache)
        GrFontClose(e.font);
    s_cache.clear();
}

void FrameFontSetFontSet(uint32_t fontSet) {
    s_curSet = fontSet;
    FrameFontsRelease();
}

void FrameFontSetScaleStep(int32_t step) {
    s_curScale = step;
    // Keeps the factor for negative steps above 0: step -9 gives 0.1, while -10 would give 0.
    ASSERTMSG(s_curScale > -10, "s_curScale > -10");
    FrameFontsRelease();
}

int32_t FrameFontGetScaleStep() {
    return s_curScale;
}

float FrameFontGetScaleFactor() {
    if (s_curScale < 0)
        return 1 + 0.1f * float(s_curScale);
    const SizeSlot *slot = DefinitionSlot();
    if (!slot || s_sets.empty() || s_sets[0].empty() || s_sets[0][0].empty())
        return 1;
    // Font 0 stands for the whole slot. The base is slot 0 of set 0 even when another set is
    // current, so a height of 30 there over 10 in the base gives 3.
    const FontDef &cur = (*slot)[0];
    const FontDef &base = s_sets[0][0][0];
    if (&cur == &base || base.extents.y == 0)
        return 1;
    return float(cur.extents.y) / float(base.extents.y);
}

void FrameFontSetHeightScale(float scale) {
    s_heightScale = scale;
}

float FrameGetTextStyleHeight(int32_t style) {
    ASSERTMSG(style != FRAME_TEXT_STYLE_DEFAULT, "style != FRAME_TEXT_STYLE_DEFAULT");
    float height = 0;
    FrameGetFont(FrameGetTextStyle(style).font, nullptr, &height, nullptr);
    return height;
}

float FrameGetFontHeight(FrameId frameId) {
    return FrameGetTextStyleHeight(FrameLookup(frameId)->textStyle);
}

void FrameSetTextStyle(FrameId frameId, int32_t style) {
    Frame *frame = FrameLookup(frameId);
    frame->textStyle = style;
    IFrameSend(frame, FRAME_MSG_TEXT_STYLE, nullptr, nullptr);
}

void FrameFontResetAll() {
    FrameFontsRelease();
    s_sets.clear();
    s_names.clear();
    s_ranges.clear();
    s_styleData.clear();
    s_curSet = 0;
    s_curScale = 0;
    s_heightScale = 1.0f;
}

/*
 * Edits the mirrored edit-box text and carries a composition's state in one heap block attached to
 * an input event. The writer stores eight 32-bit header fields, the text and then the runs; the
 * reader turns that layout back into a view. The view points into the block, so the block must
 * outlive it.
 */
#include "base/os/ime/imeshared.h"

#include "base/os/osmem.h"

namespace {

uint32_t GetU32(const uint8_t *p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

// Writing single bytes fixes the order as little-endian and needs no alignment: after "ab" the
// runs start 6 bytes past the header.
void ImePutU32(uint8_t *p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

void ImePutText(uint8_t *p, const char16_t *text, size_t chars) {
    for (size_t i = 0; i < chars; ++i) {
        p[2 * i] = uint8_t(text[i]);
        p[2 * i + 1] = uint8_t(text[i] >> 8);
    }
}

// Leaves compEnd at the old end, so callers set it to match the new text.
void ImeReplaceComposition(ImeComposition *s, const std::u16string &with) {
    uint32_t size = uint32_t(s->text.size());
    if (s->compStart > size)
        s->compStart = size;
    // A reversed or overlong range becomes a plain insertion: start 3 and end 9 in a text of 3
    // units removes nothing.
    if (s->compEnd < s->compStart || s->compEnd > size)
        s->compEnd = s->compStart;
    s->text.replace(s->compStart, s->compEnd - s->compStart, with);
}

// Header, the text with its terminating zero, then the runs.
OsInputEvent ImeMakeCompositionEvent(uint32_t start, uint32_t end, uint32_t cursor, uint32_t composing,
                                     uint32_t korean, const char16_t *text, uint32_t chars, const ImeRun *runs,
                                     uint32_t runCount) {
    // Counts the terminator, which ImePutText does not write; it relies on the block being zeroed.
    uint32_t textBytes = (chars + 1) * 2;
    uint32_t runBytes = runCount * 12;
    auto *block = static_cast<uint8_t *>(MEMALLOCZ(IME_COMPOSITION_HEADER_BYTES + textBytes + runBytes));
    uint32_t header[8] = {start, end, cursor, composing, korean, runCount, textBytes, runBytes};
    for (unsigned i = 0; i < 8; ++i)
        ImePutU32(block + 4 * i, header[i]);
    uint8_t *p = block + IME_COMPOSITION_HEADER_BYTES;
    ImePutText(p, text, chars);
    p += textBytes;
    for (uint32_t i = 0; i < runCount; ++i, p += 12) {
        ImePutU32(p, runs[i].start);
        ImePutU32(p + 4, runs[i].end);
        ImePutU32(p + 8, runs[i].attribute);
    }
    OsInputEvent e{};
    e.type = OS_INPUT_IME_COMPOSITION;
    e.data = block;
    return e;
}

OsInputEvent ImeMakeCompositionEvent(const ImeComposition &s) {
    return ImeMakeCompositionEvent(s.compStart, s.compEnd, s.cursor, s.composing, s.korean, s.text.c_str(),
                                   uint32_t(s.text.size()), s.runs, s.runCount);
}

bool ImeReadCompositionBlock(const void *block, ImeCompositionView *view) {
    if (!block || !view)
        return false;
    const auto *p = static_cast<const uint8_t *>(block);
    uint32_t *fields[8] = {&view->start, &view->end, &view->cursor, &view->composing,
                           &view->korean, &view->runCount, &view->textBytes, &view->runBytes};
    for (unsigned i = 0; i < 8; ++i)
        *fields[i] = GetU32(p + 4 * i);
    view->text = reinterpret_cast<const char16_t *>(p + IME_COMPOSITION_HEADER_BYTES);
    view->runs = p + IME_COMPOSITION_HEADER_BYTES + view->textBytes;
    // A run takes 12 bytes, so two runs must report 24. The view is already filled in when this
    // fails.
    return view->runBytes == view->runCount * 12;
}

/*
 * Feeds chunks to the geometry and skeleton loaders from a heap copy of exactly their size, and
 * gives tests the means to read back what was loaded. The vector overloads forward to the pointer
 * ones, which share LoadCopy.
 */
#include "engine/model/testsupport/mdlloadtest.h"

#include "engine/model/testsupport/mdlwriteexp.h"

#include <cstring>
#include <memory>

namespace {

void Names(MdlNameList *list, const std::vector<std::u16string> &names) {
    const std::vector<uint8_t> bytes = MdlWriteNameList(names);
    MdlNameListLoad(list, bytes.data(), uint32_t(bytes.size()));
}

// Volatile, so the compiler has to keep each update and with it the reads that feed it.
volatile uint32_t s_sink;

// The copy is freed on return, so a record that kept a pointer into the chunk shows up when
// MdlTestTouch reads through it. An empty chunk skips the memcpy, as its data pointer may be null,
// and passes equal begin and end.
template <class Record, class Fn>
uint32_t LoadCopy(Record *r, const uint8_t *data, size_t size, Fn load) {
    std::unique_ptr<uint8_t[]> copy(new uint8_t[size ? size : 1]);
    if (size)
        std::memcpy(copy.get(), data, size);
    return load(r, copy.get(), copy.get() + size);
}

}  // namespace

void MdlTestGeometryNames(CModelGeometry *g) {
    Names(&g->m_baseTexNames, {u"t0", u"t1"});
    Names(&g->m_amatNames, {u"m0"});
}

void MdlTestSkeletonNames(CModelSkeleton *s) {
    Names(&s->m_soundNames, {u"s0", u"s1"});
    Names(&s->m_lineageNames, {u"anim"});
    Names(&s->m_eventModelNames, {u"e0"});
}

uint32_t MdlTestLoadGeometry(CModelGeometry *g, const std::vector<uint8_t> &chunk) {
    return MdlTestLoadGeometry(g, chunk.data(), chunk.size());
}

uint32_t MdlTestLoadSkeleton(CModelSkeleton *s, const std::vector<uint8_t> &chunk) {
    return MdlTestLoadSkeleton(s, chunk.data(), chunk.size());
}

uint32_t MdlTestLoadGeometry(CModelGeometry *g, const uint8_t *data, size_t size) {
    return LoadCopy(g, data, size, MdlLoadGeometryChunk);
}

uint32_t MdlTestLoadSkeleton(CModelSkeleton *s, const uint8_t *data, size_t size) {
    return LoadCopy(s, data, size, MdlLoadSkeletonChunk);
}

void MdlTestTouch(const void *p, size_t bytes) {
    const uint8_t *b = static_cast<const uint8_t *>(p);
    for (size_t i = 0; i < bytes; ++i)
        s_sink = s_sink + b[i];
}

void MdlTestUse(uint32_t value) {
    s_sink = s_sink + value;
}

// `bytes` must be at most 4. The count is read back because v itself does not wrap: a one-byte
// 0xFF raised by 1 makes v 0x100, but stores 0x00, and the answer is false.
bool MdlTestRaiseCount(std::vector<uint8_t> *chunk, size_t at, uint32_t bytes, uint32_t raise) {
    uint32_t v = 0;
    std::memcpy(&v, chunk->data() + at, bytes);
    v += raise;
    std::memcpy(chunk->data() + at, &v, bytes);
    uint32_t back = 0;
    std::memcpy(&back, chunk->data() + at, bytes);
    return back != 0;
}

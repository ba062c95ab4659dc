#include "engine/model/testsupport/mdlloadtest.h"

#include "engine/model/testsupport/mdlwriteexp.h"

#include <cstring>
#include <memory>

namespace {

void Names(MdlNameList *list, const std::vector<std::u16string> &names) {
    const std::vector<uint8_t> bytes = MdlWriteNameList(names);
    MdlNameListLoad(list, bytes.data(), uint32_t(bytes.size()));
}

template <class Record, class Fn>
uint32_t LoadCopy(Record *r, const std::vector<uint8_t> &chunk, Fn load) {
    std::unique_ptr<uint8_t[]> copy(new uint8_t[chunk.size() ? chunk.size() : 1]);
    if (!chunk.empty())
        std::memcpy(copy.get(), chunk.data(), chunk.size());
    return load(r, copy.get(), copy.get() + chunk.size());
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
    return LoadCopy(g, chunk, MdlLoadGeometryChunk);
}

uint32_t MdlTestLoadSkeleton(CModelSkeleton *s, const std::vector<uint8_t> &chunk) {
    return LoadCopy(s, chunk, MdlLoadSkeletonChunk);
}

// Fuzz target over file-name lists: a list that reads holds only names of 1
// to 259 characters, writes back and reads again to the same names; one that
// does not read leaves the list as it was.
#include <cstdlib>

#include "engine/map/mapint.h"
#include "engine/map/testsupport/mapwrite.h"
#include "fuzz/fuzzseed.h"

void FuzzSeeds(std::vector<FuzzInput> *seeds) {
    seeds->push_back(MapwPathList({u"art\\a.mdl", u"b", std::u16string(259, u'x')}));
    seeds->push_back(MapwPathListRaw({u"old"}, MAP_PATH_SIGNATURE_OLD));
    seeds->push_back(MapwPathList({}));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (!size || size > (1u << 20))
        return 0;
    std::vector<char16_t> list = {u'q', 0};
    if (!MapPath(uint32_t(size), data, &list)) {
        if (list != std::vector<char16_t>{u'q', 0})
            std::abort();
        return 0;
    }
    size_t at = 2;
    while (at < list.size()) {
        const size_t end = std::u16string_view(list.data() + at, list.size() - at).find(u'\0');
        if (end == std::u16string_view::npos || !MapPathNameValid(list.data() + at))
            std::abort();
        at += end + 1;
    }
    std::vector<char16_t> names(list.begin() + 2, list.end());
    names.push_back(0);
    TArray<uint8_t> written;
    MapPathWrite(names.data(), &written);
    std::vector<char16_t> again;
    if (!MapPath(written.Count(), written.Ptr(), &again) || again != std::vector<char16_t>(list.begin() + 2, list.end()))
        std::abort();
    return 0;
}

// Data of the template list, summary and tooltip: the list's three icons
// (folder, parent folder, template: one colour per 16 x 16 image) and the
// English texts of the summary, the apply checks and the kind names.
#include <algorithm>
#include <iterator>

#include "ksdata/dataart.h"
#include "ksdata/datashell.h"

namespace {

constexpr DataArt ART[] = {
    {DATA_SHELL_TEMPLATES_ICONS_FILE, 64, 16},
};

constexpr DataText TEXTS[] = {
    {47348, u"%num1% %str2%"},
    {47349, u"This template code is not valid."},
    {47350, u"This template cannot be read."},
    {47351, u"The template file cannot be opened."},
    {47352, u"You have not unlocked the secondary profession %str1%."},
    {47356, u"This %str1% template does not fit %str3%, who is a %str2%."},
    {54245, u"equipment template"},
    {54246, u"skill template"},
    {59953, u"Template Code"},
};

void Draw(uint32_t fileId, DataImage *image) {
    if (fileId != DATA_SHELL_TEMPLATES_ICONS_FILE)
        return;
    for (uint32_t i = 0; i < 3; ++i)
        DataImageFillRect(image, int32_t(i) * 16, 0, 16, 16, DATA_SHELL_TEMPLATES_ICON_COLOURS[i]);
}

}  // namespace

const DataArt *DataShellGameTpListArtList(uint32_t *count) {
    *count = uint32_t(std::size(ART));
    return ART;
}

bool DataShellGameTpListArtImage(uint32_t fileId, DataImage *image) {
    return DataShellDrawListed(ART, uint32_t(std::size(ART)), fileId, image, Draw);
}

const DataText *DataShellGameTpListTexts(uint32_t *count) {
    static_assert(std::is_sorted(std::begin(TEXTS), std::end(TEXTS),
                                 [](const DataText &a, const DataText &b) { return a.id < b.id; }));
    *count = uint32_t(std::size(TEXTS));
    return TEXTS;
}

// The body state of character creation: the body-scale page's and the
// item-colour page's forms, texts and art (the slider's strip, thumb bar and
// marker).
#include <algorithm>
#include <iterator>

#include "ksdata/dataart.h"
#include "ksdata/datashell.h"

namespace {

constexpr auto Control = DataFormControlMake;

constexpr DataText TEXTS[] = {
    {385, u"Head"}, {386, u"Torso"}, {387, u"Legs"}, {388, u"Hands"}, {389, u"Feet"},
    {409, u"Show headgear"}, {418, u"Height"},
};

constexpr DataArt ART[] = {
    {164459, 64, 64},  // body-scale thumb bar: plain, a dark row above and below
    {164461, 64, 64},  // body-scale strip
    {164463, 32, 32},  // body-scale marker: nine-grid, insets 1, 3, 1, 3
};

// The five slot rows of the group: a label, then the slot frame.
DataForm Group(const char16_t *name, int headHeight) {
    DataForm form{name, u"320,440", {}};
    const char16_t *slots[] = {u"Head", u"Torso", u"Legs", u"Hands", u"Feet"};
    const char16_t *labels[] = {u"HeadLabel", u"TorsoLabel", u"LegsLabel", u"HandsLabel", u"FeetLabel"};
    int y = 0;
    for (int i = 0; i < 5; ++i) {
        const int h = i == 0 ? headHeight : 64;
        form.controls.push_back(Control(labels[i], 0, y, 320, 20, u"LT"));
        form.controls.push_back(Control(slots[i], 0, y + 20, 320, h, u"LT"));
        y += 20 + h + 4;
    }
    return form;
}

}  // namespace

void DataShellCreateBodyForms(std::vector<DataForm> *forms) {
    // The body-scale page places its children itself beside the character.
    forms->push_back({u"CharCreate-AppearanceBodyScale", u"512,768", {}});
    forms->push_back(Group(u"CharCreate-ItemColorGroup", 64));
    forms->push_back(Group(u"CharCreate-ItemColorGroupNoHelmColor", 64));
    // A slot: the icon on the left, the colour row beside it (the head slot
    // with its check box below the colours).
    forms->push_back({u"CharCreate-ItemColorPick",
                      u"320,64",
                      {Control(u"ItemIcon", 0, 0, 64, 64, u"LT"), Control(u"Colors", 72, 16, 248, 32, u"LT")}});
    forms->push_back({u"CharCreate-ItemColorPickHead",
                      u"320,64",
                      {Control(u"ItemIcon", 0, 0, 64, 64, u"LT"), Control(u"Colors", 72, 0, 248, 32, u"LT"),
                       Control(u"ShowHead", 72, 40, 248, 20, u"LT")}});
    forms->push_back({u"CharCreate-ItemColorNoHelmColor",
                      u"320,64",
                      {Control(u"ItemIcon", 0, 0, 64, 64, u"LT"), Control(u"ShowHead", 72, 22, 248, 20, u"LT")}});
}

const DataText *DataShellCreateBodyTexts(uint32_t *count) {
    static_assert(std::is_sorted(std::begin(TEXTS), std::end(TEXTS),
                                 [](const DataText &a, const DataText &b) { return a.id < b.id; }));
    *count = uint32_t(std::size(TEXTS));
    return TEXTS;
}

const DataArt *DataShellCreateBodyArtList(uint32_t *count) {
    *count = uint32_t(std::size(ART));
    return ART;
}

bool DataShellCreateBodyArtImage(uint32_t fileId, DataImage *image) {
    switch (fileId) {
    case 164459:
        *image = DataImageCreate(64, 64, DATA_SHELL_BODY_THUMB_COLOUR);
        DataImageFillRect(image, 0, 0, 64, 1, 0xFF000000);
        DataImageFillRect(image, 0, 63, 64, 1, 0xFF000000);
        return true;
    case 164461:
        *image = DataImageCreate(64, 64, DATA_SHELL_BODY_STRIP_COLOUR);
        return true;
    case 164463:
        *image = DataImageCreate(32, 32, DATA_SHELL_BODY_MARKER_COLOUR);
        DataImageFrame(image, 0, 0, 32, 32, 1, 0xFF000000);
        return true;
    default:
        return false;
    }
}

// Character creation's frame: the form of each creation state, the camera
// help panel's form and the English texts of the titles, the state names
// and the camera help.
#include <algorithm>
#include <iterator>

#include "ksdata/datashell.h"

namespace {

constexpr auto Control = DataFormControlMake;

constexpr DataText TEXTS[] = {
    {346, u"Appearance"},
    {347, u"Body"},
    {348, u"Campaign"},
    {349, u"Profession"},
    {350, u"Name"},
    {351, u"Sex"},
    {360, u"Choose an Appearance"},
    {361, u"Choose a Build and Colours"},
    {362, u"Choose a Campaign"},
    {364, u"Choose a Profession"},
    {365, u"Choose a Name"},
    {366, u"Choose a Sex"},
    {438, u"Drag with the right mouse button to turn the camera. Use the wheel to zoom."},
};

// Every state shows a subset of the same children: they keep one place in
// all six forms. The title across the top, the state bar along the bottom,
// Back or Cancel and Next or Create above its corners; the carousels fill
// the middle, the pickers stand right of the character, the camera help left.
std::vector<DataFormControl> StateControls() {
    return {Control(u"StateTitle", 312, 16, 400, 40, u"T"),
            Control(u"State", 0, 704, 1024, 64, u"LRB"),
            Control(u"StateCancel", 16, 656, 140, 32, u"LB"),
            Control(u"StatePrev", 16, 656, 140, 32, u"LB"),
            Control(u"StateNext", 868, 656, 140, 32, u"RB"),
            Control(u"StateCreate", 868, 656, 140, 32, u"RB"),
            Control(u"Chapter", 0, 80, 1024, 560, u"LRTB"),
            Control(u"Profession", 0, 80, 1024, 560, u"LRTB"),
            Control(u"Sex", 0, 80, 1024, 560, u"LRTB"),
            Control(u"Doll", 0, 0, 1024, 768, u"LRTB"),
            Control(u"Appearance", 664, 80, 344, 560, u"RTB"),
            Control(u"BodyScale", 664, 80, 344, 120, u"RT"),
            Control(u"ItemColor", 664, 210, 344, 360, u"RT"),
            Control(u"Name", 664, 120, 344, 120, u"RT"),
            Control(u"CameraHelp", 16, 120, 300, 140, u"LT")};
}

}  // namespace

void DataShellCreateForms(std::vector<DataForm> *forms) {
    for (const char16_t *name : {u"CharCreate-StateChapterSelection", u"CharCreate-StateProfession",
                                 u"CharCreate-StateSex", u"CharCreate-StateAppearance", u"CharCreate-StateBody",
                                 u"CharCreate-StateName"})
        forms->push_back({name, u"1024,768", StateControls()});
    // The picture at the top left, the help text across the top beside it.
    forms->push_back({u"CharCreate-CameraHelp",
                      u"300,140",
                      {Control(u"ImgHelp", 8, 8, 64, 64, u"LT"), Control(u"TxtHelp", 80, 4, 212, 30, u"LRT")}});
}

const DataText *DataShellCreateTexts(uint32_t *count) {
    static_assert(std::is_sorted(std::begin(TEXTS), std::end(TEXTS),
                                 [](const DataText &a, const DataText &b) { return a.id < b.id; }));
    *count = uint32_t(std::size(TEXTS));
    return TEXTS;
}

// Data of the dye and stylist dialogs: their forms (the stylist's option
// strip has one of its own), the selected icon's border art (a nine-grid of
// known colours, for pixel tests) and their English texts.
#include <algorithm>
#include <iterator>
#include <string>

#include "ksdata/dataart.h"
#include "ksdata/datashell.h"

namespace {

constexpr auto Control = DataFormControlMake;

// Draw ignores the file id because this list has a single entry; a second one would need Draw to
// tell them apart.
constexpr DataArt ART[] = {
    {257163, 32, 32},  // selected option icon's border
};

// Keep the ids ascending, as DataShellGameDyestyTexts asserts while compiling. Some words appear
// under several ids, such as "Apply" and "Grey"; each id is an entry of its own, so changing one
// leaves the other as it was.
constexpr DataText TEXTS[] = {
    {9, u", "},
    {34, u"Random"},
    {56283, u"Apply"},
    {56399, u"Dye"},
    {56400, u"Multi-colour dyes cannot be mixed with single-colour dyes."},
    {56450, u"Drop dyes into the slots to mix a colour."},
    {56451, u"Drop an item on the preview to dye it."},
    {56452, u"The item already has these colours."},
    {56453, u"Mixing a dye with itself gives the same colour."},
    {84433, u"Stylist"},
    {84434, u"Hair Style"},
    {84435, u"Hair Colour"},
    {84436, u"Face"},
    {84437, u"Skin Colour"},
    {84438, u"Height"},
    {84439, u"Change sex"},
    {84440, u"Show headgear"},
    {87540, u"Appearance changes left: %num1%. Sex changes left: %num2%."},
    {87541, u"This uses one appearance change."},
    {87542, u"This uses one sex change."},
    {87543, u"Use one appearance change for this look?"},
    {87544, u"Use one sex change for this look?"},
    {87739, u"You have no appearance or sex changes left."},
    {87740, u"Apply"},
    {87741, u"You have no change left for this."},
    {94000, u"Grey"},
    {94001, u"Blue"},
    {94002, u"Green"},
    {94003, u"Purple"},
    {94004, u"Red"},
    {94005, u"Yellow"},
    {94006, u"Brown"},
    {94007, u"Orange"},
    {94008, u"Silver"},
    {94009, u"Black"},
    {94010, u"Grey"},
    {94011, u"White"},
    {94012, u"Pink"},
    {94013, u"Teal"},
};

// The order matters: the edge colour covers the whole image first, then the middle is painted over
// it. The middle spans 11 to 21, which leaves a border of 11 on all four sides (11 + 10 + 11 =
// 32).
void Draw(uint32_t, DataImage *image) {
    DataImageFillRect(image, 0, 0, 32, 32, DATA_SHELL_STYLIST_SELECTED_EDGE);
    DataImageFillRect(image, 11, 11, 10, 10, DATA_SHELL_STYLIST_SELECTED_MIDDLE);
}

// The size of one option strip, shared by the pickers in HairForm and the strip's own form. That
// form also spells the size out as the text "310,110", which has to be changed along with these.
constexpr int STRIP_W = 310, STRIP_H = 110;

// Two columns: the preview and the settings below it take 0 to 240, the labelled option strips
// take 250 to 560.
DataForm HairForm() {
    DataForm form{u"GmView-Hair", u"560,624", {}};
    auto &c = form.controls;
    c.push_back(Control(u"Preview", 0, 0, 240, 360, u"LT"));
    const char16_t *const strips[4][2] = {{u"StyleLabel", u"HairStylePicker"},
                                          {u"ColorLabel", u"HairColorPicker"},
                                          {u"FaceLabel", u"FacePicker"},
                                          {u"SkinColorLabel", u"SkinColorPicker"}};
    for (int i = 0; i < 4; ++i) {
        // Each strip needs 20 for its label, a gap of 2, the picker and a gap of 4, hence the step
        // of 136. The tops are 0, 136, 272 and 408, and the last picker ends at 408 + 22 + 110 =
        // 540, above the buttons at 600. A fifth strip would run into them.
        const int top = i * (STRIP_H + 26);
        c.push_back(Control(strips[i][0], 250, top, STRIP_W, 20, u"LRT"));
        c.push_back(Control(strips[i][1], 250, top + 22, STRIP_W, STRIP_H, u"LRT"));
    }
    c.push_back(Control(u"ScaleLabel", 0, 366, 240, 20, u"LT"));
    c.push_back(Control(u"SizeSlider", 0, 388, 240, 20, u"LT"));
    c.push_back(Control(u"CheckboxGender", 0, 414, 240, 24, u"LT"));
    c.push_back(Control(u"CheckboxHelm", 0, 442, 240, 24, u"LT"));
    c.push_back(Control(u"InfoText", 0, 470, 240, 40, u"LT"));
    c.push_back(Control(u"CostText", 0, 514, 240, 40, u"LT"));
    c.push_back(Control(u"Random", 0, 600, 100, 24, u"LB"));
    c.push_back(Control(u"Apply", 350, 600, 100, 24, u"RB"));
    c.push_back(Control(u"Cancel", 460, 600, 100, 24, u"RB"));
    return form;
}

// The preview takes the top 400; the slots, the warning and the buttons are stacked below it and
// end at 600, the form's height.
DataForm DyeForm() {
    DataForm form{u"GmView-Dye", u"400,600", {}};
    auto &c = form.controls;
    c.push_back(Control(u"Preview", 0, 0, 400, 400, u"LRTB"));
    const char16_t *const slots[4] = {u"Dye1", u"Dye2", u"Dye3", u"Dye4"};
    // Slots are 52 wide in steps of 60, so they start at 0, 60, 120 and 180 with gaps of 8, and
    // the last ends at 232.
    for (int i = 0; i < 4; ++i)
        c.push_back(Control(slots[i], i * 60, 410, 52, 64, u"LB"));
    c.push_back(Control(u"MixWarning", 0, 484, 400, 40, u"LRB"));
    c.push_back(Control(u"Apply", 190, 576, 100, 24, u"RB"));
    c.push_back(Control(u"Cancel", 300, 576, 100, 24, u"RB"));
    return form;
}

}  // namespace

const DataArt *DataShellGameDyestyArtList(uint32_t *count) {
    *count = uint32_t(std::size(ART));
    return ART;
}

bool DataShellGameDyestyArtImage(uint32_t fileId, DataImage *image) {
    return DataShellDrawListed(ART, uint32_t(std::size(ART)), fileId, image, Draw);
}

void DataShellGameDyestyForms(std::vector<DataForm> *forms) {
    forms->push_back(DyeForm());
    forms->push_back(HairForm());
    // The Icons control fills the whole form, which has the size of one picker in HairForm.
    forms->push_back(DataForm{u"GmView-StylistOptions",
                              u"310,110",
                              {Control(u"Icons", 0, 0, STRIP_W, STRIP_H, u"LRTB")}});
}

const DataText *DataShellGameDyestyTexts(uint32_t *count) {
    // The lambda compares ids alone, so the wording of a text has no bearing on its place.
    static_assert(std::is_sorted(std::begin(TEXTS), std::end(TEXTS),
                                 [](const DataText &a, const DataText &b) { return a.id < b.id; }));
    *count = uint32_t(std::size(TEXTS));
    return TEXTS;
}

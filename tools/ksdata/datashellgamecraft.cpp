// Data of the crafter and customizer pages: their forms and their rows',
// the element images (one plain colour per 16 x 16 cell, for pixel tests),
// the skill point icon and the English texts.
#include <algorithm>
#include <iterator>

#include "ksdata/dataart.h"
#include "ksdata/datashell.h"

namespace {

constexpr auto Control = DataFormControlMake;

constexpr DataArt ART[] = {
    {DATA_SHELL_CRAFT_ELEMENT_ART, 128, 128},
    {DATA_SHELL_CRAFT_SKILL_POINT_ART, 16, 16},
};

// Ids must stay in ascending order: the static_assert in DataShellGameCraftTexts stops the build
// when an entry is put in the wrong place.
constexpr DataText TEXTS[] = {
    {972, u"Craft"},
    {973, u"%str1%"},
    {974, u"%str1% (%num1% short)"},
    {975, u"Choose an item to craft. Its materials are taken from your bags, smallest stacks first."},
    {976, u"This needs too many separate stacks of material. Stack your materials and try again."},
    {977, u"Customize"},
    {978, u"Choose an item to customize. A customized item is bound to this character."},
    {979, u"Customized"},
    {2506, u"%num1% %str1%"},
    {69952, u"Skill Points"},
};

// Serves both entries of ART. Every id other than the skill point's gets the element sheet, so a
// further entry in ART needs a branch of its own here.
void Draw(uint32_t fileId, DataImage *image) {
    if (fileId == DATA_SHELL_CRAFT_SKILL_POINT_ART) {
        DataImageFillRect(image, 0, 0, 16, 16, DATA_SHELL_CRAFT_SKILL_POINT_COLOUR);
        return;
    }
    // The 128 x 128 sheet holds 8 x 8 cells, numbered along the rows. Cell 10 has column 2 and row
    // 1, so its square starts at (32, 16).
    for (uint32_t cell = 0; cell < 64; ++cell)
        DataImageFillRect(image, int32_t(cell % 8) * 16, int32_t(cell / 8) * 16, 16, 16,
                          DataShellCraftElementColour(cell));
}

// Both pages share the 460 x 480 frame, the help text and the exit button; only the middle
// differs. The detail areas, 155 and 120 high, have the same sizes as the detail forms that
// DataShellGameCraftForms builds, so change each pair together.
DataForm PageForm(const char16_t *name, bool craft) {
    DataForm form{name, u"460,480", {}};
    auto &c = form.controls;
    c.push_back(Control(u"TxtHelp", 0, 0, 460, 40, u"LRT"));
    if (craft) {
        c.push_back(Control(u"ListItems", 0, 44, 460, 220, u"LRTB"));
        c.push_back(Control(u"Detail", 0, 268, 460, 155, u"LRB"));
        c.push_back(Control(u"TxtGold", 0, 428, 120, 20, u"LB"));
        c.push_back(Control(u"GoldInv", 124, 428, 160, 20, u"LB"));
        c.push_back(Control(u"BtnCraft", 250, 456, 100, 24, u"RB"));
    } else {
        c.push_back(Control(u"PlayerInventory", 0, 44, 460, 280, u"LRTB"));
        c.push_back(Control(u"ItemDetail", 0, 328, 460, 120, u"LRB"));
        c.push_back(Control(u"BtnCustomize", 250, 456, 100, 24, u"RB"));
    }
    c.push_back(Control(u"BtnExit", 360, 456, 100, 24, u"RB"));
    return form;
}

// The item row's own children (image, highlight, name, description) and
// the page's additions.
DataForm RowForm(const char16_t *name, bool detail, int height) {
    const int w = detail ? 460 : 420;
    // The size text is picked, not computed from w and height. A detail form is either 155 or 120
    // high and a plain row is 40 high; any other height passed in would disagree with the text
    // until a case is added here.
    DataForm form{name, detail ? (height == 155 ? u"460,155" : u"460,120") : u"420,40", {}};
    auto &c = form.controls;
    const int icon = detail ? 48 : 40;
    c.push_back(Control(u"ImgItem", 0, 0, icon, icon, u"LT"));
    c.push_back(Control(u"Selection", 0, 0, w, height, u"LRTB"));
    // The name starts 4 past the icon and runs to the right edge: 52 + 408 = 460 in a detail form,
    // 44 + 376 = 420 in a row.
    c.push_back(Control(u"TxtName", icon + 4, 0, w - icon - 4, detail ? 24 : 20, u"LRT"));
    if (detail)
        c.push_back(Control(u"TxtDesc", icon + 4, 26, w - icon - 4, height - 60, u"LRTB"));
    return form;
}

}  // namespace

// The multipliers are odd, so within a channel no two of the 64 cells share a value modulo 256.
// Cell 0 gives 0xFF2814C8 and cell 1 gives 0xFF5D75E5. Pixel tests can call this to learn the
// colour that Draw used.
uint32_t DataShellCraftElementColour(uint32_t image) {
    // Distinct, opaque and far apart in each channel.
    return 0xFF000000u | ((image * 53u + 40u) % 256u) << 16 | ((image * 97u + 20u) % 256u) << 8 |
           ((image * 29u + 200u) % 256u);
}

const DataArt *DataShellGameCraftArtList(uint32_t *count) {
    *count = uint32_t(std::size(ART));
    return ART;
}

bool DataShellGameCraftArtImage(uint32_t fileId, DataImage *image) {
    return DataShellDrawListed(ART, uint32_t(std::size(ART)), fileId, image, Draw);
}

void DataShellGameCraftForms(std::vector<DataForm> *forms) {
    forms->push_back(PageForm(u"VnCraft", true));
    forms->push_back(PageForm(u"VnCustomize", false));

    // push_back stores a copy of the form, so the extra controls have to be added before it. The
    // three here fill the space under the name from 44 to 420, with gaps of 4.
    DataForm row = RowForm(u"VnCraft-Item", false, 40);
    row.controls.push_back(Control(u"SkillPoint", 44, 22, 44, 16, u"LT"));
    row.controls.push_back(Control(u"Formula", 92, 22, 188, 16, u"LT"));
    row.controls.push_back(Control(u"Gold", 284, 20, 136, 20, u"LRT"));
    forms->push_back(row);
    DataForm detail = RowForm(u"VnCraft-Item-Detail", true, 155);
    detail.controls.push_back(Control(u"QuantityEdit", 0, 100, 160, 24, u"LB"));
    detail.controls.push_back(Control(u"SkillPoint", 164, 104, 44, 16, u"B"));
    detail.controls.push_back(Control(u"Formula", 212, 104, 188, 16, u"RB"));
    detail.controls.push_back(Control(u"Gold", 260, 130, 200, 20, u"RB"));
    forms->push_back(detail);

    DataForm custom = RowForm(u"VnCustomize-Item", false, 40);
    custom.controls.push_back(Control(u"TxtCustomized", 44, 20, 376, 20, u"LRT"));
    forms->push_back(custom);
    DataForm customDetail = RowForm(u"VnCustomize-Item-Detail", true, 120);
    customDetail.controls.push_back(Control(u"Gold", 260, 96, 200, 20, u"RB"));
    forms->push_back(customDetail);
}

const DataText *DataShellGameCraftTexts(uint32_t *count) {
    // Checked at compile time, so a misplaced id never reaches a reader of the table. Equal
    // neighbouring ids pass this test.
    static_assert(std::is_sorted(std::begin(TEXTS), std::end(TEXTS),
                                 [](const DataText &a, const DataText &b) { return a.id < b.id; }));
    *count = uint32_t(std::size(TEXTS));
    return TEXTS;
}

// The split dialogs' forms and English texts: the prompt along the top, the
// count (with its spinner and Max) below it and OK and Cancel along the
// bottom right. And the colour pick's art: a cell's frames and its untinted
// swatch.
#include <algorithm>
#include <iterator>

#include "ksdata/dataart.h"
#include "ksdata/datashell.h"

namespace {

constexpr auto Control = DataFormControlMake;
constexpr int WIDTH = 300;
constexpr int HEIGHT = 104;
constexpr int PROMPT = 36;
constexpr int ROW = 44;     // top of the count row
constexpr int BUTTONS = 80;  // top of the button row
constexpr int LINE = 24;
constexpr int SPINNER = 16;
constexpr int MAX = 76;
constexpr int BUTTON = 96;
constexpr int GAP = 4;

constexpr DataText TEXTS[] = {
    {806, u"Drop Items"},
    {807, u"How many do you want to drop?"},
    {808, u"How much gold do you want to drop?"},
    {809, u"Drop Gold"},
    {962, u"Max (%num1%)"},
    {963, u"Max (%str1%)"},
    {32942, u"Split Stack"},
    {32945, u"How many do you want to move?"},
};

// The colour pick: four 32 x 32 images in a row: the cell's normal frame (a
// dark rim), an unused one, the highlighted frame (a white rim) and the
// untinted swatch (plain grey, which the pick tints).
constexpr uint32_t COLOR_PICK_ART = 175123;
constexpr DataArt ART[] = {{COLOR_PICK_ART, 128, 32}};
constexpr uint32_t RIM_NORMAL = 0xFF303030;
constexpr uint32_t RIM_LIT = 0xFFFFFFFF;
constexpr uint32_t SWATCH_GREY = 0xFF808080;
constexpr int RIM = 2;

std::vector<DataFormControl> Buttons() {
    return {
        Control(u"BtnOk", WIDTH - 2 * BUTTON - GAP, BUTTONS, BUTTON, LINE, u"RB"),
        Control(u"BtnCancel", WIDTH - BUTTON, BUTTONS, BUTTON, LINE, u"RB"),
    };
}

DataForm ItemSplitForm() {
    DataForm form{u"GmItemSplit", u"300,104", Buttons()};
    const int editWidth = WIDTH - MAX - SPINNER - 2 * GAP;
    form.controls.push_back(Control(u"TxtPrompt", 0, 0, WIDTH, PROMPT, u"LRT"));
    form.controls.push_back(Control(u"EditValue", 0, ROW, editWidth, LINE, u"LRT"));
    form.controls.push_back(Control(u"Spinner", editWidth + GAP, ROW, SPINNER, LINE, u"RT"));
    form.controls.push_back(Control(u"BtnMax", WIDTH - MAX, ROW, MAX, LINE, u"RT"));
    return form;
}

DataForm GoldSplitForm() {
    DataForm form{u"GmGoldSplit", u"300,104", Buttons()};
    form.controls.push_back(Control(u"TxtPrompt", 0, 0, WIDTH, PROMPT, u"LRT"));
    form.controls.push_back(Control(u"GoldEdit", 0, ROW, WIDTH - MAX - GAP, LINE, u"LRT"));
    form.controls.push_back(Control(u"BtnMax", WIDTH - MAX, ROW, MAX, LINE, u"RT"));
    return form;
}

}  // namespace

void DataShellGameItemUtilForms(std::vector<DataForm> *forms) {
    static_assert(BUTTONS + LINE == HEIGHT);
    forms->push_back(ItemSplitForm());
    forms->push_back(GoldSplitForm());
}

const DataText *DataShellGameItemUtilTexts(uint32_t *count) {
    static_assert(std::is_sorted(std::begin(TEXTS), std::end(TEXTS),
                                 [](const DataText &a, const DataText &b) { return a.id < b.id; }));
    *count = uint32_t(std::size(TEXTS));
    return TEXTS;
}

const DataArt *DataShellGameItemUtilArtList(uint32_t *count) {
    *count = uint32_t(std::size(ART));
    return ART;
}

bool DataShellGameItemUtilArtImage(uint32_t fileId, DataImage *image) {
    if (fileId != COLOR_PICK_ART)
        return false;
    *image = DataImageCreate(128, 32, 0);
    DataImageFrame(image, 0, 0, 32, 32, RIM, RIM_NORMAL);
    DataImageFrame(image, 64, 0, 32, 32, RIM, RIM_LIT);
    DataImageFillRect(image, 96, 0, 32, 32, SWATCH_GREY);
    return true;
}

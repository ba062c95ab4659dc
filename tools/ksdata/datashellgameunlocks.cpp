// Data of the unlock, skill trainer and guild pages of the service window:
// the trainer's form, the tabard page's two faces and its three pickers, the
// unlock rows (plain and detail, locked and unlocked) and the English texts.
#include <algorithm>
#include <iterator>

#include "ksdata/datashell.h"

namespace {

// Builds each page as a list of named controls at fixed places and keeps a constant table of texts
// by id. DataShellGameUnlocksForms fills one local DataForm per page and appends it to the
// caller's vector, while the unlock rows come from UnlockRow, steered by two flags.
// DataShellGameUnlocksTexts hands out the table with its length. The two functions share no
// changing state, so either may be called first.
constexpr auto Control = DataFormControlMake;

// Rows must stay in ascending id order or the build stops at the assertion below. Equal words
// still keep a row per id, as 1072 and 1078 do.
constexpr DataText TEXTS[] = {
    {981, u"Owned"},
    {982, u"Purchase"},
    {983, u"%str1%: %str2% more gold needed"},
    {984, u"Your guild already owns %str1%."},
    {985, u"Choose a service for your guild hall."},
    {1009, u"Type your name"},
    {1010, u"Donate"},
    {1011, u"Donate %num3% points to your alliance."},
    {1012, u"Faction donation"},
    {1025, u"Guild name"},
    {1026, u"Guild tag"},
    {1027, u"Design your guild's cape."},
    {1028, u"Pattern"},
    {1029, u"Emblem"},
    {1030, u"Background"},
    {1031, u"Pattern"},
    {1032, u"You are a member of %str1%."},
    {1037, u"Join a guild to design its cape."},
    {1039, u"Learn"},
    {1047, u"Cost: %str1%"},
    {1070, u"Points: %num1%"},
    {1072, u"Unlock"},
    {1073, u"Choose a type of item to unlock."},
    {1075, u"%num1% points"},
    {1078, u"Unlock"},
    {1079, u"Choose a profession to unlock its skills."},
    {1081, u"%num1% points"},
    {1834, u"Your guild bought %str1%."},
    {2507, u"%num1% Skill Point"},
    {54516, u"Costs %num1% points"},
    {54517, u"Unlock heroes for your account."},
    {54559, u"%str1% is unlocked."},
    {58766, u"Show Name"},
    {58767, u"Choose the name your account shows."},
    {58768, u"Type %str1% to confirm."},
    {58769, u"Your account now shows %str1%."},
    {58900, u"%str1%/%str2% skills"},
    {58901, u"%str1% skills"},
    {58902, u"%str1% skills"},
    {63278, u"(shown)"},
};

DataForm UnlockRow(const char16_t *name, bool detail, bool unlocked) {
    const int w = detail ? 460 : 420, h = detail ? 120 : 40, icon = detail ? 48 : 40;
    // The size is written a second time as text here, so a change to w or h has to be made in both
    // places.
    DataForm form{name, detail ? u"460,120" : u"420,40", {}};
    auto &c = form.controls;
    c.push_back(Control(u"ImgItem", 0, 0, icon, icon, u"LT"));
    c.push_back(Control(u"Selection", 0, 0, w, h, u"LRTB"));
    // The name starts 4 units right of the icon and runs to the row's edge: 48 + 4 = 52 and 460 -
    // 52 = 408 wide with detail, 44 and 376 without.
    c.push_back(Control(u"TxtName", icon + 4, 0, w - icon - 4, detail ? 24 : 20, u"LRT"));
    if (detail)
        c.push_back(Control(u"TxtDesc", icon + 4, 26, w - icon - 4, h - 30, u"LRTB"));
    // In a plain row the tag fills y 20 to 40, just under the 20-unit name, at x 420 - 120 = 300.
    if (unlocked)
        c.push_back(Control(u"TxtTag", w - 120, detail ? 0 : 20, 120, 20, u"RT"));
    return form;
}

}  // namespace

// Appends to `forms` without clearing it, so entries already there stay.
void DataShellGameUnlocksForms(std::vector<DataForm> *forms) {
    DataForm learn{u"VnLearnSkill", u"460,480", {}};
    learn.controls.push_back(Control(u"ListStock", 0, 0, 460, 396, u"LRTB"));
    learn.controls.push_back(Control(u"TxtCost", 0, 400, 460, 48, u"LRB"));
    learn.controls.push_back(Control(u"BtnAccept", 0, 456, 100, 24, u"LB"));
    learn.controls.push_back(Control(u"BtnCancel", 360, 456, 100, 24, u"RB"));
    forms->push_back(learn);

    // Same size and same BtnCancel place as the full face below.
    DataForm empty{u"VnGuildTabard-Empty", u"460,480", {}};
    empty.controls.push_back(Control(u"TxtHelp", 0, 0, 460, 60, u"LRT"));
    empty.controls.push_back(Control(u"BtnCancel", 360, 456, 100, 24, u"RB"));
    forms->push_back(empty);

    DataForm full{u"VnGuildTabard-Full", u"460,480", {}};
    auto &f = full.controls;
    f.push_back(Control(u"TxtHelp", 0, 0, 460, 40, u"LRT"));
    f.push_back(Control(u"Doll", 0, 44, 160, 280, u"LTB"));
    f.push_back(Control(u"BtnZoom", 0, 44, 24, 24, u"LT"));
    // The three picker slots have the sizes of the picker forms built further down: 296 x 150, 296
    // x 40 and 460 x 120. Resize a slot and its form together.
    f.push_back(Control(u"ColorPicker", 164, 44, 296, 150, u"LRT"));
    f.push_back(Control(u"PatternPicker", 164, 198, 296, 40, u"LRT"));
    f.push_back(Control(u"EmblemPicker", 0, 328, 460, 120, u"LRB"));
    f.push_back(Control(u"Gold", 0, 456, 140, 24, u"LB"));
    f.push_back(Control(u"BtnAccept", 144, 456, 100, 24, u"B"));
    f.push_back(Control(u"BtnRandom", 250, 456, 100, 24, u"RB"));
    f.push_back(Control(u"BtnCancel", 360, 456, 100, 24, u"RB"));
    // push_back stores a copy, so a control added to `full` after this line would not reach the
    // list.
    forms->push_back(full);

    DataForm color{u"VnGuildTabardColor", u"296,150", {}};
    auto &c = color.controls;
    c.push_back(Control(u"BtnBackground", 0, 0, 96, 24, u"LT"));
    c.push_back(Control(u"BtnEmblem", 100, 0, 96, 24, u"T"));
    c.push_back(Control(u"BtnPattern", 200, 0, 96, 24, u"RT"));
    c.push_back(Control(u"ColorPick", 0, 28, 296, 80, u"LRT"));
    c.push_back(Control(u"Brightness", 0, 112, 296, 24, u"LRB"));
    forms->push_back(color);

    DataForm emblem{u"VnGuildTabardEmblem", u"460,120", {}};
    emblem.controls.push_back(Control(u"Emblems", 0, 0, 460, 120, u"LRTB"));
    forms->push_back(emblem);

    DataForm pattern{u"VnGuldTabardPattern", u"296,40", {}};
    auto &p = pattern.controls;
    // Gaps of 4 fill the width exactly: 21 + 4 + 21 + 4 + 196 + 4 + 21 + 4 + 21 = 296.
    p.push_back(Control(u"BtnLeftLarge", 0, 10, 21, 21, u"LT"));
    p.push_back(Control(u"BtnLeft", 25, 10, 21, 21, u"LT"));
    p.push_back(Control(u"TxtPattern", 50, 10, 196, 21, u"LRT"));
    p.push_back(Control(u"BtnRight", 250, 10, 21, 21, u"RT"));
    p.push_back(Control(u"BtnRightLarge", 275, 10, 21, 21, u"RT"));
    forms->push_back(pattern);

    // The flags are detail, then unlocked; nothing checks them against the name's suffixes.
    forms->push_back(UnlockRow(u"VnUnlockItem-Item", false, false));
    forms->push_back(UnlockRow(u"VnUnlockItem-Item-Detail", true, false));
    forms->push_back(UnlockRow(u"VnUnlockItem-Item-Unlocked", false, true));
    forms->push_back(UnlockRow(u"VnUnlockItem-Item-Unlocked-Detail", true, true));
}

const DataText *DataShellGameUnlocksTexts(uint32_t *count) {
    // Checked while compiling, so a misplaced row never reaches a run. Equal neighbouring ids
    // would still pass, since the comparison only rejects a smaller id after a larger one.
    static_assert(std::is_sorted(std::begin(TEXTS), std::end(TEXTS),
                                 [](const DataText &a, const DataText &b) { return a.id < b.id; }));
    *count = uint32_t(std::size(TEXTS));
    // The table is static: the pointer stays valid and the caller must not free it.
    return TEXTS;
}

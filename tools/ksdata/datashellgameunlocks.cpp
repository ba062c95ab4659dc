// Forms of the skill trainer, guild tabard and item unlock pages of the
// service window: the trainer's page, the tabard page's two faces and its
// three pickers, and the unlock rows (plain and detail, locked and
// unlocked).
#include "ksdata/datashell.h"

namespace {

constexpr auto Control = DataFormControlMake;

DataForm UnlockRow(const char16_t *name, bool detail, bool unlocked) {
    const int w = detail ? 460 : 420, h = detail ? 120 : 40, icon = detail ? 48 : 40;
    DataForm form{name, detail ? u"460,120" : u"420,40", {}};
    auto &c = form.controls;
    c.push_back(Control(u"ImgItem", 0, 0, icon, icon, u"LT"));
    c.push_back(Control(u"Selection", 0, 0, w, h, u"LRTB"));
    c.push_back(Control(u"TxtName", icon + 4, 0, w - icon - 4, detail ? 24 : 20, u"LRT"));
    if (detail)
        c.push_back(Control(u"TxtDesc", icon + 4, 26, w - icon - 4, h - 30, u"LRTB"));
    if (unlocked)
        c.push_back(Control(u"TxtTag", w - 120, detail ? 0 : 20, 120, 20, u"RT"));
    return form;
}

}  // namespace

void DataShellGameUnlocksForms(std::vector<DataForm> *forms) {
    DataForm learn{u"VnLearnSkill", u"460,480", {}};
    learn.controls.push_back(Control(u"ListStock", 0, 0, 460, 396, u"LRTB"));
    learn.controls.push_back(Control(u"TxtCost", 0, 400, 460, 48, u"LRB"));
    learn.controls.push_back(Control(u"BtnAccept", 0, 456, 100, 24, u"LB"));
    learn.controls.push_back(Control(u"BtnCancel", 360, 456, 100, 24, u"RB"));
    forms->push_back(learn);

    DataForm empty{u"VnGuildTabard-Empty", u"460,480", {}};
    empty.controls.push_back(Control(u"TxtHelp", 0, 0, 460, 60, u"LRT"));
    empty.controls.push_back(Control(u"BtnCancel", 360, 456, 100, 24, u"RB"));
    forms->push_back(empty);

    DataForm full{u"VnGuildTabard-Full", u"460,480", {}};
    auto &f = full.controls;
    f.push_back(Control(u"TxtHelp", 0, 0, 460, 40, u"LRT"));
    f.push_back(Control(u"Doll", 0, 44, 160, 280, u"LTB"));
    f.push_back(Control(u"BtnZoom", 0, 44, 24, 24, u"LT"));
    f.push_back(Control(u"ColorPicker", 164, 44, 296, 150, u"LRT"));
    f.push_back(Control(u"PatternPicker", 164, 198, 296, 40, u"LRT"));
    f.push_back(Control(u"EmblemPicker", 0, 328, 460, 120, u"LRB"));
    f.push_back(Control(u"Gold", 0, 456, 140, 24, u"LB"));
    f.push_back(Control(u"BtnAccept", 144, 456, 100, 24, u"B"));
    f.push_back(Control(u"BtnRandom", 250, 456, 100, 24, u"RB"));
    f.push_back(Control(u"BtnCancel", 360, 456, 100, 24, u"RB"));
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
    p.push_back(Control(u"BtnLeftLarge", 0, 10, 21, 21, u"LT"));
    p.push_back(Control(u"BtnLeft", 25, 10, 21, 21, u"LT"));
    p.push_back(Control(u"TxtPattern", 50, 10, 196, 21, u"LRT"));
    p.push_back(Control(u"BtnRight", 250, 10, 21, 21, u"RT"));
    p.push_back(Control(u"BtnRightLarge", 275, 10, 21, 21, u"RT"));
    forms->push_back(pattern);

    forms->push_back(UnlockRow(u"VnUnlockItem-Item", false, false));
    forms->push_back(UnlockRow(u"VnUnlockItem-Item-Detail", true, false));
    forms->push_back(UnlockRow(u"VnUnlockItem-Item-Unlocked", false, true));
    forms->push_back(UnlockRow(u"VnUnlockItem-Item-Unlocked-Detail", true, true));
}

// The chat window's forms: "GmChat" places every child, the other two the
// edit boxes of the open window without and with the whisper name. The
// tabs and filters run along the top, the log fills the middle and the
// state button and edit boxes the bottom row.
#include "ksdata/datashell.h"

namespace {

constexpr auto Control = DataFormControlMake;
constexpr int WIDTH = 388;
constexpr int HEIGHT = 192;
constexpr int ROW = 168;     // top of the bottom row
constexpr int BUTTON = 24;
constexpr int EDIT_LEFT = BUTTON + 2;
constexpr int NAME_WIDTH = 100;

std::vector<DataFormControl> Frame() {
    return {
        Control(u"Tabs", 0, 0, WIDTH, 26, u"LRT"),
        Control(u"Filters", 0, 26, WIDTH, 20, u"LRT"),
        Control(u"Log", 0, 46, WIDTH, ROW - 48, u"LRTB"),
        Control(u"BtnStateSwitch", 0, ROW, BUTTON, BUTTON, u"LB"),
    };
}

DataForm Form(const char16_t *name, bool withName, bool nameShown) {
    DataForm form{name, u"388,192", Frame()};
    const int messageLeft = nameShown ? EDIT_LEFT + NAME_WIDTH + 2 : EDIT_LEFT;
    if (withName)
        form.controls.push_back(Control(u"EditName", EDIT_LEFT, ROW, NAME_WIDTH, BUTTON, u"LB"));
    form.controls.push_back(Control(u"EditMessage", messageLeft, ROW, WIDTH - messageLeft, BUTTON, u"LRB"));
    return form;
}

}  // namespace

void DataShellGameChatForms(std::vector<DataForm> *forms) {
    static_assert(ROW + BUTTON == HEIGHT);
    forms->push_back(Form(u"GmChat", true, false));
    forms->push_back(Form(u"GmChat-MessageOnly", false, false));
    forms->push_back(Form(u"GmChat-NameAndMessage", true, true));
}

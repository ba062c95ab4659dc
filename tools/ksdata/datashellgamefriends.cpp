// The friends dialog's status bar: the character's name on the left, the
// status label and the status list on the right.
#include "ksdata/datashell.h"

namespace {

constexpr auto Control = DataFormControlMake;
constexpr int WIDTH = 300;
constexpr int LINE = 24;
constexpr int LABEL = 70;
constexpr int LIST = 102;
constexpr int GAP = 4;

}  // namespace

void DataShellGameFriendsForms(std::vector<DataForm> *forms) {
    DataForm form{u"FriendsListStatus", u"300,24", {}};
    form.controls.push_back(Control(u"CharName", 0, 0, WIDTH - LABEL - LIST - 2 * GAP, LINE, u"LRT"));
    form.controls.push_back(Control(u"StatusLabel", WIDTH - LABEL - LIST - GAP, 0, LABEL, LINE, u"RT"));
    form.controls.push_back(Control(u"StatusList", WIDTH - LIST, 0, LIST, LINE, u"RT"));
    forms->push_back(form);
}

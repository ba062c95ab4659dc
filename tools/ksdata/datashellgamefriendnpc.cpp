// The friends dialog's status bar form (the character's name on the left,
// the status label and list on the right) and the dialogue window's two
// icon strips, each one plain colour (the option backgrounds are skin art).
#include <iterator>

#include "ksdata/dataart.h"
#include "ksdata/datashell.h"

namespace {

constexpr auto Control = DataFormControlMake;
constexpr int WIDTH = 300;
constexpr int LINE = 24;
constexpr int LABEL = 70;
constexpr int LIST = 102;
constexpr int GAP = 4;

constexpr DataArt ART[] = {
    {144536, 256, 128},  // large icons, 32 x 32
    {144537, 128, 64},   // small icons, 16 x 16
};

void Draw(uint32_t fileId, DataImage *image) {
    if (fileId == 144536)
        DataImageFillRect(image, 0, 0, 256, 128, DATA_SHELL_NPC_ICON_COLOURS[0]);
    else
        DataImageFillRect(image, 0, 0, 128, 64, DATA_SHELL_NPC_ICON_COLOURS[1]);
}

}  // namespace

const uint32_t DATA_SHELL_NPC_ICON_COLOURS[2] = {0xFF30C060, 0xFFC03060};

void DataShellGameFriendNpcForms(std::vector<DataForm> *forms) {
    DataForm form{u"FriendsListStatus", u"300,24", {}};
    form.controls.push_back(Control(u"CharName", 0, 0, WIDTH - LABEL - LIST - 2 * GAP, LINE, u"LRT"));
    form.controls.push_back(Control(u"StatusLabel", WIDTH - LABEL - LIST - GAP, 0, LABEL, LINE, u"RT"));
    form.controls.push_back(Control(u"StatusList", WIDTH - LIST, 0, LIST, LINE, u"RT"));
    forms->push_back(form);
}

const DataArt *DataShellGameFriendNpcArtList(uint32_t *count) {
    *count = uint32_t(std::size(ART));
    return ART;
}

bool DataShellGameFriendNpcArtImage(uint32_t fileId, DataImage *image) {
    return DataShellDrawListed(ART, uint32_t(std::size(ART)), fileId, image, Draw);
}

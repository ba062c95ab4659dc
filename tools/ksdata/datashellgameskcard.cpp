// Data of the skill card, progress, stat and capture controls and the skill
// tooltip: the stat icons, the capture glow and the progress flashes (plain
// colours, for the pixel tests), the skill card's two forms and the English
// texts they show.
#include <iterator>

#include "ksdata/dataart.h"
#include "ksdata/datashell.h"

namespace {

constexpr uint32_t CLEAR = 0x00000000;
constexpr auto Control = DataFormControlMake;

constexpr DataArt ART[] = {
    {9131, 128, 32},    // stat icons: 11 of 16 x 16
    {85012, 64, 64},    // capture glow: rings in the lower left, a spark in the upper right
    {155927, 16, 16},   // progress flash over the icon
    {155929, 16, 16},   // progress flash over the bar
    {155931, 16, 16},   // progress glow over the icon
};

void Draw(uint32_t fileId, DataImage *image) {
    switch (fileId) {
    case 9131:
        for (uint32_t i = 0; i < DATA_SHELL_SKILL_STAT_ICONS; ++i)
            DataImageFillRect(image, int32_t(i % 8 * 16) + 2, int32_t(i / 8 * 16) + 2, 12, 12,
                              DATA_SHELL_SKILL_STAT_COLOURS[i]);
        break;
    case 85012:
        DataImageDisc(image, 13, 13, 12, 0xC0FFF0A0);
        DataImageDisc(image, 13, 13, 8, CLEAR);
        DataImageDisc(image, 44, 44, 18, 0x80FFFFFF);
        break;
    case 155927:
    case 155929:
    case 155931:
        DataImageFrame(image, 0, 0, 16, 16, 4, DATA_SHELL_SKILL_FLASH_COLOUR);
        break;
    default:
        break;
    }
}

// The card: the icon at the top left, the name right of it (with the tag
// under it when shown), the four stats in a row under the name and the
// description below, taking what is left.
constexpr int WIDTH = 300, HEIGHT = 120, ICON = 48, TEXT_LEFT = 54, STAT_WIDTH = 56, STAT_HEIGHT = 20;

DataForm Card(const char16_t *name, bool tag) {
    const int statTop = tag ? 34 : 22;
    DataForm form{name, u"300,120", {}};
    form.controls.push_back(Control(u"ImgIcon", 0, 0, ICON, ICON, u"LT"));
    form.controls.push_back(Control(u"TxtName", TEXT_LEFT, 0, WIDTH - TEXT_LEFT, 18, u"LRT"));
    if (tag)
        form.controls.push_back(Control(u"TxtTag", TEXT_LEFT, 16, WIDTH - TEXT_LEFT, 16, u"LRT"));
    const char16_t *stats[] = {u"SkillStat2", u"SkillStat3", u"SkillStat4", u"SkillStat1"};
    for (int i = 0; i < 4; ++i)
        form.controls.push_back(Control(stats[i], TEXT_LEFT + i * STAT_WIDTH, statTop, STAT_WIDTH, STAT_HEIGHT, u"LT"));
    const int descTop = statTop + STAT_HEIGHT + 6 > ICON + 4 ? statTop + STAT_HEIGHT + 6 : ICON + 4;
    form.controls.push_back(Control(u"TxtDesc", 0, descTop, WIDTH, HEIGHT - descTop, u"LRTB"));
    return form;
}

constexpr DataText TEXTS[] = {
    {4, u"%num1%"},
    {5, u"-%num1%"},
    {858, u"%str1%%%"},
    {903, u"Elite"},
    {904, u"Unlocked"},
    {905, u"Adrenaline: %str1% strikes"},
    {906, u"Chance: %str1%"},
    {907, u"Energy: %str1%"},
    {908, u"Recharge time: %str1% seconds"},
    {909, u"Energy upkeep: %str1% pip"},
    {910, u"Activation time: %str1% seconds"},
    {54515, u"Press %str1% to disable this skill for your hero."},
    {56680, u"Press %str1% to enable this skill for your hero."},
    {73188, u"Health sacrifice: %str1%"},
};

}  // namespace

const uint32_t DATA_SHELL_SKILL_STAT_COLOURS[DATA_SHELL_SKILL_STAT_ICONS] = {
    0xFF3060D0, 0xFF40A0F0, 0xFFE0E0E0, 0xFFB0B0B0, 0xFFD0A020, 0xFF909090,
    0xFF606060, 0xFFC03020, 0xFF404040, 0xFF202020, 0xFF30A040,
};

const DataArt *DataShellGameSkCardArtList(uint32_t *count) {
    *count = uint32_t(std::size(ART));
    return ART;
}

bool DataShellGameSkCardArtImage(uint32_t fileId, DataImage *image) {
    return DataShellDrawListed(ART, uint32_t(sizeof(ART) / sizeof(ART[0])), fileId, image, Draw);
}

void DataShellGameSkCardForms(std::vector<DataForm> *forms) {
    forms->push_back(Card(u"GmCtlSkList-Description-NoTag", false));
    forms->push_back(Card(u"GmCtlSkList-Description-Tag", true));
}

const DataText *DataShellGameSkCardTexts(uint32_t *count) {
    *count = uint32_t(std::size(TEXTS));
    return TEXTS;
}

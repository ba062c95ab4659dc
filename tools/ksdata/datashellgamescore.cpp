// Data of the score chart window (the form "ScoreChart" and the English
// texts of its score types) and the English texts of the PvP item
// creation window.
#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "const/constitempvp.h"
#include "ksdata/datashell.h"

namespace {

std::u16string PvpNameNumber(uint32_t n) {
    const std::string digits = std::to_string(n);
    return std::u16string(digits.begin(), digits.end());
}

constexpr auto Control = DataFormControlMake;

constexpr DataText TEXTS[] = {
    {394, u"Items"},
    {410, u"None"},
    {50504, u"Equip the new item"},
    {50505, u"Create"},
    {50506, u"Choose an item and its upgrades"},
    {50509, u"Off-hand"},
    {50515, u"PvP Equipment"},
    {53227, u"Kills"},
    {53228, u"Deaths"},
    {53736, u"Score"},
    {54107, u"Weapon"},
    {54108, u"Two-handed"},
    {54109, u"Chest"},
    {54110, u"Hands"},
    {54111, u"Legs"},
    {54112, u"Feet"},
    {54113, u"Head"},
    {54505, u"Upgrades"},
    {55532, u"This replaces the item you wear. Create the new item?"},
    {70164, u"The item you wear cannot be replaced."},
    {70165, u"The new item goes to your inventory."},
};

DataForm ChartForm() {
    DataForm form{u"ScoreChart", u"512,300", {}};
    auto &c = form.controls;
    c.push_back(Control(u"ScoreDroplist", 0, 0, 160, 24, u"LT"));
    c.push_back(Control(u"History", 0, 28, 512, 256, u"LRTB"));
    c.push_back(Control(u"Scrollbar", 0, 284, 512, 16, u"LRB"));
    return form;
}

}  // namespace

void DataShellGameScoreForms(std::vector<DataForm> *forms) {
    forms->push_back(ChartForm());
}

const DataText *DataShellGameScoreTexts(uint32_t *count) {
    static_assert(std::is_sorted(std::begin(TEXTS), std::end(TEXTS),
                                 [](const DataText &a, const DataText &b) { return a.id < b.id; }));
    // The names of the built-in PvP pieces and upgrades, which the PvP
    // item lists show (a text another window's data names keeps that text).
    static const std::vector<std::u16string> s_names = [] {
        std::vector<std::u16string> names;
        for (uint32_t i = 1; i < ITEM_PVP_ITEM_COUNT; ++i)
            names.push_back(u"Arena Piece " + PvpNameNumber(i));
        for (uint32_t i = 1; i < ITEM_PVP_UNLOCK_COUNT; ++i)
            names.push_back(u"Arena Upgrade " + PvpNameNumber(i));
        return names;
    }();
    static const std::vector<DataText> s_all = [] {
        std::vector<DataText> all(std::begin(TEXTS), std::end(TEXTS));
        size_t n = 0;
        for (uint32_t i = 1; i < ITEM_PVP_ITEM_COUNT; ++i)
            all.push_back({ConstItemPvpGet(i).nameId, s_names[n++].c_str()});
        for (uint32_t i = 1; i < ITEM_PVP_UNLOCK_COUNT; ++i)
            all.push_back({ConstItemPvpGetUnlock(i).nameId, s_names[n++].c_str()});
        return all;
    }();
    *count = uint32_t(s_all.size());
    return s_all.data();
}

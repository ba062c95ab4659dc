// Data of the mission HUD's completion overlay, progress meters, match
// cards and performance line: the English texts they show (the meters'
// background is the tip skin's art).
#include <algorithm>
#include <iterator>

#include "ksdata/datashell.h"

namespace {

constexpr DataText TEXTS[] = {
    {531, u"Rank %str1%, rating %num1%"},
    {537, u"unranked"},
    {1115, u"Frames %num1%  Draws %num2%  Traffic %num3%"},
    {1235, u"Primary objective completed."},
    {1236, u"Bonus objective completed."},
    {1237, u"You earned %num1% experience."},
    {1864, u"%str1% %str2%"},
    {33630, u"%str1%: %num1% experience, %num2% gold, %num3% faction"},
    {33631, u"Mission rewards"},
    {33632, u"%str2%, %str1%: %num1% experience, %num2% gold, %num3% faction"},
    {61746, u"Rank %str1%, wins %num1%"},
    {61802, u"You earned %num1% experience and %num2% gold."},
    {61803, u"You earned %num1% experience, %num2% gold and %num3% faction."},
    {64899, u"You earned %num1% experience and %num2% faction."},
    {92200, u"Bronze"},
    {92201, u"Silver"},
    {92202, u"Gold"},
};

}  // namespace

const DataText *DataShellGameHudMissionTexts(uint32_t *count) {
    static_assert(std::is_sorted(std::begin(TEXTS), std::end(TEXTS),
                                 [](const DataText &a, const DataText &b) { return a.id < b.id; }));
    *count = uint32_t(std::size(TEXTS));
    return TEXTS;
}

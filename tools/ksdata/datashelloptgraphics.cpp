// The English texts of the graphics options page and its advanced panel.
#include <algorithm>
#include <iterator>

#include "ksdata/datashell.h"

namespace {

// Pairs numeric ids with fixed English strings and hands the whole table out as a pointer and a
// length. The table is built at compile time, so a call does no work on the entries. Marks such as
// %str1% and %num1% stay in the strings as written. Repeated words such as None or Low have an id
// for each setting, so one can be reworded alone.
constexpr DataText TEXTS[] = {
    {30, u"Revert"},
    {1349, u"Graphics"},
    {1350, u"Resolution"},
    {1351, u"Windowed"},
    {1352, u"%str1%"},
    {1353, u"Refresh Rate"},
    {1354, u"%num1% Hz"},
    {1355, u"Default"},
    {1356, u"The display could not use this setting. The previous setting has been restored."},
    {1357, u"Quality"},
    {1358, u"Faster"},
    {1359, u"Better Looking"},
    {1360, u"None"},
    {1361, u"2x"},
    {1362, u"3x"},
    {1363, u"4x"},
    {1364, u"Multisampling"},
    {1365, u"Post-Processing Effects"},
    {1366, u"Advanced"},
    {1367, u"Detect Best Settings"},
    {1368, u"Gamma"},
    {1369, u"Vertical Sync"},
    {1370, u"Renderer: %str1%"},
    {1372, u"Hardware"},
    {1373, u"Keep these display settings?"},
    {1374, u"Keep"},
    {1383, u"Reflections"},
    {1384, u"None"},
    {1385, u"Sky"},
    {1386, u"Sky and Terrain"},
    {1387, u"Everything"},
    {1388, u"Terrain"},
    {1389, u"Low"},
    {1390, u"Medium"},
    {1391, u"High"},
    {1395, u"Interface Size"},
    {1396, u"Normal"},
    {1397, u"Small"},
    {1398, u"Large"},
    {1399, u"Larger"},
    {1400, u"Shadows"},
    {1401, u"None"},
    {1402, u"Low"},
    {1403, u"Medium"},
    {1404, u"High"},
    {1406, u"Texture Detail"},
    {1407, u"Low"},
    {1408, u"Medium"},
    {1409, u"High"},
    {44168, u"Shader Quality"},
    {44169, u"Low"},
    {44170, u"Medium"},
    {44171, u"High"},
    {73189, u"Force Texture Filtering"},
    {78864, u"Windowed (Fill the Work Area)"},
    {78865, u"Frame Rate Limit"},
    {78866, u"30 Frames a Second"},
    {78867, u"60 Frames a Second"},
    {78868, u"Display Refresh Rate"},
    {78869, u"Always Full Detail"},
    {94122, u"Full Resolution Player Textures"},
    {100267, u"Windowed Full Screen"},
    {100268, u"8x"},
    {100274, u"Highest"},
};

}  // namespace

const DataText *DataShellOptGraphicsTexts(uint32_t *count) {
    // An entry whose id is below the one before it stops the build, so a new line must go in its
    // numeric place. Equal neighbours pass, so a repeated id has to be avoided by hand.
    static_assert(std::is_sorted(std::begin(TEXTS), std::end(TEXTS),
                                 [](const DataText &a, const DataText &b) { return a.id < b.id; }));
    *count = uint32_t(std::size(TEXTS));
    // The array has static storage: the pointer stays good and the caller must not free it.
    return TEXTS;
}

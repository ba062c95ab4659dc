// Data of the feat board (its English texts, the place icons and medals), the
// credits' English texts and the cipher book's own texts.
#include <algorithm>
#include <iterator>

#include "ksdata/datashell.h"

namespace {

// Ids must ascend, which DataShellGameFeatTexts asserts while compiling. The credits' entries pack
// several parts into one text, divided by semicolons: some are plain lists of names, others
// alternate a role with a name, so those have an even number of parts. A semicolon inside a part
// would read as one more divider.
constexpr DataText TEXTS[] = {
    {27505, u"#%num1%"},
    {31715, u"Heroes"},
    {31843, u"Guilds"},
    {32232, u"The greatest heroes"},
    {32233, u"The greatest guilds"},
    {32430, u"Ashen Coast"},
    {32431, u"Lead Design;Mara Quill"},
    {32432, u"Programming"},
    {32433, u"Ivo Brandt;Sela Moor;Tomas Reed"},
    {32434, u"Engine;Dara Finch;Tools;Ollie Vance"},
    {32435, u"World Art"},
    {32436, u"Ren Alder;Kit Sorrel"},
    {32437, u"Terrain;Pia Holm;Props;Jon Marsh"},
    {32438, u"Sound"},
    {32439, u"Lio Penn;Ada Crane"},
    {32440, u"Music;Noor Vale;Effects;Ben Rusk"},
    {32441, u"Quality"},
    {32442, u"Una Pike;Caleb Frost"},
    {32443, u"Lead;Ines Ward;Testing;Rafe Doyle"},
    {34034, u"%str1%: %str2% with %num1%"},
    {34088, u"Kestrune"},
    {37392, u"With Thanks"},
    {55533, u"The Shattered Isles"},
    {55534, u"Writing"},
    {55535, u"Story;Wren Ashby"},
    {55538, u"Design"},
    {55539, u"Hale Dorn;Mina Frey"},
    {55540, u"Systems;Cole Ives;Missions;Tara Lund"},
    {55541, u"Art"},
    {55542, u"Faye Orr;Gil Brook"},
    {55543, u"Creatures;Lena Moss;Armour;Nils Hart"},
    {55544, u"Support"},
    {55545, u"Ora Slate;Piet Lowe"},
    {55546, u"Community;Yara Bell;Servers;Ezra Kade"},
    {56684, u"Our Players"},
    {58890, u"Teams"},
    {58891, u"The greatest teams"},
    {72194, u"Drop a page on the book to place it."},
    {72197, u"The Last Archive"},
    {72198, u"Production"},
    {72199, u"Producer;Vera Stone"},
    {72202, u"Animation"},
    {72203, u"Ash Greer;Molly Dunn"},
    {72204, u"Combat;Rui Salt;Cinematics;Eve Lark"},
    {72205, u"Interface"},
    {72206, u"Otto Pell;Zia Marr"},
    {72207, u"Layout;Hugo Fenn;Icons;Iris Toft"},
    {72208, u"Localization"},
    {72209, u"Sami Rook;Lea Dahl"},
    {72210, u"French;Yves Pon;German;Karl Rhee"},
    {72585, u"In Memory"},
    {77603, u"Choose the page it becomes."},
    {97050, u"The champions of the arena."},
    {97051, u"The finest hunters of the wilds."},
    {97052, u"The bravest explorers."},
    {97053, u"The most generous traders."},
    {97054, u"The swiftest runners."},
    {97055, u"The greatest crafters."},
    {97056, u"The best anglers."},
    {97057, u"The boldest duelists."},
    {97058, u"The keenest collectors."},
    {97059, u"The sharpest tacticians."},
    {97060, u"The steadiest defenders."},
    {97061, u"The luckiest adventurers."},
    {97062, u"The legends of the season."},
    {98924, u"Fourth Chapter"},
    {98925, u"Fifth Chapter"},
};

// Place icons (three 8 x 8) and medals (four 8 x 12) in plain colours; the
// board draws them at their shown sizes.
constexpr DataArt ART[] = {
    {193161, 32, 8},
    {193163, 32, 16},
};
// One colour per place icon, from left to right; Draw reads exactly three.
constexpr uint32_t ICON_COLOURS[] = {0xFFFFCC22, 0xFFCCCCCC, 0xFFCC7733};
// One colour per medal, from left to right; Draw reads exactly four.
constexpr uint32_t MEDAL_COLOURS[] = {0xFFFFDD33, 0xFFDDDDDD, 0xFFDD8844, 0xFF7799BB};

// One loop paints both sheets, with the cell height, colours and count chosen by file id. Any id
// other than 193161 is drawn as medals, so a third sheet needs more than a new entry in ART.
void Draw(uint32_t fileId, DataImage *image) {
    const bool icons = fileId == 193161;
    // Three icons cover 24 of their sheet's 32 columns and its full height of 8. Four medals cover
    // all 32 columns but only 12 of the 16 rows; the last one starts at 3 * 8 = 24.
    const int32_t w = 8, h = icons ? 8 : 12;
    const uint32_t *colours = icons ? ICON_COLOURS : MEDAL_COLOURS;
    // These counts are written out by hand and must not exceed the lengths of ICON_COLOURS and
    // MEDAL_COLOURS, or the loop would read past the end of the array.
    const int32_t count = icons ? 3 : 4;
    for (int32_t i = 0; i < count; ++i)
        DataImageFillRect(image, i * w, 0, w, h, colours[i]);
}

}  // namespace

// The pointer refers to a constant table that lives as long as the program, so the caller has
// nothing to free. The count must be read along with it, as the table has no end marker.
const DataArt *DataShellGameFeatArtList(uint32_t *count) {
    *count = uint32_t(std::size(ART));
    return ART;
}

bool DataShellGameFeatArtImage(uint32_t fileId, DataImage *image) {
    return DataShellDrawListed(ART, uint32_t(std::size(ART)), fileId, image, Draw);
}

const DataText *DataShellGameFeatTexts(uint32_t *count) {
    // The whole check runs in the compiler and costs nothing at run time. It needs TEXTS to stay
    // constexpr.
    static_assert(std::is_sorted(std::begin(TEXTS), std::end(TEXTS),
                                 [](const DataText &a, const DataText &b) { return a.id < b.id; }));
    *count = uint32_t(std::size(TEXTS));
    return TEXTS;
}

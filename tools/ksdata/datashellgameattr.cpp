// The attributes window's data: the attribute row's form
// "Attributes-ListItem" (name at the left, then the level and the lower and
// raise buttons), the buttons' eight state images and the four faction
// icons (small solid art, by DataShellAttrArtColour), and the English texts
// of the window, its pages, the attributes' names and the attribute tooltips.
#include <algorithm>
#include <iterator>

#include "ksdata/dataart.h"
#include "ksdata/datashell.h"

namespace {

// Supplies the attributes window with its row form, its small pictures and its English texts. The
// art table fixes each picture's size, the drawing function cuts that size into square cells, and
// the colour function gives the colour of a cell from the file id and the cell's index. Since the
// colour function is public and depends on nothing but its arguments, other code can work out the
// colour a cell was painted with.
constexpr auto Control = DataFormControlMake;
// Side of one cell in texels. Art sizes need to be multiples of it, because the division in Draw
// drops a remainder and those texels would stay unpainted.
constexpr int32_t BUTTON_IMAGE = 4;

// Id, width and height. At 4 texels a cell, 16 x 8 gives the buttons four columns by two rows, the
// eight states, while an 8 x 8 icon is four cells of one colour.
constexpr DataArt ART[] = {
    {DATA_SHELL_ATTR_BUTTON_ART, 16, 8},
    {DATA_SHELL_ATTR_FACTION_ART[0], 8, 8},
    {DATA_SHELL_ATTR_FACTION_ART[1], 8, 8},
    {DATA_SHELL_ATTR_FACTION_ART[2], 8, 8},
    {DATA_SHELL_ATTR_FACTION_ART[3], 8, 8},
};

// Ids must ascend, which DataShellGameAttrTexts checks at compile time, so a new text goes in at
// its id's place and not at the end of its topic. Placeholder numbers need not follow reading
// order: in 709 and 711 %num1% is the points, while %num2% and %num3% are the old and new rank.
constexpr DataText TEXTS[] = {
    {695, u"%num1% points earned for the League in all."},
    {696, u"%num1% points earned for the Accord in all."},
    {706, u"Character"},
    {707, u"%str1%: rank %num1%"},
    {708, u"%str1%: rank %num1% (%num2% with bonuses and penalties)"},
    {709, u"Lowering %str1% from rank %num2% to %num3% returns %num1% attribute points."},
    {710, u"Attributes may be lowered only in towns and outposts."},
    {711, u"Raising %str1% from rank %num2% to %num3% costs %num1% attribute points."},
    {712, u"You need %num1% more attribute points to raise %str1%."},
    {768, u"Level"},
    {769, u"Your character's level."},
    {772, u"Skill points"},
    {773, u"%num1% skill points to spend of %num2% earned."},
    {774, u"%num1% experience to the next level."},
    {775, u"%num1% experience to the next skill point."},
    {776, u"%num1% XP"},
    {2729, u"%str1%"},  // a player's name as the character client codes it
    {27531, u"%str1%, the highest tier of %str2%."},
    {27539, u"Factions"},
    {27540, u"Titles"},
    {27708, u"%num1% points earned for the Wayfarers in all."},
    {27709, u"Northern League"},
    {27710, u"Southern Accord"},
    {27711, u"Wayfarers"},
    {30909, u"No tier of %str1% yet"},
    {31262, u"%num1% / %num2%"},
    {32619, u"It can be shown from %str1% on."},
    {32924, u"%num1% / %num2%"},
    {33145, u"%num1%.%num2%"},
    {33146, u"%str1% (%str2%)"},
    {59946, u"Progress shared by every character of this account."},
    {59947, u"Account: %str1%"},
    {61659, u"Account"},
    {68598, u"Account points"},
    {68599, u"Points earned by all characters of this account."},
    {68600, u"Account"},
    // The attributes' names.
    {91000, u"Ward Lore"},
    {91001, u"Hex Craft"},
    {91002, u"Glamour"},
    {91003, u"Mind Binding"},
    {91004, u"Bone Lore"},
    {91005, u"Blight"},
    {91006, u"Soul Tithe"},
    {91007, u"Grave Calling"},
    {91008, u"Cinder"},
    {91009, u"Rime"},
    {91010, u"Bedrock"},
    {91011, u"Focus"},
    {91012, u"Gust"},
    {91013, u"Mending"},
    {91014, u"Sheltering"},
    {91015, u"Judgement"},
    {91016, u"Grace"},
    {91017, u"Heft"},
    {91018, u"Edge"},
    {91019, u"Cleaving"},
    {91020, u"Resolve"},
    {91021, u"Command"},
    {91022, u"Fieldcraft"},
    {91023, u"Animal Bond"},
    {91024, u"Wayfinding"},
    {91025, u"Keen Eye"},
    {91026, u"Old Lore"},
    {91027, u"Tongues"},
    {91028, u"Bloodline"},
    {91029, u"Venom"},
    {91030, u"Dusk Walking"},
    {91031, u"Cunning"},
    {91032, u"Totems"},
    {91033, u"Mourning"},
    {91034, u"Rites"},
    {91035, u"Short Blades"},
    {91036, u"Ancestry"},
    {91037, u"Valor"},
    {91038, u"War Cries"},
    {91039, u"Lance Work"},
    {91040, u"Rallying"},
    {91041, u"Harvest Blade"},
    {91042, u"Soil Hymns"},
    {91043, u"Gale Hymns"},
    {91044, u"Inner Light"},
    {91045, u"Starlore"},
    {91046, u"Tide Reading"},
    {91047, u"Hearth"},
    {91048, u"Kinship"},
    {91049, u"Wayside Lore"},
    {91050, u"Stonecutting"},
    {95122, u"Tidewardens"},
    {95124, u"%num1% points earned for the Tidewardens in all."},
};

// Takes the grid from the image's own size, so the image must have its final width and height
// before this runs.
void Draw(uint32_t fileId, DataImage *image) {
    const int32_t perRow = int32_t(image->width) / BUTTON_IMAGE;
    const int32_t rows = int32_t(image->height) / BUTTON_IMAGE;
    // Cells count left to right, then down: with four a row, index 5 is column 1, row 1, and is
    // filled from texel (4, 4).
    for (int32_t index = 0; index < perRow * rows; ++index)
        DataImageFillRect(image, (index % perRow) * BUTTON_IMAGE, (index / perRow) * BUTTON_IMAGE, BUTTON_IMAGE,
                          BUTTON_IMAGE, DataShellAttrArtColour(fileId, uint32_t(index)));
}

}  // namespace

// Gives an opaque ARGB colour. Multiplying a nibble by 0x11 repeats it, so 0xA becomes 0xAA;
// values above 15 lose their high bits first.
uint32_t DataShellAttrArtColour(uint32_t fileId, uint32_t index) {
    // Channels of repeated nibbles survive the buttons' 4-bit texture format.
    const auto nibble = [](uint32_t v) { return 0x11u * (v & 0xFu); };
    // A faction icon ignores `index`, which keeps it solid. The first gets nibbles 2, 12, 5, or
    // 0xFF22CC55, and the last 11, 6, 8, or 0xFFBB6688.
    for (uint32_t f = 0; f < 4; ++f)
        if (fileId == DATA_SHELL_ATTR_FACTION_ART[f])
            return 0xFF000000u | nibble(2 + 3 * f) << 16 | nibble(12 - 2 * f) << 8 | nibble(5 + f);
    // Any other id ends up here and is coloured as a button sheet; the id is not checked. Index 0
    // gives 0xFF33EE11 and index 7 gives 0xFFAA77FF, where blue reaches 15, so from an eighth
    // index on blue would wrap round.
    return 0xFF000000u | nibble(3 + index) << 16 | nibble(14 - index) << 8 | nibble(2 * index + 1);
}

const DataArt *DataShellGameAttrArtList(uint32_t *count) {
    *count = uint32_t(std::size(ART));
    // Points at a constant table that lives as long as the program; the caller must not free it.
    return ART;
}

bool DataShellGameAttrArtImage(uint32_t fileId, DataImage *image) {
    // Uses the same table as the list function, so an added picture needs its row there and,
    // unless button colours suit it, a case in DataShellAttrArtColour.
    return DataShellDrawListed(ART, uint32_t(std::size(ART)), fileId, image, Draw);
}

void DataShellGameAttrForms(std::vector<DataForm> *forms) {
    // The columns leave small gaps in the 260 width: Name ends at 154, Level covers 158-188,
    // BtnDec 192-224 and BtnInc 226-258. Widening one means moving its neighbours too.
    forms->push_back({u"Attributes-ListItem",
                      u"260,24",
                      {
                          Control(u"Name", 4, 0, 150, 24, u"LRT"),
                          Control(u"Level", 158, 0, 30, 24, u"RT"),
                          Control(u"BtnDec", 192, 0, 32, 24, u"RT"),
                          Control(u"BtnInc", 226, 0, 32, 24, u"RT"),
                      }});
}

const DataText *DataShellGameAttrTexts(uint32_t *count) {
    // Stops the build when an id is out of order. The comparison is strict, so two equal ids side
    // by side still pass and a duplicate has to be spotted by eye.
    static_assert(std::is_sorted(std::begin(TEXTS), std::end(TEXTS),
                                 [](const DataText &a, const DataText &b) { return a.id < b.id; }));
    *count = uint32_t(std::size(TEXTS));
    return TEXTS;
}

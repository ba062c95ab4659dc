// The store's small art: the shaped buttons' five lists and the panel
// frames (one colour each; lists by quarters, the nine-grid by thirds, so
// a few texels stand for the 128 x 128 art), and the product pictures; and
// the English texts of the product families.
#include "ksdata/datashell.h"

namespace {

constexpr DataArt ART[] = {
    {200541, 8, 8},  // shaped button lists: normal, hover, selected, glow by quarters
    {200542, 8, 8},
    {200543, 8, 8},
    {200544, 8, 8},
    {200547, 8, 8},
    {200552, 4, 4},  // panel frame
    {200554, 4, 4},  // panel frame, second kind
    {720000, 4, 4},  // product tiles by layout kind
    {720001, 4, 4},
    {720002, 4, 4},
    {720003, 4, 4},
    {720010, 4, 4},  // skill pack picture
};

// Title, full name and description of each product family.
constexpr DataText TEXTS[] = {
    {85000, u"Chapter Key"},
    {85001, u"Chapter Key"},
    {85002, u"Unlocks a chapter of the isles for this account."},
    {85003, u"Bonus Pack"},
    {85004, u"Bonus Pack"},
    {85005, u"Adds the bonus items and heroes of the chapters."},
    {85006, u"Character Slot"},
    {85007, u"Extra Character Slot"},
    {85008, u"Room for one more character on this account."},
    {85009, u"Account Upgrade"},
    {85010, u"Account Upgrade"},
    {85011, u"An upgrade for every character of this account."},
    {85012, u"Skill Pack"},
    {85013, u"Skill Unlock Pack"},
    {85014, u"Unlocks a set of skills for every character."},
    {85015, u"Feature Unlock"},
    {85016, u"Feature Unlock"},
    {85017, u"Unlocks a feature of the game for this account."},
    {85018, u"Storage Pane"},
    {85019, u"Extra Storage Pane"},
    {85020, u"One more pane of storage shared by your characters."},
    {85021, u"Costume Piece"},
    {85022, u"Costume Piece"},
    {85023, u"A piece of a costume your characters can wear."},
};

// Quarters in image-list order: top left, top right, bottom left, bottom right.
constexpr uint32_t BUTTON_QUARTERS[4] = {0xFF3A2E1C, 0xFF6A5430, 0xFF8C6A2A, 0xC0FFE08A};

void Draw(uint32_t fileId, DataImage *image) {
    if (fileId >= 200541 && fileId <= 200547) {
        for (uint32_t q = 0; q < 4; ++q)
            DataImageFillRect(image, (q & 1) * 4, (q >> 1) * 4, 4, 4, BUTTON_QUARTERS[q]);
        return;
    }
    switch (fileId) {
    case 200552:
        DataImageFillRect(image, 0, 0, 4, 4, 0xE0141820);
        return;
    case 200554:
        DataImageFillRect(image, 0, 0, 4, 4, 0xE0201814);
        return;
    default:
        DataImageFillRect(image, 0, 0, 4, 4, 0xFF000000 | (fileId * 0x2F1B3D & 0xFFFFFF));
        return;
    }
}

}  // namespace

const DataArt *DataShellStoreCartArtList(uint32_t *count) {
    *count = uint32_t(sizeof(ART) / sizeof(ART[0]));
    return ART;
}

const DataText *DataShellStoreCartTexts(uint32_t *count) {
    *count = uint32_t(sizeof(TEXTS) / sizeof(TEXTS[0]));
    return TEXTS;
}

bool DataShellStoreCartArtImage(uint32_t fileId, DataImage *image) {
    return DataShellDrawListed(ART, uint32_t(sizeof(ART) / sizeof(ART[0])), fileId, image, Draw);
}

// Data of the effects display: the mission-state, counter and morale icons'
// art (plain colours, so tests can compute their pixels) and the English
// texts of their tooltips.
#include <iterator>

#include "ksdata/dataart.h"
#include "ksdata/datashell.h"

namespace {

// The sizes here and the rectangles in Draw have to be changed together, since Draw uses fixed
// numbers and does not read the size from the image.
constexpr DataArt ART[] = {
    {DATA_SHELL_EFFECTS_ART_MISSION, 128, 64},  // two 56 x 56 images: open, closed
    {DATA_SHELL_EFFECTS_ART_COUNTER, 64, 64},
    {DATA_SHELL_EFFECTS_ART_BOOST, 64, 64},
    {DATA_SHELL_EFFECTS_ART_PENALTY, 64, 64},
};

// The counter and morale texts come in pairs: one names a character through %str1%, the next
// speaks to the player and needs no name. Reword both halves of a pair together.
constexpr DataText TEXTS[] = {
    {50498, u"%str1% has counted %num1%."},
    {50499, u"Your count: %num1%."},
    {50500, u"%str1% is in high spirits."},
    {50501, u"You are in high spirits."},
    {50502, u"%str1% is disheartened."},
    {50503, u"You are disheartened."},
    {64875, u"The mission is complete."},
    {64876, u"The mission is not complete yet; medals can be earned."},
    {64877, u"The mission is not complete yet."},
    {64878, u"This mission cannot be completed."},
    {64879, u"All done: %num1%."},
    {64880, u"Done so far: %num1%."},
};

void Draw(uint32_t fileId, DataImage *image) {
    switch (fileId) {
    case DATA_SHELL_EFFECTS_ART_MISSION:
        // The two mission images lie side by side, open from 0 to 56 and closed from 56 to 112.
        // The last 16 columns and the bottom 8 rows of the 128 x 64 sheet are not painted here.
        DataImageFillRect(image, 0, 0, 56, 56, DATA_SHELL_EFFECTS_MISSION_OPEN_COLOUR);
        DataImageFillRect(image, 56, 0, 56, 56, DATA_SHELL_EFFECTS_MISSION_CLOSED_COLOUR);
        break;
    case DATA_SHELL_EFFECTS_ART_COUNTER:
        DataImageFillRect(image, 0, 0, 64, 64, DATA_SHELL_EFFECTS_COUNTER_COLOUR);
        break;
    case DATA_SHELL_EFFECTS_ART_BOOST:
        DataImageFillRect(image, 0, 0, 64, 64, DATA_SHELL_EFFECTS_BOOST_COLOUR);
        break;
    case DATA_SHELL_EFFECTS_ART_PENALTY:
        DataImageFillRect(image, 0, 0, 64, 64, DATA_SHELL_EFFECTS_PENALTY_COLOUR);
        break;
    // An id without a case leaves the image as it came in, so a new entry in ART also needs a case
    // above.
    default:
        break;
    }
}

}  // namespace

const DataArt *DataShellGameEffectsArtList(uint32_t *count) {
    *count = uint32_t(std::size(ART));
    return ART;
}

bool DataShellGameEffectsArtImage(uint32_t fileId, DataImage *image) {
    // The same table that the list function hands out goes in together with Draw, so the listed
    // art and the drawn art cannot drift apart.
    return DataShellDrawListed(ART, uint32_t(std::size(ART)), fileId, image, Draw);
}

const DataText *DataShellGameEffectsTexts(uint32_t *count) {
    *count = uint32_t(std::size(TEXTS));
    return TEXTS;
}

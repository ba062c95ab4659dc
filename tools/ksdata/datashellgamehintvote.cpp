// Data of the hint frame, the mission selection and the vote: a picture a
// hint may carry and the picture of a mission without one of its own, each
// of one colour so the pixel tests know what they show, and the dialogs'
// English texts.
#include <algorithm>
#include <iterator>

#include "ksdata/dataart.h"
#include "ksdata/datashell.h"

namespace {

constexpr DataArt ART[] = {
    {DATA_SHELL_HINT_PICTURE_FILE, 16, 16},
    {DATA_SHELL_MISSION_DEFAULT_PICTURE_FILE, 16, 16},
};

constexpr DataText TEXTS[] = {
    {836, u"Select Mission"},
    {837, u"Opponents:"},
    {838, u"Random"},
    {839, u"Face opponents chosen at random."},
    {840, u"Play one of the missions on offer, chosen at random."},
    {841, u"Random Mission"},
    {2243, u"Hold the attack key or double-click a foe to attack it."},
    {31436, u"Accept"},
    {77606, u"Report"},
    {77607, u"Report %str1% for:"},
    {77608, u"Offensive language"},
    {77609, u"The player uses offensive or abusive language."},
    {77610, u"Spamming"},
    {77611, u"The player floods the chat with repeated messages."},
    {77612, u"This reason applies only inside a mission."},
    {77613, u"Unfair play"},
    {77614, u"The player exploits the game or plays unfairly."},
    {77615, u"Not taking part"},
    {77616, u"The player takes rewards without taking part."},
    {77617, u"Offensive name"},
    {77618, u"The player's name is offensive."},
    {83740, u"Automated play"},
    {83741, u"The player appears to use a program to play."},
};

void Draw(uint32_t fileId, DataImage *image) {
    const uint32_t colour = fileId == DATA_SHELL_HINT_PICTURE_FILE ? DATA_SHELL_HINT_PICTURE_COLOUR
                                                                   : DATA_SHELL_MISSION_DEFAULT_PICTURE_COLOUR;
    DataImageFillRect(image, 0, 0, 16, 16, colour);
}

}  // namespace

const DataArt *DataShellGameHintVoteArtList(uint32_t *count) {
    *count = uint32_t(std::size(ART));
    return ART;
}

bool DataShellGameHintVoteArtImage(uint32_t fileId, DataImage *image) {
    return DataShellDrawListed(ART, uint32_t(std::size(ART)), fileId, image, Draw);
}

const DataText *DataShellGameHintVoteTexts(uint32_t *count) {
    static_assert(std::is_sorted(std::begin(TEXTS), std::end(TEXTS),
                                 [](const DataText &a, const DataText &b) { return a.id < b.id; }));
    *count = uint32_t(std::size(TEXTS));
    return TEXTS;
}

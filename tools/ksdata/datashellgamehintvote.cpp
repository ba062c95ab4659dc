// Art of the hint frame and the mission selection: a picture a hint may
// carry and the picture of a mission without one of its own, each of one
// colour so the pixel tests know what they show.
#include <iterator>

#include "ksdata/dataart.h"
#include "ksdata/datashell.h"

namespace {

constexpr DataArt ART[] = {
    {DATA_SHELL_HINT_PICTURE_FILE, 16, 16},
    {DATA_SHELL_MISSION_DEFAULT_PICTURE_FILE, 16, 16},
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

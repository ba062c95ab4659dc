// The card pictures and texts of the character-creation pages: a picture per
// chapter, per profession and per sex (the sex page's fallback when nothing
// can be rendered into textures), each one plain colour inside a darker rim
// so that pixel tests find it wherever the card's middle shows.
#include <algorithm>
#include <iterator>

#include "ksdata/dataart.h"
#include "ksdata/datashell.h"

namespace {

struct CreateCard {
    uint32_t fileId;
    uint32_t width, height;
    uint32_t colour;
};

constexpr uint32_t RIM = 0xFF101010;

constexpr CreateCard CARDS[] = {
    {164429, 128, 128, 0xFFB04030},  // chapter 1
    {164431, 128, 128, 0xFF30A050},  // chapter 2
    {164441, 128, 128, 0xFF707020},  // profession 7
    {164443, 128, 128, 0xFF602080},  // profession 6
    {164445, 128, 128, 0xFF208070},  // profession 5
    {164447, 128, 128, 0xFF904060},  // profession 3
    {164449, 128, 128, 0xFF405090},  // profession 4
    {164451, 128, 128, 0xFF509040},  // profession 2
    {164453, 128, 128, 0xFF906020},  // profession 8
    {164455, 128, 128, 0xFFA03030},  // profession 1
    {164465, 64, 128, 0xFFC06080},   // sex 1
    {164467, 64, 128, 0xFF4080C0},   // sex 0
    {205456, 128, 128, 0xFF3050C0},  // chapter 3
    {205462, 128, 128, 0xFF20A0A0},  // profession 10
    {205464, 128, 128, 0xFFA0A020},  // profession 9
};

constexpr DataText TEXTS[] = {
    {420, u"Female"},
    {421, u"Male"},
    {425, u"%str1% leads from the front."},
    {426, u"%str1% draws on the old arts."},
    {427, u"%str1% walks between the worlds."},
    {428, u"%str1% strikes from afar."},
    {429, u"%str1% keeps the party standing."},
    {430, u"%str1% commands the dead."},
    {431, u"%str1% bends the mind."},
    {432, u"%str1% calls the elements."},
    {31546, u"%str1% moves in the shadows."},
    {31547, u"%str1% sings to the spirits."},
    {92001, u"Vanguard"},
    {92002, u"Ranger"},
    {92003, u"Healer"},
    {92004, u"Binder"},
    {92005, u"Seer"},
    {92006, u"Caller"},
    {92007, u"Warden"},
    {92008, u"Wayfarer"},
    {92009, u"Shade"},
    {92010, u"Chanter"},
    {98921, u"First Chapter"},
    {98922, u"Second Chapter"},
    {98923, u"Third Chapter"},
};

}  // namespace

const DataArt *DataShellCreateCardArtList(uint32_t *count) {
    static const std::vector<DataArt> s_list = [] {
        std::vector<DataArt> list;
        for (const CreateCard &c : CARDS)
            list.push_back({c.fileId, c.width, c.height});
        return list;
    }();
    *count = uint32_t(s_list.size());
    return s_list.data();
}

bool DataShellCreateCardArtImage(uint32_t fileId, DataImage *image) {
    for (const CreateCard &c : CARDS) {
        if (c.fileId != fileId)
            continue;
        *image = DataImageCreate(c.width, c.height, c.colour);
        DataImageFrame(image, 0, 0, int32_t(c.width), int32_t(c.height), 4, RIM);
        return true;
    }
    return false;
}

uint32_t DataShellCreateCardArtColour(uint32_t fileId) {
    for (const CreateCard &c : CARDS)
        if (c.fileId == fileId)
            return c.colour;
    return 0;
}

const DataText *DataShellCreateCardTexts(uint32_t *count) {
    *count = uint32_t(std::size(TEXTS));
    return TEXTS;
}

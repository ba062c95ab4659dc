// Data of the inventory window: the bag bar's form "Inventory-Bags" (five
// bag buttons of 39 x 48 in a row, 41 apart, and the trash can) and the
// inventory slots' backgrounds (20 pictures, one colour each by
// DataShellInvSlotColour, kept small: the slots scale them).
#include <iterator>

#include "ksdata/dataart.h"
#include "ksdata/datashell.h"

namespace {

constexpr auto Control = DataFormControlMake;
constexpr int32_t CELL_W = 13, CELL_H = 16, PER_ROW = 4;

constexpr DataArt ART[] = {
    {DATA_SHELL_INV_SLOT_ART, 64, 128},
};

void Draw(uint32_t fileId, DataImage *image) {
    for (uint32_t index = 0; index < DATA_SHELL_INV_SLOT_PICTURES; ++index)
        DataImageFillRect(image, int32_t(index % PER_ROW) * CELL_W, int32_t(index / PER_ROW) * CELL_H, CELL_W, CELL_H,
                          DataShellInvSlotColour(fileId, index));
}

DataForm BagsForm() {
    DataForm form{u"Inventory-Bags", u"250,52", {}};
    auto &c = form.controls;
    c.push_back(Control(u"Slot1", 4, 2, 39, 48, u"LT"));
    c.push_back(Control(u"Slot2", 45, 2, 39, 48, u"LT"));
    c.push_back(Control(u"Slot3", 86, 2, 39, 48, u"LT"));
    c.push_back(Control(u"Slot4", 127, 2, 39, 48, u"LT"));
    c.push_back(Control(u"Slot5", 168, 2, 39, 48, u"LT"));
    c.push_back(Control(u"Trash", 214, 10, 32, 32, u"RT"));
    return form;
}

}  // namespace

uint32_t DataShellInvSlotColour(uint32_t fileId, uint32_t index) {
    (void)fileId;
    return 0xFF104000u | ((index * 12u) & 0xFFu);
}

const DataArt *DataShellGameInvArtList(uint32_t *count) {
    *count = uint32_t(std::size(ART));
    return ART;
}

bool DataShellGameInvArtImage(uint32_t fileId, DataImage *image) {
    return DataShellDrawListed(ART, uint32_t(std::size(ART)), fileId, image, Draw);
}

void DataShellGameInvForms(std::vector<DataForm> *forms) {
    forms->push_back(BagsForm());
}

// Data of the inventory window: the bag bar's form "Inventory-Bags" (five
// bag buttons of 39 x 48 in a row, 41 apart, and the trash can) and the
// inventory slots' backgrounds (20 pictures, one colour each by
// DataShellInvSlotColour, kept small: the slots scale them); the bag view's
// background and the cursors of tool targeting.
#include <iterator>

#include "ksdata/dataart.h"
#include "ksdata/datashell.h"

namespace {

constexpr auto Control = DataFormControlMake;
// The bag view's nine-slice background (32 x 32) and the targeting cursors
// of its use table (32 x 32 each): A a hammer for upgrades and other tools,
// B a drop of dye (tinted by the dye's colour), C a magnifier for identifying.
constexpr uint32_t DATA_SHELL_INV_BAG_ART = 402111;
constexpr uint32_t DATA_SHELL_INV_OVERLAY_A = 402112;
constexpr uint32_t DATA_SHELL_INV_OVERLAY_B = 402113;
constexpr uint32_t DATA_SHELL_INV_OVERLAY_C = 402114;
constexpr int32_t CELL_W = 13, CELL_H = 16, PER_ROW = 4;

constexpr DataArt ART[] = {
    {DATA_SHELL_INV_SLOT_ART, 64, 128},      {DATA_SHELL_INV_BAG_ART, 32, 32},
    {DATA_SHELL_INV_OVERLAY_A, 32, 32},      {DATA_SHELL_INV_OVERLAY_B, 32, 32},
    {DATA_SHELL_INV_OVERLAY_C, 32, 32},
};

// A dark leather ground with a stitched border, drawn as nine slices.
void DrawBag(DataImage *image) {
    DataImageFillRect(image, 0, 0, 32, 32, 0xE0281C12u);
    DataImageFrame(image, 0, 0, 32, 32, 2, 0xFF5A4028u);
    DataImageFrame(image, 4, 4, 24, 24, 1, 0x80A08050u);
}

// A hammer: a grey head on a wooden handle, slanted.
void DrawHammer(DataImage *image) {
    DataImageLine(image, 8, 28, 20, 12, 4, 0xFF8A5A2Au);
    DataImageLine(image, 12, 4, 28, 18, 8, 0xFFB0B0B8u);
}

// A drop, light so that the dye's tint shows its colour.
void DrawDrop(DataImage *image) {
    DataImageDisc(image, 16, 20, 9, 0xFFF0F0F0u);
    DataImageTriangle(image, 16, 2, 8.5f, 16, 23.5f, 16, 0xFFF0F0F0u);
    DataImageDisc(image, 13, 19, 3, 0xFFFFFFFFu);
}

// A magnifier: a ring with a pale glass and a handle.
void DrawMagnifier(DataImage *image) {
    DataImageLine(image, 18, 18, 29, 29, 4, 0xFF6A4A2Au);
    DataImageDisc(image, 12, 12, 10, 0xFFC8A040u);
    DataImageDisc(image, 12, 12, 7, 0xC0D8F0FFu);
}

void Draw(uint32_t fileId, DataImage *image) {
    switch (fileId) {
    case DATA_SHELL_INV_BAG_ART:
        return DrawBag(image);
    case DATA_SHELL_INV_OVERLAY_A:
        return DrawHammer(image);
    case DATA_SHELL_INV_OVERLAY_B:
        return DrawDrop(image);
    case DATA_SHELL_INV_OVERLAY_C:
        return DrawMagnifier(image);
    default:
        break;
    }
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

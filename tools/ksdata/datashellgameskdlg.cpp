// Forms and English texts of the skill capture, place and tome dialogs. The
// place dialog's two forms differ only in the line about equipping later,
// which an unowned skill does not show.
#include <algorithm>
#include <iterator>

#include "ksdata/datashell.h"

namespace {

// Builds the skill place dialog in two variants and holds the texts of the skill dialogs.
// PlaceForm lays out both variants from the same constants, so a change of size or spacing reaches
// the two alike. The rows run downwards from title to buttons, with a band of eight skill slots
// between.
constexpr auto Control = DataFormControlMake;
// WIDTH and HEIGHT are repeated as the literal "372,332" in PlaceForm; change them together.
constexpr int WIDTH = 372;
constexpr int HEIGHT = 332;
constexpr int LINE = 24;
constexpr int SLOT = 40;
// Slot pitch: 40 for the slot plus a gap of 6.
constexpr int SLOT_STEP = 46;
constexpr int SLOTS = 8;
constexpr int SLOT_TOP = 224;  // room above for the marker
constexpr int BUTTON = 100;
constexpr int GAP = 4;

constexpr DataText TEXTS[] = {
    {860, u"Capture Skill"},
    {861, u"You have defeated:"},
    {863, u"Capture"},
    {864, u"Cancel"},
    {865, u"Choose one of their skills to capture."},
    {866, u"You already own every skill they offer."},
    {867, u"They offer no skill to capture."},
    {868, u"%str1% / %str2% Skills"},
    {869, u"%str1% Skills"},
    {870, u"New Skill"},
    {871, u"You have learned a new skill. Choose a slot of your skill bar for it."},
    {872, u"A skill already in that slot goes back to your skills window."},
    {873, u"You can equip it later from your skills window."},
    {874, u"Equip"},
    {875, u"Later"},
    {56175, u"Use"},
    {56176, u"You may use this skill here. Choose a slot of your skill bar for it."},
    {56177, u"A skill already in that slot is set aside while you use this one."},
    {58763, u"Learn"},
    {58764, u"Choose the skill the tome teaches you."},
    {58898, u"Elite %str1% Skills"},
    {58899, u"%str1% Skills"},
};

DataForm PlaceForm(const char16_t *name, bool later) {
    DataForm form{name, u"372,332", {}};
    form.controls.push_back(Control(u"TxtTitle", 0, 0, WIDTH, LINE, u"LRT"));
    form.controls.push_back(Control(u"TxtLearned", 0, 28, WIDTH, 40, u"LRT"));
    form.controls.push_back(Control(u"SkillInfo", 0, 72, WIDTH, 96, u"LRT"));
    form.controls.push_back(Control(u"TxtNoRoom", 0, 172, WIDTH, LINE, u"LRT"));
    // Reaches 4 beyond the slots above and below: 220 to 268 around slots at 224 to 264.
    form.controls.push_back(Control(u"IconBorder", 0, SLOT_TOP - 4, WIDTH, SLOT + 8, u"LT"));
    for (int i = 0; i < SLOTS; ++i) {
        // Builds SkillIcon1 to SkillIcon8. Adding i to one character works only up to nine slots.
        const std::u16string slot = u"SkillIcon" + std::u16string(1, char16_t(u'1' + i));
        form.controls.push_back(Control(slot.c_str(), 4 + i * SLOT_STEP, SLOT_TOP, SLOT, SLOT, u"LT"));
    }
    // Runs from 274 to 298, clear of the buttons at 308. Leaving it out moves no other control.
    if (later)
        form.controls.push_back(Control(u"TxtLater", 0, SLOT_TOP + SLOT + 10, WIDTH, LINE, u"LRT"));
    // Equip spans x 168 to 268 and Cancel 272 to 372, flush with the right edge.
    form.controls.push_back(Control(u"BtnEquip", WIDTH - 2 * BUTTON - GAP, HEIGHT - LINE, BUTTON, LINE, u"RB"));
    form.controls.push_back(Control(u"BtnCancel", WIDTH - BUTTON, HEIGHT - LINE, BUTTON, LINE, u"RB"));
    return form;
}

}  // namespace

void DataShellGameSkDlgForms(std::vector<DataForm> *forms) {
    // Exactly met now: 4 + 8 * 46 = 372. One more slot or a wider step stops the build until WIDTH
    // grows.
    static_assert(4 + SLOTS * SLOT_STEP <= WIDTH);
    forms->push_back(PlaceForm(u"GmSkillPlace", true));
    forms->push_back(PlaceForm(u"GmSkillPlace-NotOwned", false));
}

const DataText *DataShellGameSkDlgTexts(uint32_t *count) {
    static_assert(std::is_sorted(std::begin(TEXTS), std::end(TEXTS),
                                 [](const DataText &a, const DataText &b) { return a.id < b.id; }));
    *count = uint32_t(std::size(TEXTS));
    return TEXTS;
}

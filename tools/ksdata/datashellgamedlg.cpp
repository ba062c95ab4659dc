// The game screen's floating-dialog and pop-up forms: "GmView-Dialog" gives
// each dialog its first place by frame name (a saved placement then wins);
// the trade, vendor and party forms place the windows that work side by
// side; "GmView-Popup" places the pop-ups over the world.
#include "ksdata/datashell.h"

namespace {

constexpr auto Control = DataFormControlMake;

struct DialogPlace {
    const char16_t *name;
    int x, y, w, h;
};

// Commanders and pet commanders sit in a column at the left; the rest
// open in the middle of the screen at their usual sizes.
constexpr DialogPlace DIALOG_PLACES[] = {
    {u"AgentCommander0", 8, 100, 180, 64},     {u"AgentCommander1", 8, 168, 180, 64},
    {u"AgentCommander2", 8, 236, 180, 64},     {u"AgentCommander3", 8, 304, 180, 64},
    {u"AgentCommander4", 8, 372, 180, 64},     {u"AgentCommander5", 8, 440, 180, 64},
    {u"AgentCommander6", 8, 508, 180, 64},     {u"Announcement", 312, 160, 400, 300},
    {u"Attributes", 262, 134, 500, 500},       {u"AutoTourn", 262, 134, 500, 500},
    {u"DeckBuilder", 162, 84, 700, 600},       {u"Dye", 362, 234, 300, 300},
    {u"FeatBoard", 262, 134, 500, 500},        {u"Friends", 712, 134, 300, 400},
    {u"Guild", 212, 134, 600, 500},            {u"HairStyle", 362, 184, 300, 400},
    {u"HelpGuide", 262, 134, 500, 500},        {u"Inventory", 712, 234, 300, 400},
    {u"InvAccount", 362, 184, 300, 400},       {u"InvAggregate", 262, 134, 500, 500},
    {u"InvAuxiliary", 712, 134, 300, 96},      {u"InvEquipSet", 412, 234, 200, 300},
    {u"InvUpgrade", 362, 234, 300, 300},       {u"MapWindow", 112, 84, 800, 600},
    {u"MercenaryRoster", 262, 134, 500, 500},  {u"NPCInteract", 312, 184, 400, 400},
    {u"ObserveSelect", 262, 134, 500, 500},    {u"PartyBattle", 262, 134, 500, 500},
    {u"PartyMinions", 712, 134, 300, 300},     {u"PartySearch", 262, 134, 500, 500},
    {u"PetCommanderPlayer", 192, 100, 180, 64}, {u"PetCommanderHero0", 192, 168, 180, 64},
    {u"PetCommanderHero1", 192, 236, 180, 64}, {u"PetCommanderHero2", 192, 304, 180, 64},
    {u"PetCommanderHero3", 192, 372, 180, 64}, {u"PetCommanderHero4", 192, 440, 180, 64},
    {u"PetCommanderHero5", 192, 508, 180, 64}, {u"PetCommanderHero6", 192, 576, 180, 64},
    {u"PvpItemCreate", 262, 134, 500, 500},    {u"Quest", 262, 134, 500, 500},
    {u"Salvage", 362, 234, 300, 300},          {u"ScoreChart", 262, 134, 500, 500},
    {u"SelectMission", 262, 134, 500, 500},    {u"DlgSkillCapture", 312, 234, 400, 300},
    {u"DlgSkillPlace", 312, 234, 400, 300},    {u"SkillTome", 262, 134, 500, 500},
    {u"TempltCodeEquip", 362, 284, 300, 200},  {u"TempltCodeSkill", 362, 284, 300, 200},
    {u"TempltLoadEquip", 312, 184, 400, 400},  {u"TempltLoadSkill", 312, 184, 400, 400},
    {u"TempltManage", 262, 134, 500, 500},     {u"TempltSaveEquip", 362, 284, 300, 200},
    {u"TempltSaveSkill", 362, 284, 300, 200},  {u"DlgTrade", 262, 184, 440, 400},
    {u"Vendor", 232, 84, 480, 560},           {u"Vote", 362, 284, 300, 200},
};

DataForm DialogForm() {
    DataForm form{u"GmView-Dialog", u"1024,768", {}};
    for (const DialogPlace &place : DIALOG_PLACES)
        form.controls.push_back(Control(place.name, place.x, place.y, place.w, place.h, u""));
    return form;
}

}  // namespace

void DataShellGameDlgForms(std::vector<DataForm> *forms) {
    forms->push_back(DialogForm());
    // Trading: the trade window beside the inventory it takes items from.
    forms->push_back({u"GmView-Trade",
                      u"1024,768",
                      {
                          Control(u"DlgTrade", 262, 184, 440, 400, u""),
                          Control(u"Inventory", 712, 184, 300, 400, u"R"),
                      }});
    // Asked to trade: the prompt alone in the middle.
    forms->push_back({u"GmView-Trade-Prompt", u"1024,768", {Control(u"DlgTrade", 362, 284, 300, 200, u"")}});
    // The service window holds its largest page (460 by 480) under its tabs.
    forms->push_back({u"GmView-Vendor",
                      u"1024,768",
                      {
                          Control(u"Vendor", 232, 84, 480, 560, u""),
                          Control(u"Inventory", 712, 184, 300, 400, u"R"),
                      }});
    // Merchants with many goods get most of the screen.
    forms->push_back({u"GmView-Vendor-Big",
                      u"1024,768",
                      {
                          Control(u"Vendor", 112, 84, 580, 600, u""),
                          Control(u"Inventory", 712, 184, 300, 400, u"R"),
                      }});
    forms->push_back({u"GmView-Party", u"1024,768", {Control(u"Party", 712, 134, 300, 300, u"RT")}});
    // Pop-ups over the world: the error line above the skill bar, the unlock
    // notices under the top bar, the redirect dialog in the middle.
    forms->push_back({u"GmView-Popup",
                      u"1024,768",
                      {
                          Control(u"TxtError", 212, 560, 600, 24, u"B"),
                          Control(u"UnlockBlurb", 312, 190, 400, 80, u"T"),
                          Control(u"DlgRedirect", 362, 284, 300, 200, u""),
                      }});
}

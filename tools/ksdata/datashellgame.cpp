// The game screen's forms: "GmView" places the HUD windows on the game view;
// the full-screen and windowed forms the view binds on every size keep the
// same places, the full-screen one leaving the root's window buttons in the
// top right corner free.
#include "ksdata/datashell.h"

namespace {

// Builds the layout data of the game screen. One helper lays out every HUD control for a given top
// offset, and the entry point calls it three times under different form names, so those forms
// differ in nothing but their name and the right-hand column. The entry point then passes the same
// vector to the builders of the other windows, which makes it the one call that gathers the game
// forms.
constexpr auto Control = DataFormControlMake;

// The HUD; `top` is where the windows along the right edge start.
DataForm GameForm(const char16_t *name, int top) {
    // Only Compass, MissionStatus and District follow `top`, with 8 units between them: a `top` of
    // 8 puts them at 8-160, 168-288 and 296-320. Hint lies below them in the same columns and
    // starts at 400, so a `top` above 88 would push District, which ends at top + 312, into it.
    return {name,
            u"1024,768",
            {
                Control(u"Chat", 8, 520, 400, 200, u"LB"),
                Control(u"Compass", 864, top, 152, 152, u"RT"),
                Control(u"MissionStatus", 864, top + 160, 152, 120, u"RT"),
                Control(u"District", 864, top + 288, 152, 24, u"RT"),
                Control(u"Hint", 716, 400, 300, 120, u"R"),
                Control(u"SkillBar", 312, 708, 400, 52, u"B"),
                Control(u"StatEnergy", 312, 694, 400, 12, u"B"),
                Control(u"StatHealth", 312, 680, 400, 12, u"B"),
                Control(u"Effects", 312, 650, 400, 24, u"B"),
                Control(u"SkillUpkeep", 312, 622, 400, 24, u"B"),
                Control(u"SkillWarmup", 412, 596, 200, 20, u"B"),
                Control(u"WeaponBar", 720, 708, 120, 52, u"B"),
                Control(u"Bundle", 848, 708, 52, 52, u"RB"),
                Control(u"StartMenuBar", 8, 736, 240, 24, u"LB"),
                Control(u"StClock", 940, 740, 76, 20, u"RB"),
                Control(u"DnStat", 1000, 716, 16, 16, u"RB"),
                Control(u"Target", 412, 8, 200, 40, u"T"),
                Control(u"BtnTrade", 412, 52, 96, 24, u"T"),
                Control(u"Blurb", 312, 120, 400, 60, u"T"),
                Control(u"MissionProgress", 8, 8, 240, 60, u"LT"),
                Control(u"LevelProgress", 8, 72, 240, 20, u"LT"),
                Control(u"DamageMonitor", 8, 200, 200, 160, u"LT"),
                Control(u"SkillMonitor", 8, 364, 200, 140, u"L"),
                Control(u"NotifyText", 312, 300, 400, 40, u""),
                Control(u"NpcDialogue1", 262, 200, 500, 90, u""),
                Control(u"NpcDialogue2", 262, 300, 500, 90, u""),
                Control(u"ObserveAuto", 8, 8, 240, 24, u"LT"),
                Control(u"ObservedPartiesHud", 8, 40, 240, 400, u"LT"),
                Control(u"Perf", 620, 56, 240, 20, u"T"),
            }};
}

}  // namespace

// These two are declared in this file, so a changed parameter list must be repeated here;
// otherwise the calls below still compile and fail only at link time.
void DataShellGameDlgForms(std::vector<DataForm> *forms);
void DataShellGameChatForms(std::vector<DataForm> *forms);

// Appends to the caller's vector without clearing it; `forms` must not be null.
void DataShellGameForms(std::vector<DataForm> *forms) {
    forms->push_back(GameForm(u"GmView", 8));
    forms->push_back(GameForm(u"GmView-Windowed", 8));
    // Starting at 32 moves the right-hand column down by 24: Compass covers 32-184 and District
    // ends at 344, still clear of Hint.
    forms->push_back(GameForm(u"GmView-FullScreen", 32));
    DataShellGameDlgForms(forms);
    DataShellGameChatForms(forms);
    DataShellGameItemUtilForms(forms);
    DataShellGameSkCardForms(forms);
    DataShellGameSkDlgForms(forms);
    DataShellGameDyestyForms(forms);
    DataShellGameRosterForms(forms);
    DataShellGameFriendNpcForms(forms);
    DataShellGameGoldForms(forms);
    DataShellGameCraftForms(forms);
    DataShellGameVendorForms(forms);
    DataShellGameMerchantForms(forms);
    DataShellGameTraderForms(forms);
    DataShellGamePtCmdForms(forms);
    DataShellGamePtRowsForms(forms);
    DataShellGameInvForms(forms);
    DataShellGameInvPanelsForms(forms);
    DataShellGameQuestForms(forms);
    DataShellGameWorldMapForms(forms);
    DataShellGameUnlocksForms(forms);
    DataShellGameAttrForms(forms);
    DataShellGameGuildForms(forms);
    DataShellGameGuild2Forms(forms);
    DataShellGameObserveForms(forms);
    DataShellGameScoreForms(forms);
}

// The UI shell's data as the build packs it into the client's archive: the
// user-interface form file, the art files, the glyph files of every font
// height and the English string files of the texts the shell shows.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "ksdata/dataart.h"
#include "ksdata/dataform.h"
#include "ksdata/datapack.h"

inline constexpr uint32_t DATA_FORM_FILE_ID = 96337;

struct DataText {
    uint32_t id;
    const char16_t *text;
};
struct DataArt {
    uint32_t fileId;
    uint32_t width, height;
};

void DataShellForms(std::vector<DataForm> *forms);
// The game screen's forms (added to the shell's).
void DataShellGameForms(std::vector<DataForm> *forms);
// Every text, in id order.
const DataText *DataShellTexts(uint32_t *count);
// Every art file with its size, in id order.
const DataArt *DataShellArtList(uint32_t *count);
// The picture of an art file of the list, as texels (pixel tests compare
// against them) and as the texture file.
bool DataShellArtImage(uint32_t fileId, DataImage *image);
bool DataShellDrawArt(uint32_t fileId, std::vector<uint8_t> *bytes);
// The card row's art (selector, carousel border and glow, portrait
// backdrops), drawn through DataShellArtImage as well; the backdrop of a row
// is one plain colour inside a darker rim.
const DataArt *DataShellCardArtList(uint32_t *count);
bool DataShellCardArtImage(uint32_t fileId, DataImage *image);
uint32_t DataShellCardBackdropColour(uint32_t row);
// The English string files holding at least one text.
void DataShellStringFiles(std::vector<DataFile> *files);
// The guild tabard control's plain cape and overlay textures, and the one
// colour of the plain cape.
void DataShellTabardFiles(std::vector<DataFile> *files);
uint32_t DataShellTabardCapeTexel();
// The glyph files of every font height of the font table, read from fontDir
// (fonts<height>_<first code>.fnt); false with the missing file named.
bool DataShellFonts(const std::string &fontDir, std::vector<DataFile> *files, std::string *error);

// The account screens' part (login page, its dialogs, the message of the
// day): forms (added to the shell's), English texts, art and the licence
// texts of every territory and language.
void DataShellAcctForms(std::vector<DataForm> *forms);
const DataText *DataShellAcctTexts(uint32_t *count);
const DataArt *DataShellAcctArtList(uint32_t *count);
bool DataShellAcctArtImage(uint32_t fileId, DataImage *image);

// The game's controls: the bars' fill images, borders, flashes and rate
// arrows; the group header's form.
const DataArt *DataShellBarArtList(uint32_t *count);
bool DataShellBarArtImage(uint32_t fileId, DataImage *image);
void DataShellGameCtlForms(std::vector<DataForm> *forms);

// The character-select info panel and its delete and rename dialogs: forms
// (added to the shell's) and English texts.
void DataShellCharForms(std::vector<DataForm> *forms);
const DataText *DataShellCharTexts(uint32_t *count);
void DataShellAcctEulaFiles(std::vector<DataFile> *files);

// The character-creation appearance pickers and doll: forms (added to the
// shell's) and English texts.
void DataShellCreateAppearanceForms(std::vector<DataForm> *forms);
const DataText *DataShellCreateAppearanceTexts(uint32_t *count);

// The character-select page's form (added to the shell's) and English texts.
void DataShellSelectForms(std::vector<DataForm> *forms);
const DataText *DataShellSelectTexts(uint32_t *count);

// The body state of character creation (body-scale and item-colour pages):
// forms (added to the shell's), English texts and art; the art's plain
// colours, for the pixel tests.
inline constexpr uint32_t DATA_SHELL_BODY_THUMB_COLOUR = 0xFFD8B060;
inline constexpr uint32_t DATA_SHELL_BODY_STRIP_COLOUR = 0xFF5A3C8C;
inline constexpr uint32_t DATA_SHELL_BODY_MARKER_COLOUR = 0xFF3C8C6E;
void DataShellCreateBodyForms(std::vector<DataForm> *forms);
const DataText *DataShellCreateBodyTexts(uint32_t *count);
const DataArt *DataShellCreateBodyArtList(uint32_t *count);
bool DataShellCreateBodyArtImage(uint32_t fileId, DataImage *image);

// Character creation's frame: its state forms, the camera help's form
// (added to the shell's) and English texts.
void DataShellCreateForms(std::vector<DataForm> *forms);
const DataText *DataShellCreateTexts(uint32_t *count);

// The character-creation pages' card pictures (one plain colour inside a
// darker rim, the colour for tests) and English texts.
const DataArt *DataShellCreateCardArtList(uint32_t *count);
bool DataShellCreateCardArtImage(uint32_t fileId, DataImage *image);
uint32_t DataShellCreateCardArtColour(uint32_t fileId);
const DataText *DataShellCreateCardTexts(uint32_t *count);

// The options window, its general and customisation pages: English texts.
const DataText *DataShellOptWindowTexts(uint32_t *count);
// The sound and key-binding pages and the game masters' dialogs: English
// texts.
const DataText *DataShellOptSoundTexts(uint32_t *count);
// The graphics options page and its advanced panel: English texts.
const DataText *DataShellOptGraphicsTexts(uint32_t *count);

// Account creation and account edit: their forms, English texts, the
// background bands (grey, so the bands' colour turns keep them) and the
// start page's banner.
inline constexpr uint32_t DATA_SHELL_ACCT_BAND_ART = 191398;
inline constexpr uint32_t DATA_SHELL_ACCT_BAND_ART_ALT = 191400;
inline constexpr uint32_t DATA_SHELL_ACCT_BANNER_ART = 192400;
inline constexpr uint32_t DATA_SHELL_ACCT_BAND_COLOR = 0xFF606060;
inline constexpr uint32_t DATA_SHELL_ACCT_BAND_ALT_COLOR = 0xFF484848;
inline constexpr uint32_t DATA_SHELL_ACCT_BANNER_COLOR = 0xFF2050A0;
void DataShellAcct2Forms(std::vector<DataForm> *forms);
const DataText *DataShellAcct2Texts(uint32_t *count);
const DataArt *DataShellAcct2ArtList(uint32_t *count);
bool DataShellAcct2ArtImage(uint32_t fileId, DataImage *image);

// The chat window's tabs and state button and the weapon bar's slot art.
const DataArt *DataShellGameHudArtList(uint32_t *count);
bool DataShellGameHudArtImage(uint32_t fileId, DataImage *image);

// An icon per skill of the built-in skill table (not one plain colour).
const DataArt *DataShellGameSkillIconArtList(uint32_t *count);
bool DataShellGameSkillIconArtImage(uint32_t fileId, DataImage *image);

// The window skins' art for every control the forms use.
const DataArt *DataShellSkinArtList(uint32_t *count);
bool DataShellSkinArtImage(uint32_t fileId, DataImage *image);

// The model system's effect table and the agent view's own models.
void DataModelFiles(std::vector<DataFile> *files);

// The picture of fileId when the list holds it: a clear image of the listed
// size that draw paints. False when the list has no such file.
// An arrow over the whole square image on a clear ground, pointing to its
// right edge (+u) or its top row (-v): the fill colour edged in `edge`, a
// light stripe down the shaft.
void DataShellDrawArrow(DataImage *image, bool up, uint32_t fill, uint32_t edge, uint32_t light);
bool DataShellDrawListed(const DataArt *list, uint32_t count, uint32_t fileId, DataImage *image,
                         void (*draw)(uint32_t fileId, DataImage *image));
// All of it, in file-id order.
bool DataShellBuild(const std::string &fontDir, std::vector<DataFile> *files, std::string *error);

// Item utilities: the item and gold split dialogs' forms (added to the game
// screen's) and English texts, and the colour pick's art (a cell's frames
// and a plain grey swatch, which the pick tints).
void DataShellGameItemUtilForms(std::vector<DataForm> *forms);
const DataText *DataShellGameItemUtilTexts(uint32_t *count);
const DataArt *DataShellGameItemUtilArtList(uint32_t *count);
bool DataShellGameItemUtilArtImage(uint32_t fileId, DataImage *image);

// Item icons and tooltips: the item image's art (plates and frames of four
// cells, the plates plain, the frames a rim of DATA_SHELL_ITEM_FRAME_RIM
// pixels round a clear middle; digits, key labels, markers, the fixed icon
// whose columns left of DATA_SHELL_ITEM_FIXED_ICON_CLEAR are clear, and the
// loading picture) with the colours of its cells, and the English texts of
// the item tooltips.
inline constexpr int32_t DATA_SHELL_ITEM_FRAME_RIM = 3;
inline constexpr int32_t DATA_SHELL_ITEM_FIXED_ICON_CLEAR = 26;
const DataArt *DataShellGameItemArtList(uint32_t *count);
bool DataShellGameItemArtImage(uint32_t fileId, DataImage *image);
uint32_t DataShellGameItemPlateColour(uint32_t cell);
uint32_t DataShellGameItemFrameColour(uint32_t cell);
const DataText *DataShellGameItemTexts(uint32_t *count);

// Skill images: the border atlas, the empty-slot icon and the overlays' art.
const DataArt *DataShellGameSkillArtList(uint32_t *count);
bool DataShellGameSkillArtImage(uint32_t fileId, DataImage *image);

// The doll frame: its backdrop's textures and the rotate cursor.
const DataArt *DataShellGameDollArtList(uint32_t *count);
bool DataShellGameDollArtImage(uint32_t fileId, DataImage *image);

// Skill cards, progress bars, stats and the skill tooltip: the stat icons
// (one plain colour each, by image index), the capture glow, the progress
// flashes, the card's forms and English texts.
inline constexpr uint32_t DATA_SHELL_SKILL_STAT_ICONS = 11;
extern const uint32_t DATA_SHELL_SKILL_STAT_COLOURS[DATA_SHELL_SKILL_STAT_ICONS];
inline constexpr uint32_t DATA_SHELL_SKILL_FLASH_COLOUR = 0xFFFFE080;
const DataArt *DataShellGameSkCardArtList(uint32_t *count);
bool DataShellGameSkCardArtImage(uint32_t fileId, DataImage *image);
void DataShellGameSkCardForms(std::vector<DataForm> *forms);
const DataText *DataShellGameSkCardTexts(uint32_t *count);

// Damage monitor and upkeep tip: their English texts.
const DataText *DataShellGameDmgTexts(uint32_t *count);

// The skill bar: its four background nine-grids (64 x 64; a rim round a
// middle third of one colour each, by file order 143021-143024) and its
// chat notice.
inline constexpr uint32_t DATA_SHELL_SKILL_BAR_ARTS = 4;
inline constexpr int32_t DATA_SHELL_SKILL_BAR_THIRD = 21;
extern const uint32_t DATA_SHELL_SKILL_BAR_RIM_COLOURS[DATA_SHELL_SKILL_BAR_ARTS];
extern const uint32_t DATA_SHELL_SKILL_BAR_MIDDLE_COLOURS[DATA_SHELL_SKILL_BAR_ARTS];
const DataArt *DataShellGameSkBarArtList(uint32_t *count);
bool DataShellGameSkBarArtImage(uint32_t fileId, DataImage *image);
const DataText *DataShellGameSkBarTexts(uint32_t *count);

// The skill list: its menu buttons' art (plain colours by cell, for tests)
// and the English texts of its group titles and menus.
inline constexpr uint32_t DATA_SHELL_SKLIST_ICONS = 36;
inline constexpr uint32_t DATA_SHELL_SKLIST_BACKGROUNDS = 3;
inline constexpr uint32_t DATA_SHELL_SKLIST_HIGHLIGHT_COLOUR = 0xFFF8F8F8;
uint32_t DataShellSkListIconColour(uint32_t index);
uint32_t DataShellSkListBackgroundColour(uint32_t index);
const DataArt *DataShellGameSkListArtList(uint32_t *count);
bool DataShellGameSkListArtImage(uint32_t fileId, DataImage *image);
const DataText *DataShellGameSkListTexts(uint32_t *count);

// Skill list groups and entries: English texts.
const DataText *DataShellGameSkListGrpTexts(uint32_t *count);

// Skill dialogs (capture, place, tome): the place dialog's two forms and the
// dialogs' English texts.
void DataShellGameSkDlgForms(std::vector<DataForm> *forms);
const DataText *DataShellGameSkDlgTexts(uint32_t *count);

// Effects display: the mission-state icon's two images (open, closed) side
// by side, the counter icon and the morale icons (boost, penalty), each of
// one colour, and the English texts of their tooltips.
inline constexpr uint32_t DATA_SHELL_EFFECTS_ART_MISSION = 293028;
inline constexpr uint32_t DATA_SHELL_EFFECTS_ART_COUNTER = 193167;
inline constexpr uint32_t DATA_SHELL_EFFECTS_ART_BOOST = 32745;
inline constexpr uint32_t DATA_SHELL_EFFECTS_ART_PENALTY = 32746;
inline constexpr uint32_t DATA_SHELL_EFFECTS_MISSION_OPEN_COLOUR = 0xFFC02020;
inline constexpr uint32_t DATA_SHELL_EFFECTS_MISSION_CLOSED_COLOUR = 0xFFD0B020;
inline constexpr uint32_t DATA_SHELL_EFFECTS_COUNTER_COLOUR = 0xFF2080D0;
inline constexpr uint32_t DATA_SHELL_EFFECTS_BOOST_COLOUR = 0xFF30B040;
inline constexpr uint32_t DATA_SHELL_EFFECTS_PENALTY_COLOUR = 0xFF8030A0;
const DataArt *DataShellGameEffectsArtList(uint32_t *count);
bool DataShellGameEffectsArtImage(uint32_t fileId, DataImage *image);
const DataText *DataShellGameEffectsTexts(uint32_t *count);

// Commander panels (hero and pet): their buttons' art (a plain colour per
// 32 x 32 cell, four cells to a row) and the English texts of their titles
// and tooltips.
inline constexpr uint32_t DATA_SHELL_COMMANDER_MODE_IMAGES = 6;
inline constexpr uint32_t DATA_SHELL_COMMANDER_LOCK_IMAGES = 4;
uint32_t DataShellCommanderColour(uint32_t fileId, uint32_t index);
const DataArt *DataShellGameCommanderArtList(uint32_t *count);
bool DataShellGameCommanderArtImage(uint32_t fileId, DataImage *image);
const DataText *DataShellGameCommanderTexts(uint32_t *count);
// Dye and stylist dialogs: their forms, the selected option icon's border
// (a 32 x 32 nine-grid: edges and corners one colour, the middle third
// another) and their English texts.
inline constexpr uint32_t DATA_SHELL_STYLIST_SELECTED_EDGE = 0xFFE0B030;
inline constexpr uint32_t DATA_SHELL_STYLIST_SELECTED_MIDDLE = 0xFF306080;
const DataArt *DataShellGameDyestyArtList(uint32_t *count);
bool DataShellGameDyestyArtImage(uint32_t fileId, DataImage *image);
void DataShellGameDyestyForms(std::vector<DataForm> *forms);
const DataText *DataShellGameDyestyTexts(uint32_t *count);

// Rosters and deck builder: the mercenary roster's form and the English
// texts of the rosters and the deck builder.
void DataShellGameRosterForms(std::vector<DataForm> *forms);
const DataText *DataShellGameRosterTexts(uint32_t *count);

// Status frames, Target frame and agent dolls: the dots', combo icons',
// clear button's and party flag's art (one colour per cell, by
// DataShellStatusCellColour), the dolls' highlight frames and the English
// texts of the bar points and professions.
uint32_t DataShellStatusCellColour(uint32_t fileId, uint32_t cell);
const DataArt *DataShellGameStatusArtList(uint32_t *count);
bool DataShellGameStatusArtImage(uint32_t fileId, DataImage *image);
const DataText *DataShellGameStatusTexts(uint32_t *count);
// Trade window: English texts.
const DataText *DataShellGameTradeTexts(uint32_t *count);
// Hint frame, mission selection and vote: a picture a hint may carry and
// the picture of a mission without one of its own, each of one colour, and
// the dialogs' English texts.
inline constexpr uint32_t DATA_SHELL_HINT_PICTURE_FILE = 383310;
inline constexpr uint32_t DATA_SHELL_HINT_PICTURE_COLOUR = 0xFF40A060;
inline constexpr uint32_t DATA_SHELL_MISSION_DEFAULT_PICTURE_FILE = 164483;
inline constexpr uint32_t DATA_SHELL_MISSION_DEFAULT_PICTURE_COLOUR = 0xFF3070C0;
const DataArt *DataShellGameHintVoteArtList(uint32_t *count);
bool DataShellGameHintVoteArtImage(uint32_t fileId, DataImage *image);
const DataText *DataShellGameHintVoteTexts(uint32_t *count);
// Friends and dialogue windows: the friends status bar's form
// "FriendsListStatus" and the dialogue options' icon strips (each of one
// colour: large, small).
extern const uint32_t DATA_SHELL_NPC_ICON_COLOURS[2];
void DataShellGameFriendNpcForms(std::vector<DataForm> *forms);
const DataArt *DataShellGameFriendNpcArtList(uint32_t *count);
bool DataShellGameFriendNpcArtImage(uint32_t fileId, DataImage *image);
// Map window: the position arrows, drag cursor, marker highlight and ring
// (one colour each), the hero flag icons (a 4 x 2 grid, one colour per cell
// by DataShellMapFlagColour), the observed-agent squares (two columns) and
// the window's English titles.
inline constexpr uint32_t DATA_SHELL_MAP_ARROW_FILE = 23867;
inline constexpr uint32_t DATA_SHELL_MAP_ARROW_OBSERVER_FILE = 158487;
inline constexpr uint32_t DATA_SHELL_MAP_DRAG_CURSOR_FILE = 89821;
inline constexpr uint32_t DATA_SHELL_MAP_HIGHLIGHT_FILE = 191421;
inline constexpr uint32_t DATA_SHELL_MAP_FLAG_ICONS_FILE = 256682;
inline constexpr uint32_t DATA_SHELL_MAP_AGENT_FILE = 50465;
inline constexpr uint32_t DATA_SHELL_MAP_RING_FILE = 50466;
inline constexpr uint32_t DATA_SHELL_MAP_ARROW_COLOUR = 0xFFF0E0A0;
inline constexpr uint32_t DATA_SHELL_MAP_MARK_COLOUR = 0xFFE04040;
inline constexpr uint32_t DATA_SHELL_MAP_AGENT_COLOURS[2] = {0xFFFFFFFF, 0xFF80FF80};
uint32_t DataShellMapFlagColour(uint32_t column, uint32_t row);
const DataArt *DataShellGameMapArtList(uint32_t *count);
bool DataShellGameMapArtImage(uint32_t fileId, DataImage *image);
const DataText *DataShellGameMapTexts(uint32_t *count);

// Gold controls and the player inventory picker: the gold icons (platinum,
// gold: one colour each, by DATA_SHELL_GOLD_ICON_COLOURS), the gold cursor,
// the bag buttons' 20 pictures (one colour each, by
// DataShellBagButtonColour) and highlight, the forms "GmGoldEdit" and
// "VnPlayerInventory" and their English texts.
inline constexpr uint32_t DATA_SHELL_GOLD_ICON_FILE = 122674;
inline constexpr uint32_t DATA_SHELL_GOLD_CURSOR_FILE = 134684;
inline constexpr uint32_t DATA_SHELL_GOLD_CURSOR_COLOUR = 0xFFE0C040;
inline constexpr uint32_t DATA_SHELL_BAG_BUTTON_FILE = 136300;
inline constexpr uint32_t DATA_SHELL_BAG_HIGHLIGHT_FILE = 136301;
inline constexpr uint32_t DATA_SHELL_BAG_BUTTON_PICTURES = 20;
inline constexpr uint32_t DATA_SHELL_BAG_HIGHLIGHT_COLOUR = 0x80FFFFFF;
extern const uint32_t DATA_SHELL_GOLD_ICON_COLOURS[2];
uint32_t DataShellBagButtonColour(uint32_t picture);
const DataArt *DataShellGameGoldArtList(uint32_t *count);
bool DataShellGameGoldArtImage(uint32_t fileId, DataImage *image);
void DataShellGameGoldForms(std::vector<DataForm> *forms);
const DataText *DataShellGameGoldTexts(uint32_t *count);

// Crafter and customizer pages: their forms and their rows' ("VnCraft",
// "VnCraft-Item", "VnCraft-Item-Detail", "VnCustomize", "VnCustomize-Item",
// "VnCustomize-Item-Detail"), the element images (8 x 8 cells of 16 x 16,
// each of one colour by DataShellCraftElementColour), the skill point icon
// (one colour) and the English texts.
inline constexpr uint32_t DATA_SHELL_CRAFT_ELEMENT_ART = 143027;
inline constexpr uint32_t DATA_SHELL_CRAFT_SKILL_POINT_ART = 329774;
inline constexpr uint32_t DATA_SHELL_CRAFT_SKILL_POINT_COLOUR = 0xFF2050E0;
uint32_t DataShellCraftElementColour(uint32_t image);
const DataArt *DataShellGameCraftArtList(uint32_t *count);
bool DataShellGameCraftArtImage(uint32_t fileId, DataImage *image);
void DataShellGameCraftForms(std::vector<DataForm> *forms);
const DataText *DataShellGameCraftTexts(uint32_t *count);
// Merchant and collector pages: the buy and sell pages' forms and their
// rows' forms, and the English texts of both and of the collector.
void DataShellGameMerchantForms(std::vector<DataForm> *forms);
const DataText *DataShellGameMerchantTexts(uint32_t *count);

// Service window (vendor): the item rows' and quantity picker's forms and
// the English texts of the tabs and transaction errors.
void DataShellGameVendorForms(std::vector<DataForm> *forms);
const DataText *DataShellGameVendorTexts(uint32_t *count);
// Trader pages and profession buttons: the pages' and rows' forms, the
// profession pictures (one colour per 32 x 32 cell, by
// DataShellTraderCellColour), the buttons' check mark and highlight (their
// colour in the 8 x 8 middle, clear around it) and the English texts of the
// pages and the hero unlock list.
inline constexpr uint32_t DATA_SHELL_TRADER_ART_PICTURES = 205101;
inline constexpr uint32_t DATA_SHELL_TRADER_ART_CHECK = 205102;
inline constexpr uint32_t DATA_SHELL_TRADER_ART_HIGHLIGHT = 205103;
uint32_t DataShellTraderCellColour(uint32_t fileId, uint32_t cell);
const DataArt *DataShellGameTraderArtList(uint32_t *count);
bool DataShellGameTraderArtImage(uint32_t fileId, DataImage *image);
void DataShellGameTraderForms(std::vector<DataForm> *forms);
const DataText *DataShellGameTraderTexts(uint32_t *count);

// Party window frame (ptframe): the English texts of its titles.
const DataText *DataShellGamePtframeTexts(uint32_t *count);
// Party player, hero and invitation rows: the invitation row's forms (with
// and without the member count) and the English texts of the rows.
void DataShellGamePtRowsForms(std::vector<DataForm> *forms);
const DataText *DataShellGamePtRowsTexts(uint32_t *count);
// Party roster: the commander button's pictures (20 x 20 images in a 64 x
// 32 sheet: unchecked, checked) and highlight, and the English names of the
// pet and ally groups.
inline constexpr uint32_t DATA_SHELL_PT_COMMANDER_BUTTON_FILE = 229442;
inline constexpr uint32_t DATA_SHELL_PT_COMMANDER_HIGHLIGHT_FILE = 134700;
inline constexpr uint32_t DATA_SHELL_PT_COMMANDER_BUTTON_COLOURS[2] = {0xFF204080, 0xFF40C040};
inline constexpr uint32_t DATA_SHELL_PT_COMMANDER_HIGHLIGHT_COLOUR = 0x80FFFFFF;
const DataArt *DataShellGamePtRosterArtList(uint32_t *count);
bool DataShellGamePtRosterArtImage(uint32_t fileId, DataImage *image);
const DataText *DataShellGamePtRosterTexts(uint32_t *count);
// Observer views, battle guide and minion roster: the English texts.
const DataText *DataShellGamePtObsTexts(uint32_t *count);
// Party commands and start-menu items: the party-mode buttons' and invite
// button's pictures (one colour per 22 x 22 image, by
// DataShellPtCmdImageColour), the form "PtRedirect" and the English texts
// of the party buttons, the redirect dialog and the start-menu items.
inline constexpr uint32_t DATA_SHELL_PTCMD_MODE_ART = 293027;
inline constexpr uint32_t DATA_SHELL_PTCMD_INVITE_ART = 301079;
uint32_t DataShellPtCmdImageColour(uint32_t fileId, uint32_t index);
const DataArt *DataShellGamePtCmdArtList(uint32_t *count);
bool DataShellGamePtCmdArtImage(uint32_t fileId, DataImage *image);
void DataShellGamePtCmdForms(std::vector<DataForm> *forms);
const DataText *DataShellGamePtCmdTexts(uint32_t *count);
// Formation panel: the English texts of the enter button and its question.
const DataText *DataShellGamePtFormTexts(uint32_t *count);
// Inventory window: the bag bar's form "Inventory-Bags" and the slot
// backgrounds (20 pictures of 13 x 16, four to a row, one colour each).
inline constexpr uint32_t DATA_SHELL_INV_SLOT_ART = 402110;
inline constexpr uint32_t DATA_SHELL_INV_SLOT_PICTURES = 20;
uint32_t DataShellInvSlotColour(uint32_t fileId, uint32_t index);
const DataArt *DataShellGameInvArtList(uint32_t *count);
bool DataShellGameInvArtImage(uint32_t fileId, DataImage *image);
void DataShellGameInvForms(std::vector<DataForm> *forms);
// Inventory panels: "Inventory-Equipment", "Inventory-Aux", "Inventory-EquipSet".
void DataShellGameInvPanelsForms(std::vector<DataForm> *forms);
// Template list, summary and tooltip: the list icons (folder, parent
// folder, template; one colour per 16 x 16 image of a 64 x 16 sheet) and the
// English texts of the summary, the apply checks and the kind names.
inline constexpr uint32_t DATA_SHELL_TEMPLATES_ICONS_FILE = 215201;
inline constexpr uint32_t DATA_SHELL_TEMPLATES_ICON_COLOURS[3] = {0xFFC08020, 0xFF2080C0, 0xFF40B040};
const DataArt *DataShellGameTpListArtList(uint32_t *count);
bool DataShellGameTpListArtImage(uint32_t fileId, DataImage *image);
const DataText *DataShellGameTpListTexts(uint32_t *count);
// Template windows: the storage menu's art (one colour per cell, by
// DataShellTpWinColour) and the English texts of the template windows.
inline constexpr uint32_t DATA_SHELL_TPWIN_ART_BACKGROUND = 301402;
inline constexpr uint32_t DATA_SHELL_TPWIN_ART_ICONS = 301403;
inline constexpr uint32_t DATA_SHELL_TPWIN_ART_HIGHLIGHT = 301404;
uint32_t DataShellTpWinColour(uint32_t fileId, uint32_t index);
const DataArt *DataShellGameTpWinArtList(uint32_t *count);
bool DataShellGameTpWinArtImage(uint32_t fileId, DataImage *image);
const DataText *DataShellGameTpWinTexts(uint32_t *count);
// Party search window: the request icons (four 32 x 16 images of one
// colour each, by DataShellPtSearchIconColour) and the English texts.
inline constexpr uint32_t DATA_SHELL_PTSEARCH_ICON_ART = 265576;
uint32_t DataShellPtSearchIconColour(uint32_t index);
const DataArt *DataShellGamePtSearchArtList(uint32_t *count);
bool DataShellGamePtSearchArtImage(uint32_t fileId, DataImage *image);
const DataText *DataShellGamePtSearchTexts(uint32_t *count);
// Quest log: the entry form "GmQuestLog-Entry" and the English texts of the
// log, its groups and its detail pages.
void DataShellGameQuestForms(std::vector<DataForm> *forms);
const DataText *DataShellGameQuestTexts(uint32_t *count);

// World map screen: the location popup's forms "GmMapInfo",
// "GmMapInfo-GuildHall" and "GmMapInfo-UsingPortList", the tag image lists'
// art (one colour per picture, by DataShellWorldMapTagColour), the screen's
// cursors and the English texts.
uint32_t DataShellWorldMapTagColour(uint32_t fileId, uint32_t image);
void DataShellGameWorldMapForms(std::vector<DataForm> *forms);
const DataArt *DataShellGameWorldMapArtList(uint32_t *count);
bool DataShellGameWorldMapArtImage(uint32_t fileId, DataImage *image);
const DataText *DataShellGameWorldMapTexts(uint32_t *count);
// Start button and menu: the button art, the menu background and the item
// icons, drawn in the colours DataShellHudStatusColour gives (file, image
// or icon group).
inline constexpr uint32_t DATA_SHELL_HUDSTATUS_ART_MENU = 143778;
inline constexpr uint32_t DATA_SHELL_HUDSTATUS_ART_BUTTON = 143780;
inline constexpr uint32_t DATA_SHELL_HUDSTATUS_ART_ICONS = 143781;
uint32_t DataShellHudStatusColour(uint32_t fileId, uint32_t index);
const DataArt *DataShellGameHudStatusArtList(uint32_t *count);
bool DataShellGameHudStatusArtImage(uint32_t fileId, DataImage *image);
// Mission HUD: the English texts of the completion overlay, the match cards
// and the performance line.
const DataText *DataShellGameHudMissionTexts(uint32_t *count);
// Compass drawing and hero flags: the stroke, ping, ripple and button-ring
// art and the English texts of the flag buttons' tooltips.
inline constexpr uint32_t DATA_SHELL_COMPASS_STROKE_ART = 256700;
inline constexpr uint32_t DATA_SHELL_COMPASS_PING_ART = 256701;
inline constexpr uint32_t DATA_SHELL_COMPASS_RIPPLE_ART = 256702;
inline constexpr uint32_t DATA_SHELL_COMPASS_RING_ART = 256705;
const DataArt *DataShellGameCompassDrawArtList(uint32_t *count);
bool DataShellGameCompassDrawArtImage(uint32_t fileId, DataImage *image);
const DataText *DataShellGameCompassDrawTexts(uint32_t *count);

// The compass frame's art: dial face, flag icon sheet, drag cursors.
inline constexpr uint32_t DATA_SHELL_COMPASS_ICONS_ART = 256707;
inline constexpr uint32_t DATA_SHELL_COMPASS_FACE_ART = 256709;    // three files
inline constexpr uint32_t DATA_SHELL_COMPASS_CURSOR_ART = 256712;  // five files
const DataArt *DataShellGameCompassArtList(uint32_t *count);
bool DataShellGameCompassArtImage(uint32_t fileId, DataImage *image);
// Floaters over agents: the name-tag panel, status marker and speech bubble
// (32 x 32) and the party icon (16 x 16), each of one colour of
// DATA_SHELL_FLOATER_ART_COLOURS in that order.
inline constexpr uint32_t DATA_SHELL_FLOATER_PANEL_ART = 411201;
inline constexpr uint32_t DATA_SHELL_FLOATER_STATUS_ART = 411202;
inline constexpr uint32_t DATA_SHELL_FLOATER_BUBBLE_ART = 411203;
inline constexpr uint32_t DATA_SHELL_FLOATER_PARTY_ICON_ART = 411204;
extern const uint32_t DATA_SHELL_FLOATER_ART_COLOURS[4];
const DataArt *DataShellGameFloatersArtList(uint32_t *count);
bool DataShellGameFloatersArtImage(uint32_t fileId, DataImage *image);
// Damage numbers over agents: five number textures of 64 x 64, each a 4 x 4
// grid of 16 x 16 cells (glyphs 0-9, minus, plus) of one colour per texture
// and glyph.
inline constexpr uint32_t DATA_SHELL_FLOATER_NUMBER_FILES[5] = {316001, 316002, 316003, 316004, 316005};
inline constexpr uint32_t DATA_SHELL_FLOATER_GLYPHS = 12;
uint32_t DataShellFloaterGlyphColour(uint32_t texture, uint32_t glyph);
const DataArt *DataShellGameFloatTextArtList(uint32_t *count);
bool DataShellGameFloatTextArtImage(uint32_t fileId, DataImage *image);
// Skill trainer, guild tabard and item unlock pages: the trainer's form
// ("VnLearnSkill"), the tabard page's faces ("VnGuildTabard-Empty",
// "VnGuildTabard-Full") and pickers ("VnGuildTabardColor",
// "VnGuildTabardEmblem", "VnGuldTabardPattern"), and the unlock rows'
// ("VnUnlockItem-Item", "-Detail", "-Unlocked", "-Unlocked-Detail").
void DataShellGameUnlocksForms(std::vector<DataForm> *forms);
// Their English texts.
const DataText *DataShellGameUnlocksTexts(uint32_t *count);

// The store's shaped buttons, panel frames and product pictures, and the
// texts of its product families.
const DataArt *DataShellStoreCartArtList(uint32_t *count);
const DataText *DataShellStoreCartTexts(uint32_t *count);
bool DataShellStoreCartArtImage(uint32_t fileId, DataImage *image);
// The attributes window: the attribute row's form "Attributes-ListItem",
// the buttons' state images (4 x 4 each on a 16 x 8 sheet, raise row under
// lower row) and the factions' icons (8 x 8), coloured by
// DataShellAttrArtColour, and the window's English texts.
inline constexpr uint32_t DATA_SHELL_ATTR_BUTTON_ART = 109042;
inline constexpr uint32_t DATA_SHELL_ATTR_FACTION_ART[4] = {191406, 191408, 191412, 369945};
uint32_t DataShellAttrArtColour(uint32_t fileId, uint32_t index);
const DataArt *DataShellGameAttrArtList(uint32_t *count);
bool DataShellGameAttrArtImage(uint32_t fileId, DataImage *image);
void DataShellGameAttrForms(std::vector<DataForm> *forms);
const DataText *DataShellGameAttrTexts(uint32_t *count);
// Guild window: the forms "GuildNav", "GuildRoster",
// "GuildInviteIncoming-Guilded" and "-Unguilded" and the English texts of
// the window, roster, member rows and guild requests.
void DataShellGameGuildForms(std::vector<DataForm> *forms);
const DataText *DataShellGameGuildTexts(uint32_t *count);
// The guild window's alliance, invitation and status pages: their forms
// and English texts.
void DataShellGameGuild2Forms(std::vector<DataForm> *forms);
const DataText *DataShellGameGuild2Texts(uint32_t *count);
// The observer windows and the automated tournament window: the match card
// and entry forms ("ObGameCard", "ObGameEntry", "ObGameEntry-SpecialEvent")
// and their English texts.
void DataShellGameObserveForms(std::vector<DataForm> *forms);
const DataText *DataShellGameObserveTexts(uint32_t *count);
// Score chart window: the form "ScoreChart" and its texts, with the texts
// of the PvP item creation window.
void DataShellGameScoreForms(std::vector<DataForm> *forms);
const DataText *DataShellGameScoreTexts(uint32_t *count);

// The store window: its state forms, top bar and underlay, and its texts.
void DataShellStoreForms(std::vector<DataForm> *forms);
const DataText *DataShellStoreTexts(uint32_t *count);
const DataArt *DataShellStoreArtList(uint32_t *count);
bool DataShellStoreArtImage(uint32_t fileId, DataImage *image);
const DataText *DataShellStoreCheckoutTexts(uint32_t *count);
const DataArt *DataShellStoreCheckoutArtList(uint32_t *count);
bool DataShellStoreCheckoutArtImage(uint32_t fileId, DataImage *image);

const DataText *DataShellStoreNavTexts(uint32_t *count);
const DataArt *DataShellStoreNavArtList(uint32_t *count);
bool DataShellStoreNavArtImage(uint32_t fileId, DataImage *image);
// The new payment account pages and the phone payment page: their texts
// and pictures.
const DataText *DataShellStorePayTexts(uint32_t *count);
const DataArt *DataShellStorePayArtList(uint32_t *count);
bool DataShellStorePayArtImage(uint32_t fileId, DataImage *image);
const DataArt *DataShellStoreShelfArtList(uint32_t *count);
const DataText *DataShellStoreShelfTexts(uint32_t *count);
bool DataShellStoreShelfArtImage(uint32_t fileId, DataImage *image);

// The store's product pages: the badge art and the texts of the details
// page and the skill panel.
const DataText *DataShellStoreProductTexts(uint32_t *count);
const DataArt *DataShellStoreProductArtList(uint32_t *count);
bool DataShellStoreProductArtImage(uint32_t fileId, DataImage *image);


const DataText *DataShellStoreCheckoutTexts(uint32_t *count);
const DataArt *DataShellStoreCheckoutArtList(uint32_t *count);
bool DataShellStoreCheckoutArtImage(uint32_t fileId, DataImage *image);

// The book reader: the book art, the album's background and slot frame
// (solid colours of DataShellBookArtColour), the album pages' pictures and
// the reader's English texts.
inline constexpr uint32_t DATA_SHELL_BOOK_ALBUM_ART = 332773;
inline constexpr uint32_t DATA_SHELL_BOOK_SLOT_ART = 332775;
uint32_t DataShellBookArtColour(uint32_t fileId);
const DataArt *DataShellGameBookArtList(uint32_t *count);
bool DataShellGameBookArtImage(uint32_t fileId, DataImage *image);
const DataText *DataShellGameBookTexts(uint32_t *count);
// The feat board's texts and art (place icons, medals), the credits' texts
// and the cipher book's own texts.
const DataText *DataShellGameFeatTexts(uint32_t *count);
const DataArt *DataShellGameFeatArtList(uint32_t *count);
bool DataShellGameFeatArtImage(uint32_t fileId, DataImage *image);

/*
 * Builds the complete set of data files to be packed: forms, drawn art, string tables, models,
 * sounds and fonts. DataShellBuild runs the whole job, gathers everything in one list and sorts it
 * by file id at the end. Texts and art come from tables handed over by functions of one shape,
 * which return a pointer and fill in a count, so a new table takes part once its function stands
 * in the matching list. A picture that cannot be drawn or a glyph file that cannot be used ends
 * the build with the reason in error.
 */
#include "ksdata/datashell.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "const/consttext.h"
#include "ksdata/datashellcreateart.h"
#include "ksdata/datashellgamemiscart.h"
#include "ksdata/datashellgamewidgetart.h"
#include "ksdata/datashellstorebackdrop.h"
#include "ksdata/datasound.h"
#include "ksdata/datastage.h"
#include "ksdata/datastrings.h"
#include "engine/text/textapi.h"
#include "engine/text/textwriter.h"

namespace {

// A short name for the form tables below; it is a pointer to the function, so the arguments are
// those of DataFormControlMake.
constexpr auto Control = DataFormControlMake;

// The first character code of each range with a glyph file.
constexpr uint32_t FONT_RANGE_FIRST[CONST_FONT_FILE_RANGES] = {33, 161, 256, 913};

}  // namespace

// Positions are worked out by hand in units of each form's DefSize, so a change of size means new
// positions too. Options is centred because (1024 - 640) / 2 = 192 and (768 - 480) / 2 = 144. The
// window buttons are 21 wide and 25 apart, which leaves gaps of 4, and BtnExit ends at 999 + 21 =
// 1020, 4 short of the right edge.
void DataShellForms(std::vector<DataForm> *forms) {
    *forms = {
        // The frame system's root: "Root" covers the screen.
        {u"SCREEN", u"1024,768", {Control(u"Root", 0, 0, 1024, 768, u"LRTB")}},
        // The root: the Game frame fills it; the window buttons of a
        // borderless window sit in the top right corner; the rating notice
        // in the top left.
        {u"UiRoot",
         u"1024,768",
         {Control(u"Game", 0, 0, 1024, 768, u"LRTB"), Control(u"BtnMin", 949, 2, 21, 21, u"RT"),
          Control(u"BtnRestore", 974, 2, 21, 21, u"RT"), Control(u"BtnExit", 999, 2, 21, 21, u"RT"),
          Control(u"RatingKorea", 16, 16, 256, 128, u"LT")}},
        // The options window, centred on the root.
        {u"UiOptions", u"1024,768", {Control(u"Options", 192, 144, 640, 480, u"")}},
        // The loading screen: the mission's name along the top, the game
        // server's address in the top right corner.
        {u"Loading",
         u"1024,768",
         {Control(u"Mission", 0, 24, 1024, 48, u"LRT"), Control(u"ServerIp", 716, 8, 300, 20, u"RT")}},
        // The reconnect dialog: icon left, message right of it, countdown
        // and the two buttons along the bottom.
        {u"DlgReconnect",
         u"400,200",
         {Control(u"ImgIcon", 16, 16, 64, 64, u"LT"), Control(u"TxtMessage", 96, 16, 288, 108, u"LRTB"),
          Control(u"TxtTimer", 96, 128, 288, 20, u"LRB"), Control(u"BtnYes", 152, 160, 112, 28, u"RB"),
          Control(u"BtnNo", 272, 160, 112, 28, u"RB")}},
        // The pre-game frame: the download indicator in the bottom right corner.
        {u"UiPregame", u"1024,768", {Control(u"DnStat", 1000, 744, 16, 16, u"RB")}},
        // The character-kind page: the title across the top, the carousel
        // fills the page behind, Back and Next in the bottom corners.
        {u"CharCreate-PvpPvm",
         u"1024,768",
         {Control(u"Title", 312, 24, 400, 40, u"T"), Control(u"Back", 16, 716, 140, 32, u"LB"),
          Control(u"Next", 868, 716, 140, 32, u"RB")}},
    };
    // The assignment above discards whatever the vector held, so these calls must come after it.
    DataShellAcctForms(forms);
    DataShellCharForms(forms);
    DataShellSelectForms(forms);
    DataShellCreateBodyForms(forms);
    DataShellCreateForms(forms);
    DataShellCreateAppearanceForms(forms);
    DataShellGameForms(forms);
    DataShellGameCtlForms(forms);
    DataShellAcct2Forms(forms);
    DataShellStoreForms(forms);
}

// A text's id says where it goes: divided by TEXT_STRINGS_PER_FILE it gives the string file, and
// the remainder gives the slot in that file. If a file held 1000 strings, id 2005 would be slot 5
// of file 2. One data file is made for each string file that has a text, and file 0 is made in any
// case.
void DataShellStringFiles(std::vector<DataFile> *files) {
    // Every data file's English texts, one string table for all.
    std::vector<DataText> all;
    // The order matters when two lists use the same id: the texts are placed in this order, so the
    // later list's text is the one that stays.
    for (const auto listFn : {
             DataShellTexts,
             DataShellAcctTexts,
             DataShellCharTexts,
             DataShellSelectTexts,
             DataShellCreateBodyTexts,
             DataShellCreateCardTexts,
             DataShellCreateTexts,
             DataShellCreateAppearanceTexts,
             DataShellOptWindowTexts,
             DataShellOptSoundTexts,
             DataShellOptGraphicsTexts,
             DataShellGameItemUtilTexts,
             DataShellGameItemTexts,
             DataShellGameSkCardTexts,
             DataShellGameDmgTexts,
             DataShellGameSkBarTexts,
             DataShellGameSkListTexts,
             DataShellGameSkListGrpTexts,
             DataShellGameSkDlgTexts,
             DataShellGameEffectsTexts,
             DataShellGameCommanderTexts,
             DataShellGameDyestyTexts,
             DataShellGameRosterTexts,
             DataShellGameStatusTexts,
             DataShellGameTradeTexts,
             DataShellGameHintVoteTexts,
             DataShellGameMapTexts,
             DataShellGameGoldTexts,
             DataShellGameCraftTexts,
             DataShellGameMerchantTexts,
             DataShellGameVendorTexts,
             DataShellGameTraderTexts,
             DataShellGamePtCmdTexts,
             DataShellGamePtFormTexts,
             DataShellGamePtframeTexts,
             DataShellGamePtRowsTexts,
             DataShellGamePtRosterTexts,
             DataShellGameTpListTexts,
             DataShellGameTpWinTexts,
             DataShellGamePtSearchTexts,
             DataShellGamePtObsTexts,
             DataShellGameQuestTexts,
             DataShellGameWorldMapTexts,
             DataShellGameHudMissionTexts,
             DataShellGameCompassDrawTexts,
             DataShellGameUnlocksTexts,
             DataShellStoreCartTexts,
             DataShellAcct2Texts,
             DataShellGameAttrTexts,
             DataShellGameGuildTexts,
             DataShellGameGuild2Texts,
             DataShellGameObserveTexts,
             DataShellGameScoreTexts,
             DataShellStoreTexts,
             DataShellStoreCheckoutTexts,
             DataShellStoreNavTexts,
             DataShellStorePayTexts,
             DataShellStoreShelfTexts,
             DataShellStoreProductTexts,
             DataShellGameBookTexts,
             DataShellGameFeatTexts,
         }) {
        uint32_t listCount = 0;
        const DataText *list = listFn(&listCount);
        all.insert(all.end(), list, list + listCount);
    }
    // Taken only once all lists are in, since growing the vector can move its contents. Nothing
    // may be added to it from here on.
    const DataText *texts = all.data();
    const auto count = uint32_t(all.size());
    // Indexed by string file number; the entry is the id under which that file is stored in the
    // archive.
    const uint32_t *fileIds = ConstTextGetFileIds(TEXT_LANGUAGE_ENGLISH);
    std::set<uint32_t> used = {0};  // file 0 holds the built-in templates
    for (uint32_t i = 0; i < count; ++i)
        used.insert(texts[i].id / TEXT_STRINGS_PER_FILE);
    for (uint32_t file : used) {
        // Slots that no text claims stay null, so DataStringFileBuild gets a full-length table
        // even for a file with a single text.
        std::vector<const char16_t *> strings(TEXT_STRINGS_PER_FILE, nullptr);
        if (file == 0) {
            static const char16_t *const s_builtin[TEXT_BUILTIN_COUNT] = {u"", u"%str1%", u"%str1%%str2%",
                                                                         u"%num1%"};
            // The templates go in before the texts, so a text whose id falls on one of these first
            // slots replaces the template.
            for (uint32_t b = 0; b < TEXT_BUILTIN_COUNT; ++b)
                strings[b] = s_builtin[b];
        }
        // Goes through all the texts again for each file, which keeps the lists free to mix ids of
        // different files in any order.
        for (uint32_t i = 0; i < count; ++i)
            if (texts[i].id / TEXT_STRINGS_PER_FILE == file)
                strings[texts[i].id % TEXT_STRINGS_PER_FILE] = texts[i].text;
        DataFile out{fileIds[file], {}};
        DataStringFileBuild(strings, &out.bytes);
        files->push_back(std::move(out));
    }
}

// Loads one glyph file for each pair of font height and character range. A missing or empty file
// stops the load; the files read before it remain in the list, so the list is complete only when
// this returns true.
bool DataShellFonts(const std::string &fontDir, std::vector<DataFile> *files, std::string *error) {
    std::set<uint32_t> heights;
    // A set, because fonts of the same height share their glyph files and each file should be
    // packed once.
    for (uint32_t i = 0; i < CONST_FONTS; ++i)
        heights.insert(ConstFontGet(i).extentY);
    for (uint32_t height : heights) {
        for (uint32_t range = 0; range < CONST_FONT_FILE_RANGES; ++range) {
            // The name holds the height and the first character code of the range: height 16 with
            // the range starting at 161 gives fonts16_161.fnt.
            const std::string path =
                fontDir + "/fonts" + std::to_string(height) + "_" + std::to_string(FONT_RANGE_FIRST[range]) + ".fnt";
            FILE *f = std::fopen(path.c_str(), "rb");
            if (!f) {
                *error = "missing glyph file " + path;
                return false;
            }
            DataFile out{ConstFontFileId(height, range), {}};
            uint8_t buffer[4096];
            // Only the n bytes just read are appended, as the last block is usually shorter than
            // the buffer.
            for (size_t n; (n = std::fread(buffer, 1, sizeof(buffer), f)) > 0;)
                out.bytes.insert(out.bytes.end(), buffer, buffer + n);
            std::fclose(f);
            if (out.bytes.empty()) {
                *error = "empty glyph file " + path;
                return false;
            }
            files->push_back(std::move(out));
        }
    }
    return true;
}

// Starts from an empty list, so earlier contents of files are lost. After a false return the list
// may be partly filled and unsorted, and the caller should use error instead of it.
bool DataShellBuild(const std::string &fontDir, std::vector<DataFile> *files, std::string *error) {
    files->clear();
    std::vector<DataForm> forms;
    DataShellForms(&forms);
    // All forms share this single file, so every form has to be in the vector before DataFormBuild
    // runs.
    DataFile form{DATA_FORM_FILE_ID, {}};
    DataFormBuild(forms, &form.bytes);
    files->push_back(std::move(form));
    // These lists only say which art files exist; the picture itself comes from DataShellDrawArt,
    // which is given nothing but the file id. An id added to a list therefore also needs a drawing
    // there, or the build stops with that id in the message.
    for (const auto list : {
             DataShellArtList,
             DataShellAcctArtList,
             DataShellCardArtList,
             DataShellCreateBodyArtList,
             DataShellCreateCardArtList,
             DataShellBarArtList,
             DataShellGameItemUtilArtList,
             DataShellGameItemArtList,
             DataShellGameSkillArtList,
             DataShellGameDollArtList,
             DataShellGameSkCardArtList,
             DataShellGameSkBarArtList,
             DataShellGameSkListArtList,
             DataShellGameEffectsArtList,
             DataShellGameCommanderArtList,
             DataShellGameStatusArtList,
             DataShellGameDyestyArtList,
             DataShellGameHintVoteArtList,
             DataShellGameFriendNpcArtList,
             DataShellGameMapArtList,
             DataShellGameGoldArtList,
             DataShellGameCraftArtList,
             DataShellGameTraderArtList,
             DataShellGamePtRosterArtList,
             DataShellGamePtCmdArtList,
             DataShellGameInvArtList,
             DataShellGameTpListArtList,
             DataShellGameTpWinArtList,
             DataShellGamePtSearchArtList,
             DataShellGameWorldMapArtList,
             DataShellGameHudStatusArtList,
             DataShellGameCompassDrawArtList,
             DataShellGameCompassArtList,
             DataShellGameFloatersArtList,
             DataShellGameFloatTextArtList,
             DataShellStoreCartArtList,
             DataShellAcct2ArtList,
             DataShellGameAttrArtList,
             DataShellStoreArtList,
             DataShellStoreCheckoutArtList,
             DataShellStoreNavArtList,
             DataShellStorePayArtList,
             DataShellStoreShelfArtList,
             DataShellStoreProductArtList,
             DataShellGameBookArtList,
             DataShellGameFeatArtList,
             DataShellGameHudArtList,
             DataShellSkinArtList,
             DataShellGameSkillIconArtList,
             DataShellCreateFrameArtList,
             DataShellGameMiscArtList,
             DataShellGameWidgetArtList,
         }) {
        uint32_t artCount = 0;
        const DataArt *art = list(&artCount);
        for (uint32_t i = 0; i < artCount; ++i) {
            DataFile out{art[i].fileId, {}};
            if (!DataShellDrawArt(art[i].fileId, &out.bytes)) {
                *error = "cannot draw art file " + std::to_string(art[i].fileId);
                return false;
            }
            files->push_back(std::move(out));
        }
    }
    // Each of these takes the same list as the art above, and the sort below removes any meaning
    // from the order of the calls.
    DataShellAcctEulaFiles(files);
    DataShellStringFiles(files);
    DataShellTabardFiles(files);
    DataShellGameWidgetFiles(files);
    DataStoreBackdropFiles(files);
    DataModelFiles(files);
    DataStageFiles(files);
    DataSoundFiles(files);
    // The error text is already set by DataShellFonts, so it is passed on as it is.
    if (!DataShellFonts(fontDir, files, error))
        return false;
    // Ascending by file id alone; the stream number plays no part, so entries with the same id may
    // end up in either order.
    std::sort(files->begin(), files->end(), [](const DataFile &a, const DataFile &b) { return a.fileId < b.fileId; });
    return true;
}

#include "ksdata/datashell.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "const/consttext.h"
#include "ksdata/datastage.h"
#include "ksdata/datastrings.h"
#include "engine/text/textapi.h"
#include "engine/text/textwriter.h"

namespace {

constexpr auto Control = DataFormControlMake;

// The first character code of each range with a glyph file.
constexpr uint32_t FONT_RANGE_FIRST[CONST_FONT_FILE_RANGES] = {33, 161, 256, 913};

}  // namespace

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
    DataShellAcctForms(forms);
    DataShellCharForms(forms);
    DataShellSelectForms(forms);
    DataShellCreateBodyForms(forms);
    DataShellCreateForms(forms);
    DataShellCreateAppearanceForms(forms);
    DataShellGameForms(forms);
    DataShellGameCtlForms(forms);
}

void DataShellStringFiles(std::vector<DataFile> *files) {
    uint32_t shellCount = 0, acctCount = 0, selectCount = 0;
    const DataText *shell = DataShellTexts(&shellCount);
    const DataText *acct = DataShellAcctTexts(&acctCount);
    const DataText *select = DataShellSelectTexts(&selectCount);
    std::vector<DataText> all(shell, shell + shellCount);
    all.insert(all.end(), acct, acct + acctCount);
    uint32_t charCount = 0;
    const DataText *chars = DataShellCharTexts(&charCount);
    all.insert(all.end(), chars, chars + charCount);
    all.insert(all.end(), select, select + selectCount);
    uint32_t bodyCount = 0;
    const DataText *body = DataShellCreateBodyTexts(&bodyCount);
    all.insert(all.end(), body, body + bodyCount);
    uint32_t cardCount = 0;
    const DataText *cards = DataShellCreateCardTexts(&cardCount);
    all.insert(all.end(), cards, cards + cardCount);
    uint32_t createCount = 0;
    const DataText *create = DataShellCreateTexts(&createCount);
    all.insert(all.end(), create, create + createCount);
    uint32_t appearanceCount = 0;
    const DataText *appearance = DataShellCreateAppearanceTexts(&appearanceCount);
    all.insert(all.end(), appearance, appearance + appearanceCount);
    uint32_t optionsCount = 0;
    const DataText *options = DataShellOptWindowTexts(&optionsCount);
    all.insert(all.end(), options, options + optionsCount);
    uint32_t optSoundCount = 0;
    const DataText *optSound = DataShellOptSoundTexts(&optSoundCount);
    all.insert(all.end(), optSound, optSound + optSoundCount);
    uint32_t optGraphicsCount = 0;
    const DataText *optGraphics = DataShellOptGraphicsTexts(&optGraphicsCount);
    all.insert(all.end(), optGraphics, optGraphics + optGraphicsCount);
    uint32_t itemUtilCount = 0;
    const DataText *itemUtil = DataShellGameItemUtilTexts(&itemUtilCount);
    all.insert(all.end(), itemUtil, itemUtil + itemUtilCount);
    uint32_t itemCount = 0;
    const DataText *item = DataShellGameItemTexts(&itemCount);
    all.insert(all.end(), item, item + itemCount);
    uint32_t skCardCount = 0;
    const DataText *skCard = DataShellGameSkCardTexts(&skCardCount);
    all.insert(all.end(), skCard, skCard + skCardCount);
    uint32_t dmgCount = 0;
    const DataText *dmg = DataShellGameDmgTexts(&dmgCount);
    all.insert(all.end(), dmg, dmg + dmgCount);
    uint32_t skBarCount = 0;
    const DataText *skBar = DataShellGameSkBarTexts(&skBarCount);
    all.insert(all.end(), skBar, skBar + skBarCount);
    uint32_t skListCount = 0;
    const DataText *skList = DataShellGameSkListTexts(&skListCount);
    all.insert(all.end(), skList, skList + skListCount);
    uint32_t skListGrpCount = 0;
    const DataText *skListGrp = DataShellGameSkListGrpTexts(&skListGrpCount);
    all.insert(all.end(), skListGrp, skListGrp + skListGrpCount);
    uint32_t skDlgCount = 0;
    const DataText *skDlg = DataShellGameSkDlgTexts(&skDlgCount);
    all.insert(all.end(), skDlg, skDlg + skDlgCount);
    uint32_t effectsCount = 0;
    const DataText *effects = DataShellGameEffectsTexts(&effectsCount);
    all.insert(all.end(), effects, effects + effectsCount);
    uint32_t commanderCount = 0;
    const DataText *commander = DataShellGameCommanderTexts(&commanderCount);
    all.insert(all.end(), commander, commander + commanderCount);
    uint32_t dyestyCount = 0;
    const DataText *dyesty = DataShellGameDyestyTexts(&dyestyCount);
    all.insert(all.end(), dyesty, dyesty + dyestyCount);
    uint32_t rosterCount = 0;
    const DataText *roster = DataShellGameRosterTexts(&rosterCount);
    all.insert(all.end(), roster, roster + rosterCount);
    uint32_t statusCount = 0;
    const DataText *status = DataShellGameStatusTexts(&statusCount);
    all.insert(all.end(), status, status + statusCount);
    uint32_t tradeCount = 0;
    const DataText *trade = DataShellGameTradeTexts(&tradeCount);
    all.insert(all.end(), trade, trade + tradeCount);
    uint32_t hintVoteCount = 0;
    const DataText *hintVote = DataShellGameHintVoteTexts(&hintVoteCount);
    all.insert(all.end(), hintVote, hintVote + hintVoteCount);
    uint32_t mapCount = 0;
    const DataText *map = DataShellGameMapTexts(&mapCount);
    all.insert(all.end(), map, map + mapCount);
    uint32_t goldCount = 0;
    const DataText *gold = DataShellGameGoldTexts(&goldCount);
    all.insert(all.end(), gold, gold + goldCount);
    uint32_t craftCount = 0;
    const DataText *craft = DataShellGameCraftTexts(&craftCount);
    all.insert(all.end(), craft, craft + craftCount);
    uint32_t merchantCount = 0;
    const DataText *merchant = DataShellGameMerchantTexts(&merchantCount);
    all.insert(all.end(), merchant, merchant + merchantCount);
    uint32_t vendorCount = 0;
    const DataText *vendor = DataShellGameVendorTexts(&vendorCount);
    all.insert(all.end(), vendor, vendor + vendorCount);
    uint32_t traderCount = 0;
    const DataText *trader = DataShellGameTraderTexts(&traderCount);
    all.insert(all.end(), trader, trader + traderCount);
    uint32_t ptCmdCount = 0;
    const DataText *ptCmd = DataShellGamePtCmdTexts(&ptCmdCount);
    all.insert(all.end(), ptCmd, ptCmd + ptCmdCount);
    uint32_t ptFormCount = 0;
    const DataText *ptForm = DataShellGamePtFormTexts(&ptFormCount);
    all.insert(all.end(), ptForm, ptForm + ptFormCount);
    uint32_t ptframeCount = 0;
    const DataText *ptframe = DataShellGamePtframeTexts(&ptframeCount);
    all.insert(all.end(), ptframe, ptframe + ptframeCount);
    uint32_t ptRowsCount = 0;
    const DataText *ptRows = DataShellGamePtRowsTexts(&ptRowsCount);
    all.insert(all.end(), ptRows, ptRows + ptRowsCount);
    uint32_t ptRosterCount = 0;
    const DataText *ptRoster = DataShellGamePtRosterTexts(&ptRosterCount);
    all.insert(all.end(), ptRoster, ptRoster + ptRosterCount);
    uint32_t tpListCount = 0;
    const DataText *tpList = DataShellGameTpListTexts(&tpListCount);
    all.insert(all.end(), tpList, tpList + tpListCount);
    uint32_t tpWinCount = 0;
    const DataText *tpWin = DataShellGameTpWinTexts(&tpWinCount);
    all.insert(all.end(), tpWin, tpWin + tpWinCount);
    uint32_t ptSearchCount = 0;
    const DataText *ptSearch = DataShellGamePtSearchTexts(&ptSearchCount);
    all.insert(all.end(), ptSearch, ptSearch + ptSearchCount);
    uint32_t ptObsCount = 0;
    const DataText *ptObs = DataShellGamePtObsTexts(&ptObsCount);
    all.insert(all.end(), ptObs, ptObs + ptObsCount);
    uint32_t questCount = 0;
    const DataText *quest = DataShellGameQuestTexts(&questCount);
    all.insert(all.end(), quest, quest + questCount);
    const DataText *texts = all.data();
    const auto count = uint32_t(all.size());
    const uint32_t *fileIds = ConstTextGetFileIds(TEXT_LANGUAGE_ENGLISH);
    std::set<uint32_t> used = {0};  // file 0 holds the built-in templates
    for (uint32_t i = 0; i < count; ++i)
        used.insert(texts[i].id / TEXT_STRINGS_PER_FILE);
    for (uint32_t file : used) {
        std::vector<const char16_t *> strings(TEXT_STRINGS_PER_FILE, nullptr);
        if (file == 0) {
            static const char16_t *const s_builtin[TEXT_BUILTIN_COUNT] = {u"", u"%str1%", u"%str1%%str2%",
                                                                         u"%num1%"};
            for (uint32_t b = 0; b < TEXT_BUILTIN_COUNT; ++b)
                strings[b] = s_builtin[b];
        }
        for (uint32_t i = 0; i < count; ++i)
            if (texts[i].id / TEXT_STRINGS_PER_FILE == file)
                strings[texts[i].id % TEXT_STRINGS_PER_FILE] = texts[i].text;
        DataFile out{fileIds[file], {}};
        DataStringFileBuild(strings, &out.bytes);
        files->push_back(std::move(out));
    }
}

bool DataShellFonts(const std::string &fontDir, std::vector<DataFile> *files, std::string *error) {
    std::set<uint32_t> heights;
    for (uint32_t i = 0; i < CONST_FONTS; ++i)
        heights.insert(ConstFontGet(i).extentY);
    for (uint32_t height : heights) {
        for (uint32_t range = 0; range < CONST_FONT_FILE_RANGES; ++range) {
            const std::string path =
                fontDir + "/fonts" + std::to_string(height) + "_" + std::to_string(FONT_RANGE_FIRST[range]) + ".fnt";
            FILE *f = std::fopen(path.c_str(), "rb");
            if (!f) {
                *error = "missing glyph file " + path;
                return false;
            }
            DataFile out{ConstFontFileId(height, range), {}};
            uint8_t buffer[4096];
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

bool DataShellBuild(const std::string &fontDir, std::vector<DataFile> *files, std::string *error) {
    files->clear();
    std::vector<DataForm> forms;
    DataShellForms(&forms);
    DataFile form{DATA_FORM_FILE_ID, {}};
    DataFormBuild(forms, &form.bytes);
    files->push_back(std::move(form));
    for (const auto list : {DataShellArtList, DataShellAcctArtList, DataShellCardArtList, DataShellCreateBodyArtList,
                            DataShellCreateCardArtList, DataShellBarArtList, DataShellGameItemUtilArtList,
                            DataShellGameItemArtList, DataShellGameSkillArtList, DataShellGameDollArtList,
                            DataShellGameSkCardArtList, DataShellGameSkBarArtList, DataShellGameSkListArtList,
                            DataShellGameEffectsArtList, DataShellGameCommanderArtList, DataShellGameStatusArtList,
                            DataShellGameDyestyArtList, DataShellGameHintVoteArtList, DataShellGameFriendNpcArtList,
                            DataShellGameMapArtList, DataShellGameGoldArtList, DataShellGameCraftArtList,
                            DataShellGameTraderArtList, DataShellGamePtRosterArtList, DataShellGamePtCmdArtList,
                            DataShellGameInvArtList, DataShellGameTpListArtList, DataShellGameTpWinArtList,
                            DataShellGamePtSearchArtList}) {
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
    DataShellAcctEulaFiles(files);
    DataShellStringFiles(files);
    DataShellTabardFiles(files);
    DataModelFiles(files);
    DataStageFiles(files);
    if (!DataShellFonts(fontDir, files, error))
        return false;
    std::sort(files->begin(), files->end(), [](const DataFile &a, const DataFile &b) { return a.fileId < b.fileId; });
    return true;
}

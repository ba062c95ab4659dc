#include "ksdata/datashell.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <algorithm>
#include <set>

#include "base/os/exe/exefileq.h"
#include "base/os/ostext.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlprop.h"
#include "composite/cpsapi.h"
#include "const/constmission.h"
#include "const/constskill.h"
#include "const/consttext.h"
#include "ksdata/dataart.h"
#include "ksdata/datashellcreateart.h"
#include "ksdata/datashellgamemiscart.h"
#include "ksdata/datashellgamewidgetart.h"
#include "ksdata/datashellstorebackdrop.h"
#include "engine/frame/frform.h"
#include "engine/frame/testsupport/frfixture.h"
#include "engine/gr/fnt/fntglyph.h"
#include "engine/gr/grimage.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/model/mdlamet.h"
#include "engine/model/mdlapi.h"
#include "engine/model/mdlfile.h"
#include "engine/text/testsupport/texttestctx.h"
#include "engine/text/textapi.h"
#include "agentview/avfootprint.h"
#include "ui/controls/uictldlg.h"
#include "ui/controls/uictlstat.h"
#include "ui/game/compass/compassmap.h"
#include "ui/game/compass/compasstarget.h"
#include "ui/game/map/mapfrontier.h"
#include "ui/game/party/ptbattle.h"
#include "ui/game/party/ptobserve.h"
#include "ui/game/score/scorehistory.h"
#include "ui/game/charcreate/crappearancepick.h"
#include "ui/game/charcreate/crdownload.h"
#include "ui/game/charcreate/crframe.h"
#include "ui/game/charcreate/crstate.h"
#include "ui/game/map/mapchunk.h"
#include "ui/game/map/mapview.h"
#include "ui/game/map/worldmap.h"
#include "ui/game/observe/obgamelist.h"
#include "ui/game/score/scorebox.h"
#include "ui/game/book/bookcipher.h"

namespace {

const std::string FONT_DIR = std::string(KS_SOURCE_DIR) + "/data/fonts";

struct TempDir {
    std::string path;
    TempDir() {
        char tmpl[64];
        snprintf(tmpl, sizeof(tmpl), "%s/ksdataXXXXXX", access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp");
        path = mkdtemp(tmpl);
    }
    ~TempDir() {
        ExeFileTaskDrain();
        EXPECT_EQ(system(("rm -rf " + path).c_str()), 0);
    }
    std::u16string Wide(const std::string &name) const {
        char16_t buf[600];
        OsPathFromNative(buf, (path + "/" + name).c_str(), 600);
        return buf;
    }
};

// The default archive is set outside any property context.
void SetDefaultArchive(HArchive archive) {
    PropContext *current = PropContextGet();
    PropContextSet(nullptr);
    ArchiveSetDefault(archive);
    PropContextSet(current);
}

std::vector<uint8_t> ReadStream(HArchive archive, uint32_t fileId, uint32_t stream = 0) {
    uint32_t error = 0;
    HFile f = FileOpenInArchive(archive, fileId, stream, FILE_OPEN_READ, &error);
    if (!f)
        return {};
    uint32_t bytes = 0;
    const auto *data = static_cast<const uint8_t *>(FileLock(f, &bytes));
    std::vector<uint8_t> out(data, data + bytes);
    FileUnlock(f, data);
    FileClose(f);
    return out;
}

std::vector<DataFile> BuildShell() {
    std::vector<DataFile> files;
    std::string error;
    EXPECT_TRUE(DataShellBuild(FONT_DIR, &files, &error)) << error;
    return files;
}

// Built once per process: the writer takes seconds under the sanitizers.
const std::vector<DataFile> &Shell() {
    static const std::vector<DataFile> s_files = BuildShell();
    return s_files;
}

// An archive in a temporary folder holding the shell's data, the default
// archive while it lives.
class PackedArchive {
public:
    PackedArchive() {
        DataPackResult result;
        std::string error;
        EXPECT_TRUE(DataPack(dir.path + "/Ks.dat", Shell(), &result, &error)) << error;
        uint32_t code = 0;
        archive = ArchiveOpen(dir.Wide("Ks.dat").c_str(), FILE_OPEN_READ, &code, nullptr, nullptr);
        EXPECT_NE(archive, nullptr);
        SetDefaultArchive(archive);
    }
    ~PackedArchive() {
        ExeFileTaskDrain();
        SetDefaultArchive(nullptr);
        if (archive)
            ArchiveClose(archive);
    }
    TempDir dir;
    HArchive archive = nullptr;
};

TEST(DataShell, PackReplacesOnlyItsOwnFilesAndSkipsUnchanged) {
    TempDir dir;
    const std::string path = dir.path + "/Ks.dat";
    // A file the client downloaded, and a stale copy of the form file.
    const std::vector<uint8_t> downloaded = {1, 2, 3, 4};
    std::string error;
    DataPackResult result;
    ASSERT_TRUE(DataPack(path, {{424242, downloaded}, {DATA_FORM_FILE_ID, {9, 9}}}, &result, &error)) << error;
    EXPECT_EQ(result.written, 2u);

    const std::vector<DataFile> &files = Shell();
    ASSERT_TRUE(DataPack(path, files, &result, &error)) << error;
    EXPECT_EQ(result.written, files.size());
    ASSERT_TRUE(DataPack(path, files, &result, &error)) << error;
    EXPECT_EQ(result.written, 0u);
    EXPECT_EQ(result.unchanged, files.size());

    uint32_t code = 0;
    HArchive archive = ArchiveOpen(dir.Wide("Ks.dat").c_str(), FILE_OPEN_READ, &code, nullptr, nullptr);
    ASSERT_NE(archive, nullptr);
    for (const DataFile &f : files)
        EXPECT_EQ(ReadStream(archive, f.fileId, f.stream), f.bytes) << f.fileId;
    EXPECT_EQ(ReadStream(archive, 424242), downloaded);
    ArchiveClose(archive);
    ExeFileTaskDrain();
}

TEST(DataShell, HoldsEveryFileTheShellLoads) {
    const std::vector<DataFile> &files = Shell();
    std::set<uint32_t> ids;
    size_t bytes = 0;
    for (const DataFile &f : files) {
        EXPECT_TRUE(ids.insert(f.fileId).second) << "twice: " << f.fileId;
        EXPECT_FALSE(f.bytes.empty()) << f.fileId;
        bytes += f.bytes.size();
    }
    std::vector<uint32_t> wanted = {DATA_FORM_FILE_ID, 8957,   8976,   106033, 122679, 122681, 122683, 134682,
                                    134688,            134690, 134692, 134694, 143762, 144535, 151338, 164426,
                                    164437,            192402, 205453, 205455, 277147, 134761, 369352};
    for (uint32_t i = 0; i < CONST_FONTS; ++i)
        for (uint32_t range = 0; range < CONST_FONT_FILE_RANGES; ++range)
            wanted.push_back(ConstFontGet(i).files[range]);
    uint32_t textCount = 0;
    const DataText *texts = DataShellTexts(&textCount);
    for (uint32_t i = 0; i < textCount; ++i)
        wanted.push_back(ConstTextGetFileIds(TEXT_LANGUAGE_ENGLISH)[texts[i].id / TEXT_STRINGS_PER_FILE]);
    // The account screens' art, licence texts and strings (their ids apart
    // from the shell's).
    for (uint32_t id : {134737u, 164309u, 192406u, 199311u, 282827u, 296233u, 144741u, 144746u, 151419u, 156332u,
                        156337u, 276452u, 331960u, 350944u})
        wanted.push_back(id);
    const DataText *acct = DataShellAcctTexts(&textCount);
    std::set<uint32_t> shellTextIds;
    for (uint32_t i = 0, n = 0; i < (DataShellTexts(&n), n); ++i)
        shellTextIds.insert(texts[i].id);
    for (uint32_t i = 0; i < textCount; ++i) {
        EXPECT_FALSE(shellTextIds.count(acct[i].id)) << "text in both lists: " << acct[i].id;
        wanted.push_back(ConstTextGetFileIds(TEXT_LANGUAGE_ENGLISH)[acct[i].id / TEXT_STRINGS_PER_FILE]);
    }
    // Art the client's windows ask for: score box icons, the fallback item
    // icon and its mask, the tournament list's pennant (294240), the
    // character info panel (296984), character creation's buttons, labels,
    // cell frames, download icons and camera help, the map's ramp and the
    // drag cursor's accepted look (9075) and refused mark (89820), the
    // observer list's game type icons.
    for (uint32_t id : {9075u, 89820u, OB_IMAGE_FILE, SCORE_BOX_FILE_ICONS, COMPOSITE_FALLBACK_ICON_FILE_ID, COMPOSITE_FALLBACK_ICON_MASK_FILE_ID,
                        294240u, 296984u, CR_CELL_FRAME_ART, CR_LABEL_ART, CR_STATE_BUTTON_WIDE_ART,
                        CR_STATE_BUTTON_ART, CR_DOWNLOAD_ART, CHAR_CREATE_HELP_ART, MAP_CHUNK_RAMP_FILE})
        wanted.push_back(id);
    // The widgets' art: the titled panel's strip, the compass's burst and
    // minimap ground, the frontier strips, the tournament view's mode icons,
    // the footprints for normal-mapped ground, the observer buttons, the
    // battle guide's icons, the score history's glyphs and the store's
    // backdrops.
    for (uint32_t id : {UI_CTL_PANEL_TITLED_ART, COMPASS_TARGET_FILE_BURST, COMPASS_MAP_FILE_FALLBACK,
                        MAP_FRONTIER_TEXTURE_FACTION0, MAP_FRONTIER_TEXTURE_FACTION1, 293024u,
                        FOOTPRINT_TEXTURE_BUMPED, PT_OBS_ART_BUTTONS, PT_BATTLE_ART_ICONS, SCORE_HISTORY_FILE_FONT})
        wanted.push_back(id);
    wanted.insert(wanted.end(), std::begin(DATA_STORE_BACKDROP_MODELS), std::end(DATA_STORE_BACKDROP_MODELS));
    for (uint32_t id : wanted)
        EXPECT_TRUE(ids.count(id)) << "missing " << id;
    // Uncompressed art: the login page's three logos take 0.5 MB, the
    // pre-game stage's composite world, scenery and cards 1.4 MB, the game
    // screen's icon borders, overlays, plates and digits 0.8 MB, the service
    // pages' bag and profession pictures 0.3 MB, the window skins 0.7 MB,
    // the store's five backdrop scenes 0.7 MB;
    // the whole archive is to stay well under 40 MB.
    EXPECT_LT(bytes, 16u << 20);

    // Built twice, the data is the same byte for byte.
    const std::vector<DataFile> again = BuildShell();
    ASSERT_EQ(again.size(), files.size());
    for (size_t i = 0; i < files.size(); ++i)
        EXPECT_TRUE(again[i].fileId == files[i].fileId && again[i].bytes == files[i].bytes) << files[i].fileId;

    std::string error;
    std::vector<DataFile> none;
    EXPECT_FALSE(DataShellBuild("/nonexistent", &none, &error));
    EXPECT_NE(error.find("fonts12_33.fnt"), std::string::npos) << error;
}

TEST(DataShell, ArtDecodesToItsSizeTexelForTexel) {
    uint32_t shellCount = 0, acctCount = 0;
    const DataArt *shellArt = DataShellArtList(&shellCount);
    const DataArt *acctArt = DataShellAcctArtList(&acctCount);
    std::vector<DataArt> all(shellArt, shellArt + shellCount);
    all.insert(all.end(), acctArt, acctArt + acctCount);
    uint32_t cardCount = 0;
    const DataArt *cardArt = DataShellCardArtList(&cardCount);
    all.insert(all.end(), cardArt, cardArt + cardCount);
    const DataArt *art = all.data();
    const auto count = uint32_t(all.size());
    for (uint32_t i = 0; i < count; ++i) {
        SCOPED_TRACE(art[i].fileId);
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(DataShellDrawArt(art[i].fileId, &bytes));
        GrFormat format = GR_FORMATS;
        Coord2u dims{};
        uint32_t levels = 0;
        ImgBits bits = nullptr;
        ASSERT_TRUE(GrImageDecode(uint32_t(bytes.size()), bytes.data(), &bits, nullptr, &format, &dims, &levels));
        EXPECT_EQ(format, GR_FORMAT_ARGB8888);
        EXPECT_EQ(dims.x, art[i].width);
        EXPECT_EQ(dims.y, art[i].height);
        EXPECT_EQ(levels, 1u);
        GrImageFree(bits);
    }

    DataImage image = DataImageCreate(8, 4, 0xFF000000);
    DataImageFillRect(&image, 2, 1, 3, 2, 0xFF00FF00);
    DataImageFillRect(&image, 3, 1, 1, 1, 0x800000FF);  // half blue over green
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(DataArtBuild(image, &bytes));
    ImgBits bits = nullptr;
    GrFormat format = GR_FORMATS;
    Coord2u dims{};
    ASSERT_TRUE(GrImageDecode(uint32_t(bytes.size()), bytes.data(), &bits, nullptr, &format, &dims, nullptr));
    const auto *texels = static_cast<const uint32_t *>(bits[0]);
    EXPECT_EQ(std::vector<uint32_t>(texels, texels + 32), image.pixels);
    EXPECT_EQ(image.pixels[0], 0xFF000000u);
    EXPECT_EQ(image.pixels[1 * 8 + 2], 0xFF00FF00u);
    EXPECT_EQ(image.pixels[1 * 8 + 3], 0xFF007F80u);
    GrImageFree(bits);

    // The texture loader refuses sides that are not powers of two of at least 4.
    for (Coord2u size : {Coord2u{0, 0}, Coord2u{2, 4}, Coord2u{12, 4}, Coord2u{64, 48}}) {
        std::vector<uint8_t> out;
        EXPECT_FALSE(DataArtBuild(DataImageCreate(size.x, size.y, 0), &out)) << size.x << "x" << size.y;
    }
}

class DataShellFormTest : public FrameTest {};

// Every control of every form takes its place and size in a parent of the
// form's own size; in a wider parent the window buttons keep to the right.
TEST_F(DataShellFormTest, FormFileLoadsAndPlacesEveryControl) {
    PackedArchive packed;
    HLogQueue log = LogQueueCreate(0);
    char16_t path[3];
    BuildArchiveFilePath(DATA_FORM_FILE_ID, path);
    FrameLoadFormFile(path);
    int severity = 0;
    while (const char16_t *line = LogQueueRead(log, &severity)) {
        std::string s;
        for (const char16_t *c = line; *c; ++c)
            s += char(*c);
        ADD_FAILURE() << s;
    }
    LogQueueDestroy(log);

    std::vector<DataForm> forms;
    DataShellForms(&forms);
    for (const char16_t *name : {u"SCREEN", u"UiRoot", u"UiOptions", u"Loading", u"DlgReconnect", u"ActFrLogin",
                                 u"ActDlgLogin", u"ActCtlLogin", u"ActDlgEula", u"ActCtlChangeEmail", u"Motd",
                                 u"ActDlgAuth", u"UiCharInfo", u"DlgCharDelete", u"DlgCharRename", u"DlgCharPaidRename",
                                 u"UiCharSelect", u"GmView", u"GmView-Dialog", u"GmView-Popup", u"GmView-Trade",
                                 u"GmView-Trade-Prompt", u"GmView-Vendor", u"GmView-Vendor-Big", u"GmView-Party",
                                 u"GmChat", u"GmChat-MessageOnly", u"GmChat-NameAndMessage", u"GmItemSplit",
                                 u"GmGoldSplit"})
        EXPECT_TRUE(std::any_of(forms.begin(), forms.end(), [&](const DataForm &f) { return f.name == name; }));
    for (const DataForm &form : forms) {
        const size_t comma = form.defSize.find(u',');
        const float w = float(std::stoi(std::string(form.defSize.begin(), form.defSize.begin() + comma)));
        const float h = float(std::stoi(std::string(form.defSize.begin() + comma + 1, form.defSize.end())));
        const FrameId parent = FrameCreate(0, 0, 0, nullptr, 0, nullptr);
        FrameSetRect(parent, {0, 0}, {w, h});
        std::vector<FrameId> children;
        for (const DataFormControl &c : form.controls)
            children.push_back(FrameCreate(parent, 0, 0, nullptr, 0, c.name.c_str()));
        FrameSetForm(parent, form.name.c_str());
        FrameLayoutUpdate();
        for (size_t i = 0; i < children.size(); ++i) {
            const DataFormControl &c = form.controls[i];
            SCOPED_TRACE(std::string(form.name.begin(), form.name.end()) + "/" +
                         std::string(c.name.begin(), c.name.end()));
            const FrameRect r = FrameGetFrameRect(children[i]);
            EXPECT_EQ(r.x0, float(std::stoi(std::string(c.values[0].begin(), c.values[0].end()))));
            EXPECT_EQ(h - r.y1, float(std::stoi(std::string(c.values[1].begin(), c.values[1].end()))));
            EXPECT_EQ(r.x1 - r.x0, float(std::stoi(std::string(c.values[2].begin(), c.values[2].end()))));
            EXPECT_EQ(r.y1 - r.y0, float(std::stoi(std::string(c.values[3].begin(), c.values[3].end()))));
        }
        FrameDestroy(parent);
    }

    const FrameId root2 = FrameCreate(0, 0, 0, nullptr, 0, nullptr);
    FrameSetRect(root2, {0, 0}, {1280, 960});
    const FrameId game = FrameCreate(root2, 0, 0, nullptr, 0, u"Game");
    const FrameId exit = FrameCreate(root2, 0, 0, nullptr, 0, u"BtnExit");
    FrameSetForm(root2, u"UiRoot");
    FrameLayoutUpdate();
    const FrameRect g = FrameGetFrameRect(game), e = FrameGetFrameRect(exit);
    EXPECT_EQ(g.x1 - g.x0, 1280);
    EXPECT_EQ(g.y1 - g.y0, 960);
    EXPECT_EQ(e.x1, 1280 - 4);
    EXPECT_EQ(e.y1, 960 - 2);
    FrameDestroy(root2);

    // The login dialog's children laid out in its client area (the login
    // frame's "Login" less the skin's insets) overlap none of the others:
    // the Log In button stays clear of the links below it.
    const auto login = std::find_if(forms.begin(), forms.end(), [](const DataForm &f) { return f.name == u"ActFrLogin"; });
    ASSERT_NE(login, forms.end());
    const auto place = std::find_if(login->controls.begin(), login->controls.end(),
                                    [](const DataFormControl &c) { return c.name == u"Login"; });
    ASSERT_NE(place, login->controls.end());
    const FrameRect insets = UiCtlDlgInsets(0);
    const float cw = float(std::stoi(std::string(place->values[2].begin(), place->values[2].end()))) - insets.x0 -
                     insets.x1;
    const float ch = float(std::stoi(std::string(place->values[3].begin(), place->values[3].end()))) - insets.y0 -
                     insets.y1;
    const auto dialog = std::find_if(forms.begin(), forms.end(), [](const DataForm &f) { return f.name == u"ActDlgLogin"; });
    ASSERT_NE(dialog, forms.end());
    const FrameId client = FrameCreate(0, 0, 0, nullptr, 0, nullptr);
    FrameSetRect(client, {0, 0}, {cw, ch});
    std::vector<FrameId> kids;
    for (const DataFormControl &c : dialog->controls)
        kids.push_back(FrameCreate(client, 0, 0, nullptr, 0, c.name.c_str()));
    FrameSetForm(client, u"ActDlgLogin");
    FrameLayoutUpdate();
    for (size_t i = 0; i < kids.size(); ++i) {
        const FrameRect a = FrameGetFrameRect(kids[i]);
        EXPECT_GE(a.x0, 0);
        EXPECT_GE(a.y0, 0);
        EXPECT_LE(a.x1, cw);
        EXPECT_LE(a.y1, ch);
        for (size_t j = i + 1; j < kids.size(); ++j) {
            const FrameRect b = FrameGetFrameRect(kids[j]);
            EXPECT_TRUE(a.x1 <= b.x0 || b.x1 <= a.x0 || a.y1 <= b.y0 || b.y1 <= a.y0)
                << std::string(dialog->controls[i].name.begin(), dialog->controls[i].name.end()) << " overlaps "
                << std::string(dialog->controls[j].name.begin(), dialog->controls[j].name.end());
        }
    }
    FrameDestroy(client);
}

std::map<uintptr_t, std::u16string> s_results;
void Collect(uintptr_t param, const char16_t *text) { s_results[param] = text; }

TEST(DataShellText, StringFilesDecodeEveryText) {
    CTextTestContext ctx;
    PackedArchive packed;
    s_results.clear();
    // Every string file the texts need is in the archive: nothing waits for a download.
    TextSetDownloadFunc([](uint32_t) {}, TEXT_STRINGS_PER_FILE);
    const uint32_t *ids = ConstTextGetFileIds(TEXT_LANGUAGE_ENGLISH);
    std::vector<std::u16string> names(TEXT_FILES);
    std::vector<const char16_t *> paths(TEXT_FILES);
    for (uint32_t i = 0; i < TEXT_FILES; ++i) {
        char16_t path[3];
        BuildArchiveFilePath(ids[i], path);
        names[i] = path;
        paths[i] = names[i].c_str();
    }
    TextSetFileIds(TEXT_LANGUAGE_ENGLISH, TEXT_FILES, paths.data());
    TextSetLanguage(TEXT_LANGUAGE_ENGLISH);
    auto decode = [&](const char16_t *coded, uintptr_t param) -> std::u16string {
        TextDecode(coded, Collect, param);
        for (int i = 0; i < 2000 && !s_results.count(param); ++i) {
            TextUpdate(16);
            ExeFileTaskDrain();
        }
        return s_results.count(param) ? s_results[param] : u"(no answer)";
    };
    uintptr_t param = 0;
    struct Case {
        const char16_t *coded;
        std::u16string text;
    } cases[] = {
        {TextEncodeId(23), u"OK"},
        {TextEncode(962, 1u, 12u, 0), u"Max (12)"},
        {TextEncodeId(1), u""},
        {TextEncode(686, 1u, 1u, 0), u"1 file left"},
        {TextEncode(686, 1u, 12u, 0), u"12 files left"},
        {TextEncode(682, 1u, 1u, 2u, 0u, 3u, 2u, 0), u"Downloading 1.0 MB (2 KB/s)"},
        {TextEncode(47336, 1u, 999u, 0), u"Downloaded: 999 KB"},
        {TextEncode(1130, 7u, u"00", 8u, u"03", 0), u"Reconnecting is possible in 00:03."},
        {TextEncode(1240, 10u, TextEncodeId(1272), 8u, u"007", 0), u"An unknown error occurred.\n\nError 007"},
        {TextEncode(1323, 1u, 1u, 0), u"This account is suspended for 1 hour."},
        {TextEncode(41843, 1u, 3u, 2u, 1u, 0), u"1 of 3 character slots used"},
        {TextEncode(1416, 10u, TextEncodeId(25), 1u, 10u, 0), u"Yes\n\nThe old settings come back in 10 seconds."},
        {TextEncode(907, 10u, TextEncode(4, 1u, 15u, 0), 0), u"Energy: 15"},
        {TextEncode(73188, 10u, TextEncode(858, 10u, TextEncode(4, 1u, 10u, 0), 0), 0), u"Health sacrifice: 10%"},
        {TextEncode(54515, 10u, TextEncodeId(23), 0), u"Press OK to disable this skill for your hero."},
        // An item's name as a merchant's row and a stack build it from a
        // server's literal base name.
        {TextEncode(2365, 10u, TextEncode(8, 7u, u"Healing Draught", 0), 0), u"Healing Draught"},
        {TextEncode(2357, 1u, 3u, 10u, TextEncode(8, 7u, u"Wolf Pelt", 0), 0), u"3 Wolf Pelt"},
        // The select page's place of a character last seen in the sample
        // world's outpost.
        {TextEncode(455, 10u, TextEncodeId(ConstMissionGetClientData(55).nameId), 0), u"Last seen: Harrowmere Outpost"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(decode(c.coded, param++), c.text);
    TextFlushBuffers();

    for (const DataText *(*list)(uint32_t *) :
         {DataShellTexts, DataShellAcctTexts, DataShellSelectTexts, DataShellCreateTexts, DataShellOptWindowTexts,
          DataShellGameSkCardTexts, DataShellGameDmgTexts}) {
        uint32_t count = 0;
        const DataText *texts = list(&count);
        for (uint32_t i = 0; i < count; ++i) {
            const std::u16string text = texts[i].text;
            if (text != u"%str1%" && text != u"%num1%" && text != u"%str1%%%") {  // only a parameter gives it text
                EXPECT_FALSE(decode(TextEncodeId(texts[i].id), param++).empty()) << texts[i].id;
            }
        }
    }
    EXPECT_EQ(decode(TextEncode(8, 7u, u"<b>As sent</b>", 0), param++), u"<b>As sent</b>");
    EXPECT_EQ(decode(TextEncode(315, 7u, u"a@x.example", 8u, u"b@y.example", 0), param++),
              u"The e-mail address a@x.example was changed to b@y.example. Please log in again.");
    TextFlushBuffers();

    // The licence texts read as UTF-16 text of several lines.
    for (uint32_t id : {144741u, 350944u, 331960u}) {
        char16_t path[3];
        BuildArchiveFilePath(id, path);
        uint32_t error = 0;
        HFile file = FileOpen(path, FILE_OPEN_READ, &error);
        ASSERT_NE(file, nullptr) << id;
        uint32_t bytes = 0;
        const char16_t *text = FileLockText(file, &bytes);
        ASSERT_NE(text, nullptr) << id;
        const std::u16string licence(text, bytes / 2);
        EXPECT_EQ(licence[0], 0xFEFF);
        EXPECT_GE(std::count(licence.begin(), licence.end(), u'\n'), 5) << id;
        FileUnlock(file, text);
        FileClose(file);
    }
}

}  // namespace

// The effect table the interface loads passes the loader's checks and gives
// every effect the client turns on one layer; the cipher book's model follows.
TEST(DataModel, EffectTableLoadsWithEveryClientEffect) {
    std::vector<DataFile> files;
    DataModelFiles(&files);
    ASSERT_GE(files.size(), 2u);
    EXPECT_EQ(files[1].fileId, BK_CIPHER_MODEL_FILE);
    EXPECT_EQ(files[1].stream, MDL_STREAM_EXPANDED);
    EXPECT_FALSE(files[1].bytes.empty());
    EXPECT_EQ(files[0].fileId, MODEL_EFFECT_FILE_ID);
    const AmetHeader *h = nullptr;
    ASSERT_TRUE(AmetAccept(files[0].bytes, &h));
    for (uint32_t id : {3u, 4u, 5u, 8u, 10u}) {
        const int32_t i = AmetFindEffect(h, id);
        ASSERT_GE(i, 0) << id;
        EXPECT_EQ(AmetGetLayered(h, uint32_t(i)).layerCount, 1u) << id;
    }
    EXPECT_LT(AmetFindEffect(h, 2), 0);

    // The agent view's own models (splashes, ripples, glows, the player
    // model, markers, status, the projectile in hand) are expanded files,
    // each naming a texture that is packed beside it.
    std::set<uint32_t> textures;
    for (const DataFile &f : files)
        if (f.stream == 0)
            textures.insert(f.fileId);
    for (uint32_t id : {0x1A3C2u, 0x1A3C3u, 0x1A3C4u, 0x1A3C5u, 0x1A3C6u, 0x1A3D0u, 0x1A3D1u, 0x1A3D2u, 0x1A3D3u,
                        0x1A3E0u, 0x1A3E5u, 0x1A3EBu, 0x1A3F0u, 0x1A3F1u}) {
        const auto found = std::find_if(files.begin(), files.end(), [&](const DataFile &f) {
            return f.fileId == id && f.stream == MDL_STREAM_EXPANDED;
        });
        ASSERT_NE(found, files.end()) << std::hex << id;
        EXPECT_GT(found->bytes.size(), 1000u) << std::hex << id;
    }
    EXPECT_GE(textures.size(), 23u);
}

// Every skill of the built-in table has an icon drawn for it, and it is a
// picture: many colours, its middle unlike its rim, unlike another type's.
TEST(DataShellIcons, EverySkillHasAnIconThatIsNoPlainSquare) {
    uint32_t count = 0;
    const DataArt *icons = DataShellGameSkillIconArtList(&count);
    ASSERT_GE(count, 10u);
    std::vector<DataImage> images(count);
    for (uint32_t i = 0; i < count; ++i) {
        ASSERT_TRUE(DataShellArtImage(icons[i].fileId, &images[i])) << icons[i].fileId;
        const std::set<uint32_t> colours(images[i].pixels.begin(), images[i].pixels.end());
        EXPECT_GE(colours.size(), 16u) << icons[i].fileId;
        const uint32_t w = images[i].width;
        EXPECT_NE(images[i].pixels[w * (w / 2) + w / 2], images[i].pixels[w + 1]) << icons[i].fileId;
    }
    for (uint32_t skill = 1; skill < 14; ++skill)
        EXPECT_NE(ConstSkillGet(skill).iconFileId, 0u) << skill;
    // Skills 1 (an attack) and 4 (a stance) look different.
    EXPECT_NE(images[0].pixels, images[3].pixels);
}

// The maps' arrows are arrows, not filled squares: the mission marker
// points along +u (the way the world map turns it), the player's arrow up
// its picture (the way the maps and the compass turn it). Clear corners and
// tail end, a shaft along the middle, a head wider than the shaft, an edge
// unlike the fill.
TEST(DataShellIcons, MapMarkersAreArrowsPointingTheWayTheMapsTurnThem) {
    const struct {
        uint32_t fileId;
        bool up;
    } cases[] = {{MAP_VIEW_FILE_MARKERS, false}, {WORLD_MAP_FILE_PLAYER, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.fileId);
        DataImage image;
        ASSERT_TRUE(DataShellArtImage(c.fileId, &image));
        const uint32_t w = image.width, h = image.height;
        ASSERT_EQ(w, h);
        ASSERT_GE(w, 32u);
        // u runs from the tail towards the tip, v across.
        const auto at = [&](uint32_t u, uint32_t v) {
            return c.up ? image.pixels[(h - 1 - u) * w + v] : image.pixels[v * w + u];
        };
        const auto span = [&](uint32_t u) {
            uint32_t n = 0;
            for (uint32_t v = 0; v < w; ++v)
                n += at(u, v) >> 24 ? 1 : 0;
            return n;
        };
        for (uint32_t corner : {at(0, 0), at(w - 1, 0), at(0, w - 1), at(w - 1, w - 1)})
            EXPECT_EQ(corner >> 24, 0u);
        EXPECT_EQ(at(w * 3 / 4, w / 2) >> 24, 255u);
        EXPECT_EQ(at(w / 4, w / 2) >> 24, 255u);
        EXPECT_EQ(at(w / 4, w / 8) >> 24, 0u);
        EXPECT_GT(2 * span(w * 9 / 16), 3 * span(w / 4));
        EXPECT_GT(span(w * 9 / 16), span(w * 7 / 8));
        EXPECT_GE(std::set<uint32_t>(image.pixels.begin(), image.pixels.end()).size(), 3u);
    }
}

// The image lists' art holds a picture in every image the client cuts from
// it: opaque texels of several colours, and not the same as its neighbour.
TEST(DataShellIcons, EveryImageOfTheNewListsIsDrawn) {
    const struct {
        uint32_t fileId;
        uint32_t side, perRow;
        std::vector<uint32_t> images;
    } cases[] = {
        {SCORE_BOX_FILE_ICONS, 52, 9, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 14, 16, 17}},
        {CR_DOWNLOAD_ART, 32, 4, {0, 1, 2, 3, 4, 5, 6, 7}},
        {OB_IMAGE_FILE, 24, 10, {0, 3, 4, 12, 22, 28, 29, 30}},
        {CR_STATE_BUTTON_ART, 32, 2, {CR_STATE_IMAGE_DONE, CR_STATE_IMAGE_PLAIN}},
        {293024, 24, 5, {0, 1, 2, 3}},  // the tournament view's mode icons
        {PT_OBS_ART_BUTTONS, 32, 4, {0, 1, 2, 3, 4, 5}},
        {PT_BATTLE_ART_ICONS, 64, 2, {0, 1, 2, 3}},
    };
    for (const auto &c : cases) {
        DataImage image;
        ASSERT_TRUE(DataShellArtImage(c.fileId, &image)) << c.fileId;
        std::vector<uint32_t> previous;
        for (uint32_t index : c.images) {
            SCOPED_TRACE(std::to_string(c.fileId) + " image " + std::to_string(index));
            const uint32_t x0 = index % c.perRow * c.side, y0 = index / c.perRow * c.side;
            ASSERT_LE(x0 + c.side, image.width);
            ASSERT_LE(y0 + c.side, image.height);
            std::vector<uint32_t> cell;
            for (uint32_t y = y0; y < y0 + c.side; ++y)
                cell.insert(cell.end(), image.pixels.begin() + y * image.width + x0,
                            image.pixels.begin() + y * image.width + x0 + c.side);
            const auto opaque = std::count_if(cell.begin(), cell.end(), [](uint32_t p) { return p >> 24 == 255; });
            EXPECT_GE(size_t(opaque), cell.size() / 8);
            EXPECT_GE(std::set<uint32_t>(cell.begin(), cell.end()).size(), 3u);
            EXPECT_NE(cell, previous);
            previous = cell;
        }
    }

    // Single pictures: marks of several colours over at least the given
    // share of texels (the burst's rays and the strips' bands fade out).
    const struct {
        uint32_t fileId;
        uint32_t opaqueEighths;
    } pictures[] = {
        {UI_CTL_PANEL_TITLED_ART, 8}, {COMPASS_TARGET_FILE_BURST, 0}, {MAP_FRONTIER_TEXTURE_FACTION0, 1},
        {MAP_FRONTIER_TEXTURE_FACTION1, 1}, {FOOTPRINT_TEXTURE_BUMPED, 0}, {FOOTPRINT_TEXTURE, 0},
    };
    std::vector<uint32_t> previous;
    for (const auto &p : pictures) {
        SCOPED_TRACE(p.fileId);
        DataImage image;
        ASSERT_TRUE(DataShellArtImage(p.fileId, &image));
        const auto opaque = std::count_if(image.pixels.begin(), image.pixels.end(), [](uint32_t t) { return t >> 24 == 255; });
        const auto marked = std::count_if(image.pixels.begin(), image.pixels.end(), [](uint32_t t) { return t >> 24; });
        EXPECT_GE(size_t(opaque) * 8, image.pixels.size() * p.opaqueEighths);
        EXPECT_GE(size_t(marked) * 16, image.pixels.size());
        EXPECT_GE(std::set<uint32_t>(image.pixels.begin(), image.pixels.end()).size(), 4u);
        EXPECT_NE(image.pixels, previous);
        previous = image.pixels;
    }
    // The footprints: a print in each of the 4 x 2 cells the trail cuts
    // from, boots unlike bare feet and firm ground unlike deep.
    for (uint32_t id : {FOOTPRINT_TEXTURE, FOOTPRINT_TEXTURE_BUMPED}) {
        DataImage prints;
        ASSERT_TRUE(DataShellArtImage(id, &prints));
        const uint32_t cw = prints.width / 4, ch = prints.height / 2;
        std::vector<std::vector<uint32_t>> cells;
        for (uint32_t c = 0; c < 8; ++c) {
            std::vector<uint32_t> cell;
            for (uint32_t y = c / 4 * ch; y < (c / 4 + 1) * ch; ++y)
                cell.insert(cell.end(), prints.pixels.begin() + y * prints.width + c % 4 * cw,
                            prints.pixels.begin() + y * prints.width + (c % 4 + 1) * cw);
            EXPECT_GE(size_t(std::count_if(cell.begin(), cell.end(), [](uint32_t t) { return t >> 24 >= 0x80; })) * 4,
                      cell.size()) << id << " cell " << c;
            cells.push_back(std::move(cell));
        }
        EXPECT_NE(cells[0], cells[2]) << id;
        EXPECT_NE(cells[0], cells[1]) << id;
        EXPECT_NE(cells[0], cells[4]) << id;
    }

    // The observer party buttons' rims keep to 4 texels: the team colour and
    // emblem show through.
    DataImage rims;
    ASSERT_TRUE(DataShellArtImage(PT_OBS_ART_BUTTONS, &rims));
    for (uint32_t image = 0; image < 4; ++image)
        for (uint32_t y = 6; y < 26; ++y)
            for (uint32_t x = 4; x < 28; ++x)
                ASSERT_EQ(rims.pixels[y * rims.width + image * 32 + x], 0u) << image << ": " << x << "," << y;

    // The appearance cell's frame keeps to a rim: the doll shows through it.
    DataImage frame;
    ASSERT_TRUE(DataShellArtImage(CR_CELL_FRAME_ART, &frame));
    for (uint32_t y = 4; y < 60; ++y)
        for (uint32_t x = 4; x < 60; ++x)
            ASSERT_EQ(frame.pixels[y * 64 + x], 0u) << x << "," << y;
    EXPECT_EQ(frame.pixels[0] >> 24, 255u);

    // The fallback icon's mask marks part of the icon, nothing outside it.
    DataImage icon, mask;
    ASSERT_TRUE(DataShellArtImage(COMPOSITE_FALLBACK_ICON_FILE_ID, &icon));
    ASSERT_TRUE(DataShellArtImage(COMPOSITE_FALLBACK_ICON_MASK_FILE_ID, &mask));
    ASSERT_EQ(icon.pixels.size(), mask.pixels.size());
    size_t masked = 0, shown = 0;
    for (size_t i = 0; i < icon.pixels.size(); ++i) {
        shown += icon.pixels[i] >> 24 ? 1 : 0;
        masked += mask.pixels[i] >> 24 ? 1 : 0;
        if (mask.pixels[i] >> 24) {
            EXPECT_NE(icon.pixels[i] >> 24, 0u) << i;
        }
    }
    EXPECT_GT(masked, icon.pixels.size() / 4);
    EXPECT_LE(masked, shown);

    // The map's ramp: unexplored (column 0) clear, explored (15) opaque.
    DataImage ramp;
    ASSERT_TRUE(DataShellArtImage(MAP_CHUNK_RAMP_FILE, &ramp));
    for (uint32_t row = 0; row < ramp.height; ++row) {
        EXPECT_EQ(ramp.pixels[row * ramp.width] >> 24, 0u);
        EXPECT_EQ(ramp.pixels[row * ramp.width + 15] >> 24, 255u);
    }
}

// The files beside the textures: the minimap's ground beyond the map is
// block-compressed as the compass copies it, and tiles without a seam; the
// score history's labels hold a glyph per character from '(' to '>', each
// inside the 7-texel cell, the digits all different.
TEST(DataShellIcons, MinimapGroundAndHistoryGlyphsAreTheClientsFormats) {
    std::vector<DataFile> files;
    DataShellGameWidgetFiles(&files);
    const auto find = [&](uint32_t id) {
        const auto f = std::find_if(files.begin(), files.end(), [&](const DataFile &d) { return d.fileId == id; });
        return f == files.end() ? nullptr : &f->bytes;
    };
    const std::vector<uint8_t> *ground = find(COMPASS_MAP_FILE_FALLBACK);
    ASSERT_NE(ground, nullptr);
    GrFormat format = GR_FORMATS;
    Coord2u dims{};
    uint32_t levels = 0;
    ImgBits bits = nullptr;
    ASSERT_TRUE(GrImageDecode(uint32_t(ground->size()), ground->data(), &bits, nullptr, &format, &dims, &levels));
    EXPECT_EQ(format, GR_FORMAT_DXT1);
    EXPECT_EQ(dims.x, 32u);
    EXPECT_EQ(dims.y, 32u);
    GrImageFree(bits);
    const DataImage picture = DataShellMinimapGround();
    EXPECT_GE(std::set<uint32_t>(picture.pixels.begin(), picture.pixels.end()).size(), 3u);
    for (uint32_t i = 0; i < 32; ++i) {
        // The opposite edges are alike (same colours), as the water runs on.
        const auto near = [](uint32_t a, uint32_t b) {
            for (uint32_t s = 0; s < 24; s += 8)
                if (std::abs(int32_t((a >> s) & 255) - int32_t((b >> s) & 255)) > 40)
                    return false;
            return true;
        };
        EXPECT_TRUE(near(picture.pixels[i * 32], picture.pixels[i * 32 + 31])) << i;
        EXPECT_TRUE(near(picture.pixels[i], picture.pixels[31 * 32 + i])) << i;
    }

    const std::vector<uint8_t> *glyphs = find(SCORE_HISTORY_FILE_FONT);
    ASSERT_NE(glyphs, nullptr);
    const FontBytes font{glyphs->data(), uint32_t(glyphs->size())};
    std::vector<std::vector<uint8_t>> shapes;
    for (uint32_t offset = 0; offset < font.size;) {
        FontGlyph glyph{};
        const uint32_t size = FontGlyphSetData(&glyph, font, offset, 0);
        ASSERT_NE(size, 0u) << offset;
        FontDims d{};
        FontGlyphDims(&glyph, font, &d);
        EXPECT_LE(d.y, 7u);
        std::vector<uint8_t> cell(8 * 7, 0);
        FontGlyphBlit(&glyph, cell.data(), font, 8, FontWindow{0, 0, 8, 7});
        shapes.push_back(cell);
        offset += size;
    }
    ASSERT_EQ(shapes.size(), size_t('>' - '(' + 1));
    const std::set<std::vector<uint8_t>> digits(shapes.begin() + ('0' - '('), shapes.begin() + ('9' - '(' + 1));
    EXPECT_EQ(digits.size(), 10u);
    for (const auto &shape : shapes)
        EXPECT_GT(std::count(shape.begin(), shape.end(), 255), 0);
}

// Each store backdrop is a model naming a packed picture of its own: a scene
// of many colours, its top unlike its foot.
TEST(DataShellIcons, StoreBackdropsAreScenes) {
    std::vector<DataFile> files;
    DataStoreBackdropFiles(&files);
    std::set<std::vector<uint32_t>> scenes;
    for (uint32_t i = 0; i < DATA_STORE_BACKDROPS; ++i) {
        SCOPED_TRACE(i);
        const auto model = std::find_if(files.begin(), files.end(), [&](const DataFile &f) {
            return f.fileId == DATA_STORE_BACKDROP_MODELS[i] && f.stream == MDL_STREAM_EXPANDED;
        });
        ASSERT_NE(model, files.end());
        EXPECT_GT(model->bytes.size(), 100u);
        const auto texture = std::find_if(files.begin(), files.end(), [&](const DataFile &f) {
            return f.fileId == DATA_STORE_BACKDROP_TEXTURE_FIRST + i;
        });
        ASSERT_NE(texture, files.end());
        const DataImage scene = DataStoreBackdropPicture(i);
        EXPECT_GE(std::set<uint32_t>(scene.pixels.begin(), scene.pixels.end()).size(), 24u);
        EXPECT_NE(scene.pixels[8 * scene.width + 4], scene.pixels[(scene.height - 4) * scene.width + 4]);
        scenes.insert(scene.pixels);
    }
    EXPECT_EQ(scenes.size(), size_t(DATA_STORE_BACKDROPS));
}

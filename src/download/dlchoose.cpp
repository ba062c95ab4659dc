/*
 * Builds the install chooser from fixed control tables and runs it as a modal dialog. A single
 * flag shapes the layout: when uninstalling, the run link is dropped and the question moves down
 * into its row. A chosen link arrives as a command, is turned into a result code and thereby ends
 * the loop that pumps the window. A function set by tests replaces the dialog entirely.
 */
#include "download/dlchoose.h"


namespace {

constexpr uint32_t TEXT_GREY = 0xFF464646;
constexpr uint32_t LINK_FOCUS = 0xFFE0E0E0;
constexpr uint32_t FMT_LINE = 0x80;

// The fill has to come first, since the frame, icon and path are drawn over it.
const DownloadCtlDef s_pathBox[] = {
    {DOWNLOAD_CTL_FILL, 0, {54, 204, 466, 228}, 0xFF949088, 0, 0, DOWNLOAD_CTL_NO_TEXT},
    {DOWNLOAD_CTL_FRAME, 0, {54, 204, 466, 228}, 0xFF404040, 0, 0, DOWNLOAD_CTL_NO_TEXT},
    {DOWNLOAD_CTL_FOLDER_ICON, 0, {61, 208, 77, 224}, 0, 0, 0, DOWNLOAD_CTL_NO_TEXT},
    {DOWNLOAD_CTL_TEXT, 0, {81, 208, 464, 226}, 0xFF000000, 0, 0, DOWNLOAD_CTL_PATH},
    {DOWNLOAD_CTL_TEXT, 0, {54, 180, 502, 204}, TEXT_GREY, 0, FMT_LINE, 0},
};
// From here on the rows are 24 pixels high and follow each other without a gap: 240, 264, 288 and
// 312.
const DownloadCtlDef s_question = {DOWNLOAD_CTL_TEXT, 0, {54, 240, 502, 264}, TEXT_GREY, 0, FMT_LINE, 1};
const DownloadCtlDef s_runLink = {DOWNLOAD_CTL_LINK, 1, {54, 264, 502, 288}, TEXT_GREY, LINK_FOCUS, FMT_LINE, 3};
// Uninstalling: the question takes the run link's row.
const DownloadCtlDef s_questionLow = {DOWNLOAD_CTL_TEXT, 0, {54, 264, 502, 288}, TEXT_GREY, 0, FMT_LINE, 1};
const DownloadCtlDef s_otherLinks[] = {
    {DOWNLOAD_CTL_LINK, 2, {54, 288, 502, 312}, TEXT_GREY, LINK_FOCUS, FMT_LINE, 4},
    {DOWNLOAD_CTL_LINK, 3, {54, 312, 502, 336}, TEXT_GREY, LINK_FOCUS, FMT_LINE, 5},
};

}  // namespace

std::vector<DownloadCtlDef> DownloadChooserLayout(bool uninstall) {
    std::vector<DownloadCtlDef> out(std::begin(s_pathBox), std::end(s_pathBox));
    if (uninstall) {
        out.push_back(s_questionLow);
    } else {
        out.push_back(s_question);
        out.push_back(s_runLink);
    }
    out.insert(out.end(), std::begin(s_otherLinks), std::end(s_otherLinks));
    return out;
}

uint32_t DownloadChooserResult(uint32_t command) {
    // Command 2 gives 1, reinstall. The range is checked first because 0 - 1 would wrap round to a
    // huge value.
    return command >= 1 && command <= 3 ? command - 1 : DOWNLOAD_CHOOSE_CLOSED;
}

namespace {
DownloadChooseProc s_chooseProc;

class CChooserDlg : public CDownloadDlg {
public:
    // Checks the id against the links present, so command 1 does nothing when the layout was made
    // for uninstalling.
    void OnCommand(uint32_t id) override {
        // Only links of this layout count; anything else is ignored.
        for (size_t i = 0; i < Count(); ++i)
            if (Ctl(i).kind == DOWNLOAD_CTL_LINK && Input().ids[i] == id)
                m_result = int32_t(DownloadChooserResult(id));
    }
    // Negative as long as nothing is chosen; the result codes start at 0, so 0 could not serve as
    // the mark.
    int32_t m_result = -1;
};

}  // namespace

uint32_t DownloadChooseInstall(const char16_t *installedPath, bool uninstall) {
    if (s_chooseProc)
        return s_chooseProc(installedPath, uninstall);
    std::vector<DownloadCtlDef> layout = DownloadChooserLayout(uninstall);
    CChooserDlg dlg;
    if (!dlg.Create(u"Kestrune", 512, 360, true))
        return DOWNLOAD_CHOOSE_CLOSED;  // nothing can be shown: nothing chosen
    dlg.AddBackdrop();
    dlg.AddLayout(layout.data(), layout.size(), installedPath);
    // Ends on a choice, when the pump reports false, or when the window is gone; the last two
    // leave the result negative, which is returned as closed.
    while (dlg.m_result < 0 && DownloadDlgPump(true) && dlg.HasWindow()) {
    }
    dlg.Destroy();
    return dlg.m_result < 0 ? DOWNLOAD_CHOOSE_CLOSED : uint32_t(dlg.m_result);
}

void DownloadTestSetChooser(DownloadChooseProc proc) { s_chooseProc = proc; }

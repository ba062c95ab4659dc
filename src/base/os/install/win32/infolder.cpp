/*
 * Chooses, checks and prepares the install folder on Windows. Prepare does the disk work: it makes
 * the path absolute, creates the missing folders and tries to write a file there; the check and
 * try calls then remove what was created, while InstallPrepareFolder keeps it. The folder dialog
 * comes from a template built in memory and shows a shell tree that is filled one level at a time
 * as items are expanded. Its state is a FolderDialog on the caller's stack, reached through the
 * window's user data, and its OK button runs InstallCheckFolder before the dialog may close.
 */
#include "base/os/install/infolder.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/os/install/infoldercore.h"
#include "base/os/install/ininstall.h"
#include "base/os/install/ininternal.h"
#include "base/os/osreg.h"
#include "base/os/osshell.h"

#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>

#include <cstdio>
#include <string>
#include <vector>
#include "base/os/win32/oswide.h"

// Has the same value as the system's ERROR_PATH_NOT_FOUND, so the number alone does not tell the
// two apart.
static const unsigned kErrorEmptyFolder = 3;

// The top bit of GetVersion is set on the Windows 9x line and clear on NT-based systems, so NT
// asks for 3600 MB.
static unsigned RequiredMb() {
    return (GetVersion() & 0x80000000u) ? 2000 : 3600;
}

// Counts the bytes available to the calling user, which a disk quota can make fewer than the
// volume's free total. A failed query counts as 0 bytes.
uint64_t InFolderDefaultFreeBytes(const char *folder) {
    ULARGE_INTEGER avail{};
    if (!GetDiskFreeSpaceExW(OsWide(OsShellFromUtf8(folder).c_str()), &avail, nullptr, nullptr))
        return 0;
    return avail.QuadPart;
}


static bool IsDir(const std::u16string &path) {
    DWORD attr = GetFileAttributesW(OsWide(path.c_str()));
    return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY);
}

// The deepest folder of path that already exists.
static std::u16string ExistingAncestor(const std::u16string &path) {
    // For C:\Games\Kestrune where only C:\Games exists, the first round steps up and the second
    // stops at C:\Games. A path that is its own parent ends the walk with an empty result, so a
    // missing drive cannot loop forever.
    std::u16string cur = path;
    while (!cur.empty() && !IsDir(cur)) {
        std::u16string up = InPathFolder(cur);
        cur = up == cur ? std::u16string() : up;
    }
    return cur;
}

// Removes the folders of path below `keep` that are empty, deepest first.
static void RemoveCreated(const std::u16string &path, const std::u16string &keep) {
    // Comparing lengths is enough because `keep` is an ancestor of `path`. With C:\A\B\C and C:\A
    // it removes C:\A\B\C, then C:\A\B, and stops. RemoveDirectoryW fails on a folder that is not
    // empty, which also ends the climb.
    for (std::u16string cur = path; cur.size() > keep.size() && RemoveDirectoryW(OsWide(cur.c_str()));)
        cur = InPathFolder(cur);
}

// Returns 0 or an error code. `full` is set as soon as the absolute path is known, even if a later
// step fails, so a non-empty `full` tells the caller that there may be folders to remove.
// `existed` is taken before anything is created, as afterwards the new folders could not be told
// from the old. `folder` is rewritten to the absolute path on success only.
static unsigned Prepare(unsigned chars, char16_t *folder, std::u16string *full, std::u16string *existed) {
    full->clear();
    if (!folder[0])
        return kErrorEmptyFolder;
    std::u16string abs = InPathAbsolute(folder);
    if (abs.empty())
        return unsigned(GetLastError());
    *existed = ExistingAncestor(abs);
    *full = abs;
    // Each missing folder from the root down; the drive itself is never made.
    for (size_t pos = 3; pos <= abs.size(); ++pos) {
        // Acts at each backslash and at the end of the path. C:\A\B is cut at length 4 to C:\A and
        // at length 6 to C:\A\B.
        if (pos < abs.size() && abs[pos] != u'\\')
            continue;
        std::u16string cur = abs.substr(0, pos);
        // The folder may have appeared since the IsDir test, so "already exists" is not a failure.
        // A plain file of that name gives the same error, and a later step then fails on it.
        if (!IsDir(cur) && !CreateDirectoryW(OsWide(cur.c_str()), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
            return unsigned(GetLastError());
    }
    std::u16string probe = abs + u"\\_temp$.dat";
    // An existing folder may still refuse new files, so one is really created. Delete-on-close
    // removes it with its handle, which leaves new folders empty for RemoveCreated.
    HANDLE h = CreateFileW(OsWide(probe.c_str()), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return unsigned(GetLastError());
    CloseHandle(h);
    OsShellCopy16(folder, chars, (abs.c_str()));
    return 0;
}

// Keeps the folders it creates. On an error `full` comes back as empty text, even though Prepare
// had already worked out the path.
unsigned InstallPrepareFolder(unsigned chars, char16_t *folder, char16_t *full) {
    std::u16string fullPath, existed;
    unsigned err = Prepare(chars, folder, &fullPath, &existed);
    OsShellCopy16(full, chars, err ? u"" : (fullPath.c_str()));
    return err;
}

// Tests the game's own folder inside the given one. The longer path is written to the buffer
// before the test, so after a failure the buffer no longer holds what the caller passed; an empty
// folder is refused untouched.
int InstallTryFolder(unsigned chars, char16_t *folder) {
    if (!folder[0])
        return 0;
    std::u16string withGame = std::u16string(folder) + u"\\" + IInStrGetLocalizedGameName();
    OsShellCopy16(folder, chars, (withGame.c_str()));
    std::u16string full, existed;
    unsigned err = Prepare(chars, folder, &full, &existed);
    // Runs after a failure too, since Prepare may have made some of the folders before it stopped.
    if (!full.empty())
        RemoveCreated(full, existed);
    return err == 0;
}

// The system's own text for an error, without its line end.
static std::string ErrorText(unsigned err) {
    // System messages can contain placeholders such as %1, and no arguments are passed for them,
    // hence the ignore-inserts flag. If the lookup fails, n is 0 and the text stays empty.
    char16_t text[256] = {};
    DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, err, 0,
                             OsWide(text), 256,
                             nullptr);
    while (n && (text[n - 1] == u'\n' || text[n - 1] == u'\r' || text[n - 1] == u' '))
        text[--n] = 0;
    return OsShellToUtf8(text);
}

// Only the folders the check itself created are removed again: a folder the
// player made beforehand stays, even when empty.
int InstallCheckFolder(unsigned chars, char16_t *folder) {
    // The message is built while the folders still exist, so a lookup on the path can find it, and
    // it is passed on for showing once they are gone again.
    std::u16string full, existed;
    unsigned err = Prepare(chars, folder, &full, &existed);
    std::string message = InFolderCheckMessage(err, ErrorText, OsShellToUtf8(full.c_str()), RequiredMb());
    if (!full.empty())
        RemoveCreated(full, existed);
    return InFolderCheckShow(message);
}

void InstallGetDefaultFolder(unsigned chars, char16_t *directory) {
    ASSERTMSG(chars, "chars");
    ASSERTMSG(directory, "directory");
    ASSERT(*IInStrGetLocalizedGameName());
    char16_t path[MAX_PATH * 4];
    if (InstallGetPath(MAX_PATH * 4, path)) {
        std::u16string folder = InPathFolder(path);
        OsShellCopy16(directory, chars, (folder.c_str()));
        return;
    }
    std::u16string own = InProgramPath();
    // Without a separator find_last_of gives npos, and npos + 1 is 0, so the whole text is the
    // name. Only the two setup programs, compared with exact case, go on to the search below;
    // under another name the program's own folder is the answer.
    std::u16string name = own.substr(own.find_last_of(u"\\/") + 1);
    if (name != u"KsSetup.exe" && name != u"KsSetupFull.exe") {
        std::u16string folder = InPathFolder(own);
        OsShellCopy16(directory, chars, (folder.c_str()));
        return;
    }
    if (InFolderFindDefault(chars, directory))
        return;
    std::u16string fallback = u"C:\\" + std::u16string(IInStrGetLocalizedGameName());
    OsShellCopy16(directory, chars, (fallback.c_str()));
}

// The two arrays run in parallel, and a control id of 0 stands for the dialog's own title.
void InStrSetDialogTexts(HWND dialog, unsigned count, const int *controlIds, const unsigned *stringIndexes) {
    for (unsigned i = 0; i < count; ++i) {
        HWND control = controlIds[i] ? GetDlgItem(dialog, controlIds[i]) : dialog;
        SetWindowTextW(control, OsWide(OsShellFromUtf8(InStrGet(stringIndexes[i])).c_str()));
    }
}

// ---- the folder dialog ---------------------------------------------------------------

namespace {

// The dialog tests find the controls by these numbers, so both have to change together.
enum : int { ID_LABEL_PATH = 101, ID_LABEL_TREE = 102, ID_EDIT = 103, ID_TREE = 104 };

// Built in memory in the layout of a dialog resource (dialog units).
class DialogTemplate {
public:
    DialogTemplate() {
        Dword(DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU);
        Dword(0);
        // Must equal the number of Item calls below: two labels, the edit box, the tree and two
        // buttons.
        Word(6);
        Rect(0, 0, 313, 178);
        Word(0);  // menu
        Word(0);  // class
        Word(0);  // title
        // The point size and typeface are read only because DS_SETFONT is in the style; dropping
        // the flag means dropping both.
        Word(8);
        Text(u"MS Sans Serif");
        Item(ID_LABEL_PATH, 0x0082, WS_CHILD | WS_VISIBLE, 6, 6, 244, 8);
        Item(ID_EDIT, 0x0081, WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 6, 17, 244, 14);
        Item(ID_LABEL_TREE, 0x0082, WS_CHILD | WS_VISIBLE, 6, 36, 244, 8);
        Item(ID_TREE, 0, WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | TVS_HASBUTTONS | TVS_HASLINES |
                             TVS_LINESATROOT | TVS_SHOWSELALWAYS, 6, 47, 244, 127);
        Item(IDOK, 0x0080, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 257, 4, 50, 14);
        Item(IDCANCEL, 0x0080, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 257, 22, 50, 14);
    }
    // The pointer leads into the vector's storage, so it is valid only while this object lives.
    const DLGTEMPLATE *Get() const { return reinterpret_cast<const DLGTEMPLATE *>(m_words.data()); }

private:
    void Word(WORD w) { m_words.push_back(w); }
    // Low word first, as a DWORD lies in memory on Windows.
    void Dword(DWORD d) {
        Word(LOWORD(d));
        Word(HIWORD(d));
    }
    void Rect(short x, short y, short cx, short cy) {
        for (short v : {x, y, cx, cy})
            Word(WORD(v));
    }
    void Text(const char16_t *text) {
        for (; *text; ++text)
            Word(WORD(*text));
        Word(0);
    }
    // A control of a predefined class (its atom), or the tree view by name.
    void Item(int id, WORD atom, DWORD style, short x, short y, short cx, short cy) {
        // Each control record has to start on a DWORD boundary, so an odd count of words gets one
        // zero word of padding.
        if (m_words.size() % 2)
            Word(0);
        Dword(style);
        Dword(0);
        Rect(x, y, cx, cy);
        Word(WORD(id));
        if (atom) {
            // 0xFFFF says that the next word is a class atom and not the first letter of a class
            // name.
            Word(0xFFFF);
            Word(atom);
        } else {
            Text(OsU16(WC_TREEVIEWW));
        }
        Word(0);  // title
        Word(0);  // creation data
    }
    std::vector<WORD> m_words;
};

// Hangs on a tree item as its lParam. The item owns both members, and they are given back when the
// tree reports the item's deletion.
struct FolderItem {
    LPITEMIDLIST ids;      // from the desktop
    IShellFolder *parent;  // one reference
};

// Lives on the stack of InstallChooseFolder for the whole modal run. `path` and `chars` describe
// the caller's buffer, written only when OK is accepted; `initial` is a copy of the starting text,
// shown again when a selected item has no file path.
struct FolderDialog {
    HWND dialog = nullptr, tree = nullptr, edit = nullptr;
    HFONT font = nullptr;
    bool stockFont = false;
    char16_t *path = nullptr;
    unsigned chars = 0;
    std::u16string initial;
    IMalloc *alloc = nullptr;
    IShellFolder *desktop = nullptr;
};

FolderDialog *State(HWND dialog) {
    return reinterpret_cast<FolderDialog *>(GetWindowLongPtrW(dialog, GWLP_USERDATA));
}

FolderItem *ItemRecord(HWND tree, HTREEITEM item) {
    TVITEMW tv{};
    tv.mask = TVIF_PARAM;
    tv.hItem = item;
    if (!item || !SendMessageW(tree, TVM_GETITEMW, 0, LPARAM(&tv)))
        return nullptr;
    return reinterpret_cast<FolderItem *>(tv.lParam);
}

void CenterWindow(HWND window) {
    RECT r, area;
    GetWindowRect(window, &r);
    HWND owner = GetWindow(window, GW_OWNER);
    // Without a usable owner the window is centred in the desktop's work area.
    if (!owner || !GetWindowRect(owner, &area))
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    int w = r.right - r.left, h = r.bottom - r.top;
    // For an owner from x = 100 to 900 and a dialog 300 wide, the left edge is 100 + (800 - 300) /
    // 2 = 350.
    SetWindowPos(window, nullptr, area.left + (area.right - area.left - w) / 2,
                 area.top + (area.bottom - area.top - h) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Drive kinds that are not offered: floppies, removable and network drives,
// CD-ROMs and the network's entries.
bool SkippedDrive(IShellFolder *folder, LPCITEMIDLIST child) {
    SHDESCRIPTIONID desc{};
    // An entry whose description cannot be read is offered, not skipped.
    if (FAILED(SHGetDataFromIDListW(folder, child, SHGDFIL_DESCRIPTIONID, &desc, sizeof(desc))))
        return false;
    switch (desc.dwDescriptionId) {
    case 5: case 6: case 7: case 9: case 10: case 13: case 14: case 15: case 16: case 17:
        return true;
    default:
        return false;
    }
}

// Adds one entry below parentItem and returns true only if the tree took it. `child` stays the
// caller's to free; the item gets its own list counted from the desktop and its own reference to
// `folder`.
bool InsertChild(FolderDialog *d, HTREEITEM parentItem, IShellFolder *folder, LPCITEMIDLIST parentIds,
                 LPCITEMIDLIST child) {
    SFGAOF attrs = SFGAO_HASSUBFOLDER | SFGAO_FILESYSTEM | SFGAO_FOLDER | SFGAO_FILESYSANCESTOR |
                   SFGAO_COMPRESSED | SFGAO_HIDDEN | SFGAO_LINK;
    // `attrs` names the wanted attributes on the way in and holds those the entry has on the way
    // out.
    if (FAILED(folder->GetAttributesOf(1, &child, &attrs)))
        return false;
    // Drops hidden and compressed entries, and those that are neither in the file system nor lead
    // to it.
    if ((attrs & (SFGAO_HIDDEN | SFGAO_COMPRESSED)) || !(attrs & (SFGAO_FILESYSTEM | SFGAO_FILESYSANCESTOR)))
        return false;
    if (SkippedDrive(folder, child))
        return false;
    LPITEMIDLIST full = ILCombine(parentIds, child);
    if (!full)
        return false;
    SHFILEINFOW info{};
    UINT iconFlags = SHGFI_PIDL | SHGFI_SYSICONINDEX | SHGFI_SMALLICON | ((attrs & SFGAO_LINK) ? SHGFI_LINKOVERLAY : 0);
    // With SHGFI_PIDL the first argument is an item list and not a text, hence the cast. The
    // closed icon is copied out before the next query overwrites `info`.
    SHGetFileInfoW(reinterpret_cast<LPCWSTR>(full), 0, &info, sizeof(info), iconFlags);
    int icon = info.iIcon, selected = info.iIcon;
    if (attrs & SFGAO_FOLDER) {
        SHGetFileInfoW(reinterpret_cast<LPCWSTR>(full), 0, &info, sizeof(info), iconFlags | SHGFI_OPENICON);
        selected = info.iIcon;
    }
    SHGetFileInfoW(reinterpret_cast<LPCWSTR>(full), 0, &info, sizeof(info), SHGFI_PIDL | SHGFI_DISPLAYNAME);
    folder->AddRef();
    auto *record = new FolderItem{full, folder};
    TVINSERTSTRUCTW ins{};
    ins.hParent = parentItem;
    ins.hInsertAfter = TVI_LAST;
    ins.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM | TVIF_CHILDREN;
    ins.item.pszText = info.szDisplayName;
    ins.item.iImage = icon;
    ins.item.iSelectedImage = selected;
    ins.item.lParam = LPARAM(record);
    // Shows the expand button before any child is loaded; Expand fills the item when it is first
    // opened.
    ins.item.cChildren = (attrs & SFGAO_FOLDER) && (attrs & SFGAO_HASSUBFOLDER) ? 1 : 0;
    // No item exists after a failure, so no deletion notice will come and the record has to be
    // freed here.
    if (!SendMessageW(d->tree, TVM_INSERTITEMW, 0, LPARAM(&ins))) {
        d->alloc->Free(full);
        folder->Release();
        delete record;
        return false;
    }
    return true;
}

int CALLBACK CompareItems(LPARAM a, LPARAM b, LPARAM folder) {
    auto *ra = reinterpret_cast<FolderItem *>(a), *rb = reinterpret_cast<FolderItem *>(b);
    HRESULT hr = reinterpret_cast<IShellFolder *>(folder)->CompareIDs(0, ILFindLastID(ra->ids), ILFindLastID(rb->ids));
    // CompareIDs puts a signed result in the low 16 bits, so the cast to short brings back the
    // sign: 0xFFFF becomes -1. Only the last ids are compared because the lists must be relative
    // to `folder`.
    return short(HRESULT_CODE(hr));
}

void Expand(FolderDialog *d, HTREEITEM item) {
    // An item that already has children was filled earlier, and filling it again would double
    // them.
    if (SendMessageW(d->tree, TVM_GETNEXTITEM, TVGN_CHILD, LPARAM(item)))
        return;
    FolderItem *record = ItemRecord(d->tree, item);
    if (!record)
        return;
    IShellFolder *folder = nullptr;
    // The item without a parent is the desktop itself, which is used directly instead of being
    // bound. The extra reference lets the Release at the end serve both cases.
    if (!SendMessageW(d->tree, TVM_GETNEXTITEM, TVGN_PARENT, LPARAM(item))) {
        folder = d->desktop;
        folder->AddRef();
    } else if (FAILED(d->desktop->BindToObject(record->ids, nullptr, IID_IShellFolder,
                                               reinterpret_cast<void **>(&folder)))) {
        folder = nullptr;
    }
    unsigned inserted = 0;
    IEnumIDList *list = nullptr;
    // Tested against S_OK because EnumObjects can return S_FALSE, a success code, without giving a
    // list.
    if (folder && folder->EnumObjects(d->dialog, SHCONTF_FOLDERS, &list) == S_OK && list) {
        LPITEMIDLIST child = nullptr;
        while (list->Next(1, &child, nullptr) == S_OK) {
            inserted += InsertChild(d, item, folder, record->ids, child);
            d->alloc->Free(child);
        }
        list->Release();
    }
    if (inserted) {
        // The sort calls CompareItems with `folder`, so it has to come before the Release below.
        TVSORTCB sort{item, CompareItems, LPARAM(folder)};
        SendMessageW(d->tree, TVM_SORTCHILDRENCB, 0, LPARAM(&sort));
    } else {
        // Nothing was added, so the expand button is taken away.
        TVITEMW tv{};
        tv.mask = TVIF_CHILDREN;
        tv.hItem = item;
        tv.cChildren = 0;
        SendMessageW(d->tree, TVM_SETITEMW, 0, LPARAM(&tv));
    }
    if (folder)
        folder->Release();
}

void InitDialog(HWND dialog, FolderDialog *d) {
    d->dialog = dialog;
    d->tree = GetDlgItem(dialog, ID_TREE);
    d->edit = GetDlgItem(dialog, ID_EDIT);
    // From here on State finds the record; until then it returns null and FolderDialogProc handles
    // nothing.
    SetWindowLongPtrW(dialog, GWLP_USERDATA, LONG_PTR(d));
    CenterWindow(dialog);
    static const int kIds[] = {0, ID_LABEL_PATH, ID_LABEL_TREE, IDOK, IDCANCEL};
    static const unsigned kStrings[] = {3, 1, 2, 6, 7};
    InStrSetDialogTexts(dialog, 5, kIds, kStrings);
    // Remembered for Destroy, which deletes a font made by CreateFontW but not the system's stock
    // font.
    d->stockFont = (GetVersion() & 0x80000000u) != 0;
    d->font = d->stockFont ? HFONT(GetStockObject(DEFAULT_GUI_FONT))
                           : CreateFontW(12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                         OUT_TT_ONLY_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                         VARIABLE_PITCH | FF_SWISS, OsWide(u"MS Shell Dlg"));
    for (int id : {int(ID_EDIT), int(ID_LABEL_PATH), int(ID_LABEL_TREE), IDOK, IDCANCEL})
        SendDlgItemMessageW(dialog, id, WM_SETFONT, WPARAM(d->font), FALSE);
    SetWindowTextW(d->edit, OsWide(d->initial.c_str()));
    if (FAILED(SHGetDesktopFolder(&d->desktop)))
        d->desktop = nullptr;
    if (FAILED(SHGetMalloc(&d->alloc)))
        d->alloc = nullptr;
    SHFILEINFOW info{};
    auto images = HIMAGELIST(
        SHGetFileInfoW(OsWide(u"C:\\"), 0, &info, sizeof(info), SHGFI_SYSICONINDEX | SHGFI_SMALLICON));
    SendMessageW(d->tree, TVM_SETIMAGELIST, TVSIL_NORMAL, LPARAM(images));
    LPITEMIDLIST root = nullptr;
    // Without the desktop folder, the allocator or the root list the tree stays empty, but a path
    // can still be typed.
    if (!d->desktop || !d->alloc || FAILED(SHGetSpecialFolderLocation(dialog, CSIDL_DESKTOP, &root)))
        return;
    SHGetFileInfoW(reinterpret_cast<LPCWSTR>(root), 0, &info, sizeof(info),
                   SHGFI_PIDL | SHGFI_DISPLAYNAME | SHGFI_SYSICONINDEX | SHGFI_SMALLICON);
    // This reference belongs to the root item and is released with it, apart from the one `d`
    // holds.
    d->desktop->AddRef();
    auto *record = new FolderItem{root, d->desktop};
    TVINSERTSTRUCTW ins{};
    ins.hParent = TVI_ROOT;
    ins.hInsertAfter = TVI_LAST;
    ins.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM | TVIF_CHILDREN;
    ins.item.pszText = info.szDisplayName;
    ins.item.iImage = ins.item.iSelectedImage = info.iIcon;
    ins.item.lParam = LPARAM(record);
    ins.item.cChildren = 1;
    if (!SendMessageW(d->tree, TVM_INSERTITEMW, 0, LPARAM(&ins))) {
        d->alloc->Free(root);
        d->desktop->Release();
        delete record;
    }
}

// Proposes the game's folder inside the selected one: C:\Games gives C:\Games\Kestrune for a game
// called Kestrune, and C:\, which already ends in a backslash, gives C:\Kestrune.
void SelectionChanged(FolderDialog *d, HTREEITEM item) {
    FolderItem *record = ItemRecord(d->tree, item);
    char16_t path[MAX_PATH] = {};
    if (record && SHGetPathFromIDListW(record->ids, OsWide(path)) && path[0]) {
        std::u16string joined = path;
        if (joined.back() != u'\\')
            joined += u'\\';
        joined += IInStrGetLocalizedGameName();
        SetWindowTextW(d->edit, OsWide(joined.c_str()));
    } else {
        SetWindowTextW(d->edit, OsWide(d->initial.c_str()));
    }
}

void Destroy(FolderDialog *d) {
    // The items go first, because the deletion notices they cause still use the allocator and the
    // folder references.
    if (d->tree)
        SendMessageW(d->tree, TVM_DELETEITEM, 0, LPARAM(TVI_ROOT));
    if (d->font && !d->stockFont)
        DeleteObject(d->font);
    d->font = nullptr;
    if (d->alloc)
        d->alloc->Release();
    if (d->desktop)
        d->desktop->Release();
    d->alloc = nullptr;
    d->desktop = nullptr;
}

INT_PTR CALLBACK FolderDialogProc(HWND dialog, UINT msg, WPARAM wparam, LPARAM lparam) {
    if (msg == WM_INITDIALOG) {
        InitDialog(dialog, reinterpret_cast<FolderDialog *>(lparam));
        return TRUE;
    }
    FolderDialog *d = State(dialog);
    if (!d)
        return FALSE;
    switch (msg) {
    case WM_NOTIFY: {
        auto *hdr = reinterpret_cast<NMHDR *>(lparam);
        if (hdr->idFrom != ID_TREE)
            return FALSE;
        auto *tv = reinterpret_cast<NMTREEVIEWW *>(lparam);
        // Fills the item before the tree opens it, and the FALSE returned below lets the expansion
        // go on.
        if (hdr->code == TVN_ITEMEXPANDINGW && (tv->action & TVE_EXPAND))
            Expand(d, tv->itemNew.hItem);
        else if (hdr->code == TVN_SELCHANGEDW)
            SelectionChanged(d, tv->itemNew.hItem);
        else if (hdr->code == TVN_DELETEITEMW) {
            if (auto *record = reinterpret_cast<FolderItem *>(tv->itemOld.lParam)) {
                d->alloc->Free(record->ids);
                record->parent->Release();
                delete record;
            }
        }
        return FALSE;
    }
    case WM_COMMAND:
        if (LOWORD(wparam) == IDOK) {
            char16_t chosen[260] = {};
            GetWindowTextW(d->edit, OsWide(chosen), 260);
            // A refused folder leaves the dialog open for another try. On success `chosen` has
            // become the absolute path, and that is what the caller receives.
            if (InstallCheckFolder(260, chosen)) {
                OsShellCopy16(d->path, d->chars, chosen);
                EndDialog(dialog, 1);
            }
            return TRUE;
        }
        if (LOWORD(wparam) == IDCANCEL) {
            EndDialog(dialog, 0);
            return TRUE;
        }
        return FALSE;
    case WM_DESTROY:
        Destroy(d);
        return FALSE;
    default:
        return FALSE;
    }
}

const DialogTemplate &Template() {
    static const DialogTemplate s_template;
    return s_template;
}

// The tree view class has to be registered before the dialog is created, or creating the dialog
// fails.
void InFolderInitControls() {
    INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_TREEVIEW_CLASSES};
    InitCommonControlsEx(&icc);
}

}  // namespace

int InstallChooseFolder(unsigned chars, char16_t *folder) {
    InFolderInitControls();
    // Any success, including S_FALSE on a thread that is already initialised, needs its own
    // CoUninitialize; a failure must not have one.
    HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    FolderDialog d;
    d.path = folder;
    d.chars = chars;
    d.initial = folder;
    // Returns only after the dialog is gone, so `d` may live on this stack, and Destroy has
    // released its shell interfaces before COM is shut down.
    INT_PTR result = DialogBoxIndirectParamW(GetModuleHandleW(nullptr), Template().Get(), GetActiveWindow(),
                                             FolderDialogProc, LPARAM(&d));
    if (SUCCEEDED(com))
        CoUninitialize();
    ASSERTMSG(result != -1, "result != -1");
    return result == 1 ? 1 : 0;
}

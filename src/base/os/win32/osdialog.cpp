// Windows side of the small plain windows: each owns a window of its own
// class, painted through a 24-bit off-screen bitmap that its owner fills and
// GDI writes text into, with one timer, driven by a pump that also lets the
// owners idle. Also the small services kept with them.
#include "base/os/osdialog.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/os/osshell.h"
#include "base/os/win32/oswide.h"

#include <windows.h>
#include <aclapi.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

const char16_t kClassName[] = u"Morvayne_Dialog_Class";

struct DialogFont {
    HFONT font;
    int height;
};

struct DialogRecord {
    HBITMAP bitmap;
    uint8_t *bits;  // the bitmap's pixels, top-down rows
    std::vector<DialogFont> fonts;
    HDC memDc;  // while painting
    COsDialogOwner *owner;
    unsigned width;
    unsigned height;
    HWND window;
};

std::vector<DialogRecord> s_records;
std::vector<unsigned> s_freeIndexes;
HWND s_mostRecent;
std::atomic<bool> s_cancelled{false};
std::atomic<DWORD> s_pumpThread{0};

unsigned LiveCount() {
    return unsigned(s_records.size() - s_freeIndexes.size());
}

DialogRecord *RecordOf(COsDialogOwner *owner) {
    ASSERTMSG(owner->m_windowIndex < s_records.size(), "index < m_count");
    return &s_records[owner->m_windowIndex];
}

// The window's user data holds its record index plus one (0: none yet).
DialogRecord *RecordOfWindow(HWND window) {
    LONG_PTR stored = GetWindowLongPtrW(window, GWLP_USERDATA);
    if (stored <= 0 || size_t(stored) > s_records.size())
        return nullptr;
    DialogRecord *r = &s_records[size_t(stored - 1)];
    return r->owner ? r : nullptr;
}

void Paint(DialogRecord *r, HWND window, bool fromPaintMessage) {
    if (r->memDc)
        return;
    PAINTSTRUCT ps{};
    HDC dc = fromPaintMessage ? BeginPaint(window, &ps) : GetDC(window);
    if (!dc)
        return;
    r->memDc = CreateCompatibleDC(dc);
    if (r->memDc && !r->bitmap) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(info.bmiHeader);
        info.bmiHeader.biWidth = LONG(r->width);
        info.bmiHeader.biHeight = -LONG(r->height);  // top-down
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 24;
        info.bmiHeader.biCompression = BI_RGB;
        void *bits = nullptr;
        r->bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        r->bits = static_cast<uint8_t *>(bits);
    }
    if (r->memDc && r->bitmap) {
        // Rows of a width that is a multiple of 4 need no padding.
        const COLORREF face = GetSysColor(COLOR_BTNFACE);
        for (size_t i = 0, n = size_t(r->width) * r->height * 3; i < n; i += 3) {
            r->bits[i] = GetBValue(face);
            r->bits[i + 1] = GetGValue(face);
            r->bits[i + 2] = GetRValue(face);
        }
        HGDIOBJ old = SelectObject(r->memDc, r->bitmap);
        r->owner->OnPaint(r->bits, r->width);
        GdiFlush();
        BitBlt(dc, 0, 0, int(r->width), int(r->height), r->memDc, 0, 0, SRCCOPY);
        SelectObject(r->memDc, old);
    }
    if (r->memDc)
        DeleteDC(r->memDc);
    r->memDc = nullptr;
    if (fromPaintMessage)
        EndPaint(window, &ps);
    else
        ReleaseDC(window, dc);
}

LRESULT CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CREATE) {
        const auto *create = reinterpret_cast<const CREATESTRUCTW *>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, LONG_PTR(reinterpret_cast<uintptr_t>(create->lpCreateParams)) + 1);
        s_mostRecent = window;
    }
    DialogRecord *r = RecordOfWindow(window);
    switch (message) {
    case WM_DESTROY:
        if (r)
            r->window = nullptr;
        if (s_mostRecent == window)
            s_mostRecent = nullptr;
        break;
    case WM_PAINT:
        if (!r)
            break;
        Paint(r, window, true);
        return 0;
    case WM_ACTIVATEAPP:
        SetPriorityClass(GetCurrentProcess(), wParam ? NORMAL_PRIORITY_CLASS : IDLE_PRIORITY_CLASS);
        break;
    case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) == SC_KEYMENU)
            return 0;
        break;
    case WM_LBUTTONDOWN:
        SetCapture(window);
        break;
    case WM_LBUTTONUP:
        ReleaseCapture();
        break;
    default:
        break;
    }
    if (r && r->window) {
        OsInputMsg msg{};
        msg.window = window;
        msg.message = message;
        msg.wParam = wParam;
        msg.lParam = lParam;
        OsInputEvent event{};
        if (OsInputTranslate(msg, &event))
            r->owner->OnInput(event);
        if (message == WM_CLOSE)
            return 0;  // the translation destroyed the window
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

bool RegisterDialogClass() {
    static const bool s_registered = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = DialogProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        wc.hIcon = LoadIconW(wc.hInstance, MAKEINTRESOURCEW(1));
        if (!wc.hIcon)
            wc.hIcon = LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION));
        wc.lpszClassName = OsWide(kClassName);
        return RegisterClassW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    }();
    return s_registered;
}

void FreeRecord(unsigned index) {
    s_freeIndexes.push_back(index);
    if (LiveCount() == 0) {
        s_records.clear();
        s_records.shrink_to_fit();
        s_freeIndexes.clear();
        s_freeIndexes.shrink_to_fit();
    }
}

// The indexes the other platform layers give the system's code page and the
// user's language.
uint32_t CodePageIndex() {
    switch (GetACP()) {
    case 932: return 5;
    case 936: return 4;
    case 949: return 2;
    case 950: return 3;
    case 1250: return 6;
    case 1251: return 7;
    case 1252: return 1;
    default: return 0;
    }
}

uint32_t UserLanguageIndex() {
    const LANGID lang = GetUserDefaultUILanguage();
    switch (PRIMARYLANGID(lang)) {
    case LANG_KOREAN: return 1;
    case LANG_FRENCH: return 2;
    case LANG_GERMAN: return 3;
    case LANG_ITALIAN: return 4;
    case LANG_SPANISH: case LANG_CATALAN: case LANG_BASQUE: case LANG_GALICIAN: return 5;
    case LANG_JAPANESE: return 8;
    case LANG_POLISH: return 9;
    case LANG_RUSSIAN: return 10;
    case LANG_CHINESE:
        switch (SUBLANGID(lang)) {
        case SUBLANG_CHINESE_TRADITIONAL: case SUBLANG_CHINESE_HONGKONG: case SUBLANG_CHINESE_MACAU: return 6;
        case SUBLANG_CHINESE_SIMPLIFIED: case SUBLANG_CHINESE_SINGAPORE: return 7;
        default: return 0;
        }
    default: return 0;
    }
}

// Japanese, Korean and Chinese text breaks anywhere when the system and the
// user speak the same one of them.
bool EastAsianPair() {
    static const struct { uint32_t codePage, lang; } kPairs[] = {{5, 8}, {2, 1}, {3, 6}, {4, 7}};
    const uint32_t cp = CodePageIndex(), lang = UserLanguageIndex();
    for (const auto &p : kPairs)
        if (p.codePage == cp && p.lang == lang)
            return true;
    return false;
}

int Measure(HDC dc, const char16_t *text, size_t count) {
    SIZE size{};
    if (!count || !GetTextExtentPoint32W(dc, OsWide(text), int(count), &size))
        return 0;
    return int(size.cx);
}

}  // namespace

void OsDialogAllowHeadless(bool) {}

unsigned OsDialogRecordCount() {
    return LiveCount();
}

bool OsDialogCreate(COsDialogOwner *owner, const char16_t *title, unsigned width, unsigned height,
                    bool withSystemMenu) {
    ASSERT(owner);
    if (s_cancelled || !RegisterDialogClass())
        return false;
    width = (width + 3) & ~3u;
    height = (height + 3) & ~3u;
    unsigned index;
    if (!s_freeIndexes.empty()) {
        index = s_freeIndexes.back();
        s_freeIndexes.pop_back();
    } else {
        index = unsigned(s_records.size());
        s_records.emplace_back();
    }
    DialogRecord &r = s_records[index];
    r = DialogRecord{};
    r.owner = owner;
    r.width = width;
    r.height = height;
    owner->m_windowIndex = index;

    const DWORD style = withSystemMenu ? 0x10CA0000 : 0x10C20000;
    RECT rect{0, 0, LONG(width), LONG(height)};
    AdjustWindowRect(&rect, style, FALSE);
    const int x = (GetSystemMetrics(SM_CXSCREEN) - int(width)) / 2 + rect.left;
    const int y = (GetSystemMetrics(SM_CYSCREEN) - int(height)) / 2 + rect.top;
    HWND window = CreateWindowExW(0, OsWide(kClassName), OsWide(title), style, x, y, rect.right - rect.left,
                                  rect.bottom - rect.top, nullptr, nullptr, GetModuleHandleW(nullptr),
                                  reinterpret_cast<void *>(uintptr_t(index)));
    if (!window) {
        s_records[index].owner = nullptr;
        owner->m_windowIndex = ~0u;
        FreeRecord(index);
        return false;
    }
    s_records[index].window = window;
    return true;
}

void OsDialogDestroy(COsDialogOwner *owner) {
    DialogRecord *r = RecordOf(owner);
    ASSERTMSG(!r->memDc, "!data->memDc");
    if (r->bitmap)
        DeleteObject(r->bitmap);
    for (DialogFont &f : r->fonts)
        DeleteObject(f.font);
    if (HWND window = r->window)
        DestroyWindow(window);
    // The window's messages during its destruction may have grown the array.
    r = RecordOf(owner);
    *r = DialogRecord{};
    const unsigned index = owner->m_windowIndex;
    owner->m_windowIndex = ~0u;
    FreeRecord(index);
}

bool OsDialogDestroyWindowOnly(COsDialogOwner *owner) {
    DialogRecord *r = RecordOf(owner);
    if (!r->window)
        return false;
    DestroyWindow(r->window);
    RecordOf(owner)->window = nullptr;
    return true;
}

HOsWindow OsDialogGetWindow(COsDialogOwner *owner) {
    return RecordOf(owner)->window;
}

void OsDialogGetSize(COsDialogOwner *owner, unsigned *width, unsigned *height) {
    DialogRecord *r = RecordOf(owner);
    *width = r->width;
    *height = r->height;
}

void OsDialogResize(COsDialogOwner *owner, unsigned width, unsigned height) {
    DialogRecord *r = RecordOf(owner);
    ASSERTMSG(!r->memDc, "!data->memDc");
    r->width = (width + 3) & ~3u;
    r->height = (height + 3) & ~3u;
    if (r->bitmap)
        DeleteObject(r->bitmap);
    r->bitmap = nullptr;
    r->bits = nullptr;
    if (!r->window)
        return;
    const DWORD style = DWORD(GetWindowLongPtrW(r->window, GWL_STYLE));
    RECT rect{0, 0, LONG(r->width), LONG(r->height)};
    AdjustWindowRect(&rect, style, FALSE);
    SetWindowPos(r->window, nullptr, 0, 0, rect.right - rect.left, rect.bottom - rect.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    Paint(RecordOf(owner), r->window, false);
}

int OsDialogAddFont(COsDialogOwner *owner, int height, bool bold, bool underline) {
    DialogRecord *r = RecordOf(owner);
    const int pixels = height < 0 ? -height : height;
    HFONT font = CreateFontW(height, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, underline, FALSE, DEFAULT_CHARSET,
                             OUT_TT_ONLY_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, VARIABLE_PITCH | FF_SWISS,
                             pixels < 21 ? OsWide(u"MS Shell Dlg") : nullptr);
    r->fonts.push_back({font, pixels});
    return int(r->fonts.size() - 1);
}

int OsDialogGetFontHeight(COsDialogOwner *owner, unsigned font) {
    DialogRecord *r = RecordOf(owner);
    return font < r->fonts.size() ? r->fonts[font].height : 0;
}

unsigned OsDialogGetFontSizeClass(COsDialogOwner *owner, unsigned font) {
    if (CodePageIndex() == 0 || UserLanguageIndex() == 0)
        return 0;
    const int h = OsDialogGetFontHeight(owner, font);
    return h <= 11 ? 1 : h <= 17 ? 2 : 3;
}

const char16_t *OsDialogDrawText(COsDialogOwner *owner, unsigned font, uint32_t colour, const int32_t rect[4],
                                 unsigned flags, const char16_t *text, const char16_t **nextLine) {
    DialogRecord *r = RecordOf(owner);
    if (nextLine)
        *nextLine = text;
    if (!r->memDc || font >= r->fonts.size() || !r->fonts[font].font || !text)
        return text;
    HDC dc = r->memDc;
    HGDIOBJ oldFont = SelectObject(dc, r->fonts[font].font);
    const char16_t *end = text;
    while (*end && *end != u'\n')
        ++end;
    size_t count = size_t(end - text);
    const int width = rect[2] - rect[0], height = rect[3] - rect[1];
    if (flags & OS_DRAW_WRAP) {
        INT fit = 0;
        SIZE size{};
        if (count && !GetTextExtentExPointW(dc, OsWide(text), int(count), width, &fit, nullptr, &size))
            fit = 0;
        size_t fitted = size_t(fit);
        if (fitted < count && !EastAsianPair()) {
            size_t space = fitted;
            while (space > 1 && text[space] != u' ')
                --space;
            if (space > 1 || text[1] == u' ')
                fitted = space;
        }
        count = fitted ? fitted : (count ? 1 : 0);  // always move on
    }
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    const int textWidth = Measure(dc, text, count);
    const int x = (flags & OS_DRAW_RIGHT) ? rect[2] - textWidth
                  : (flags & OS_DRAW_CENTER) ? rect[0] + (width - textWidth) / 2 : rect[0];
    int y = (flags & OS_DRAW_BOTTOM) ? rect[3] - metrics.tmAscent : rect[1];
    if (!(flags & OS_DRAW_BOTTOM) && (flags & OS_DRAW_VCENTER))
        y += (height - metrics.tmHeight) / 2;
    // The colour is 0x00RRGGBB.
    SetTextColor(dc, RGB((colour >> 16) & 255, (colour >> 8) & 255, colour & 255));
    SetBkMode(dc, TRANSPARENT);
    const RECT clip{rect[0], rect[1], rect[2], rect[3]};
    ExtTextOutW(dc, x, y, (flags & OS_DRAW_WRAP) ? 0 : ETO_CLIPPED, &clip, OsWide(text), UINT(count), nullptr);
    GdiFlush();
    SelectObject(dc, oldFont);
    if (nextLine) {
        const char16_t *next = text + count;
        while (*next == u' ')
            ++next;
        if (*next == u'\n')
            ++next;
        *nextLine = next;
    }
    return text;
}

unsigned OsDialogGetTextWidth(COsDialogOwner *owner, unsigned font, const char16_t *text) {
    DialogRecord *r = RecordOf(owner);
    if (!r->memDc || font >= r->fonts.size() || !r->fonts[font].font || !text)
        return 0;
    HGDIOBJ old = SelectObject(r->memDc, r->fonts[font].font);
    const int width = Measure(r->memDc, text, std::char_traits<char16_t>::length(text));
    SelectObject(r->memDc, old);
    return unsigned(width);
}

void OsDialogSetTimer(COsDialogOwner *owner, unsigned ms) {
    if (HWND window = RecordOf(owner)->window)
        SetTimer(window, 1, ms, nullptr);
}

void OsDialogKillTimer(COsDialogOwner *owner) {
    if (HWND window = RecordOf(owner)->window)
        KillTimer(window, 1);
}

void OsDialogRepaint(COsDialogOwner *owner) {
    DialogRecord *r = RecordOf(owner);
    if (r->window)
        Paint(r, r->window, false);
}

void OsDialogCancelAll() {
    s_cancelled = true;
    // A pump waiting in GetMessage is woken by a message to its thread.
    if (DWORD thread = s_pumpThread.load())
        PostThreadMessageW(thread, WM_NULL, 0, 0);
}

bool OsDialogIsCancelled() {
    return s_cancelled;
}

void OsDialogCancelResetForTest() {
    s_cancelled = false;
}

bool OsPumpMessages(bool block) {
    if (LiveCount() == 0 || s_cancelled)
        return false;
    s_pumpThread = GetCurrentThreadId();
    MSG msg{};
    if (!PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
        for (size_t i = 0; i < s_records.size(); ++i)
            if (s_records[i].owner && s_records[i].window)
                s_records[i].owner->OnIdle();
        if (!block)
            return true;
    }
    if (s_cancelled || GetMessageW(&msg, nullptr, 0, 0) <= 0 || s_cancelled)
        return false;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
    return true;
}

HOsWindow OsDialogGetMostRecent() {
    return s_mostRecent;
}

void OsWindowCenter(HOsWindow handle) {
    HWND window = static_cast<HWND>(handle);
    RECT rect{};
    if (!window || !GetWindowRect(window, &rect))
        return;
    const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    const int ww = rect.right - rect.left, wh = rect.bottom - rect.top;
    int x = (sw - ww) / 2, y = (sh - wh) / 2;
    x = x < 0 ? 0 : (x + ww > sw ? sw - ww : x);
    y = y < 0 ? 0 : (y + wh > sh ? sh - wh : y);
    SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void OsWindowMinimize(HOsWindow handle) {
    HWND window = static_cast<HWND>(handle);
    if (IsWindow(window) && !IsIconic(window))
        ShowWindow(window, SW_MINIMIZE);
}

void OsWindowRestore(HOsWindow handle) {
    HWND window = static_cast<HWND>(handle);
    if (IsWindow(window))
        ShowWindow(window, SW_RESTORE);
}

// ---- small services ------------------------------------------------------------------

static std::mutex s_serviceLock;
static char16_t s_appTitle[256] = u"The application";
static uint32_t s_appWord;
static char16_t s_userDataFolder[MAX_PATH];

void OsSetAppTitle(const char16_t *title, uint32_t word) {
    std::lock_guard<std::mutex> hold(s_serviceLock);
    OsShellCopy16(s_appTitle, 256, title);
    s_appWord = word;
}

const char16_t *OsGetAppTitle() {
    return s_appTitle;
}

uint32_t OsGetAppWord() {
    return s_appWord;
}

void OsGetUserDataFolder(char16_t *buffer, unsigned chars) {
    std::lock_guard<std::mutex> hold(s_serviceLock);
    if (s_userDataFolder[0]) {
        OsShellCopy16(buffer, chars, s_userDataFolder);
        return;
    }
    std::string program = OsShellProgramPath();
    const size_t slash = program.find_last_of("\\/");
    std::string folder = slash == std::string::npos ? std::string() : program.substr(0, slash);
    OsShellMakeDirs(folder);
    OsShellCopy16(buffer, chars, OsShellFromUtf8(folder.c_str()).c_str());
}

void OsSetUserDataFolder(const char16_t *path) {
    std::lock_guard<std::mutex> hold(s_serviceLock);
    if (s_userDataFolder[0] || !path || !path[0])
        return;
    OsShellCopy16(s_userDataFolder, MAX_PATH, path);
    OsShellMakeDirs(OsShellToUtf8(path));
}

void OsResetUserDataFolderForTest() {
    s_userDataFolder[0] = 0;
}

unsigned OsFpuGetPrecision() {
    uint16_t cw = 0;
    __asm__ volatile("fnstcw %0" : "=m"(cw));
    return cw & 0x300u;
}

unsigned OsFpuSetPrecision(unsigned bits) {
    uint16_t cw = 0;
    __asm__ volatile("fnstcw %0" : "=m"(cw));
    const unsigned old = cw & 0x300u;
    if (old == (bits & 0x300u))
        return bits;
    cw = uint16_t((cw & ~0x300u) | (bits & 0x300u));
    __asm__ volatile("fldcw %0" : : "m"(cw));
    return old;
}

// ole32 and its GUID maker are loaded on first use.
bool OsCreateGuid(uint8_t guid[16]) {
    using CoCreateGuidProc = HRESULT(WINAPI *)(GUID *);
    static const CoCreateGuidProc s_create = []() -> CoCreateGuidProc {
        HMODULE ole = LoadLibraryA("ole32.dll");
        FARPROC found = ole ? GetProcAddress(ole, "CoCreateGuid") : nullptr;
        return reinterpret_cast<CoCreateGuidProc>(reinterpret_cast<void *>(found));
    }();
    GUID made{};
    if (!s_create || FAILED(s_create(&made))) {
        memset(guid, 0, 16);
        return false;
    }
    memcpy(guid, &made, 16);
    return true;
}

static void Widen(const char *narrow, unsigned chars, char16_t *out) {
    int n = MultiByteToWideChar(CP_ACP, 0, narrow, -1, nullptr, 0);
    std::u16string wide(size_t(n > 0 ? n : 1), u'\0');
    if (n > 0)
        MultiByteToWideChar(CP_ACP, 0, narrow, -1, OsWide(wide.data()), n);
    OsShellCopy16(out, chars, wide.c_str());
}

void OsGetComputerName(unsigned chars, char16_t *name) {
    char narrow[16] = {};
    DWORD size = sizeof(narrow);
    if (!GetComputerNameA(narrow, &size))
        narrow[0] = 0;
    Widen(narrow, chars, name);
}

void OsGetUserName(unsigned chars, char16_t *name) {
    char narrow[257] = {};
    DWORD size = sizeof(narrow);
    if (!GetUserNameA(narrow, &size))
        narrow[0] = 0;
    Widen(narrow, chars, name);
}

uint64_t OsFileTimeFromDate(const OsTimeDesc &d) {
    // Checked here too: not every system's conversion refuses 29 February of
    // a common year.
    static const uint8_t kDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (d.year < 1601 || d.year > 30827 || d.month < 1 || d.month > 12 || d.day < 1 ||
        d.day > kDays[d.month - 1] || d.hour > 23 || d.minute > 59 || d.second > 59)
        return 0;
    const bool leap = (d.year % 4 == 0 && d.year % 100 != 0) || d.year % 400 == 0;
    if (d.month == 2 && d.day == 29 && !leap)
        return 0;
    SYSTEMTIME st{};
    st.wYear = WORD(d.year);
    st.wMonth = WORD(d.month);
    st.wDay = WORD(d.day);
    st.wHour = WORD(d.hour);
    st.wMinute = WORD(d.minute);
    st.wSecond = WORD(d.second);
    FILETIME ft{};
    if (!SystemTimeToFileTime(&st, &ft))
        return 0;
    return uint64_t(ft.dwHighDateTime) << 32 | ft.dwLowDateTime;
}

// An empty (null) access list: everyone may use the file.
bool OsFileOpenToEveryone(const char16_t *path) {
    std::u16string p = path;
    return SetNamedSecurityInfoW(OsWide(p.data()), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                 nullptr, nullptr) == ERROR_SUCCESS;
}

bool OsSetFileAttributes(const char16_t *path, uint32_t attributes) {
    return SetFileAttributesW(OsWide(path), attributes) != FALSE;
}

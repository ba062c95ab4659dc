// Windows side of the small plain windows: each owns a window of its own
// class, painted through a 24-bit off-screen bitmap that its owner fills and
// GDI writes text into, with one system timer. Also the system services kept
// with them.
#include "base/os/osdialog.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/os/osdialogplatform.h"
#include "base/os/osshell.h"
#include "base/os/ossysinfo.h"
#include "base/os/win32/oswide.h"

#include <windows.h>
#include <aclapi.h>

#include <atomic>
#include <cstring>
#include <string>

// The bitmap and its bits outlive a paint and are reused by the next one. The device contexts,
// oldBitmap and paint mean something only between a successful OsDialogPlatformBeginPaint and
// OsDialogPlatformEndPaint.
struct OsDialogPlatformRecord {
    HBITMAP bitmap;
    // Points into memory that belongs to the bitmap. Deleting the bitmap ends it, so the two are
    // cleared together.
    uint8_t *bits;  // the bitmap's pixels, top-down rows
    // While painting: the window's device context, the memory one the owner's
    // text goes into, and what the memory one held before.
    HDC dc;
    HDC memDc;
    HGDIOBJ oldBitmap;
    PAINTSTRUCT paint;
    // Remembers how dc was obtained, because EndPaint must answer BeginPaint and ReleaseDC must
    // answer GetDC.
    bool fromPaintMessage;
};

namespace {

const char16_t kClassName[] = u"Morvayne_Dialog_Class";

// Written by the thread that pumps and read by whichever thread wakes it, hence atomic. Zero means
// that no pump has run yet.
std::atomic<DWORD> s_pumpThread{0};

HWND Hwnd(HOsWindow window) {
    return static_cast<HWND>(window);
}

// The window's user data holds its record index plus one (0: none yet).
OsDialogRecord *RecordOfWindow(HWND window) {
    const LONG_PTR stored = GetWindowLongPtrW(window, GWLP_USERDATA);
    // Messages sent before WM_CREATE find 0 here and get no record; a stored 1 means index 0.
    return stored > 0 ? OsDialogRecordAt(unsigned(stored - 1)) : nullptr;
}

// Handles what the window itself needs first, then offers the message to the owner as an input
// event, and last lets the system's default run. The default also follows a delivered event,
// except for WM_CLOSE.
LRESULT CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CREATE) {
        const auto *create = reinterpret_cast<const CREATESTRUCTW *>(lParam);
        // The creation parameter is the record index itself cast to a pointer, not an address.
        // Index 0 arrives as null and is stored as 1, which keeps it apart from an unset value.
        SetWindowLongPtrW(window, GWLP_USERDATA, LONG_PTR(reinterpret_cast<uintptr_t>(create->lpCreateParams)) + 1);
    }
    OsDialogRecord *r = RecordOfWindow(window);
    switch (message) {
    case WM_DESTROY:
        OsDialogForgetWindow(window);
        break;
    case WM_PAINT:
        // Unpainted, the system's default validates the window.
        if (r && OsDialogPaint(r, true))
            return 0;
        break;
    case WM_ACTIVATEAPP:
        // Affects the whole process: while another application is active, all threads here run at
        // idle priority.
        SetPriorityClass(GetCurrentProcess(), wParam ? NORMAL_PRIORITY_CLASS : IDLE_PRIORITY_CLASS);
        break;
    case WM_SYSCOMMAND:
        // The system uses the low four bits of wParam in WM_SYSCOMMAND for itself, so they are
        // masked off before comparing. Swallowing SC_KEYMENU keeps Alt or F10 from entering the
        // menu loop, which would hold up the caller's pump.
        if ((wParam & 0xFFF0) == SC_KEYMENU)
            return 0;
        break;
    case WM_LBUTTONDOWN:
        // With the capture set, the button's release still reaches this window when the mouse has
        // left it.
        SetCapture(window);
        break;
    case WM_LBUTTONUP:
        ReleaseCapture();
        break;
    default:
        break;
    }
    // Without a record, or before the record has its window handle, there is no one to tell and
    // the message goes on to the default.
    if (r && r->window) {
        OsInputMsg msg{};
        msg.window = window;
        msg.message = message;
        msg.wParam = wParam;
        msg.lParam = lParam;
        OsInputEvent event{};
        // Translates at once, without the input queue, so the owner's OnInput runs inside the
        // window procedure.
        if (OsInputTranslate(msg, &event))
            r->owner->OnInput(event);
        // The default procedure would call DestroyWindow on the same handle a second time.
        if (message == WM_CLOSE)
            return 0;  // the translation destroyed the window
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

bool RegisterDialogClass() {
    // Runs once per process and keeps its result, so a failed registration is not tried again. A
    // class that already exists counts as registered.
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

// The index the other platform layers give the user's language.
uint32_t UserLanguageIndex() {
    // A language identifier keeps the primary language in its low ten bits and the variant above
    // them. For Chinese the variant decides: 0x0404 is variant 1, traditional, and gives 6; 0x0804
    // is variant 2, simplified, and gives 7. Languages not listed give 0.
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

// The font selected into the memory context for one text call.
class CSelectFont {
public:
    // The memory context exists only while painting, so measuring and drawing text both need a
    // paint in progress. m_dc must stay declared before m_old, whose initializer uses it.
    CSelectFont(OsDialogRecord *r, void *face)
        : m_dc(r->platform->memDc), m_old(SelectObject(m_dc, static_cast<HFONT>(face))) {}
    // Putting the old font back leaves the face unselected, so that OsDialogPlatformDestroyFont
    // can delete it.
    ~CSelectFont() { SelectObject(m_dc, m_old); }
    HDC dc() const { return m_dc; }

private:
    HDC m_dc;
    HGDIOBJ m_old;
};

}  // namespace

void OsDialogAllowHeadless(bool) {}

OsDialogPlatformRecord *OsDialogPlatformNewRecord() {
    return new OsDialogPlatformRecord{};
}

void OsDialogPlatformFreeRecord(OsDialogPlatformRecord *platform) {
    // GDI does not delete a bitmap that is still selected into a context, so a paint must have
    // ended before this.
    if (platform && platform->bitmap)
        DeleteObject(platform->bitmap);
    delete platform;
}

HOsWindow OsDialogPlatformCreateWindow(OsDialogRecord *r, unsigned index, const char16_t *title,
                                       bool withSystemMenu) {
    if (!RegisterDialogClass())
        return nullptr;
    // The two styles differ in one bit, 0x00080000, which is WS_SYSMENU.
    const DWORD style = withSystemMenu ? 0x10CA0000 : 0x10C20000;
    RECT rect{0, 0, LONG(r->width), LONG(r->height)};
    AdjustWindowRect(&rect, style, FALSE);
    // Centres the client area, not the frame. AdjustWindowRect leaves rect.left negative by the
    // border's width: on a screen 1920 wide, a width of 400 and a border of 3 give 760 - 3 = 757,
    // and the client area starts at 760.
    const int x = (GetSystemMetrics(SM_CXSCREEN) - int(r->width)) / 2 + rect.left;
    const int y = (GetSystemMetrics(SM_CYSCREEN) - int(r->height)) / 2 + rect.top;
    return CreateWindowExW(0, OsWide(kClassName), OsWide(title), style, x, y, rect.right - rect.left,
                           rect.bottom - rect.top, nullptr, nullptr, GetModuleHandleW(nullptr),
                           reinterpret_cast<void *>(uintptr_t(index)));
}

void OsDialogPlatformDestroyWindow(HOsWindow window) {
    DestroyWindow(Hwnd(window));
}

// Drops the bitmap of the old size; the next OsDialogPlatformBeginPaint makes one from the
// record's new size. Must not be called during a paint, when the bitmap is selected.
void OsDialogPlatformResize(OsDialogRecord *r) {
    OsDialogPlatformRecord *p = r->platform;
    if (p->bitmap)
        DeleteObject(p->bitmap);
    p->bitmap = nullptr;
    p->bits = nullptr;
    if (!r->window)
        return;
    // The window's present style is read back because the frame around the client area depends on
    // it.
    const DWORD style = DWORD(GetWindowLongPtrW(Hwnd(r->window), GWL_STYLE));
    RECT rect{0, 0, LONG(r->width), LONG(r->height)};
    AdjustWindowRect(&rect, style, FALSE);
    SetWindowPos(Hwnd(r->window), nullptr, 0, 0, rect.right - rect.left, rect.bottom - rect.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Returns the pixels to fill, or null when a context or the bitmap could not be made. On null
// whatever was acquired has been released already, so OsDialogPlatformEndPaint may follow only a
// non-null result.
uint8_t *OsDialogPlatformBeginPaint(OsDialogRecord *r, bool fromSystem) {
    OsDialogPlatformRecord *p = r->platform;
    HWND window = Hwnd(r->window);
    p->fromPaintMessage = fromSystem;
    // BeginPaint also validates the update region; without it the system would keep sending
    // WM_PAINT. A paint begun outside that message has no region to validate and takes a plain
    // context.
    p->dc = fromSystem ? BeginPaint(window, &p->paint) : GetDC(window);
    if (!p->dc)
        return nullptr;
    p->memDc = CreateCompatibleDC(p->dc);
    if (p->memDc && !p->bitmap) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(info.bmiHeader);
        info.bmiHeader.biWidth = LONG(r->width);
        info.bmiHeader.biHeight = -LONG(r->height);  // top-down
        info.bmiHeader.biPlanes = 1;
        // Rows of a DIB are padded to four bytes: a width of 101 takes 303 bytes of pixels but 304
        // per row.
        info.bmiHeader.biBitCount = 24;
        info.bmiHeader.biCompression = BI_RGB;
        void *bits = nullptr;
        p->bitmap = CreateDIBSection(p->dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        p->bits = static_cast<uint8_t *>(bits);
    }
    if (p->memDc && p->bitmap) {
        p->oldBitmap = SelectObject(p->memDc, p->bitmap);
        return p->bits;
    }
    if (p->memDc)
        DeleteDC(p->memDc);
    p->memDc = nullptr;
    if (fromSystem)
        EndPaint(window, &p->paint);
    else
        ReleaseDC(window, p->dc);
    return nullptr;
}

void OsDialogPlatformEndPaint(OsDialogRecord *r) {
    OsDialogPlatformRecord *p = r->platform;
    HWND window = Hwnd(r->window);
    GdiFlush();
    BitBlt(p->dc, 0, 0, int(r->width), int(r->height), p->memDc, 0, 0, SRCCOPY);
    // The bitmap has to leave the context before the context goes, so that a later resize can
    // delete it.
    SelectObject(p->memDc, p->oldBitmap);
    DeleteDC(p->memDc);
    p->memDc = nullptr;
    if (p->fromPaintMessage)
        EndPaint(window, &p->paint);
    else
        ReleaseDC(window, p->dc);
    p->dc = nullptr;
}

uint32_t OsDialogPlatformFaceColour() {
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    // COLORREF keeps red in the lowest byte, while the callers' colours keep it in the third: red
    // 212, green 208, blue 200 become 0xD4D0C8.
    return uint32_t(GetRValue(face)) << 16 | uint32_t(GetGValue(face)) << 8 | GetBValue(face);
}

void *OsDialogPlatformCreateFont(int height, bool bold, bool underline) {
    // A negative height asks CreateFontW for the character height and a positive one for the cell
    // height, so the size test uses the absolute value. At -12 the face is MS Shell Dlg; at 24 no
    // name is given and the system picks one by pitch and family.
    const int pixels = height < 0 ? -height : height;
    return CreateFontW(height, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, underline, FALSE, DEFAULT_CHARSET,
                       OUT_TT_ONLY_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, VARIABLE_PITCH | FF_SWISS,
                       pixels < 21 ? OsWide(u"MS Shell Dlg") : nullptr);
}

void OsDialogPlatformDestroyFont(void *face) {
    if (face)
        DeleteObject(static_cast<HFONT>(face));
}

// A font the system could not make draws nothing.
bool OsDialogPlatformFontReady(const void *face) {
    return face != nullptr;
}

unsigned OsDialogPlatformMeasure(OsDialogRecord *r, void *face, const char16_t *text, size_t count) {
    SIZE size{};
    CSelectFont font(r, face);
    if (!count || !GetTextExtentPoint32W(font.dc(), OsWide(text), int(count), &size))
        return 0;
    return unsigned(size.cx);
}

size_t OsDialogPlatformFit(OsDialogRecord *r, void *face, const char16_t *text, size_t count, int width) {
    INT fit = 0;
    SIZE size{};
    CSelectFont font(r, face);
    // Counts the leading characters that fit in width. A failed call gives 0, the same as when
    // nothing fits.
    if (!GetTextExtentExPointW(font.dc(), OsWide(text), int(count), width, &fit, nullptr, &size))
        return 0;
    return size_t(fit);
}

void OsDialogPlatformMetrics(OsDialogRecord *r, void *face, int *ascent, int *lineHeight) {
    // Zeroed first, so a failed call reports 0 for both values.
    TEXTMETRICW metrics{};
    CSelectFont font(r, face);
    GetTextMetricsW(font.dc(), &metrics);
    *ascent = int(metrics.tmAscent);
    *lineHeight = int(metrics.tmHeight);
}

void OsDialogPlatformDrawText(OsDialogRecord *r, void *face, int x, int y, const char16_t *text, size_t count,
                              uint32_t colour, const int32_t *clip) {
    CSelectFont font(r, face);
    TEXTMETRICW metrics{};
    // The caller's y is the baseline: y = 40 with an ascent of 12 puts the cell's top at 28.
    GetTextMetricsW(font.dc(), &metrics);
    SetTextColor(font.dc(), RGB((colour >> 16) & 255, (colour >> 8) & 255, colour & 255));
    // Keeps the owner's pixels between the strokes instead of filling the cell.
    SetBkMode(font.dc(), TRANSPARENT);
    const RECT box = clip ? RECT{clip[0], clip[1], clip[2], clip[3]} : RECT{};
    // GDI places text by the top of its cell.
    ExtTextOutW(font.dc(), x, y - int(metrics.tmAscent), clip ? ETO_CLIPPED : 0, clip ? &box : nullptr,
                OsWide(text), UINT(count), nullptr);
    // GDI may batch its drawing. The flush finishes the text in the bitmap before the owner
    // touches the pixels directly again.
    GdiFlush();
}

void OsDialogPlatformSetTimer(OsDialogRecord *r, unsigned ms) {
    // Timer 1 is the window's one timer, so setting it again replaces the interval.
    if (r->window)
        SetTimer(Hwnd(r->window), 1, ms, nullptr);
}

void OsDialogPlatformKillTimer(OsDialogRecord *r) {
    if (r->window)
        KillTimer(Hwnd(r->window), 1);
}

bool OsDialogPlatformPeek() {
    // Has to run on the pumping thread before that thread blocks in OsDialogPlatformDispatchNext,
    // or OsDialogPlatformWake has no thread to post to. The peek leaves the message in the queue.
    s_pumpThread = GetCurrentThreadId();
    MSG msg{};
    return PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE) != FALSE;
}

bool OsDialogPlatformDispatchNext() {
    MSG msg{};
    // Tested before waiting so that a cancelled pump does not block, and again after it because
    // the cancel may have come during the wait. GetMessageW gives 0 for WM_QUIT and -1 for an
    // error; both end the pump.
    if (OsDialogIsCancelled() || GetMessageW(&msg, nullptr, 0, 0) <= 0 || OsDialogIsCancelled())
        return false;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
    return true;
}

// A pump waiting in GetMessage is woken by a message to its thread.
void OsDialogPlatformWake() {
    if (DWORD thread = s_pumpThread.load())
        PostThreadMessageW(thread, WM_NULL, 0, 0);
}

bool OsDialogPlatformWindowBox(HOsWindow window, int *width, int *height, int *screenWidth, int *screenHeight) {
    RECT rect{};
    if (!GetWindowRect(Hwnd(window), &rect))
        return false;
    *width = rect.right - rect.left;
    *height = rect.bottom - rect.top;
    *screenWidth = GetSystemMetrics(SM_CXSCREEN);
    *screenHeight = GetSystemMetrics(SM_CYSCREEN);
    return true;
}

void OsDialogPlatformMoveWindow(HOsWindow window, int x, int y) {
    SetWindowPos(Hwnd(window), nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void OsWindowMinimize(HOsWindow handle) {
    HWND window = Hwnd(handle);
    if (IsWindow(window) && !IsIconic(window))
        ShowWindow(window, SW_MINIMIZE);
}

void OsWindowRestore(HOsWindow handle) {
    HWND window = Hwnd(handle);
    if (IsWindow(window))
        ShowWindow(window, SW_RESTORE);
}

// ---- small services ------------------------------------------------------------------

void OsDialogPlatformLanguage(uint32_t *codePageIndex, uint32_t *languageIndex) {
    *codePageIndex = SysInfoCodePageIndex(GetACP());
    *languageIndex = UserLanguageIndex();
}

void OsDialogPlatformProgramFolder(char16_t *folder, unsigned chars) {
    const std::string program = OsShellProgramPath();
    const size_t slash = program.find_last_of("\\/");
    // A path of C:\Games\k.exe gives C:\Games without the last separator; a path with no separator
    // gives an empty folder.
    const std::string dir = slash == std::string::npos ? std::string() : program.substr(0, slash);
    OsShellCopy16(folder, chars, OsShellFromUtf8(dir.c_str()).c_str());
}

void OsDialogPlatformMakeDirs(const char16_t *path) {
    OsShellMakeDirs(OsShellToUtf8(path));
}

// ole32 and its GUID maker are loaded on first use.
bool OsDialogPlatformCreateGuid(uint8_t guid[16]) {
    using CoCreateGuidProc = HRESULT(WINAPI *)(GUID *);
    // Looked up once, and the library is never freed, so the pointer stays valid. If either step
    // fails, each later call returns false.
    static const CoCreateGuidProc s_create = []() -> CoCreateGuidProc {
        HMODULE ole = LoadLibraryA("ole32.dll");
        FARPROC found = ole ? GetProcAddress(ole, "CoCreateGuid") : nullptr;
        return reinterpret_cast<CoCreateGuidProc>(reinterpret_cast<void *>(found));
    }();
    GUID made{};
    if (!s_create || FAILED(s_create(&made)))
        return false;
    memcpy(guid, &made, 16);
    return true;
}

uint64_t OsDialogPlatformFileTime(const OsTimeDesc &d) {
    SYSTEMTIME st{};
    st.wYear = WORD(d.year);
    st.wMonth = WORD(d.month);
    st.wDay = WORD(d.day);
    st.wHour = WORD(d.hour);
    st.wMinute = WORD(d.minute);
    st.wSecond = WORD(d.second);
    FILETIME ft{};
    // Fails on an impossible date, such as month 13, and the result is then 0. Otherwise it is the
    // count of 100-nanosecond steps since 1601.
    if (!SystemTimeToFileTime(&st, &ft))
        return 0;
    return uint64_t(ft.dwHighDateTime) << 32 | ft.dwLowDateTime;
}

static void Widen(const char *narrow, unsigned chars, char16_t *out) {
    // The first call only measures, terminator included: PC gives 3. When it fails, wide stays a
    // single zero and the caller gets an empty string.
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

// An empty (null) access list: everyone may use the file.
bool OsFileOpenToEveryone(const char16_t *path) {
    // The system call takes a writable name, hence the copy. A null list differs from a list with
    // no entries, which would refuse everyone.
    std::u16string p = path;
    return SetNamedSecurityInfoW(OsWide(p.data()), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                 nullptr, nullptr) == ERROR_SUCCESS;
}

bool OsSetFileAttributes(const char16_t *path, uint32_t attributes) {
    // Replaces the whole set of attributes rather than adding to it.
    return SetFileAttributesW(OsWide(path), attributes) != FALSE;
}

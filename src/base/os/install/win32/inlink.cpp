/*
 * Saves program and internet shortcuts through the shell's COM objects and asks Game Explorer to
 * drop a game. The three entry points each open a ComScope before their ComPtr, so the interface
 * is released before COM is closed for the thread. The two that save fill in their object and pass
 * it to SaveThrough; a failed step gives false.
 */
#include "base/os/install/inlink.h"

#include "base/os/install/ininternal.h"

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
// After the shell's headers, whose interface macros it uses.
#include <intshcut.h>

#include <cstring>
#include "base/os/osshell.h"
#include "base/os/win32/oswide.h"

namespace {

// The shell's Game Explorer object (Vista and later).
const CLSID kClsidGameExplorer = {0x9A5EA990, 0x3034, 0x4D6F, {0x91, 0x28, 0x01, 0xF3, 0xC6, 0x10, 0x22, 0xBC}};
const IID kIidGameExplorer = {0xE7B2FB72, 0xD728, 0x49B3, {0xA5, 0xF2, 0x18, 0xEB, 0xF5, 0xF1, 0x34, 0x9E}};

// COM calls go by position in the method table, so the order and signatures must stay as they are.
// Without AddGame, which is not called here, RemoveGame would land in the wrong slot.
struct IGameExplorerCalls : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE AddGame(BSTR binaryPath, BSTR installDirectory, int scope, GUID *instance) = 0;
    virtual HRESULT STDMETHODCALLTYPE RemoveGame(GUID instance) = 0;
    virtual HRESULT STDMETHODCALLTYPE UpdateGame(GUID instance) = 0;
    virtual HRESULT STDMETHODCALLTYPE VerifyAccess(BSTR binaryPath, BOOL *hasAccess) = 0;
};

// COM for the calling thread for the length of one shell call.
struct ComScope {
    // A thread that already has COM in this mode also reports success, and that too needs its
    // matching CoUninitialize. A failed start must not be matched, hence the flag.
    ComScope() : ok(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
    ~ComScope() {
        if (ok)
            CoUninitialize();
    }
    bool ok;
};

template <typename T>
struct ComPtr {
    ~ComPtr() {
        if (p)
            p->Release();
    }
    T *p = nullptr;
};

bool SaveThrough(IUnknown *object, const std::u16string &path) {
    ComPtr<IPersistFile> file;
    if (FAILED(object->QueryInterface(IID_IPersistFile, reinterpret_cast<void **>(&file.p))))
        return false;
    return SUCCEEDED(file.p->Save(OsWide(path.c_str()), TRUE));
}

}  // namespace

bool InLinkSaveShortcut(const std::u16string &linkPath, const std::u16string &target, const std::u16string &args) {
    ComScope com;
    ComPtr<IShellLinkW> link;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void **>(&link.p))))
        return false;
    if (FAILED(link.p->SetPath(OsWide(target.c_str()))) || FAILED(link.p->SetArguments(OsWide(args.c_str()))))
        return false;
    return SaveThrough(link.p, linkPath);
}

bool InLinkSaveUrl(const std::u16string &urlPath, const std::string &url) {
    ComScope com;
    ComPtr<IUniformResourceLocatorW> locator;
    if (FAILED(CoCreateInstance(CLSID_InternetShortcut, nullptr, CLSCTX_INPROC_SERVER, IID_IUniformResourceLocatorW,
                                reinterpret_cast<void **>(&locator.p))))
        return false;
    if (FAILED(locator.p->SetURL(OsWide(OsShellFromUtf8(url.c_str()).c_str()), 0)))
        return false;
    return SaveThrough(locator.p, urlPath);
}

bool InLinkRemoveGame(const uint8_t instanceGuid[16]) {
    ComScope com;
    ComPtr<IGameExplorerCalls> explorer;
    if (FAILED(CoCreateInstance(kClsidGameExplorer, nullptr, CLSCTX_INPROC_SERVER, kIidGameExplorer,
                                reinterpret_cast<void **>(&explorer.p))))
        return false;
    GUID guid;
    // The bytes are taken in memory order, so on a little-endian machine 01 02 03 04 at the start
    // become 0x04030201 in the first field.
    memcpy(&guid, instanceGuid, sizeof(guid));
    return SUCCEEDED(explorer.p->RemoveGame(guid));
}

// The component-object calls of sono_com.h on Windows are the system's own
// (ole32.dll). The library's header spells them as the Linux side's
// emulation does, which the system's declarations would clash with, so they
// are reached by name. Classes come from the system's registry: there is no
// server hook here.
#include <windows.h>

#include <cstring>

#include "Sono/win32/src/sono_com.h"

namespace {

thread_local int32_t t_initialised = 0;

template <typename Fn>
Fn Ole(const char *name) {
    static const HMODULE s_ole = LoadLibraryA("ole32.dll");
    return s_ole ? reinterpret_cast<Fn>(reinterpret_cast<void *>(GetProcAddress(s_ole, name))) : nullptr;
}

}  // namespace

int32_t CoInitialize(void *reserved) {
    static const auto s_init = Ole<HRESULT(WINAPI *)(LPVOID)>("CoInitialize");
    const HRESULT hr = s_init ? s_init(reserved) : E_UNEXPECTED;
    if (SUCCEEDED(hr))
        ++t_initialised;
    return int32_t(hr);
}

void CoUninitialize() {
    static const auto s_uninit = Ole<void(WINAPI *)()>("CoUninitialize");
    if (t_initialised > 0 && s_uninit) {
        --t_initialised;
        s_uninit();
    }
}

int32_t SonoComInitCount() {
    return t_initialised;
}

int32_t CoCreateInstance(const uint8_t classId[16], void *outer, uint32_t context, const uint8_t interfaceId[16],
                         void **out) {
    if (!out || !classId || !interfaceId)
        return SONO_COM_E_INVALIDARG;
    *out = nullptr;
    static const auto s_create =
        Ole<HRESULT(WINAPI *)(const GUID &, void *, DWORD, const GUID &, void **)>("CoCreateInstance");
    if (!s_create)
        return SONO_COM_E_NOTREGISTERED;
    GUID cls, iid;
    std::memcpy(&cls, classId, sizeof(cls));
    std::memcpy(&iid, interfaceId, sizeof(iid));
    return int32_t(s_create(cls, outer, context, iid, out));
}

int32_t CLSIDFromString(const char16_t *text, uint8_t out[16]) {
    std::memset(out, 0, 16);
    static const auto s_parse = Ole<HRESULT(WINAPI *)(LPCWSTR, GUID *)>("CLSIDFromString");
    if (!text || !s_parse)
        return SONO_COM_E_INVALIDARG;
    GUID id;
    const HRESULT hr = s_parse(reinterpret_cast<LPCWSTR>(text), &id);
    if (FAILED(hr))
        return SONO_COM_E_INVALIDARG;
    std::memcpy(out, &id, 16);
    return SONO_COM_S_OK;
}

void CoTaskMemFree(void *block) {
    static const auto s_free = Ole<void(WINAPI *)(LPVOID)>("CoTaskMemFree");
    if (s_free)
        s_free(block);
}

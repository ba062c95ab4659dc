// A text offered to Text Services as CF_UNICODETEXT on a global block (the
// text store's formatted text).
#pragma once
#include <string>

#include <windows.h>
#include <objidl.h>

// A new object already holds one reference, which its creator gives up with Release. The text is
// set by the constructor and only read afterwards, so Bytes() gives GetData and GetDataHere the
// same size.
class CtfDataObject final : public IDataObject {
public:
    explicit CtfDataObject(std::u16string text);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE GetData(FORMATETC *format, STGMEDIUM *medium) override;
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC *format, STGMEDIUM *medium) override;
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC *format) override;
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC *in, FORMATETC *out) override;
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC *format, STGMEDIUM *medium, BOOL release) override;
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD direction, IEnumFORMATETC **out) override;
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC *format, DWORD flags, IAdviseSink *sink, DWORD *cookie) override;
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD cookie) override;
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA **out) override;

private:
    // Private, so that outside code can neither delete the object nor place it on the stack;
    // Release ends its life.
    ~CtfDataObject() = default;
    // Counts the terminating null: two characters need (2 + 1) * 2 = 6 bytes.
    SIZE_T Bytes() const { return (m_text.size() + 1) * sizeof(char16_t); }
    LONG m_refs = 1;
    std::u16string m_text;
};

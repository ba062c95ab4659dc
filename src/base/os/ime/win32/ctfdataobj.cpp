/*
 * Serves one fixed UTF-16 string through the COM IDataObject interface, as CF_UNICODETEXT in a
 * global memory block. GetData checks the request with QueryGetData, allocates a block and hands
 * it to GetDataHere, so the copying and size check exist once for both entry points. Changing the
 * data, listing formats and change notices are answered with E_NOTIMPL.
 */
#include "base/os/ime/win32/ctfdataobj.h"

#include <cstring>
#include <utility>

CtfDataObject::CtfDataObject(std::u16string text) : m_text(std::move(text)) {
}

HRESULT STDMETHODCALLTYPE CtfDataObject::QueryInterface(REFIID iid, void **out) {
    if (!out)
        return E_INVALIDARG;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDataObject)) {
        *out = static_cast<IDataObject *>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE CtfDataObject::AddRef() {
    return ULONG(InterlockedIncrement(&m_refs));
}

ULONG STDMETHODCALLTYPE CtfDataObject::Release() {
    // The result is kept in a local because m_refs no longer exists once the object has deleted
    // itself.
    LONG refs = InterlockedDecrement(&m_refs);
    if (!refs)
        delete this;
    return ULONG(refs);
}

HRESULT STDMETHODCALLTYPE CtfDataObject::GetData(FORMATETC *format, STGMEDIUM *medium) {
    if (!format || !medium)
        return E_INVALIDARG;
    HRESULT hr = QueryGetData(format);
    if (FAILED(hr))
        return hr;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT | GMEM_SHARE, Bytes());
    if (!block)
        return E_OUTOFMEMORY;
    // GetDataHere rejects a medium without this type and a large enough block, so both are filled
    // in before the call.
    medium->tymed = TYMED_HGLOBAL;
    medium->hGlobal = block;
    // A null pUnkForRelease makes ReleaseStgMedium free the block itself, so the caller owns it on
    // success.
    medium->pUnkForRelease = nullptr;
    hr = GetDataHere(format, medium);
    if (FAILED(hr)) {
        // On failure the block stays ours to free, and the handle is cleared so that the caller
        // cannot free it again.
        GlobalFree(block);
        medium->hGlobal = nullptr;
    }
    return hr;
}

HRESULT STDMETHODCALLTYPE CtfDataObject::GetDataHere(FORMATETC *format, STGMEDIUM *medium) {
    if (!format || !medium)
        return E_INVALIDARG;
    HRESULT hr = QueryGetData(format);
    if (FAILED(hr))
        return hr;
    // A medium has exactly one type, so this compares for equality, while QueryGetData tests a bit
    // in a mask of acceptable types.
    if (medium->tymed != TYMED_HGLOBAL)
        return DV_E_TYMED;
    if (!medium->hGlobal || GlobalSize(medium->hGlobal) < Bytes())
        return STG_E_MEDIUMFULL;
    void *p = GlobalLock(medium->hGlobal);
    if (!p)
        return E_OUTOFMEMORY;
    memcpy(p, m_text.c_str(), Bytes());
    GlobalUnlock(medium->hGlobal);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CtfDataObject::QueryGetData(FORMATETC *format) {
    if (!format)
        return E_INVALIDARG;
    if (format->cfFormat != CF_UNICODETEXT)
        return DV_E_FORMATETC;
    if (!(format->tymed & TYMED_HGLOBAL))
        return DV_E_TYMED;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CtfDataObject::GetCanonicalFormatEtc(FORMATETC *, FORMATETC *out) {
    if (out)
        out->ptd = nullptr;
    return DATA_S_SAMEFORMATETC;
}

HRESULT STDMETHODCALLTYPE CtfDataObject::SetData(FORMATETC *, STGMEDIUM *, BOOL) {
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE CtfDataObject::EnumFormatEtc(DWORD, IEnumFORMATETC **) {
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE CtfDataObject::DAdvise(FORMATETC *, DWORD, IAdviseSink *, DWORD *) {
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE CtfDataObject::DUnadvise(DWORD) {
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE CtfDataObject::EnumDAdvise(IEnumSTATDATA **) {
    return E_NOTIMPL;
}

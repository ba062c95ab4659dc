/*
 * Relays Text Services compartment changes to a plain callback through a reference-counted COM
 * sink. Advise connects the sink to one compartment and records what is needed to disconnect it;
 * OnChange then passes each notification's GUID to the callback. The creator starts with one
 * reference and must call UnadviseAll before giving up the last one.
 */
#include "base/os/ime/win32/ctfcompartment.h"

#include "base/os/exe/errdump/ederror.h"

CtfCompartmentSink::CtfCompartmentSink(CtfCompartmentProc proc, void *user) : m_proc(proc), m_user(user) {
    m_advised.reserve(10);
}

CtfCompartmentSink::~CtfCompartmentSink() {
    // Nothing is disconnected or released here, so the list must already be empty.
    ASSERT(m_advised.empty());
}

HRESULT STDMETHODCALLTYPE CtfCompartmentSink::QueryInterface(REFIID iid, void **out) {
    if (!out)
        return E_INVALIDARG;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, __uuidof(ITfCompartmentEventSink))) {
        *out = static_cast<ITfCompartmentEventSink *>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE CtfCompartmentSink::AddRef() {
    return ULONG(InterlockedIncrement(&m_refs));
}

ULONG STDMETHODCALLTYPE CtfCompartmentSink::Release() {
    // The count is kept in a local because m_refs no longer exists after the delete.
    LONG refs = InterlockedDecrement(&m_refs);
    if (!refs)
        delete this;
    return ULONG(refs);
}

HRESULT STDMETHODCALLTYPE CtfCompartmentSink::OnChange(REFGUID compartment) {
    if (m_proc)
        m_proc(m_user, compartment);
    return S_OK;
}

bool CtfCompartmentSink::Advise(ITfCompartmentMgr *mgr, REFGUID guid) {
    ITfCompartment *compartment = nullptr;
    if (!mgr || FAILED(mgr->GetCompartment(guid, &compartment)) || !compartment)
        return false;
    ITfSource *source = nullptr;
    DWORD cookie = 0;
    HRESULT hr = compartment->QueryInterface(__uuidof(ITfSource), reinterpret_cast<void **>(&source));
    if (SUCCEEDED(hr)) {
        hr = source->AdviseSink(__uuidof(ITfCompartmentEventSink), static_cast<ITfCompartmentEventSink *>(this),
                                &cookie);
        source->Release();
    }
    if (FAILED(hr)) {
        compartment->Release();
        return false;
    }
    // The reference obtained from GetCompartment passes to this entry and is held until
    // UnadviseAll; the failure path above releases it at once.
    m_advised.push_back({guid, compartment, cookie});
    return true;
}

void CtfCompartmentSink::UnadviseAll() {
    for (auto it = m_advised.rbegin(); it != m_advised.rend(); ++it) {
        ITfSource *source = nullptr;
        if (SUCCEEDED(it->compartment->QueryInterface(__uuidof(ITfSource), reinterpret_cast<void **>(&source)))) {
            source->UnadviseSink(it->cookie);
            source->Release();
        }
        // Balances the reference kept by Advise, even when the source lookup fails.
        it->compartment->Release();
    }
    m_advised.clear();
}

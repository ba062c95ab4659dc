// A sink on Text Services compartments (the keyboard's open/closed state and
// the Korean input mode): every change calls back with the compartment's GUID.
#pragma once
#include <vector>

#include <windows.h>
#include <msctf.h>

using CtfCompartmentProc = void (*)(void *user, REFGUID compartment);

class CtfCompartmentSink final : public ITfCompartmentEventSink {
public:
    CtfCompartmentSink(CtfCompartmentProc proc, void *user);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE OnChange(REFGUID compartment) override;

    // Watches one compartment of the manager; false when it cannot.
    bool Advise(ITfCompartmentMgr *mgr, REFGUID compartment);
    void UnadviseAll();

private:
    ~CtfCompartmentSink();
    struct Advised {
        GUID guid;
        ITfCompartment *compartment;
        DWORD cookie;
    };
    LONG m_refs = 1;
    CtfCompartmentProc m_proc;
    void *m_user;
    std::vector<Advised> m_advised;
};

// The account creation wizard (the Game frame's child 1): a start page, then
// the e-mail and password page, then the creation request and its outcome.
// Two states over a fixed child table; tells the parent 6 {0} when it ends,
// and always logs out of the login service then.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"
#include "ui/controls/uictlinstance.h"
#include "ui/uiinterfacestate.h"

// A row of a wizard's child table; the row index is the child code.
inline constexpr uint32_t ACT_PAGE_FLAG_FOCUS = 0x1;    // takes the focus when shown
inline constexpr uint32_t ACT_PAGE_FLAG_BY_NEXT = 0x4;  // enabled while the next link is set
inline constexpr uint32_t ACT_PAGE_ALL_STATES = 0xFFFFFFFF;
struct ActPageRow {
    const char16_t *name;
    FrameProc proc;
    uint32_t stateMask;  // bit n: shown in state n
    int32_t layer;
    uint32_t flags;
    uint32_t artPanel;  // the panel border is pushed on the child at creation
};
// A state's page: top-bar text and the window's form.
struct ActStatePage {
    uint32_t topBarText;
    const char16_t *form;
};
// Shows the current state's children (creating missing ones), hides the
// rest, sets the top-bar text of child topBarCode and binds the form.
void ActPagesShow(FrameId window, const ActPageRow *rows, uint32_t rowCount, const UiInterfaceState &state,
                  int32_t topBarCode, const ActStatePage &page);

inline constexpr uint32_t CREATE_STATE_CHOOSE = 0;
inline constexpr uint32_t CREATE_STATE_EMAIL = 1;
inline constexpr uint32_t ACT_CREATE_STATES = 2;

inline constexpr int32_t ACT_CREATE_BOTTOM_BAR = 0;
inline constexpr int32_t ACT_CREATE_EMAIL = 1;
inline constexpr int32_t ACT_CREATE_BTN_CANCEL = 2;
inline constexpr int32_t ACT_CREATE_BTN_CREATE = 3;
inline constexpr int32_t ACT_CREATE_LOGIN = 4;
inline constexpr int32_t ACT_CREATE_BTN_NEXT = 5;
inline constexpr int32_t ACT_CREATE_BTN_PREV = 6;
inline constexpr int32_t ACT_CREATE_TOP_BAR = 7;
inline constexpr uint32_t ACT_CREATE_PAGE_ROWS = 8;
inline constexpr int32_t ACT_CREATE_NET_WAIT = 15;
inline constexpr int32_t ACT_CREATE_ERROR_BOX = 17;
inline constexpr int32_t ACT_CREATE_SUCCESS_BOX = 18;
// The creation result, a record that begins with the u32 result.
inline constexpr uint32_t ACT_CREATE_REPLY = 13;
inline constexpr uint32_t ACT_CREATE_TEXT_SUCCESS = 298;
inline constexpr float ACT_FADE_SECONDS = 0.25f;

// Start page children.
inline constexpr int32_t ACT_CREATE_LOGIN_BORDER = 0;
inline constexpr int32_t ACT_CREATE_LOGIN_BTN = 1;
inline constexpr int32_t ACT_CREATE_LOGIN_HEADER = 2;
inline constexpr int32_t ACT_CREATE_LOGIN_BANNER = 3;
inline constexpr uint32_t ACT_CREATE_BANNER_ART = 192400;

extern const ActPageRow s_actCreatePages[ACT_CREATE_PAGE_ROWS];
extern const ActStatePage s_actCreateStates[ACT_CREATE_STATES];

class CActCreate : public CUiCtlInstance {
public:
    void OnCreate(const void *msg) override;
    void OnLanguageChange(const FrameMsgLanguage *msg) override;
    void OnServerMsg(const FrameMsgClientMsg *msg) override;
    void OnNotify(const FrameMsgNotify *msg) override;

    UiInterfaceState m_state{ACT_CREATE_STATES};

private:
    void Create();
};

int32_t ActCreateProc(const FrameMsgHdr *hdr, const void *msg, void *out);
void ActCreateShow(CActCreate *wizard);
void ActCreateEnableAll(CActCreate *wizard, int32_t enabled);
void ActCreateClose(CActCreate *wizard);

int32_t ActCreateLoginPageProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t ActBottomBarProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t ActBtnCreateProc(const FrameMsgHdr *hdr, const void *msg, void *out);

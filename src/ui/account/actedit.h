// The account edit screen (the Game frame's child 2): a menu of tasks chosen
// by the account's kind whose Next opens the support site's help pages, or,
// with style 0x2000, the password-reset notice. Changes nothing itself; tells
// the parent 6 {0} when it ends.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"
#include "ui/account/actcreate.h"

// The screen's states; those not named have no page (2-11 are the tasks
// the menu buttons put into the next link, never shown).
enum EEditState : uint32_t {
    EDIT_STATE_TASK_FIRST = 2,
    EDIT_STATE_TASK_LAST = 11,
    EDIT_STATE_PASSWORD_RESET = 13,
    EDIT_STATE_DEFAULT = 15,
    EDIT_STATE_TYPE_9 = 18,
    EDIT_STATE_TYPE_4 = 19,
    EDIT_STATE_TYPE_8 = 21,
    EDIT_STATES = 24,
};
inline constexpr uint32_t ACT_EDIT_STYLE_PASSWORD_RESET = 0x2000;

inline constexpr int32_t ACT_EDIT_BOTTOM_BAR = 0;
inline constexpr int32_t ACT_EDIT_BTN_CANCEL = 1;
inline constexpr int32_t ACT_EDIT_BTN_NEXT = 2;
inline constexpr int32_t ACT_EDIT_BTN_RESET = 3;
inline constexpr int32_t ACT_EDIT_TOP_BAR = 4;
inline constexpr int32_t ACT_EDIT_PASSWORD_RESET = 5;
inline constexpr int32_t ACT_EDIT_TYPE_EXPLAIN = 6;
inline constexpr int32_t ACT_EDIT_TYPE_ACCOUNT_NAME = 7;
inline constexpr int32_t ACT_EDIT_TYPE_PASSWORD = 8;
inline constexpr int32_t ACT_EDIT_TYPE_ADDRESS = 9;
inline constexpr int32_t ACT_EDIT_BORDER = 10;
inline constexpr int32_t ACT_EDIT_QUOREL_EXPLAIN = 11;
inline constexpr uint32_t ACT_EDIT_PAGE_ROWS = 12;
// The task state each task button puts into the next link.
inline constexpr uint32_t ACT_EDIT_TASK_ACCOUNT_NAME = 2;
inline constexpr uint32_t ACT_EDIT_TASK_PASSWORD = 3;
inline constexpr uint32_t ACT_EDIT_TASK_ADDRESS = 4;
inline constexpr uint32_t ACT_EDIT_URL_HELP = 17;
inline constexpr uint32_t ACT_EDIT_URL_PORTAL = 34;
// Query: out uint32_t, the current state.
inline constexpr uint32_t ACT_EDIT_MSG_GET_STATE = 70;

extern const ActPageRow s_actEditPages[ACT_EDIT_PAGE_ROWS];

// The first state of a screen: the notice for the reset style, else the
// menu of the account kind (the default menu for kinds without one).
EEditState ActEditFirstState(uint32_t styles, uint32_t accountKind);
// The page of a state that has one; null for the others.
const ActStatePage *ActEditStatePage(uint32_t state);

class CActEdit : public CUiCtlInstance {
public:
    void OnCreate(const void *msg) override;
    void OnNotify(const FrameMsgNotify *msg) override;

    UiInterfaceState m_state{EDIT_STATES};
};

int32_t ActEditProc(const FrameMsgHdr *hdr, const void *msg, void *out);
void ActEditShow(CActEdit *screen);
void ActEditNext(CActEdit *screen);
void ActEditClose(CActEdit *screen);

int32_t ActEditBtnResetProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t ActEditWebPageProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t ActEditTypeExplainTextProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t ActEditBorderProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t ActEditQuorelExplainProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t ActEditTypeAccountNameBtnProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t ActEditTypePasswordBtnProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t ActEditTypeAddressBtnProc(const FrameMsgHdr *hdr, const void *msg, void *out);

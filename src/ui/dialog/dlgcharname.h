// The character-select screen's dialogs that change the character list: the
// delete confirmation (the name must be typed), the rename the server
// demands and the paid rename. Each is created with style 0x30, the dialog
// skin pushed, and a pointer to a pointer to the character's name as create
// parameter; each reports 6 (done) or 7 (cancelled) to its parent.
#pragma once
#include <cstdint>

#include "engine/frame/frapi.h"
#include "engine/frame/frimglist.h"
#include "engine/frame/frmsg.h"
#include "net/cli/gctrans.h"
#include "ui/controls/uictlinstance.h"
#include "ui/neighbours/uinbctl.h"

// Delete dialog children.
enum : int32_t {
    DLG_CHAR_DELETE_CHILD_TEXT = 0,
    DLG_CHAR_DELETE_CHILD_EDIT = 1,
    DLG_CHAR_DELETE_CHILD_OK = 2,
    DLG_CHAR_DELETE_CHILD_CANCEL = 3,
};

// Rename dialog children; the paid rename's 4 is the retyped old name and 5
// the name entry.
enum : int32_t {
    DLG_CHAR_RENAME_CHILD_CANCEL = 0,
    DLG_CHAR_RENAME_CHILD_OK = 1,
    DLG_CHAR_RENAME_CHILD_WAIT = 2,
    DLG_CHAR_RENAME_CHILD_ERROR = 3,
    DLG_CHAR_RENAME_CHILD_ENTRY = 4,
    DLG_CHAR_RENAME_CHILD_LABEL = 5,
    DLG_CHAR_PAID_CHILD_RETYPE = 4,
    DLG_CHAR_PAID_CHILD_ENTRY = 5,
    DLG_CHAR_PAID_CHILD_INFO = 6,
    DLG_CHAR_PAID_CHILD_RETYPE_LABEL = 7,
    DLG_CHAR_PAID_CHILD_NEW_LABEL = 8,
    DLG_CHAR_PAID_CHILD_CREDIT_IMAGE = 9,
    DLG_CHAR_PAID_CHILD_CREDIT_TEXT = 10,
    DLG_CHAR_PAID_CHILD_CHECK_IMAGE = 11,
    DLG_CHAR_PAID_CHILD_CHECK_TEXT = 12,
    DLG_CHAR_PAID_CHILD_CONFIRM = 13,
};

// Notification 6 of the rename dialogs carries this record.
struct DlgCharRenameDone {
    char16_t oldName[GC_NAME_CHARS];
    char16_t newName[GC_NAME_CHARS];
};

inline constexpr uint32_t DLG_CHAR_ACCOUNT_ITEM_RENAME_CREDITS = 89;
inline constexpr uint32_t DLG_CHAR_RENAME_ART_FILE = 157942;

int32_t DlgCharDeleteProc(const FrameMsgHdr *hdr, const void *msg, void *out);

// For dialogs confirmed by typing a name: child 1 the edit box, 2 confirm
// (enabled while the normalised text equals the name), 3 cancel.
void DlgConfirmNameOnNotify(FrameId dialog, const char16_t *expectedName, const FrameMsgNotify *notify);

// Rename credits the account may still spend.
uint32_t DlgCharRenameCreditsLeft();

class CUiCharRename : public CUiCtlInstance {
public:
    // The dialog's frame procedure.
    static int32_t Proc(const FrameMsgHdr *hdr, const void *msg, void *out);

    void OnCreate(const void *msg) override;
    void OnNotify(const FrameMsgNotify *msg) override;
    void OnServerMsg(const FrameMsgClientMsg *msg) override;
    void OnLayout(const FrameMsgSize *msg) override;
    void OnEnable(const void *msg) override;
    void OnMeasure(const FrameMsgMeasure *msg) override;

    char16_t m_oldCharacterName[GC_NAME_CHARS] = {};

protected:
    virtual void UpdateButtons();
    // Sends the request for the name entered; the wait box shows meanwhile.
    void SendRequest();
    // Event 37 or 203: true when the rename was done (the dialog is then gone).
    bool OnResult(uint32_t event, const void *data, uint32_t bytes);
    void ReadEnteredName(char16_t name[GC_NAME_CHARS]) const;
    FrameId Child(int32_t code) const { return FrameGetChild(m_frameId, code); }
    int32_t m_entryCode = DLG_CHAR_RENAME_CHILD_ENTRY;
    bool m_paid = false;
};

class CUiCharPaidRename : public CUiCharRename {
public:
    static int32_t Proc(const FrameMsgHdr *hdr, const void *msg, void *out);

    void OnCreate(const void *msg) override;
    void OnNotify(const FrameMsgNotify *msg) override;
    void OnLayout(const FrameMsgSize *msg) override;
    void OnMeasure(const FrameMsgMeasure *msg) override;

    static HFrameImageList sm_imageList;

protected:
    void UpdateButtons() override;
};

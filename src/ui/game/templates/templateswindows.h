// The template windows of the game screen's dialog registry: the manager
// (browse, delete, rename), the load and save dialogs and the code window.
// The game view opens them on its template notifications with these
// records as create params.
#pragma once
#include <cstdint>

#include "account/accttemplate.h"
#include "base/rtl/rtlarray.h"
#include "engine/frame/frmsg.h"
#include "ui/game/templates/templatessummary.h"

struct TemplatesLoadParam {
    uint32_t type;   // ACCOUNT_TEMPLATE_TYPE_*
    uint32_t agent;  // target, non-zero
};

// The largest template record in words; a skill template uses the first 35.
inline constexpr uint32_t TEMPLATES_DATA_WORDS = sizeof(AccountTemplateDataEquip) / sizeof(uint32_t);

struct TemplatesSaveParam {
    uint32_t type;
    uint32_t agent;  // source; 0 = take `data`
    uint32_t data[TEMPLATES_DATA_WORDS];
};

struct TemplatesManageParam {
    uint32_t type;  // initial page; ACCOUNT_TEMPLATE_TYPES = no preference
};

// The record of 0x100001B9, which opens the code window.
struct TemplatesCodeParam {
    uint32_t agent;  // source; 0 = take `code`
    uint32_t type;
    TArray<char16_t> code;  // terminated when not empty
    const char16_t *name;    // null for none
};

int32_t TemplatesLoadProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t TemplatesSaveProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t TemplatesManageProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// A manager page; create param: its template type.
int32_t TemplatesManagePageProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// Create param: the id of the template to rename.
int32_t TemplatesRenameProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t TemplatesCodeProc(const FrameMsgHdr *hdr, const void *msg, void *out);

// The actions of the dialogs: each does its work in the template store,
// posts its report to the chat log and answers the report's text id.
uint32_t TemplatesReportLoad(uint32_t templateId, uint32_t type, uint32_t target, const char16_t *targetName);
uint32_t TemplatesReportSave(uint32_t type, const char16_t *fullName, const AccountTemplateDataSkill &skill,
                             const AccountTemplateDataEquip &equip);
uint32_t TemplatesReportDelete(uint32_t templateId);
uint32_t TemplatesReportRename(uint32_t templateId, uint32_t type, const char16_t *newPath);

// The chat link of a template: "[name;code]". A skill template's PvP skills
// are posted as their ordinary counterparts.
void TemplatesCodeMakeLink(uint32_t type, const AccountTemplateDataSkill &skill, const AccountTemplateDataEquip &equip,
                           const char16_t *name, TArray<char16_t> *link);

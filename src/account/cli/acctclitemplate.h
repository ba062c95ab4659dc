// The player's skill and equipment templates: text files of template codes
// in the folder trees "Templates/Skills" and "Templates/Equipment" of the
// user data folder. Folders and templates get small ids when a tree is
// scanned; a template's data is read from its file the first time it is
// asked for. Files are written whole to a temporary file and renamed into
// place, so a crash mid-save leaves the old file; a damaged file is logged
// and reads as invalid (error 0).
#pragma once
#include <cstdint>

#include "account/accttemplate.h"

struct AccountCliContext;

inline constexpr uint32_t ACCOUNT_TEMPLATE_STORE_LOCAL = 0;
inline constexpr uint32_t ACCOUNT_TEMPLATE_STORES = 1;
inline constexpr uint32_t ACCOUNT_TEMPLATE_PATH_CHARS = 260;

// Error words of the operations.
inline constexpr uint32_t ACCOUNT_TEMPLATE_ERROR_EMPTY_NAME = 1;
inline constexpr uint32_t ACCOUNT_TEMPLATE_ERROR_FILE = 2;

struct AccountCliTemplates;
AccountCliTemplates *AccountCliTemplatesCreate();
// Forgets every folder and template (a removal notice for each template).
void AccountCliTemplatesDestroy(AccountCliTemplates *templates);

void AccountCliTemplateLoad(uint32_t type);
bool AccountCliTemplateIsReady(uint32_t type);
void AccountCliTemplateUnload(uint32_t type);
bool AccountCliTemplateDirNext(uint32_t type, const char16_t *filterPath, uint32_t *dirId);
bool AccountCliTemplateNextInFolder(uint32_t type, const char16_t *filterPath, uint32_t *templateId);
const char16_t *AccountCliTemplateDirGetPath(uint32_t dirId);
const char16_t *AccountCliTemplateGetName(uint32_t templateId);
uint32_t AccountCliTemplateGetType(uint32_t templateId);
uint32_t AccountCliTemplateGetStore(uint32_t templateId);
void AccountCliTemplateGetFolder(uint32_t type, uint32_t unused, char16_t path[ACCOUNT_TEMPLATE_PATH_CHARS]);
bool AccountCliTemplateGetSkill(uint32_t templateId, AccountTemplateDataSkill *data, uint32_t *error);
bool AccountCliTemplateGetEquip(uint32_t templateId, AccountTemplateDataEquip *data, uint32_t *error);
bool AccountCliTemplateSaveSkill(uint32_t store, const char16_t *name, const AccountTemplateDataSkill &data,
                                 uint32_t *error);
bool AccountCliTemplateSaveEquip(uint32_t store, const char16_t *name, const AccountTemplateDataEquip &data,
                                 uint32_t *error);
// Reads the template first when it has not been read: an unreadable one is
// not renamed (its error is returned) so its file is never overwritten.
bool AccountCliTemplateRename(uint32_t templateId, const char16_t *newName, uint32_t *error);
bool AccountCliTemplateDelete(uint32_t templateId, uint32_t *error);

// A name as a file path may hold it; empty when nothing is left.
void AccountCliTemplateCleanName(const char16_t *name, char16_t out[ACCOUNT_TEMPLATE_PATH_CHARS]);

#include "ui/game/templates/templatesapply.h"

bool TemplatesSkillsCanApply(uint32_t, const AccountTemplateDataSkill &, uint32_t *errorFlags) {
    if (errorFlags)
        *errorFlags = 0;
    return true;
}
bool TemplatesEquipmentCanApply(uint32_t, const AccountTemplateDataEquip &, uint32_t *errorFlags, uint32_t *profession) {
    if (errorFlags)
        *errorFlags = 0;
    if (profession)
        *profession = 11;
    return true;
}
void TemplatesSkillsApply(uint32_t, const AccountTemplateDataSkill &) {}
uint32_t TemplatesEquipmentApply(uint32_t, const AccountTemplateDataEquip &) {
    return 0;
}
const char16_t *TemplatesGetApplyErrorText(uint32_t, uint32_t, uint32_t, uint32_t) {
    return nullptr;
}
const char16_t *TemplatesGetTypeText(uint32_t, uint32_t) {
    return nullptr;
}
void TemplatesSkillsCollect(uint32_t, AccountTemplateDataSkill *data) {
    *data = {};
}

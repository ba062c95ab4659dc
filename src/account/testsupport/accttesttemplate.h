// Fixtures of template codes: the skills the codes name and an equipment
// record that fills every field the code carries.
#pragma once
#include "account/accttemplate.h"

class CTestSkillTable;

// Skills 1..5 and the widest id: of professions 1, 2, none and 3, skill 5
// not ownable.
void AccountTestTemplateSkills(CTestSkillTable *table);
// Seven pieces with every slot, item index, unlock count and colour in use.
AccountTemplateDataEquip AccountTestTemplateEquip();

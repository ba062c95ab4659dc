/*
 * Supplies template code tests with a small skill table and a seven-piece equipment record whose
 * values reach the ends of their ranges.
 */
#include "account/testsupport/accttesttemplate.h"

#include "const/constitempvp.h"
#include "const/testsupport/constskilltable.h"

void AccountTestTemplateSkills(CTestSkillTable *table) {
    table->Add(1, 1);
    table->Add(2, 2);
    table->Add(3, 0);
    table->Add(4, 3);           // another profession
    table->Add(5, 1, 0, 0);     // not ownable
    table->Add(SKILLS - 1, 1);  // widest id
}

AccountTemplateDataEquip AccountTestTemplateEquip() {
    AccountTemplateDataEquip equip{};
    equip.count = 7;
    for (uint32_t i = 0; i < 7; ++i) {
        AccountTemplatePiece &p = equip.piece[i];
        p.slot = i;
        // Piece 0 takes index 0; pieces 1 to 6 count down from the last index.
        p.pvpItemIndex = i ? ITEM_PVP_ITEM_COUNT - i : 0;
        // Cycles through 0, 1, 2, 3, 0, 1, 2.
        p.unlockCount = i % 4;
        for (uint32_t u = 0; u < p.unlockCount; ++u)
            p.unlock[u] = ITEM_PVP_UNLOCK_COUNT - 1 - u;
        p.color = i ? i + 7 : 0;
    }
    return equip;
}

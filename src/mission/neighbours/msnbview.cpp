/*
 * Writes one record line per gadget call: the function's name, then its arguments as unsigned
 * decimals, agent first. No state is kept per agent, so a call for a gadget that was not created,
 * or is already destroyed, is recorded like any other.
 */
#include "mission/neighbours/msnbview.h"

#include "mission/neighbours/msnbrecord.h"

void AvGadgetCreate(uint32_t agent, uint32_t kind) {
    MsnNbRecord(MsnNbFormat("AvGadgetCreate %u %u", agent, kind));
}
void AvGadgetDestroy(uint32_t agent) {
    MsnNbRecord(MsnNbFormat("AvGadgetDestroy %u", agent));
}
void AvGadgetActivate(uint32_t agent) {
    MsnNbRecord(MsnNbFormat("AvGadgetActivate %u", agent));
}
void AvGadgetSetTeamColor(uint32_t agent, uint32_t color) {
    MsnNbRecord(MsnNbFormat("AvGadgetSetTeamColor %u %u", agent, color));
}
void AvGadgetSetTeam(uint32_t agent, uint32_t teamToken) {
    MsnNbRecord(MsnNbFormat("AvGadgetSetTeam %u %u", agent, teamToken));
}
void AvGadgetSetOn(uint32_t agent, uint32_t flags) {
    MsnNbRecord(MsnNbFormat("AvGadgetSetOn %u %u", agent, flags));
}
void AvGadgetSetOff(uint32_t agent, uint32_t flags) {
    MsnNbRecord(MsnNbFormat("AvGadgetSetOff %u %u", agent, flags));
}
void AvGadgetSetFlag20(uint32_t agent, uint32_t bit) {
    MsnNbRecord(MsnNbFormat("AvGadgetSetFlag20 %u %u", agent, bit));
}

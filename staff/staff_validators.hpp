// Validators of the 23 staff fields, in field order.
#pragma once

#include <cstdint>

namespace staff {

uint32_t validate_recid();
uint32_t validate_instid();
uint32_t validate_staffid();
uint32_t validate_birthdte();
uint32_t validate_gender();
uint32_t validate_nation();
uint32_t validate_ethnic();
uint32_t validate_natid1();
uint32_t validate_natid2();
uint32_t validate_disabled();
uint32_t validate_datefhei();
uint32_t validate_prevemp();
uint32_t validate_prevhei();
uint32_t validate_hqheld();
uint32_t validate_accdis1();
uint32_t validate_accdis2();
uint32_t validate_regbody();
uint32_t validate_ablwelsh();
uint32_t validate_dateleft();
uint32_t validate_ledest();
uint32_t validate_resact();
uint32_t validate_uoa();
uint32_t validate_totsal();

}  // namespace staff

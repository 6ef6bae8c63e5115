// Validators of the 32 contract fields, in field order.
#pragma once

#include <cstdint>

namespace contract {

uint32_t validate_recid();
uint32_t validate_instid();
uint32_t validate_campid();
uint32_t validate_staffid();
uint32_t validate_contid();
uint32_t validate_terms();
uint32_t validate_moemp();
uint32_t validate_acempfun();
uint32_t validate_confte();
uint32_t validate_tchwlh();
uint32_t validate_grade();
uint32_t validate_smph();
uint32_t validate_sobs();
uint32_t validate_pscag();
uint32_t validate_ssobs();
uint32_t validate_spoint();
uint32_t validate_salref();
uint32_t validate_nhscon();
uint32_t validate_nhscongr();
uint32_t validate_hspec();
uint32_t validate_heijoint();
uint32_t validate_startcon();
uint32_t validate_endcon();
uint32_t validate_act1();
uint32_t validate_ccentre1();
uint32_t validate_ccprop1();
uint32_t validate_act2();
uint32_t validate_ccentre2();
uint32_t validate_ccprop2();
uint32_t validate_act3();
uint32_t validate_ccentre3();
uint32_t validate_ccprop3();

}  // namespace contract

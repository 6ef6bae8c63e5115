// Validators of the 32 contract fields, in field order.
#pragma once

#include <cstdint>

namespace contract {

// The validators here share one contract: 0 means nothing stopped the field, and any other value
// is the nonzero result of raise_rule that ended it early.
uint32_t validate_recid(engine::CheckContext& c);
uint32_t validate_instid(engine::CheckContext& c);
uint32_t validate_campid(engine::CheckContext& c);
uint32_t validate_staffid(engine::CheckContext& c);
uint32_t validate_contid(engine::CheckContext& c);
uint32_t validate_terms(engine::CheckContext& c);
uint32_t validate_moemp(engine::CheckContext& c);
uint32_t validate_acempfun(engine::CheckContext& c);
uint32_t validate_confte(engine::CheckContext& c);
uint32_t validate_tchwlh(engine::CheckContext& c);
uint32_t validate_grade(engine::CheckContext& c);
uint32_t validate_smph(engine::CheckContext& c);
uint32_t validate_sobs(engine::CheckContext& c);
uint32_t validate_pscag(engine::CheckContext& c);
uint32_t validate_ssobs(engine::CheckContext& c);
uint32_t validate_spoint(engine::CheckContext& c);
uint32_t validate_salref(engine::CheckContext& c);
uint32_t validate_nhscon(engine::CheckContext& c);
uint32_t validate_nhscongr(engine::CheckContext& c);
uint32_t validate_hspec(engine::CheckContext& c);
uint32_t validate_heijoint(engine::CheckContext& c);
// STARTCON and ENDCON share their format and census-date checks; the comparison between the two
// dates is made in ENDCON.
uint32_t validate_startcon(engine::CheckContext& c);
uint32_t validate_endcon(engine::CheckContext& c);
// In the nine fields from here on, each proportion is checked against its centre and each centre
// against its activity, except in the first triple.
uint32_t validate_act1(engine::CheckContext& c);
uint32_t validate_ccentre1(engine::CheckContext& c);
// Also raises 31619, the total of all three proportions.
uint32_t validate_ccprop1(engine::CheckContext& c);
uint32_t validate_act2(engine::CheckContext& c);
uint32_t validate_ccentre2(engine::CheckContext& c);
uint32_t validate_ccprop2(engine::CheckContext& c);
uint32_t validate_act3(engine::CheckContext& c);
uint32_t validate_ccentre3(engine::CheckContext& c);
uint32_t validate_ccprop3(engine::CheckContext& c);

}  // namespace contract

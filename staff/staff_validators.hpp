// Validators of the 23 staff fields, in field order.
#pragma once

#include <cstdint>

namespace staff {

// Declares one check function for each staff field, in the same order as STAFF_FIELDS, from RECID
// to TOTSAL. A function takes the engine's check context by non-const reference, so it can change
// the context while it checks, and it returns a 32-bit unsigned result. When a field joins or
// leaves that list, its function belongs at the same place here.
uint32_t validate_recid(engine::CheckContext& c);
uint32_t validate_instid(engine::CheckContext& c);
uint32_t validate_staffid(engine::CheckContext& c);
uint32_t validate_birthdte(engine::CheckContext& c);
uint32_t validate_gender(engine::CheckContext& c);
uint32_t validate_nation(engine::CheckContext& c);
uint32_t validate_ethnic(engine::CheckContext& c);
uint32_t validate_natid1(engine::CheckContext& c);
uint32_t validate_natid2(engine::CheckContext& c);
uint32_t validate_disabled(engine::CheckContext& c);
uint32_t validate_datefhei(engine::CheckContext& c);
uint32_t validate_prevemp(engine::CheckContext& c);
uint32_t validate_prevhei(engine::CheckContext& c);
uint32_t validate_hqheld(engine::CheckContext& c);
uint32_t validate_accdis1(engine::CheckContext& c);
uint32_t validate_accdis2(engine::CheckContext& c);
uint32_t validate_regbody(engine::CheckContext& c);
uint32_t validate_ablwelsh(engine::CheckContext& c);
uint32_t validate_dateleft(engine::CheckContext& c);
uint32_t validate_ledest(engine::CheckContext& c);
uint32_t validate_resact(engine::CheckContext& c);
uint32_t validate_uoa(engine::CheckContext& c);
uint32_t validate_totsal(engine::CheckContext& c);

}  // namespace staff

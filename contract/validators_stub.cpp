// Placeholder validators; replaced field group by field group.
#include "contract_validators.hpp"

namespace contract {

// Returning 0 is the engine's answer for "no rule raised", so a field bound to one of these
// functions passes whatever it holds. They take no check context and so read nothing from the
// record.
uint32_t validate_recid() { return 0; }
uint32_t validate_instid() { return 0; }
uint32_t validate_campid() { return 0; }
uint32_t validate_staffid() { return 0; }
uint32_t validate_contid() { return 0; }
// From here to validate_ssobs the fields are those whose rules stand in terms.hpp as validate
// overloads chosen by an of<FIELD> tag. Those templates have a different name and signature, so
// including that header does not replace these functions.
uint32_t validate_terms() { return 0; }
uint32_t validate_moemp() { return 0; }
uint32_t validate_acempfun() { return 0; }
uint32_t validate_confte() { return 0; }
uint32_t validate_tchwlh() { return 0; }
uint32_t validate_grade() { return 0; }
uint32_t validate_smph() { return 0; }
uint32_t validate_sobs() { return 0; }
uint32_t validate_pscag() { return 0; }
uint32_t validate_ssobs() { return 0; }
uint32_t validate_spoint() { return 0; }
uint32_t validate_salref() { return 0; }
uint32_t validate_nhscon() { return 0; }
uint32_t validate_nhscongr() { return 0; }
uint32_t validate_hspec() { return 0; }
uint32_t validate_heijoint() { return 0; }
uint32_t validate_startcon() { return 0; }
uint32_t validate_endcon() { return 0; }
uint32_t validate_act1() { return 0; }
uint32_t validate_ccentre1() { return 0; }
uint32_t validate_ccprop1() { return 0; }
uint32_t validate_act2() { return 0; }
uint32_t validate_ccentre2() { return 0; }
uint32_t validate_ccprop2() { return 0; }
uint32_t validate_act3() { return 0; }
uint32_t validate_ccentre3() { return 0; }
uint32_t validate_ccprop3() { return 0; }

}  // namespace contract

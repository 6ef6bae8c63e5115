// A line's element of the page's data blocks, where the page is written and
// where its line data is spooled.
#pragma once

#include <string>

#include "json_text.hpp"
#include "run_model.hpp"
#include "text_escape.hpp"

namespace report {

// place(JsonText&) writes the line's place in the rule table; own_text:
// the line's text is not its rule's.
template <class Place>
void line_element(std::string& out, const runfiles::ErrorLine& l, Place place, bool contract_ids, bool own_text,
                  std::string& scratch) {
    JsonText e(out, true);
    e.array().value(l.line).value(as_utf8(l.staff_id, scratch));
    place(e);
    e.value(as_utf8(l.data, scratch));
    if (contract_ids || own_text) {
        if (l.contract_id)
            e.value(as_utf8(*l.contract_id, scratch));
        else
            e.value(nullptr);
    }
    if (own_text) e.value(as_utf8(l.text, scratch));
    e.end_array();
}

}  // namespace report

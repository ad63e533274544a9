/*
 * Turns a refusal from check_scale_number into the operator's message. An accepted entry or an
 * unknown box gives an empty text.
 */
#include "charts/scale_check_text.h"

#include "files/range_check.h"
#include "files/texts.h"
#include "model/message_numbers.h"

QString scale_check_text(const t_scale_box_check& check)
{
    switch (check.refusal) {
    case scale_refusal_t::not_a_number:
        return get_msg_text(MSG_INVALID_ENTRY);
    case scale_refusal_t::out_of_range:
        return range_text(check.lower, check.upper, check.digits);
    case scale_refusal_t::none:
    case scale_refusal_t::no_such_box:
        break;
    }
    return {};
}

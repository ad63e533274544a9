#pragma once
// The fields of a device slot that are copied while the service may look at
// them: its run-time state, which goes with its device when it moves to
// another slot (move_slot_state) and when the logger reads its settings again
// (slot_progress), and its connection settings (store_dev_conn). Each copy
// goes over these lists, so a field that travels is added once, here.
//
// Every field is copied through shared access (an array entry by entry),
// except records that only the user interface thread writes.

#include "model/common_data.h"
#include "model/shared_access.h"

#include <array>
#include <cstddef>
#include <tuple>
#include <type_traits>

// Where the device stands: connection state, status block, the newest
// sample and the positions of its samples and logs. The log positions come
// last, last_saved_idx at the very end: the service reads them, and finds
// everything else in place once they are.
inline constexpr auto slot_progress_fields = std::make_tuple(
    &t_dev_stat::err_counter, &t_dev_stat::device_stat, &t_dev_stat::read_stat, &t_dev_stat::last_dev_data,
    &t_dev_stat::last_date, &t_dev_stat::smp_cleared, &t_dev_stat::status_read, &t_dev_stat::last_arch_idx,
    &t_dev_stat::last_smp_quil, &t_dev_stat::last_written_idx, &t_dev_stat::last_saved_idx);

// What else a device takes along to another slot: its configuration images,
// the day's sample buffers and a running calibration capture.
inline constexpr auto slot_content_fields = std::make_tuple(
    &t_dev_stat::param_read, &t_dev_stat::ed_prod_id, &t_dev_stat::read_param, &t_dev_stat::read_prod,
    &t_dev_stat::edit_param, &t_dev_stat::edit_prod, &t_dev_stat::smp_raw, &t_dev_stat::smp_cal,
    &t_dev_stat::smp_temp, &t_dev_stat::cal_smp_cnt, &t_dev_stat::cal_smp_sum, &t_dev_stat::last_calib_smp,
    &t_dev_stat::calib_req);

// The service's figures of the slot.
inline constexpr auto slot_srv_fields =
    std::make_tuple(&t_dev_srv_stat::ind_state, &t_dev_srv_stat::ind_detail, &t_dev_srv_stat::acq_flags,
                    &t_dev_srv_stat::gap_cnt, &t_dev_srv_stat::last_new, &t_dev_srv_stat::last_dev,
                    &t_dev_srv_stat::drift_cnt);

// The numbers and flags of a slot's connection settings, as the service reads
// them while the user interface stores new ones (store_dev_conn); `active`
// last. The texts go under their own lock (dev_names.h).
inline constexpr auto dev_conn_word_fields =
    std::make_tuple(&t_dev_conn::addr, &t_dev_conn::com_num, &t_dev_conn::baud_idx, &t_dev_conn::parity,
                    &t_dev_conn::use_usb, &t_dev_conn::log_active, &t_dev_conn::active);

// ---- copying

// One field: a word through shared access, an array entry by entry, a
// record as a whole.
template <typename T>
void copy_slot_field(T& to, const T& from)
{
    if constexpr (std::is_trivially_copyable_v<T> && sizeof(T) <= sizeof(int64_t))
        shared_store(to, shared_load(from));
    else
        to = from;
}

template <typename T, std::size_t N>
void copy_slot_field(T (&to)[N], const T (&from)[N])
{
    for (std::size_t i = 0; i < N; ++i)
        copy_slot_field(to[i], from[i]);
}

template <typename T, std::size_t N>
void copy_slot_field(std::array<T, N>& to, const T (&from)[N])
{
    for (std::size_t i = 0; i < N; ++i)
        to[i] = shared_load(from[i]);
}

template <typename T, std::size_t N>
void copy_slot_field(T (&to)[N], const std::array<T, N>& from)
{
    for (std::size_t i = 0; i < N; ++i)
        shared_store(to[i], from[i]);
}

// Copies every field of `fields` from `from` to `to`, in the list's order.
template <typename Fields, typename R>
void copy_slot_fields(const Fields& fields, R& to, const R& from)
{
    std::apply([&](auto... field) { (copy_slot_field(to.*field, from.*field), ...); }, fields);
}

// ---- the values of a list, kept apart from any slot

template <typename Member>
struct slot_field_value;
template <typename R, typename T>
struct slot_field_value<T R::*> {
    using type = T;
};
template <typename R, typename T, std::size_t N>
struct slot_field_value<T (R::*)[N]> {
    using type = std::array<T, N>;
};

template <typename Fields>
struct slot_field_values;
template <typename... Member>
struct slot_field_values<std::tuple<Member...>> {
    using type = std::tuple<typename slot_field_value<Member>::type...>;
};

// A tuple with one value per field of `fields` (an array as std::array).
template <const auto& fields>
using slot_values_t = typename slot_field_values<std::remove_cvref_t<decltype(fields)>>::type;

// From the record into the values, and back.
template <typename Fields, typename Values, typename R>
void take_slot_values(const Fields& fields, Values& values, const R& from)
{
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (copy_slot_field(std::get<I>(values), from.*std::get<I>(fields)), ...);
    }(std::make_index_sequence<std::tuple_size_v<Fields>>());
}

template <typename Fields, typename Values, typename R>
void put_slot_values(const Fields& fields, R& to, const Values& values)
{
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (copy_slot_field(to.*std::get<I>(fields), std::get<I>(values)), ...);
    }(std::make_index_sequence<std::tuple_size_v<Fields>>());
}

#include "publish/sparkplug_payload.h"

#include "model/common_data.h"
#include "model/register_map.h"
#include "model/sample_timing.h"

#include "sparkplug_b.pb-c.h"

#include <QDateTime>
#include <QTime>

#include <bit>
#include <cmath>
#include <deque>
#include <memory>

namespace {

using pb_payload = Org__Eclipse__Tahu__Protobuf__Payload;
using pb_metric = Org__Eclipse__Tahu__Protobuf__Payload__Metric;
using pb_property_set = Org__Eclipse__Tahu__Protobuf__Payload__PropertySet;
using pb_property_value = Org__Eclipse__Tahu__Protobuf__Payload__PropertyValue;

const char* const ENG_UNIT = "engUnit";
const char* const DECIMALS = "decimals";

enum alias_offset : uint64_t { VALUE = 1, RAW, TEMPERATURE, INPUT_1, INPUT_2, INPUT_3, INPUT_4, STATE };
const char* const INPUT_NAMES[] = {"Inputs/1", "Inputs/2", "Inputs/3", "Inputs/4"};

int offset_at(QDate day, int32_t ms)
{
    return QDateTime(day, QTime::fromMSecsSinceStartOfDay(ms)).offsetFromUtc();
}

}

QByteArray sparkplug_payload(uint64_t timestamp, std::optional<uint64_t> seq,
                             const std::vector<t_sparkplug_metric>& metrics)
{
    // protobuf-c points at the strings; they live in `metrics` until packed.
    std::vector<pb_metric> pm(metrics.size());
    std::vector<pb_metric*> pointers(metrics.size());
    std::deque<pb_property_set> sets;
    std::deque<pb_property_value> values;
    std::deque<std::vector<char*>> key_lists;
    std::deque<std::vector<pb_property_value*>> value_lists;
    for (size_t i = 0; i < metrics.size(); ++i) {
        const t_sparkplug_metric& m = metrics[i];
        pb_metric& p = pm[i];
        org__eclipse__tahu__protobuf__payload__metric__init(&p);
        pointers[i] = &p;
        if (!m.name.empty())
            p.name = const_cast<char*>(m.name.c_str());
        if (m.alias != 0) {
            p.has_alias = true;
            p.alias = m.alias;
        }
        p.has_timestamp = true;
        p.timestamp = m.timestamp;
        p.has_datatype = true;
        p.datatype = uint32_t(m.type);
        if (m.historical) {
            p.has_is_historical = true;
            p.is_historical = true;
        }
        if (m.is_null) {
            p.has_is_null = true;
            p.is_null = true;
        } else {
            switch (m.type) {
            case sparkplug_type::int32:
                p.value_case = ORG__ECLIPSE__TAHU__PROTOBUF__PAYLOAD__METRIC__VALUE_INT_VALUE;
                p.int_value = uint32_t(int32_t(std::get<int64_t>(m.value)));
                break;
            case sparkplug_type::int64:
                p.value_case = ORG__ECLIPSE__TAHU__PROTOBUF__PAYLOAD__METRIC__VALUE_LONG_VALUE;
                p.long_value = uint64_t(std::get<int64_t>(m.value));
                break;
            case sparkplug_type::uint32:
                p.value_case = ORG__ECLIPSE__TAHU__PROTOBUF__PAYLOAD__METRIC__VALUE_INT_VALUE;
                p.int_value = std::get<uint32_t>(m.value);
                break;
            case sparkplug_type::float32:
                p.value_case = ORG__ECLIPSE__TAHU__PROTOBUF__PAYLOAD__METRIC__VALUE_FLOAT_VALUE;
                p.float_value = std::get<float>(m.value);
                break;
            case sparkplug_type::float64:
                p.value_case = ORG__ECLIPSE__TAHU__PROTOBUF__PAYLOAD__METRIC__VALUE_DOUBLE_VALUE;
                p.double_value = std::get<double>(m.value);
                break;
            case sparkplug_type::boolean:
                p.value_case = ORG__ECLIPSE__TAHU__PROTOBUF__PAYLOAD__METRIC__VALUE_BOOLEAN_VALUE;
                p.boolean_value = std::get<bool>(m.value);
                break;
            case sparkplug_type::string:
                p.value_case = ORG__ECLIPSE__TAHU__PROTOBUF__PAYLOAD__METRIC__VALUE_STRING_VALUE;
                p.string_value = const_cast<char*>(std::get<std::string>(m.value).c_str());
                break;
            }
        }
        if (!m.unit.empty() || m.decimals) {
            pb_property_set& set = sets.emplace_back();
            org__eclipse__tahu__protobuf__payload__property_set__init(&set);
            std::vector<char*>& keys = key_lists.emplace_back();
            std::vector<pb_property_value*>& vals = value_lists.emplace_back();
            const auto add = [&](const char* key, sparkplug_type type) -> pb_property_value& {
                pb_property_value& v = values.emplace_back();
                org__eclipse__tahu__protobuf__payload__property_value__init(&v);
                v.has_type = true;
                v.type = uint32_t(type);
                keys.push_back(const_cast<char*>(key));
                vals.push_back(&v);
                return v;
            };
            if (!m.unit.empty()) {
                pb_property_value& v = add(ENG_UNIT, sparkplug_type::string);
                v.value_case = ORG__ECLIPSE__TAHU__PROTOBUF__PAYLOAD__PROPERTY_VALUE__VALUE_STRING_VALUE;
                v.string_value = const_cast<char*>(m.unit.c_str());
            }
            if (m.decimals) {
                pb_property_value& v = add(DECIMALS, sparkplug_type::int32);
                v.value_case = ORG__ECLIPSE__TAHU__PROTOBUF__PAYLOAD__PROPERTY_VALUE__VALUE_INT_VALUE;
                v.int_value = uint32_t(*m.decimals);
            }
            set.n_keys = keys.size();
            set.keys = keys.data();
            set.n_values = vals.size();
            set.values = vals.data();
            p.properties = &set;
        }
    }
    pb_payload payload;
    org__eclipse__tahu__protobuf__payload__init(&payload);
    payload.has_timestamp = true;
    payload.timestamp = timestamp;
    if (seq) {
        payload.has_seq = true;
        payload.seq = *seq;
    }
    payload.n_metrics = pointers.size();
    payload.metrics = pointers.data();
    QByteArray out(qsizetype(org__eclipse__tahu__protobuf__payload__get_packed_size(&payload)), Qt::Uninitialized);
    org__eclipse__tahu__protobuf__payload__pack(&payload, reinterpret_cast<uint8_t*>(out.data()));
    return out;
}

bool sparkplug_rebirth_requested(const QByteArray& bytes)
{
    const std::unique_ptr<pb_payload, void (*)(pb_payload*)> payload(
        org__eclipse__tahu__protobuf__payload__unpack(nullptr, size_t(bytes.size()),
                                                      reinterpret_cast<const uint8_t*>(bytes.constData())),
        [](pb_payload* p) {
            if (p)
                org__eclipse__tahu__protobuf__payload__free_unpacked(p, nullptr);
        });
    if (!payload)
        return false;
    for (size_t i = 0; i < payload->n_metrics; ++i) {
        const pb_metric* m = payload->metrics[i];
        if (m->name && std::string_view(m->name) == SPARKPLUG_REBIRTH
            && m->value_case == ORG__ECLIPSE__TAHU__PROTOBUF__PAYLOAD__METRIC__VALUE_BOOLEAN_VALUE && m->boolean_value)
            return true;
    }
    return false;
}

std::vector<t_sparkplug_metric> node_birth_metrics(int64_t bd_seq, uint64_t now_ms)
{
    std::vector<t_sparkplug_metric> m = node_death_metrics(bd_seq, now_ms);
    t_sparkplug_metric rebirth;
    rebirth.name = SPARKPLUG_REBIRTH;
    rebirth.timestamp = now_ms;
    rebirth.type = sparkplug_type::boolean;
    rebirth.value = false;
    m.push_back(rebirth);
    return m;
}

std::vector<t_sparkplug_metric> node_death_metrics(int64_t bd_seq, uint64_t now_ms)
{
    t_sparkplug_metric bd;
    bd.name = SPARKPLUG_BDSEQ;
    bd.timestamp = now_ms;
    bd.type = sparkplug_type::int64;
    bd.value = bd_seq;
    return {bd};
}

t_sparkplug_metric device_state_metric(uint64_t alias_base, const QString& state, uint64_t now_ms)
{
    t_sparkplug_metric m;
    m.alias = alias_base + STATE;
    m.timestamp = now_ms;
    m.type = sparkplug_type::string;
    m.value = state.toStdString();
    return m;
}

std::vector<t_sparkplug_metric> device_birth_metrics(uint64_t alias_base, const QString& state,
                                                     const QString& unit, std::optional<int> decimals,
                                                     uint64_t now_ms)
{
    // The values are not known until the first sample: null in the birth.
    std::vector<t_sparkplug_metric> out;
    const auto add = [&](const char* name, uint64_t offset, sparkplug_type type, const char* unit = "") {
        t_sparkplug_metric& m = out.emplace_back();
        m.name = name;
        m.alias = alias_base + offset;
        m.timestamp = now_ms;
        m.type = type;
        m.is_null = true;
        m.unit = unit;
    };
    add("Value", VALUE, sparkplug_type::float32, unit.toStdString().c_str());
    out.back().decimals = decimals;
    add("Raw", RAW, sparkplug_type::uint32);
    add("Temperature", TEMPERATURE, sparkplug_type::float64, "°C");
    for (uint64_t n = 0; n < 4; ++n)
        add(INPUT_NAMES[n], INPUT_1 + n, sparkplug_type::boolean);
    t_sparkplug_metric s = device_state_metric(alias_base, state, now_ms);
    s.name = "State";
    out.push_back(s);
    return out;
}

void append_sample_metrics(std::vector<t_sparkplug_metric>& out, uint64_t alias_base, const t_log_record& rec,
                           uint64_t time_ms, bool historical)
{
    const auto add = [&](uint64_t offset, sparkplug_type type) -> t_sparkplug_metric& {
        t_sparkplug_metric& m = out.emplace_back();
        m.alias = alias_base + offset;
        m.timestamp = time_ms;
        m.type = type;
        m.historical = historical;
        return m;
    };
    const float value = std::bit_cast<float>(rec.cal_bits);
    t_sparkplug_metric& v = add(VALUE, sparkplug_type::float32);
    if (std::isfinite(value))
        v.value = value;
    else
        v.is_null = true;
    const raw_word raw{rec.raw};
    t_sparkplug_metric& r = add(RAW, sparkplug_type::uint32);
    if (raw.count() == EMPTY_RAW)
        r.is_null = true;
    else
        r.value = uint32_t(raw.count());
    add(TEMPERATURE, sparkplug_type::float64).value = static_cast<int16_t>(rec.temp) / 10.0;
    for (int n = 1; n <= 4; ++n)
        add(INPUT_1 + uint64_t(n - 1), sparkplug_type::boolean).value = raw.din(n);
}

uint64_t slot_epoch_ms::operator()(QDate day, int32_t slot)
{
    if (day != day_) {
        day_ = day;
        day_local_ms_ = QDateTime(day, QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
        offset_s_ = offset_at(day, 0);
        one_offset_ = offset_s_ == offset_at(day, (SLOTS_PER_DAY - 1) * SAMPLE_PERIOD_MS);
    }
    const int offset = one_offset_ ? offset_s_ : offset_at(day, slot * SAMPLE_PERIOD_MS);
    return uint64_t(day_local_ms_ + int64_t(slot) * SAMPLE_PERIOD_MS - int64_t(offset) * 1000);
}

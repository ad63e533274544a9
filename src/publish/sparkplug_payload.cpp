/*
 * Builds Sparkplug B protobuf payloads from metric descriptions, screens incoming command bytes
 * before decoding them, and reads a host's JSON state message. sparkplug_payload fills protobuf-c
 * metric structs that point into the caller's metrics and into a property_store, so both must stay
 * alive until packing. An incoming command is bounded by size and walked by message_nesting first,
 * so protobuf-c only unpacks bytes that are well formed and shallow enough. The birth, death and
 * sample builders give each metric an alias of alias_base plus a fixed offset, and slot_epoch_ms
 * turns a day's slot into UTC epoch milliseconds, caching the day's UTC offset.
 */
#include "publish/sparkplug_payload.h"

#include "model/common_data.h"
#include "model/register_map.h"
#include "model/sample_timing.h"

#include "sparkplug_b.pb-c.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QTime>

#include <bit>
#include <cmath>
#include <deque>
#include <memory>
#include <string_view>
#include <utility>

namespace {

using pb_payload = Org__Eclipse__Tahu__Protobuf__Payload;
using pb_metric = Org__Eclipse__Tahu__Protobuf__Payload__Metric;
using pb_property_set = Org__Eclipse__Tahu__Protobuf__Payload__PropertySet;
using pb_property_value = Org__Eclipse__Tahu__Protobuf__Payload__PropertyValue;

// Property keys; pointers to these literals go into the keys vectors through const_cast and are
// only read.
const char* const ENG_UNIT = "engUnit";
const char* const DECIMALS = "decimals";

// The offsets run in the order append_sample_metrics appends and device_birth_metrics names the
// metrics, so in those vectors out[offset - 1] is the metric with that offset.
enum alias_offset : uint64_t { VALUE = 1, RAW, TEMPERATURE, INPUT_1, INPUT_2, INPUT_3, INPUT_4, STATE };
const char* const INPUT_NAMES[] = {"Inputs/1", "Inputs/2", "Inputs/3", "Inputs/4"};

// QDateTime built from a date and time is local time, so this is the local UTC offset in seconds
// at `ms` after midnight, e.g. 3600 at UTC+1.
int offset_at(QDate day, int32_t ms)
{
    return QDateTime(day, QTime::fromMSecsSinceStartOfDay(ms)).offsetFromUtc();
}

}

namespace {

// The metric's name, alias, timestamp, datatype and historical flag.
void describe_metric(pb_metric& p, const t_sparkplug_metric& m)
{
    // An empty name leaves the field unset, so the metric is known by its alias alone.
    if (!m.name.empty())
        p.name = const_cast<char*>(m.name.c_str());
    // Alias 0 means no alias is sent.
    if (m.alias != 0) {
        p.has_alias = true;
        p.alias = m.alias;
    }
    p.has_timestamp = true;
    p.timestamp = m.timestamp;
    // The datatype is written only when with_datatype is set: births set it, sample and state
    // updates clear it.
    p.has_datatype = m.with_datatype;
    p.datatype = uint32_t(m.type);
    // is_historical is sent only when true and otherwise left out.
    if (m.historical) {
        p.has_is_historical = true;
        p.is_historical = true;
    }
}

// The metric's value in the field of its type, or the null flag.
void set_metric_value(pb_metric& p, const t_sparkplug_metric& m)
{
    // A null metric gets no value_case, so no value field is packed.
    if (m.is_null) {
        p.has_is_null = true;
        p.is_null = true;
        return;
    }
    switch (m.type) {
    case sparkplug_type::int32:
        p.value_case = ORG__ECLIPSE__TAHU__PROTOBUF__PAYLOAD__METRIC__VALUE_INT_VALUE;
        // int32 travels in the unsigned int_value field as its two's-complement bits: -5 becomes
        // 4294967291.
        p.int_value = uint32_t(int32_t(std::get<int64_t>(m.value)));
        break;
    case sparkplug_type::int64:
        p.value_case = ORG__ECLIPSE__TAHU__PROTOBUF__PAYLOAD__METRIC__VALUE_LONG_VALUE;
        // int64 is carried the same way in long_value.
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
        // Points into m.value's string, which must outlive the packing.
        p.string_value = const_cast<char*>(std::get<std::string>(m.value).c_str());
        break;
    }
}

// The property sets of one payload's metrics with their keys and values,
// kept in place until the payload is packed: protobuf-c points at them.
class property_store {
public:
    // The metric's properties "engUnit" and "decimals"; nullptr when it has
    // neither.
    pb_property_set* properties_of(const t_sparkplug_metric& m)
    {
        // Neither unit nor decimals: the metric gets no property set.
        if (m.unit.empty() && !m.decimals)
            return nullptr;
        // Deques never move earlier elements when growing, so the pointers handed to protobuf-c
        // stay valid as more sets are added.
        pb_property_set& set = sets_.emplace_back();
        org__eclipse__tahu__protobuf__payload__property_set__init(&set);
        std::vector<char*>& keys = key_lists_.emplace_back();
        std::vector<pb_property_value*>& vals = value_lists_.emplace_back();
        if (!m.unit.empty()) {
            pb_property_value& v = add(keys, vals, ENG_UNIT, sparkplug_type::string);
            v.value_case = ORG__ECLIPSE__TAHU__PROTOBUF__PAYLOAD__PROPERTY_VALUE__VALUE_STRING_VALUE;
            v.string_value = const_cast<char*>(m.unit.c_str());
        }
        if (m.decimals) {
            pb_property_value& v = add(keys, vals, DECIMALS, sparkplug_type::int32);
            v.value_case = ORG__ECLIPSE__TAHU__PROTOBUF__PAYLOAD__PROPERTY_VALUE__VALUE_INT_VALUE;
            // Decimals go into the unsigned int_value field as the bits of the int.
            v.int_value = uint32_t(*m.decimals);
        }
        // data() is taken only after the last push_back, since a push_back may reallocate the
        // vector.
        set.n_keys = keys.size();
        set.keys = keys.data();
        set.n_values = vals.size();
        set.values = vals.data();
        return &set;
    }

private:
    // Appends one typed property value and records its key and its address side by side, keeping
    // keys[i] paired with vals[i].
    pb_property_value& add(std::vector<char*>& keys, std::vector<pb_property_value*>& vals, const char* key,
                           sparkplug_type type)
    {
        pb_property_value& v = values_.emplace_back();
        org__eclipse__tahu__protobuf__payload__property_value__init(&v);
        v.has_type = true;
        v.type = uint32_t(type);
        keys.push_back(const_cast<char*>(key));
        vals.push_back(&v);
        return v;
    }

    std::deque<pb_property_set> sets_;
    std::deque<pb_property_value> values_;
    std::deque<std::vector<char*>> key_lists_;
    std::deque<std::vector<pb_property_value*>> value_lists_;
};

// The payload timestamp is always set; the sequence number only when one is given.
QByteArray packed_payload(uint64_t timestamp, std::optional<uint64_t> seq, std::vector<pb_metric*>& metrics)
{
    pb_payload payload;
    org__eclipse__tahu__protobuf__payload__init(&payload);
    payload.has_timestamp = true;
    payload.timestamp = timestamp;
    if (seq) {
        payload.has_seq = true;
        payload.seq = *seq;
    }
    payload.n_metrics = metrics.size();
    payload.metrics = metrics.data();
    // The buffer is sized by get_packed_size and pack writes exactly that many bytes, so the
    // uninitialized bytes are all overwritten.
    QByteArray out(qsizetype(org__eclipse__tahu__protobuf__payload__get_packed_size(&payload)), Qt::Uninitialized);
    org__eclipse__tahu__protobuf__payload__pack(&payload, reinterpret_cast<uint8_t*>(out.data()));
    return out;
}

}

QByteArray sparkplug_payload(uint64_t timestamp, std::optional<uint64_t> seq,
                             const std::vector<t_sparkplug_metric>& metrics)
{
    // protobuf-c points at the strings; they live in `metrics` until packed.
    std::vector<pb_metric> pm(metrics.size());
    std::vector<pb_metric*> pointers(metrics.size());
    property_store properties;
    for (size_t i = 0; i < metrics.size(); ++i) {
        pb_metric& p = pm[i];
        org__eclipse__tahu__protobuf__payload__metric__init(&p);
        pointers[i] = &p;
        describe_metric(p, metrics[i]);
        set_metric_value(p, metrics[i]);
        // `properties` lives until this function returns, past the packing that reads its sets.
        p.properties = properties.properties_of(metrics[i]);
    }
    return packed_payload(timestamp, seq, pointers);
}

namespace {

// Reads a base-128 varint, 7 bits per byte, low bits first, a set high bit meaning more follow:
// bytes 0xAC 0x02 give 0x2C | 2 << 7 = 300. False when the input ends first or more than ten bytes
// carry the continuation bit; `p` ends past the bytes read.
bool read_varint(const uint8_t*& p, const uint8_t* end, uint64_t& value)
{
    value = 0;
    for (int shift = 0; shift < 64; shift += 7) {
        if (p == end)
            return false;
        const uint8_t b = *p++;
        value |= uint64_t(b & 0x7f) << shift;
        if (!(b & 0x80))
            return true;
    }
    return false;
}

// not_message: malformed; within: the allowed depth holds; too_deep: something nests past it.
enum class nesting { not_message, within, too_deep };

// Looks over one message without decoding it: each level is a flat walk
// over its fields, and a length-delimited field is looked into while levels
// are left. Every byte is walked at most `levels` times and nothing recurses
// deeper than `levels`.
nesting message_nesting(const uint8_t* p, const uint8_t* end, int levels)
{
    std::vector<std::pair<const uint8_t*, const uint8_t*>> children;
    while (p < end) {
        uint64_t key = 0;
        // key >> 3 is the field number, 0 being invalid; key & 7 is the wire type.
        if (!read_varint(p, end, key) || (key >> 3) == 0)
            return nesting::not_message;
        uint64_t len = 0;
        // Wire types 0 varint, 1 fixed 64-bit, 5 fixed 32-bit, 2 length-delimited; 3 and 4
        // (groups) and 6, 7 are refused.
        switch (key & 7) {
        case 0:
            if (!read_varint(p, end, len))
                return nesting::not_message;
            break;
        case 1:
            if (end - p < 8)
                return nesting::not_message;
            p += 8;
            break;
        case 5:
            if (end - p < 4)
                return nesting::not_message;
            p += 4;
            break;
        case 2:
            // The length is checked against the bytes left before advancing, so `p` never passes
            // `end`.
            if (!read_varint(p, end, len) || len > uint64_t(end - p))
                return nesting::not_message;
            // Empty length-delimited fields hold nothing to look into.
            if (len > 0)
                children.emplace_back(p, p + len);
            p += len;
            break;
        default:   // groups: the schema has none
            return nesting::not_message;
        }
    }
    // With no levels left, only this level's well-formedness is checked.
    if (levels <= 0)
        return nesting::within;   // well-formed; what it holds is not looked into
    for (const auto& [from, to] : children) {
        // At the last allowed level a child that parses as a message would be one level too many;
        // a child that does not parse is taken as a string or bytes field and passes.
        if (levels == 1) {
            // One level more than allowed, if this is a message at all.
            if (message_nesting(from, to, 0) != nesting::not_message)
                return nesting::too_deep;
            continue;
        }
        // A child that is not a message is likewise a string or bytes, so only too_deep counts
        // here.
        if (message_nesting(from, to, levels - 1) == nesting::too_deep)
            return nesting::too_deep;
    }
    return nesting::within;
}

}

bool protobuf_nesting_within(const QByteArray& bytes, int levels)
{
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.constData());
    // Levels must be positive; only within yields true.
    return levels > 0 && message_nesting(p, p + bytes.size(), levels) == nesting::within;
}

sparkplug_command read_sparkplug_command(const QByteArray& bytes)
{
    // The size is checked first, so oversized bytes are never walked.
    if (bytes.size() > SPARKPLUG_COMMAND_MAX_BYTES)
        return sparkplug_command::too_large;
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.constData());
    switch (message_nesting(p, p + bytes.size(), SPARKPLUG_COMMAND_MAX_DEPTH)) {
    case nesting::not_message: return sparkplug_command::not_sparkplug;
    case nesting::too_deep: return sparkplug_command::too_deep;
    case nesting::within: break;
    }
    // The deleter frees the unpacked payload on every return and skips a null one.
    const std::unique_ptr<pb_payload, void (*)(pb_payload*)> payload(
        org__eclipse__tahu__protobuf__payload__unpack(nullptr, size_t(bytes.size()), p), [](pb_payload* pl) {
            if (pl)
                org__eclipse__tahu__protobuf__payload__free_unpacked(pl, nullptr);
        });
    // A null result means the bytes do not decode as a Payload.
    if (!payload)
        return sparkplug_command::not_sparkplug;
    for (size_t i = 0; i < payload->n_metrics; ++i) {
        const pb_metric* m = payload->metrics[i];
        // Only a metric of the rebirth name with boolean value true is a rebirth; false, or any
        // other value type, counts as another command.
        if (m->name && std::string_view(m->name) == SPARKPLUG_REBIRTH
            && m->value_case == ORG__ECLIPSE__TAHU__PROTOBUF__PAYLOAD__METRIC__VALUE_BOOLEAN_VALUE && m->boolean_value)
            return sparkplug_command::rebirth;
    }
    return sparkplug_command::other;
}

QString sparkplug_command_text(sparkplug_command command)
{
    switch (command) {
    case sparkplug_command::rebirth: return QStringLiteral("a rebirth request");
    case sparkplug_command::other:
        return QStringLiteral("a command other than %1, which is the only one obeyed")
            .arg(QLatin1String(SPARKPLUG_REBIRTH));
    case sparkplug_command::too_large:
        return QStringLiteral("a message larger than %1 bytes, which no command the node obeys is; not decoded")
            .arg(SPARKPLUG_COMMAND_MAX_BYTES);
    case sparkplug_command::too_deep:
        return QStringLiteral("a message nested more than %1 levels deep, which no command the node obeys is; "
                              "not decoded")
            .arg(SPARKPLUG_COMMAND_MAX_DEPTH);
    case sparkplug_command::not_sparkplug: return QStringLiteral("a message that is not a Sparkplug B payload");
    }
    // Reached only for a value outside the enumerators, giving an empty text.
    return {};
}

// Accepts only a JSON object up to SPARKPLUG_STATE_MAX_BYTES with a boolean "online" and a whole,
// non-negative "timestamp" in ms.
std::optional<t_host_state> read_host_state(const QByteArray& bytes)
{
    if (bytes.size() > SPARKPLUG_STATE_MAX_BYTES)
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    const QJsonValue online = o.value(QStringLiteral("online"));
    const QJsonValue timestamp = o.value(QStringLiteral("timestamp"));
    // A timestamp is a whole number of ms; JSON numbers are doubles, exact
    // up to 2^53, far beyond any date.
    if (!online.isBool() || !timestamp.isDouble())
        return std::nullopt;
    const double ts = timestamp.toDouble();
    // 9007199254740992 is 2^53; 1.5 fails the floor test, -1 the range test.
    if (!(ts >= 0 && ts <= 9007199254740992.0) || ts != std::floor(ts))
        return std::nullopt;
    return t_host_state{online.toBool(), uint64_t(ts)};
}

std::vector<t_sparkplug_metric> node_birth_metrics(int64_t bd_seq, uint64_t now_ms)
{
    // A node birth carries the death's bdSeq metric plus the rebirth metric set to false.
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
    // bdSeq is sent as int64 with its name.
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
    // The state update is sent by alias alone, without datatype; device_birth_metrics adds name
    // and datatype.
    m.with_datatype = false;
    return m;
}

std::vector<t_sparkplug_metric> device_birth_metrics(uint64_t alias_base, const QString& state,
                                                     const QString& unit, std::optional<int> decimals,
                                                     uint64_t now_ms, const t_log_record* newest, uint64_t newest_ms)
{
    // The newest sample's values, by name and alias, as a host is to keep
    // them until the next DDATA; null until one was logged.
    std::vector<t_sparkplug_metric> out;
    // With a newest sample, its values are sent at newest_ms and not marked historical.
    if (newest) {
        append_sample_metrics(out, alias_base, *newest, newest_ms, false);
    } else {
        // Without one, the same seven metrics in offset order are sent as nulls with their types,
        // stamped now_ms.
        const std::pair<uint64_t, sparkplug_type> types[] = {
            {VALUE, sparkplug_type::float32},   {RAW, sparkplug_type::uint32},      {TEMPERATURE, sparkplug_type::float64},
            {INPUT_1, sparkplug_type::boolean}, {INPUT_2, sparkplug_type::boolean}, {INPUT_3, sparkplug_type::boolean},
            {INPUT_4, sparkplug_type::boolean}};
        for (const auto& [offset, type] : types) {
            t_sparkplug_metric& m = out.emplace_back();
            m.alias = alias_base + offset;
            m.timestamp = now_ms;
            m.type = type;
            m.is_null = true;
        }
    }
    // Both branches give exactly seven metrics in offset order, so names[i] matches out[i].
    const char* const names[] = {"Value", "Raw", "Temperature", INPUT_NAMES[0], INPUT_NAMES[1], INPUT_NAMES[2],
                                 INPUT_NAMES[3]};
    for (size_t i = 0; i < out.size(); ++i) {
        out[i].name = names[i];
        out[i].with_datatype = true;
    }
    // Index VALUE - 1 is 0, the value metric; the unit and decimals go out as its properties.
    out[VALUE - 1].unit = unit.toStdString();
    out[VALUE - 1].decimals = decimals;
    out[TEMPERATURE - 1].unit = "°C";
    // The state metric comes last, with name and datatype as a birth needs.
    t_sparkplug_metric s = device_state_metric(alias_base, state, now_ms);
    s.name = "State";
    s.with_datatype = true;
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
        m.with_datatype = false;
        return m;
    };
    // The calibrated value is stored as float bits; NaN or infinity is sent as null.
    const float value = std::bit_cast<float>(rec.cal_bits);
    t_sparkplug_metric& v = add(VALUE, sparkplug_type::float32);
    if (std::isfinite(value))
        v.value = value;
    else
        v.is_null = true;
    const raw_word raw{rec.raw};
    t_sparkplug_metric& r = add(RAW, sparkplug_type::uint32);
    // A raw count equal to EMPTY_RAW means the slot has none and is sent as null.
    if (raw.count() == EMPTY_RAW)
        r.is_null = true;
    else
        r.value = uint32_t(raw.count());
    // Temperature is signed 16-bit tenths of a degree: -125 gives -12.5.
    add(TEMPERATURE, sparkplug_type::float64).value = static_cast<int16_t>(rec.temp) / 10.0;
    // Inputs 1 to 4 map to aliases INPUT_1 to INPUT_4 from the raw word's bits.
    for (int n = 1; n <= 4; ++n)
        add(INPUT_1 + uint64_t(n - 1), sparkplug_type::boolean).value = raw.din(n);
}

// The offsets are recomputed only when the day changes, so a day's samples cost one look-up each
// only on a day whose offset changes.
uint64_t slot_epoch_ms::operator()(QDate day, int32_t slot)
{
    if (day != day_) {
        day_ = day;
        // Midnight read as UTC gives local wall-clock milliseconds as if they were UTC;
        // subtracting the offset below yields the true epoch time.
        day_local_ms_ = QDateTime(day, QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
        offset_s_ = offset_at(day, 0);
        // Equal offsets at midnight and at the last slot's start are taken as one offset for the
        // whole day.
        one_offset_ = offset_s_ == offset_at(day, (SLOTS_PER_DAY - 1) * SAMPLE_PERIOD_MS);
    }
    // Slot 9 at UTC+1 with 200 ms slots: midnight-as-UTC plus 1800 ms minus 3600000 ms, i.e.
    // 23:00:01.800 UTC the day before.
    const int offset = one_offset_ ? offset_s_ : offset_at(day, slot * SAMPLE_PERIOD_MS);
    return uint64_t(day_local_ms_ + int64_t(slot) * SAMPLE_PERIOD_MS - int64_t(offset) * 1000);
}

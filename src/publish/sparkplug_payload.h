#pragma once
// Sparkplug B payloads (the protobuf schema of sparkplug_b.proto, encoded
// with protobuf-c) for the logger as an edge node and each transmitter as a
// device.
//
// Node metrics (NBIRTH): "bdSeq" (Int64), "Node Control/Rebirth" (Boolean).
// Device metrics (DBIRTH with names and aliases, DDATA by alias only):
//   "Value"        Float    the scaled value (null for a slot without one);
//                           in DBIRTH with properties "engUnit" (String, the
//                           transmitter's unit: "%M", "%DS", "%H2O") and
//                           "decimals" (Int32, the decimals it shows), when known
//   "Raw"          UInt32   the raw count (null when the slot has none)
//   "Temperature"  Double   in degrees Celsius (property "engUnit" "°C")
//   "Inputs/1".."Inputs/4"  Boolean  the digital inputs
//   "State"        String   "connected", "connection lost", ...
// A sample's metrics carry the sample's own time (the start of its 200 ms
// slot, ms since 1970 UTC) and, when sent from the backlog, is_historical.

#include "files/log_line.h"

#include <QByteArray>
#include <QDate>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

// The schema's data types used here.
enum class sparkplug_type : uint32_t {
    int32 = 3,
    int64 = 4,
    uint32 = 7,
    float32 = 9,
    float64 = 10,
    boolean = 11,
    string = 12,
};

struct t_sparkplug_metric {
    std::string name;        // empty: by alias only
    uint64_t alias = 0;      // 0: none
    uint64_t timestamp = 0;
    sparkplug_type type = sparkplug_type::int64;
    bool historical = false;
    bool is_null = false;
    // Births name the type; data by alias leaves it out, as the host knows
    // it from the birth.
    bool with_datatype = true;
    std::variant<int64_t, uint32_t, float, double, bool, std::string> value;
    std::string unit;        // property "engUnit" when not empty
    std::optional<int32_t> decimals;   // property "decimals"
};

// The encoded payload; without `seq` none is written (NDEATH).
QByteArray sparkplug_payload(uint64_t timestamp, std::optional<uint64_t> seq,
                             const std::vector<t_sparkplug_metric>& metrics);

// What an NCMD message asks of the node. Anyone who may publish to the
// node's command topic reaches this, so a payload is looked at before it is
// decoded: one larger than any command the node acts on, or nested deeper
// (the decoder recurses once per level), is refused undecoded.
enum class sparkplug_command {
    rebirth,         // "Node Control/Rebirth" true: the only command obeyed
    other,           // a Sparkplug B payload asking nothing the node does
    too_large,
    too_deep,
    not_sparkplug,
};
// A rebirth request is under 100 bytes and two levels deep.
inline constexpr qsizetype SPARKPLUG_COMMAND_MAX_BYTES = 1024;
inline constexpr int SPARKPLUG_COMMAND_MAX_DEPTH = 8;
sparkplug_command read_sparkplug_command(const QByteArray& payload);
// The journal's words for a command refused or not obeyed.
QString sparkplug_command_text(sparkplug_command command);

// Whether protobuf wire data `bytes` is a well-formed message nested at most
// `levels` deep (itself the first level). Every length-delimited field that
// is well-formed as a message counts as one, so text that happens to look
// like a message can only make it deeper, never shallower.
bool protobuf_nesting_within(const QByteArray& bytes, int levels);

// A primary host application's STATE message: JSON {"online": true|false,
// "timestamp": ms since 1970 UTC}. None when the payload is not that.
struct t_host_state {
    bool online = false;
    uint64_t timestamp = 0;
};
inline constexpr qsizetype SPARKPLUG_STATE_MAX_BYTES = 1024;
std::optional<t_host_state> read_host_state(const QByteArray& payload);

// The node metrics of NBIRTH and NDEATH.
inline constexpr const char* SPARKPLUG_BDSEQ = "bdSeq";
inline constexpr const char* SPARKPLUG_REBIRTH = "Node Control/Rebirth";
std::vector<t_sparkplug_metric> node_birth_metrics(int64_t bd_seq, uint64_t now_ms);
std::vector<t_sparkplug_metric> node_death_metrics(int64_t bd_seq, uint64_t now_ms);

// A device's metric aliases are `alias_base` + 1.. in the order above, so
// each device of the node has its own.
inline constexpr uint64_t SPARKPLUG_DEVICE_METRICS = 8;
// With `newest`, the metrics carry the values of that sample (its slot
// begins at `newest_ms`); without, they are null.
std::vector<t_sparkplug_metric> device_birth_metrics(uint64_t alias_base, const QString& state,
                                                     const QString& unit, std::optional<int> decimals,
                                                     uint64_t now_ms, const t_log_record* newest = nullptr,
                                                     uint64_t newest_ms = 0);
void append_sample_metrics(std::vector<t_sparkplug_metric>& out, uint64_t alias_base, const t_log_record& rec,
                           uint64_t time_ms, bool historical);
t_sparkplug_metric device_state_metric(uint64_t alias_base, const QString& state, uint64_t now_ms);

// The UTC time in ms at which slot `slot` of the local day `day` begins;
// keeps the offsets of the last day asked for.
class slot_epoch_ms {
public:
    uint64_t operator()(QDate day, int32_t slot);

private:
    QDate day_;
    int64_t day_local_ms_ = 0;   // the day's local midnight as if it were UTC
    bool one_offset_ = true;
    int offset_s_ = 0;
};

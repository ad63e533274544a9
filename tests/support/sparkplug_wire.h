#pragma once
// Protobuf wire data written by hand from the format's description (field
// number and wire type, varint lengths), not with the encoder the logger
// uses: what a test sends the Sparkplug node as anyone could.

#include <QByteArray>

#include <cstdint>
#include <vector>

namespace sparkplug_wire {

inline QByteArray varint(uint64_t v)
{
    QByteArray out;
    do {
        const auto b = uint8_t(v & 0x7f);
        v >>= 7;
        out += char(v ? (b | 0x80) : b);
    } while (v);
    return out;
}

inline QByteArray number_field(int field, uint64_t value)
{
    return varint(uint64_t(field) << 3) + varint(value);
}

inline QByteArray bytes_field(int field, const QByteArray& content)
{
    return varint(uint64_t(field) << 3 | 2) + varint(uint64_t(content.size())) + content;
}

// A metric whose template holds a metric whose template holds ... `levels` deep.
inline QByteArray nested_templates(int levels)
{
    // Built from the inside out: each level's two headers (Template.metrics
    // around the metric, Metric.template_value around the template) hold the
    // length of all within them.
    const QByteArray core = bytes_field(1, "x");
    std::vector<QByteArray> headers;
    uint64_t size = uint64_t(core.size());
    for (int i = 0; i < levels; ++i)
        for (const int field : {2, 18}) {
            headers.push_back(varint(uint64_t(field) << 3 | 2) + varint(size));
            size += uint64_t(headers.back().size());
        }
    QByteArray m;
    m.reserve(qsizetype(size));
    for (auto h = headers.rbegin(); h != headers.rend(); ++h)
        m += *h;
    return m + core;
}

} // namespace sparkplug_wire

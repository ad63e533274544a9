// What the broker hands the Sparkplug edge node comes from anyone who may
// publish to its command topic or to the primary host's STATE topic, so any
// bytes may arrive: payload -> read_sparkplug_command and read_host_state.
// Neither may crash, whatever the nesting; a command is decoded only when
// it is small and shallow, and a STATE taken says what its JSON said.

#include "publish/sparkplug_payload.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));

    const sparkplug_command c = read_sparkplug_command(bytes);
    if ((c == sparkplug_command::too_large) != (bytes.size() > SPARKPLUG_COMMAND_MAX_BYTES))
        std::abort();
    // Only what was looked at and found shallow reaches the decoder.
    if ((c == sparkplug_command::rebirth || c == sparkplug_command::other)
        && !protobuf_nesting_within(bytes, SPARKPLUG_COMMAND_MAX_DEPTH))
        std::abort();
    if (c == sparkplug_command::too_deep && protobuf_nesting_within(bytes, SPARKPLUG_COMMAND_MAX_DEPTH))
        std::abort();

    if (const std::optional<t_host_state> state = read_host_state(bytes)) {
        const QJsonObject o = QJsonDocument::fromJson(bytes).object();
        if (o.value(QStringLiteral("online")).toBool() != state->online
            || uint64_t(o.value(QStringLiteral("timestamp")).toDouble()) != state->timestamp)
            std::abort();
    }
    return 0;
}

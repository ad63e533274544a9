#pragma once
// The journal lines a publisher writes about its connection to the broker,
// whatever its format: each connection lost, and a failed attempt once while
// the attempts fail for the same reason (they are retried for as long).

#include "publish/publish_channel.h"
#include "publish/publish_settings.h"

#include <QString>

class connection_journal {
public:
    explicit connection_journal(const t_publish_settings& settings)
        : broker_(QStringLiteral("%1:%2").arg(settings.host).arg(settings.port))
    {
    }

    // host:port, as the journal lines name the broker.
    const QString& broker() const { return broker_; }

    // Connected, or the end told otherwise: the next failed attempt is told.
    void clear() { last_failure_.clear(); }
    // A connection lost (`was_connected`), or an attempt failed, for `reason`.
    void ended(const QString& reason, bool was_connected, const publish_report& report)
    {
        if (was_connected) {
            report(true, QStringLiteral("connection to MQTT broker %1 lost (%2)").arg(broker_, reason));
            last_failure_.clear();
            return;
        }
        if (reason != last_failure_)
            report(true, QStringLiteral("cannot connect to MQTT broker %1 (%2); trying again").arg(broker_, reason));
        last_failure_ = reason;
    }

private:
    QString broker_;
    QString last_failure_;   // the reason of the last failed attempt told
};

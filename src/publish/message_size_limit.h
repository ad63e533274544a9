#pragma once
// The largest message a publisher sends on a connection's broker, whatever
// the format: none until the broker refuses a message as too large (MQTT 5
// reason 0x95), then half of the smallest refused, so that what is sent again
// is split. The first refusal is told once; later ones only lower the limit.

#include "publish/publish_channel.h"

#include <QString>

#include <algorithm>
#include <limits>

class message_size_limit {
public:
    // Payload bytes a message may have; the largest int while none was refused.
    int bytes() const { return bytes_; }

    // The broker refused a message of `refused_bytes` for its size.
    void refused(int refused_bytes, const publish_report& report)
    {
        if (bytes_ == std::numeric_limits<int>::max())
            report(false, QStringLiteral("the broker refused a message of %1 bytes as too large; sending smaller ones")
                              .arg(refused_bytes));
        bytes_ = std::min(bytes_, std::max(1, refused_bytes / 2));
    }

private:
    int bytes_ = std::numeric_limits<int>::max();
};

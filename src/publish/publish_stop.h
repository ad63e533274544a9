#pragma once
// The end of a publisher's stop, whatever its format. The format first sends
// what its logs still hold and then its last message ("offline", NDEATH);
// what is left is the same for both: those messages are given the time the
// stop allows to be acknowledged, the connection is closed, the positions
// are saved, and the stop is reported.

#include "publish/mqtt_session.h"
#include "publish/publish_channel.h"

// A publisher's last message at a stop, and whether the broker has it.
struct t_last_words {
    int mid = -1;   // not sent
    bool acked = false;

    // Whether message `m` is it: then it is acknowledged.
    bool acknowledge(int m)
    {
        if (mid < 0 || m != mid)
            return false;
        acked = true;
        return true;
    }
    bool waited_for() const { return mid >= 0 && !acked; }
};

// The messages in flight and `last_words` are given until `give_up` to be
// acknowledged (the network served in steps of `step_ms`); then the
// connection is closed (what is still in flight will be read from the logs
// again), every position that moved is saved and the stop is reported.
// With `with_will`, an MQTT 5 broker is asked to send the will as well.
template <class Channel>
void close_publishing(mqtt_session& session, publish_channels<Channel>& channels, const publish_cursor_store& cursors,
                      const publish_report& report, const t_last_words& last_words,
                      mqtt_session::clock::time_point give_up, int step_ms, bool with_will = false)
{
    session.loop_until(give_up, step_ms,
                       [&] { return messages_in_flight(channels) == 0 && !last_words.waited_for(); });
    // Counted before the connection goes: its end puts the flights back.
    const int left = messages_in_flight(channels);
    session.disconnect(with_will);
    save_positions(channels, cursors, mqtt_session::clock::now(), true, report);
    report(false, left == 0 ? QStringLiteral("publishing stopped")
                            : QStringLiteral("publishing stopped; %1 messages not acknowledged will be sent again")
                                  .arg(left));
}

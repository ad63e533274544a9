#pragma once
// Publishes every sample of the day logs as a Sparkplug B edge node: the
// logger is the node, each transmitter a device (sparkplug_payload.h for the
// metrics). Like sample_publisher it reads the day logs as its outbox from
// the position the broker last acknowledged, on a thread of its own.
//
// Topics (group and node from the settings, device = device_topic_name):
//   spBv1.0/<group>/NBIRTH/<node>            at each connection and rebirth
//   spBv1.0/<group>/NDEATH/<node>            the will, and at a clean stop
//   spBv1.0/<group>/NCMD/<node>              "Node Control/Rebirth" is obeyed
//   spBv1.0/<group>/DBIRTH/<node>/<device>   before a device's first data
//   spBv1.0/<group>/DDATA/<node>/<device>    samples and state changes
//   spBv1.0/<group>/DDEATH/<node>/<device>   the transmitter is lost or its
//                                            acquisition switched off
// Births and deaths go at QoS 0 as Sparkplug has them (NDEATH at QoS 1, as
// the will). DDATA with samples goes at QoS 1, which Sparkplug allows: the
// position moves only over acknowledged messages, in order, so a sample the
// broker may not have had is sent again after a broken connection or a
// crash, marked historical (a host drops a repeat by device, metric and
// timestamp). Every sample up to the newest one logged when its device was
// born is sent as historical; later ones live.
//
// bdSeq counts the connections (0..255, kept in publishing-state/sparkplug/
// bdSeq, so a restart does not repeat the last one); the will of each
// connection and its NBIRTH carry the same. seq numbers every message after
// NBIRTH (which has 0), wrapping 255 to 0.
//
// With a primary host application configured the node is born only while
// the host's retained spBv1.0/STATE/<host> says {"online":true}; while it
// is offline nothing is sent and the position is held.

#include "publish/publish_settings.h"
#include "publish/publish_channel.h"
#include "publish/publish_mailbox.h"

#include <string>

class sparkplug_publisher : public publisher_base {
public:
    // Samples per DDATA message at most (each sample is seven metrics).
    static constexpr int MAX_BATCH = 100;
    static constexpr int MAX_IN_FLIGHT = 8;

    // stop() ends in order: what was read is given the time allowed to be
    // acknowledged, the devices' DDEATH and NDEATH are sent, the positions
    // saved, the connection closed.
    sparkplug_publisher(const t_publish_settings& settings, const QString& settings_folder);

private:
    class worker;
};

// The topic of message `type` ("NBIRTH", "DDATA", ...) of the node, or of a
// device of it when `device` is not empty.
std::string sparkplug_topic(const QString& group, const QString& node, const char* type, const QString& device = {});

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
// Births, deaths and data go at QoS 0 as Sparkplug 3.0 has them (NDEATH at
// QoS 1, as the will), and still nothing is lost. A broker handles one
// client's packets in the order they came, so its answer to a later packet
// shows that it has read every one before. After each turn's DDATA the node
// sends a read check: a QoS 1 message outside the Sparkplug namespace, on
//   quil-sparkplug/<group>/<node>/read-check
// as large as the largest DDATA it checks, so that a broker that refuses a
// payload of that size refuses the check too (PUBACK 0x95), and the DDATA
// are sent again in smaller messages. The position moves only over DDATA
// whose read check was answered; what was sent after the last answer is
// read from the logs again after a broken connection or a crash, marked
// historical (a host drops a repeat by device, metric and timestamp). Every
// sample up to the newest one logged when its device was born is sent as
// historical; later ones live.
//
// At each connection and rebirth, NBIRTH and every DBIRTH (each metric with
// its newest value) go before any DDATA. A device whose transmitter is lost
// or switched off dies (DDEATH) once what it logged is out and it has been
// dead for DEATH_GRACE, so a loss shorter than that is told by its State
// alone and each loss gives at most one death and one birth.
//
// bdSeq counts the CONNECTs sent (0..255, kept in publishing-state/
// sparkplug/bdSeq, so a restart does not repeat the last one): the will of
// each connection and its NBIRTH carry the same. seq numbers every message
// published after NBIRTH (which has 0), wrapping 255 to 0; a message that
// could not be published takes none.
//
// With a primary host application configured the node is born only while
// the host's newest STATE (spBv1.0/STATE/<host>, by its timestamp) says
// online; when a newer STATE says offline, the node sends NDEATH,
// disconnects, and starts over. A clean stop sends every DDEATH and NDEATH
// and, under MQTT 5, disconnects with reason 0x04 (with will message).
//
// What comes in from the broker is never trusted: a command is checked for
// size and nesting before it is decoded, only "Node Control/Rebirth" is
// obeyed, and what is refused is said once in the journal.

#include "publish/publish_settings.h"
#include "publish/publish_channel.h"
#include "publish/publish_mailbox.h"

#include <chrono>
#include <string>

class sparkplug_publisher : public publisher_base {
public:
    // Samples per DDATA message at most (each sample is seven metrics).
    static constexpr int MAX_BATCH = 100;
    // DDATA sent and not yet confirmed by an answered read check, per device.
    static constexpr int MAX_IN_FLIGHT = 8;
    // How long a device is lost before it dies.
    static constexpr std::chrono::milliseconds DEATH_GRACE{1500};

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
// The topic of the node's read checks.
std::string sparkplug_read_check_topic(const QString& group, const QString& node);

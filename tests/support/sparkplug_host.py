#!/usr/bin/python3
"""A Sparkplug B host application for the tests, as Sparkplug 3.0 has one and
independent of the logger's encoder: it decodes with Python's protobuf and
the code protoc wrote from src/publish/sparkplug_b.proto, and talks MQTT
through paho.

Usage: sparkplug_host.py PORT OUT_FILE PB2_DIR HOST_ID [persistent]

With "persistent" it keeps a session at the broker instead (clean session
off), as a historian would, so that it misses nothing sent while it
reconnects after a broker outage.

It connects with a clean session (client id HOST_ID), its will the STATE
{"online": false, "timestamp": T} (QoS 1, retained), subscribes to spBv1.0/#
at QoS 1 and then publishes {"online": true, "timestamp": T} with the same T
(retained, QoS 1), as on every connection of that session. It writes one
JSON line per message received to OUT_FILE:
  {"topic": ..., "type": "DDATA", "node": ..., "device": ..., "seq": n | null,
   "qos": 0 | 1, "retain": bool,
   "repeat": true when the broker delivered the same message again,
   "metrics": [{"name", "alias", "timestamp", "datatype", "historical", "null",
                "value", "properties": {key: value}}]}
and {"type": "HOST_CONNECTED"} each time it connects. Lines on stdin command it:
  online                a new session: connects (new T), births as above
  offline               publishes its STATE offline with its T, and disconnects
  rebirth GROUP NODE    publishes NCMD "Node Control/Rebirth" true
  quit
It prints "ready" once subscribed and "done <command>" after each command.
"""
import hashlib
import json
import sys
import threading
import time

port, out_path, pb2_dir, host_id = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4]
persistent = len(sys.argv) > 5 and sys.argv[5] == "persistent"
sys.path.insert(0, pb2_dir)
import sparkplug_b_pb2 as sp  # noqa: E402
import paho.mqtt.client as mqtt  # noqa: E402

out = open(out_path, "a", buffering=1)
lock = threading.Lock()
subscribed = threading.Event()
STATE_TOPIC = "spBv1.0/STATE/" + host_id


def value_of(m):
    which = m.WhichOneof("value")
    if which is None:
        return None
    return getattr(m, which)


# A broker that stopped before the host's acknowledgement reached it
# delivers a QoS 1 message again, marked DUP: recorded as a repeat.
received = set()


def state(online, timestamp):
    return json.dumps({"online": online, "timestamp": timestamp})


class session:
    """One host session: its birth timestamp and its MQTT client."""

    def __init__(self):
        self.timestamp = int(time.time() * 1000)
        self.client = mqtt.Client(client_id=host_id, clean_session=not persistent)
        self.client.on_connect = self.on_connect
        self.client.on_subscribe = on_subscribe
        self.client.on_message = on_message
        # The host's death certificate carries its birth's timestamp.
        self.client.will_set(STATE_TOPIC, state(False, self.timestamp), qos=1, retain=True)
        self.client.reconnect_delay_set(min_delay=1, max_delay=2)
        subscribed.clear()
        self.client.connect("127.0.0.1", int(port), keepalive=10)
        self.client.loop_start()

    def on_connect(self, client, userdata, flags, rc):
        if rc != 0:
            return
        with lock:
            out.write(json.dumps({"type": "HOST_CONNECTED"}) + "\n")
        # Subscribed before the birth, so nothing a node sends once it sees
        # the host online is missed.
        client.subscribe("spBv1.0/#", qos=1)
        client.publish(STATE_TOPIC, state(True, self.timestamp), qos=1, retain=True)

    def end(self):
        self.client.publish(STATE_TOPIC, state(False, self.timestamp), qos=1, retain=True).wait_for_publish()
        self.client.disconnect()
        self.client.loop_stop()


def on_subscribe(client, userdata, mid, granted):
    subscribed.set()


def on_message(client, userdata, msg):
    levels = msg.topic.split("/")
    if len(levels) < 4 or levels[1] == "STATE":
        return
    key = hashlib.sha1(msg.topic.encode() + b"\0" + msg.payload).digest()
    repeat = bool(msg.dup) and key in received
    received.add(key)
    p = sp.Payload()
    record = {"topic": msg.topic, "type": levels[2], "node": levels[3],
              "device": levels[4] if len(levels) > 4 else "", "repeat": repeat,
              "qos": msg.qos, "retain": bool(msg.retain)}
    try:
        p.ParseFromString(msg.payload)
    except Exception as e:  # a payload that is not Sparkplug B
        record["bad"] = str(e)
        with lock:
            out.write(json.dumps(record) + "\n")
        return
    record["seq"] = p.seq if p.HasField("seq") else None
    record["timestamp"] = p.timestamp
    record["metrics"] = [{
        "name": m.name if m.HasField("name") else "",
        "alias": m.alias if m.HasField("alias") else 0,
        "timestamp": m.timestamp if m.HasField("timestamp") else None,
        "datatype": m.datatype if m.HasField("datatype") else None,
        "historical": m.is_historical,
        "null": m.is_null,
        "value": value_of(m),
        "properties": {k: value_of(v) for k, v in zip(m.properties.keys, m.properties.values)},
    } for m in p.metrics]
    with lock:
        out.write(json.dumps(record) + "\n")


current = session()
if not subscribed.wait(10):
    print("not subscribed", flush=True)
    sys.exit(1)
print("ready", flush=True)

for line in sys.stdin:
    words = line.split()
    if not words:
        continue
    if words[0] == "online":
        if current is None:
            time.sleep(0.01)   # a new timestamp
            current = session()
            subscribed.wait(10)
    elif words[0] == "offline":
        if current is not None:
            current.end()
            current = None
    elif words[0] == "rebirth" and current is not None:
        p = sp.Payload()
        p.timestamp = int(time.time() * 1000)
        m = p.metrics.add()
        m.name = "Node Control/Rebirth"
        m.timestamp = p.timestamp
        m.datatype = sp.Boolean
        m.boolean_value = True
        current.client.publish("spBv1.0/%s/NCMD/%s" % (words[1], words[2]), p.SerializeToString(),
                               qos=0).wait_for_publish()
    elif words[0] == "quit":
        break
    print("done " + words[0], flush=True)

if current is not None:
    current.client.loop_stop()
    current.client.disconnect()
out.close()

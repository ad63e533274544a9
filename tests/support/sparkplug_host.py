#!/usr/bin/python3
"""A Sparkplug B host application for the tests, independent of the logger's
encoder: it decodes with Python's protobuf and the code protoc wrote from
src/publish/sparkplug_b.proto, and talks MQTT through paho.

Usage: sparkplug_host.py PORT OUT_FILE PB2_DIR HOST_ID

Subscribes to spBv1.0/# with a persistent session (client id HOST_ID, QoS 1)
and writes one JSON line per message received to OUT_FILE:
  {"topic": ..., "type": "DDATA", "node": ..., "device": ..., "seq": n | null,
   "repeat": true when the broker delivered the same message again,
   "metrics": [{"name", "alias", "timestamp", "historical", "null", "value",
                "properties": {key: value}}]}
Lines on stdin command it:
  online | offline          publish its STATE (retained, QoS 1)
  rebirth GROUP NODE        publish NCMD "Node Control/Rebirth" true
  quit
and {"type": "HOST_CONNECTED"} each time it connects. It prints "ready" once subscribed and "done <command>" after each command.
"""
import hashlib
import json
import sys
import threading
import time

port, out_path, pb2_dir, host_id = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4]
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


desired = {"online": None}
# What has arrived, by topic and payload: a broker that stopped before the
# host's acknowledgement reached it delivers a message again (QoS 1 is at
# least once), marked DUP; such a repeat is recorded as one.
received = set()


def on_connect(client, userdata, flags, rc):
    if rc == 0:
        with lock:
            out.write(json.dumps({"type": "HOST_CONNECTED"}) + "\n")
        client.subscribe("spBv1.0/#", qos=1)
        # A host tells its state again on every connection (its will may
        # have said offline meanwhile).
        if desired["online"] is not None:
            client.publish(STATE_TOPIC, state(desired["online"]), qos=1, retain=True)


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
              "device": levels[4] if len(levels) > 4 else "", "repeat": repeat}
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
        "timestamp": m.timestamp,
        "datatype": m.datatype,
        "historical": m.is_historical,
        "null": m.is_null,
        "value": value_of(m),
        "properties": {k: value_of(v) for k, v in zip(m.properties.keys, m.properties.values)},
    } for m in p.metrics]
    with lock:
        out.write(json.dumps(record) + "\n")


def state(online):
    return json.dumps({"online": online, "timestamp": int(time.time() * 1000)})


client = mqtt.Client(client_id=host_id, clean_session=False)
client.on_connect = on_connect
client.on_subscribe = on_subscribe
client.on_message = on_message
# The host's death certificate, as Sparkplug 3.0 has it.
client.will_set(STATE_TOPIC, state(False), qos=1, retain=True)
client.reconnect_delay_set(min_delay=1, max_delay=2)
client.connect("127.0.0.1", int(port), keepalive=10)
client.loop_start()
if not subscribed.wait(10):
    print("not subscribed", flush=True)
    sys.exit(1)
print("ready", flush=True)

for line in sys.stdin:
    words = line.split()
    if not words:
        continue
    if words[0] in ("online", "offline"):
        desired["online"] = words[0] == "online"
        client.publish(STATE_TOPIC, state(words[0] == "online"), qos=1, retain=True).wait_for_publish()
    elif words[0] == "rebirth":
        p = sp.Payload()
        p.timestamp = int(time.time() * 1000)
        m = p.metrics.add()
        m.name = "Node Control/Rebirth"
        m.timestamp = p.timestamp
        m.datatype = sp.Boolean
        m.boolean_value = True
        client.publish("spBv1.0/%s/NCMD/%s" % (words[1], words[2]), p.SerializeToString(), qos=0).wait_for_publish()
    elif words[0] == "quit":
        break
    print("done " + words[0], flush=True)

client.loop_stop()
client.disconnect()
out.close()

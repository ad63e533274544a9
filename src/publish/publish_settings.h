#pragma once
// Publishing every logged sample to an MQTT broker: the settings, kept in a
// file of their own in the settings folder ("publishing.conf"), apart from the
// settings file, whose format peers rely on.
//
// The file is plain "key = value" lines, one per setting, so a plant engineer
// can also write it by hand; '#' starts a comment line; unknown keys are
// ignored. It holds the broker's password, so, as ssh does with a private
// key, a file that its group or others may read is refused whole while it
// holds a password. The program writes it atomically, readable by its owner
// only.
//
//   enabled        = yes | no
//   host           = broker host name or address
//   port           = 1..65535 (default 1883, or 8883 with TLS)
//   tls            = yes | no
//   ca_file        = PEM file of the authorities to trust (empty: the system's)
//   cert_file      = PEM client certificate (optional)
//   key_file       = its PEM key (optional, with cert_file)
//   user           = user name (optional)
//   password       = password (optional)
//   client_id      = MQTT client id (default "quil-logger-<host name>", and
//                    "quil-logger-<host name>@<instance>" for an instance)
//   topic_prefix   = topics begin with it (default "quil/<host name>", or
//                    "quil/<host name>@<instance>"); no
//                    wildcard "+" or "#", no leading "$", no control character
//   backlog_days   = how many days back to publish after a long outage (1..366,
//                    default 7)
//   max_message_size = the largest message payload sent, in bytes (1024..
//                    268435455, default 65536): a broker that speaks only
//                    MQTT 3.1.1 drops a larger one without a word; under
//                    MQTT 5 the broker's own limit is kept as well
//   format         = json | sparkplug (default json; see sparkplug_publisher.h)
//   group_id       = Sparkplug group id (default "quil")
//   edge_node_id   = Sparkplug edge node id (default: the host name, or
//                    "<host name>@<instance>")
//   primary_host   = Sparkplug primary host application id (optional)
// A Sparkplug id is one topic level: no "/", "+" or "#".

#include <QString>

inline constexpr const char* PUBLISH_SETTINGS_FILE = "publishing.conf";

inline constexpr int PUBLISH_DEFAULT_PORT = 1883;
inline constexpr int PUBLISH_DEFAULT_TLS_PORT = 8883;
inline constexpr int PUBLISH_MAX_BACKLOG_DAYS = 366;
inline constexpr int PUBLISH_DEFAULT_MAX_MESSAGE = 65536;
inline constexpr int PUBLISH_MIN_MAX_MESSAGE = 1024;
inline constexpr int PUBLISH_MAX_MAX_MESSAGE = 268435455;   // MQTT's largest packet

enum class publish_format { json, sparkplug };

struct t_publish_settings {
    bool enabled = false;
    QString host;
    int port = PUBLISH_DEFAULT_PORT;
    bool tls = false;
    QString ca_file;
    QString cert_file;
    QString key_file;
    QString user;
    QString password;
    QString client_id;     // empty: default_client_id()
    QString topic_prefix;  // empty: default_topic_prefix()
    int backlog_days = 7;
    publish_format format = publish_format::json;
    QString group_id;      // empty: default_group_id()
    QString edge_node_id;  // empty: default_edge_node_id()
    QString primary_host;  // empty: none
    int max_message_size = PUBLISH_DEFAULT_MAX_MESSAGE;

    bool operator==(const t_publish_settings&) const = default;
};

enum class publish_settings_status {
    ok,              // read, or absent (then publishing is off)
    unreadable,      // the file exists but cannot be read; problem says why
    bad_value,       // a line or value that cannot be used; problem names it
    open_to_others,  // holds a password and its group or others may read it
};

struct t_publish_settings_read {
    publish_settings_status status = publish_settings_status::ok;
    t_publish_settings settings;  // defaults unless status is ok
    QString problem;              // English, for the journal; never the password
};

// "quil/<host name>" and "quil-logger-<host name>"; a named instance
// (program_instance.h) adds "@<instance>" to the host name, so that several
// loggers on one computer never share a client id (the broker would throw
// one off for the other) or a status topic.
QString default_topic_prefix();
QString default_client_id();
// "quil" (one group for the plant) and the host name, with "@<instance>"
// for an instance.
QString default_group_id();
QString default_edge_node_id();

// Whether `id` can be a Sparkplug group, edge node or host id: not empty,
// one topic level ("/", "+" and "#" are not taken), only characters MQTT
// takes, and short enough that every topic built of it fits in a packet.
inline constexpr int SPARKPLUG_ID_MAX_BYTES = 255;
bool sparkplug_id_ok(const QString& id);

// Whether MQTT takes the character `c` in a topic: not U+0000, no control
// character (U+0001..U+001F, U+007F..U+009F), no surrogate and no
// non-character (the broker and libmosquitto refuse those).
bool mqtt_topic_char_ok(char32_t c);

// Whether every topic can begin with `prefix`: no wildcard ("+", "#"), not
// the broker's own topics (a leading "$"), only characters MQTT takes. The
// settings file and the Publishing dialog both hold a prefix to this.
bool topic_prefix_ok(const QString& prefix);

// The file's full path in the settings folder `folder` (a path on disk).
QString publish_settings_path(const QString& folder);

// Reads the file of `folder`. An absent file reads as ok with publishing off.
t_publish_settings_read read_publish_settings(const QString& folder);

// Writes the file of `folder` atomically with mode 0600. On failure the old
// file stays and `system_message` receives the system's text.
bool write_publish_settings(const QString& folder, const t_publish_settings& settings,
                            QString* system_message = nullptr);

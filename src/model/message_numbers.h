#pragma once
// Numbers of the messages of the text table (get_msg_text) that the program
// shows. One list, so a message keeps one name wherever it is used.

constexpr int MSG_CONFIG_CHANGED = 0;      // the edited configuration differs from the device's
constexpr int MSG_SERIAL_DIFFERS = 2;
constexpr int MSG_TEXT_TOO_LONG = 3;       // followed by the length and MSG_TEXT_TRUNCATED
constexpr int MSG_TEXT_TRUNCATED = 4;
constexpr int MSG_OUT_OF_RANGE = 5;        // followed by the allowed range
constexpr int MSG_INVALID_ENTRY = 6;
constexpr int MSG_CONFIG_SAVED = 7;
constexpr int MSG_WRITE_FAILED = 8;
constexpr int MSG_CONFIG_LOADED = 9;
constexpr int MSG_READ_FAILED = 10;
constexpr int MSG_DATA_LOADING_FAILED = 11;
constexpr int MSG_TEXT_NOT_STORABLE = 12;   // a dialog refuses a text the settings file cannot hold
constexpr int MSG_LOG_DIR_MISSING = 13;     // followed by the folder
constexpr int MSG_LOG_DIR_NOT_OPENED = 14;  // followed by the folder
constexpr int MSG_LOG_DIR_DRIVE_LETTER = 15;  // a dialog refuses a log folder with a drive letter
// Serial ports that cannot be used: %1 names the port(s) as "COMn (device)".
constexpr int MSG_PORT_ACCESS_DENIED = 16;       // no group owns the device node
constexpr int MSG_PORT_ACCESS_GROUP = 17;        // %2: the group to join
constexpr int MSG_PORT_DEVICE_MISSING = 22;      // %1: the number n, %2: the device path
constexpr int MSG_PORT_BUSY = 23;
constexpr int MSG_PORT_NOT_SERIAL = 24;
constexpr int MSG_PORT_NOT_OPENED = 25;          // %2: the system's error text
constexpr int MSG_PORT_ADAPTER_ABSENT = 30;      // a bound adapter that is unplugged
constexpr int MSG_PORTS_FOLDER_NOT_CREATED = 39; // %1: the folder
constexpr int MSG_CFG_FILE_DAMAGED = 78;         // %1: the file's name, %2: where it is kept
constexpr int MSG_PORT_BUSY_BY = 73;             // %2: the program, %3: its process id
// A port that another program (the logging service) holds and polls.
constexpr int MSG_IN_USE_BY = 70;                // %1: the program, %2: its process id
constexpr int MSG_IN_USE_OTHER = 71;
constexpr int MSG_LOGGED_BY_SERVICE = 72;        // the values shown come from the day log
constexpr int MSG_STOP_SERVICE_FIRST = 74;       // configuration transfer needs the port
// Log files.
constexpr int MSG_LOG_LINES_SKIPPED = 57;        // %1: the log file, %2: damaged lines left out
constexpr int MSG_LOG_NOT_WRITTEN = 58;          // device panel: appending to the day log fails
constexpr int MSG_CHOOSE_ADDRESS = 61;           // %1: the stored bus address, not a slave's
constexpr int MSG_ADDRESS_SHARED_ASK = 62;       // %1: the other device, %2: the address, %3: the port
constexpr int MSG_ADDRESS_SHARED = 63;           // device panel note; %1: the other device
constexpr int MSG_NO_SLAVE_ADDRESS = 64;         // no transfer to a broadcast address; %1: the address
constexpr int MSG_LOG_HOLDS_NO_SAMPLES = 65;     // %1: the log file
constexpr int MSG_LOG_FOLDER_FILLS = 60;         // device panel: %1 days left, %2 MB free, %3 MB a day
// The USB adapter section of the device dialog.
constexpr int MSG_ADAPTERS_TITLE = 40;
constexpr int MSG_ADAPTERS_PORT_NUMBER = 41;
constexpr int MSG_ADAPTERS_BIND = 44;
constexpr int MSG_ADAPTERS_RELEASE = 54;
constexpr int MSG_ADAPTERS_BIND_HINT = 55;
constexpr int MSG_ADAPTERS_RELEASE_HINT = 56;
constexpr int MSG_CONNECTED = 18;
constexpr int MSG_NOT_CONNECTED = 19;
constexpr int MSG_CALIBRATION_ABORTED = 20;   // connection lost during a capture
constexpr int MSG_NO_CALIBRATION_DATA = 21;
constexpr int MSG_SELECT_LOG_DIR = 26;
constexpr int MSG_OVERWRITE_DEVICE = 27;
constexpr int MSG_NO_VALID_CONFIG = 28;
constexpr int MSG_NO_LOG_PATH = 29;
constexpr int MSG_SELECT_LOG_FILE = 31;
constexpr int MSG_LOG_FILES = 32;
constexpr int MSG_ALL_FILES = 33;
constexpr int MSG_NO_CHANNEL_DESCRIPTION = 34;
constexpr int MSG_NO_SOURCE_DEVICE = 35;
constexpr int MSG_NO_SOURCE_FILE = 36;
constexpr int MSG_SOURCE_FILE_MISSING = 37;
constexpr int MSG_NO_MEASUREMENT = 38;
constexpr int MSG_SENSOR_ERROR = 42;
constexpr int MSG_SYSTEM_ERROR = 43;
constexpr int MSG_NO_DESCRIPTION = 45;
constexpr int MSG_ADDRESS = 46;
constexpr int MSG_REMOVE_DEVICE = 47;
constexpr int MSG_REMOVE_CHANNEL = 48;
constexpr int MSG_REMOVE_ALL_CHANNELS = 49;
constexpr int MSG_QUIT = 50;
constexpr int MSG_TITLE_QUESTION = 51;
constexpr int MSG_TITLE_INFO = 52;
constexpr int MSG_TITLE_ERROR = 53;
constexpr int MSG_OVERWRITE_FILE = 66;
constexpr int MSG_CANNOT_OVERWRITE = 67;
constexpr int MSG_NOT_PARAM_SET = 80;
constexpr int MSG_LANGUAGE_DAMAGED = 81;
constexpr int MSG_ARCHIVE_FAILED = 82;
constexpr int MSG_NO_OUTPUT_FEEDBACK = 85;
constexpr int MSG_CALIBRATION_UPDATED = 86;
constexpr int MSG_PARAM_FILE_KIND = 90;
constexpr int MSG_SAVE_PARAM_TITLE = 91;
constexpr int MSG_LOAD_PARAM_TITLE = 92;
constexpr int MSG_PARAM_SET_LOADED = 93;
constexpr int MSG_PARAM_SET_SAVED = 94;
constexpr int MSG_BITMAP = 95;
constexpr int MSG_SAVE_DIAGRAM = 96;
constexpr int MSG_CSV_FILE = 97;
constexpr int MSG_CAL_POINT_BASE = 97;      // "Calibration point N": 97 + N, N = 1..5
constexpr int MSG_DT = 104;               // "dt: " before the pointers' time difference
constexpr int MSG_IND_DETAIL_BASE = 105;   // indicator hints: 105 + ind_detail
constexpr int MSG_IND_NO_ADDRESS = 111;    // indicator hint of a device without address (105 + DETAIL_NO_ADDRESS)
// The Publishing dialog: the outcome of "Test connection" (%1 the broker as
// host:port, %2 the system's or the library's words), the file written, the
// file that cannot be used.
constexpr int MSG_PUBLISH_CONNECTED = 75;
constexpr int MSG_PUBLISH_BAD_LOGIN = 76;
constexpr int MSG_PUBLISH_NOT_AUTHORISED = 77;
constexpr int MSG_PUBLISH_NO_ANSWER = 79;
constexpr int MSG_PUBLISH_HOST_NOT_FOUND = 83;   // %1 the host
constexpr int MSG_PUBLISH_CERT_NOT_TRUSTED = 84;
constexpr int MSG_PUBLISH_FAILED = 87;
constexpr int MSG_PUBLISH_SAVED = 88;            // %1 the file's path
constexpr int MSG_PUBLISH_FILE_REFUSED = 89;     // %1 why, with the file's path
constexpr int MSG_PUBLISH_REFUSED = 69;          // nothing takes connections at the port
constexpr int MSG_PUBLISH_NOT_TLS = 68;          // a TLS handshake with a plain port
// The Publishing dialog's refusals of an entry, each followed by the field.
constexpr int MSG_PUBLISH_HOST_FORM = 113;       // a URL, port or path for a host
constexpr int MSG_PUBLISH_TOPIC_CHARS = 112;     // wildcards or "$" in the topic prefix
constexpr int MSG_PUBLISH_PASSWORD_USER = 59;    // a password without a user name
constexpr int MSG_FILE_NOT_READABLE = 103;       // %1 the file's name

// Messages in rows that were empty in the first text table, so language packs
// made for it leave them empty: those fall back to the built-in text rather
// than showing nothing.
constexpr int ADDED_MESSAGES[] = {
    MSG_TEXT_NOT_STORABLE, MSG_LOG_DIR_MISSING, MSG_LOG_DIR_NOT_OPENED, MSG_LOG_DIR_DRIVE_LETTER,
    MSG_PORT_ACCESS_DENIED, MSG_PORT_ACCESS_GROUP, MSG_PORT_DEVICE_MISSING, MSG_PORT_BUSY,
    MSG_PORT_NOT_SERIAL, MSG_PORT_NOT_OPENED, MSG_PORT_ADAPTER_ABSENT, MSG_PORTS_FOLDER_NOT_CREATED,
    MSG_ADAPTERS_TITLE, MSG_ADAPTERS_PORT_NUMBER, MSG_ADAPTERS_BIND, MSG_ADAPTERS_RELEASE,
    MSG_ADAPTERS_BIND_HINT, MSG_ADAPTERS_RELEASE_HINT, MSG_CFG_FILE_DAMAGED, MSG_PORT_BUSY_BY, MSG_IN_USE_BY,
    MSG_IN_USE_OTHER, MSG_LOGGED_BY_SERVICE, MSG_STOP_SERVICE_FIRST, MSG_LOG_LINES_SKIPPED, MSG_LOG_NOT_WRITTEN,
    MSG_PUBLISH_CONNECTED, MSG_PUBLISH_BAD_LOGIN, MSG_PUBLISH_NOT_AUTHORISED, MSG_PUBLISH_NO_ANSWER,
    MSG_PUBLISH_HOST_NOT_FOUND, MSG_PUBLISH_CERT_NOT_TRUSTED, MSG_PUBLISH_FAILED, MSG_PUBLISH_SAVED,
    MSG_PUBLISH_FILE_REFUSED, MSG_CHOOSE_ADDRESS, MSG_ADDRESS_SHARED_ASK, MSG_ADDRESS_SHARED,
    MSG_NO_SLAVE_ADDRESS, MSG_LOG_HOLDS_NO_SAMPLES, MSG_IND_NO_ADDRESS, MSG_PUBLISH_REFUSED, MSG_PUBLISH_NOT_TLS,
    MSG_PUBLISH_HOST_FORM, MSG_PUBLISH_TOPIC_CHARS, MSG_PUBLISH_PASSWORD_USER, MSG_FILE_NOT_READABLE,
    MSG_LOG_FOLDER_FILLS,
};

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
constexpr int MSG_CONNECTED = 18;
constexpr int MSG_NOT_CONNECTED = 19;
constexpr int MSG_CALIBRATION_ABORTED = 20;   // connection lost during a capture
constexpr int MSG_NO_CALIBRATION_DATA = 21;
constexpr int MSG_SELECT_LOG_DIR = 26;
constexpr int MSG_OVERWRITE_DEVICE = 27;
constexpr int MSG_NO_VALID_CONFIG = 28;
constexpr int MSG_NO_LOG_PATH = 29;
constexpr int MSG_SENSOR_ERROR = 42;
constexpr int MSG_SYSTEM_ERROR = 43;
constexpr int MSG_NO_DESCRIPTION = 45;
constexpr int MSG_ADDRESS = 46;
constexpr int MSG_REMOVE_DEVICE = 47;
constexpr int MSG_REMOVE_CHANNEL = 48;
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
constexpr int MSG_IND_DETAIL_BASE = 105;   // indicator hints: 105 + ind_detail

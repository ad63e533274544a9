#include "publish/publish_settings.h"

#include "files/program_instance.h"

#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QStringList>
#include <QTemporaryFile>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QString host_name()
{
    QString name = QSysInfo::machineHostName();
    return name.isEmpty() ? QStringLiteral("localhost") : name;
}

// The host name, and the instance's name after "@" when the program runs
// as an instance: a host name has no "@", so no two loggers of a plant
// come to the same name.
QString node_name() { return with_instance(host_name()); }

bool parse_yes_no(const QString& text, bool& value)
{
    const QString t = text.toLower();
    if (t == u"yes" || t == u"true" || t == u"on" || t == u"1") {
        value = true;
        return true;
    }
    if (t == u"no" || t == u"false" || t == u"off" || t == u"0") {
        value = false;
        return true;
    }
    return false;
}

bool parse_format(const QString& text, publish_format& format)
{
    const QString t = text.toLower();
    if (t == u"json")
        format = publish_format::json;
    else if (t == u"sparkplug")
        format = publish_format::sparkplug;
    else
        return false;
    return true;
}

bool parse_int(const QString& text, int low, int high, int& value)
{
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok || v < low || v > high)
        return false;
    value = v;
    return true;
}

// A value is one line: no line breaks, no leading or trailing blanks (they
// would be lost when read back).
bool storable(const QString& value)
{
    return !value.contains(u'\n') && !value.contains(u'\r') && value == value.trimmed();
}

QString yes_no(bool value) { return value ? QStringLiteral("yes") : QStringLiteral("no"); }

// Sets the field of `s` that `key` names from `value`; false when the value
// cannot be used. A key the program does not know is passed over.
bool set_publish_field(t_publish_settings& s, const QString& key, const QString& value, bool& port_given)
{
    if (key == u"enabled")
        return parse_yes_no(value, s.enabled);
    if (key == u"host")
        s.host = value;
    else if (key == u"port")
        return port_given = parse_int(value, 1, 65535, s.port);
    else if (key == u"tls")
        return parse_yes_no(value, s.tls);
    else if (key == u"ca_file")
        s.ca_file = value;
    else if (key == u"cert_file")
        s.cert_file = value;
    else if (key == u"key_file")
        s.key_file = value;
    else if (key == u"user")
        s.user = value;
    else if (key == u"password")
        s.password = value;
    else if (key == u"client_id")
        s.client_id = value;
    else if (key == u"topic_prefix")
        return topic_prefix_ok(s.topic_prefix = value);
    else if (key == u"backlog_days")
        return parse_int(value, 1, PUBLISH_MAX_BACKLOG_DAYS, s.backlog_days);
    else if (key == u"format")
        return parse_format(value, s.format);
    else if (key == u"group_id")
        return value.isEmpty() || sparkplug_id_ok(s.group_id = value);
    else if (key == u"edge_node_id")
        return value.isEmpty() || sparkplug_id_ok(s.edge_node_id = value);
    else if (key == u"primary_host")
        return value.isEmpty() || sparkplug_id_ok(s.primary_host = value);
    else if (key == u"max_message_size")
        return parse_int(value, PUBLISH_MIN_MAX_MESSAGE, PUBLISH_MAX_MAX_MESSAGE, s.max_message_size);
    return true;
}

// The "key = value" lines of the file `path` into `s`. At the first line
// that cannot be used, false with `result` telling which and why.
bool parse_publish_lines(const QString& text, const QString& path, t_publish_settings& s,
                         t_publish_settings_read& result)
{
    bool port_given = false;
    int line_no = 0;
    for (const QString& raw : text.split(u'\n')) {
        ++line_no;
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0) {
            result.status = publish_settings_status::bad_value;
            result.problem = QStringLiteral("%1, line %2: no \"=\"").arg(path).arg(line_no);
            return false;
        }
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        if (!set_publish_field(s, key, value, port_given)) {
            result.status = publish_settings_status::bad_value;
            // The key is named, the value only when it is not the password.
            result.problem = QStringLiteral("%1, line %2: %3 cannot be \"%4\"")
                                 .arg(path).arg(line_no).arg(key, value);
            return false;
        }
    }
    if (!port_given && s.tls)
        s.port = PUBLISH_DEFAULT_TLS_PORT;
    return true;
}

// What the settings must hold as a whole: a password only in a file that
// its owner alone may read, a host when publishing is on. False with
// `result` telling why when they do not.
bool check_publish_settings(const t_publish_settings& s, const QString& path, bool open_to_others,
                            t_publish_settings_read& result)
{
    if (!s.password.isEmpty() && open_to_others) {
        result.status = publish_settings_status::open_to_others;
        result.problem = QStringLiteral(
                             "%1 holds a password and others may read it; "
                             "make it readable by its owner only (chmod 600 %1)")
                             .arg(path);
        return false;
    }
    if (s.enabled && s.host.isEmpty()) {
        result.status = publish_settings_status::bad_value;
        result.problem = QStringLiteral("%1: publishing is on but no host is given").arg(path);
        return false;
    }
    return true;
}

}  // namespace

bool mqtt_topic_char_ok(char32_t c)
{
    if (c <= 0x1F || (c >= 0x7F && c <= 0x9F))
        return false;
    if (c >= 0xD800 && c <= 0xDFFF)
        return false;
    return !(c >= 0xFDD0 && c <= 0xFDEF) && (c & 0xFFFE) != 0xFFFE && c <= 0x10FFFF;
}

bool topic_prefix_ok(const QString& prefix)
{
    if (prefix.contains(u'+') || prefix.contains(u'#') || prefix.startsWith(u'$'))
        return false;
    const QList<uint> code_points = prefix.toUcs4();   // a lone surrogate stays itself
    return std::all_of(code_points.begin(), code_points.end(), [](uint c) { return mqtt_topic_char_ok(c); });
}

QString default_topic_prefix() { return QStringLiteral("quil/") + node_name(); }

QString default_client_id() { return QStringLiteral("quil-logger-") + node_name(); }

QString default_group_id() { return QStringLiteral("quil"); }

QString default_edge_node_id() { return node_name(); }

bool sparkplug_id_ok(const QString& id)
{
    return !id.isEmpty() && id.toUtf8().size() <= SPARKPLUG_ID_MAX_BYTES && !id.contains(u'/') && topic_prefix_ok(id);
}

QString publish_settings_path(const QString& folder)
{
    return folder + u'/' + QLatin1String(PUBLISH_SETTINGS_FILE);
}

t_publish_settings_read read_publish_settings(const QString& folder)
{
    t_publish_settings_read result;
    const QString path = publish_settings_path(folder);
    QFile file(path);
    if (!file.exists())
        return result;
    if (!file.open(QIODevice::ReadOnly)) {
        result.status = publish_settings_status::unreadable;
        result.problem = QStringLiteral("%1: %2").arg(path, file.errorString());
        return result;
    }
    const QByteArray bytes = file.readAll();
    struct stat st {};
    const bool open_to_others = ::fstat(file.handle(), &st) == 0 && (st.st_mode & 077) != 0;

    t_publish_settings s;
    if (!parse_publish_lines(QString::fromUtf8(bytes), path, s, result)
        || !check_publish_settings(s, path, open_to_others, result))
        return result;
    result.settings = s;
    return result;
}

bool write_publish_settings(const QString& folder, const t_publish_settings& s,
                            QString* system_message)
{
    for (const QString* v : {&s.host, &s.ca_file, &s.cert_file, &s.key_file, &s.user, &s.password,
                             &s.client_id, &s.topic_prefix, &s.group_id, &s.edge_node_id, &s.primary_host}) {
        if (!storable(*v)) {
            if (system_message)
                *system_message = QStringLiteral("a value with a line break or leading or trailing blanks");
            return false;
        }
    }
    QString text = QStringLiteral("# Publishing to an MQTT broker (quil-logger)\n");
    const auto add = [&text](const char* key, const QString& value) {
        text += QLatin1String(key) + QStringLiteral(" = ") + value + u'\n';
    };
    add("enabled", yes_no(s.enabled));
    add("host", s.host);
    add("port", QString::number(s.port));
    add("tls", yes_no(s.tls));
    add("ca_file", s.ca_file);
    add("cert_file", s.cert_file);
    add("key_file", s.key_file);
    add("user", s.user);
    add("password", s.password);
    add("client_id", s.client_id);
    add("topic_prefix", s.topic_prefix);
    add("backlog_days", QString::number(s.backlog_days));
    add("format", s.format == publish_format::sparkplug ? QStringLiteral("sparkplug") : QStringLiteral("json"));
    add("group_id", s.group_id);
    add("edge_node_id", s.edge_node_id);
    add("primary_host", s.primary_host);
    add("max_message_size", QString::number(s.max_message_size));
    // A temporary file is made readable by its owner only, so the password
    // is never on disk with wider rights; it is synced and then renamed over
    // the old file, which stays whole until then.
    const QString path = publish_settings_path(folder);
    const auto fail = [system_message](const QString& message) {
        if (system_message)
            *system_message = message;
        return false;
    };
    QTemporaryFile temp(path + QStringLiteral(".XXXXXX"));
    if (!temp.open())
        return fail(temp.errorString());
    const QByteArray bytes = text.toUtf8();
    if (temp.write(bytes) != bytes.size() || !temp.flush())
        return fail(temp.errorString());
    if (::fchmod(temp.handle(), S_IRUSR | S_IWUSR) != 0 || ::fsync(temp.handle()) != 0)
        return fail(qt_error_string(errno));
    if (::rename(QFile::encodeName(temp.fileName()).constData(), QFile::encodeName(path).constData()) != 0)
        return fail(qt_error_string(errno));
    temp.setAutoRemove(false);
    return true;
}

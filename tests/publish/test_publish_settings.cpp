// The publishing settings file: what a hand-written file reads as, and that a
// password never sits in a file that others may read.

#include "publish/publish_settings.h"

#include "files/program_instance.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

#include <sys/stat.h>
#include <sys/utsname.h>

namespace {

// Fixture giving each test its own empty temporary folder, with helpers that write the settings
// file by hand at a chosen permission mode and read back the mode the file has on disk.
class PublishSettings : public ::testing::Test {
protected:
    QTemporaryDir dir;

    // Truncates on open, so each call replaces whatever an earlier call in the same test wrote; a
    // failed ASSERT here ends only this helper, not the test that called it.
    void write_by_hand(const char* text, mode_t mode)
    {
        const QString path = publish_settings_path(dir.path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
        file.close();
        // chmod runs after the file is closed and sets the exact mode, since the mode at creation
        // is cut down by the umask; 0640, for example, leaves group read on.
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
    }

    // Keeps only the nine permission bits, so a regular file whose st_mode is 0100600 gives 0600.
    mode_t mode_on_disk() const
    {
        // Zero-initialised, so a failed stat (reported, but not ending the test) yields mode 0
        // rather than an indeterminate value.
        struct stat st {};
        EXPECT_EQ(::stat(QFile::encodeName(publish_settings_path(dir.path())).constData(), &st), 0);
        return st.st_mode & 0777;
    }
};

// A folder without a settings file is status ok, not an error: publishing off and the defaults in
// place.
TEST_F(PublishSettings, AbsentFileMeansOffWithDefaults)
{
    const t_publish_settings_read read = read_publish_settings(dir.path());
    EXPECT_EQ(read.status, publish_settings_status::ok);
    EXPECT_FALSE(read.settings.enabled);
    EXPECT_EQ(read.settings.port, 1883);
    EXPECT_EQ(read.settings.backlog_days, 7);
    EXPECT_EQ(read.settings.max_message_size, 65536);
    EXPECT_TRUE(default_topic_prefix().startsWith(QStringLiteral("quil/")));
    // Longer than the five characters of "quil/", so something (the host name) follows the fixed
    // part.
    EXPECT_GT(default_topic_prefix().size(), 5);
}

// The defaults of the plain program are what they always were; an instance
// adds "@<name>" to the host name in each, so that no two loggers on one
// computer share one (the broker throws off the older of two connections
// with one client id). The host name is the system's, asked here of uname.
TEST(PublishDefaults, PlainAsEverAndEachInstanceItsOwn)
{
    // The expected names are built from uname's nodename, the same host name the defaults are
    // taken from.
    struct utsname uts {};
    ASSERT_EQ(::uname(&uts), 0);
    const QString host = QString::fromLocal8Bit(uts.nodename);
    ASSERT_FALSE(host.isEmpty());
    struct expected {
        const char* instance;
        QString prefix, client, group, node;
    };
    // No instance gives the plain names; an instance name "line2" on host h gives prefix
    // "quil/h@line2", client "quil-logger-h@line2" and node "h@line2", while the group stays
    // "quil" in every row.
    const expected table[] = {
        {"", "quil/" + host, "quil-logger-" + host, "quil", host},
        {"line2", "quil/" + host + "@line2", "quil-logger-" + host + "@line2", "quil", host + "@line2"},
        {"Line_3-b", "quil/" + host + "@Line_3-b", "quil-logger-" + host + "@Line_3-b", "quil", host + "@Line_3-b"},
    };
    for (const expected& e : table) {
        SCOPED_TRACE(e.instance);
        // The program instance is process-wide state, so every row sets it and the test clears it
        // at the end.
        set_program_instance(QString::fromLatin1(e.instance));
        EXPECT_EQ(default_topic_prefix(), e.prefix);
        EXPECT_EQ(default_client_id(), e.client);
        EXPECT_EQ(default_group_id(), e.group);
        EXPECT_EQ(default_edge_node_id(), e.node);
        EXPECT_TRUE(topic_prefix_ok(default_topic_prefix()));
        EXPECT_TRUE(sparkplug_id_ok(default_edge_node_id()));
    }
    // Cleared so that tests run later see the plain program.
    set_program_instance({});
}

TEST(InstanceNames, TakenAndRefused)
{
    // Letters, digits, '-' and '_' are taken, from one character up to the 32 of the last name
    // here.
    for (const char* name : {"line2", "L", "a-b_c", "0123456789abcdef0123456789ABCDEF"})
        EXPECT_TRUE(instance_name_ok(QString::fromLatin1(name))) << name;
    // Refused: empty, blanks, '/', '@', dots, the wildcards '+' and '#', and 33 characters, one
    // more than the longest name taken.
    for (const char* name : {"", "line 2", "a/b", "a@b", "..", "a.b", "+", "#", "0123456789abcdef0123456789ABCDEFx"})
        EXPECT_FALSE(instance_name_ok(QString::fromLatin1(name))) << name;
    // A letter outside ASCII is refused as well.
    EXPECT_FALSE(instance_name_ok(QStringLiteral("Zeile\u00e4")));
}

// The window's "reload" hint names the instance's unit, and only the unit.
TEST(InstanceNames, ReloadHintNamesTheUnit)
{
    const QString text = QStringLiteral("Saved in /x/quil-logger.conf.|    systemctl --user reload quil-logger");
    // With no instance the text comes back unchanged.
    EXPECT_EQ(with_instance_reload(text), text);
    set_program_instance(QStringLiteral("line2"));
    EXPECT_EQ(with_instance_reload(text),
              QStringLiteral("Saved in /x/quil-logger.conf.|    systemctl --user reload quil-logger@line2"));
    // A unit that already carries "@x" is left alone rather than given a second suffix.
    EXPECT_EQ(with_instance_reload(QStringLiteral("systemctl --user reload quil-logger@x")),
              QStringLiteral("systemctl --user reload quil-logger@x"));
    set_program_instance({});
}

// A comment line, blanks around '=' and an unknown key are all taken without a problem; mode 0644
// is accepted because the file holds no password.
TEST_F(PublishSettings, HandWrittenFileReadsAsWritten)
{
    write_by_hand("# plant broker\n"
                  "enabled = yes\n"
                  "host = broker.plant\n"
                  "tls = yes\n"
                  "ca_file = /etc/ssl/plant-ca.pem\n"
                  "user = line3\n"
                  "topic_prefix = plant/line3\n"
                  "backlog_days = 30\n"
                  "format = Sparkplug\n"
                  "group_id = plant\n"
                  "edge_node_id = line 3\n"
                  "primary_host = scada\n"
                  "max_message_size = 1024\n"
                  "unknown_key = kept quiet\n",
                  0644);
    const t_publish_settings_read read = read_publish_settings(dir.path());
    ASSERT_EQ(read.status, publish_settings_status::ok) << read.problem.toStdString();
    const t_publish_settings& s = read.settings;
    EXPECT_TRUE(s.enabled);
    EXPECT_EQ(s.host, QStringLiteral("broker.plant"));
    EXPECT_TRUE(s.tls);
    // tls set and no port given selects 8883 instead of the 1883 default.
    EXPECT_EQ(s.port, 8883);  // the TLS port when none is given
    EXPECT_EQ(s.ca_file, QStringLiteral("/etc/ssl/plant-ca.pem"));
    EXPECT_EQ(s.user, QStringLiteral("line3"));
    EXPECT_EQ(s.topic_prefix, QStringLiteral("plant/line3"));
    EXPECT_EQ(s.backlog_days, 30);
    EXPECT_EQ(s.format, publish_format::sparkplug);
    EXPECT_EQ(s.group_id, QStringLiteral("plant"));
    // A space inside the edge node id is accepted.
    EXPECT_EQ(s.edge_node_id, QStringLiteral("line 3"));
    EXPECT_EQ(s.primary_host, QStringLiteral("scada"));
    EXPECT_EQ(s.max_message_size, 1024);
}

TEST_F(PublishSettings, WrittenFileIsPrivateAndReadsBackEqual)
{
    // Every field is set away from its default, so a field the writer drops or the reader misreads
    // makes the comparison below fail.
    t_publish_settings s;
    s.enabled = true;
    s.host = QStringLiteral("127.0.0.1");
    s.port = 18830;
    s.user = QStringLiteral("quil");
    // The value holds " = ", so it reads back whole only if the line is split at the first '='.
    s.password = QStringLiteral("s3cret = with equals");
    s.client_id = QStringLiteral("line-3");
    s.topic_prefix = QStringLiteral("quil/line3");
    s.backlog_days = 2;
    s.format = publish_format::sparkplug;
    s.group_id = QStringLiteral("plant");
    s.edge_node_id = QStringLiteral("line-3");
    s.primary_host = QStringLiteral("scada");
    s.max_message_size = 2000;
    QString message;
    ASSERT_TRUE(write_publish_settings(dir.path(), s, &message)) << message.toStdString();
    // The written file is 0600 whatever the umask.
    EXPECT_EQ(mode_on_disk(), 0600u);
    const t_publish_settings_read read = read_publish_settings(dir.path());
    ASSERT_EQ(read.status, publish_settings_status::ok) << read.problem.toStdString();
    EXPECT_EQ(read.settings, s);
    // Nothing but the file itself is left in the folder.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QString::fromLatin1(PUBLISH_SETTINGS_FILE)});
}

// Refusal depends on the mode alone: the same text at 0640 is refused and at 0600 is read.
TEST_F(PublishSettings, PasswordInAFileOthersMayReadIsRefused)
{
    write_by_hand("enabled = yes\nhost = b\npassword = hunter2\n", 0640);
    const t_publish_settings_read read = read_publish_settings(dir.path());
    EXPECT_EQ(read.status, publish_settings_status::open_to_others);
    EXPECT_FALSE(read.settings.enabled);
    // The problem text names the remedy and never repeats the password itself.
    EXPECT_TRUE(read.problem.contains(QStringLiteral("chmod 600")));
    EXPECT_FALSE(read.problem.contains(QStringLiteral("hunter2")));

    write_by_hand("enabled = yes\nhost = b\npassword = hunter2\n", 0600);
    EXPECT_EQ(read_publish_settings(dir.path()).status, publish_settings_status::ok);
}

// Each row alone in the file must give bad_value, a problem naming the key or the reason, and
// publishing off.
TEST_F(PublishSettings, UnusableValuesAreNamed)
{
    struct row {
        std::string text;
        const char* named;
    };
    // Its topics would not fit in a packet, its will neither.
    const std::string long_node = "edge_node_id = " + std::string(70000, 'n') + "\n";
    // The bounds come in pairs with accepted values elsewhere: 1023 is refused where 1024 is
    // taken, and backlog_days 0 where 2 is taken.
    const row rows[] = {
        {long_node, "edge_node_id"},
        {"port = 70000\n", "port"},
        {"port = twelve\n", "port"},
        {"enabled = maybe\n", "enabled"},
        {"backlog_days = 0\n", "backlog_days"},
        {"max_message_size = 1023\n", "max_message_size"},
        {"max_message_size = 268435456\n", "max_message_size"},
        {"host name without equals\n", "line 1"},
        {"enabled = yes\n", "no host"},
        // Topics the broker refuses to take a message on: refused here as
        // the Publishing dialog refuses them.
        {"topic_prefix = plant/+/x\n", "topic_prefix cannot be \"plant/+/x\""},
        {"topic_prefix = plant/#\n", "topic_prefix"},
        {"format = xml\n", "format"},
        {"group_id = plant/line1\n", "group_id"},
        {"edge_node_id = line+1\n", "edge_node_id"},
        {"primary_host = scada#1\n", "primary_host"},
        {"topic_prefix = $SYS/quil\n", "topic_prefix"},
        {"topic_prefix = plant\x7fline\n", "topic_prefix"},
        {"topic_prefix = plant\tline\n", "topic_prefix"},
        {"topic_prefix = plant\xef\xbf\xbe\n", "topic_prefix"},   // U+FFFE, a non-character
    };
    for (const row& r : rows) {
        write_by_hand(r.text.c_str(), 0600);
        const t_publish_settings_read read = read_publish_settings(dir.path());
        // substr(0, 80) keeps the 70000-character row from flooding the failure message.
        EXPECT_EQ(read.status, publish_settings_status::bad_value) << r.text.substr(0, 80);
        EXPECT_TRUE(read.problem.contains(QString::fromLatin1(r.named))) << read.problem.left(200).toStdString();
        EXPECT_FALSE(read.settings.enabled) << r.text.substr(0, 80);
    }
}

TEST_F(PublishSettings, PlainTopicPrefixesAreTaken)
{
    // Spaces, non-ASCII letters, dots, '-', '_' and a trailing '/' are all plain topic text.
    for (const char* prefix : {"plant/line1", "quil/Hall 2 (Süd)", "a/b/c_d-e.f", "plant/line 1/"}) {
        write_by_hand((std::string("enabled = yes\nhost = broker\ntopic_prefix = ") + prefix + "\n").c_str(), 0600);
        const t_publish_settings_read read = read_publish_settings(dir.path());
        EXPECT_EQ(read.status, publish_settings_status::ok) << prefix << ": " << read.problem.toStdString();
        // The expected value is the UTF-8 text trimmed, the form in which the prefix is read back.
        EXPECT_EQ(read.settings.topic_prefix, QString::fromUtf8(prefix).trimmed());
    }
}

// A host holding a line break would read back as two lines, so writing fails and no file is
// created at all.
TEST_F(PublishSettings, ValuesThatWouldNotReadBackAreNotWritten)
{
    t_publish_settings s;
    s.host = QStringLiteral("two\nlines");
    EXPECT_FALSE(write_publish_settings(dir.path(), s));
    EXPECT_FALSE(QFile::exists(publish_settings_path(dir.path())));
}

}  // namespace

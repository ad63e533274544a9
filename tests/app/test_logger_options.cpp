// The command line of quil-logger: a table of argument lists and what each
// gives, usage errors included.

#include "app/logger_options.h"

#include <gtest/gtest.h>

#include <QDir>

namespace {

// One row of the table. error_part is checked only when ok is false. instance defaults to empty,
// so rows without --instance expect no instance name.
struct options_case {
    const char* name;
    QStringList args;
    bool ok;
    QString settings_dir;   // expected, absolute
    bool help;
    bool version;
    const char* error_part;   // part of the error text when !ok
    QString instance = {};    // expected
};

// The absolute, cleaned path a relative --settings value must resolve to against the current
// working directory. For example, "cfg" run from /home/q gives /home/q/cfg.
QString here(const QString& relative)
{
    return QDir::cleanPath(QDir::current().absoluteFilePath(relative));
}

class LoggerOptions : public ::testing::TestWithParam<options_case> {};

TEST_P(LoggerOptions, ParsesAsExpected)
{
    const options_case& c = GetParam();
    logger_options options;
    // Both outputs are pre-filled so the test catches a parser that leaves them untouched. On
    // success error must come back empty, and settings_dir must be replaced, by an empty value
    // when no --settings is given.
    options.settings_dir = QStringLiteral("left over");
    QString error = QStringLiteral("left over");
    ASSERT_EQ(parse_logger_options(c.args, options, error), c.ok) << error.toStdString();
    // On failure only the error text is checked; what the parser left in options is not.
    if (!c.ok) {
        EXPECT_TRUE(error.contains(QString::fromLatin1(c.error_part))) << error.toStdString();
        return;
    }
    EXPECT_TRUE(error.isEmpty());
    EXPECT_EQ(options.settings_dir, c.settings_dir);
    EXPECT_EQ(options.help, c.help);
    EXPECT_EQ(options.version, c.version);
    EXPECT_EQ(options.instance, c.instance);
}

// The rows show further rules. A trailing slash is dropped ("/srv/quil/cfg/" becomes
// "/srv/quil/cfg"). An instance name may hold letters, digits, "_" and "-", but not "/" or "@".
// Giving either option twice is an error, and so is any bare word.
INSTANTIATE_TEST_SUITE_P(
    Table, LoggerOptions,
    ::testing::Values(
        options_case{"none", {}, true, {}, false, false, ""},
        options_case{"settings", {"--settings", "/srv/quil/cfg"}, true, "/srv/quil/cfg", false, false, ""},
        options_case{"settings_equals", {"--settings=/srv/quil/cfg/"}, true, "/srv/quil/cfg", false, false, ""},
        options_case{"settings_relative", {"--settings", "cfg"}, true, here("cfg"), false, false, ""},
        options_case{"help", {"--help"}, true, {}, true, false, ""},
        options_case{"help_short", {"-h"}, true, {}, true, false, ""},
        options_case{"version", {"--version"}, true, {}, false, true, ""},
        options_case{"settings_without_folder", {"--settings"}, false, {}, false, false, "needs a folder"},
        options_case{"settings_empty", {"--settings="}, false, {}, false, false, "needs a folder"},
        options_case{"settings_twice", {"--settings", "a", "--settings", "b"}, false, {}, false, false, "twice"},
        options_case{"instance", {"--instance", "line2"}, true, {}, false, false, "", "line2"},
        options_case{"instance_equals", {"--instance=Line_3-b"}, true, {}, false, false, "", "Line_3-b"},
        options_case{"instance_and_settings", {"--settings", "/srv/q", "--instance", "l2"}, true, "/srv/q", false,
                     false, "", "l2"},
        options_case{"instance_without_name", {"--instance"}, false, {}, false, false, "--instance needs a name"},
        options_case{"instance_empty", {"--instance="}, false, {}, false, false, "--instance needs a name"},
        options_case{"instance_with_slash", {"--instance", "../x"}, false, {}, false, false, "letters, digits"},
        options_case{"instance_with_at", {"--instance", "a@b"}, false, {}, false, false, "letters, digits"},
        options_case{"instance_twice", {"--instance", "a", "--instance", "b"}, false, {}, false, false, "twice"},
        options_case{"unknown", {"--verbose"}, false, {}, false, false, "unknown argument \"--verbose\""},
        options_case{"stray_word", {"cfg"}, false, {}, false, false, "unknown argument"}),
    [](const ::testing::TestParamInfo<options_case>& info) { return std::string(info.param.name); });

// The usage text must mention each option with its argument and the TERM and HUP signals. The
// version text must be "quil-logger " followed by at least one more character.
TEST(LoggerUsage, NamesEveryOptionAndTheSignals)
{
    const QString usage = logger_usage();
    for (const char* part : {"--instance NAME", "--settings DIR", "--help", "--version", "TERM", "HUP"})
        EXPECT_TRUE(usage.contains(QString::fromLatin1(part))) << part;
    EXPECT_TRUE(logger_version_text().startsWith(QStringLiteral("quil-logger ")));
    EXPECT_GT(logger_version_text().size(), QStringLiteral("quil-logger ").size());
}

} // namespace

// What the README and the man pages show works when it is copied.
//
// Every configuration example (a code block whose lines are all "key = value"
// or "# comment": an indented block of README.md, a .nf/.fi or .EX/.EE block
// of doc/man/*.1) is written as the file its keys belong to, logging.conf or
// publishing.conf, and read by the programs' own readers: it must be taken
// without a word, and each value must come back as written when the reader's
// result is written out again by the programs' own writer (a key the program
// does not know, or a value read as something else, fails).
//
// Every command of the README's code blocks is either run or skipped by the
// rule table below, with the reason; a command that no rule covers fails, so
// a new command gets its rule. Run are the commands that change nothing but
// a scratch folder, need no hardware, broker, root or service manager, and
// end by themselves within seconds: the programs' --help and --version, and
// the schema compiler. Their exit status must be 0 and their standard error
// empty, and what one makes for the README's next step is checked the way
// that step uses it.

#include "files/log_upkeep_settings.h"
#include "publish/publish_settings.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>

namespace {

const QString source_dir = QStringLiteral(QUIL_SOURCE_DIR);

struct code_block {
    QString where;  // file and first line, for the messages
    QStringList lines;
};

QString read_text(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// Markdown's indented code blocks: lines indented by four blanks or more
// after a blank line, up to the next line indented less (blank lines inside
// belong to the block). The indentation of the block's first line is cut off.
QList<code_block> markdown_blocks(const QString& path)
{
    QList<code_block> blocks;
    const QStringList lines = read_text(path).split(u'\n');
    const auto indent = [](const QString& l) {
        qsizetype n = 0;
        while (n < l.size() && l[n] == u' ')
            ++n;
        return n;
    };
    bool in_fence = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].startsWith(QStringLiteral("```"))) {
            in_fence = !in_fence;
            continue;
        }
        if (in_fence || lines[i].trimmed().isEmpty() || indent(lines[i]) < 4)
            continue;
        if (i > 0 && !lines[i - 1].trimmed().isEmpty())
            continue;  // a continued list item or paragraph, not a block
        const qsizetype depth = indent(lines[i]);
        code_block block{QStringLiteral("%1:%2").arg(QFileInfo(path).fileName()).arg(i + 1), {}};
        qsizetype j = i;
        for (; j < lines.size(); ++j) {
            if (!lines[j].trimmed().isEmpty() && indent(lines[j]) < depth)
                break;
            block.lines << lines[j].mid(std::min(depth, lines[j].size()));
        }
        while (!block.lines.isEmpty() && block.lines.last().trimmed().isEmpty())
            block.lines.removeLast();
        blocks << block;
        i = j - 1;
    }
    return blocks;
}

// The text of a roff line as the reader sees it.
QString roff_text(QString line)
{
    line.replace(QStringLiteral("\\-"), QStringLiteral("-"));
    line.replace(QStringLiteral("\\(aq"), QStringLiteral("'"));
    line.replace(QStringLiteral("\\(dq"), QStringLiteral("\""));
    line.replace(QStringLiteral("\\e"), QStringLiteral("\\"));
    line.replace(QStringLiteral("\\&"), QString());
    return line;
}

// The man pages' unfilled blocks (.nf to .fi, .EX to .EE).
QList<code_block> man_blocks(const QString& path)
{
    QList<code_block> blocks;
    const QStringList lines = read_text(path).split(u'\n');
    std::optional<code_block> open;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& l = lines[i];
        if (l.startsWith(QStringLiteral(".nf")) || l.startsWith(QStringLiteral(".EX"))) {
            open = code_block{QStringLiteral("%1:%2").arg(QFileInfo(path).fileName()).arg(i + 1), {}};
        } else if (l.startsWith(QStringLiteral(".fi")) || l.startsWith(QStringLiteral(".EE"))) {
            if (open)
                blocks << *open;
            open.reset();
        } else if (open && !l.startsWith(u'.') && !l.startsWith(QStringLiteral("\\\""))) {
            open->lines << roff_text(l);
        }
    }
    return blocks;
}

QList<code_block> every_block()
{
    QList<code_block> blocks = markdown_blocks(source_dir + QStringLiteral("/README.md"));
    const QDir man(source_dir + QStringLiteral("/doc/man"));
    for (const QString& page : man.entryList({QStringLiteral("*.1")}, QDir::Files, QDir::Name))
        blocks += man_blocks(man.filePath(page));
    return blocks;
}

bool comment_or_blank(const QString& line)
{
    const QString t = line.trimmed();
    return t.isEmpty() || t.startsWith(u'#');
}

// A configuration example: "key = value" lines, comments and blank lines only.
bool is_configuration(const code_block& b)
{
    static const QRegularExpression key_line(QStringLiteral("^\\s*[a-z_]+\\s*="));
    bool any = false;
    for (const QString& l : b.lines) {
        if (comment_or_blank(l))
            continue;
        if (!key_line.match(l).hasMatch())
            return false;
        any = true;
    }
    return any;
}

// "key = value" lines of a text, as the file format describes them.
QMap<QString, QString> key_values(const QStringList& lines)
{
    QMap<QString, QString> values;
    for (const QString& l : lines) {
        if (comment_or_blank(l))
            continue;
        const qsizetype eq = l.indexOf(u'=');
        values.insert(l.left(eq).trimmed(), l.mid(eq + 1).trimmed());
    }
    return values;
}

bool write_file(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size() &&
           file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// The keys and values the programs' writers put into each file for `written`.
QMap<QString, QString> written_logging(const t_log_upkeep_settings& s)
{
    QTemporaryDir folder;
    EXPECT_TRUE(write_log_upkeep_settings(folder.path(), s));
    return key_values(read_text(log_upkeep_settings_path(folder.path())).split(u'\n'));
}

QMap<QString, QString> written_publishing(const t_publish_settings& s)
{
    QTemporaryDir folder;
    EXPECT_TRUE(write_publish_settings(folder.path(), s));
    return key_values(read_text(publish_settings_path(folder.path())).split(u'\n'));
}

// Checks that every key of the example is written back with the example's value.
void expect_values_kept(const code_block& b, const QMap<QString, QString>& example,
                        const QMap<QString, QString>& written)
{
    for (auto it = example.cbegin(); it != example.cend(); ++it)
        EXPECT_EQ(written.value(it.key(), QStringLiteral("(not a key of the file)")).toStdString(),
                  it.value().toStdString())
            << b.where.toStdString() << ": " << it.key().toStdString() << " is not read as written";
}

} // namespace

TEST(ReadmeExamples, EveryConfigurationExampleIsReadAsWritten)
{
    const QStringList logging_keys = written_logging({}).keys();
    const QStringList publishing_keys = written_publishing({}).keys();
    int logging_examples = 0;
    int publishing_examples = 0;
    for (const code_block& b : every_block()) {
        if (!is_configuration(b))
            continue;
        SCOPED_TRACE(b.where.toStdString() + ":\n" + b.lines.join(u'\n').toStdString());
        const QMap<QString, QString> example = key_values(b.lines);
        const auto all_in = [&example](const QStringList& keys) {
            for (const QString& k : example.keys())
                if (!keys.contains(k))
                    return false;
            return true;
        };
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const QByteArray text = b.lines.join(u'\n').toUtf8() + '\n';
        if (all_in(logging_keys)) {
            ++logging_examples;
            ASSERT_TRUE(write_file(log_upkeep_settings_path(folder.path()), text));
            const t_log_upkeep_settings_read read = read_log_upkeep_settings(folder.path());
            EXPECT_TRUE(read.problem.isEmpty()) << b.where.toStdString() << ": " << read.problem.toStdString();
            expect_values_kept(b, example, written_logging(read.settings));
        } else if (all_in(publishing_keys)) {
            ++publishing_examples;
            ASSERT_TRUE(write_file(publish_settings_path(folder.path()), text));
            const t_publish_settings_read read = read_publish_settings(folder.path());
            EXPECT_EQ(int(read.status), int(publish_settings_status::ok))
                << b.where.toStdString() << ": " << read.problem.toStdString();
            EXPECT_TRUE(read.problem.isEmpty()) << b.where.toStdString() << ": " << read.problem.toStdString();
            expect_values_kept(b, example, written_publishing(read.settings));
        } else {
            ADD_FAILURE() << b.where.toStdString()
                          << ": a configuration example with keys of neither logging.conf nor publishing.conf";
        }
    }
    // The README shows both files (and the Sparkplug keys on their own); an
    // extraction that finds none has lost them.
    EXPECT_GE(logging_examples, 1);
    EXPECT_GE(publishing_examples, 2);
}

namespace {

struct command_rule {
    const char* pattern;  // the whole command line, comment removed
    bool run;
    const char* why;
    // For a command run: a check of what it made (bash; DIR is its scratch
    // folder), the way the README's next step uses it.
    const char* then = nullptr;
};

// First match wins. The programs are the ones just built.
const command_rule command_rules[] = {
    {R"(^(build/)?quil-(logger|sim) --(help|version)$)", true, "a program of the build: answers and ends"},
    {R"(^protoc .*--python_out=DIR .*$)", true, "compiles the schema into a scratch folder (DIR)",
     // The Sparkplug host takes DIR and imports the schema's module from it,
     // run by Debian's python3 (PYTHON3), which has python3-protobuf; a
     // python3 of its own earlier in PATH (pyenv) may not.
     R"(PYTHON3 -c 'import sys; sys.path.insert(0, "DIR"); import sparkplug_b_pb2')"},
    {R"(^bash scripts/demo\.sh$)", false, "opens the window and runs until it is closed"},
    {R"(^quil-config( --instance \S+)?$)", false, "opens the window and runs until it is closed"},
    {R"(^bash scripts/test\.sh$)", false, "is the whole test run, which this test is part of"},
    {R"(^bash scripts/bench\.sh$)", false, "builds and runs every benchmark for minutes; the test run runs each briefly"},
    {R"(^bash scripts/build\.sh( .*)?$)", false,
     "builds the programs and the package for minutes; the test run builds and checks both"},
    {R"(^(build/)?quil-logger( --settings \S+)?$)", false, "logs until it is stopped"},
    {R"(^(sudo|systemctl|loginctl|journalctl) .*$)", false, "needs root or the user's service manager"},
    {R"(^ls -l /dev/.*$)", false, "looks for the RS485 adapter, which a build machine has not"},
    {R"(^mosquitto_sub .*$)", false, "needs the plant's broker"},
    {R"(^python3 tests/support/sparkplug_host\.py .*$)", false, "needs a broker and runs until told to quit"},
};

// A shell line without its trailing comment.
QString without_comment(const QString& line)
{
    static const QRegularExpression comment(QStringLiteral("\\s+#.*$"));
    QString l = line;
    l.remove(comment);
    return l.trimmed();
}

// The README's commands: the lines of its code blocks that are neither
// configuration, JSON nor a comment.
QList<std::pair<QString, QString>> readme_commands()
{
    QList<std::pair<QString, QString>> commands;
    for (const code_block& b : markdown_blocks(source_dir + QStringLiteral("/README.md"))) {
        if (is_configuration(b) || b.lines.first().trimmed().startsWith(u'{'))
            continue;
        // A drawing (the plant picture): arrows, no commands.
        if (std::any_of(b.lines.begin(), b.lines.end(), [](const QString& l) { return l.contains(QStringLiteral("--->")); }))
            continue;
        for (const QString& l : b.lines)
            if (!comment_or_blank(l))
                commands.append({b.where, without_comment(l)});
    }
    return commands;
}

} // namespace

TEST(ReadmeExamples, EveryCommandIsRunOrSkippedForAReason)
{
    // The built programs under their installed names, before the system's.
    QTemporaryDir bin;
    ASSERT_TRUE(bin.isValid());
    ASSERT_TRUE(QFile::link(QStringLiteral(QUIL_LOGGER_PATH), bin.filePath(QStringLiteral("quil-logger"))));
#ifdef QUIL_SIM_PATH
    ASSERT_TRUE(QFile::link(QStringLiteral(QUIL_SIM_PATH), bin.filePath(QStringLiteral("quil-sim"))));
#endif
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PATH"), bin.path() + u':' + env.value(QStringLiteral("PATH")));

    int run = 0;
    for (const auto& [where, command] : readme_commands()) {
        const command_rule* rule = nullptr;
        for (const command_rule& r : command_rules)
            if (QRegularExpression(QString::fromLatin1(r.pattern)).match(command).hasMatch()) {
                rule = &r;
                break;
            }
        if (!rule) {
            ADD_FAILURE() << where.toStdString() << ": no rule says whether to run \"" << command.toStdString()
                          << "\"; give it one in this test";
            continue;
        }
        if (!rule->run) {
            std::printf("skipped: %s (%s): %s\n", qPrintable(command), qPrintable(where), rule->why);
            continue;
        }
        // The build folder of the README is this build.
        QString line = command;
        if (line.startsWith(QStringLiteral("build/")))
            line = line.mid(int(sizeof "build/") - 1);
        QTemporaryDir scratch;
        ASSERT_TRUE(scratch.isValid());
        if (rule->then)
            line += QStringLiteral(" && ") + QString::fromLatin1(rule->then);
        line.replace(QRegularExpression(QStringLiteral("\\bDIR\\b")), scratch.path());
#ifdef QUIL_PYTHON3
        line.replace(QStringLiteral("PYTHON3"), QStringLiteral(QUIL_PYTHON3));
#else
        line.replace(QStringLiteral("PYTHON3"), QStringLiteral("python3"));
#endif
        QProcess shell;
        shell.setProcessEnvironment(env);
        shell.setWorkingDirectory(source_dir);
        shell.start(QStringLiteral("/bin/bash"), {QStringLiteral("-c"), line});
        ASSERT_TRUE(shell.waitForFinished(30000)) << where.toStdString() << ": " << command.toStdString()
                                                  << " did not end within 30 s";
        ++run;
        const QByteArray err = shell.readAllStandardError();
        EXPECT_EQ(shell.exitStatus(), QProcess::NormalExit) << command.toStdString();
        EXPECT_EQ(shell.exitCode(), 0) << where.toStdString() << ": " << command.toStdString() << ": " << err.constData();
        EXPECT_TRUE(err.isEmpty()) << where.toStdString() << ": " << command.toStdString() << ": " << err.constData();
        EXPECT_FALSE(shell.readAllStandardOutput().isEmpty() && QDir(scratch.path()).isEmpty())
            << where.toStdString() << ": " << command.toStdString() << " said and wrote nothing";
        std::printf("ran: %s (%s): %s\n", qPrintable(command), qPrintable(where), rule->why);
    }
    // At least the programs' usage and the schema compiler.
    EXPECT_GE(run, 2);
}

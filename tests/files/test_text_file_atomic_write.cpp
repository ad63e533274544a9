// A failed write must leave the previous file whole. The failure is produced
// for real: a file-size limit makes the kernel refuse the bytes beyond it, as
// a full disk would.

#include "files/atomic_write.h"
#include "files/file_error_report.h"
#include "files/text_file.h"
#include "support/file_size_limit.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QByteArray read_bytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(AtomicWrite, FailedWriteLeavesThePreviousFileWhole)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("DODureva.cfg");
    const QString old_text = "1|0|1|1|";
    ASSERT_TRUE(save_text_file(path, old_text));
    const QByteArray old_bytes = read_bytes(path);

    QStringList shown;
    set_file_error_handler([&](const QString& m) { shown.append(m); });
    bool saved = true;
    {
        // The limit holds only within this block, and 5000 bytes far exceed 64, so the write fails
        // partway through. The checks run after the limit ends.
        file_size_limit limit(64);
        ASSERT_TRUE(limit.ok());
        saved = save_text_file(path, QString(5000, u'x'));
    }
    // Removed before the checks, because the handler captures the local list shown.
    set_file_error_handler({});

    EXPECT_FALSE(saved);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_FALSE(shown[0].isEmpty());
    EXPECT_EQ(read_bytes(path), old_bytes);
    EXPECT_EQ(load_text_file(path), old_text);
    // The temporary file used for the write must be gone as well.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"DODureva.cfg"})
        << "no temporary file is left behind";
}

TEST(AtomicWrite, ReplacesTheWholeContent)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("set.qcfg");
    // The second content is shorter, so any remains of the 1000 'a' bytes would show in the
    // result.
    ASSERT_TRUE(write_file_atomically(path, QByteArray(1000, 'a')));
    ASSERT_TRUE(write_file_atomically(path, "short"));
    EXPECT_EQ(read_bytes(path), QByteArray("short"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"set.qcfg"});
}

TEST(AtomicWrite, FailureGivesTheSystemMessage)
{
    QTemporaryDir dir;
    QString message;
    // The missing folder makes the write fail, and the reason is returned through the optional
    // message pointer.
    EXPECT_FALSE(write_file_atomically(dir.filePath("missing/x.cfg"), "x", &message));
    EXPECT_FALSE(message.isEmpty());
}

}  // namespace

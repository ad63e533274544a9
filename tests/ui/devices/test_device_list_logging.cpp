// Removing and renaming devices while the service thread logs them: every
// sample goes to the log file of the device it came from, and the samples
// taken up to the change are in the files when the change is made.

#include "box_answers.h"
#include "devices/device_list.h"
#include "devices/dlg_setup.h"
#include "dialogs/dlg_box.h"
#include "operator_steps.h"

#include "comm/com_port_map.h"
#include "comm/com_service.h"
#include "comm/modbus_serial.h"
#include "files/log_line.h"
#include "model/common_data.h"
#include "model/shared_access.h"
#include "support/sim_process.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <map>
#include <memory>

namespace {

struct null_host : device_list_host, device_chart_host {
    void select_device(int) override {}
    void refresh_device_list() override {}
    void delete_chan(int, int, bool, bool) override {}
    void upd_chart(int, bool) override {}
};

// The slot indices logged in each file of the folder, by "description_serial"
// (the day is left out so a run across midnight reads the same).
std::map<QString, QList<uint32_t>> logged_indices(const QString& folder)
{
    std::map<QString, QList<uint32_t>> logs;
    static const QRegularExpression day_suffix(QStringLiteral("_\\d{8}\\.qlog$"));
    for (const QFileInfo& file : QDir(folder).entryInfoList({QStringLiteral("*.qlog")}, QDir::Files, QDir::Name)) {
        QFile f(file.filePath());
        if (!f.open(QIODevice::ReadOnly))
            continue;
        QList<uint32_t>& indices = logs[file.fileName().remove(day_suffix)];
        for (const QByteArray& line : f.readAll().split('\n')) {
            uint32_t index = 0;
            if (line.size() >= LOG_LINE_LEN && parse_log_field(line.constData(), LOG_FIELD_INDEX, index))
                indices.append(index);
        }
    }
    return logs;
}

// The one log of `logs` whose description is `tag` ("" when none or several).
QString log_of(const std::map<QString, QList<uint32_t>>& logs, const QString& tag)
{
    QString found;
    for (const auto& entry : logs) {
        if (!entry.first.startsWith(tag + u'_'))
            continue;
        if (!found.isEmpty())
            return QString();
        found = entry.first;
    }
    return found;
}

t_dev_conn logged_device(const QString& tag, int addr, const QString& folder)
{
    t_dev_conn c;
    c.active = true;
    c.log_active = true;
    c.addr = addr;
    c.com_num = 7;
    c.baud_idx = 4;
    c.parity = 0;
    c.tag = tag;
    c.log_dir = folder;
    return c;
}

bool has_samples(int slot, int at_least)
{
    return shared_load(m_stat.dev_stat[slot].device_stat) == DEVSTAT_OK &&
           shared_load(m_stat.dev_stat[slot].last_saved_idx) >= 0 &&
           shared_load(m_stat.dev_stat[slot].last_saved_idx) - shared_load(m_stat.dev_stat[slot].last_written_idx) >=
               at_least;
}

} // namespace

class test_device_list_logging : public QObject {
    Q_OBJECT

private slots:
    void changes_to_logged_devices_keep_each_sample_in_its_own_log()
    {
        if (sim_process::executable().empty())
            QSKIP("quil-sim was not built");
        QTemporaryDir ports_home;
        QTemporaryDir logs;
        const QString ports_dir = ports_home.filePath(QStringLiteral("ports"));
        QVERIFY(QDir().mkpath(ports_dir));
        set_ports_folder(ports_dir);
        sim_process sim((ports_dir + QStringLiteral("/COM7")).toStdString(),
                        {"--addr", "1", "--addr", "2", "--serial", "QS"});
        QVERIFY2(sim.ready(), sim.error().c_str());

        init_req_state();
        for (t_dev_conn& c : common_setup.dev_conn)
            c = t_dev_conn();
        common_setup.dev_conn[0] = logged_device(QStringLiteral("Alpha"), 0, logs.path());
        common_setup.dev_conn[1] = logged_device(QStringLiteral("Beta"), 1, logs.path());
        for (int slot = 0; slot < DEV_COUNT; ++slot) {
            reset_dev_stat(slot);
            m_stat.dev_stat[slot].smp_cleared = false;
        }

        Tdlg_box box;
        box_answers boxes;
        boxes.unlisted_answer = Tdlg_box::ANSWER_YES;
        TDlg_setup dlg;
        null_host host;
        TModbSerial master;
        auto service = std::make_unique<com_service>(master);
        com_srv = service.get();
        service->start();

        // Both devices log, with samples not yet appended.
        QTRY_VERIFY_WITH_TIMEOUT(has_samples(0, 1) && has_samples(1, 1), 20000);
        const uint32_t alpha_last = uint32_t(shared_load(m_stat.dev_stat[0].last_saved_idx));
        const uint32_t beta_last_in_slot_1 = uint32_t(shared_load(m_stat.dev_stat[1].last_saved_idx));

        // Remove Alpha: Beta moves to slot 0.
        QVERIFY(remove_device(host, host, 0));
        QCOMPARE(common_setup.dev_conn[0].tag, QStringLiteral("Beta"));
        QVERIFY(common_setup.dev_conn[0].log_active);
        auto logs_now = logged_indices(logs.path());
        QCOMPARE(logs_now.size(), size_t(2));
        for (const auto& [name, indices] : logs_now) {
            QVERIFY2(!indices.isEmpty(), qPrintable(name));
            const uint32_t last = name.startsWith(QLatin1String("Alpha_")) ? alpha_last : beta_last_in_slot_1;
            QVERIFY2(indices.last() >= last, qPrintable(name)); // appended at the change
        }

        // Beta logs on from its new slot; then it is renamed Gamma.
        QTRY_VERIFY_WITH_TIMEOUT(shared_load(m_stat.dev_stat[0].last_saved_idx) > int32_t(beta_last_in_slot_1) + 5 &&
                                     has_samples(0, 1),
                                 20000);
        const int32_t beta_before_rename = shared_load(m_stat.dev_stat[0].last_saved_idx);
        dlg.open_device(0);
        dlg.txt_dev_desc()->setText(QStringLiteral("Gamma"));
        QVERIFY_REACHED(click_button(dlg.cmd_ok()));
        QVERIFY(!dlg.isVisible());
        const auto logs_at_rename = logged_indices(logs.path());
        const QString beta_at_rename = log_of(logs_at_rename, QStringLiteral("Beta"));
        QVERIFY(!beta_at_rename.isEmpty() && !logs_at_rename.at(beta_at_rename).isEmpty());
        const int32_t renamed_after = int32_t(logs_at_rename.at(beta_at_rename).last());
        QVERIFY(renamed_after >= beta_before_rename); // appended at the rename
        QTRY_VERIFY_WITH_TIMEOUT(shared_load(m_stat.dev_stat[0].last_saved_idx) > renamed_after + 5, 20000);

        service->request_stop();
        service.reset(); // appends what is pending
        com_srv = nullptr;
        set_ports_folder(QString());

        // One file per device and name: Alpha with its serial number, Beta and
        // Gamma with the other one; nothing of Beta under Alpha's serial.
        const auto logs_end = logged_indices(logs.path());
        QCOMPARE(logs_end.size(), size_t(3));
        const QString alpha = log_of(logs_end, QStringLiteral("Alpha"));
        const QString beta = log_of(logs_end, QStringLiteral("Beta"));
        const QString gamma = log_of(logs_end, QStringLiteral("Gamma"));
        QVERIFY(!alpha.isEmpty() && !beta.isEmpty() && !gamma.isEmpty());
        const QString alpha_serial = alpha.mid(6), beta_serial = beta.mid(5);
        QVERIFY(alpha_serial != beta_serial);
        QCOMPARE(gamma.mid(6), beta_serial);

        // Nothing went to Alpha after its removal, nor to Beta after the rename.
        QCOMPARE(logs_end.at(alpha), logs_now.at(alpha));
        QCOMPARE(logs_end.at(beta), logs_at_rename.at(beta));
        QVERIFY(logs_end.at(gamma).last() > logs_end.at(beta).last());
        // Beta's move to slot 0 continued its log: every sample once, in order.
        const QList<uint32_t>& beta_indices = logs_end.at(beta);
        for (qsizetype i = 1; i < beta_indices.size(); ++i)
            QVERIFY2(beta_indices[i] == beta_indices[i - 1] + 1,
                     qPrintable(QStringLiteral("%1 after %2").arg(beta_indices[i]).arg(beta_indices[i - 1])));
    }
};

QTEST_MAIN(test_device_list_logging)
#include "test_device_list_logging.moc"

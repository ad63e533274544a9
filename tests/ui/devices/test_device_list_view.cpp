// The device list's selection on bare widgets, without the main window: the
// configuration transfer is stood in for by the hooks, so each way a
// selection can go (pending changes kept, configuration read or not, port
// held by another program) shows in the boxes, the selection, the off-line
// box and the device commands.

#include "devices/device_list_view.h"
#include "model/message_numbers.h"

#include "box_answers.h"
#include "comm/port_hold.h"
#include "devices/device_panel.h"
#include "files/texts.h"
#include "model/common_data.h"
#include "support/shared_records.h"
#include "widgets/tool_state.h"

#include <QAction>
#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>

#include <initializer_list>
#include <memory>

namespace {

// SLOT and OTHER are the two active devices; OTHER is selected first in selecting_a_device, so
// every row changes the selection from one device to another.
constexpr int SLOT = 3;
constexpr int OTHER = 5;
// These tool_state bits are expected to be set exactly when a device is selected.
constexpr uint16_t SELECTION_BITS = TOOL_RD_CFG | TOOL_WR_CFG;

}

class test_device_list_view : public QObject {
    Q_OBJECT

    std::unique_ptr<QWidget> window;
    // build fills these with widgets and actions owned by window, and device_list_view is given
    // them when it is constructed.
    device_list_view::controls controls;
    std::unique_ptr<device_list_view> list;
    QMenu* menm_dev_setup = nullptr;

    // What the hooks were asked.
    bool confirm_answer = true;
    // This is what read_config returns; false stands in for a failed read.
    bool read_answer = true;
    // These are the slots read_config was called with, in order; read_again counts read_selected
    // calls and selections counts selection_made calls.
    QList<int> reads;
    int read_again = 0;
    int selections = 0;

    // Every widget and action is given window as its parent so that window.reset in cleanup
    // deletes them; the view is made last, once controls is complete.
    void build()
    {
        window = std::make_unique<QWidget>();
        auto* column = new QVBoxLayout(window.get());
        controls.caption = new QLabel(QStringLiteral("Select device"), window.get());
        controls.list = new QFrame(window.get());
        controls.layout = new QGridLayout(controls.list);
        controls.off_line = new QCheckBox(window.get());
        controls.focus_sink = new QTabWidget(window.get());
        for (QWidget* w : std::initializer_list<QWidget*>{controls.caption, controls.list, controls.off_line,
                                                          controls.focus_sink})
            column->addWidget(w);
        const auto action = [this] { return new QAction(window.get()); };
        controls.popup = new QMenu(window.get());
        // Five popup entries are created and added to the popup in this order.
        for (QAction** entry : {&controls.menp_dev_edit, &controls.menp_dev_delete, &controls.menp_dev_act,
                                &controls.menp_dsp_path, &controls.menp_dev_add}) {
            *entry = action();
            controls.popup->addAction(*entry);
        }
        controls.menm_dev_edit = action();
        controls.menm_dev_delete = action();
        controls.menm_dev_add = action();
        menm_dev_setup = new QMenu(window.get());
        controls.menm_dev_setup = menm_dev_setup->menuAction();
        // Each slot entry gets three new actions.
        for (device_list_view::slot_entries& e : controls.entries)
            e = {action(), action(), action()};
        list = std::make_unique<device_list_view>(
            controls,
            device_list_view::hooks{
                .confirm_changes = [this] { return confirm_answer; },
                .read_config =
                    [this](int slot) {
                        reads.append(slot);
                        return read_answer;
                    },
                .read_selected = [this] { ++read_again; },
                .tools_changed = [] {},
                .selection_made = [this] { ++selections; },
            });
    }

    // Only active and tag are set; the other fields stay as reset_shared_records left them.
    static void add_device(int slot)
    {
        t_dev_conn& c = common_setup.dev_conn[slot];
        c.active = true;
        c.tag = QStringLiteral("Dryer %1").arg(slot);
    }

private slots:
    void initTestCase() { reset_texts(); }

    // Records are reset and the port hold cleared before the two devices are added, and refresh
    // runs after that, so panels exist for SLOT and OTHER before the window is shown.
    void init()
    {
        reset_shared_records();
        clear_port_hold(SLOT);
        tool_state = 0;
        confirm_answer = read_answer = true;
        reads.clear();
        read_again = selections = 0;
        add_device(SLOT);
        add_device(OTHER);
        build();
        list->refresh();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    // The view is reset before the window whose controls it was given, and the port hold is
    // cleared again so that a held row does not reach the next test.
    void cleanup()
    {
        list.reset();
        window.reset();
        clear_port_hold(SLOT);
    }

    void selecting_a_device_data()
    {
        QTest::addColumn<bool>("param_read");
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<bool>("read_ok");
        QTest::addColumn<bool>("held");
        QTest::addColumn<QList<int>>("expected_reads");
        QTest::addColumn<QList<int>>("expected_boxes");
        QTest::addColumn<int>("expected_selected");
        QTest::addColumn<int>("expected_selections");

        const QList<int> none;
        const QList<int> info{Tdlg_box::MODE_INFO};
        const QList<int> error{Tdlg_box::MODE_ERROR};
        // In this row read_config is called for slot 3 and returns true; one info box follows,
        // slot 3 is selected and selection_made runs once.
        QTest::newRow("read and loaded") << false << true << true << false << QList<int>{SLOT} << info << SLOT << 1;
        // The failed read still counts one selection, but nothing stays selected (-1) and an error
        // box is shown.
        QTest::newRow("read fails: off-line") << false << true << false << false << QList<int>{SLOT} << error << -1
                                              << 1;
        QTest::newRow("port held: shown from its log, not read")
            << false << true << true << true << none << error << SLOT << 1;
        QTest::newRow("configuration at hand: no read") << true << true << false << false << none << none << SLOT
                                                        << 1;
        // When confirm_changes returns false, OTHER's pending changes are kept: no read, no box,
        // the selection stays on OTHER and nothing is counted.
        QTest::newRow("pending changes kept: nothing happens")
            << false << false << true << false << none << none << OTHER << 0;
    }

    void selecting_a_device()
    {
        QFETCH(bool, param_read);
        QFETCH(bool, confirm);
        QFETCH(bool, read_ok);
        QFETCH(bool, held);
        QFETCH(QList<int>, expected_reads);
        QFETCH(QList<int>, expected_boxes);
        QFETCH(int, expected_selected);
        QFETCH(int, expected_selections);

        // Another device is selected first, its configuration at hand.
        m_stat.dev_stat[OTHER].param_read = true;
        // OTHER's configuration is already at hand, so this first selection needs no read;
        // selections is then set back to 0 so that only the selection of SLOT is counted.
        list->select(OTHER);
        QCOMPARE(m_stat.dev_selected, OTHER);
        selections = 0;

        m_stat.dev_stat[SLOT].param_read = param_read;
        confirm_answer = confirm;
        read_answer = read_ok;
        if (held)
            set_port_held(SLOT, t_port_holder{4711, QStringLiteral("flock")});
        box_answers boxes;
        list->select(SLOT);

        QCOMPARE(reads, expected_reads);
        QList<int> kinds;
        for (const shown_box& box : boxes.shown)
            kinds.append(box.form_mode);
        QCOMPARE(kinds, expected_boxes);
        QCOMPARE(m_stat.dev_selected, expected_selected);
        QCOMPARE(selections, expected_selections);

        // The off-line box and the device commands follow the selection.
        const bool device = expected_selected >= 0;
        // With nothing selected, the off-line box is checked and disabled; with a device selected,
        // it is unchecked and enabled.
        QCOMPARE(controls.off_line->isChecked(), !device);
        QCOMPARE(controls.off_line->isEnabled(), device);
        QCOMPARE(bool(tool_state & SELECTION_BITS), device);
        QCOMPARE(controls.menm_dev_setup->isEnabled(), device);
        // Only the panel of the selected slot has the Panel frame shape; for -1, none does.
        for (device_panel* p : list->panels())
            QCOMPARE(p->frameShape() == QFrame::Panel, p->slot() == expected_selected);
    }

    // Enter on the selected device reads it again; on another it selects it.
    void enter_reads_the_selected_device_again()
    {
        // Both configurations are at hand, so neither selection calls read_config and only
        // read_selected is counted.
        m_stat.dev_stat[SLOT].param_read = true;
        m_stat.dev_stat[OTHER].param_read = true;
        list->select(SLOT);
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        controls.list->setFocus();
        QTRY_VERIFY(controls.list->hasFocus());
        QVERIFY(list->panels()[SLOT]->has_key_cursor());
        // Return on the panel that is already selected calls read_selected once.
        QTest::keyClick(controls.list, Qt::Key_Return);
        QCOMPARE(read_again, 1);
        // Down moves the key cursor from slot 3 to slot 5, the next active device, and Return then
        // selects it instead of reading it again, so read_again stays 1.
        QTest::keyClick(controls.list, Qt::Key_Down);
        QVERIFY(list->panels()[OTHER]->has_key_cursor());
        QTest::keyClick(controls.list, Qt::Key_Return);
        QCOMPARE(m_stat.dev_selected, OTHER);
        QCOMPARE(read_again, 1);
    }
};

QTEST_MAIN(test_device_list_view)
#include "test_device_list_view.moc"

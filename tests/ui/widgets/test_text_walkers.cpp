// The text walkers on a small form built in code: every kind of control, the
// "x" names, containers, menus and a tool bar.

#include "widgets/text_walkers.h"

#include "files/texts.h"
#include "model/common_data.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

namespace {

// Creates a child of type T under parent, names it and always gives it the tool tip "design hint",
// so each test can tell whether the walker replaced, cleared or kept a hint. With a null parent
// the caller must hand the widget on, as the tab pages do through addTab.
template <typename T>
T* add(QWidget* parent, const char* name, const QString& text = {})
{
    auto* w = new T(parent);
    w->setObjectName(name);
    // The requires-expression is checked at compile time, so types without a setText taking a
    // QString (QGroupBox, QComboBox, QFrame, QWidget, QTabWidget, QScrollBar, QTableWidget)
    // compile without the call and ignore the text argument.
    if constexpr (requires { w->setText(text); })
        w->setText(text);
    w->setToolTip(QStringLiteral("design hint"));
    return w;
}

// Row number of a key/kind/form, so tests can change the text in use.
int row_of(const char* key, int kind, int form_no)
{
    // Scans every row of text_tab and returns the first whose key, kind and ref_no all match.
    // Callers index curr_texts with the result directly, so they depend on the row existing.
    for (int i = 0; i < TEXT_ROWS; ++i)
        if (qstrcmp(text_tab[i].key, key) == 0 && text_tab[i].kind == kind && text_tab[i].ref_no == form_no)
            return i;
    return -1;
}

} // namespace

// Each slot gets a fresh form from init, which cleanup deletes. Tests that overwrite curr_texts
// through row_of are undone by reset_texts on both sides, so no text or widget change leaks into
// the next slot.
class TestTextWalkers : public QObject {
    Q_OBJECT

    QWidget* form = nullptr;

    // findChild searches recursively, so this also finds controls on tab pages and inside nested
    // containers. A missing name ends the whole run through qFatal instead of returning null, so
    // the assertions never dereference null.
    template <typename T>
    T* find(const char* name) const
    {
        T* w = form->findChild<T*>(QString::fromLatin1(name));
        if (!w)
            qFatal("no widget %s", name);
        return w;
    }

private slots:
    void init()
    {
        reset_texts();
        // edit_param[0] chooses the analog output wording: 0 gives the mA labels and 1 the V
        // labels, as outputModeLabelsFollowTheEditedConfiguration shows.
        m_stat.dev_selected = -1;
        m_stat.edit_param[0] = 0;

        // The form has no parent; deleting it in cleanup also deletes every widget built below.
        form = new QWidget;
        form->setObjectName("TMainForm");
        form->setWindowTitle("design caption");

        // Group box with a normal name: its "design" title is expected to become "RS485
        // interface".
        auto* grp = add<QGroupBox>(form, "grp_serial_if");
        grp->setTitle("design");
        add<QLabel>(grp, "lbl_baud", "design");
        auto* baud = add<QComboBox>(grp, "cmb_baud");
        baud->addItems({"9600", "19200", "38400"});
        baud->setCurrentIndex(1);
        add<QCheckBox>(grp, "chk_rs_term", "design");

        // An "x" group box: the test expects its title to stay while lbl_curr_meas inside it is
        // relabelled and x_lbl_curr_meas_val keeps "12.3".
        auto* status = add<QGroupBox>(form, "x_grp_current");
        status->setTitle("kept title");
        add<QLabel>(status, "lbl_curr_meas", "design");
        add<QLabel>(status, "x_lbl_curr_meas_val", "12.3");

        // Plain frame used as a panel, with an "x" panel nested inside it. lbl_firmware two levels
        // down must still be relabelled, so the walk goes through "x" panels.
        auto* left = add<QFrame>(form, "pnl_left");
        add<QLabel>(left, "lbl_click_to_sel", "design");
        add<QLabel>(left, "x_lbl_dev1_name", "Dryer 1");
        auto* inner = add<QWidget>(left, "x_pnl_inner");
        add<QLabel>(inner, "lbl_firmware", "design");
        // No table row exists for this name; the test expects both its text and hint to be
        // cleared.
        add<QLabel>(form, "lbl_no_such_row", "design");
        // A radio button with a label-style name, expected to take the row text "Raw:".
        add<QRadioButton>(form, "lbl_curr_raw", "design");

        // Three pages: two named ones that get captions, and x_tab_extra, whose tab text is
        // expected to end up empty.
        auto* pages = add<QTabWidget>(form, "pgctrl_main");
        auto* base = add<QWidget>(nullptr, "tab_base");
        add<QLineEdit>(base, "txt_dev_tag", "TAG-1");
        add<QLabel>(base, "lbl_tag_no", "design");
        pages->addTab(base, "design");
        auto* inputs = add<QWidget>(nullptr, "tab_inputs");
        auto* din = add<QComboBox>(inputs, "cmb_din1_fun");
        din->addItems({"old 1", "old 2"});
        din->setCurrentIndex(1);
        // A group box on a tab page, so titles and hints are checked one container deeper than the
        // page.
        auto* group_on_page = add<QGroupBox>(inputs, "grp_din_1");
        add<QLabel>(group_on_page, "lbl_din1_fun", "design");
        pages->addTab(inputs, "design");
        pages->addTab(add<QWidget>(nullptr, "x_tab_extra"), "design");

        add<QPushButton>(form, "cmd_scale_h_1", "design");
        add<QToolButton>(form, "cmd_cal_diag", "design");
        add<QLabel>(form, "lbl_cal_4ma", "design");
        add<QLabel>(form, "lbl_aout_err_u", "design");
        // A horizontal line named like an edit box; shapesTakeAHint expects it to receive only a
        // hint.
        auto* line = add<QFrame>(form, "txt_cal_1");
        line->setFrameShape(QFrame::HLine);
        // Scroll bars are expected to keep "design hint" untouched.
        add<QScrollBar>(form, "scr_cal_4ma");

        // Only column 10 has a header item beforehand. The test reads items 0, 2 and 9 afterwards,
        // so the walker must create them, and it must empty column 10.
        auto* grid = add<QTableWidget>(form, "grd_setup_live");
        grid->setColumnCount(11);
        grid->setHorizontalHeaderItem(10, new QTableWidgetItem("design"));
    }

    void cleanup()
    {
        delete form;
        form = nullptr;
        reset_texts();
        m_stat.edit_param[0] = 0;
    }

    void captionsAndHintsComeFromTheTable()
    {
        apply_form_texts(form, FORM_MAIN);
        QCOMPARE(form->windowTitle(), QString("DODureva Main display"));
        QCOMPARE(find<QGroupBox>("grp_serial_if")->title(), QString("RS485 interface"));
        QCOMPARE(find<QLabel>("lbl_baud")->text(), QString("Baud rate"));
        QCOMPARE(find<QLabel>("lbl_baud")->toolTip(), QString("Select Baud rate"));
        QCOMPARE(find<QCheckBox>("chk_rs_term")->text(), QString("RS485 termination"));
        // Row with a caption but no hint: the design hint is cleared rather than kept.
        QCOMPARE(find<QCheckBox>("chk_rs_term")->toolTip(), QString());
        QCOMPARE(find<QRadioButton>("lbl_curr_raw")->text(), QString("Raw:"));
        QCOMPARE(find<QPushButton>("cmd_scale_h_1")->text(), QString("Autoscale %"));
        QCOMPARE(find<QPushButton>("cmd_scale_h_1")->toolTip(), QString("Autoscaling of moisture values (Y-axis)"));
        // The tool button loses its text and shows only the hint.
        QCOMPARE(find<QToolButton>("cmd_cal_diag")->text(), QString());
        QCOMPARE(find<QToolButton>("cmd_cal_diag")->toolTip(), QString("Display calibration points as diagram"));
    }

    void editBoxesKeepTheirTextAndTakeAHint()
    {
        apply_form_texts(form, FORM_MAIN);
        // Edit boxes keep the user's text and take only a hint.
        QCOMPARE(find<QLineEdit>("txt_dev_tag")->text(), QString("TAG-1"));
        QCOMPARE(find<QLineEdit>("txt_dev_tag")->toolTip(), QString("Measuring point designation"));
    }

    void containersPassTextsToTheirChildren()
    {
        apply_form_texts(form, FORM_MAIN);
        // An "x" group box keeps its title, but its children take texts.
        QCOMPARE(find<QGroupBox>("x_grp_current")->title(), QString("kept title"));
        QCOMPARE(find<QLabel>("lbl_curr_meas")->text(), QString("Meas.:"));
        QCOMPARE(find<QLabel>("x_lbl_curr_meas_val")->text(), QString("12.3"));
        // Panels are walked whatever their names.
        QCOMPARE(find<QLabel>("lbl_click_to_sel")->text(), QString("Select device"));
        QCOMPARE(find<QLabel>("x_lbl_dev1_name")->text(), QString("Dryer 1"));
        QCOMPARE(find<QLabel>("x_lbl_dev1_name")->toolTip(), QString("design hint"));
        QCOMPARE(find<QLabel>("lbl_firmware")->text(), QString("Firmware version"));
        // Tab sheets take their captions without a name test, then their controls.
        auto* pages = find<QTabWidget>("pgctrl_main");
        QCOMPARE(pages->tabText(0), QString("Transmitter settings"));
        QCOMPARE(pages->tabText(1), QString("Digital inputs"));
        QCOMPARE(pages->tabText(2), QString());
        QCOMPARE(find<QLabel>("lbl_tag_no")->text(), QString("Device tag"));
        QCOMPARE(find<QGroupBox>("grp_din_1")->title(), QString("Digital input 1"));
        QCOMPARE(find<QLabel>("lbl_din1_fun")->toolTip(), QString("Select Function of Digital Input 1"));
    }

    void aControlWithoutARowLosesItsDesignTexts()
    {
        apply_form_texts(form, FORM_MAIN);
        QCOMPARE(find<QLabel>("lbl_no_such_row")->text(), QString());
        QCOMPARE(find<QLabel>("lbl_no_such_row")->toolTip(), QString());
        // the same control names on another form have no rows either
        apply_texts(find<QGroupBox>("grp_serial_if"), FORM_DEV_SETUP);
        QCOMPARE(find<QGroupBox>("grp_serial_if")->title(), QString());
        QCOMPARE(find<QLabel>("lbl_baud")->text(), QString("Baud rate"));   // form 1 has lbl_baud too
        QCOMPARE(find<QLabel>("lbl_baud")->toolTip(), QString());
    }

    void otherControlsAreLeftAlone()
    {
        apply_form_texts(form, FORM_MAIN);
        QCOMPARE(find<QScrollBar>("scr_cal_4ma")->toolTip(), QString("design hint"));
    }

    void shapesTakeAHint()
    {
        apply_form_texts(form, FORM_MAIN);
        QCOMPARE(find<QFrame>("txt_cal_1")->toolTip(), QString("Reference moisture value"));
    }

    void hintsBreakAtBars()
    {
        // A bar in a hint becomes CR LF, so "one|two" turns into "one\r\ntwo".
        curr_texts[row_of("lbl_baud", TXT_HINT, FORM_MAIN)] = "one|two";
        apply_form_texts(form, FORM_MAIN);
        QCOMPARE(find<QLabel>("lbl_baud")->toolTip(), QString("one\r\ntwo"));
    }

    void comboItemsAreRefilledFromTheItemText()
    {
        auto* din = find<QComboBox>("cmb_din1_fun");
        // The index goes from 1 to -1 during refilling, yet the spy must stay at zero, so the
        // walker must not emit currentIndexChanged.
        QSignalSpy changes(din, &QComboBox::currentIndexChanged);
        apply_form_texts(form, FORM_MAIN);
        QCOMPARE(din->count(), 4);
        QCOMPARE(din->itemText(0), QString("none"));
        QCOMPARE(din->itemText(3), QString("Product select"));
        QCOMPARE(din->currentIndex(), -1);
        QCOMPARE(din->toolTip(), QString("Select Function of Digital Input 1"));
        QCOMPARE(changes.count(), 0);

        // Empty fields stay items; a trailing bar adds none.
        curr_texts[row_of("cmb_din1_fun", TXT_CAPTION, FORM_MAIN)] = "a||b|";
        apply_texts(din, FORM_MAIN);
        QCOMPARE(din->count(), 3);
        QCOMPARE(din->itemText(1), QString());
        QCOMPARE(din->itemText(2), QString("b"));
    }

    void aComboWithAnEmptyItemTextKeepsItsItems()
    {
        // a pack whose item text is empty
        curr_texts[row_of("cmb_din1_fun", TXT_CAPTION, FORM_MAIN)].clear();
        apply_form_texts(form, FORM_MAIN);
        auto* din = find<QComboBox>("cmb_din1_fun");
        QCOMPARE(din->count(), 2);
        QCOMPARE(din->itemText(0), QString("old 1"));
        QCOMPARE(din->currentIndex(), 1);
        QCOMPARE(din->toolTip(), QString("Select Function of Digital Input 1"));

        // cmb_baud has only a hint row on the main window
        auto* baud = find<QComboBox>("cmb_baud");
        QCOMPARE(baud->count(), 3);
        QCOMPARE(baud->currentIndex(), 1);
        QCOMPARE(baud->toolTip(), QString("Select Baud rate"));
    }

    void gridHeadersComeFromTheCaptionFields()
    {
        apply_form_texts(form, FORM_MAIN);
        auto* grid = find<QTableWidget>("grd_setup_live");
        QCOMPARE(grid->horizontalHeaderItem(0)->text(), QString("Description"));
        QCOMPARE(grid->horizontalHeaderItem(2)->text(), QString("Signal source"));
        QCOMPARE(grid->horizontalHeaderItem(9)->text(), QString("Avg. C1-C2"));
        QCOMPARE(grid->horizontalHeaderItem(10)->text(), QString());
    }

    void outputModeLabelsFollowTheEditedConfiguration()
    {
        apply_form_texts(form, FORM_MAIN);
        QCOMPARE(find<QLabel>("lbl_cal_4ma")->text(), QString("Calibration 4mA"));
        QCOMPARE(find<QLabel>("lbl_cal_4ma")->toolTip(), QString("Calibration 4mA"));
        QCOMPARE(find<QLabel>("lbl_aout_err_u")->text(), QString("mA"));

        // Switching to voltage output changes the caption, the hint and the unit label on the next
        // walk.
        m_stat.edit_param[0] = 1;
        apply_form_texts(form, FORM_MAIN);
        QCOMPARE(find<QLabel>("lbl_cal_4ma")->text(), QString("Calibration 2V"));
        QCOMPARE(find<QLabel>("lbl_cal_4ma")->toolTip(),
                 QString("Electrical calibration of Analog Output (lower value)"));
        QCOMPARE(find<QLabel>("lbl_aout_err_u")->text(), QString("V"));
    }

    void aFormWithoutCaptionRowKeepsItsTitle()
    {
        QDialog box;
        box.setWindowTitle("Question");
        add<QPushButton>(&box, "cmd_abort", "design");
        // This form has no caption row, so the window title "Question" stays while the button
        // still becomes "No".
        apply_form_texts(&box, FORM_DLG_BOX);
        QCOMPARE(box.windowTitle(), QString("Question"));
        QCOMPARE(box.findChild<QPushButton*>("cmd_abort")->text(), QString("No"));
    }

    void menusTakeCaptionsAndHints()
    {
        QMenuBar bar;
        bar.setObjectName("men_main");
        auto* file = new QMenu("design", &bar);
        file->setObjectName("menm_file");
        bar.addMenu(file);
        QAction* load = file->addAction("design");
        load->setObjectName("menm_load_cfg");
        QAction* separator = file->addSeparator();
        QAction* dash = file->addAction("-");
        dash->setObjectName("menm_dash");
        QAction* exit = file->addAction("design");
        exit->setObjectName("menm_exit");
        auto* hidden = new QMenu("kept", file);
        hidden->setObjectName("x_menm_hidden");
        file->addMenu(hidden);
        QAction* below_x = hidden->addAction("kept too");
        below_x->setObjectName("menm_save_cfg");
        auto* language = new QMenu("design", &bar);
        language->setObjectName("menm_language");
        bar.addMenu(language);
        QAction* lng = language->addAction("Deutsch");
        lng->setObjectName("x_menm_lng_1");

        // Expected: normal menus and actions are relabelled, the separator and the "-" action
        // stay, and the x_menm_hidden submenu keeps its title. Its child menm_save_cfg keeps "kept
        // too" even though its name is not "x", so nothing below an "x" menu is walked.
        apply_menu_texts(&bar, FORM_MAIN);
        QCOMPARE(file->title(), QString("File"));
        QCOMPARE(load->text(), QString("Load configuration"));
        QCOMPARE(exit->text(), QString("E&xit"));
        QVERIFY(separator->isSeparator());
        QCOMPARE(dash->text(), QString("-"));
        QCOMPARE(hidden->title(), QString("kept"));
        QCOMPARE(below_x->text(), QString("kept too"));
        QCOMPARE(language->title(), QString("Language"));
        QCOMPARE(lng->text(), QString("Deutsch"));

        QMenu popup;
        popup.setObjectName("menp_open");
        QAction* add_dev = popup.addAction("design");
        add_dev->setObjectName("menp_dev_add");
        // A stand-alone popup menu is walked the same way as the menu bar.
        apply_menu_texts(&popup, FORM_MAIN);
        QCOMPARE(add_dev->text(), QString("Add new device"));
    }

    void toolBarButtonsTakeHintsOnly()
    {
        QToolBar bar;
        bar.setObjectName("tlb_main");
        QAction* load = bar.addAction("Load");
        load->setObjectName("tcmd_load");
        bar.addSeparator();
        auto* save = new QToolButton;
        save->setObjectName("tcmd_save");
        save->setText("Save");
        save->setToolTip("design hint");
        bar.addWidget(save);
        QAction* hidden = bar.addAction(QString());
        hidden->setObjectName("ToolButton3");
        hidden->setToolTip("design hint");

        // Only hints change. Both the plain action and the widget added with addWidget keep their
        // text, and ToolButton3, which has no row, loses its hint.
        apply_toolbar_hints(&bar, FORM_MAIN);
        QCOMPARE(load->toolTip(), QString("Load device configuration"));
        QCOMPARE(load->text(), QString("Load"));
        QCOMPARE(save->toolTip(), QString("Save device configuration"));
        QCOMPARE(save->text(), QString("Save"));
        QCOMPARE(hidden->toolTip(), QString());
    }

    void aLanguageSwitchRelabelsTheForm()
    {
        apply_form_texts(form, FORM_MAIN);
        curr_texts[row_of("lbl_baud", TXT_CAPTION, FORM_MAIN)] = "Baudrate";
        curr_texts[row_of("main_form_caption", TXT_FORM_CAPTION, FORM_MAIN)] = "Hauptfenster";
        // Walking again after curr_texts changes overwrites the texts set by the first walk, which
        // is how a language switch relabels an open form.
        apply_form_texts(form, FORM_MAIN);
        QCOMPARE(find<QLabel>("lbl_baud")->text(), QString("Baudrate"));
        QCOMPARE(form->windowTitle(), QString("Hauptfenster"));
    }
};

// QTEST_MAIN supplies main with an application object, which the widgets need. The moc include is
// required because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestTextWalkers)
#include "test_text_walkers.moc"

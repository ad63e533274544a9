// The parameter pages on the main window: filling controls from the edit
// image, storing edits with the key filters, number formats and range
// checks, the paired rows of the analog output, the product lists and the
// product-select grid, the calibration rows, the default-product box, the
// products CRC and the access rules.

#include "box_answers.h"
#include "devices/device_panel.h"
#include "editor/param_controls.h"
#include "editor/param_editor.h"
#include "model/message_numbers.h"
#include "window/main_form.h"

#include "files/texts.h"
#include "model/common_data.h"
#include "model/param_tab.h"
#include "model/products_crc.h"
#include "model/register_map.h"
#include "model/regional_separators.h"
#include "support/find_control.h"
#include "support/shared_records.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include <algorithm>
#include <memory>

namespace {

// Device slot that every test edits; init marks its connection active, names it and fills its
// images before the form is built.
constexpr int SLOT = 2;

// A plausible configuration in the edit image of a slot.
void fill_config(t_dev_stat& d)
{
    // Writes a full configuration into the edit image, then copies it into the read image, so the
    // slot starts with no pending change and param_read lets the pages fill.
    uint16_t* p = d.edit_param;
    text_to_regs(QStringLiteral("TANK-7"), p + PAR_TAG);
    text_to_regs(QStringLiteral("SIM0001-1"), p + PAR_SERNUM);
    p[PAR_AOUT_MODE] = 0;
    p[PAR_CAL_4MA] = 1000;
    p[PAR_CAL_20MA] = 11000;
    p[PAR_CAL_2V] = 2000;
    p[PAR_CAL_10V] = 9000;
    // Two-decimal words: the current-mode value 360 shows as "3.60" and the voltage-mode value 100
    // as "1.00" in the same field, depending on the output mode.
    p[PAR_AOUT_ERR_CUR] = 360;
    p[PAR_AOUT_ERR_VOLT] = 100;
    // One-decimal word: 20 shows as "2.0".
    p[PAR_AL1_DELAY] = 20;
    p[PAR_BATCH_TS] = 5;
    // Each product record starts PROD_REC_LEN words after the previous one in edit_prod; every
    // record gets 3 points, 1 decimal, the name "Prod-N" and a float alarm minimum of 12.5.
    for (int prod = 0; prod < PROD_COUNT; ++prod) {
        uint16_t* r = d.edit_prod + PROD_REC_LEN * prod;
        r[PRD_CAL_PTS] = 3;
        r[PRD_DECP] = 1;
        text_to_regs(QStringLiteral("Prod-%1").arg(prod), r + PRD_NAME);
        float_to_regs(12.5f, r + PRD_AL1_MIN);
    }
    // With both images equal, any later difference comes only from the test's own edits, which is
    // what config_changed and the change question look at.
    std::copy_n(d.edit_param, PARAM_REGS, d.read_param);
    std::copy_n(d.edit_prod, PROD_REGS, d.read_prod);
    d.param_read = true;
}

// Picks an entry as the operator would; setCurrentIndex alone emits currentIndexChanged but not
// activated, so activated is emitted explicitly for the editor to store the choice.
void choose(QComboBox* box, int index)
{
    box->setCurrentIndex(index);
    emit box->activated(index);
}

} // namespace

// One main form per test: init builds it for SLOT, each slot runs against it, and cleanup destroys
// it.
class test_param_editor : public QObject {
    Q_OBJECT

    std::unique_ptr<TMainForm> form;

    template <typename T>
    T* child(const QString& name) const
    {
        // Looks a control up by object name anywhere under the form.
        return find_control<T>(form.get(), name);
    }
    QLineEdit* edit(const char* name) const { return child<QLineEdit>(QLatin1String(name)); }
    QComboBox* combo(const char* name) const { return child<QComboBox>(QLatin1String(name)); }
    param_editor* editor() const { return form->findChild<param_editor*>(); }
    // Status record of SLOT in the shared m_stat, holding the edit and read images the controls
    // are checked against.
    t_dev_stat& dev() const { return m_stat.dev_stat[SLOT]; }

    // Types text into an empty edit key by key and presses Enter.
    void type(QLineEdit* field, const QString& text)
    {
        // The old text is cleared first so the keys replace it; keyClicks goes through the field's
        // key filter, unlike paste below.
        field->clear();
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
    }

    // Replaces the field's text through the clipboard, as the operator's
    // paste does (the key filter does not see it).
    static void paste(QLineEdit* field, const QString& text)
    {
        // Selecting all before pasting replaces the whole text instead of inserting at the cursor;
        // nothing is committed until Enter or focus loss.
        QGuiApplication::clipboard()->setText(text);
        field->selectAll();
        field->paste();
    }

    // Uses isHidden rather than isVisible, so a control on a page that is not the current one
    // still counts as shown unless it was hidden itself.
    bool shown(const QString& name) const { return !child<QWidget>(name)->isHidden(); }

private slots:
    // Runs once before the first test; the expected messages below are taken from get_msg_text.
    void initTestCase() { reset_texts(); }

    void init()
    {
        // Data rows change the separator, so it is set back to '.' before every test and again in
        // cleanup.
        dec_sep = u'.';
        reset_shared_records();
        common_setup.dev_conn[SLOT].active = true;
        common_setup.dev_conn[SLOT].tag = QStringLiteral("Tank");
        fill_config(dev());
        // Order matters: the slot is filled before the form is built, captions and the decimals
        // list come before access mode, and the window must be exposed before select_device fills
        // the pages and before the focus tests can give a field focus.
        form = std::make_unique<TMainForm>();
        form->set_captions();
        editor()->fill_decimal_places_list();
        form->apply_access_mode();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        form->select_device(SLOT);
    }

    void cleanup()
    {
        form.reset();
        dec_sep = u'.';
    }

    // Every control param_tab names is bound to the very control of that name
    // on the pages, of a kind that can carry its row, and every bound control
    // has a row.
    void every_param_tab_control_is_bound()
    {
        // First direction: each param_tab row names a bound control that is exactly the widget of
        // that name; product-index rows must be combo boxes, other rows any of five control kinds.
        const param_controls& bound = editor()->controls();
        for (const t_param_row& row : param_tab) {
            const QString name(row.ctrl_name);
            QWidget* control = bound.named(name);
            QVERIFY2(control, qPrintable(name));
            QCOMPARE(control, child<QWidget>(name));
            const bool fits = row.val_type == PVT_PROD_IDX
                                  ? qobject_cast<QComboBox*>(control) != nullptr
                                  : qobject_cast<QLineEdit*>(control) || qobject_cast<QComboBox*>(control) ||
                                        qobject_cast<QCheckBox*>(control) || qobject_cast<QScrollBar*>(control) ||
                                        qobject_cast<QPushButton*>(control);
            QVERIFY2(fits, qPrintable(name));
        }
        // Reverse direction: no bound control lacks a row, and name_of maps each widget back to
        // its own name.
        for (const t_bound_control& c : bound.all()) {
            const bool has_row = std::any_of(std::begin(param_tab), std::end(param_tab),
                                             [&](const t_param_row& row) { return row.ctrl_name == c.name; });
            QVERIFY2(has_row, c.name.data());
            QCOMPARE(bound.name_of(c.widget), QString(c.name));
        }
    }

    // Pressing another device's panel while a field is being typed in
    // commits the field first: the changed configuration is offered for
    // writing before the selection moves.
    void a_panel_press_commits_the_field_being_typed()
    {
        // A second slot is set up like SLOT and the device list is refreshed so it gets its own
        // panel.
        constexpr int OTHER = 5;
        common_setup.dev_conn[OTHER].active = true;
        common_setup.dev_conn[OTHER].tag = QStringLiteral("Silo");
        fill_config(m_stat.dev_stat[OTHER]);
        form->refresh_device_list();
        device_panel* other = nullptr;
        for (device_panel* panel : form->findChildren<device_panel*>()) {
            if (panel->slot() == OTHER)
                other = panel;
        }
        QVERIFY(other && other->isVisible());

        QLineEdit* field = edit("txt_batch_te");
        // Page tag 3 holds the batch fields; the field needs focus so the panel press takes the
        // focus away from a field being typed in.
        form->show_page_by_tag(3);
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        // Pasted text is left uncommitted: no Enter is pressed.
        paste(field, QStringLiteral("17"));

        // The change question is answered No; the selection still moves, and the stored 17 shows
        // the field was committed before the question was asked.
        box_answers boxes({Tdlg_box::ANSWER_NO});
        QTest::mouseClick(other, Qt::LeftButton, {}, other->rect().center());
        QCOMPARE(int(dev().edit_param[PAR_BATCH_TE]), 17);
        QCOMPARE(boxes.shown.size(), 1);
        QCOMPARE(boxes.shown[0].form_mode, int(Tdlg_box::MODE_QUESTION));
        QCOMPARE(boxes.shown[0].message, get_msg_text(MSG_CONFIG_CHANGED));
        QCOMPARE(m_stat.dev_selected, OTHER);
    }

    void pages_show_the_edit_image()
    {
        // Text registers are shown padded to their 12 characters.
        QCOMPARE(edit("txt_dev_tag")->text(), QStringLiteral("TANK-7      "));
        QCOMPARE(edit("txt_al1_del")->text(), QStringLiteral("2.0"));
        QCOMPARE(edit("txt_batch_ts")->text(), QStringLiteral("5"));
        QCOMPARE(edit("txt_al1_min")->text(), QStringLiteral("12.5"));   // float with the product's 1 decimal
        QCOMPARE(combo("cmb_curr_prod")->count(), PROD_COUNT);
        QCOMPARE(combo("cmb_curr_prod")->itemText(3), QStringLiteral("Prod-3      "));
        // Entries read "Product N [name]" with N one more than the index; product 0 carries the
        // "(default)" mark.
        QCOMPARE(combo("cmb_prod_select")->itemText(0), QStringLiteral("Product 1 [Prod-0      ] (default)"));
        QCOMPARE(child<QGroupBox>(QStringLiteral("x_grp_product"))->title().trimmed(), QStringLiteral("Product 1"));
        QCOMPARE(child<QLabel>(QStringLiteral("x_lbl_prod_crc"))->text(), products_crc_text(dev().edit_prod));
        QCOMPARE(child<QLabel>(QStringLiteral("x_lbl_rng_beg_u"))->text(), QStringLiteral("%M"));
    }

    void numbers_are_stored_with_the_locale_separator_data()
    {
        // Columns: separator in use, field, keys typed, text left in the field, index of the
        // edit_param word, and the word stored.
        QTest::addColumn<QString>("sep");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("word");
        QTest::addColumn<int>("stored");
        // One decimal is stored as tenths: "12,5" on a comma locale gives 125.
        QTest::newRow("comma locale 12,5") << "," << "txt_al1_del" << "12,5" << "12,5" << PAR_AL1_DELAY << 125;
        // On a '.' locale the comma key is dropped, so "1,5" becomes 15 and shows as "15.0" (150).
        QTest::newRow("comma key refused") << "." << "txt_al1_del" << "1,5" << "15.0" << PAR_AL1_DELAY << 150;
        // The second '.' is refused and the final 5 would be a second decimal, which the filter
        // also refuses, leaving "1.5" (15).
        QTest::newRow("one separator only") << "." << "txt_al1_del" << "1.5.5" << "1.5" << PAR_AL1_DELAY << 15;
        QTest::newRow("second digit dropped") << "." << "txt_al1_del" << "2.99" << "2.9" << PAR_AL1_DELAY << 29;
        QTest::newRow("letters refused") << "." << "txt_batch_ts" << "7x" << "7" << PAR_BATCH_TS << 7;
        // Two decimals: -0.01 is -1 hundredths, stored as the 16-bit word 65535 and shown unsigned
        // as "655.35", with no message.
        QTest::newRow("both limits 0") << "." << "txt_aout_err" << "-0.01" << "655.35" << PAR_AOUT_ERR_CUR
                                       << 65535;
    }

    void numbers_are_stored_with_the_locale_separator()
    {
        QFETCH(QString, sep);
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(int, word);
        QFETCH(int, stored);
        // Only the first character of the row's separator is used.
        dec_sep = sep.front();
        box_answers boxes;
        type(edit(qPrintable(field)), typed);
        QCOMPARE(int(dev().edit_param[word]), stored);
        QCOMPARE(edit(qPrintable(field))->text(), shown);
        // None of these rows may raise a message box.
        QVERIFY(boxes.shown.isEmpty());
    }

    // Right after the store the field keeps the unsigned text; only a refresh formats the same
    // word 65535 as the signed "-0.01".
    void a_stored_negative_word_shows_signed_after_a_refresh()
    {
        box_answers boxes;
        type(edit("txt_aout_err"), QStringLiteral("-0.01"));
        QCOMPARE(edit("txt_aout_err")->text(), QStringLiteral("655.35"));
        form->refresh_all_pages();
        QCOMPARE(edit("txt_aout_err")->text(), QStringLiteral("-0.01"));
    }

    void bad_numbers_are_refused_with_their_message_data()
    {
        // Columns: field, pasted text, the expected error message, and the text the field shows
        // again afterwards.
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        // The range part follows the field's format: "0 .. 100" for a whole word, "0.0 .. 100.0"
        // for one decimal or a float with one decimal, "0 .. 1048574" for a raw value.
        QTest::newRow("word above range") << "txt_batch_ts" << "101" << get_msg_text(MSG_OUT_OF_RANGE) + "0 .. 100"
                                          << "5";
        QTest::newRow("one decimal above range")
            << "txt_al1_del" << "100.1" << get_msg_text(MSG_OUT_OF_RANGE) + "0.0 .. 100.0" << "2.0";
        QTest::newRow("float above 100") << "txt_al1_min" << "100.5"
                                         << get_msg_text(MSG_OUT_OF_RANGE) + "0.0 .. 100.0" << "12.5";
        QTest::newRow("float below 0") << "txt_al1_min" << "-1" << get_msg_text(MSG_OUT_OF_RANGE) + "0.0 .. 100.0"
                                       << "12.5";
        QTest::newRow("raw above 1048574") << "txt_raw_1" << "1048575"
                                           << get_msg_text(MSG_OUT_OF_RANGE) + "0 .. 1048574" << "0";
        QTest::newRow("not a number") << "txt_batch_ts" << "--" << get_msg_text(MSG_INVALID_ENTRY) << "5";
        QTest::newRow("float not a number") << "txt_rng_end" << "1-2" << get_msg_text(MSG_INVALID_ENTRY) << "0.0";
    }

    void bad_numbers_are_refused_with_their_message()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, message);
        QFETCH(QString, shown);
        // Copies of both images, compared afterwards to prove a refused entry stores nothing
        // anywhere.
        const std::vector<uint16_t> param_before(dev().edit_param, dev().edit_param + PARAM_REGS);
        const std::vector<uint16_t> prod_before(dev().edit_prod, dev().edit_prod + PROD_REGS);
        box_answers boxes;
        QLineEdit* field_edit = edit(qPrintable(field));
        // Pasting bypasses the key filter, so text the filter would refuse reaches the range and
        // number checks on Enter.
        paste(field_edit, text);   // a paste passes the key filter
        QTest::keyClick(field_edit, Qt::Key_Return);
        QCOMPARE(boxes.shown.size(), 1);
        QCOMPARE(boxes.shown[0].form_mode, int(Tdlg_box::MODE_ERROR));
        QCOMPARE(boxes.shown[0].message, message);
        // After the error the field shows the stored value again, not the refused text.
        QCOMPARE(field_edit->text(), shown);
        QVERIFY(std::equal(param_before.begin(), param_before.end(), dev().edit_param));
        QVERIFY(std::equal(prod_before.begin(), prod_before.end(), dev().edit_prod));
    }

    void raw_values_take_32_bits()
    {
        box_answers boxes;
        // 1048574 does not fit in 16 bits, so it takes two registers starting at prd_cal_raw(1);
        // field "txt_raw_2" is point index 1, since the fields count from 1.
        type(edit("txt_raw_2"), QStringLiteral("1048574"));
        QCOMPARE(regs_to_u32(dev().edit_prod + prd_cal_raw(1)), 1048574u);
        QCOMPARE(edit("txt_raw_2")->text(), QStringLiteral("1048574"));
        type(edit("txt_cal_2"), QStringLiteral("33.37"));
        QCOMPARE(regs_to_float(dev().edit_prod + prd_cal_val(1)), 33.37f);
        // The float keeps the typed 33.37, while the field shows it rounded to the product's one
        // decimal.
        QCOMPARE(edit("txt_cal_2")->text(), QStringLiteral("33.4"));
        QVERIFY(boxes.shown.isEmpty());
    }

    void texts_refuse_the_bar_and_are_cut_to_their_length()
    {
        box_answers boxes;
        // The bar key is refused by the filter, so "A|B" is stored as "AB" padded to 12 without a
        // message.
        type(edit("txt_dev_tag"), QStringLiteral("A|B"));
        QCOMPARE(regs_to_text(dev().edit_param + PAR_TAG), QStringLiteral("AB          "));
        QVERIFY(boxes.shown.isEmpty());

        // Leading and trailing spaces and the tab are trimmed before padding to 12.
        type(edit("txt_dev_tag"), QStringLiteral("  TAG-8CHR \t"));
        QCOMPARE(regs_to_text(dev().edit_param + PAR_TAG), QStringLiteral("TAG-8CHR    "));
        QVERIFY(boxes.shown.isEmpty());

        // Thirteen characters exceed the 12-character limit: one message naming 12, and only the
        // first 12 characters are stored and shown.
        type(edit("txt_dev_tag"), QStringLiteral("ABCDEFGHIJKLM"));
        QCOMPARE(boxes.shown.size(), 1);
        QCOMPARE(boxes.shown[0].message,
                 get_msg_text(MSG_TEXT_TOO_LONG) + QStringLiteral("12") + get_msg_text(MSG_TEXT_TRUNCATED));
        QCOMPARE(boxes.shown[0].message,
                 QStringLiteral("Entered data is to long. Maximum length: 12 characters. Entry truncated."));
        QCOMPARE(regs_to_text(dev().edit_param + PAR_TAG), QStringLiteral("ABCDEFGHIJKL"));
        QCOMPARE(edit("txt_dev_tag")->text(), QStringLiteral("ABCDEFGHIJKL"));
    }

    void escape_shows_the_stored_value_again()
    {
        QLineEdit* field = edit("txt_batch_ts");
        field->clear();
        QTest::keyClicks(field, QStringLiteral("42"));
        // Escape throws the typed "42" away and shows the stored 5 again without storing anything.
        QTest::keyClick(field, Qt::Key_Escape);
        QCOMPARE(field->text(), QStringLiteral("5"));
        QCOMPARE(int(dev().edit_param[PAR_BATCH_TS]), 5);
    }

    void leaving_a_field_stores_it()
    {
        QLineEdit* field = edit("txt_batch_te");
        form->show_page_by_tag(3);
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        paste(field, QStringLiteral("17"));
        // Moving focus to another field commits the pasted text; QTRY waits for the focus change
        // to be processed.
        edit("txt_batch_tv")->setFocus();
        QTRY_COMPARE(int(dev().edit_param[PAR_BATCH_TE]), 17);
    }

    // Passing through a field with Tab stores nothing: the shown text is
    // rounded to the field's decimals and must not replace the value read
    // from the device, nor complain about a device value outside the range.
    void tabbing_past_a_field_keeps_the_read_value()
    {
        // Values finer than one decimal and a word outside 0 .. 100 are put into both images, so
        // the fields show rounded or unchecked text: 12.25 shows as "12.3".
        float_to_regs(12.25f, dev().edit_prod + PRD_AL1_MIN);
        float_to_regs(12.25f, dev().read_prod + PRD_AL1_MIN);
        float_to_regs(33.37f, dev().edit_prod + prd_cal_val(1));
        float_to_regs(33.37f, dev().read_prod + prd_cal_val(1));
        dev().edit_param[PAR_BATCH_TS] = 250;   // outside 0 .. 100, as a device may hold it
        dev().read_param[PAR_BATCH_TS] = 250;
        form->refresh_all_pages();
        QCOMPARE(edit("txt_al1_min")->text(), QStringLiteral("12.3"));
        QCOMPARE(edit("txt_cal_2")->text(), QStringLiteral("33.4"));
        box_answers boxes;
        // Each field paired with the page tag that holds it, so the page is shown before the field
        // can take focus.
        const std::pair<const char*, int> fields[] = {{"txt_al1_min", 5}, {"txt_cal_2", 5}, {"txt_batch_ts", 3}};
        for (const auto& [name, page] : fields) {
            QLineEdit* field = edit(name);
            form->show_page_by_tag(page);
            // Focus arrives as if by Tab, and Tab then leaves without any edit.
            field->setFocus(Qt::TabFocusReason);
            QTRY_VERIFY2(field->hasFocus(), name);
            QTest::keyClick(field, Qt::Key_Tab);
            QTRY_VERIFY2(!field->hasFocus(), name);
        }
        // The full-precision floats and the out-of-range word survive, and no range message
        // appears.
        QCOMPARE(regs_to_float(dev().edit_prod + PRD_AL1_MIN), 12.25f);
        QCOMPARE(regs_to_float(dev().edit_prod + prd_cal_val(1)), 33.37f);
        QCOMPARE(int(dev().edit_param[PAR_BATCH_TS]), 250);
        QVERIFY(std::equal(dev().edit_prod, dev().edit_prod + PROD_REGS - 1, dev().read_prod));
        QVERIFY(boxes.shown.isEmpty());
    }

    // A pasted number is read like a typed one: on a "." locale "0,050" is no
    // number (not 50 with a thousands separator).
    void pasted_group_separators_are_refused()
    {
        box_answers boxes;
        QLineEdit* field = edit("txt_al1_min");
        // With '.' as the separator, "0,050" is refused as an invalid entry rather than read with
        // a thousands separator; value and text stay 12.5.
        paste(field, QStringLiteral("0,050"));
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(boxes.shown.size(), 1);
        QCOMPARE(boxes.shown[0].message, get_msg_text(MSG_INVALID_ENTRY));
        QCOMPARE(regs_to_float(dev().edit_prod + PRD_AL1_MIN), 12.5f);
        QCOMPARE(field->text(), QStringLiteral("12.5"));
    }

    // Pasted text obeys the rules of typed text: a number field refuses what
    // its key filter would (an exponent, a "+"), a text field drops the bar.
    void pasted_text_obeys_the_key_filters()
    {
        // Each row gives the pasted text, the float expected afterwards and the number of message
        // boxes expected.
        const struct {
            const char* text;
            float stored;
            int boxes;
        } numbers[] = {{"1e1", 12.5f, 1}, {"+7", 12.5f, 1}, {"2.5E1", 12.5f, 1}, {"-", 12.5f, 1}, {"7.5", 7.5f, 0}};
        for (const auto& n : numbers) {
            // Each row gets fresh box_answers and starts from 12.5 shown by a refresh, so one
            // row's result cannot carry into the next.
            box_answers boxes;
            float_to_regs(12.5f, dev().edit_prod + PRD_AL1_MIN);
            form->refresh_all_pages();
            QLineEdit* field = edit("txt_al1_min");
            paste(field, QString::fromLatin1(n.text));
            QTest::keyClick(field, Qt::Key_Return);
            // Waits until the expected number of boxes has been shown.
            QTRY_COMPARE(boxes.shown.size(), n.boxes);
            QCOMPARE(regs_to_float(dev().edit_prod + PRD_AL1_MIN), n.stored);
        }

        box_answers boxes;
        QLineEdit* name = edit("txt_prod_name");
        // In a text field the bars are dropped silently, leaving "XYZ" in the record, in the field
        // and in product 0's entry of the select list.
        paste(name, QStringLiteral("X|Y|Z"));
        QTest::keyClick(name, Qt::Key_Return);
        QVERIFY(boxes.shown.isEmpty());
        const QString stored = regs_to_text(dev().edit_prod + PRD_NAME);
        QVERIFY2(!stored.contains(u'|'), qPrintable(stored));
        QCOMPARE(stored.trimmed(), QStringLiteral("XYZ"));
        QCOMPARE(name->text().trimmed(), QStringLiteral("XYZ"));
        auto* list = combo("cmb_prod_select");
        for (int i = 0; i < list->count(); ++i)
            QVERIFY2(!list->itemText(i).contains(u'|'), qPrintable(list->itemText(i)));
        QVERIFY(list->itemText(0).contains(QStringLiteral("XYZ")));
    }

    void output_mode_moves_the_paired_controls()
    {
        auto* low = child<QScrollBar>(QStringLiteral("scr_cal_4ma"));
        auto* high = child<QScrollBar>(QStringLiteral("scr_cal_20ma"));
        // Current mode (0): the paired scroll bars hold the 4mA and 20mA words and the error field
        // the current-mode word.
        QCOMPARE(low->value(), 1000);
        QCOMPARE(high->value(), 11000);
        QCOMPARE(edit("txt_aout_err")->text(), QStringLiteral("3.60"));
        QCOMPARE(child<QLabel>(QStringLiteral("lbl_cal_4ma"))->text(), QStringLiteral("Calibration 4mA"));

        // Voltage mode (1) reuses the same controls: the bars move to the 2V and 10V words, the
        // error field shows 100 as "1.00", and labels and unit switch to volts.
        choose(combo("cmb_aout_mode"), 1);

        QCOMPARE(int(dev().edit_param[PAR_AOUT_MODE]), 1);
        QCOMPARE(low->value(), 2000);
        QCOMPARE(high->value(), 9000);
        QCOMPARE(edit("txt_aout_err")->text(), QStringLiteral("1.00"));
        QCOMPARE(child<QLabel>(QStringLiteral("lbl_cal_4ma"))->text(), QStringLiteral("Calibration 2V"));
        QCOMPARE(child<QLabel>(QStringLiteral("lbl_cal_20ma"))->text(), QStringLiteral("Calibration 10V"));
        QCOMPARE(child<QLabel>(QStringLiteral("lbl_aout_err_u"))->text(), QStringLiteral("V"));

        // Now the alarm value edit writes the voltage-mode word.
        type(edit("txt_aout_err"), QStringLiteral("2.5"));
        // 2.5 with two decimals is stored as 250 in the voltage-mode word, while the current-mode
        // word keeps its 360.
        QCOMPARE(int(dev().edit_param[PAR_AOUT_ERR_VOLT]), 250);
        QCOMPARE(int(dev().edit_param[PAR_AOUT_ERR_CUR]), 360);
    }

    void combo_index_is_clamped_and_the_register_kept_until_changed()
    {
        // Address 12 lies past the list; the box shows its clamped entry "9", but the word stays
        // 12 until the operator chooses.
        dev().edit_param[PAR_MOD_ADDR] = 12;
        form->refresh_all_pages();
        QCOMPARE(combo("cmb_mod_addr")->currentText(), QStringLiteral("9"));
        QCOMPARE(int(dev().edit_param[PAR_MOD_ADDR]), 12);
        // Index 2 stores 3, so the stored address is the index plus one.
        choose(combo("cmb_mod_addr"), 2);
        QCOMPARE(int(dev().edit_param[PAR_MOD_ADDR]), 3);
    }

    void product_select_inputs_show_their_rows()
    {
        auto* grid = child<QGroupBox>(QStringLiteral("grp_prod_switch"));
        // The grid stays hidden while no digital input has function 3.
        QVERIFY(grid->isHidden());

        choose(combo("cmb_din1_fun"), 3);
        choose(combo("cmb_din3_fun"), 3);

        // PAR_DIN_FUN holds the first input's function.
        QCOMPARE(int(dev().edit_param[PAR_DIN_FUN]), 3);
        QVERIFY(!grid->isHidden());
        // The grid's input labels are packed in order of the inputs with function 3: the second
        // label names Din-3, and the third is hidden.
        QCOMPARE(child<QLabel>(QStringLiteral("x_lbl_sw_din1"))->text(), QStringLiteral("Din-1"));
        QCOMPARE(child<QLabel>(QStringLiteral("x_lbl_sw_din2"))->text(), QStringLiteral("Din-3"));
        QVERIFY(shown(QStringLiteral("x_lbl_sw_din2")));
        QVERIFY(!shown(QStringLiteral("x_lbl_sw_din3")));
        QVERIFY(shown(QStringLiteral("x_lbl_def_prod")));
        // With 2 inputs there are 4 combinations: switch columns 1 and 2 are shown for rows 0 to
        // 3, and select boxes for rows 1 to 3; row 0 has no select box.
        for (int m = 0; m < 16; ++m) {
            for (int k = 1; k <= 4; ++k)
                QCOMPARE(shown(QStringLiteral("x_lbl_sw%1_%2").arg(k).arg(m)), k <= 2 && m < 4);
            if (m > 0)
                QCOMPARE(shown(QStringLiteral("cmb_prod%1_sel").arg(m)), m < 4);
        }
        // Row 1 has the first input ON and the second OFF.
        QCOMPARE(child<QLabel>(QStringLiteral("x_lbl_sw1_1"))->text(), QStringLiteral("ON"));
        QCOMPARE(child<QLabel>(QStringLiteral("x_lbl_sw2_1"))->text(), QStringLiteral("OFF"));

        // Select box N stores at PAR_PROD_SEL + N - 1, and the stored value is the chosen index:
        // box 3, index 7 gives word PAR_PROD_SEL + 2 = 7.
        choose(combo("cmb_prod3_sel"), 7);
        QCOMPARE(int(dev().edit_param[PAR_PROD_SEL + 2]), 7);

        // Once no input keeps function 3, the grid hides again.
        choose(combo("cmb_din1_fun"), 0);
        choose(combo("cmb_din3_fun"), 1);
        QVERIFY(grid->isHidden());
    }

    void calibration_rows_follow_the_point_count_data()
    {
        // Expected rows are the point count kept within 2 .. 5: counts 0 and 1 show 2 rows, 6
        // shows 5.
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("rows");
        QTest::newRow("0") << 0 << 2;
        QTest::newRow("1") << 1 << 2;
        QTest::newRow("3") << 3 << 3;
        QTest::newRow("5") << 5 << 5;
        QTest::newRow("6") << 6 << 5;
    }

    void calibration_rows_follow_the_point_count()
    {
        QFETCH(int, count);
        QFETCH(int, rows);
        // Changes product 0, the product being edited, and then refreshes only the product page.
        dev().edit_prod[PRD_CAL_PTS] = uint16_t(count);
        form->refresh_product_page();
        for (int p = 1; p <= 5; ++p) {
            for (const char* pattern : {"lbl_cal_%1", "txt_cal_%1", "x_lbl_cal_%1_u", "lbl_raw_%1", "txt_raw_%1",
                                        "cmd_calin_%1"})
                QCOMPARE(shown(QString(QLatin1String(pattern)).arg(p)), p <= rows);
        }
        // The diagnosis button and the point count box are shown whatever the count.
        QVERIFY(shown(QStringLiteral("cmd_cal_diag")));
        QVERIFY(shown(QStringLiteral("x_cmb_cal_pts")));
    }

    void point_count_box_stores_and_shows_rows()
    {
        // Index 3 stores 5 points, so the stored count is the index plus 2, the smallest count
        // being 2.
        choose(combo("x_cmb_cal_pts"), 3);
        QCOMPARE(int(dev().edit_prod[PRD_CAL_PTS]), 5);
        QVERIFY(shown(QStringLiteral("txt_raw_5")));
    }

    void default_product_box_makes_the_edited_product_the_default()
    {
        auto* select = combo("cmb_prod_select");
        auto* box = child<QCheckBox>(QStringLiteral("chk_default_prod"));
        // Product 0 is the default at the start, so the box begins checked.
        QVERIFY(box->isChecked());

        // Selecting product 5 makes it the edited product; the box unchecks because 5 is not the
        // default, and the group title shows it as Product 6.
        choose(select, 5);
        QCOMPARE(dev().ed_prod_id, 5);
        QVERIFY(!box->isChecked());
        QCOMPARE(edit("txt_prod_name")->text(), QStringLiteral("Prod-5      "));
        QCOMPARE(child<QGroupBox>(QStringLiteral("x_grp_product"))->title(), QStringLiteral(" Product 6 "));

        // Checking stores 5 as the default, moves the current-product box to 5 and moves the
        // "(default)" mark from entry 0 to entry 5.
        box->click();
        QVERIFY(box->isChecked());
        QCOMPARE(int(dev().edit_param[PAR_DEF_PROD]), 5);
        QCOMPARE(combo("cmb_curr_prod")->currentIndex(), 5);
        QVERIFY(select->itemText(5).endsWith(QStringLiteral(" (default)")));
        QVERIFY(!select->itemText(0).endsWith(QStringLiteral(" (default)")));

        // It cannot be unchecked by clicking.
        box->click();
        QVERIFY(box->isChecked());
        QCOMPARE(int(dev().edit_param[PAR_DEF_PROD]), 5);
    }

    // The new name reaches both product lists padded to 12 characters.
    void product_name_updates_the_lists()
    {
        type(edit("txt_prod_name"), QStringLiteral("Wheat"));
        QCOMPARE(combo("cmb_curr_prod")->itemText(0), QStringLiteral("Wheat       "));
        QCOMPARE(combo("cmb_prod_select")->itemText(0), QStringLiteral("Product 1 [Wheat       ] (default)"));
    }

    // Renames each product in turn: the CRC text changes only for indexes 0 to 11, and after every
    // edit it matches products_crc_text of the edit image.
    void products_crc_changes_for_products_0_to_11_only()
    {
        auto* crc = child<QLabel>(QStringLiteral("x_lbl_prod_crc"));
        for (int p = 0; p < PROD_COUNT; ++p) {
            choose(combo("cmb_prod_select"), p);
            const QString before = crc->text();
            type(edit("txt_prod_name"), QStringLiteral("N%1").arg(p));
            QCOMPARE(crc->text() != before, p < 12);
            QCOMPARE(crc->text(), products_crc_text(dev().edit_prod));
        }
    }

    void decimals_box_reformats_the_floats()
    {
        // Index 2 stores 2 decimals, and the product's floats are shown again with two places.
        choose(combo("x_cmb_decp"), 2);
        QCOMPARE(int(dev().edit_prod[PRD_DECP]), 2);
        QCOMPARE(edit("txt_al1_min")->text(), QStringLiteral("12.50"));
    }

    void unit_box_relabels_the_units()
    {
        // Choosing unit index 2 stores 2 and gives the same unit text to every unit label of the
        // product, including the calibration rows.
        choose(combo("cmb_unit"), 2);
        QCOMPARE(int(dev().edit_prod[PRD_UNIT]), 2);
        for (const char* name : {"x_lbl_rng_end_u", "x_lbl_al2_u3", "x_lbl_al_aout_u1", "x_lbl_cal_5_u"})
            QCOMPARE(child<QLabel>(QLatin1String(name))->text(), QStringLiteral("%H2O"));
    }

    void check_boxes_set_their_bit()
    {
        // The bits add up: t_max is 0x8 and min is 0x1; clicking t_max again clears only its own
        // bit, leaving 0x1.
        auto* box = child<QCheckBox>(QStringLiteral("chk_al2_t_max"));
        box->click();
        QCOMPARE(int(dev().edit_param[PAR_AL2_ACT]), 0x8);
        child<QCheckBox>(QStringLiteral("chk_al2_min"))->click();
        box->click();
        QCOMPARE(int(dev().edit_param[PAR_AL2_ACT]), 0x1);
    }

    void user_and_expert_mode_enable_controls_at_once()
    {
        // User mode (false) disables expert fields but keeps the tag editable; the serial number
        // stays disabled in both modes.
        form->set_access_mode(false);
        QVERIFY(!edit("txt_batch_ts")->isEnabled());
        QVERIFY(!combo("cmb_aout_mode")->isEnabled());
        QVERIFY(edit("txt_dev_tag")->isEnabled());
        QVERIFY(!edit("txt_dev_sernum")->isEnabled());   // service mode only
        // Switching to expert mode enables its controls at once, without selecting the device
        // again.
        form->set_access_mode(true);
        QVERIFY(edit("txt_batch_ts")->isEnabled());
        QVERIFY(combo("cmb_aout_mode")->isEnabled());
        // Output calibration needs service mode too; capture needs a device.
        QVERIFY(!child<QScrollBar>(QStringLiteral("scr_cal_4ma"))->isEnabled());
        QVERIFY(!child<QPushButton>(QStringLiteral("cmd_calout_4"))->isEnabled());
        QVERIFY(child<QPushButton>(QStringLiteral("cmd_calin_1"))->isEnabled());
        QVERIFY(child<QPushButton>(QStringLiteral("cmd_cal_diag"))->isEnabled());
    }

    void without_a_configuration_everything_is_empty_and_disabled()
    {
        // Slot -1 with no valid off-line set leaves no configuration: the fields are empty, the
        // combo boxes have no entry and the controls are disabled.
        form->select_device(-1);
        QVERIFY(edit("txt_dev_tag")->text().isEmpty());
        QVERIFY(!edit("txt_dev_tag")->isEnabled());
        QCOMPARE(combo("cmb_baud")->currentIndex(), -1);
        QVERIFY(!combo("cmb_baud")->isEnabled());
        QCOMPARE(combo("cmb_curr_prod")->count(), 0);
        QVERIFY(!child<QCheckBox>(QStringLiteral("chk_rs_term"))->isEnabled());
        QVERIFY(!child<QCheckBox>(QStringLiteral("chk_default_prod"))->isEnabled());
        QVERIFY(!child<QPushButton>(QStringLiteral("cmd_cal_diag"))->isEnabled());
        QVERIFY(child<QGroupBox>(QStringLiteral("grp_prod_switch"))->isHidden());
        // Selecting the product of no configuration changes nothing.
        choose(combo("cmb_prod_select"), 4);
        QCOMPARE(m_stat.ed_prod_id, 0);
    }
};

// Creates the application and runs every private slot with init and cleanup around each; the moc
// include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(test_param_editor)
#include "test_param_editor.moc"

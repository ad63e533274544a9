// The export setup dialog: texts of its form with the boxes' items left as
// they are, stored texts shown and stored unchanged, OK against Cancel and
// the keys, and the dialog not blocking the main window.

#include "charts/exp_setup.h"

#include "files/texts.h"
#include "model/common_data.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

// Each slot builds its own Texp_setup, and init runs before every slot, so a value stored by one
// slot's OK never reaches the next.
class test_exp_setup : public QObject {
    Q_OBJECT

    QStringList items(QComboBox* box)
    {
        // The item texts are collected in index order, so comparing lists checks both the items
        // and their order; a box with no items gives an empty list.
        QStringList list;
        for (int i = 0; i < box->count(); ++i)
            list << box->itemText(i);
        return list;
    }

private slots:
    void init()
    {
        reset_texts();
        // Both stored separators are emptied so every dialog opens from empty stored texts, which
        // the decimal box then shows as "(default)".
        common_setup.decp_separator.clear();
        common_setup.field_separator.clear();
    }

    void captions_come_from_the_table_and_the_items_stay()
    {
        Texp_setup dlg;
        dlg.open_dialog();
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Export setup"));
        QCOMPARE(dlg.findChild<QLabel*>("lbl_dec_point")->text(), QStringLiteral("Decimal point"));
        QCOMPARE(dlg.findChild<QLabel*>("lbl_field_sep")->text(), QStringLiteral("Field separator"));
        QCOMPARE(dlg.cmd_ok()->text(), QStringLiteral("OK"));
        // The cancel button reads "Abort", so its caption comes from the text table and not from
        // the button's own name.
        QCOMPARE(dlg.cmd_cancel()->text(), QStringLiteral("Abort"));
        // Index 2 of the decimal box is ",", which ok_stores_the_box_texts_unchanged selects by
        // index.
        QCOMPARE(items(dlg.x_cmb_decp()), (QStringList{"(default)", ".", ","}));
        QCOMPARE(items(dlg.x_cmb_fsep()), (QStringList{"(default)", "(TAB)", "(space)", ",", ";"}));

        // A language whose table would give the boxes items does not reach them.
        dlg.set_captions();
        // Calling set_captions again neither adds items nor replaces them, and both boxes stay
        // editable so a text outside the list can still be typed.
        QCOMPARE(dlg.x_cmb_fsep()->count(), 5);
        QVERIFY(dlg.x_cmb_decp()->isEditable());
        QVERIFY(dlg.x_cmb_fsep()->isEditable());
    }

    void stored_texts_are_shown_and_an_empty_one_as_default()
    {
        Texp_setup dlg;
        // The separator is stored before open_dialog because the boxes are filled when the dialog
        // opens; " | " is not an item, yet it appears as the edit text.
        common_setup.field_separator = QStringLiteral(" | ");
        dlg.open_dialog();
        QCOMPARE(dlg.x_cmb_decp()->currentText(), QStringLiteral("(default)"));
        QCOMPARE(dlg.x_cmb_fsep()->currentText(), QStringLiteral(" | "));
    }

    void ok_stores_the_box_texts_unchanged()
    {
        Texp_setup dlg;
        dlg.open_dialog();
        dlg.x_cmb_decp()->setCurrentIndex(2);
        // Selecting all first makes the typed text replace the edit text instead of being added to
        // it.
        dlg.x_cmb_fsep()->lineEdit()->selectAll();
        QTest::keyClicks(dlg.x_cmb_fsep()->lineEdit(), QStringLiteral(" | "));
        QTest::mouseClick(dlg.cmd_ok(), Qt::LeftButton);
        QCOMPARE(common_setup.decp_separator, QStringLiteral(","));
        // The spaces around the bar are kept: nothing is trimmed.
        QCOMPARE(common_setup.field_separator, QStringLiteral(" | "));
        QVERIFY(!dlg.isVisible());
        // A typed text is not added to the items.
        QCOMPARE(dlg.x_cmb_fsep()->count(), 5);
    }

    void enter_in_a_box_answers_ok()
    {
        Texp_setup dlg;
        dlg.open_dialog();
        // The dialog must be active before the key is sent, or Return would not reach its line
        // edit.
        QVERIFY(QTest::qWaitForWindowActive(&dlg));
        dlg.x_cmb_fsep()->setFocus();
        dlg.x_cmb_fsep()->setCurrentIndex(1);
        QTest::keyClick(dlg.x_cmb_fsep()->lineEdit(), Qt::Key_Return);
        // The item text "(TAB)" itself is stored, not a tab character.
        QCOMPARE(common_setup.field_separator, QStringLiteral("(TAB)"));
        QVERIFY(!dlg.isVisible());
    }

    void cancel_escape_and_close_store_nothing()
    {
        // The stored value is set before the dialog is opened, and each of the three ways out is
        // tried on the same dialog.
        common_setup.decp_separator = QStringLiteral(".");
        Texp_setup dlg;

        dlg.open_dialog();
        dlg.x_cmb_decp()->setEditText(QStringLiteral(","));
        QTest::mouseClick(dlg.cmd_cancel(), Qt::LeftButton);
        QVERIFY(!dlg.isVisible());

        dlg.open_dialog();
        QCOMPARE(dlg.x_cmb_decp()->currentText(), QStringLiteral("."));   // filled anew
        dlg.x_cmb_decp()->setEditText(QStringLiteral(","));
        QTest::keyClick(dlg.x_cmb_decp()->lineEdit(), Qt::Key_Escape);
        QVERIFY(!dlg.isVisible());

        dlg.open_dialog();
        dlg.x_cmb_decp()->setEditText(QStringLiteral(","));
        // A plain close, with no button or key, must store nothing either.
        dlg.close();
        QCOMPARE(common_setup.decp_separator, QStringLiteral("."));
    }

    void the_dialog_does_not_block_its_parent()
    {
        QWidget main_window;
        main_window.resize(800, 600);
        main_window.show();
        Texp_setup dlg(&main_window);
        dlg.open_dialog();
        QVERIFY(!dlg.isModal());
        // No modal widget is active and the parent stays enabled, so the main window can still be
        // used while the dialog is shown.
        QVERIFY(QApplication::activeModalWidget() == nullptr);
        QVERIFY(main_window.isEnabled());
        QVERIFY(dlg.windowFlags() & Qt::WindowStaysOnTopHint);
        QCOMPARE(dlg.size(), QSize(355, 163));
    }
};

QTEST_MAIN(test_exp_setup)
#include "test_exp_setup.moc"

#pragma once
// Answers the program's colour dialogs the way an operator does: while Qt's
// own (non-native) colour dialog waits in its event loop, the colour is typed
// into its "HTML" box as #rrggbb and its OK button is clicked, or its Cancel
// button for an invalid colour. Records the colour each dialog opened with.
//
// Answers are given in order; a dialog beyond them is cancelled. A button
// that is not there to click, or a click that leaves the dialog open, fails
// the running test and closes the dialog with Cancel.

#include <QApplication>
#include <QColor>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QList>
#include <QPushButton>
#include <QTest>
#include <QTimer>

class color_dialog_answers : public QObject {
public:
    explicit color_dialog_answers(QList<QColor> answers = {}) : answers_(std::move(answers))
    {
        QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
        timer_.setInterval(20);
        connect(&timer_, &QTimer::timeout, this, &color_dialog_answers::look);
        timer_.start();
    }
    color_dialog_answers(const color_dialog_answers&) = delete;
    color_dialog_answers& operator=(const color_dialog_answers&) = delete;

    void answer_next(const QColor& color) { answers_.append(color); }

    QList<QColor> opened_with;

private:
    static void fail(QColorDialog* dialog, const QString& why)
    {
        QTest::qFail(qPrintable(why), __FILE__, __LINE__);
        dialog->reject();
    }

    // The "HTML" box: the one entry that shows the colour as #rrggbb.
    static QLineEdit* html_box(QColorDialog* dialog)
    {
        const auto boxes = dialog->findChildren<QLineEdit*>();
        for (QLineEdit* box : boxes)
            if (box->isVisible() && box->text().startsWith(u'#'))
                return box;
        return nullptr;
    }

    void look()
    {
        auto* dialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        opened_with.append(dialog->currentColor());
        const QColor answer = answers_.isEmpty() ? QColor() : answers_.takeFirst();
        auto* buttons = dialog->findChild<QDialogButtonBox*>();
        QLineEdit* html = html_box(dialog);
        if (!buttons || !html)
            return fail(dialog, QStringLiteral("the colour dialog is not Qt's own"));
        if (answer.isValid()) {
            html->setFocus();
            html->selectAll();
            QTest::keyClicks(html, answer.name());
        }
        QPushButton* button = buttons->button(answer.isValid() ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel);
        if (!button || !button->isVisible() || !button->isEnabled())
            return fail(dialog, QStringLiteral("the colour dialog shows no usable button"));
        QTest::mouseClick(button, Qt::LeftButton);
        if (dialog->isVisible())
            fail(dialog, QStringLiteral("clicking %1 left the colour dialog open").arg(button->text()));
    }

    QList<QColor> answers_;
    QTimer timer_;
};

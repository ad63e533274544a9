#pragma once
// Answers the program's file dialogs the way an operator does: while Qt's own
// (non-native) file dialog waits in its event loop, the answer is typed into
// its file-name box and its Open / Save / Choose button is clicked, or its
// Cancel button for an empty answer. Records what each dialog showed: its kind,
// title, folder, filters and default suffix. What the program gets back is
// what the dialog itself makes of the typed name (the default suffix added,
// a typed folder entered instead of chosen, a missing file refused).
//
// Answers are given in order; a dialog beyond them is cancelled. A button
// that is not there to click, or a click that leaves the dialog open, fails
// the running test and closes the dialog with Cancel.

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QList>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QTimer>

#include <functional>

struct shown_file_dialog {
    bool save = false;          // a save dialog (else an open or folder dialog)
    bool folders = false;       // chooses a folder
    QString title;
    QString folder;             // the folder it opened in
    QStringList filters;        // "label (pattern)"
    QString default_suffix;
};

class file_dialog_answers : public QObject {
public:
    explicit file_dialog_answers(QStringList answers = {}) : answers_(std::move(answers))
    {
        // Native dialogs cannot be driven; Qt's own one is what the tests see.
        QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
        timer_.setInterval(20);
        connect(&timer_, &QTimer::timeout, this, &file_dialog_answers::look);
        timer_.start();
    }
    file_dialog_answers(const file_dialog_answers&) = delete;
    file_dialog_answers& operator=(const file_dialog_answers&) = delete;

    void answer_next(const QString& path) { answers_.append(path); }
    void set_answers(const QStringList& paths) { answers_ = paths; }

    QList<shown_file_dialog> shown;
    // When set, gives the answer to each dialog instead of the list.
    std::function<QString(const shown_file_dialog&)> answer_with;

private:
    void fail(QFileDialog* dialog, const QString& why)
    {
        QTest::qFail(qPrintable(why), __FILE__, __LINE__);
        pending_ = nullptr;
        dialog->reject();
    }

    void look()
    {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        // The name box offers completions in a popup as soon as the folder
        // is read, which may be after the typing; the operator dismisses it
        // before clicking the button (a click beside a popup only closes it).
        if (QWidget* popup = QApplication::activePopupWidget()) {
            QTest::keyClick(popup, Qt::Key_Escape);
            return;
        }
        if (dialog != pending_) {
            pending_ = dialog;
            shown_file_dialog seen;
            seen.save = dialog->acceptMode() == QFileDialog::AcceptSave;
            seen.folders = dialog->fileMode() == QFileDialog::Directory;
            seen.title = dialog->windowTitle();
            seen.folder = dialog->directory().absolutePath();
            seen.filters = dialog->nameFilters();
            seen.default_suffix = dialog->defaultSuffix();
            shown.append(seen);
            answer_ = answer_with ? answer_with(seen) : answers_.isEmpty() ? QString() : answers_.takeFirst();
            tries_ = 0;
        }
        auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        auto* name_box = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!buttons || !name_box)
            return fail(dialog, QStringLiteral("the file dialog \"%1\" is not Qt's own").arg(dialog->windowTitle()));
        QPushButton* button = answer_.isEmpty() ? buttons->button(QDialogButtonBox::Cancel)
                                                : buttons->button(dialog->acceptMode() == QFileDialog::AcceptSave
                                                                      ? QDialogButtonBox::Save
                                                                      : QDialogButtonBox::Open);
        if (!answer_.isEmpty() && name_box->text() != answer_) {
            // The dialog follows the typing (it selects the folders named on
            // the way) only in the box that has the focus, in the active window.
            if (!name_box->hasFocus()) {
                dialog->activateWindow();
                name_box->setFocus(Qt::OtherFocusReason);
                if (++tries_ >= 100)
                    fail(dialog, QStringLiteral("the name box of the file dialog \"%1\" takes no focus")
                                     .arg(dialog->windowTitle()));
                return;
            }
            name_box->selectAll();
            QTest::keyClicks(name_box, answer_);
            tries_ = 0;
            return;   // the popup, the button's state: next look
        }
        // The dialog enables its button once it has looked the name up.
        if (!button || !button->isVisible() || !button->isEnabled()) {
            if (++tries_ < 100)
                return;
            return fail(dialog, QStringLiteral("the file dialog \"%1\" shows no usable %2 button for \"%3\"")
                                    .arg(dialog->windowTitle(), button ? button->text() : QStringLiteral("accept"),
                                         answer_));
        }
        QTest::mouseClick(button, Qt::LeftButton);
        if (!dialog->isVisible())
            pending_ = nullptr;
        else if (QApplication::activeModalWidget() == dialog && ++tries_ >= 100)
            fail(dialog, QStringLiteral("clicking %1 left the file dialog \"%2\" open with \"%3\"")
                             .arg(button->text(), dialog->windowTitle(), answer_));
    }

    QStringList answers_;
    QFileDialog* pending_ = nullptr;
    QString answer_;
    int tries_ = 0;
    QTimer timer_;
};

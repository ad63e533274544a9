#pragma once
// Answers the program's message boxes the way an operator does: while the box
// waits in its own event loop, its button is clicked on the shown box. Records
// each box shown: its kind (form_mode) and message. Questions get the answers
// given, in order, and `unlisted_answer` (No unless set) when they run out;
// error and information boxes get OK.
//
// A button that is not there to click (hidden or disabled), or whose click
// leaves the box open, fails the running test and closes the box with 0, an
// answer that is neither Yes nor No.

#include "dialogs/dlg_box.h"

#include <QApplication>
#include <QList>
#include <QPushButton>
#include <QString>
#include <QTest>
#include <QTimer>

#include <functional>

struct shown_box {
    int form_mode;
    QString message;
};

class box_answers : public QObject {
public:
    explicit box_answers(QList<int> question_answers = {}) : answers_(std::move(question_answers))
    {
        timer_.setInterval(20);
        connect(&timer_, &QTimer::timeout, this, &box_answers::look);
        timer_.start();
    }
    box_answers(const box_answers&) = delete;
    box_answers& operator=(const box_answers&) = delete;

    void answer_next(int answer) { answers_.append(answer); }

    QList<shown_box> shown;
    int unlisted_answer = Tdlg_box::ANSWER_NO;
    // Called with each shown box before its button is clicked.
    std::function<void(Tdlg_box&)> on_shown;

private:
    void look()
    {
        auto* box = qobject_cast<Tdlg_box*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        shown.append({box->form_mode, box->msg_txt});
        if (on_shown)
            on_shown(*box);
        QPushButton* button = box->cmd_ok();
        if (box->form_mode == Tdlg_box::MODE_QUESTION) {
            const int answer = answers_.isEmpty() ? unlisted_answer : answers_.takeFirst();
            button = answer == Tdlg_box::ANSWER_YES ? box->cmd_yes() : box->cmd_abort();
        }
        if (!button->isVisible() || !button->isEnabled()) {
            QTest::qFail(qPrintable(QStringLiteral("the box \"%1\" shows no usable button %2")
                                        .arg(box->msg_txt, button->objectName())),
                         __FILE__, __LINE__);
            box->done(0);
            return;
        }
        QTest::mouseClick(button, Qt::LeftButton);
        if (box->isVisible()) {
            QTest::qFail(qPrintable(QStringLiteral("clicking %1 left the box \"%2\" open")
                                        .arg(button->objectName(), box->msg_txt)),
                         __FILE__, __LINE__);
            box->done(0);
        }
    }

    QList<int> answers_;
    QTimer timer_;
};

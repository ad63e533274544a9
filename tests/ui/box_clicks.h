#pragma once
// Answers the program's message boxes the way an operator does: while the
// box waits in its own event loop, the button is clicked on the shown box.
// Records each box (kind and message). Questions get the answers given, in
// order, and No when they run out; other boxes get OK.

#include "box_answers.h"
#include "dlg_box.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>

class box_clicker : public QObject {
public:
    explicit box_clicker(QList<int> question_answers = {}) : answers_(std::move(question_answers))
    {
        timer_.setInterval(20);
        connect(&timer_, &QTimer::timeout, this, &box_clicker::look);
        timer_.start();
    }

    void answer_next(int answer) { answers_.append(answer); }

    QList<shown_box> shown;

private:
    void look()
    {
        auto* box = qobject_cast<Tdlg_box*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        shown.append({box->form_mode, box->msg_txt});
        QPushButton* button = box->cmd_ok();
        if (box->form_mode == Tdlg_box::MODE_QUESTION) {
            const int answer = answers_.isEmpty() ? int(Tdlg_box::ANSWER_NO) : answers_.takeFirst();
            button = answer == Tdlg_box::ANSWER_YES ? box->cmd_yes() : box->cmd_abort();
        }
        QTest::mouseClick(button, Qt::LeftButton);
    }

    QList<int> answers_;
    QTimer timer_;
};

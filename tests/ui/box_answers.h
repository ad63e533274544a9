#pragma once
// Answers the program's message boxes in a test and records each box shown:
// its kind (form_mode) and message. Questions get the answers given, in
// order; when they run out, every further question is answered No.

#include "dlg_box.h"

#include <QList>
#include <QString>

struct shown_box {
    int form_mode;
    QString message;
};

class box_answers {
public:
    explicit box_answers(QList<int> question_answers = {})
        : answers_(std::move(question_answers))
    {
        Tdlg_box::set_answer_source([this](Tdlg_box& box) {
            shown.append({box.form_mode, box.msg_txt});
            if (box.form_mode != Tdlg_box::MODE_QUESTION)
                return int(Tdlg_box::ANSWER_OK);
            return answers_.isEmpty() ? int(Tdlg_box::ANSWER_NO) : answers_.takeFirst();
        });
    }
    ~box_answers() { Tdlg_box::set_answer_source({}); }
    box_answers(const box_answers&) = delete;
    box_answers& operator=(const box_answers&) = delete;

    void answer_next(int answer) { answers_.append(answer); }

    QList<shown_box> shown;

private:
    QList<int> answers_;
};

#pragma once
// The program's own message box. Every message of the program goes through
// one instance of Tdlg_box in one of three kinds: error, information and
// question. The title of the box is a numbered message of the text table and
// the button captions are the texts of form 8, both looked up each time a
// message is shown, so the box follows a language switch at once.
//
// Callers use the three free functions at the end of this header:
//
//     show_error(get_msg_text(45));              // returns when OK is pressed
//     show_info(get_msg_text(9));
//     if (ask_question(get_msg_text(50)) == 1)   // 1 Yes, 2 No
//         ...
//
// The box is modal (it runs its own event loop until a button is pressed),
// has no close button, ignores Escape and gives the focus to OK in the error
// and information boxes and to No in the question box, so Enter answers No.

#include "model/text_table.h"

#include <QDialog>
#include <QPointer>
#include <QString>

#include <memory>

class QLabel;
class QPushButton;
class picture_box;

namespace Ui {
class Tdlg_box;
}

class Tdlg_box : public QDialog {
    Q_OBJECT

public:
    // Values of form_mode.
    enum form_mode_t { MODE_INFO = 0, MODE_ERROR = 1, MODE_QUESTION = 2 };
    // Results of show_box: OK and Yes give 1, No gives 2.
    enum answer_t { ANSWER_OK = 1, ANSWER_YES = 1, ANSWER_NO = 2 };

    // Text-table form number of the box (captions of cmd_ok, cmd_abort, cmd_yes).
    static constexpr int FORM_NUMBER = FORM_DLG_BOX;
    // Design width w shared by the three buttons; the box width is derived from it.
    static constexpr int BUTTON_WIDTH = 125;
    static constexpr int CLIENT_HEIGHT = 161;

    // The first box created becomes the program's instance (see instance()).
    // The program entry creates it with the main window as parent; while it
    // is shown, the box belongs to the window that raised it (a dialog, or
    // the main window), above which it opens, centred on it.
    explicit Tdlg_box(QWidget* parent = nullptr);
    ~Tdlg_box() override;

    // The program's message box: the instance created last that still exists.
    // When none exists yet, one without a parent is created and kept.
    static Tdlg_box& instance();

    QString cap_txt;            // window title
    QString msg_txt;            // the message
    int form_mode = MODE_INFO;  // 0 information, 1 error, 2 question

    // Arranges the box for form_mode, cap_txt and msg_txt: caption, texts of
    // form 8, width, visible buttons and picture, message text.
    void set_dlg_box();

    // The widest the box becomes: about 80 characters of the message beside
    // the picture, and never wider than the screen it opens on. Longer lines
    // wrap (at blanks, and within paths after a separator).
    int max_width() const;

    // Shows the arranged box modally and returns the pressed button's result.
    int show_box();

    // The controls, for callers and tests that inspect the arranged box.
    QLabel* lbl_msg() const;
    picture_box* img_err() const;
    picture_box* img_info() const;
    picture_box* img_question() const;
    QPushButton* cmd_ok() const;
    QPushButton* cmd_yes() const;
    QPushButton* cmd_abort() const;

public slots:
    // No button and no key other than the box's own buttons closes the box:
    // Escape and a close request of the window system end up here and do nothing.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void cmd_okClick();
    void cmd_yesClick();
    void cmd_abortClick();
    void focus_first_button();
    // The window the box is shown over: the open dialog that raised it,
    // else the active window, else the window the box was created for.
    QWidget* raising_window() const;

    std::unique_ptr<Ui::Tdlg_box> ui;
    int design_lbl_height = 0;
    int design_button_y = 0;
    // The window the box was created for (the main window), or none.
    QPointer<QWidget> home_;
};

// Error box: title message 53, picture img_err, button OK.
void show_error(const QString& text);
// Information box: title message 52, picture img_info, button OK.
void show_info(const QString& text);
// Question box: title message 51, picture img_question, buttons Yes and No.
// Returns 1 for Yes and 2 for No; callers treat everything but 1 as No.
int ask_question(const QString& text);

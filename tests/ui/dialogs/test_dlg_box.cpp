// The message box: its arrangement per kind, the answers, focus and the keys
// and close requests it must ignore.

#include "box_answers.h"
#include "dlg_box.h"
#include "picture_box.h"

#include "files/texts.h"
#include "model/text_table.h"

#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QScreen>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

// What a test saw of the box at the moment it was answered.
struct seen_box {
    // A snapshot taken inside on_shown while the box is displayed, since after the answer the box
    // is hidden.
    QString title;
    QString message;
    int form_mode = -1;
    int width = 0;
    int height = 0;
    bool ok_visible = false, yes_visible = false, abort_visible = false;
    bool err_visible = false, info_visible = false, question_visible = false;
    int ok_left = 0, yes_left = 0, abort_left = 0;
    QString ok_text, yes_text, abort_text;
    QWidget* focus = nullptr;
    bool visible = false;
};

// Copies title, message, kind, size, button and picture visibility, button positions, captions and
// focus from the live box.
seen_box look_at(Tdlg_box& box)
{
    seen_box s;
    s.title = box.windowTitle();
    s.message = box.lbl_msg()->text();
    s.form_mode = box.form_mode;
    s.width = box.width();
    s.height = box.height();
    s.ok_visible = box.cmd_ok()->isVisible();
    s.yes_visible = box.cmd_yes()->isVisible();
    s.abort_visible = box.cmd_abort()->isVisible();
    s.err_visible = box.img_err()->isVisible();
    s.info_visible = box.img_info()->isVisible();
    s.question_visible = box.img_question()->isVisible();
    s.ok_left = box.cmd_ok()->x();
    s.yes_left = box.cmd_yes()->x();
    s.abort_left = box.cmd_abort()->x();
    s.ok_text = box.cmd_ok()->text();
    s.yes_text = box.cmd_yes()->text();
    s.abort_text = box.cmd_abort()->text();
    s.focus = box.focusWidget();
    s.visible = box.isVisible();
    return s;
}

// Button width from which the expected box widths and button positions are derived.
constexpr int W = Tdlg_box::BUTTON_WIDTH;

// Rows of the question buttons of form 8 in the text table.
constexpr int ROW_DLG_BOX_NO = 328;
constexpr int ROW_DLG_BOX_YES = 329;

} // namespace

// One box per test function. Tdlg_box::instance returns the most recently created box, so
// show_error, show_info and ask_question all go through this one.
class test_dlg_box : public QObject {
    Q_OBJECT

    Tdlg_box* box = nullptr;
    seen_box seen;
    std::unique_ptr<box_answers> clicker;

    // Clicks OK, or `answer` in a question, on every box and records what it
    // looked like before the click.
    void answer_with(int answer)
    {
        clicker = std::make_unique<box_answers>();
        clicker->unlisted_answer = answer;
        clicker->on_shown = [this](Tdlg_box& b) { seen = look_at(b); };
    }

    // Width of a line in the message label's font, the same measure the expected box width uses.
    int text_width(const QString& text) const
    {
        return QFontMetrics(box->lbl_msg()->font()).horizontalAdvance(text);
    }

private slots:
    // A new box each time, so instance() refers to it; `seen` is cleared so no snapshot carries
    // over.
    void init()
    {
        box = new Tdlg_box();
        seen = seen_box();
    }

    // The answering hook is dropped before the box is deleted.
    void cleanup()
    {
        clicker.reset();
        delete box;
        box = nullptr;
    }

    void the_last_created_box_serves_the_messages()
    {
        QCOMPARE(&Tdlg_box::instance(), box);
    }

    // Each kind is answered with 1 and checked for its title, picture, buttons and focus.
    void each_kind_has_its_title_picture_and_buttons()
    {
        answer_with(1);
        show_error(QStringLiteral("Enter device description"));
        QVERIFY(seen.visible);
        QCOMPARE(seen.title, QStringLiteral("Error"));
        QCOMPARE(seen.form_mode, int(Tdlg_box::MODE_ERROR));
        QCOMPARE(seen.message, QStringLiteral("Enter device description"));
        QVERIFY(seen.ok_visible && !seen.yes_visible && !seen.abort_visible);
        QVERIFY(seen.err_visible && !seen.info_visible && !seen.question_visible);
        QCOMPARE(seen.ok_text, QStringLiteral("OK"));
        QCOMPARE(seen.focus, box->cmd_ok());

        show_info(QStringLiteral("Device configuration loaded"));
        QCOMPARE(seen.title, QStringLiteral("Information"));
        QCOMPARE(seen.form_mode, int(Tdlg_box::MODE_INFO));
        QVERIFY(seen.ok_visible && !seen.yes_visible && !seen.abort_visible);
        QVERIFY(!seen.err_visible && seen.info_visible && !seen.question_visible);
        QCOMPARE(seen.focus, box->cmd_ok());

        ask_question(QStringLiteral("Quit program?"));
        QCOMPARE(seen.title, QStringLiteral("Question"));
        QCOMPARE(seen.form_mode, int(Tdlg_box::MODE_QUESTION));
        QVERIFY(!seen.ok_visible && seen.yes_visible && seen.abort_visible);
        QVERIFY(!seen.err_visible && !seen.info_visible && seen.question_visible);
        QCOMPARE(seen.yes_text, QStringLiteral("Yes"));
        QCOMPARE(seen.abort_text, QStringLiteral("No"));
        // No has the focus, so Enter answers No.
        QCOMPARE(seen.focus, box->cmd_abort());

        // The pictures share one place and size.
        QCOMPARE(box->img_info()->geometry(), box->img_err()->geometry());
        QCOMPARE(box->img_question()->geometry(), box->img_err()->geometry());
        // The pictures are 46 × 46 pixels and hold an image.
        QCOMPARE(box->img_err()->size(), QSize(46, 46));
        QVERIFY(!box->img_err()->pixmap().isNull());
    }

    void width_follows_message_title_and_kind_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("widest_line");

        // An empty title and an "x" message leave nothing wider than the minimum: two button
        // widths, or three for a question.
        QTest::newRow("short error: two button widths")
            << int(Tdlg_box::MODE_ERROR) << QStringLiteral("x") << QString() << QString();
        QTest::newRow("short info: two button widths")
            << int(Tdlg_box::MODE_INFO) << QStringLiteral("x") << QString() << QString();
        QTest::newRow("short question: three button widths")
            << int(Tdlg_box::MODE_QUESTION) << QStringLiteral("x") << QString() << QString();
        const QString long_line = QStringLiteral("Configuration changed. Press [Yes] for write configuration "
                                                 "into connected device or [No] for continue without save.");
        QTest::newRow("long message: one line plus picture plus a button, up to the readable width")
            << int(Tdlg_box::MODE_QUESTION) << long_line << QString() << long_line;
        QTest::newRow("multi-line message: the widest line counts")
            << int(Tdlg_box::MODE_ERROR) << QStringLiteral("short\r\n") + long_line + QStringLiteral("\r\nend")
            << QString() << long_line;
        QTest::newRow("long title widens a short message")
            << int(Tdlg_box::MODE_INFO) << QStringLiteral("x") << QString(200, QLatin1Char('T')) << QString();
    }

    // Expected width = max(min(t + W, max_width), minimum), where t is the wider of the title and
    // the widest line + 80. For "x" with no title, t = 0, so the result is the minimum: 2W for
    // error and info, 3W for a question.
    void width_follows_message_title_and_kind()
    {
        QFETCH(int, mode);
        QFETCH(QString, message);
        QFETCH(QString, title);
        QFETCH(QString, widest_line);

        box->form_mode = mode;
        box->msg_txt = message;
        box->cap_txt = title;
        box->set_dlg_box();

        // Three button widths for a question, which has two buttons; two for the other kinds,
        // which have one.
        const int minimum = mode == Tdlg_box::MODE_QUESTION ? 3 * W : 2 * W;
        int t = QFontMetrics(box->font()).horizontalAdvance(title);
        if (!widest_line.isEmpty())
            t = std::max(t, text_width(widest_line) + 80);
        // About 80 characters beside the picture at most: a longer line wraps.
        const int readable = 80 + 80 * QFontMetrics(box->lbl_msg()->font()).averageCharWidth() + 4 + W;
        // The readable width holds about 80 average characters plus the margins and one button
        // width, never exceeding the screen width less 40.
        QCOMPARE(box->max_width(), std::min(readable, box->screen()->availableGeometry().width() - 40));
        const int expected = std::max(std::min(t + W, box->max_width()), minimum);
        QCOMPARE(box->width(), expected);
        if (!title.isEmpty() || !widest_line.isEmpty())
            QVERIFY(box->width() > minimum);

        // Buttons centred on the box by the fixed rule.
        if (mode == Tdlg_box::MODE_QUESTION) {
            // Yes ends W/8 left of the centre and No starts W/8 right of it. For a 3W box, Yes is
            // at 3W/2 − W/8 − W and No at 3W/2 + W/8.
            QCOMPARE(box->cmd_yes()->x(), expected / 2 - W / 8 - W);
            QCOMPARE(box->cmd_abort()->x(), expected / 2 + W / 8);
        } else {
            // A single OK button is centred: its left edge is at half the box width minus half a
            // button.
            QCOMPARE(box->cmd_ok()->x(), expected / 2 - W / 2);
        }
        // The label spans from its left margin to 4 pixels before the edge.
        QCOMPARE(box->lbl_msg()->x(), 80);
        QCOMPARE(box->lbl_msg()->y(), 28);
        QCOMPARE(box->lbl_msg()->x() + box->lbl_msg()->width(), expected - 4);
    }

    void few_lines_keep_the_design_height_and_many_lines_are_not_cut()
    {
        box->form_mode = Tdlg_box::MODE_INFO;
        box->msg_txt = QStringLiteral("one\r\ntwo");
        // Two lines keep the design height, and the \r\n breaks become \n in the label.
        box->set_dlg_box();
        QCOMPARE(box->height(), Tdlg_box::CLIENT_HEIGHT);
        QCOMPARE(box->lbl_msg()->text(), QStringLiteral("one\ntwo"));

        QStringList lines;
        for (int i = 0; i < 12; ++i)
            lines << QStringLiteral("line %1").arg(i);
        box->msg_txt = lines.join(QStringLiteral("\r\n"));
        box->set_dlg_box();
        // Twelve lines need at least twelve line spacings, so the label grows instead of cutting
        // text.
        const int needed = 12 * QFontMetrics(box->lbl_msg()->font()).lineSpacing();
        QVERIFY(box->lbl_msg()->height() >= needed);
        // Buttons stay below the message and inside the box.
        QVERIFY(box->cmd_ok()->y() >= box->lbl_msg()->geometry().bottom());
        QVERIFY(box->cmd_ok()->geometry().bottom() < box->height());
    }

    // A long message (a path, an explanation) wraps within a box that stays
    // on the screen: every line fits the label, nothing is cut.
    void long_messages_wrap_and_the_box_stays_on_the_screen()
    {
        answer_with(Tdlg_box::ANSWER_OK);
        // A path with no spaces gives the wrapping no place to break except at invisible breaks
        // added inside it.
        const QString folder = QStringLiteral("/home/operator/.local/share/Dravik/Quil_Cfg/publishing_settings_of_the_"
                                              "logging_service_kept_here/publishing.conf");
        const QString message = QStringLiteral("The publishing settings file cannot be used:\r\n") + folder
                                + QStringLiteral(": the file can be read by other users of this computer, and it holds "
                                                 "a password. Make it readable by its owner only with chmod 600 and "
                                                 "open the dialog again.");
        QImage picture;
        clicker->on_shown = [this, &picture](Tdlg_box& b) {
            seen = look_at(b);
            picture = b.grab().toImage();
        };
        show_error(message);
        QVERIFY(seen.visible);
        const QRect screen = box->screen()->availableGeometry();
        // The box stays at least 40 pixels narrower than the available screen width, and its frame
        // fits the screen.
        QVERIFY2(seen.width <= screen.width() - 40, qPrintable(QString::number(seen.width)));
        QVERIFY(box->frameGeometry().width() <= screen.width());
        // The label wraps to its width: the wrapped text fits it whole.
        QLabel* label = box->lbl_msg();
        QVERIFY(label->wordWrap());
        // Measuring with the label's width and a height of 1 << 20 gives the full wrapped size of
        // the text.
        const QRect needed = QFontMetrics(label->font())
                                 .boundingRect(QRect(0, 0, label->width(), 1 << 20),
                                               Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, label->text());
        QVERIFY2(needed.width() <= label->width(), qPrintable(QStringLiteral("%1 > %2").arg(needed.width()).arg(label->width())));
        QVERIFY(needed.height() <= label->height());
        // More than three line spacings shows that the text really wrapped.
        QVERIFY(needed.height() > 3 * QFontMetrics(label->font()).lineSpacing());
        // Every word of the message is shown (the breaks added inside the
        // path are invisible).
        QCOMPARE(label->text().remove(QChar(0x200B)), message.split(QStringLiteral("\r\n")).join(u'\n'));
        QVERIFY(box->cmd_ok()->y() >= label->geometry().bottom());
        QVERIFY(box->cmd_ok()->geometry().bottom() < box->height());
        // A grab is saved only when QUIL_SAVE_GRABS names an output folder.
        if (const QByteArray out = qgetenv("QUIL_SAVE_GRABS"); !out.isEmpty())
            QVERIFY(picture.save(QString::fromLocal8Bit(out) + QStringLiteral("/dlg_box_wrapped.png")));
    }

    // The real modal loop: keys go to the focused button as a person would press them.
    void escape_and_close_requests_are_ignored_and_enter_answers_no()
    {
        // The single shot runs inside the modal loop that ask_question starts. Escape and close()
        // leave the box shown, and Return on the focused No ends the loop.
        bool stayed_after_escape = false;
        bool stayed_after_close = false;
        QWidget* focus = nullptr;
        QTimer::singleShot(0, this, [&] {
            focus = box->focusWidget();
            QTest::keyClick(box->focusWidget(), Qt::Key_Escape);
            stayed_after_escape = box->isVisible();
            box->close();
            stayed_after_close = box->isVisible();
            QTest::keyClick(box->focusWidget(), Qt::Key_Return);
        });
        // 2 is the answer of No.
        QCOMPARE(ask_question(QStringLiteral("Remove device from scan list? Are you sure?")), 2);
        QCOMPARE(focus, box->cmd_abort());
        QVERIFY(stayed_after_escape);
        QVERIFY(stayed_after_close);
        QVERIFY(!box->isVisible());
    }

    void yes_and_ok_buttons_end_the_modal_loop_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("result");
        // Yes and OK both answer 1; No answers 2.
        QTest::newRow("Yes") << int(Tdlg_box::MODE_QUESTION) << QStringLiteral("cmd_yes") << 1;
        QTest::newRow("No") << int(Tdlg_box::MODE_QUESTION) << QStringLiteral("cmd_abort") << 2;
        QTest::newRow("OK of an error") << int(Tdlg_box::MODE_ERROR) << QStringLiteral("cmd_ok") << 1;
    }

    void yes_and_ok_buttons_end_the_modal_loop()
    {
        QFETCH(int, mode);
        QFETCH(QString, button);
        QFETCH(int, result);
        // The click is queued so it happens while the modal loop is running.
        QTimer::singleShot(0, this, [&] {
            QTest::mouseClick(box->findChild<QPushButton*>(button), Qt::LeftButton);
        });
        if (mode == Tdlg_box::MODE_QUESTION) {
            QCOMPARE(ask_question(QStringLiteral("Quit program?")), result);
        } else {
            show_error(QStringLiteral("Select log file path"));
            // show_error returns no answer, so the result is read from the box.
            QCOMPARE(box->result(), result);
        }
        QVERIFY(!box->isVisible());
    }

    void a_language_switch_shows_in_the_next_box()
    {
        answer_with(1);
        // The changed rows give the question's title and its two button captions.
        curr_texts[MSG_ROW_BASE + 51] = QStringLiteral("Frage");
        curr_texts[ROW_DLG_BOX_YES] = QStringLiteral("Ja");
        curr_texts[ROW_DLG_BOX_NO] = QStringLiteral("Nein");
        ask_question(QStringLiteral("Programm beenden?"));
        // The texts are reset before the checks; `seen` already holds what the box showed while
        // they were in force.
        reset_texts();
        QCOMPARE(seen.title, QStringLiteral("Frage"));
        QCOMPARE(seen.yes_text, QStringLiteral("Ja"));
        QCOMPARE(seen.abort_text, QStringLiteral("Nein"));

        // The next box shows the default texts again, so every box reads the table when it is
        // shown.
        ask_question(QStringLiteral("Quit program?"));
        QCOMPARE(seen.title, QStringLiteral("Question"));
        QCOMPARE(seen.yes_text, QStringLiteral("Yes"));
    }

    void escape_does_not_close_an_error_box()
    {
        // Escape leaves the error box shown. Space on the focused OK then clicks it, giving result
        // 1.
        bool stayed = false;
        QTimer::singleShot(0, this, [&] {
            QTest::keyClick(box->focusWidget(), Qt::Key_Escape);
            stayed = box->isVisible();
            QTest::keyClick(box->focusWidget(), Qt::Key_Space);
        });
        show_error(QStringLiteral("Enter device description"));
        QVERIFY(stayed);
        QCOMPARE(box->result(), 1);
    }
};

QTEST_MAIN(test_dlg_box)
#include "test_dlg_box.moc"

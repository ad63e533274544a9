#pragma once
// Pieces of the tests that work a settings dialog of the shown main window:
// a data home of their own with fresh texts and records, the window, the
// message boxes answered and recorded, the dialog opened from its menu
// command, the operator's typing and clicks, and the settings file read back
// as its format describes it.

#include "box_answers.h"
#include "operator_steps.h"

#include "window/main_form.h"

#include "files/texts.h"
#include "files/work_dirs.h"
#include "support/shared_records.h"
#include "support/temp_data_home.h"

#include <QCheckBox>
#include <QFile>
#include <QList>
#include <QMap>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>

#include <memory>

using settings_lines = QMap<QString, QString>;

// The file as its format describes it: "key = value" lines, "#" comments.
inline settings_lines read_lines(const QString& path)
{
    settings_lines lines;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return lines;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n')) {
        if (line.trimmed().isEmpty() || line.startsWith(u'#'))
            continue;
        const qsizetype eq = line.indexOf(u'=');
        lines.insert(line.left(eq).trimmed(), line.mid(eq + 1).trimmed());
    }
    return lines;
}

inline QByteArray bytes_of(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Types into a field as the operator does: click, select all, type (or
// delete, to leave it empty).
inline void type_into(QWidget* field, const QString& text)
{
    QTest::mouseClick(field, Qt::LeftButton);
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    if (text.isEmpty())
        QTest::keyClick(field, Qt::Key_Delete);
    else
        QTest::keyClicks(field, text);
}

// Clicks a check box where the operator does: on its box or its caption
// (the widget may be wider than both).
inline void click_check(QCheckBox* box)
{
    QStyleOptionButton option;
    option.initFrom(box);
    const QRect where = box->style()->subElementRect(QStyle::SE_CheckBoxClickRect, &option, box);
    QTest::mouseClick(box, Qt::LeftButton, {}, where.center());
}

class settings_dialog_fixture : public QObject {
protected:
    std::unique_ptr<temp_data_home> home;
    std::unique_ptr<TMainForm> form;
    std::unique_ptr<box_answers> boxes;

    // The settings folder by its documented place, not by asking the program.
    QString settings_folder() const { return home->path() + QStringLiteral("/Dravik/Quil_Cfg"); }

    // A fresh data home with its work folders, the texts and records of a
    // first start, and the message boxes answered; false when the folders
    // cannot be made.
    [[nodiscard]] bool start_home()
    {
        home = std::make_unique<temp_data_home>();
        reset_shared_records();
        reset_texts();
        apply_app_texts(true);
        if (!make_work_dirs())
            return false;
        boxes = std::make_unique<box_answers>();
        return true;
    }

    void end_home()
    {
        operator_steps::close_menus();
        form.reset();
        boxes.reset();
        reset_texts();
        reset_shared_records();
        home.reset();
    }

    void make_window()
    {
        form = std::make_unique<TMainForm>();
        form->set_captions();
        form->refresh_device_list();
        form->resize(1000, 700);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
    }

    // Opens the dialog with the window's menu command `command`; nullptr
    // (after a warning when the command cannot be reached) when it does not
    // show.
    template <class Dialog>
    Dialog* open_dialog_from_menu(const char* command)
    {
        const reach_result r = run_command(*form, command);
        if (!r) {
            qWarning("%s", r.reason());
            return nullptr;
        }
        Dialog* dlg = form->findChild<Dialog*>();
        if (!dlg || !QTest::qWaitFor([dlg] { return dlg->isVisible(); }, 5000))
            return nullptr;
        return dlg;
    }

    QList<shown_box> boxes_of(int mode) const
    {
        QList<shown_box> list;
        for (const shown_box& b : boxes->shown)
            if (b.form_mode == mode)
                list << b;
        return list;
    }
};

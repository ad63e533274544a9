#pragma once
// Runs a command the way an operator reaches it on the shown window, and
// nothing else: a main-menu item by clicking its top menu in the menu bar and
// then the item in the menu that opened; a tool-bar command by clicking the
// button the tool bar shows for it; a right-click menu by clicking the right
// button on the widget and then the item in the menu that popped up; a
// dialog button by clicking it. Each step first checks that what the
// operator would click is shown and enabled; if not, the command is not
// reached and the result says why. QAction::trigger() and calling handlers
// work on hidden and disabled commands alike, so they cannot tell whether an
// operator can reach a command: these steps can.
//
// Menu items are named by the objectName of their action (or of their QMenu
// for a sub-menu); where the item sits in the menus is found from the menus
// themselves.

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <functional>

// Whether a step reached its command, and why not.
struct reach_result {
    bool reached = false;
    QString why;
    explicit operator bool() const { return reached; }
    const char* reason() const
    {
        static thread_local QByteArray text;
        text = why.toUtf8();
        return text.constData();
    }
};

namespace operator_steps {

inline reach_result reached() { return {true, {}}; }
inline reach_result refused(const QString& why) { return {false, why}; }

inline QString name_of(const QAction* a)
{
    if (!a->objectName().isEmpty())
        return a->objectName();
    return a->menu() ? a->menu()->objectName() : a->text();
}

// The action of a menu item, tool button or sub-menu by objectName.
inline QAction* find_command(const QObject* root, const QString& name)
{
    if (auto* a = root->findChild<QAction*>(name))
        return a;
    if (auto* m = root->findChild<QMenu*>(name))
        return m->menuAction();
    return nullptr;
}

// The chain of items from `items` down to `target` (target last), empty when
// the target is not among them or their sub-menus.
inline QList<QAction*> path_to(const QList<QAction*>& items, const QAction* target)
{
    for (QAction* a : items) {
        if (a == target)
            return {a};
        if (a->menu()) {
            QList<QAction*> below = path_to(a->menu()->actions(), target);
            if (!below.isEmpty()) {
                below.prepend(a);
                return below;
            }
        }
    }
    return {};
}

// Closes every open menu, innermost first.
inline void close_menus()
{
    for (int guard = 0; guard < 10; ++guard) {
        QWidget* popup = QApplication::activePopupWidget();
        if (!popup)
            return;
        popup->close();
    }
}

// The item as shown in the open menu: shown, with a place in the menu, enabled.
inline reach_result check_item(QMenu* menu, QAction* item)
{
    if (!menu->isVisible())
        return refused(QStringLiteral("menu of %1 is not open").arg(name_of(item)));
    if (!item->isVisible() || menu->actionGeometry(item).isEmpty())
        return refused(QStringLiteral("%1 is not shown in its menu").arg(name_of(item)));
    if (!item->isEnabled())
        return refused(QStringLiteral("%1 is greyed in its menu").arg(name_of(item)));
    return reached();
}

// Walks an open menu down `path` (path[0] is an item of `menu`): opens each
// sub-menu by clicking its item, and with `activate` clicks the last item.
inline reach_result walk_open_menu(QMenu* menu, const QList<QAction*>& path, bool activate)
{
    for (int i = 0; i < path.size(); ++i) {
        QAction* item = path[i];
        if (reach_result r = check_item(menu, item); !r)
            return r;
        const QPoint at = menu->actionGeometry(item).center();
        // The mouse moves onto the item first, as a hand does (a menu takes
        // no click from a mouse that has not moved since it opened).
        for (int step = 0; step < 8; ++step)
            QTest::mouseMove(menu, at + QPoint(step % 2, 0));
        if (item->menu()) {
            QTest::mouseClick(menu, Qt::LeftButton, {}, at);
            QMenu* sub = item->menu();
            if (!QTest::qWaitFor([sub] { return sub->isVisible(); }, 2000))
                return refused(QStringLiteral("%1 does not open").arg(name_of(item)));
            menu = sub;
            continue;
        }
        if (activate)
            QTest::mouseClick(menu, Qt::LeftButton, {}, at);
        return reached();
    }
    return reached();
}

// Opens the top menu of `path` in the menu bar by clicking it.
inline reach_result open_top_menu(QMenuBar* bar, QAction* top)
{
    close_menus();
    if (!top->isVisible() || bar->actionGeometry(top).isEmpty() || !bar->isVisible())
        return refused(QStringLiteral("%1 is not shown in the menu bar").arg(name_of(top)));
    if (!top->isEnabled())
        return refused(QStringLiteral("%1 is greyed in the menu bar").arg(name_of(top)));
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(top).center());
    QMenu* menu = top->menu();
    if (!menu || !QTest::qWaitFor([menu] { return menu->isVisible(); }, 2000))
        return refused(QStringLiteral("%1 does not open").arg(name_of(top)));
    return reached();
}

// Main menu: opens the menus down to `item` and, with `activate`, clicks it.
// Without `activate` only tells whether the operator could click it; the
// menus are closed again either way.
inline reach_result menu_item(QMainWindow& window, QAction* item, bool activate)
{
    QMenuBar* bar = window.menuBar();
    const QList<QAction*> path = path_to(bar->actions(), item);
    if (path.isEmpty())
        return refused(QStringLiteral("%1 is not in the main menu").arg(name_of(item)));
    reach_result r = open_top_menu(bar, path[0]);
    if (r && path.size() > 1)
        r = walk_open_menu(path[0]->menu(), path.mid(1), activate);
    close_menus();
    return r;
}

inline QToolBar* tool_bar_of(QMainWindow& window, const QAction* button)
{
    const auto bars = window.findChildren<QToolBar*>();
    for (QToolBar* bar : bars) {
        if (bar->actions().contains(const_cast<QAction*>(button)))
            return bar;
    }
    return nullptr;
}

// The button the tool bar shows for `button`, when the operator can click it.
inline reach_result tool_button(QMainWindow& window, QAction* button, bool activate)
{
    QToolBar* bar = tool_bar_of(window, button);
    if (!bar)
        return refused(QStringLiteral("%1 is not on a tool bar").arg(name_of(button)));
    auto* shown = qobject_cast<QToolButton*>(bar->widgetForAction(button));
    if (!bar->isVisible() || !shown || !shown->isVisible())
        return refused(QStringLiteral("%1 is not shown on the tool bar").arg(name_of(button)));
    if (!shown->isEnabled())
        return refused(QStringLiteral("%1 is greyed on the tool bar").arg(name_of(button)));
    if (activate) {
        close_menus();
        QTest::mouseClick(shown, Qt::LeftButton);
    }
    return reached();
}

} // namespace operator_steps

// Runs the main-menu item or tool-bar command named `name`.
inline reach_result run_command(QMainWindow& window, const QString& name)
{
    QAction* a = operator_steps::find_command(&window, name);
    if (!a)
        return operator_steps::refused(QStringLiteral("no command %1").arg(name));
    if (operator_steps::tool_bar_of(window, a))
        return operator_steps::tool_button(window, a, true);
    return operator_steps::menu_item(window, a, true);
}

// Whether the operator could run the main-menu item or tool-bar command
// `name` (shown and enabled, every menu on the way too); runs nothing.
inline reach_result can_reach(QMainWindow& window, const QString& name)
{
    QAction* a = operator_steps::find_command(&window, name);
    if (!a)
        return operator_steps::refused(QStringLiteral("no command %1").arg(name));
    if (operator_steps::tool_bar_of(window, a))
        return operator_steps::tool_button(window, a, false);
    return operator_steps::menu_item(window, a, false);
}

// Right-clicks `target` at `at` and returns the menu that popped up, or null.
inline QMenu* right_click_menu(QWidget* target, QPoint at)
{
    operator_steps::close_menus();
    QTest::mouseClick(target, Qt::RightButton, {}, at);
    QMenu* menu = nullptr;
    (void)QTest::qWaitFor([&menu] {
        menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        return menu != nullptr && menu->isVisible();
    }, 2000);
    return menu;
}

// Right-clicks `target` at `at` and, in the menu that pops up, reaches the
// item named `name` (through its sub-menus); with `activate` clicks it.
inline reach_result popup_item(QWidget* target, QPoint at, const QString& name, bool activate)
{
    QMenu* menu = right_click_menu(target, at);
    if (!menu)
        return operator_steps::refused(QStringLiteral("no menu pops up on %1").arg(target->objectName()));
    QAction* item = operator_steps::find_command(target->window(), name);
    if (!item)
        item = menu->findChild<QAction*>(name);
    const QList<QAction*> path = item ? operator_steps::path_to(menu->actions(), item) : QList<QAction*>{};
    if (path.isEmpty()) {
        operator_steps::close_menus();
        return operator_steps::refused(QStringLiteral("%1 is not in the menu that popped up (%2)")
                                           .arg(name, menu->objectName()));
    }
    reach_result r = operator_steps::walk_open_menu(menu, path, activate);
    operator_steps::close_menus();
    return r;
}

inline reach_result run_popup_command(QWidget* target, QPoint at, const QString& name)
{
    return popup_item(target, at, name, true);
}

// Clicks a dialog's (or window's) button when the operator can.
inline reach_result click_button(QAbstractButton* button)
{
    if (!button)
        return operator_steps::refused(QStringLiteral("no button"));
    if (!button->isVisible())
        return operator_steps::refused(QStringLiteral("%1 is not shown").arg(button->objectName()));
    if (!button->isEnabled())
        return operator_steps::refused(QStringLiteral("%1 is greyed").arg(button->objectName()));
    QTest::mouseClick(button, Qt::LeftButton);
    return operator_steps::reached();
}

// Answers a dialog that a command opens with a nested event loop of its own:
// `answer` runs once the event loop is running, after `command` has started.
inline void answer_later(std::function<void()> answer, int delay_ms = 0)
{
    QTimer::singleShot(delay_ms, std::move(answer));
}

inline reach_result run_command(QMainWindow& window, const char* name)
{
    return run_command(window, QString::fromLatin1(name));
}

inline reach_result can_reach(QMainWindow& window, const char* name)
{
    return can_reach(window, QString::fromLatin1(name));
}

// Fails the test with the reason when a step did not reach its command.
#define QVERIFY_REACHED(step)                                                                                          \
    do {                                                                                                               \
        const reach_result reach_result_ = (step);                                                                     \
        QVERIFY2(reach_result_, reach_result_.reason());                                                               \
    } while (false)

// The offscreen platform warns each time a menu pops up that it can neither
// raise a window nor grab the keyboard; those lines say nothing about the
// program and would bury the test's own output. Call once per test program.
inline void quiet_offscreen_popups()
{
    static QtMessageHandler previous = nullptr;
    previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& text) {
        if (text == QLatin1String("This plugin does not support raise()") ||
            text == QLatin1String("This plugin does not support propagateSizeHints()") ||
            text == QLatin1String("This plugin does not support grabbing the keyboard"))
            return;
        if (previous)
            previous(type, context, text);
    });
}

// Shows the page whose "Tag" property is `tag` by clicking its tab.
inline reach_result click_tab(QTabWidget* pages, int tag)
{
    for (int i = 0; i < pages->count(); ++i) {
        if (pages->widget(i)->property("Tag").toInt() != tag)
            continue;
        QTabBar* tabs = pages->tabBar();
        if (!pages->isVisible() || !tabs->isTabVisible(i))
            return operator_steps::refused(QStringLiteral("the tab of page %1 is not shown").arg(tag));
        if (!tabs->isTabEnabled(i))
            return operator_steps::refused(QStringLiteral("the tab of page %1 is greyed").arg(tag));
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(i).center());
        if (pages->currentIndex() != i)
            return operator_steps::refused(QStringLiteral("page %1 does not open").arg(tag));
        return operator_steps::reached();
    }
    return operator_steps::refused(QStringLiteral("no page %1").arg(tag));
}

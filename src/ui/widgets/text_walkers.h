#pragma once
// Puts the texts in use onto a form's widgets, found by objectName and the
// form number. A widget whose name begins with "x" gets no text from the
// table: the program sets its text itself. A widget whose name has no row gets
// an empty caption or hint; only combo-box items survive a missing row.
//
// Widget classes and the kind of control they stand for, tested in this order:
//   group box     QGroupBox: title (unless "x..."), then every child
//   panel         plain QWidget or QFrame (not a line), QSplitter, QStackedWidget,
//                 QScrollArea: accessibleName as the caption, no name test,
//                 then every child
//   page control  QTabWidget, QToolBox: each page's tab text by the page's
//                 name, no name test, then every child of the page
//   (any other widget named "x..." is left alone)
//   caption+hint  QLabel, QAbstractButton (check box, radio, tool and push button)
//   edit box      QLineEdit, QAbstractSpinBox, QTextEdit, QPlainTextEdit: hint only
//   combo box     QComboBox: hint; items from the "|"-separated caption text
//   shape         QFrame drawn as a horizontal or vertical line: hint only
//   string grid   QTableWidget: horizontal header labels from the caption text
//   anything else nothing (images, scroll bars, tool bars, menu bars, button
//                 boxes with their standard buttons ...)
// A hint is the widget's toolTip.

class QAction;
class QMenu;
class QMenuBar;
class QToolBar;
class QWidget;

// Applies texts to control and, for containers, to the controls inside it.
void apply_texts(QWidget* control, int form_no);

// Applies caption and hint to a menu item and its sub-items. Separators and
// items named "x..." (with everything below them) are left alone. The name of
// a sub-menu's item is the QMenu's objectName when its action has none.
void apply_menu_texts(QAction* item, int form_no);

// A main menu or popup menu: apply_menu_texts for each top-level item.
void apply_menu_texts(QMenuBar* menu, int form_no);
void apply_menu_texts(QMenu* popup, int form_no);

// Hints of the tool bar's buttons, whatever their names; captions are not
// set. Buttons that show an action take the hint on their action.
void apply_toolbar_hints(QToolBar* bar, int form_no);

// A form's texts: the form caption (kept when the form has none) and
// apply_texts for each direct child widget.
void apply_form_texts(QWidget* form, int form_no);

/*
 * Runs the program's open and save dialogs. Each public function fills a file_choice with a title,
 * the folder saved under LAST_PATH_FILE_NAME and filters converted by qt_filters, then runs a
 * QFileDialog over dialog_parent. A chosen path stores its folder back for the next dialog.
 * select_new_file adds the program's own overwrite question and a replace check after
 * select_save_file, which is why the dialog's own confirmation is turned off.
 */
#include "file_choice.h"

#include "dlg_box.h"
#include "files/cfg_text_file.h"
#include "files/texts.h"
#include "model/message_numbers.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QStringList>

namespace {

// What a dialog shows: its kind, title, starting folder, filters (Qt form,
// "label (pattern)") and the default extension of a save dialog.
struct file_choice {
    bool save = false;
    QString title;
    QString folder;
    QStringList filters;
    QString default_suffix;
};

// A QPointer turns null when the window is deleted, so later dialogs open without a parent.
QPointer<QWidget> dialog_parent;

// This is in the program's pipe form; qt_filters turns it into "All Files (*)".
const QString ALL_FILES = QStringLiteral("All Files(*.*)|*.*");

// The folder the dialogs start in: the last one chosen, else the current one.
QString start_folder()
{
    const QString last = load_cfg_text(LAST_PATH_FILE_NAME);
    // An empty entry, or a folder that no longer exists, falls back to the current folder.
    if (!last.isEmpty() && QFileInfo(last).isDir())
        return last;
    return QDir::currentPath();
}

void remember_folder(const QString& path)
{
    // Only the folder is kept, with a trailing slash, not the file name.
    save_cfg_text(LAST_PATH_FILE_NAME, QFileInfo(path).absolutePath() + u'/');
}

// "label|pattern|label|pattern" as Qt filters "label (pattern)". "*.*" means
// every file, also one without an extension.
QStringList qt_filters(const QString& pairs)
{
    QStringList fields = pairs.split(u'|');
    QStringList filters;
    // Fields are taken in pairs, so a trailing label without a pattern is dropped: "A|*.a|B" gives
    // one filter.
    for (int i = 0; i + 1 < fields.size(); i += 2) {
        QString label = fields[i];
        const qsizetype paren = label.indexOf(u'(');
        // The label's own pattern text is cut off so that Qt's "(pattern)" is not doubled:
        // "Export(*.csv)" becomes "Export".
        if (paren >= 0)
            label = label.left(paren);
        QString pattern = fields[i + 1];
        pattern.replace(QStringLiteral("*.*"), QStringLiteral("*"));
        filters.append(label.trimmed() + QStringLiteral(" (") + pattern + u')');
    }
    return filters;
}

QString run_dialog(const file_choice& choice)
{
    QFileDialog dialog(dialog_parent, choice.title, choice.folder);
    dialog.setAcceptMode(choice.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(choice.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setNameFilters(choice.filters);
    dialog.setDefaultSuffix(choice.default_suffix);
    // The overwrite question is the program's own (select_new_file).
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    // A cancelled dialog or an empty selection gives "".
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

// True when a new file can be renamed over the existing one at path.
bool can_replace(const QFileInfo& existing)
{
    // A folder, a read-only file or a link to a missing target fails here. The folder must also be
    // writable, because the new file is written beside the old one.
    if (!existing.isFile() || !existing.isWritable())
        return false;
    const QFileInfo folder(existing.absolutePath());
    return folder.isWritable();
}

}

void set_file_choice_parent(QWidget* parent)
{
    dialog_parent = parent;
}

QString select_save_file(const QString& description, const QString& extension, const QString& title)
{
    file_choice choice;
    choice.save = true;
    choice.title = title;
    choice.folder = start_folder();
    // For description "Export" and extension "csv" this gives "Export(*.csv)|*.csv|All
    // Files(*.*)|*.*".
    choice.filters = qt_filters(description + QStringLiteral("(*.") + extension + QStringLiteral(")|*.") + extension +
                                u'|' + ALL_FILES);
    choice.default_suffix = extension;
    const QString path = run_dialog(choice);
    if (!path.isEmpty())
        remember_folder(path);
    return path;
}

QString select_new_file(const QString& title, const QString& extension, const QString& description)
{
    const QString path = select_save_file(description, extension, title);
    if (path.isEmpty())
        return {};
    const QFileInfo existing(path);
    // isSymLink also catches a link whose target is missing, where exists() is false.
    if (existing.exists() || existing.isSymLink()) {
        // Any answer but Yes counts as No.
        if (ask_question(get_msg_text(MSG_OVERWRITE_FILE)) != Tdlg_box::ANSWER_YES)
            return {};
        if (!can_replace(existing)) {
            show_error(get_msg_text(MSG_CANNOT_OVERWRITE));
            return {};
        }
    }
    return path;
}

QString select_open_file(const QString& filter, const QString& title)
{
    file_choice choice;
    choice.title = title;
    choice.folder = start_folder();
    // An empty filter leaves only All Files; a leading "|" would shift every pair by one field.
    choice.filters = qt_filters(filter + (filter.isEmpty() ? QString() : QStringLiteral("|")) + ALL_FILES);
    const QString path = run_dialog(choice);
    if (!path.isEmpty())
        remember_folder(path);
    return path;
}

#pragma once
// TEMPORARY: stands in for the text table and its walker until they are merged
// into this branch; only the few rows the dialogs here use. Removed on merge.

#include <QAbstractButton>
#include <QLabel>
#include <QString>
#include <QWidget>

inline QString get_msg_text(int number)
{
    switch (number) {
    case 26: return QStringLiteral("Select log file directory");
    case 29: return QStringLiteral("Select log file path");
    case 45: return QStringLiteral("Enter device description");
    case 47: return QStringLiteral("Remove device from scan list? Are you sure?");
    case 51: return QStringLiteral("Question");
    case 52: return QStringLiteral("Information");
    case 53: return QStringLiteral("Error");
    default: return QStringLiteral("text index unknown...");
    }
}

inline void apply_texts(QWidget* control, int form)
{
    if (form != 8)
        return;
    const QString name = control->objectName();
    QString text;
    if (name == QLatin1String("cmd_ok")) text = QStringLiteral("OK");
    else if (name == QLatin1String("cmd_abort")) text = QStringLiteral("No");
    else if (name == QLatin1String("cmd_yes")) text = QStringLiteral("Yes");
    if (auto* button = qobject_cast<QAbstractButton*>(control))
        button->setText(text);
    else if (auto* label = qobject_cast<QLabel*>(control); label && !name.startsWith(QLatin1Char('x')) && !name.startsWith(QLatin1String("img_")))
        label->setText(text);
}

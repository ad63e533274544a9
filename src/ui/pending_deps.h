#pragma once
// TEMPORARY: stands in for the text table and its walker until they are merged
// into this branch; only the few rows the dialogs here use. Removed on merge.

#include <QAbstractButton>
#include <QLabel>
#include <QMap>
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
    static const QMap<QString, QString> form1 = {
        {"lbl_dev_desc", "Channel description"}, {"chk_use_usb", "Use USB"},
        {"lbl_address", "Modbus address"}, {"lbl_com", "Serial interface"},
        {"lbl_baud", "Baud rate"}, {"lbl_parity", "Parity"},
        {"chk_acq_active", "Acquisistion active"}, {"lbl_directory", "Log file directory"},
        {"cmd_ok", "OK"}, {"cmd_abort", "Cancel"}};
    static const QMap<QString, QString> form8 = {{"cmd_ok", "OK"}, {"cmd_abort", "No"}, {"cmd_yes", "Yes"}};
    const QString name = control->objectName();
    if (name.startsWith(QLatin1Char('x')))
        return;
    const QMap<QString, QString>& rows = form == 1 ? form1 : form8;
    if (auto* button = qobject_cast<QAbstractButton*>(control))
        button->setText(rows.value(name));
    else if (auto* label = qobject_cast<QLabel*>(control); label && !name.startsWith(QLatin1String("img_")))
        label->setText(rows.value(name));
    for (QObject* child : control->children())
        if (auto* w = qobject_cast<QWidget*>(child))
            apply_texts(w, form);
}

// TEMPORARY: stand-ins for the form caption lookup, the settings folders, the
// stored-text check and the port map until their branches are merged.
#include <QDir>

inline void get_form_caption(int form, QString& caption)
{
    if (form == 1)
        caption = QStringLiteral("Device configuration");
}

inline QString app_data_dir() { return QDir::homePath() + QStringLiteral("/.local/share"); }
inline QString data_dir = QStringLiteral("/Dravik/Quil_Data");

inline bool is_storable_text(const QString& text)
{
    for (QChar c : text)
        if (c == QLatin1Char('|') || c.unicode() == 0x1A || c.unicode() > 0xFF)
            return false;
    return true;
}

inline QString com_device_path(int n)
{
    if (n >= 1 && n <= 10) return QStringLiteral("/dev/ttyUSB%1").arg(n - 1);
    if (n >= 11 && n <= 20) return QStringLiteral("/dev/ttyACM%1").arg(n - 11);
    if (n >= 21 && n <= 50) return QStringLiteral("/dev/ttyS%1").arg(n - 21);
    return QString();
}

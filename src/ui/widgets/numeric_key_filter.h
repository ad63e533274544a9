#pragma once
// Key filter of the number boxes (scale boxes of the charts and of the scale
// dialog, number fields of the parameter pages): lets through digits, "-"
// and, where decimals are allowed, one decimal separator of the system;
// editing and navigation keys pass as well. Enter is left to the box, whose
// editingFinished then acts as leaving it.

#include <QObject>

class QKeyEvent;
class QLineEdit;

class numeric_key_filter : public QObject {
public:
    numeric_key_filter(QLineEdit* box, bool decimals);

    // Whether typing `text` into `box` is allowed.
    static bool accepts(const QLineEdit* box, const QString& text, bool decimals);
    // Whether a key pressed in `box` is to be swallowed.
    static bool refuses_key(const QLineEdit* box, const QKeyEvent* key, bool decimals);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool decimals_;
};

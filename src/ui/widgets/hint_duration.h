#pragma once
// Hints (tool tips) of every window of the program stay on screen for a fixed
// time. Installed on the application once at start-up.

#include <QObject>

class hint_duration : public QObject {
    Q_OBJECT

public:
    hint_duration(int display_ms, QObject* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int display_ms;
};

#pragma once
// Samples of a device whose port another program holds reach this program
// through that program's day log, which the service reads within
// day_log_look_interval of each append. Waiting for the once-a-second refresh
// on top of that would show them up to a second later still; so while a slot
// is followed, the window looks as often as the service reads and asks for a
// refresh as soon as a followed slot has new lines.

#include "model/common_data.h"

#include <QObject>
#include <QTimer>

#include <array>
#include <cstdint>

class followed_log_watch : public QObject {
    Q_OBJECT
public:
    explicit followed_log_watch(QObject* parent = nullptr);

    void start();
    void stop();

signals:
    // A followed slot's newest logged sample has changed since the last look.
    void new_lines();

private:
    void look();

    QTimer timer_;
    std::array<int32_t, DEV_COUNT> seen_{};
};

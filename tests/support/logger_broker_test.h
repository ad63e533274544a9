#pragma once
// The set-up of the tests that run the real quil-logger against quil-sim's
// transmitters and a real broker: skipped when a program is missing, a data
// home and a start folder of their own with the settings folder's port links,
// the regional separators read, and the day the test began. What a test put
// into the shared device records is cleared after it.

#include "model/common_data.h"
#include "model/regional_separators.h"
#include "support/logger_process.h"
#include "support/sim_process.h"
#include "support/test_broker.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QString>
#include <QTemporaryDir>

#include <algorithm>
#include <iterator>
#include <string>

class logger_broker_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (sim_process::executable().empty() || logger_process::executable().isEmpty())
            GTEST_SKIP() << "quil-sim or quil-logger was not built";
        if (!test_broker::available())
            GTEST_SKIP() << "mosquitto is not installed";
        ASSERT_TRUE(home.isValid() && start.isValid());
        ASSERT_TRUE(QDir().mkpath(cfg() + QStringLiteral("/ports")));
        read_regional_separators();
        first_day = QDate::currentDate();
    }

    void TearDown() override
    {
        for (int s = 0; s < DEV_COUNT; ++s) {
            common_setup.dev_conn[s] = t_dev_conn{};
            std::fill(std::begin(m_stat.dev_stat[s].read_stat), std::end(m_stat.dev_stat[s].read_stat), 0);
        }
    }

    // The settings and log folders by their documented places in the data home.
    QString cfg() const { return home.path() + QStringLiteral("/Dravik/Quil_Cfg"); }
    QString logs() const { return home.path() + QStringLiteral("/Dravik/Quil_Data"); }
    // The link that stands for port COM`com` in the settings folder.
    std::string port_link(int com) const
    {
        return (cfg() + QStringLiteral("/ports/COM%1").arg(com)).toStdString();
    }

    bool day_changed() const { return QDate::currentDate() != first_day; }

    QTemporaryDir home;
    QTemporaryDir start;
    QDate first_day;
};

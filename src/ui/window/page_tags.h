#pragma once
// Tags of the pages of the main window's page control (pgctrl_main) that
// other parts of the window act on: the two chart pages.

constexpr int PAGE_ONLINE = 6;    // tab_online, the live chart
constexpr int PAGE_OFFLINE = 7;   // tab_offline, the off-line chart

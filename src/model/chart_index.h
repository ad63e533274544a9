#pragma once
// The program's two charts, by index: the live chart of the page "Online
// view" and the off-line chart of the page "Off-line analysis". Chart state,
// stored chart settings and the window's chart pages are indexed by these.

constexpr int CHART_LIVE = 0;
constexpr int CHART_ARCH = 1;
constexpr int CHART_COUNT = 2;

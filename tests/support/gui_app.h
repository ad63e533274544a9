#pragma once
// The chart drawing measures and draws text, which needs a QGuiApplication.
// Core tests call ensure_gui_app() before they draw; the platform comes from
// QT_QPA_PLATFORM (offscreen in the test runs).

void ensure_gui_app();

#pragma once
// Service mode: on when the service-mode file "\srvc_ena.cfg" of the settings
// folder reads as a non-empty text (its content is not interpreted). The file
// is put in place outside the program and never written by it.

// Sets m_stat.service_ena and the access level (expert in service mode, user
// otherwise) and returns service_ena. The main window then locks the
// access-mode menu and shows the output calibration controls when it is on.
bool load_service_mode();

#pragma once
// Parameter-set files (extension "qcfg"): a whole transmitter configuration
// in a text file with checksum (text_file.h). The text is 1816 fields, each
// followed by "|", the last one included:
//
//   1          "QU Configuration file"
//   2          "Fromat1"
//   3..87      the 85 words of the parameter image, unsigned decimal
//   88..1816   the 1729 words of the product image, unsigned decimal
//
// The last word of each image (never transferred to a device) is stored too.

#include "model/common_data.h"

#include <QString>
#include <QStringView>
#include <cstdint>

inline constexpr QStringView PARAM_SET_EXT = u"qcfg";
inline constexpr QStringView PARAM_SET_ID = u"QU Configuration file";
inline constexpr QStringView PARAM_SET_FORMAT = u"Fromat1";

// The file text of a parameter image (PARAM_REGS words) and a product image
// (PROD_REGS words).
QString param_set_text(const uint16_t* param, const uint16_t* prod);

// Reads a file text into param (PARAM_REGS words) and prod (PROD_REGS words).
// Each field must be a decimal integer with an optional sign; its low 16 bits
// are kept ("70000" gives 4464, "-1" 65535). Fields after the last are
// ignored. False when the header differs or a field is missing or no
// integer; param and prod are then left as they were.
bool read_param_set_text(QString text, uint16_t* param, uint16_t* prod);

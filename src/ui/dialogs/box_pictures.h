#pragma once
// The three pictures of the message box, drawn in code so the program ships
// no image files for them: a red disc with a white cross (error), a blue disc
// with an "i" (information) and a green disc with a "?" (question).

#include <QPixmap>

QPixmap draw_error_picture(int size, qreal device_pixel_ratio = 1.0);
QPixmap draw_info_picture(int size, qreal device_pixel_ratio = 1.0);
QPixmap draw_question_picture(int size, qreal device_pixel_ratio = 1.0);

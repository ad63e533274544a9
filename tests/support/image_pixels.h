#pragma once
// Looking at pictures the program drew: colours without their alpha, and
// how many pixels of a picture (or of a band of its columns) have a colour.

#include <QImage>

inline QRgb rgb_at(const QImage& img, int x, int y)
{
    return img.pixel(x, y) & 0xFFFFFFu;
}

// Pixels of colour `rgb` in columns x0 up to (not including) x1; x1 < 0: to
// the right edge.
inline int count_color(const QImage& img, QRgb rgb, int x0 = 0, int x1 = -1)
{
    if (x1 < 0)
        x1 = img.width();
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = x0; x < x1; ++x)
            n += rgb_at(img, x, y) == rgb;
    return n;
}

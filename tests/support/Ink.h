// Where text was painted in a grab: the dark pixels, as a reader sees the letters.
#pragma once
#include <QColor>
#include <QImage>
#include <QRect>

// The bounding box of the dark (text) pixels inside an area of an image.
inline QRect InkOf(const QImage& Image, const QRect& Area)
{
    QRect ink;
    const QRect r = Area.intersected(Image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (QColor(Image.pixel(x, y)).lightness() < 100)
                ink |= QRect(x, y, 1, 1);
    return ink;
}

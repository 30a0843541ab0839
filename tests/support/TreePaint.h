// What a tree view paints around one node, read back from a grab of its viewport: whether anything
// coloured lies in the indent left of the node, and where the skin's box lies in the node's row.
#pragma once
#include <QImage>
#include <QRect>
#include <QStyle>
#include <QTreeView>
#include <algorithm>

struct TNodePaint {
    QRect Cell; // the node's cell: its picture and text, up to the column's right edge
    bool IndentColoured = false; // a pixel left of the cell that is neither white nor grey
    int BoxLeft = -1; // the columns of the skin box's border in the row; -1 when there is none
    int BoxRight = -1;
    int PictureWidth = 0; // the width of a node's picture in this view
};

// The colour of the skin box's border, which no picture of the trees uses.
inline constexpr QRgb SkinBoxBorder = 0xFF7DA2CE;

inline TNodePaint PaintAround(QTreeView* View, const QModelIndex& Index)
{
    TNodePaint paint;
    View->scrollTo(Index);
    const QImage shot = View->viewport()->grab().toImage();
    paint.Cell = View->visualRect(Index);
    paint.PictureWidth = View->iconSize().isValid() ? View->iconSize().width()
                                                    : View->style()->pixelMetric(QStyle::PM_SmallIconSize);
    for (int y = paint.Cell.top(); y <= paint.Cell.bottom(); ++y) {
        // The expand arrow is grey on white; a selection fill is not.
        for (int x = 0; x < paint.Cell.left(); ++x) {
            const QRgb c = shot.pixel(x, y);
            const int spread
                = std::max({ qRed(c), qGreen(c), qBlue(c) }) - std::min({ qRed(c), qGreen(c), qBlue(c) });
            paint.IndentColoured = paint.IndentColoured || spread > 12;
        }
        for (int x = 0; x < shot.width(); ++x)
            if (shot.pixel(x, y) == SkinBoxBorder) {
                paint.BoxLeft = paint.BoxLeft < 0 ? x : std::min(paint.BoxLeft, x);
                paint.BoxRight = std::max(paint.BoxRight, x);
            }
    }
    return paint;
}

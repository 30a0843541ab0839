// Restyles the program's tree and table views so that they match the rest of the window: check glyphs
// from one shared image list, header sections with a sort arrow, the focused and selected cells painted
// with the list-item background or a pale fill, and columns that an automatic fit never leaves narrower
// than their captions.
#pragma once
#include <QColor>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>
#include <array>

class QAbstractItemView;
class QHeaderView;
class QPainter;
class QWidget;

// Set to true on a view that shows check boxes; only such views use the check image list.
inline constexpr const char* CheckSupportProperty = "checkSupport";

// The pale fill of selected cells that are not the focused one.
inline constexpr QRgb SelectionFill = 0xFFFBFFDF;
// The sort arrow's colour (dark blue).
inline constexpr QRgb SortArrowColor = 0xFF000080;

// Restyles every tree and table view below Control, at any depth; a restyled view's own children are
// not visited.
void SkinVirtualTrees(QWidget* Control);
// Restyles one view. Doing it twice gives the same result as once.
void SkinVirtualTree(QAbstractItemView* Tree);

// The shared helpers of every restyled view.
class TVTHelper {
public:
    // Widens every column that is narrower than its caption + 20 pixels.
    static void TreeAfterAutoFitColumns(QHeaderView* Header);
    // Paints one header section: button face, sort arrow, caption.
    static void TreeHeaderDraw(
        QPainter& Canvas, const QHeaderView* Header, int Column, const QRect& R, bool Hover, bool Pressed);
    // The list-item background of a selected, focused item.
    static void DrawSelectedItemBackground(QPainter& Canvas, const QRect& R);
};

// The process-wide helper; created by the first restyle, freed by FreeVTSpTBX.
TVTHelper* VTHelper();

// The 21 check images: 0 empty; then radio unchecked, radio checked, check box unchecked, checked,
// mixed, each normal, hot, pressed, disabled. Built by the first restyle of a view with check support.
const QList<QImage>* CheckImages();
// Index of a check image for a check state (0 unchecked, 1 mixed, 2 checked) of a check box.
int CheckImageIndex(int CheckState, bool Hot, bool Pressed, bool Enabled);

// Resizes every column to its contents, then applies the caption rule.
void AutoFitColumns(QAbstractItemView* Tree);
// The least width that an automatic fit leaves a section: its caption + 20 pixels.
int CaptionFitWidth(const QHeaderView* Header, int Section);

// The sort arrow's corners for a section's text rectangle (already shrunk): pointing up for an
// ascending sort, down for a descending one.
std::array<QPoint, 3> SortArrowPoints(const QRect& R, bool Ascending);

// Frees the helper and the check images at shutdown; views restyled before stay safe to paint.
void FreeVTSpTBX();

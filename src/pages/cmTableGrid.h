// The grid of the metadata pages (columns, indexes, triggers, foreign keys): a read-only table whose
// rows refer to the records of the page's metadata list and whose texts are asked for while painting.
// Boolean columns show check boxes; the first column "NN" numbers the rows and stays in place.
#pragma once
#include "pages/cmTableFrame.h"
#include <QAbstractTableModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <functional>
#include <memory>
#include <vector>

enum TColumnType { ctString, ctBoolean, ctInteger };

// One header column of the grid.
class TDataColumn {
public:
    TColumnType ColumnType() const { return FColumnType; }
    // Integer columns are right-justified; Boolean columns are painted as check boxes, centred.
    void SetColumnType(TColumnType Value);

    QString Caption;
    int Tag = 0;
    Qt::Alignment Alignment = Qt::AlignLeft | Qt::AlignVCenter;
    // The row-number column: neither resized nor dragged by the user.
    bool Fixed = false;

private:
    TColumnType FColumnType = ctString;
};

class TDataGrid;

class TDataGridModel : public QAbstractTableModel {
    Q_OBJECT

public:
    explicit TDataGridModel(TDataGrid* Grid);
    int rowCount(const QModelIndex& Parent = {}) const override;
    int columnCount(const QModelIndex& Parent = {}) const override;
    QVariant data(const QModelIndex& Index, int Role) const override;
    QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override;
    Qt::ItemFlags flags(const QModelIndex& Index) const override;

private:
    friend class TDataGrid;
    TDataGrid* FGrid;
};

// Paints Boolean cells as centred check boxes and hands every other cell to the skinned painting;
// draws the vertical grid lines only.
class TDataGridDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    TDataGridDelegate(TDataGrid* Grid, QAbstractItemDelegate* Inner);
    void paint(
        QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;

private:
    void PaintCheckBoxCell(
        QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const;

    TDataGrid* FGrid;
    QAbstractItemDelegate* FInner;
};

class TDataGrid : public QTableView {
    Q_OBJECT

public:
    // Background of the row-number column, and of the focused row's other check-box cells.
    static constexpr QRgb NumberColor = 0xFFE0ECFE;
    static constexpr QRgb FocusedCheckColor = 0xFFFBFFDF;

    explicit TDataGrid(QWidget* Parent = nullptr);
    ~TDataGrid() override;

    TDataColumn* AddColumn(TColumnType ColumnType, const QString& Caption);
    int ColumnCount() const { return int(FColumns.size()); }
    TDataColumn* Column(int Index) const { return FColumns.at(size_t(Index)).get(); }

    // Rows are set up between BeginUpdate and EndUpdate; the view repaints once at the end.
    void BeginUpdate();
    void EndUpdate();
    int RowCount() const { return FRowCount; }
    void SetRowCount(int Value);
    void Clear() { SetRowCount(0); }

    // The text of a cell: the row number in column 0, else what OnGetText gives.
    QString CellText(int Row, int Column) const;
    // -1 when no row is focused.
    int FocusedRow() const;
    void SetFocusedRow(int Row);
    // Fits every column to its cells, and to its caption + 20 pixels.
    void AutoFitColumns();

    std::function<QString(int Row, int Column)> OnGetText;
    std::function<void(int Row)> OnFocusChanged;

private:
    void HeaderSectionMoved(int Logical, int OldVisual, int NewVisual);

    TDataGridModel* FModel;
    std::vector<std::unique_ptr<TDataColumn>> FColumns;
    int FRowCount = 0;
    int FUpdateCount = 0;
    bool FReverting = false;
};

// Base of the metadata pages: the grid filling the page, its "NN" column, and the page's columns.
class TCommonTableGridFrame : public TCommonTableFrame {
    Q_OBJECT

public:
    explicit TCommonTableGridFrame(QWidget* Parent = nullptr);
    ~TCommonTableGridFrame() override;

    // The page's own columns after "NN"; called once by the constructor of each final page class,
    // where the page's overrides are already in effect.
    virtual void SetupColumns() = 0;
    virtual QString GetCellText(int Row, int Column) = 0;

    TDataColumn* AddColumn(TColumnType ColumnType, const QString& Caption);

    TDataGrid* View = nullptr;

protected:
    // Shows Count rows that refer to the records of a list just loaded, with the grid's updates held.
    void LoadRows(int Count, bool FocusFirst);
};

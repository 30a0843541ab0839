// The read-only result grid: copies a query's rows into an in-memory result set that it owns, so the
// query can be freed at once, and shows them with a row-number column. Asks once whether to go on when a
// result passes 1000 records.
#pragma once
#include "db/DBConnectProp.h"
#include "platform/MemDataSet.h"
#include <QAbstractTableModel>
#include <QFlags>
#include <QWidget>
#include <memory>

class QAction;
class QHeaderView;
class QMenu;
class QTableView;
class TDataFrame;

enum TDataOptionsType { dotShowNull = 0x1 };
Q_DECLARE_FLAGS(TDataOptions, TDataOptionsType)
Q_DECLARE_OPERATORS_FOR_FLAGS(TDataOptions)

// The grid's rows over the frame's copy: column 0 is the row number, then one column per field.
class TDataFrameModel : public QAbstractTableModel {
    Q_OBJECT

public:
    explicit TDataFrameModel(TDataFrame* frame);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    void BeginReset() { beginResetModel(); }
    void EndReset() { endResetModel(); }
    void Repaint();

private:
    TDataFrame* FFrame;
};

class TDataFrame : public QWidget {
    Q_OBJECT

public:
    // Longest text a cell shows; Copy gives the whole value.
    static constexpr int MaxDisplayChars = 255;

    explicit TDataFrame(QWidget* AOwner = nullptr);
    ~TDataFrame() override;

    // Replaces the grid's content with a copy of the rest of Dataset's rows, numbered from Offset + 1.
    // The caller keeps Dataset and may free it as soon as Open returns. An error of Dataset propagates
    // and leaves the grid without columns and rows.
    void Open(TDataSet* Dataset, int Offset = 0);

    TDataOptions Options() const { return FOptions; }
    void SetOptions(TDataOptions Value);
    // Null before the first Open.
    const TMemDataSet* Data() const { return FData.get(); }
    bool Connected() const;
    void SetConnected(bool Value);

    // Rows and columns the grid shows (column 0 is the row number).
    int RowCount() const;
    int ColumnCount() const;
    // The text a cell shows, as painted.
    QString CellText(int Row, int Column) const;
    // The whole value that Copy puts on the clipboard; empty for a blob.
    QString CellValue(int Row, int Column) const;
    bool IsNullCell(int Row, int Column) const;
    bool IsBlobCell(int Row, int Column) const;

    // The popup's Copy: the focused cell's whole value to the clipboard.
    void miCopyFieldClick();

    // The row-number column "NN": its width, which the user may drag like any column's, and its header.
    int NumberColumnWidth() const;
    void SetNumberColumnWidth(int Width);
    // The width that shows the largest row number of the result whole, and the caption.
    int NumberColumnFitWidth() const;
    QHeaderView* NumberHeader() const { return FNumberHeader; }

    QTableView* View = nullptr;
    QMenu* pmTable = nullptr;
    QAction* miCopyField = nullptr;

private:
    friend class TDataFrameModel;
    friend class TResultView;
    void CopyProgress(int RecNo, bool& Cancel);
    void SetupNumberColumn();
    void KeepCaptionRow();
    void PlaceNumberHeader();
    void ShowColumns();
    void FitColumns();
    int CellFitWidth(int Row, int Column) const;

    // The row numbers are the view's row header, so they stay in place when the grid scrolls sideways
    // and need nothing per row beyond what the view keeps anyway; FNumberHeader is the caption above
    // them, whose section the user resizes.
    QHeaderView* FNumberHeader = nullptr;
    int FNumberWidth = 0;

    TDataFrameModel* FModel = nullptr;
    bool FFirst1000 = false;
    std::unique_ptr<TMemDataSet> FData;
    TDataOptions FOptions;
    int FOffset = 0;
    bool FShowColumns = false; // false after a failed copy: no columns, no rows
};

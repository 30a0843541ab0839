// The statements run in one SQL editor page, newest first, each drawn as one line behind a numbered
// circle. A double click hands a statement back to the page. Kept in memory only.
#pragma once
#include <QAbstractListModel>
#include <QImage>
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

class QListView;

class TSQLHistoryFrame : public QWidget {
    Q_OBJECT

public:
    struct TNodeData {
        QString SQL; // the statement exactly as run
        QString SQLPrepared; // the one-line form that is drawn
        QImage Img;
    };
    using THistorySelectEvent = std::function<void(QObject* Sender, const QString& SQL)>;

    explicit TSQLHistoryFrame(QWidget* AOwner = nullptr);
    ~TSQLHistoryFrame() override;

    // An identical statement moves to the top; any other is inserted there.
    void Add(const QString& SQL);
    // Each line trimmed and appended after one blank.
    static QString PrepareSQL(const QString& SQL);

    int Count() const { return int(FRows.size()); }
    const TNodeData& Row(int Index) const { return FRows[std::size_t(Index)]; }

    // Calls OnSelect with the focused row's statement, as a double click does.
    void SelectFocused();

    const THistorySelectEvent& OnSelect() const { return FOnSelect; }
    void SetOnSelect(THistorySelectEvent Value) { FOnSelect = std::move(Value); }

    QListView* View = nullptr;

private:
    class TModel;
    class TDelegate;
    TModel* FModel = nullptr;
    std::vector<TNodeData> FRows;
    THistorySelectEvent FOnSelect;
};

// The page list at the left side of a wizard: one row per offered page, rows grouped by the part of
// the caption before "\", the current page's group open and the others closed, and a click on a row
// asking to move to that page. Drawn off screen in the colours of the current skin.
#pragma once
#include <QColor>
#include <QImage>
#include <QRect>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <vector>

class TxmlNode;

// The rows: a caption and the page element it stands for (none for a group heading).
class TWizardPageList {
public:
    int Count() const { return int(FStrings.size()); }
    const QString& Strings(int Index) const { return FStrings.at(Index); }
    TxmlNode* Objects(int Index) const { return FObjects.at(Index); }
    int Add(const QString& Text, TxmlNode* Node = nullptr);
    void Insert(int Index, const QString& Text, TxmlNode* Node = nullptr);
    void Delete(int Index);
    void Clear();
    // The first row whose whole text is Text, letter case ignored; -1 when there is none.
    int IndexOf(const QString& Text) const;
    // The row holding Node; -1 when there is none.
    int IndexOfObject(const TxmlNode* Node) const;

    // Bracket a refill; nothing watches the rows meanwhile, the count only tells whether one is open.
    void BeginUpdate() { ++FUpdateCount; }
    void EndUpdate() { --FUpdateCount; }
    int UpdateCount() const { return FUpdateCount; }

private:
    QStringList FStrings;
    std::vector<TxmlNode*> FObjects;
    int FUpdateCount = 0;
};

class TxWizardBox : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QColor BackgroundColor READ BackgroundColor WRITE SetBackgroundColor)
    Q_PROPERTY(QColor BorderColor READ BorderColor WRITE SetBorderColor)
    Q_PROPERTY(QColor GradientStartColor READ GradientStartColor WRITE SetGradientStartColor)
    Q_PROPERTY(QColor GradientEndColor READ GradientEndColor WRITE SetGradientEndColor)
    Q_PROPERTY(QColor InactiveFontColor READ InactiveFontColor WRITE SetInactiveFontColor)
    Q_PROPERTY(QColor ActiveFontColor READ ActiveFontColor WRITE SetActiveFontColor)

public:
    // The rows as drawn for the usual font; a larger font makes them taller.
    static constexpr int RowHeight = 32;
    static constexpr int TopMargin = 16;
    static constexpr int TextLeft = 24;
    static constexpr int GroupIndent = 16;

    using TNotifyEvent = std::function<void(QObject* Sender)>;
    using TOnChangingEvent = std::function<void(QObject* Sender, int Current, int New, bool& Allow)>;

    explicit TxWizardBox(QWidget* Parent = nullptr);
    ~TxWizardBox() override;

    int PageIndex() const { return FPageIndex; }
    void SetPageIndex(int Value);
    TWizardPageList& Pages() { return FPages; }
    const TWizardPageList& Pages() const { return FPages; }
    bool IsHeading(int Index) const;

    // The Pages row drawn at Pos; -1 when no drawn row is there. The margin above the first row counts
    // as the first row.
    int PageAtPos(const QPoint& Pos) const;
    // The height of a row in the font in use: RowHeight at least.
    int RowPitch() const;
    // The size that shows every row's text whole, whichever group is open.
    QSize NeededSize() const;

    QColor BackgroundColor() const { return FBackgroundColor; }
    void SetBackgroundColor(const QColor& Value) { FBackgroundColor = Value; }
    QColor BorderColor() const { return FBorderColor; }
    void SetBorderColor(const QColor& Value) { FBorderColor = Value; }
    QColor GradientStartColor() const { return FGradientStartColor; }
    void SetGradientStartColor(const QColor& Value) { FGradientStartColor = Value; }
    QColor GradientEndColor() const { return FGradientEndColor; }
    void SetGradientEndColor(const QColor& Value) { FGradientEndColor = Value; }
    QColor InactiveFontColor() const { return FInactiveFontColor; }
    void SetInactiveFontColor(const QColor& Value) { FInactiveFontColor = Value; }
    QColor ActiveFontColor() const { return FActiveFontColor; }
    void SetActiveFontColor(const QColor& Value) { FActiveFontColor = Value; }

    TNotifyEvent FOnChange;
    TOnChangingEvent FOnChanging;

    // What the last drawing put on screen, top to bottom, so the picture can be checked without pixels.
    enum TArrow { arNone, arDown, arRight };
    struct TDrawnRow {
        int Index;
        QString Text;
        QRect Rect;
        bool Current;
        bool Bold;
        TArrow Arrow;
    };
    const std::vector<TDrawnRow>& DrawnRows() const { return FDrawn; }
    const QImage& Bitmap() const { return FBitmap; }

protected:
    void changeEvent(QEvent* Event) override;
    void paintEvent(QPaintEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;

private:
    void ClearPageProps();
    void Rebuild();
    void DrawPages();
    void PaintSkinBackground(QImage& Image) const;

    int FPageIndex = -1;
    TWizardPageList FPages;
    std::vector<quint8> FPageProp;
    std::vector<int> FIndexes;
    QImage FBitmap;
    QImage FBackground;
    std::vector<TDrawnRow> FDrawn;

    QColor FBackgroundColor;
    QColor FBorderColor;
    QColor FGradientStartColor;
    QColor FGradientEndColor;
    QColor FInactiveFontColor;
    QColor FActiveFontColor;
};

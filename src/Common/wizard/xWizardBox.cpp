// The wizard's page list: group headings, off-screen drawing and row clicks.
#include "Common/wizard/xWizardBox.h"

#include "Common/ui/GuardedCall.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QStyle>
#include <QStyleOptionButton>
#include <algorithm>

// Rows are held as text and element in two parallel lists, which every edit keeps at equal length.
// Add returns the position of the new row.
int TWizardPageList::Add(const QString& Text, TxmlNode* Node)
{
    FStrings.append(Text);
    FObjects.push_back(Node);
    return Count() - 1;
}

// Inserting shifts every later row, which moves the positions that FPageIndex and FPageProp refer
// to. Rebuild corrects both for the rows it inserts.
void TWizardPageList::Insert(int Index, const QString& Text, TxmlNode* Node)
{
    FStrings.insert(Index, Text);
    FObjects.insert(FObjects.begin() + Index, Node);
}

void TWizardPageList::Delete(int Index)
{
    FStrings.removeAt(Index);
    FObjects.erase(FObjects.begin() + Index);
}

void TWizardPageList::Clear()
{
    FStrings.clear();
    FObjects.clear();
}

// Ignores case and returns the first match; this is how a group name finds its heading row.
int TWizardPageList::IndexOf(const QString& Text) const
{
    for (int i = 0; i < Count(); ++i)
        if (FStrings[i].compare(Text, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int TWizardPageList::IndexOfObject(const TxmlNode* Node) const
{
    for (int i = 0; i < Count(); ++i)
        if (FObjects[size_t(i)] == Node)
            return i;
    return -1;
}

TxWizardBox::TxWizardBox(QWidget* Parent)
    : QWidget(Parent)
    , FBackgroundColor(0, 64, 128)
    , FBorderColor(Qt::white)
    , FGradientStartColor(Qt::white)
    , FGradientEndColor(QApplication::palette().color(QPalette::Button))
    , FInactiveFontColor(Qt::black)
    , FActiveFontColor(0, 0, 128)
{
    // Everything is drawn from the bitmap, so there is nothing to erase first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

TxWizardBox::~TxWizardBox() = default;

// A row is a heading only when Rebuild flagged it with 1. Positions beyond the flags, such as rows
// added after the last Rebuild, are not headings.
bool TxWizardBox::IsHeading(int Index) const
{
    return Index >= 0 && size_t(Index) < FPageProp.size() && FPageProp[size_t(Index)] == 1;
}

void TxWizardBox::SetPageIndex(int Value)
{
    FPageIndex = Value;
    // The bitmap is recreated only when the size changed, so a plain page change draws over the
    // previous picture.
    if (FBitmap.size() != size()) {
        FBitmap = QImage(size(), QImage::Format_RGB32);
        // A new picture starts as the plain background, never as whatever the memory held.
        PaintSkinBackground(FBitmap);
    }
    DrawPages();
    update();
}

void TxWizardBox::ClearPageProps()
{
    FPageProp.clear();
}

void TxWizardBox::Rebuild()
{
    ClearPageProps();
    QString LastGroup;
    // Inserting a heading shifts the later rows, so the count is read afresh on every turn.
    for (int i = 0; i < FPages.Count(); ++i) {
        FPageProp.push_back(0);
        const QString& Text = FPages.Strings(i);
        const int Slash = Text.indexOf(QLatin1Char('\\'));
        if (Slash < 0)
            continue;
        const QString Group = Text.left(Slash);
        // Only the first row of a run of one group looks for its heading, since this compares with
        // the previous grouped row.
        if (Group == LastGroup)
            continue;
        LastGroup = Group;
        const int Heading = FPages.IndexOf(Group);
        if (Heading < 0) {
            // Worked example, with rows Start, Net\IP, Net\DNS and FPageIndex 1: no Net row
            // exists, so Net is inserted at 1 and flagged, and FPageIndex becomes 2. The next turn
            // then meets Net\IP again, and its group now matches.
            FPages.Insert(i, Group);
            FPageProp[size_t(i)] = 1;
            if (i <= FPageIndex)
                ++FPageIndex;
        } else if (Heading < i) {
            // A heading row that already exists earlier, as after a previous Rebuild, is only
            // flagged, so a repeated Rebuild inserts nothing.
            FPageProp[size_t(Heading)] = 1;
        }
    }
}

void TxWizardBox::PaintSkinBackground(QImage& Image) const
{
    if (Image.isNull())
        return;
    QPainter Canvas(&Image);
    // The plain background is the palette's window colour; a null image is left untouched.
    Canvas.fillRect(Image.rect(), palette().color(QPalette::Window));
}

void TxWizardBox::DrawPages()
{
    // FBackground is kept as a clean copy, so the current row can be cut back out of it later.
    FBackground = QImage(FBitmap.size(), QImage::Format_RGB32);
    PaintSkinBackground(FBackground);
    // With no current row, nothing is drawn and the row tables from the previous drawing stay in
    // place.
    if (FPageIndex < 0)
        return;

    Rebuild();
    // A heading cannot stay current; selection passes to the row after it.
    if (IsHeading(FPageIndex))
        ++FPageIndex;
    // A current row past the end leaves every group closed and no row marked.
    const bool HasCurrent = FPageIndex < FPages.Count();

    QString GroupKey;
    if (HasCurrent) {
        const QString& Current = FPages.Strings(FPageIndex);
        const int Slash = Current.indexOf(QLatin1Char('\\'));
        // The open group is the current row's group. For an ungrouped row it is the row's own
        // text. Either way a backslash is added, so choosing a page named like a group opens that
        // group.
        GroupKey = (Slash < 0 ? Current : Current.left(Slash)) + QLatin1Char('\\');
    }

    FIndexes.clear();
    FDrawn.clear();
    // A control of no size still works out its rows, so headings and clicks agree with the list.
    QPainter Painter;
    QPainter* Canvas = nullptr;
    // Without a bitmap to paint on, Canvas stays null and only the row layout below is worked out.
    if (!FBitmap.isNull() && Painter.begin(&FBitmap)) {
        Canvas = &Painter;
        Canvas->drawImage(0, 0, FBackground);
        Canvas->setPen(FBorderColor);
        Canvas->setBrush(FBackgroundColor);
        QStyleOptionButton Face;
        Face.initFrom(this);
        Face.rect = rect();
        Face.state = QStyle::State_Enabled | QStyle::State_Raised;
        style()->drawPrimitive(QStyle::PE_PanelButtonCommand, &Face, Canvas, this);
        Canvas->setBrush(Qt::NoBrush);
    }

    const QFont Base = font();
    const int Pitch = RowPitch();
    int Visible = 0;
    for (int i = 0; i < FPages.Count(); ++i) {
        const QString& Row = FPages.Strings(i);
        const int Slash = Row.indexOf(QLatin1Char('\\'));
        QString Text = Row;
        int Left = TextLeft;
        if (Slash >= 0) {
            // Grouped rows outside the open group are skipped without taking a slot, so Visible
            // counts only the drawn rows.
            if (GroupKey.isEmpty() || !Row.startsWith(GroupKey, Qt::CaseInsensitive))
                continue;
            Text = Row.mid(Slash + 1);
            Left += GroupIndent;
        }
        // Drawn row k spans from TopMargin + k*Pitch to one pixel before the next row, and from
        // Left to two pixels short of the right edge.
        const QRect R(QPoint(Left, TopMargin + Pitch * Visible),
            QPoint(width() - 1 - 1, TopMargin + Pitch * (Visible + 1) - 1));
        ++Visible;
        // FIndexes maps the drawn row number to the list position, which PageAtPos reads back on a
        // click.
        FIndexes.push_back(i);

        const bool Current = HasCurrent && i == FPageIndex;
        const bool Heading = IsHeading(i);
        QFont F = Base;
        QColor Color = FInactiveFontColor;
        if (Current) {
            // The current row's area, widened 8 pixels to the left, is restored from the plain
            // background, so it stands out from the raised panel face.
            const QRect Cut = R.adjusted(-8, 1, 1, -1);
            if (Canvas)
                Canvas->drawImage(Cut.topLeft(), FBackground, Cut);
            F.setBold(true);
            F.setUnderline(true);
            Color = FActiveFontColor;
        } else {
            F.setBold(Heading);
        }
        if (Canvas) {
            Canvas->setFont(F);
            Canvas->setPen(Color);
            Canvas->drawText(R, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, Text);
        }

        TArrow Arrow = arNone;
        if (Heading) {
            // The arrow points down when the heading's group is open and right when it is closed.
            // Its middle sits 8 pixels after the text and half a row down, reaching 4 pixels
            // either side.
            Arrow = (Text + QLatin1Char('\\')).compare(GroupKey, Qt::CaseInsensitive) == 0 ? arDown : arRight;
            const int x = R.left() + QFontMetrics(F).horizontalAdvance(Text) + 8;
            const int y = (R.top() + R.bottom() + 1) / 2;
            QPolygon Triangle;
            if (Arrow == arDown)
                Triangle << QPoint(x - 4, y - 2) << QPoint(x + 4, y - 2) << QPoint(x, y + 2);
            else
                Triangle << QPoint(x - 2, y - 4) << QPoint(x - 2, y + 4) << QPoint(x + 2, y);
            if (Canvas) {
                Canvas->setBrush(Color);
                Canvas->drawPolygon(Triangle);
                Canvas->setBrush(Qt::NoBrush);
            }
        }
        FDrawn.push_back({ i, Text, R, Current, F.bold(), Arrow });
    }
}

int TxWizardBox::PageAtPos(const QPoint& Pos) const
{
    // Division truncates toward zero, so the margin above the first row belongs to it.
    const int n = (Pos.y() - TopMargin) / RowPitch();
    // A click below the last drawn row gives n at or past the number of drawn rows, so it hits no
    // row.
    if (n < 0 || size_t(n) >= FIndexes.size())
        return -1;
    return FIndexes[size_t(n)];
}

int TxWizardBox::RowPitch() const
{
    // Half a line of room above and below the text keeps the rows apart as drawn.
    QFont Bold = font();
    Bold.setBold(true);
    const int Line = QFontMetrics(Bold).height();
    return std::max(RowHeight, Line + Line / 2);
}

QSize TxWizardBox::NeededSize() const
{
    // Rows are measured in bold, as the current row and the headings are drawn; a heading carries its
    // arrow 8 pixels after the text, 4 pixels wide either side of its middle.
    QFont Bold = font();
    Bold.setBold(true);
    const QFontMetrics Metrics(Bold);
    constexpr int ArrowRoom = 8 + 4;
    constexpr int RightRoom = 8;
    QStringList Groups;
    for (int i = 0; i < FPages.Count(); ++i) {
        const QString& Row = FPages.Strings(i);
        const int Slash = Row.indexOf(QLatin1Char('\\'));
        if (Slash >= 0 && !Groups.contains(Row.left(Slash), Qt::CaseInsensitive))
            Groups << Row.left(Slash);
    }
    int Width = 0;
    int Plain = 0; // rows drawn whichever group is open: pages outside any group and the headings
    int Largest = 0; // the most rows one open group adds
    for (const QString& Group : std::as_const(Groups)) {
        int Inside = 0;
        for (int i = 0; i < FPages.Count(); ++i)
            Inside += FPages.Strings(i).startsWith(Group + QLatin1Char('\\'), Qt::CaseInsensitive);
        Largest = std::max(Largest, Inside);
        // A heading's width comes from its group name plus room for the arrow, whether or not its
        // row exists yet.
        Width = std::max(Width, TextLeft + Metrics.horizontalAdvance(Group) + ArrowRoom + RightRoom);
    }
    for (int i = 0; i < FPages.Count(); ++i) {
        const QString& Row = FPages.Strings(i);
        const int Slash = Row.indexOf(QLatin1Char('\\'));
        if (Slash >= 0) {
            Width = std::max(
                Width, TextLeft + GroupIndent + Metrics.horizontalAdvance(Row.mid(Slash + 1)) + RightRoom);
        } else {
            // An ungrouped row that names a group is that group's heading, so it carries the
            // arrow.
            const bool Heading = Groups.contains(Row, Qt::CaseInsensitive);
            Width = std::max(
                Width, TextLeft + Metrics.horizontalAdvance(Row) + (Heading ? ArrowRoom : 0) + RightRoom);
        }
    }
    // A heading the list inserts for a group that has no row of its own.
    for (const QString& Group : std::as_const(Groups))
        Plain += FPages.IndexOf(Group) < 0;
    for (int i = 0; i < FPages.Count(); ++i)
        Plain += !FPages.Strings(i).contains(QLatin1Char('\\'));
    // Worked example, with Start, Net\IP, Net\DNS and Disk\A before any Rebuild: the groups are
    // Net and Disk, Largest is 2, and Plain is 1 + 2 headings to insert, giving two margins and
    // five pitches. After Rebuild the headings are real rows and the count is the same.
    return QSize(Width, TopMargin + RowPitch() * (Plain + Largest) + TopMargin);
}

void TxWizardBox::changeEvent(QEvent* Event)
{
    QWidget::changeEvent(Event);
    // Row pitch and text widths depend on the font, so the picture is redrawn for the same current
    // row.
    if (Event->type() == QEvent::FontChange)
        SetPageIndex(FPageIndex);
}

void TxWizardBox::paintEvent(QPaintEvent*)
{
    QPainter Canvas(this);
    Canvas.drawImage(0, 0, FBitmap);
}

void TxWizardBox::resizeEvent(QResizeEvent* Event)
{
    QWidget::resizeEvent(Event);
    // Calling this with the unchanged index recreates the bitmap at the new size and redraws.
    SetPageIndex(FPageIndex);
}

void TxWizardBox::mousePressEvent(QMouseEvent* Event)
{
    QWidget::mousePressEvent(Event);
    int Row = PageAtPos(Event->position().toPoint());
    // A click on no row, or on the current row, does nothing.
    if (Row < 0 || Row == FPageIndex)
        return;
    // A click on a heading targets the row after it; Rebuild inserts a missing heading right
    // before its group's first page. A heading on the last row stays the target.
    if (IsHeading(Row) && Row + 1 < FPages.Count())
        ++Row;
    Guarded([&] {
        bool Allow = true;
        // The changing handler sees the old and new rows and can veto the move by clearing Allow.
        // The change handler is told only after the move has happened.
        if (FOnChanging)
            FOnChanging(this, FPageIndex, Row, Allow);
        if (!Allow)
            return;
        SetPageIndex(Row);
        if (FOnChange)
            FOnChange(this);
    });
}

// The pictures of the image lists and of the buttons that show them: each a drawn picture of its list's
// size, told apart from the others of its list; the column pictures differ in shape by type family.
#include "CoreFixture.h"
#include "app/frFiles.h"
#include "app/frTree.h"
#include "pages/frTableData.h"
#include "project/dmSQLite.h"
#include <QAction>
#include <QDir>
#include <QPainter>
#include <QToolBar>
#include <QToolButton>

using namespace CoreFixture;

namespace {

// A picture with the name used in failure messages and traces.
struct TNamedImage {
    QString Name;
    QImage Image;
};

bool Opaque(const QImage& image, int x, int y)
{
    // Alpha above 128 counts as opaque, so faint antialiased edges do not make up a shape.
    return qAlpha(image.pixel(x, y)) > 128;
}

// A drawn picture: something opaque, and not a filled rectangle (the opaque part leaves gaps in the
// rectangle around it).
void ExpectPicture(const TNamedImage& named, QSize size)
{
    SCOPED_TRACE(named.Name.toStdString());
    // Converted so that pixel() gives the same ARGB reading whatever the list's stored format.
    const QImage image = named.Image.convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), size);
    // A null rectangle united with a one-pixel one gives that pixel, so box grows to the bounding
    // rectangle of the opaque pixels.
    QRect box;
    int opaque = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (Opaque(image, x, y)) {
                ++opaque;
                box |= QRect(x, y, 1, 1);
            }
    EXPECT_GE(opaque, 8);
    // Integer arithmetic: a 10x10 box wholly opaque has 100 pixels against a limit of 95 and
    // fails; a picture with no opaque pixel has an empty box, a limit of 0, and fails too.
    EXPECT_LT(opaque, box.width() * box.height() * 95 / 100) << "a filled rectangle";
}

// Pixels whose colour or cover differ clearly.
int Differences(const QImage& a, const QImage& b, bool shapeOnly)
{
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    int count = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col) {
            if (shapeOnly) {
                // Shape only: a pixel counts when it is opaque in one picture and not the other,
                // whatever the colours.
                count += Opaque(x, col, row) != Opaque(y, col, row);
                continue;
            }
            const QRgb p = x.pixel(col, row), q = y.pixel(col, row);
            // Summed over four channels: (100,100,100,255) against (130,130,130,255) gives 90 and
            // counts; 20 per colour channel gives 60 and does not.
            const int distance = std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q))
                + std::abs(qBlue(p) - qBlue(q)) + std::abs(qAlpha(p) - qAlpha(q));
            count += distance > 60;
        }
    return count;
}

void ExpectAllApart(const QList<TNamedImage>& images, bool shapeOnly)
{
    // Each pair is compared once, and fewer than 8 differing pixels fails with both names.
    for (int i = 0; i < images.size(); ++i)
        for (int j = i + 1; j < images.size(); ++j)
            EXPECT_GE(Differences(images[i].Image, images[j].Image, shapeOnly), 8)
                << images[i].Name.toStdString() << " and " << images[j].Name.toStdString()
                << (shapeOnly ? " have the same shape" : " look alike");
}

QList<TNamedImage> FromList(const TPngImageList& list)
{
    QList<TNamedImage> result;
    for (int i = 0; i < list.Count(); ++i)
        result << TNamedImage { list.Name(i), list.Image(i) };
    return result;
}

QList<TNamedImage> FromActions(const QList<QAction*>& actions, QSize size)
{
    QList<TNamedImage> result;
    for (QAction* action : actions)
        result << TNamedImage { action->text(), action->icon().pixmap(size).toImage() };
    return result;
}

// All pictures side by side, four times their size, to look at.
void SaveSheet(const QList<QList<TNamedImage>>& rows, const QString& name)
{
    int columns = 0;
    for (const auto& row : rows)
        columns = std::max(columns, int(row.size()));
    // Each picture gets a 104-pixel cell with a 4-pixel margin and is scaled into 96x96; six lists
    // of at most 14 pictures give a 1456x624 sheet.
    QImage sheet(columns * 104, int(rows.size()) * 104, QImage::Format_ARGB32);
    sheet.fill(Qt::white);
    QPainter p(&sheet);
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size(); ++c)
            p.drawImage(QRect(c * 104 + 4, r * 104 + 4, 96, 96), rows[r][c].Image);
    // Painting is ended before the sheet is saved.
    p.end();
    QDir().mkpath(QStringLiteral(QS_SCREENSHOT_DIR));
    sheet.save(QStringLiteral(QS_SCREENSHOT_DIR "/") + name + QStringLiteral(".png"));
}

class Images : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RegisterAll(); }
    // Each test gets fresh project data in its own sandbox; Module is declared after Box, so it is
    // destroyed first.
    void SetUp() override { Module = CreateProjectData<TSQLiteProjectData>(Box.Setup()); }
    TSandbox Box;
    std::unique_ptr<TSQLiteProjectData> Module;
};

TEST_F(Images, EveryPictureIsDrawnAndToldApartFromTheOthersOfItsList)
{
    TTreeFrame tree;
    TFilesFrame files;
    TTableDataFrame data;
    // The three commands of the files panel, checked once at the toolbar's size and once at the
    // size its buttons show.
    QList<QAction*> shell = { files.miShowAll, files.miAddDatabase, files.miGo };
    struct TList {
        const char* Name;
        QList<TNamedImage> Images;
        QSize Size;
        int Count;
    };
    // Count is the number of named entries expected once separators are dropped.
    const TList lists[] = {
        { "tree", FromList(*Module->ilTree()), QSize(16, 16), 14 },
        { "SQL editor", FromList(*Module->ilSQLEdit()), QSize(16, 16), 4 },
        { "tree toolbar", FromActions(tree.tbTree->actions(), QSize(24, 24)), QSize(24, 24), 5 },
        { "files panel", FromActions(shell, QSize(24, 24)), QSize(24, 24), 3 },
        { "files panel, as its buttons show them", FromActions(shell, QSize(16, 16)), QSize(16, 16), 3 },
        { "paging", FromActions({ data.miFirst, data.miPrev, data.miNext, data.miLast }, QSize(16, 16)),
            QSize(16, 16), 4 },
    };
    QList<QList<TNamedImage>> sheet;
    for (const TList& list : lists) {
        SCOPED_TRACE(list.Name);
        QList<TNamedImage> images;
        // Separators of a toolbar carry no picture.
        for (const TNamedImage& image : list.Images)
            if (!image.Name.isEmpty())
                images << image;
        EXPECT_EQ(images.size(), list.Count);
        for (const TNamedImage& image : images)
            ExpectPicture(image, list.Size);
        // Here colour counts too, unlike the family check below.
        ExpectAllApart(images, false);
        // One sheet row per list.
        sheet << images;
    }
    SaveSheet(sheet, QStringLiteral("image_lists"));
}

TEST_F(Images, ColumnTypeFamiliesDifferInShapeAndDisabledDatabaseIsGrey)
{
    const TPngImageList& tree = *Module->ilTree();
    QList<TNamedImage> families;
    // Compared by shape alone, so families told apart only by colour fail.
    for (const char* name :
        { "field_binary", "field_numeric", "field_text", "field_date", "field_key", "column" })
        families << TNamedImage { QString::fromLatin1(name),
            tree.Image(ImageIndexOf(&tree, QString::fromLatin1(name))) };
    ExpectAllApart(families, true);
    // A table, a column, a folder and a database have shapes of their own (a database within a file
    // is the file's drum in another colour).
    QList<TNamedImage> kinds;
    for (const char* name : { "table", "view", "index", "column", "folder", "server", "index_column" })
        kinds << TNamedImage { QString::fromLatin1(name),
            tree.Image(ImageIndexOf(&tree, QString::fromLatin1(name))) };
    ExpectAllApart(kinds, true);

    // The unavailable database is the database, greyed.
    const auto saturation = [](const QImage& image) {
        // The highest HSV saturation, 0 to 255, among opaque pixels; transparent pixels are
        // skipped since their colour is not seen.
        int most = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (Opaque(image, x, y))
                    most = std::max(most, QColor::fromRgba(image.pixel(x, y)).hsvSaturation());
        return most;
    };
    const QImage database = tree.Image(ImageIndexOf(&tree, QStringLiteral("database")));
    const QImage disabled = tree.Image(ImageIndexOf(&tree, QStringLiteral("database_disabled")));
    // Not one pixel may differ in opacity, so the disabled picture is the database's outline
    // recoloured.
    EXPECT_EQ(Differences(database, disabled, true), 0) << "the same shape";
    // Greyed means no opaque pixel above 40 saturation, while the normal picture has one above
    // 120.
    EXPECT_LT(saturation(disabled), 40);
    EXPECT_GT(saturation(database), 120);
}

} // namespace

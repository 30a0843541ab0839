// A list of named images of one size, as the tree, the tabs and the menus use them: images are found
// by name and shown by position.
#pragma once
#include <QIcon>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

class TPngImageList {
public:
    explicit TPngImageList(QSize ImageSize = QSize(16, 16))
        : FImageSize(ImageSize)
    {
    }

    // Images of another size are scaled to the list's size.
    void Add(const QString& Name, const QImage& Image);
    int Count() const { return static_cast<int>(FNames.size()); }
    QSize ImageSize() const { return FImageSize; }
    // Name and image at a position; an empty name and a null image outside the list.
    QString Name(int Index) const;
    QImage Image(int Index) const;
    QIcon Icon(int Index) const;
    // Position of the first image of that name; -1 when there is none.
    int IndexOf(const QString& Name, Qt::CaseSensitivity Sensitivity) const;

private:
    QSize FImageSize;
    QList<QString> FNames;
    QList<QImage> FImages;
};

// Position of the first image named Name, letter case significant; -1 when absent or without a list.
int ImageIndexOf(const TPngImageList* ImageList, const QString& Name);

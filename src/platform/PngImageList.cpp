// Named image list.
#include "platform/PngImageList.h"

#include <QPixmap>

void TPngImageList::Add(const QString& Name, const QImage& Image)
{
    FNames.append(Name);
    // A null image is kept as it is. Any other image of a different size is scaled to fit inside
    // the list's size, keeping its proportions, so a 32×16 image becomes 16×8 in a 16×16 list.
    if (!Image.isNull() && Image.size() != FImageSize)
        FImages.append(Image.scaled(FImageSize, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    else
        FImages.append(Image);
}

QString TPngImageList::Name(int Index) const
{
    return Index >= 0 && Index < Count() ? FNames[Index] : QString();
}

QImage TPngImageList::Image(int Index) const
{
    return Index >= 0 && Index < Count() ? FImages[Index] : QImage();
}

QIcon TPngImageList::Icon(int Index) const
{
    const QImage image = Image(Index);
    return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
}

int TPngImageList::IndexOf(const QString& Name, Qt::CaseSensitivity Sensitivity) const
{
    // Names may repeat, and the earliest position wins.
    for (int i = 0; i < Count(); ++i)
        if (FNames[i].compare(Name, Sensitivity) == 0)
            return i;
    return -1;
}

int ImageIndexOf(const TPngImageList* ImageList, const QString& Name)
{
    return ImageList ? ImageList->IndexOf(Name, Qt::CaseSensitive) : -1;
}

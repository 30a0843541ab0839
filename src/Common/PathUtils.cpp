// Path routines over Qt's file and folder services.
#include "PathUtils.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {

bool IsSeparator(QChar c)
{
    return c == QLatin1Char('/') || c == QLatin1Char('\\');
}

TUrlOpener& Opener()
{
    static TUrlOpener opener;
    return opener;
}

} // namespace

QString GetAppFolder()
{
    return IncludeTrailingSlash(QCoreApplication::applicationDirPath());
}

QString IncludeTrailingSlash(const QString& Path)
{
    if (Path.isEmpty() || IsSeparator(Path.back()))
        return Path;
    // File paths here are absolute and so hold a "/"; a text without one is a settings key path.
    return Path + (Path.contains(QLatin1Char('/')) ? QLatin1Char('/') : QLatin1Char('\\'));
}

QString ExcludeTrailingSlash(const QString& Path)
{
    if (Path.size() >= 2 && IsSeparator(Path.back()))
        return Path.left(Path.size() - 1);
    return Path;
}

QString ExtractFolder(const QString& Path)
{
    const qsizetype pos = std::max(Path.lastIndexOf(QLatin1Char('/')), Path.lastIndexOf(QLatin1Char('\\')));
    return pos < 0 ? QString() : Path.left(pos + 1);
}

QString GetTempFolder()
{
    const QString temp = QDir::tempPath();
    return temp.isEmpty() ? QString() : IncludeTrailingSlash(temp);
}

QString GetAppDataFolder()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return folder.isEmpty() ? GetTempFolder() : folder;
}

bool PathExists(const QString& Path)
{
    const QString name = ExcludeTrailingSlash(Path);
    if (name.isEmpty())
        return false;
    const QFileInfo info(name);
    return info.exists() || info.isSymLink();
}

bool IsFolderReadOnly(const QString& Folder)
{
    // No folder named: nothing to write in. The probe goes into the folder itself, joined with "/"
    // whatever the name ends in, so a relative or missing folder never puts it anywhere else.
    if (Folder.isEmpty())
        return true;
    const QString base = Folder + (Folder.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/"))
        + QStringLiteral("Tmp$$$");
    // Never replaces a file that happens to carry the probe's name: that file is someone's data.
    for (int attempt = 0; attempt < 16; ++attempt) {
        QFile probe(base + QString::number(QDateTime::currentMSecsSinceEpoch() + attempt));
        if (probe.exists() || QFileInfo(probe.fileName()).isSymLink())
            continue;
        if (!probe.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return true;
        const bool written = probe.write("\0", 1) == 1 && probe.flush();
        probe.close();
        probe.remove();
        return !written;
    }
    return true;
}

bool GetSpecialFolderPath(int CSIDL, QString& Path)
{
    Path.clear();
    QStandardPaths::StandardLocation location;
    switch (CSIDL) {
    case CSIDL_DESKTOP:
    case CSIDL_DESKTOPDIRECTORY:
        location = QStandardPaths::DesktopLocation;
        break;
    case CSIDL_PERSONAL:
        location = QStandardPaths::DocumentsLocation;
        break;
    case CSIDL_MYMUSIC:
        location = QStandardPaths::MusicLocation;
        break;
    case CSIDL_MYVIDEO:
        location = QStandardPaths::MoviesLocation;
        break;
    case CSIDL_APPDATA:
        location = QStandardPaths::GenericConfigLocation;
        break;
    case CSIDL_LOCAL_APPDATA:
        location = QStandardPaths::GenericDataLocation;
        break;
    case CSIDL_MYPICTURES:
        location = QStandardPaths::PicturesLocation;
        break;
    default:
        return false;
    }
    Path = QStandardPaths::writableLocation(location);
    return !Path.isEmpty();
}

void SetUrlOpener(TUrlOpener Opener_)
{
    Opener() = std::move(Opener_);
}

bool ShellExecuteFile(const QString& FileName, const QString& Params, const QString& Dir, int ShowCmd)
{
    Q_UNUSED(Params);
    Q_UNUSED(ShowCmd);
    if (FileName.isEmpty())
        return false;
    // Two or more letters before ":" make a scheme; a single letter would be a drive of another system.
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
    QUrl url;
    if (scheme.match(FileName).hasMatch()) {
        url = QUrl(FileName, QUrl::TolerantMode);
    } else {
        QString file = FileName;
        if (QDir::isRelativePath(file) && !Dir.isEmpty())
            file = QDir(Dir).filePath(file);
        url = QUrl::fromLocalFile(file);
    }
    if (!url.isValid())
        return false;
    const TUrlOpener& opener = Opener();
    return opener ? opener(url) : QDesktopServices::openUrl(url);
}

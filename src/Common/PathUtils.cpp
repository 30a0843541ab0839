// Path routines over Qt's file and folder services.
#include "Common/PathUtils.h"
#include "platform/AtomicFile.h"
#include "platform/CodePage.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// File paths here are absolute and so hold a "/", and in them "\" is a byte of a name like any other;
// a text without "/" is a settings key path, whose separator is "\".
QChar SeparatorOf(const QString& Path)
{
    return Path.contains(QLatin1Char('/')) ? QLatin1Char('/') : QLatin1Char('\\');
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
    if (Path.isEmpty() || Path.back() == SeparatorOf(Path))
        return Path;
    return Path + SeparatorOf(Path);
}

QString ExcludeTrailingSlash(const QString& Path)
{
    if (Path.size() >= 2 && Path.back() == SeparatorOf(Path))
        return Path.left(Path.size() - 1);
    return Path;
}

QString ExtractFolder(const QString& Path)
{
    const qsizetype pos = Path.lastIndexOf(SeparatorOf(Path));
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
    // The object itself, also a link whose target is missing; by the file system's own bytes, which
    // Qt's conversion would not give for a name that is not UTF-8.
    struct stat st;
    return lstat(CodePage::EncodeName(name).constData(), &st) == 0;
}

bool IsFolderReadOnly(const QString& Folder)
{
    // No folder named: nothing to write in. The probe goes into the folder itself, joined with "/"
    // whatever the name ends in, so a relative or missing folder never puts it anywhere else. By the
    // file system's own bytes, as PathExists does: Qt's conversion would name another folder.
    if (Folder.isEmpty())
        return true;
    const QByteArray base = CodePage::EncodeName(Folder
        + (Folder.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) + QStringLiteral("Tmp$$$"));
    // Never replaces a file, or follows a link, that happens to carry the probe's name: that is
    // someone's data.
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QByteArray name = base + QByteArray::number(QDateTime::currentMSecsSinceEpoch() + attempt);
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return true;
        }
        bool written = false;
        {
            // A file size limit of nothing fails the probe as a full disk does.
            const TFileSizeSignalGuard noSignal;
            written = ::write(fd, "", 1) == 1;
        }
        const bool closed = ::close(fd) == 0;
        ::unlink(name.constData());
        return !(written && closed);
    }
    return true;
}

namespace {

// The first folder of a kind that is not the user's own: the system's, after the user's writable one.
QString SystemLocation(QStandardPaths::StandardLocation Location)
{
    const QString own = QStandardPaths::writableLocation(Location);
    for (const QString& folder : QStandardPaths::standardLocations(Location))
        if (folder != own)
            return folder;
    return QString();
}

QString WithSubfolder(const QString& Folder, const char* Sub)
{
    return Folder.isEmpty() ? QString() : Folder + QLatin1Char('/') + QLatin1String(Sub);
}

// The folder that stands for a shell folder number, existing or not; empty for a number without one.
QString FolderOf(int CSIDL)
{
    using QSP = QStandardPaths;
    QString Path;
    switch (CSIDL) {
    case CSIDL_DESKTOP:
    case CSIDL_DESKTOPDIRECTORY:
        Path = QSP::writableLocation(QSP::DesktopLocation);
        break;
    case CSIDL_PROGRAMS:
    case CSIDL_STARTMENU:
        Path = QSP::writableLocation(QSP::ApplicationsLocation);
        break;
    case CSIDL_COMMON_PROGRAMS:
    case CSIDL_COMMON_STARTMENU:
        Path = SystemLocation(QSP::ApplicationsLocation);
        break;
    case CSIDL_STARTUP:
        Path = WithSubfolder(QSP::writableLocation(QSP::GenericConfigLocation), "autostart");
        break;
    case CSIDL_COMMON_STARTUP:
        Path = WithSubfolder(SystemLocation(QSP::GenericConfigLocation), "autostart");
        break;
    case CSIDL_PERSONAL:
        Path = QSP::writableLocation(QSP::DocumentsLocation);
        break;
    case CSIDL_MYMUSIC:
        Path = QSP::writableLocation(QSP::MusicLocation);
        break;
    case CSIDL_MYVIDEO:
        Path = QSP::writableLocation(QSP::MoviesLocation);
        break;
    case CSIDL_MYPICTURES:
        Path = QSP::writableLocation(QSP::PicturesLocation);
        break;
    case CSIDL_FONTS:
        Path = QSP::writableLocation(QSP::FontsLocation);
        break;
    case CSIDL_TEMPLATES:
        Path = QSP::writableLocation(QSP::TemplatesLocation);
        break;
    case CSIDL_APPDATA:
        Path = QSP::writableLocation(QSP::GenericConfigLocation);
        break;
    case CSIDL_COMMON_APPDATA:
        Path = SystemLocation(QSP::GenericConfigLocation);
        break;
    case CSIDL_LOCAL_APPDATA:
        Path = QSP::writableLocation(QSP::GenericDataLocation);
        break;
    case CSIDL_INTERNET_CACHE:
        Path = QSP::writableLocation(QSP::GenericCacheLocation);
        break;
    case CSIDL_PROFILE:
        Path = QSP::writableLocation(QSP::HomeLocation);
        break;
    default:
        break;
    }
    return Path;
}

} // namespace

bool GetSpecialFolder(int CSIDL, QString& Path)
{
    Path = FolderOf(CSIDL & ~CSIDL_FLAG_MASK);
    if (Path.isEmpty())
        return false;
    if (CSIDL & CSIDL_FLAG_CREATE)
        QDir().mkpath(Path);
    // A folder that is not there is not found, so callers take their own fallback.
    if (!(CSIDL & CSIDL_FLAG_DONT_VERIFY) && !QFileInfo(Path).isDir()) {
        Path.clear();
        return false;
    }
    return true;
}

bool GetSpecialFolderPath(int CSIDL, QString& Path)
{
    return GetSpecialFolder(CSIDL, Path);
}

bool OpenCurrentToken(TAccessToken& Token)
{
    Token.User = geteuid();
    Token.Group = getegid();
    Token.Groups.clear();
    // The group list can change between asking for its size and reading it.
    for (int attempt = 0; attempt < 4; ++attempt) {
        const int count = getgroups(0, nullptr);
        if (count < 0)
            return false;
        Token.Groups.resize(size_t(count));
        const int read = getgroups(count, Token.Groups.data());
        if (read >= 0) {
            Token.Groups.resize(size_t(read));
            return true;
        }
        if (errno != EINVAL)
            return false;
    }
    return false;
}

bool CheckTokenMembershipFallback(const TAccessToken* TokenHandle, gid_t SidToCheck, bool& IsMember)
{
    IsMember = false;
    TAccessToken current;
    if (!TokenHandle) {
        if (!OpenCurrentToken(current))
            return false;
        TokenHandle = &current;
    }
    IsMember = TokenHandle->Group == SidToCheck
        || std::find(TokenHandle->Groups.begin(), TokenHandle->Groups.end(), SidToCheck)
            != TokenHandle->Groups.end();
    return true;
}

bool CheckTokenMembershipFallback(const TAccessToken* TokenHandle, const QString& GroupName, bool& IsMember)
{
    IsMember = false;
    const QByteArray name = CodePage::EncodeName(GroupName);
    if (name.isEmpty() || name.contains('\0'))
        return false;
    long size = sysconf(_SC_GETGR_R_SIZE_MAX);
    std::vector<char> buffer(size_t(size > 0 ? size : 1024));
    group entry {};
    group* found = nullptr;
    int error;
    while ((error = getgrnam_r(name.constData(), &entry, buffer.data(), buffer.size(), &found)) == ERANGE)
        buffer.resize(buffer.size() * 2);
    if (error != 0 || !found)
        return false;
    return CheckTokenMembershipFallback(TokenHandle, found->gr_gid, IsMember);
}

const TCheckTokenMembership CheckTokenMembership = &CheckTokenMembershipFallback;

namespace {

// The address of a file by its bytes: bytes that are not UTF-8 stay percent-encoded, where
// QUrl::fromLocalFile would write another name for them.
QUrl LocalFileUrl(const QString& File)
{
    const QByteArray path = CodePage::EncodeName(File).toPercentEncoding("/:@!$&'()*+,;=[]");
    return QUrl::fromEncoded(
        (File.startsWith(QLatin1Char('/')) ? "file://" : "file:") + path, QUrl::TolerantMode);
}

} // namespace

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
        url = LocalFileUrl(file);
    }
    if (!url.isValid())
        return false;
    const TUrlOpener& opener = Opener();
    return opener ? opener(url) : QDesktopServices::openUrl(url);
}

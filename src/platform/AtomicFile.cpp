#include "platform/AtomicFile.h"
#include "platform/CodePage.h"
#include <QDir>
#include <QRandomGenerator>
#include <algorithm>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

[[noreturn]] void Fail(const char* What, const QString& FileName, const QString& Reason)
{
    throw EFCreateError(
        QStringLiteral("Cannot %1 file \"%2\". %3").arg(QLatin1String(What), FileName, Reason));
}

[[noreturn]] void Fail(const char* What, const QString& FileName, int Error)
{
    Fail(What, FileName, qt_error_string(Error));
}

QByteArray FolderOf(const QByteArray& Path)
{
    const qsizetype slash = Path.lastIndexOf('/');
    if (slash < 0)
        return ".";
    return slash == 0 ? QByteArray("/") : Path.left(slash);
}

// The file that a save replaces: a link is followed to the file it names (relative links from the
// link's own folder), so that saving through a link keeps the link.
QByteArray ResolveLinks(QByteArray Path, const QString& FileName)
{
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (lstat(Path.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
            return Path;
        QByteArray link(st.st_size > 0 ? st.st_size + 1 : 4096, Qt::Uninitialized);
        const ssize_t n = readlink(Path.constData(), link.data(), size_t(link.size()));
        if (n < 0)
            Fail("write", FileName, errno);
        link.truncate(n);
        Path = link.startsWith('/') ? link : FolderOf(Path) + '/' + link;
    }
    Fail("write", FileName, ELOOP);
}

[[noreturn]] void FailToRead(const char* What, const QString& FileName, int Error)
{
    throw EFOpenError(QStringLiteral("Cannot %1 file \"%2\". %3")
                          .arg(QLatin1String(What), FileName, qt_error_string(Error)));
}

[[noreturn]] void NotAFile(const QString& FileName, mode_t Kind)
{
    throw ENotAFile(FileName, NotAFileReason(Kind));
}

bool Sync(int Fd)
{
    while (fsync(Fd) != 0)
        if (errno != EINTR)
            return false;
    return true;
}

} // namespace

TFileSizeSignalGuard::TFileSizeSignalGuard()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGXFSZ);
    pthread_sigmask(SIG_BLOCK, &set, &FOld);
}

TFileSizeSignalGuard::~TFileSizeSignalGuard()
{
    // Blocked already before: whatever is pending belongs to whoever blocked it.
    if (sigismember(&FOld, SIGXFSZ))
        return;
    // The signal a write past the limit raised meanwhile is taken here, before it could end the process.
    // The error that the write reported is what the caller reads.
    const int error = errno;
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGXFSZ);
    const timespec now {};
    while (sigtimedwait(&set, nullptr, &now) == SIGXFSZ) { }
    pthread_sigmask(SIG_SETMASK, &FOld, nullptr);
    errno = error;
}

QString NotAFileReason(mode_t Mode)
{
    if (S_ISREG(Mode))
        return QString();
    if (S_ISDIR(Mode))
        return qt_error_string(EISDIR);
    if (S_ISFIFO(Mode))
        return QStringLiteral("Is a named pipe");
    if (S_ISSOCK(Mode))
        return QStringLiteral("Is a socket");
    if (S_ISCHR(Mode) || S_ISBLK(Mode))
        return QStringLiteral("Is a device");
    if (S_ISLNK(Mode))
        return QStringLiteral("Is a symbolic link");
    return QStringLiteral("Is not a regular file");
}

std::optional<QByteArray> ReadWholeFile(const QString& FileName, mode_t* Mode)
{
    const QByteArray name = CodePage::EncodeName(FileName);
    // Looked at before it is opened: opening a named pipe waits for a writer, and opening a device may
    // do something to it.
    struct stat st;
    if (stat(name.constData(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return std::nullopt;
        FailToRead("open", FileName, errno);
    }
    if (!S_ISREG(st.st_mode))
        NotAFile(FileName, st.st_mode);
    // Something else may have taken its place since: the open does not wait for it either.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return std::nullopt;
        FailToRead("open", FileName, errno);
    }
    QByteArray bytes;
    try {
        if (fstat(fd, &st) != 0)
            FailToRead("read", FileName, errno);
        if (!S_ISREG(st.st_mode))
            NotAFile(FileName, st.st_mode);
        // A size only as a hint: a file that grows or shrinks meanwhile is read as it then is.
        bytes.reserve(qsizetype(std::min<off_t>(st.st_size, 1 << 26)) + 1);
        char chunk[65536];
        for (;;) {
            const ssize_t n = ::read(fd, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                FailToRead("read", FileName, errno);
            if (n == 0)
                break;
            bytes.append(chunk, n);
        }
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
    if (Mode)
        *Mode = st.st_mode & 07777;
    return bytes;
}

namespace {

bool IsFolder(const QByteArray& Path)
{
    struct stat st;
    return stat(Path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// 0, or the error of the folder Failed that could not be made.
int MakeFolders(const QByteArray& Path, QByteArray& Failed)
{
    if (::mkdir(Path.constData(), 0777) == 0)
        return 0;
    int error = errno;
    if (error == ENOENT) {
        const QByteArray parent = FolderOf(Path);
        if (parent != Path && parent != ".") {
            if (const int above = MakeFolders(parent, Failed))
                return above;
            if (::mkdir(Path.constData(), 0777) == 0)
                return 0;
            error = errno;
        }
    }
    if (error == EEXIST) {
        if (IsFolder(Path))
            return 0;
        error = ENOTDIR; // a file, or a link to nothing, holds the folder's name
    }
    Failed = Path;
    return error;
}

} // namespace

void MakeFolderPath(const QString& Folder)
{
    QByteArray path = CodePage::EncodeName(Folder);
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    if (path.isEmpty() || IsFolder(path))
        return;
    QByteArray failed;
    if (const int error = MakeFolders(path, failed))
        throw EFCreateError(QStringLiteral("Cannot create folder \"%1\". %2")
                                .arg(CodePage::DecodeName(failed), qt_error_string(error)));
}

bool WriteAndSync(int Fd, QByteArrayView Bytes)
{
    const TFileSizeSignalGuard noSignal;
    const char* data = Bytes.data();
    size_t size = size_t(Bytes.size());
    while (size > 0) {
        const ssize_t n = ::write(Fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC; // a regular file that takes no more bytes is full
            return false;
        }
        data += n;
        size -= size_t(n);
    }
    return Sync(Fd);
}

void WriteFileAtomically(const QString& FileName, QByteArrayView Bytes, mode_t NewMode)
{
    const QByteArray target = ResolveLinks(CodePage::EncodeName(FileName), FileName);
    const QByteArray folder = FolderOf(target);
    struct stat old;
    const bool exists = stat(target.constData(), &old) == 0;
    // What is no file (a folder, a named pipe someone reads from, a device) is not ours to replace.
    if (exists && !S_ISREG(old.st_mode))
        Fail("write", FileName, NotAFileReason(old.st_mode));
    // The rename would replace a file whatever its own permissions say: a file the user made read-only
    // (or one on a read-only file system) is refused here, with the system's reason. The check is the
    // one the kernel makes for the effective user, as an open for writing would.
    if (exists && faccessat(AT_FDCWD, target.constData(), W_OK, AT_EACCESS) != 0)
        Fail("write", FileName, errno);

    // A hidden name beside the target, short enough for any file name, made only if no file has it. It is
    // born with the permissions the result will have, so that no one else can open it meanwhile: a
    // private file's content is never readable by others, not even for a moment.
    const mode_t mode = exists ? (old.st_mode & 0777) : (NewMode & 0777);
    const QByteArray base = target.mid(target.lastIndexOf('/') + 1).left(200);
    QByteArray temp;
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
        temp = folder + "/." + base + '.' + QByteArray::number(QRandomGenerator::global()->generate(), 36);
        fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0 && (errno != EEXIST || attempt >= 100)) {
            // The temporary file is what could not be made, not the file being saved.
            const QString reason = qt_error_string(errno);
            const QString place = QDir::cleanPath(CodePage::DecodeName(target));
            throw EFCreateError(target == CodePage::EncodeName(FileName)
                    ? QStringLiteral("Cannot create a temporary file beside \"%1\". %2").arg(FileName, reason)
                    : QStringLiteral(
                        "Cannot create a temporary file beside \"%1\", which \"%2\" links to. %3")
                          .arg(place, FileName, reason));
        }
    }
    auto abandon = [&](int Error) {
        if (fd >= 0)
            ::close(fd);
        ::unlink(temp.constData());
        Fail("write", FileName, Error);
    };
    // The user's mask may have narrowed the mode: the file keeps exactly the permissions it had.
    if (exists && fchmod(fd, old.st_mode & 07777) != 0)
        abandon(errno);
    if (!WriteAndSync(fd, Bytes))
        abandon(errno);
    // A failing close can still report a write that never happened (on network file systems).
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0 && errno != EINTR)
        abandon(errno);
    if (::rename(temp.constData(), target.constData()) != 0) {
        const int error = errno;
        ::unlink(temp.constData());
        Fail("replace", FileName, error);
    }
    // The rename itself reaches the disk with the folder. Nothing can be undone from here: a folder
    // that cannot be synced (some file systems refuse) still holds the complete new file.
    const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        Sync(dir);
        ::close(dir);
    }
}

// Saving a document to a file: a save that fails (a full disk, a file size limit, a folder that cannot be
// written) leaves the old file byte for byte as it was and nothing beside it, and says which file and why;
// once there is room again the save goes through and reads back.
#include "Common/xml/XMLImpl.h"
#include "Common/xml/xXML.h"
#include "Common/xml/xXMLParser.h"
#include "FileBytes.h"
#include "FileSizeLimit.h"
#include "XmlSameTree.h"
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A server list of Entries databases whose paths start with Stem.
std::unique_ptr<TxmlNode> ServerList(int Entries, const QString& Stem)
{
    auto root = std::make_unique<TxmlNode>();
    root->SetName("Root");
    TxmlNode* list = root->Add("servers");
    for (int i = 0; i < Entries; ++i) {
        TxmlNode* s = list->Add("server");
        s->SetValues("class", "SQLite");
        s->SetValues("server", QStringLiteral("/home/user/%1-%2.db").arg(Stem).arg(i));
    }
    return root;
}

// Every name in the folder, hidden ones included.
QStringList Entries(const QString& Folder)
{
    return QDir(Folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// The message of the EFCreateError that Save raises, or "no error".
QString SaveError(const std::function<void()>& Save)
{
    try {
        Save();
    } catch (const EFCreateError& e) {
        return e.Message();
    }
    return QStringLiteral("no error");
}

} // namespace

TEST(XmlSave, AWriteCutShortKeepsTheOldFileAndSaysWhy)
{
    // Documents smaller and larger than a page, the limit falling at the start, inside the first page,
    // at its end, past it and in the middle.
    for (int entries : { 3, 300 }) {
        auto doc = ServerList(entries, QStringLiteral("new"));
        const QByteArray bytes = doc->SaveToBytes();
        std::vector<qint64> limits { 0, 1, bytes.size() / 2, bytes.size() - 1 };
        if (bytes.size() > 4097)
            limits.insert(limits.end(), { 4095, 4096, 4097 });
        for (qint64 limit : limits) {
            SCOPED_TRACE(std::to_string(bytes.size()) + " bytes, limit " + std::to_string(limit));
            QTemporaryDir dir;
            const QString path = dir.filePath("servers.xml");
            const QByteArray old = ServerList(40, QStringLiteral("old"))->SaveToBytes();
            WriteBytes(path, old);
            QString error;
            {
                FileSizeLimit fsize { rlim_t(limit) };
                error = SaveError([&] { doc->SaveToFile(path); });
            }
            EXPECT_TRUE(error.contains(path)) << error.toStdString();
            EXPECT_TRUE(error.contains("File too large")) << error.toStdString();
            EXPECT_EQ(ReadBytes(path), old);
            EXPECT_EQ(Entries(dir.path()), QStringList { "servers.xml" });

            // With room again the save goes through.
            doc->SaveToFile(path);
            EXPECT_EQ(ReadBytes(path), bytes);
            EXPECT_EQ(XmlSameTree::Difference(doc.get(), LoadXMLFile(path).get()), QByteArray());
            EXPECT_EQ(Entries(dir.path()), QStringList { "servers.xml" });
        }
    }

    // A first save that fails leaves no file at all; the other ways in fail the same way.
    QTemporaryDir dir;
    const QString path = dir.filePath("desktop.xml");
    auto doc = ServerList(3, QStringLiteral("x"));
    TxmlParser parser(doc.get());
    const IXMLNodePtr wrap = TXMLNodeWrap::Create(doc.get());
    FileSizeLimit fsize(10);
    EXPECT_NE(SaveError([&] { doc->SaveToFile(path); }), "no error");
    EXPECT_NE(SaveError([&] { parser.SaveToFile(path); }), "no error");
    EXPECT_NE(SaveError([&] { wrap->SaveToFile(path); }), "no error");
    EXPECT_EQ(Entries(dir.path()), QStringList());
}

// A stream into a file keeps small writes in its buffer: the failure shows only when it is flushed, and
// must still reach the caller.
TEST(XmlSave, AStreamIntoAFileThatCannotGrowReportsIt)
{
    for (int entries : { 3, 300 }) {
        SCOPED_TRACE(entries);
        QTemporaryDir dir;
        QFile f(dir.filePath("stream.xml"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        auto doc = ServerList(entries, QStringLiteral("s"));
        FileSizeLimit fsize(100);
        EXPECT_NE(SaveError([&] { doc->SaveToStream(f); }), "no error");
    }
    QBuffer memory;
    ASSERT_TRUE(memory.open(QIODevice::WriteOnly));
    ServerList(3, QStringLiteral("m"))->SaveToStream(memory);
    EXPECT_EQ(memory.data(), ServerList(3, QStringLiteral("m"))->SaveToBytes());
}

TEST(XmlSave, AFolderThatCannotBeWrittenKeepsTheOldFile)
{
    QTemporaryDir dir;
    QFile::setPermissions(dir.path(),
        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther
            | QFile::ReadGroup | QFile::ExeGroup);
    const QString folder = dir.filePath("settings");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + "/servers.xml";
    const QByteArray old = ServerList(2, QStringLiteral("old"))->SaveToBytes();
    WriteBytes(path, old);
    // The file itself may be written; its folder may not.
    QFile::setPermissions(path,
        QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther
            | QFile::WriteOther);
    QFile::setPermissions(folder,
        QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther
            | QFile::ExeOther);
    auto doc = ServerList(5, QStringLiteral("new"));
    QString error;
    {
        AsUnprivilegedUser nobody;
        error = SaveError([&] { doc->SaveToFile(path); });
    }
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_TRUE(error.contains(path)) << error.toStdString();
    EXPECT_TRUE(error.contains("Permission denied")) << error.toStdString();
    EXPECT_EQ(ReadBytes(path), old);
    EXPECT_EQ(Entries(folder), QStringList { "servers.xml" });
}

// The rename that replaces a file needs only its folder's permission: a file the user made read-only in
// their own folder, or reached through a link, is refused all the same with the system's reason and
// stays as it was, mode and all; so is a folder where the file should be. Once the user may write the
// file again, the save goes through.
TEST(XmlSave, AFileThatMayNotBeWrittenIsNotReplaced)
{
    QTemporaryDir dir;
    ASSERT_EQ(chmod(QFile::encodeName(dir.path()).constData(), 0711), 0);
    const QByteArray old = ServerList(2, QStringLiteral("old"))->SaveToBytes();
    struct TCase {
        const char* Name;
        const char* Target; // what is saved to, in a folder of the user's own
        int Reason;
    };
    const TCase cases[] = {
        { "read-only file", "servers.xml", EACCES },
        { "link to a read-only file", "link.xml", EACCES },
        { "folder in the file's place", "servers.xml", EISDIR },
    };
    auto doc = ServerList(5, QStringLiteral("new"));
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString folder = dir.filePath(QString::number(&c - cases));
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString file = folder + "/servers.xml";
        if (c.Reason == EISDIR) {
            ASSERT_TRUE(QDir().mkpath(file));
        } else {
            WriteBytes(file, old);
            ASSERT_EQ(chmod(QFile::encodeName(file).constData(), 0444), 0);
            (void)chown(QFile::encodeName(file).constData(), 65534, 65534);
        }
        const QString target = folder + QLatin1Char('/') + QLatin1String(c.Target);
        if (target != file) {
            ASSERT_EQ(symlink("servers.xml", QFile::encodeName(target).constData()), 0);
        }
        (void)chown(QFile::encodeName(folder).constData(), 65534, 65534);
        const QStringList before = Entries(folder);
        QString error;
        {
            AsUnprivilegedUser nobody;
            error = SaveError([&] { doc->SaveToFile(target); });
        }
        EXPECT_EQ(error,
            QStringLiteral("Cannot write file \"%1\". %2")
                .arg(target, QString::fromLocal8Bit(strerror(c.Reason))));
        EXPECT_EQ(Entries(folder), before) << "nothing left behind";
        if (c.Reason == EISDIR) {
            EXPECT_TRUE(QFileInfo(file).isDir());
            continue;
        }
        EXPECT_EQ(QFileInfo(target).isSymLink(), target != file);
        EXPECT_EQ(ReadBytes(file), old);
        struct stat st;
        ASSERT_EQ(stat(QFile::encodeName(file).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0444u);

        ASSERT_EQ(chmod(QFile::encodeName(file).constData(), 0644), 0);
        {
            AsUnprivilegedUser nobody;
            EXPECT_EQ(SaveError([&] { doc->SaveToFile(target); }), "no error");
        }
        EXPECT_EQ(ReadBytes(file), doc->SaveToBytes());
        EXPECT_EQ(Entries(folder), before);
        EXPECT_EQ(QFileInfo(target).isSymLink(), target != file);
    }
}

// The new file takes the old one's permissions, and a save through a symbolic link replaces the file it
// names and keeps the link.
TEST(XmlSave, PermissionsAndLinksAreKept)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("servers.xml");
    WriteBytes(path, "<servers/>");
    ASSERT_EQ(chmod(QFile::encodeName(path).constData(), 0640), 0);
    auto doc = ServerList(2, QStringLiteral("p"));
    doc->SaveToFile(path);
    struct stat st;
    ASSERT_EQ(stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    // A new file gets what the user's mask leaves of read and write for all.
    const mode_t mask = umask(027);
    const QString fresh = dir.filePath("fresh.xml");
    doc->SaveToFile(fresh);
    umask(mask);
    ASSERT_EQ(stat(QFile::encodeName(fresh).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    ASSERT_TRUE(QDir().mkpath(dir.filePath("real")));
    WriteBytes(dir.filePath("real/list.xml"), "<servers/>");
    const QString link = dir.filePath("link.xml");
    ASSERT_EQ(symlink("real/list.xml", QFile::encodeName(link).constData()), 0);
    doc->SaveToFile(link);
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(ReadBytes(dir.filePath("real/list.xml")), doc->SaveToBytes());
    EXPECT_EQ(Entries(dir.filePath("real")), QStringList { "list.xml" });
}

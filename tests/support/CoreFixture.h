// Shared pieces of the explorer model tests: a project data module over temporary folders, the
// fixture database, and a log of bus messages.
#pragma once
#include "Common/ClassMan.h"
#include "Common/MessageBus.h"
#include "project/dmSQLite.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <ostream>
#include <sqlite3.h>

// Readable QString values in failure messages.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace CoreFixture {

inline void RegisterAll()
{
    if (!ClassManager())
        InitClassManager();
    RegisterCoreClasses();
}

inline QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

inline void WriteFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Runs SQL on a database file directly, as another program would (creating the file when missing).
inline void ExecOnFile(const QString& path, const char* sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &error);
    const QString message = QString::fromUtf8(error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK) << message.toStdString();
}

// Builds a database file from the SQL text of a fixture file.
inline void MakeDatabaseFrom(const QString& path, const QString& sqlFile)
{
    const QByteArray sql = ReadFile(sqlFile);
    ASSERT_FALSE(sql.isEmpty()) << sqlFile.toStdString();
    ExecOnFile(path, sql.constData());
}

// Builds a database file from a fixture under tests/data/core.
inline void MakeDatabase(const QString& path, const QString& sqlFixture)
{
    MakeDatabaseFrom(path, QStringLiteral(QS_TEST_DATA "/core/") + sqlFixture);
}

// Records every message of the given subjects, in order.
class TBusLog final {
public:
    void Receive(IMessageBusEx*, const QString& Subject, const QVariant& Data)
    {
        Subjects << Subject;
        Payloads << Data;
    }
    void Listen(IMessageBusEx* bus, const QStringList& subjects)
    {
        bus->Subscribe(subjects, TMessageBusClientEvent(this, &TBusLog::Receive));
    }
    QStringList Subjects;
    QVariantList Payloads;
};

// A program folder holding the shipped scheme, and an empty per-user configuration folder.
class TSandbox {
public:
    TSandbox()
    {
        AppFolder = Dir.filePath(QStringLiteral("app"));
        ConfigFolder = Dir.filePath(QStringLiteral("config"));
        QDir().mkpath(AppFolder + QStringLiteral("/XML"));
        QFile::copy(QStringLiteral(QS_TEST_DATA "/../../resources/XML/SQLite.xml"),
            AppFolder + QStringLiteral("/XML/SQLite.xml"));
    }
    TProjectDataSetup Setup() const
    {
        TProjectDataSetup setup;
        setup.AppFolder = AppFolder;
        setup.AppDataFolder = ConfigFolder;
        setup.OnCreateError
            = [this](const std::exception& e) { CreateErrors << QString::fromUtf8(e.what()); };
        return setup;
    }
    QString DataFolder() const { return ConfigFolder + QStringLiteral("/Fernhollow/Quillstone/"); }
    QString Path(const QString& name) const { return Dir.filePath(name); }

    QTemporaryDir Dir;
    QString AppFolder;
    QString ConfigFolder;
    mutable QStringList CreateErrors;
};

} // namespace CoreFixture

// Database files for tests, built with the bare engine in a temporary folder.
#pragma once
#include "codec/codec.h"
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

class TSQLiteTestFolder {
public:
    QString Path(const QString& name) const { return FDir.filePath(name); }

    // Creates (or extends) a plain database file by running the SQL script on it.
    QString CreateDatabase(const QString& name, const char* script) const
    {
        const QString path = Path(name);
        sqlite3* db = nullptr;
        const int rc = sqlite3_open_v2(
            path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        EXPECT_EQ(rc, SQLITE_OK);
        char* error = nullptr;
        EXPECT_EQ(sqlite3_exec(db, script, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
        sqlite3_free(error);
        sqlite3_close(db);
        return path;
    }

    // The same for a file encrypted with the password through the page codec.
    QString CreateEncryptedDatabase(const QString& name, const QByteArray& password, const char* script) const
    {
        const QString path = Path(name);
        sqlite3* db = nullptr;
        const int rc = qsOpen(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
            password.constData(), int(password.size()));
        EXPECT_EQ(rc, SQLITE_OK);
        char* error = nullptr;
        EXPECT_EQ(sqlite3_exec(db, script, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
        sqlite3_free(error);
        EXPECT_EQ(qsClose(db), SQLITE_OK);
        return path;
    }

    QString CreateFile(const QString& name, const QByteArray& content) const
    {
        const QString path = Path(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return path;
    }

    // Bytes that are no database: a fixed pseudo-random page.
    static QByteArray RandomBytes(int size = 4096)
    {
        QByteArray bytes(size, '\0');
        quint32 x = 0x2545F491u;
        for (char& c : bytes) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            c = char(x >> 24);
        }
        return bytes;
    }

private:
    QTemporaryDir FDir;
};

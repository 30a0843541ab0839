// A file's bytes, read or written whole, for tests that compare what is on the disk.
#pragma once
#include <QByteArray>
#include <QFile>
#include <QString>
#include <gtest/gtest.h>

// Empty when the file cannot be read.
inline QByteArray ReadBytes(const QString& Path)
{
    QFile f(Path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void WriteBytes(const QString& Path, const QByteArray& Bytes)
{
    QFile f(Path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << Path.toStdString();
    ASSERT_EQ(f.write(Bytes), Bytes.size()) << Path.toStdString();
}

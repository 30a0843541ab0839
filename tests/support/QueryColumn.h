// The first column of every row that a statement of this layer gives, as text.
#pragma once
#include "platform/SQLiteDatabase.h"
#include "platform/SQLiteQuery.h"
#include <QStringList>

inline QStringList Column(TSQLite3Database& db, const QString& sql)
{
    TSQLite3Query q;
    q.SetDatabase(&db);
    q.SetSelectSQL(sql);
    q.Open();
    QStringList values;
    for (; !q.Eof(); q.Next())
        values << q.AsString(0);
    return values;
}

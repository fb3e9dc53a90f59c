#pragma once

#include "zklogsql.h"

#include <QList>

#include <functional>

class QSqlQuery;
class ZKLogStruct;

// Name of a row of TUser, TGroup, TGroupDevice or TGroupChannel; empty when there is none.
using LogNameLookup = std::function<QString(const QString &table, qint64 id)>;

// Turns the rows of an executed log search into entries with their display texts, in the
// order the rows come (newest first). A value that does not read as a number, or a code without
// a text, gives an empty text. The caller owns the entries.
QList<ZKLogStruct *> readLogRows(LogTable table, QSqlQuery &query, const LogNameLookup &names);

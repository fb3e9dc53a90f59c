#pragma once
// A data table's rows over the editions: column "company" holds each edition's company name, and
// a last row the default edition's.
#include "common/appconfig.h"

#include <QtTest/QtTest>

inline void addEditionRows()
{
    QTest::addColumn<QString>("company");
    int count = 0;
    const EditionProfile *profiles = editionProfiles(&count);
    for (int i = 0; i < count; ++i)
        QTest::newRow(profiles[i].companyName) << QString::fromLatin1(profiles[i].companyName);
    QTest::newRow("no edition") << QStringLiteral("quillmar");
}

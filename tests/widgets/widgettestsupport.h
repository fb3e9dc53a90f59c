#pragma once

#include "common/appconfig.h"
#include "common/uitexttable.h"
#include "programdir.h"

#include <QApplication>
#include <QFile>

// Loads the built English texts so forms show their real words, and creates the configuration.
inline void initWidgetTestEnvironment(bool withStyleSheet = false)
{
    if (!uiTextTable() || uiTextTable()->count() == 0)
        loadUiTextTable((orvadexProgramDir() + QStringLiteral("/Language/ENU.xml")));
    AppConfig::instance();
    if (withStyleSheet) {
        QFile sheet(QStringLiteral(":/qss/res/gray1/Quillmar_gray1.qss"));
        if (sheet.open(QIODevice::ReadOnly))
            qApp->setStyleSheet(QString::fromUtf8(sheet.readAll()));
    }
}

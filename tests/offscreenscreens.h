#pragma once

// The offscreen platform with screens of the given areas in place of its one 800 x 600 screen,
// for tests of window sizes and places. Called before the application object is made; a test run
// on another platform (a real display) keeps its own screens.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QRect>
#include <QTest>

inline void useOffscreenScreens(const QList<QRect> &screens)
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty() && platform != "offscreen")
        return;
    QJsonArray list;
    for (int i = 0; i < screens.size(); ++i) {
        const QRect &r = screens.at(i);
        list.append(QJsonObject{{QStringLiteral("name"), QStringLiteral("screen%1").arg(i)},
                                {QStringLiteral("x"), r.x()}, {QStringLiteral("y"), r.y()},
                                {QStringLiteral("width"), r.width()}, {QStringLiteral("height"), r.height()},
                                {QStringLiteral("logicalDpi"), 96}, {QStringLiteral("logicalBaseDpi"), 96},
                                {QStringLiteral("dpr"), 1}});
    }
    const QString path = QDir::temp().filePath(QStringLiteral("offscreen-screens-%1.json").arg(QCoreApplication::applicationPid()));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    file.write(QJsonDocument(QJsonObject{{QStringLiteral("screens"), list}}).toJson());
    file.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + path.toLocal8Bit());
}

// QTEST_MAIN with the offscreen screens given.
#define ORVADEX_TEST_MAIN_ON_SCREENS(TestObject, ...)                                                 \
    int main(int argc, char *argv[])                                                                  \
    {                                                                                                 \
        useOffscreenScreens({__VA_ARGS__});                                                           \
        QApplication app(argc, argv);                                                                 \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                      \
        TestObject tc;                                                                                \
        QTEST_SET_MAIN_SOURCE_PATH                                                                    \
        return QTest::qExec(&tc, argc, argv);                                                         \
    }

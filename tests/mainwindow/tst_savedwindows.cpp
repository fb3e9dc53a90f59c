#include "mainwindow/mainwindow_savedwindows.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

class TestSavedWindows : public QObject
{
    Q_OBJECT
private slots:
    void twoWindowsWithTabsOrdersAndCurrentTabsComeBack();
    void liveStateAndMapIdsComeBack();
    void emptyPaneListIsAnArrayOfSizeZero();
    void nothingSavedGivesNoRecords();
    void savingAgainReplacesTheLayout();
    void missingValuesReadAsEmptyValues();
    void viewsAreSortedByOrder_data();
    void viewsAreSortedByOrder();
    void defaultPositionCentresTheWindow_data();
    void defaultPositionCentresTheWindow();
    void restoredSizeRules_data();
    void restoredSizeRules();
    void windowOnARemovedScreenIsBroughtBack();
    void outOfRangeSizesDropTheLayout_data();
    void outOfRangeSizesDropTheLayout();

private:
    QTemporaryDir m_dir;
    QString file(const QString &name) const { return m_dir.filePath(name); }
};

namespace {

ViewStatus view(int type, int order, bool current)
{
    ViewStatus v;
    v.viewType = type;
    v.order = order;
    v.isCurView = current;
    return v;
}

QList<int> orders(const QList<ViewStatus> &views)
{
    QList<int> result;
    for (const ViewStatus &v : views)
        result.append(v.order);
    return result;
}

} // namespace

void TestSavedWindows::twoWindowsWithTabsOrdersAndCurrentTabsComeBack()
{
    WindowStatus main;
    main.windowGeometry = QRect(40, 30, 1280, 1024);
    main.isMainWindow = true;
    main.isCurWindow = true;
    main.maxTabIndex = 1;
    main.views = {view(0, 0, false), view(2, 1, true), view(4, 2, false)}; // the log page hidden
    WindowStatus second;
    second.windowGeometry = QRect(1300, 100, 1024, 768);
    second.maxTabIndex = 0;
    second.views = {view(1, 0, true)};

    {
        QSettings settings(file(QStringLiteral("a.ini")), QSettings::IniFormat);
        SavedWindows::saveWindowStatus(settings, {main, second});
    }
    QSettings settings(file(QStringLiteral("a.ini")), QSettings::IniFormat);
    const QList<WindowStatus> back = SavedWindows::restoreWindowStatus(settings);
    QCOMPARE(back.size(), 2);
    QCOMPARE(back.at(0), main);
    QCOMPARE(back.at(1), second);
    QVERIFY(back.at(0).views.at(2).order > back.at(0).maxTabIndex); // comes back hidden
}

void TestSavedWindows::liveStateAndMapIdsComeBack()
{
    ViewStatus live = view(1, 0, true);
    QVariantMap state{{QStringLiteral("screenIndex"), 3},
                      {QStringLiteral("isScreenEnlarge"), true},
                      {QStringLiteral("stream_status"),
                       QVariantList{QVariantMap{{QStringLiteral("groupChannelID"), qint64(1) << 40},
                                                {QStringLiteral("videoIndex"), 2}},
                                    QVariantMap{{QStringLiteral("groupChannelID"), 7},
                                                {QStringLiteral("videoIndex"), 5}}}}};
    live.mainViewStates = {state};
    ViewStatus map = view(8, 1, false);
    map.emapIds = {12};
    WindowStatus window;
    window.isMainWindow = true;
    window.maxTabIndex = 1;
    window.views = {live, map};
    {
        QSettings settings(file(QStringLiteral("b.ini")), QSettings::IniFormat);
        SavedWindows::saveWindowStatus(settings, {window});
    }
    QSettings settings(file(QStringLiteral("b.ini")), QSettings::IniFormat);
    const QList<WindowStatus> back = SavedWindows::restoreWindowStatus(settings);
    QCOMPARE(back.size(), 1);
    const QVariantMap got = back.first().views.first().mainViewStates.first();
    QCOMPARE(got.value(QStringLiteral("screenIndex")).toInt(), 3);
    QCOMPARE(got.value(QStringLiteral("isScreenEnlarge")).toBool(), true);
    const QVariantList panes = got.value(QStringLiteral("stream_status")).toList();
    QCOMPARE(panes.size(), 2);
    QCOMPARE(panes.at(0).toMap().value(QStringLiteral("groupChannelID")).toLongLong(), qint64(1) << 40);
    QCOMPARE(panes.at(1).toMap().value(QStringLiteral("videoIndex")).toInt(), 5);
    QCOMPARE(back.first().views.at(1).emapIds, QList<int>{12});
}

// A live page whose cells were all empty, in a window without other pages.
void TestSavedWindows::emptyPaneListIsAnArrayOfSizeZero()
{
    ViewStatus live = view(1, 0, true);
    live.mainViewStates = {QVariantMap{{QStringLiteral("screenIndex"), 1}, {QStringLiteral("stream_status"), QVariantList()}}};
    WindowStatus window;
    window.views = {live};
    WindowStatus bare;
    {
        QSettings settings(file(QStringLiteral("e.ini")), QSettings::IniFormat);
        SavedWindows::saveWindowStatus(settings, {window, bare});
    }
    QSettings settings(file(QStringLiteral("e.ini")), QSettings::IniFormat);
    const QString live1 = QStringLiteral("window_status/1/view_status/1/mainview_status/1/");
    QCOMPARE(settings.value(live1 + QStringLiteral("stream_status/size")).toString(), QStringLiteral("0"));
    QVERIFY(!settings.contains(live1 + QStringLiteral("stream_status")));
    QCOMPARE(settings.value(QStringLiteral("window_status/2/view_status/size")).toString(), QStringLiteral("0"));
    const QList<WindowStatus> back = SavedWindows::restoreWindowStatus(settings);
    QCOMPARE(back.size(), 2);
    const QVariantMap got = back.first().views.first().mainViewStates.first();
    QCOMPARE(got.value(QStringLiteral("stream_status")).typeId(), int(QMetaType::QVariantList));
    QVERIFY(got.value(QStringLiteral("stream_status")).toList().isEmpty());
    QVERIFY(back.at(1).views.isEmpty());
}

void TestSavedWindows::nothingSavedGivesNoRecords()
{
    QSettings settings(file(QStringLiteral("empty.ini")), QSettings::IniFormat);
    QVERIFY(SavedWindows::restoreWindowStatus(settings).isEmpty());
}

void TestSavedWindows::savingAgainReplacesTheLayout()
{
    QSettings settings(file(QStringLiteral("c.ini")), QSettings::IniFormat);
    WindowStatus a;
    a.views = {view(0, 0, true), view(2, 1, false), view(4, 2, false)};
    WindowStatus b;
    b.views = {view(1, 0, true)};
    SavedWindows::saveWindowStatus(settings, {a, b});
    WindowStatus only;
    only.isMainWindow = true;
    only.views = {view(0, 0, true)};
    SavedWindows::saveWindowStatus(settings, {only});
    const QList<WindowStatus> back = SavedWindows::restoreWindowStatus(settings);
    QCOMPARE(back.size(), 1);
    QCOMPARE(back.first().views.size(), 1);
}

void TestSavedWindows::missingValuesReadAsEmptyValues()
{
    {
        QSettings settings(file(QStringLiteral("d.ini")), QSettings::IniFormat);
        settings.beginWriteArray(QStringLiteral("window_status"), 1);
        settings.setArrayIndex(0);
        settings.beginWriteArray(QStringLiteral("view_status"), 1);
        settings.setArrayIndex(0);
        settings.setValue(QStringLiteral("order"), 0);
        settings.endArray();
        settings.endArray();
    }
    QSettings settings(file(QStringLiteral("d.ini")), QSettings::IniFormat);
    const QList<WindowStatus> back = SavedWindows::restoreWindowStatus(settings);
    QCOMPARE(back.size(), 1);
    QCOMPARE(back.first().isMainWindow, false); // becomes a secondary window
    QCOMPARE(back.first().windowGeometry, QRect());
    QCOMPARE(back.first().views.first().viewType, 0); // a home page
}

void TestSavedWindows::viewsAreSortedByOrder_data()
{
    QTest::addColumn<QList<int>>("given");
    QTest::addColumn<QList<int>>("sorted");
    QTest::newRow("shuffled") << QList<int>{2, 0, 1} << QList<int>{0, 1, 2};
    QTest::newRow("already in order") << QList<int>{0, 1, 2, 3} << QList<int>{0, 1, 2, 3};
    QTest::newRow("hidden ones after") << QList<int>{4, 0, 3, 1, 2} << QList<int>{0, 1, 2, 3, 4};
    QTest::newRow("missing value keeps its view") << QList<int>{5, 0, 2} << QList<int>{0, 5, 2};
}

void TestSavedWindows::viewsAreSortedByOrder()
{
    QFETCH(QList<int>, given);
    QFETCH(QList<int>, sorted);
    QList<ViewStatus> views;
    for (int order : given)
        views.append(view(2, order, false));
    SavedWindows::sortViewsByOrder(views);
    QCOMPARE(orders(views), sorted);
}

void TestSavedWindows::defaultPositionCentresTheWindow_data()
{
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<QPoint>("position");
    QTest::newRow("1920x1080") << QRect(0, 0, 1920, 1080) << QPoint(448, 156);
    QTest::newRow("1025x769 truncates") << QRect(0, 0, 1025, 769) << QPoint(0, 0);
    QTest::newRow("lower than 768") << QRect(0, 0, 1280, 700) << QPoint(128, 0);
    QTest::newRow("narrower than 1024 truncates towards zero") << QRect(0, 0, 801, 600) << QPoint(-111, 0);
}

void TestSavedWindows::defaultPositionCentresTheWindow()
{
    QFETCH(QRect, screen);
    QFETCH(QPoint, position);
    QCOMPARE(SavedWindows::defaultWindowPosition(screen), position);
}

void TestSavedWindows::restoredSizeRules_data()
{
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<bool>("fullScreen");
    QTest::addColumn<int>("size");
    QTest::newRow("exactly 1280x1024") << QRect(10, 10, 1280, 1024) << false << int(SavedWindows::RestoredSize::Size1280x1024);
    QTest::newRow("1280x1023") << QRect(10, 10, 1280, 1023) << false << int(SavedWindows::RestoredSize::Size1024x768);
    QTest::newRow("odd size") << QRect(10, 10, 1500, 900) << false << int(SavedWindows::RestoredSize::Size1024x768);
    QTest::newRow("full screen wins") << QRect(0, 0, 1280, 1024) << true << int(SavedWindows::RestoredSize::FullScreen);
}

void TestSavedWindows::restoredSizeRules()
{
    QFETCH(QRect, geometry);
    QFETCH(bool, fullScreen);
    QFETCH(int, size);
    WindowStatus window;
    window.windowGeometry = geometry;
    window.isFullScreen = fullScreen;
    QCOMPARE(int(SavedWindows::restoredSize(window)), size);
}

void TestSavedWindows::windowOnARemovedScreenIsBroughtBack()
{
    const QList<QRect> screens{QRect(0, 0, 1920, 1080)};
    // On the screen: unchanged.
    QCOMPARE(SavedWindows::keepOnScreens(QRect(100, 100, 1024, 768), screens), QRect(100, 100, 1024, 768));
    // Saved on a second screen that is gone: moved fully onto the one left.
    const QRect back = SavedWindows::keepOnScreens(QRect(2500, 200, 1024, 768), screens);
    QVERIFY(screens.first().contains(back));
    QCOMPARE(back.size(), QSize(1024, 768));
}

void TestSavedWindows::outOfRangeSizesDropTheLayout_data()
{
    QTest::addColumn<QByteArray>("layout");
    QTest::addColumn<int>("windows");
    const QByteArray window = "1\\windowGeometry=@Rect(10 10 1024 768)\n1\\isMainWindow=true\n";
    QTest::newRow("two windows read back") << QByteArray("[window_status]\n" + window
                                                          + "2\\isMainWindow=false\nsize=2\n") << 2;
    QTest::newRow("two billion windows") << QByteArray("[window_status]\n" + window + "size=2000000000\n") << 0;
    QTest::newRow("two hundred windows") << QByteArray("[window_status]\n" + window + "size=200\n") << 0;
    QTest::newRow("negative window count") << QByteArray("[window_status]\n" + window + "size=-3\n") << 0;
    QTest::newRow("two billion pages") << QByteArray("[window_status]\n" + window
                                                     + "1\\view_status\\size=2000000000\nsize=1\n") << 0;
    QTest::newRow("two billion live entries")
        << QByteArray("[window_status]\n" + window
                      + "1\\view_status\\1\\mainview_status\\size=2000000000\n1\\view_status\\size=1\nsize=1\n")
        << 0;
    QTest::newRow("two billion cells")
        << QByteArray("[window_status]\n" + window
                      + "1\\view_status\\1\\mainview_status\\1\\stream_status\\size=2000000000\n"
                        "1\\view_status\\1\\mainview_status\\size=1\n1\\view_status\\size=1\nsize=1\n")
        << 0;
    QTest::newRow("two billion maps")
        << QByteArray("[window_status]\n" + window
                      + "1\\view_status\\1\\Emap_status\\size=2000000000\n1\\view_status\\size=1\nsize=1\n")
        << 0;
}

void TestSavedWindows::outOfRangeSizesDropTheLayout()
{
    QFETCH(QByteArray, layout);
    QFETCH(int, windows);
    const QString path = file(QStringLiteral("%1.ini").arg(QString::fromLatin1(QTest::currentDataTag())));
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(layout);
    }
    QElapsedTimer clock;
    clock.start();
    {
        QSettings settings(path, QSettings::IniFormat);
        if (windows == 0)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("layout file .* dropped")));
        QCOMPARE(SavedWindows::restoreWindowStatus(settings).size(), windows);
    }
    QVERIFY2(clock.elapsed() < 10000, "the sizes are checked before anything is read");
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), layout);
}

QTEST_GUILESS_MAIN(TestSavedWindows)
#include "tst_savedwindows.moc"

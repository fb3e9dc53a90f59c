/*
 * Builds the home page and the About windows without showing them and checks what their
 * constructors set up, then drives the home page with clicks and synthetic hover events. Both
 * depend on the AppConfig singleton, so the tests write flags or a version there, construct a
 * widget, and put the setting back for the tests that follow. Qt Test runs the slots in order, and
 * a slot with a matching _data function runs once per row of that table. Expected texts come
 * mostly from uiText numbers rather than literals.
 */
#include "shelltestsupport.h"

#include "mainwindow/about.h"
#include "mainwindow/widget_controlpanel.h"

#include <QGridLayout>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

class HomePageTest : public QObject
{
    Q_OBJECT

private:
    // Writes to the shared configuration, so a call with true needs a matching call with false. An
    // empty list changes nothing, which is how the standard edition row runs on the default flags.
    static void setFlags(const QList<int> &flags, bool on)
    {
        for (int f : flags)
            AppConfig::instance()->setFlag(f, on);
    }

private slots:
    // Qt Test calls this once before the other slots, so the environment is ready when the first
    // widget is built.
    void initTestCase() { initShellTestEnvironment(); }

    // Device and DeviceInfo are hidden in every row. Without the thirdRow group, four more buttons
    // go, which gives 11 - 4 = 7.
    void buttonsPerEdition_data()
    {
        QTest::addColumn<QList<int>>("flags");
        QTest::addColumn<int>("visible");
        QTest::addColumn<bool>("thirdRow");
        QTest::newRow("standard edition") << QList<int>{} << 11 << true;
        QTest::newRow("partner edition B") << QList<int>{10} << 7 << false;
        QTest::newRow("partner edition A") << QList<int>{11} << 7 << false;
        QTest::newRow("brand edition") << QList<int>{18} << 7 << false;
        QTest::newRow("orange accents only") << QList<int>{27} << 11 << true;
    }

    void buttonsPerEdition()
    {
        QFETCH(QList<int>, flags);
        QFETCH(int, visible);
        QFETCH(bool, thirdRow);
        // The flags are on only while the constructor runs, so the checks below rely on visibility
        // being decided there. They are cleared before the first check because a failing QCOMPARE
        // returns from the function at once and would carry them into the next row.
        setFlags(flags, true);
        Widget_ControlPanel home;
        setFlags(flags, false);
        int shown = 0;
        // The page is never shown, so isVisible() would be false for each button. isHidden() still
        // tells the explicitly hidden ones apart.
        for (int i = 0; i < Widget_ControlPanel::ButtonCount; ++i)
            shown += home.button(Widget_ControlPanel::Button(i))->isHidden() ? 0 : 1;
        QCOMPARE(shown, visible);
        QVERIFY(home.button(Widget_ControlPanel::Device)->isHidden());
        QVERIFY(home.button(Widget_ControlPanel::DeviceInfo)->isHidden());
        // EMap belongs to this group although gridCells expects it at row 1, column 3; the other
        // three sit in row 2.
        for (auto b : {Widget_ControlPanel::EMap, Widget_ControlPanel::LocalPlayback,
                       Widget_ControlPanel::LocalRecordSchedule, Widget_ControlPanel::AlarmConfig})
            QCOMPARE(!home.button(b)->isHidden(), thirdRow);
        // Cell (2, 3) holds the hidden device information button: it stays empty on screen.
        QCOMPARE(home.grid()->itemAtPosition(2, 3)->widget(), home.button(Widget_ControlPanel::DeviceInfo));
        // indexOf() gives -1 for a widget the layout does not hold: Device exists and can be
        // clicked, but occupies no cell.
        QCOMPARE(home.grid()->indexOf(home.button(Widget_ControlPanel::Device)), -1);
    }

    void gridCells_data()
    {
        // The button travels as an int, so the enum need not be known to Qt's metatype system;
        // gridCells casts it back.
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::newRow("live view") << int(Widget_ControlPanel::MainView) << 0 << 0;
        QTest::newRow("remote playback") << int(Widget_ControlPanel::Playback) << 0 << 1;
        QTest::newRow("import") << int(Widget_ControlPanel::Import) << 0 << 2;
        QTest::newRow("log") << int(Widget_ControlPanel::Log) << 0 << 3;
        QTest::newRow("account") << int(Widget_ControlPanel::Account) << 1 << 0;
        QTest::newRow("file") << int(Widget_ControlPanel::File) << 1 << 1;
        QTest::newRow("system") << int(Widget_ControlPanel::System) << 1 << 2;
        QTest::newRow("e-map") << int(Widget_ControlPanel::EMap) << 1 << 3;
        QTest::newRow("local playback") << int(Widget_ControlPanel::LocalPlayback) << 2 << 0;
        QTest::newRow("local record schedule") << int(Widget_ControlPanel::LocalRecordSchedule) << 2 << 1;
        QTest::newRow("alarm configuration") << int(Widget_ControlPanel::AlarmConfig) << 2 << 2;
    }

    void gridCells()
    {
        QFETCH(int, button);
        QFETCH(int, row);
        QFETCH(int, column);
        Widget_ControlPanel home;
        QCOMPARE(home.grid()->itemAtPosition(row, column)->widget(),
                 home.button(Widget_ControlPanel::Button(button)));
    }

    void eachButtonEmitsExactlyItsRequest()
    {
        Widget_ControlPanel home;
        // The signals share one signature, so their member pointers fit in one list. Row i here
        // corresponds to spy i below, so the order of both must stay the same.
        const QList<QPair<Widget_ControlPanel::Button, void (Widget_ControlPanel::*)()>> table = {
            {Widget_ControlPanel::MainView, &Widget_ControlPanel::mainviewRequest},
            {Widget_ControlPanel::Playback, &Widget_ControlPanel::playbackRequest},
            {Widget_ControlPanel::Log, &Widget_ControlPanel::logRequest},
            {Widget_ControlPanel::Account, &Widget_ControlPanel::accountRequest},
            {Widget_ControlPanel::Device, &Widget_ControlPanel::deviceRequest},
            {Widget_ControlPanel::System, &Widget_ControlPanel::systemRequest},
            {Widget_ControlPanel::Import, &Widget_ControlPanel::importRequest},
            {Widget_ControlPanel::File, &Widget_ControlPanel::fileRequest},
            {Widget_ControlPanel::EMap, &Widget_ControlPanel::eMapRequest},
            {Widget_ControlPanel::LocalPlayback, &Widget_ControlPanel::localPlayBackRequest},
            {Widget_ControlPanel::LocalRecordSchedule, &Widget_ControlPanel::localRecordScheduleReq},
            {Widget_ControlPanel::AlarmConfig, &Widget_ControlPanel::AlarmConfigReq},
            {Widget_ControlPanel::DeviceInfo, &Widget_ControlPanel::GetDevInfoReq},
        };
        QList<QSignalSpy *> spies;
        for (const auto &entry : table)
            spies << new QSignalSpy(&home, entry.second);
        // After click i, spies 0 to i must hold one emission and the rest none. At i = 2 (Log) the
        // counts are 1, 1, 1, 0 and so on, so a button that also fires another's signal fails.
        // click() works on hidden buttons too, which lets Device and DeviceInfo take part.
        for (int i = 0; i < table.size(); ++i) {
            home.button(table.at(i).first)->iconButton()->click();
            for (int j = 0; j < spies.size(); ++j)
                QCOMPARE(spies.at(j)->size(), j <= i ? 1 : 0);
        }
        qDeleteAll(spies);
    }

    void hoverShowsTheDescriptionAndKeepsIt()
    {
        Widget_ControlPanel home;
        QCOMPARE(home.infoLabel()->text(), uiText(922));
        QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
        // sendEvent() delivers synchronously, so the label can be read on the next line, and it
        // takes no ownership, so the same stack event can be sent again.
        QCoreApplication::sendEvent(home.button(Widget_ControlPanel::Playback)->iconButton(), &enter);
        QCOMPARE(home.infoLabel()->text(), uiText(924));
        QCoreApplication::sendEvent(home.button(Widget_ControlPanel::AlarmConfig)->iconButton(), &enter);
        QCOMPARE(home.infoLabel()->text(), uiText(935));
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(home.button(Widget_ControlPanel::AlarmConfig)->iconButton(), &leave);
        // Leaving must not bring back the initial text 922; the last description stays.
        QCOMPARE(home.infoLabel()->text(), uiText(935));
        // The device information button reports nothing.
        QCoreApplication::sendEvent(home.button(Widget_ControlPanel::DeviceInfo)->iconButton(), &enter);
        QCOMPARE(home.infoLabel()->text(), uiText(935));
    }

    void accountDescriptionNamesTheProgram()
    {
        Widget_ControlPanel home;
        QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
        QCoreApplication::sendEvent(home.button(Widget_ControlPanel::Account)->iconButton(), &enter);
        // The expected text has tst_homepage in place of %1, so the test depends on the program
        // running under that name.
        const QString expected = uiText(926).replace(QStringLiteral("%1"), QStringLiteral("tst_homepage"));
        QCOMPARE(home.infoLabel()->text(), expected);
        // An unknown caption yields no text; QCOMPARE treats null and empty strings as equal, so
        // either passes.
        QCOMPARE(Widget_ControlPanel::descriptionFor(QStringLiteral("no such caption")), QString());
    }

    void captionsAndShape()
    {
        Widget_ControlPanel home;
        QCOMPARE(home.objectName(), QStringLiteral("widget_controlpanel"));
        QCOMPARE(home.infoLabel()->objectName(), QStringLiteral("info"));
        QCOMPARE(home.button(Widget_ControlPanel::MainView)->caption()->text(), uiText(910));
        QCOMPARE(home.button(Widget_ControlPanel::DeviceInfo)->caption()->text(), QStringLiteral("Device Info"));
        // With the page never shown, the width of 80 must already be set during construction.
        QCOMPARE(home.button(Widget_ControlPanel::Log)->caption()->width(), 80);
        QCOMPARE(home.button(Widget_ControlPanel::Log)->iconButton()->iconSize(), QSize(80, 80));
        QCOMPARE(home.button(Widget_ControlPanel::Log)->iconButton()->objectName(), QStringLiteral("zktoolbutton"));
    }

    void aboutNameDropsFolderAndExeSuffix_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        QTest::newRow("windows program") << "C:/Program Files/Orvadex/Orvadex.exe" << "Orvadex";
        // The product's own file in other letters reads as its name is written.
        QTest::newRow("linux program") << "/opt/orvadex/bin/orvadex" << "Orvadex";
        // Letter case is ignored when matching the product's name, but the whole name must match,
        // so the row below with a trailing 2 stays unchanged.
        QTest::newRow("upper-case program") << "/x/ORVADEX" << "Orvadex";
        QTest::newRow("renamed program keeps its name") << "/opt/site/bin/gatehouse" << "gatehouse";
        QTest::newRow("longer name is not the product") << "/x/orvadex2" << "orvadex2";
        // Removal is not limited to the end: both occurrences go, leaving a.b. The next row shows
        // that only lower-case .exe counts.
        QTest::newRow("every .exe goes") << "/x/a.exe.b.exe" << "a.b";
        QTest::newRow("case-sensitive") << "/x/Prog.EXE" << "Prog.EXE";
    }

    void aboutNameDropsFolderAndExeSuffix()
    {
        QFETCH(QString, path);
        QFETCH(QString, name);
        QCOMPARE(About::programName(path), name);
        QCOMPARE(About::nameLine(path), uiText(0) + QStringLiteral(" : ") + name);
    }

    void aboutShowsIconNameAndVersionOnly()
    {
        AppConfig *config = AppConfig::instance();
        // Kept so that the last line can restore the shared version after two different values
        // have been tried.
        const QString oldVersion = config->version;
        config->version = QStringLiteral("4.2.7");
        About about;
        QCOMPARE(about.objectName(), QStringLiteral("AboutInfo"));
        QCOMPARE(about.size(), QSize(400, 150));
        QCOMPARE(about.versionLabel()->text(), uiText(1) + QStringLiteral("4.2.7"));
        QVERIFY(about.emailLabel()->isHidden());
        QCOMPARE(about.iconLabel()->size(), QSize(48, 48));

        // With an empty version the label must fall back to 1.0.0. Flag 14 makes the email label
        // appear, and it needs to be on only while the window is constructed.
        config->version.clear();
        config->setFlag(14, true);
        About contact;
        config->setFlag(14, false);
        QCOMPARE(contact.versionLabel()->text(), uiText(1) + QStringLiteral("1.0.0"));
        QVERIFY(!contact.emailLabel()->isHidden());
        QCOMPARE(contact.emailLabel()->text(), uiText(1755));

        // Constructed with flag 14 off again and the version still empty; only its size and name
        // colour are checked.
        About_VORNIK teal;
        QCOMPARE(teal.size(), QSize(477, 300));
        QCOMPARE(teal.nameLabel()->styleSheet(), QStringLiteral("color:white"));
        config->version = oldVersion;
    }
};

// Supplies main() with the application object that widgets need. The moc output is included
// afterwards because the Q_OBJECT class is defined in this source file rather than in a header.
QTEST_MAIN(HomePageTest)
#include "tst_homepage.moc"

// A switch of user with every feature page open: the super user opens them all, then an
// operator without module, device or channel rights logs in. On every page left open, the
// controls of the rights he lacks are disabled.
#include "accountswitchfixture.h"
#include "testpart.h"

class TestAccountSwitchPages : public AccountSwitchFixture
{
    Q_OBJECT
private slots:
    void operatorLacksTheControlsOfOpenPages_data();
    void operatorLacksTheControlsOfOpenPages();
};

void TestAccountSwitchPages::operatorLacksTheControlsOfOpenPages_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("control");
    const QString record = QStringLiteral("localrecordschedule");
    // CTest runs the rows in parts side by side (each row opens every page, which takes a
    // sanitized build on a loaded machine long).
    const TestPart part = testPart();
    int row = 0;
    const auto add = [&](const char *control, const QString &kind) {
        if (part.keeps(row++))
            QTest::newRow(control) << kind << QString::fromLatin1(control);
    };
    add("start record", record);
    add("stop record", record);
    add("record settings save", record);
    add("loop recording", record);
    add("strategy save", record);
    add("strategy new", record);
    add("log search", QStringLiteral("log"));
    add("user add", QStringLiteral("account"));
    add("device add", QStringLiteral("device"));
    add("device search", QStringLiteral("device"));
    add("alarm strategy save", QStringLiteral("alarmconfig"));
    add("alarm strategy new", QStringLiteral("alarmconfig"));
    add("group sort", QStringLiteral("import"));
}

void TestAccountSwitchPages::operatorLacksTheControlsOfOpenPages()
{
    QFETCH(QString, kind);
    QFETCH(QString, control);
    openAllAsSuper();
    QWidget *page = pageOf(*m_window, kind);
    QVERIFY(page);
    QWidget *widget = ::control(page, control);
    QVERIFY(widget);
    QVERIFY(widget->isEnabled()); // the super user has it
    switchToOperator();
    QCOMPARE(pageOf(*m_window, kind), page);
    QVERIFY(!widget->isEnabled());
}

QTEST_MAIN(TestAccountSwitchPages)
#include "tst_accountswitchpages.moc"

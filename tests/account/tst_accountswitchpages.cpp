// A switch of user with every feature page open: the super user opens them all, then an
// operator without module, device or channel rights logs in. On every page left open, the
// buttons of the rights he lacks stay usable and say which right is lacking; the settings he may
// not change are disabled.
#include "accountswitchfixture.h"
#include "testpart.h"

#include "db/zkrightactions.h"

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
    QTest::addColumn<int>("right"); // named by the button's refusal; RightCount: disabled
    const QString record = QStringLiteral("localrecordschedule");
    // CTest runs the rows in parts side by side (each row opens every page, which takes a
    // sanitized build on a loaded machine long).
    const TestPart part = testPart();
    int row = 0;
    const auto add = [&](const char *control, const QString &kind, ZKRights::Right right) {
        if (part.keeps(row++))
            QTest::newRow(control) << kind << QString::fromLatin1(control) << int(right);
    };
    add("start record", record, ZKRights::LocalRecordSchedule);
    add("stop record", record, ZKRights::LocalRecordSchedule);
    add("record settings save", record, ZKRights::LocalRecordSchedule);
    add("loop recording", record, ZKRights::RightCount);
    add("strategy save", record, ZKRights::LocalRecordSchedule);
    add("strategy new", record, ZKRights::LocalRecordSchedule);
    add("log search", QStringLiteral("log"), ZKRights::Log);
    add("user add", QStringLiteral("account"), ZKRights::RightCount);
    add("device add", QStringLiteral("device"), ZKRights::DeviceManagement);
    add("device search", QStringLiteral("device"), ZKRights::DeviceManagement);
    add("alarm strategy save", QStringLiteral("alarmconfig"), ZKRights::AlarmConfiguration);
    add("alarm strategy new", QStringLiteral("alarmconfig"), ZKRights::AlarmConfiguration);
    add("group sort", QStringLiteral("import"), ZKRights::GroupManagement);
}

void TestAccountSwitchPages::operatorLacksTheControlsOfOpenPages()
{
    QFETCH(QString, kind);
    QFETCH(QString, control);
    QFETCH(int, right);
    openAllAsSuper();
    QWidget *page = pageOf(*m_window, kind);
    QVERIFY(page);
    QWidget *widget = ::control(page, control);
    QVERIFY(widget);
    QVERIFY(widget->isEnabled()); // the super user has it
    switchToOperator();
    QCOMPARE(pageOf(*m_window, kind), page);
    if (right == ZKRights::RightCount) {
        QVERIFY(!widget->isEnabled());
        return;
    }
    QVERIFY(widget->isEnabled());
    QList<int> refused;
    ZKRights::setRefusalObserver([&refused](ZKRights::Right r, const QString &) { refused << int(r); });
    auto forget = qScopeGuard([] { ZKRights::setRefusalObserver({}); });
    auto *button = qobject_cast<QAbstractButton *>(widget);
    QVERIFY(button);
    button->click(); // the page may lie behind another tab
    QCOMPARE(refused, QList<int>{right});
}

QTEST_MAIN(TestAccountSwitchPages)
#include "tst_accountswitchpages.moc"

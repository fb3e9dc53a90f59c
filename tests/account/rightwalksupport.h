#pragma once
// Shared by the walks of the action table: an operator who holds every right but one, and the
// refusals he is told.
#include "accounttestsupport.h"

#include "db/zkcuruserright.h"
#include "db/zkrightactions.h"

#include <QList>
#include <QMap>
#include <QPair>
#include <QTest>

// Gives op1 every right but the ones given (none: every right) and logs him in.
inline void loginWithout(AccountRightsFixture &fixture, const QList<ZKRights::Right> &lacking)
{
    // A login of the user already logged in keeps the rights read before: switch away first.
    QVERIFY(AccountRightsFixture::login(QStringLiteral("super")));
    const qint64 op = fixture.op1->ID;
    DbFixture::sql(QStringLiteral("UPDATE TUser SET DeviceOP=1, GroupOP=1, LogOP=1, EmapOP=1, LocalRecordSchuOP=1, "
                                  "AlarmConfig=1, GetReportOP=1 WHERE ID = ?"),
                   {op});
    for (ZKGroupChannel *c : fixture.channels()) {
        QList<bool> flags(8, true); // in the order of the channel rights, as Right has them
        for (ZKRights::Right r : lacking)
            if (ZKRights::scopeOf(r) == ZKRights::ChannelScope)
                flags[int(r)] = false;
        AccountRightsFixture::setChannelRow(op, c->ID, flags);
    }
    for (ZKDevice *d : fixture.devices()) {
        DbFixture::sql(QStringLiteral("DELETE FROM TDeviceRight WHERE UserID = ? AND DeviceID = ?"), {op, d->ID});
        DbFixture::sql(QStringLiteral("INSERT INTO TDeviceRight(UserID, DeviceID, DeviceConfig, Dualtalk) VALUES(?, ?, ?, ?)"),
                       {op, d->ID, int(!lacking.contains(ZKRights::RemoteConfiguration)), int(!lacking.contains(ZKRights::TwoWayTalk))});
    }
    const QMap<ZKRights::Right, QString> modules{
        {ZKRights::Log, QStringLiteral("LogOP")},
        {ZKRights::Emap, QStringLiteral("EmapOP")},
        {ZKRights::LocalRecordSchedule, QStringLiteral("LocalRecordSchuOP")},
        {ZKRights::AlarmConfiguration, QStringLiteral("AlarmConfig")},
        {ZKRights::DeviceManagement, QStringLiteral("DeviceOP")},
        {ZKRights::GroupManagement, QStringLiteral("GroupOP")},
        {ZKRights::Report, QStringLiteral("GetReportOP")},
    };
    for (ZKRights::Right r : lacking)
        if (modules.contains(r))
            DbFixture::sql(QStringLiteral("UPDATE TUser SET %1 = 0 WHERE ID = ?").arg(modules.value(r)), {op});
    QVERIFY(AccountRightsFixture::login(QStringLiteral("op1")));
    QVERIFY(!Model_ServiceLocator::curUserRight()->isAdminOrSuper());
}

// Every right but the one given (RightCount: every right).
inline void loginWithout(AccountRightsFixture &fixture, ZKRights::Right lacking)
{
    loginWithout(fixture, lacking == ZKRights::RightCount ? QList<ZKRights::Right>{} : QList<ZKRights::Right>{lacking});
}

// A walk's rows: the entry point the operator takes, named as he sees it, and its action.
inline void addEntryRows(const QList<QPair<const char *, ZKRights::Action>> &rows)
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<int>("action");
    for (const auto &row : rows)
        QTest::newRow(row.first) << QString::fromLatin1(row.first) << int(row.second);
}

#pragma once
// The console's models over a fresh database with a super user "super" and an operator "viewer"
// without the local-record schedule right, a group "Lobby" holding a device of two channels, the
// toasts caught, and per test a recording engine of its own on a fake device.
#include "recordenginetestsupport.h"

#include "deadport.h"

#include "db/dbtestsupport.h"

#include "common/model_servicelocator.h"
#include "common/uitexttable.h"
#include "db/zkdevicetable.h"
#include "device/session/zkdevinforecord.h"
#include "db/zkgroup.h"
#include "db/zkgroupsmodel.h"
#include "db/zkusersmodel.h"
#include "device/session/zksubsystemhooks.h"
#include "localrecord/zklocalrecordfileinfosmng.h"
#include "localrecord/zklocalrecordstrategy.h"
#include "localrecord/zkrecordschemodelmanager.h"

#include <QMap>
#include <QStringList>

struct RecordPageFixture
{
    std::unique_ptr<DbFixture> db;
    std::unique_ptr<TestSavePaths> paths;
    std::unique_ptr<Model_ServiceLocator> locator;
    std::unique_ptr<ZKUser> super, viewer;
    ZKDevice *device = nullptr;
    QStringList toasts;

    // The per-test engine and its registry, the one the pages reach.
    std::unique_ptr<FakeRecordDevice> fake;
    std::unique_ptr<ZKLocalRecordFileInfosMng> index;
    std::unique_ptr<ZKRecordScheModelManager> registry;
    std::unique_ptr<ZKLocalRecordOperator> engine;
    QDateTime now;

    void setUp()
    {
        initTestConfig();
        db = std::make_unique<DbFixture>();
        paths = std::make_unique<TestSavePaths>();
        // A third volume: the settings page lists three save paths.
        Platform::DiskVolume third;
        third.rootPath = paths->dir.filePath(QStringLiteral("c"));
        QDir().mkpath(third.rootPath);
        paths->volumes.append(third);
        delete ZKTreeModel::instance(); // the service locator makes the console's own
        AppConfig::settings()->remove(QStringLiteral("LocalRecordSaveMng")); // proposed from all three
        setToastHandler([this](const QString &text) { toasts << text; });
        locator = std::make_unique<Model_ServiceLocator>();
        locator->createBaseModels();
        super.reset(DbFixture::addUser(QStringLiteral("super"), 0, -1));
        viewer.reset(DbFixture::addUser(QStringLiteral("viewer"), 2, super->ID));
        if (!login(QStringLiteral("super")))
            qFatal("super user not logged in");
        locator->createModels();
        ZKTreeModel::getInstance()->refreshSavePaths();

        ZKGroupsModel *groups = Model_ServiceLocator::groupsModel();
        ZKGroup *group = groups->addGroup(QStringLiteral("Lobby"));
        device = new ZKDevice(qApp);
        device->Name = QStringLiteral("Front door NVR");
        device->Address = QStringLiteral("127.0.0.1");
        device->Port = deadPort();
        device->ChannelNum = 2;
        device->devInfo.setByte(ZKDevInfoRecord::kAnalogChannels, 2);
        ZKDeviceTable().addDevice(device);
        groups->addDeviceToGroup(device, groups->indexOfGroup(group));
    }

    void tearDown()
    {
        setToastHandler(nullptr);
        locator.reset();
        paths.reset();
        db.reset();
    }

    static bool login(const QString &name)
    {
        return Model_ServiceLocator::usersModel()->login(name, QStringLiteral("secret1"));
    }

    QList<ZKGroupChannel *> channels() const
    {
        return Model_ServiceLocator::groupsModel()->groups().first()->devices().first()->channels();
    }

    // An empty set of strategy tables and an engine with a registry of its own.
    void startTest()
    {
        engine.reset();
        registry.reset();
        for (const char *table : {"TLocalRecordSchedule", "TLocalRecordStrategyTime", "TLocalRecordStrategy"})
            DbFixture::sql(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
        fake = std::make_unique<FakeRecordDevice>();
        index = std::make_unique<ZKLocalRecordFileInfosMng>();
        registry = std::make_unique<ZKRecordScheModelManager>();
        engine = std::make_unique<ZKLocalRecordOperator>(registry.get(), fake.get(), index.get());
        now = QDateTime(QDate(2026, 3, 2), QTime(10, 10)); // a Monday
        engine->setClock([this] { return now; });
        toasts.clear();
        login(QStringLiteral("super"));
    }

    void endTest()
    {
        Model_ServiceLocator::groupsModel()->setCurrentRecordStrategy(nullptr);
        engine.reset();
        registry.reset();
        index.reset();
        fake.reset();
    }

    // The stored weekday entries of a strategy: weekDay -> normal-recording mask.
    static QMap<int, QBitArray> storedDays(qint64 strategyId)
    {
        QMap<int, QBitArray> days;
        ZKDatabase db;
        if (!db.exec(QStringLiteral("SELECT weekDay, NomalRecord FROM TLocalRecordStrategyTime WHERE StrategyID = ?"),
                     {strategyId}, "test"))
            return days;
        while (db.query.next())
            days.insert(db.query.value(0).toInt(), ZKLocalRecordStrategyTime::maskFromText(db.query.value(1).toString()));
        return days;
    }
};

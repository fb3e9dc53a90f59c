/*
 * Checks that the shared models are created in two batches, the base batch first, and that they go
 * away with the locator that made them. The locator lives in an inner scope and the static
 * accessors are read after each step. Once the scope ends, the same accessors must return null.
 */
#include "common/model_msghelper.h"
#include "common/model_servicelocator.h"
#include "emap/zkemapsmodel.h"
#include "localrecord/zktreemodel.h"

#include <QTest>

class tst_ServiceLocator : public QObject
{
    Q_OBJECT

private slots:
    void iconPaths()
    {
        QCOMPARE(Model_ServiceLocator::iconPath(QStringLiteral("Start")), QStringLiteral(":/icons/res/gray1/Start.png"));
        QCOMPARE(Model_ServiceLocator::iconResourcePath(QStringLiteral("a/b.png")), QStringLiteral(":/icons/a/b.png"));
    }

    void batchesCreateOnceAndTeardownClearsPointers()
    {
        {
            Model_ServiceLocator locator;
            QVERIFY(!Model_ServiceLocator::msgHelper());
            locator.createBaseModels();
            Model_MsgHelper *helper = Model_ServiceLocator::msgHelper();
            QVERIFY(helper);
            QCOMPARE(Model_ServiceLocator::msgHelperInstance(), helper);
            QVERIFY(Model_ServiceLocator::logTimer());
            QVERIFY(!Model_ServiceLocator::emapsModel());

            locator.createModels();
            auto *maps = Model_ServiceLocator::emapsModel();
            auto *files = Model_ServiceLocator::localRecordFileInfosMng();
            QVERIFY(maps && files);
            // Both batches are requested again; comparing with the pointers saved earlier shows
            // that a repeated call keeps the existing objects.
            locator.createModels();
            locator.createBaseModels();
            QCOMPARE(Model_ServiceLocator::emapsModel(), maps);
            QCOMPARE(Model_ServiceLocator::localRecordFileInfosMng(), files);
            QCOMPARE(Model_ServiceLocator::msgHelper(), helper);
            QCOMPARE(maps->parent(), &locator);
            // The local playback model with the save paths is the process-wide one.
            QVERIFY(ZKTreeModel::instance());
            // The qualified call picks QObject's parent() without arguments, which an item model's
            // parent(index) would otherwise hide.
            QCOMPARE(ZKTreeModel::instance()->QObject::parent(), &locator);

            QWidget window;
            locator.setMainWindow(&window);
            QCOMPARE(helper->parentWindow(), &window);
        }
        QVERIFY(!Model_ServiceLocator::msgHelper());
        QVERIFY(!Model_ServiceLocator::emapsModel());
        QVERIFY(!ZKTreeModel::instance());
    }
};

QTEST_MAIN(tst_ServiceLocator)
#include "tst_servicelocator.moc"

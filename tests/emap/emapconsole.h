#pragma once
// The console's models over a fresh database with the super user logged in, and an empty map
// folder, for the tests of the map dialogs and the thumbnail grid.

#include "emaptestsupport.h"

#include "devicemanagement/devicemanagementtestsupport.h"

#include "emap/zkemapimagefiles.h"
#include "emap/zkemapsmodel.h"

#include <QDir>
#include <QFile>

struct EmapConsole
{
    std::unique_ptr<TestDatabase> db;
    std::unique_ptr<Model_ServiceLocator> locator;

    EmapConsole()
    {
        QDir(ZKEmapImageFiles::imageFolder()).removeRecursively();
        startConsoleAsSuperUser(db, locator);
    }
    ~EmapConsole()
    {
        locator.reset();
        Model_ServiceLocator::setCurUser(nullptr);
        db.reset();
        QDir(ZKEmapImageFiles::imageFolder()).removeRecursively();
    }
    // The models again over the same database, as at the next start.
    void restart()
    {
        locator.reset();
        Model_ServiceLocator::setCurUser(nullptr);
        locator = startModelsAsSuperUser();
    }
    static ZKEMapsModel *registry() { return Model_ServiceLocator::emapsModel(); }
};

// Catches the toasts and passes every other call on to the console's own hooks.
class EmapToasts : public ZKChainedHooks
{
public:
    EmapToasts() { install(); }
    void toast(const QString &text) override { toasts << text; }
    QStringList toasts;
};

inline QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

#pragma once
// The console's own models over a fresh copy of the shipped database and test save paths, with a
// super user "admin" logged in.
#include "recordenginetestsupport.h"

#include "device/session/sessiontestsupport.h"

#include "common/model_servicelocator.h"
#include "db/zkdevicesmodel.h"
#include "db/zkgroup.h"
#include "db/zkgroupdevice.h"
#include "db/zkgroupsmodel.h"
#include "db/zkuser.h"

#include <memory>

struct RecordConsole
{
    std::unique_ptr<TestDatabase> db;
    std::unique_ptr<TestSavePaths> paths;
    std::unique_ptr<Model_ServiceLocator> locator;

    RecordConsole()
    {
        db = std::make_unique<TestDatabase>();
        paths = std::make_unique<TestSavePaths>();
        delete ZKTreeModel::instance(); // the service locator makes the console's own
        locator = startModelsAsSuperUser();
    }
    ~RecordConsole()
    {
        locator.reset();
        paths.reset();
        db.reset();
    }
};

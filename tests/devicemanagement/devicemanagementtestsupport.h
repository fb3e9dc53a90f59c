#pragma once

#include "device/session/sessiontestsupport.h"

#include "common/model_servicelocator.h"
#include "db/zkuser.h"

#include <memory>

// The console's models over a fresh copy of the default database, with the super user logged in.
inline void startConsoleAsSuperUser(std::unique_ptr<TestDatabase> &db, std::unique_ptr<Model_ServiceLocator> &locator)
{
    db = std::make_unique<TestDatabase>();
    locator = std::make_unique<Model_ServiceLocator>();
    locator->createBaseModels();
    auto *user = new ZKUser;
    user->ID = 1;
    user->Name = QStringLiteral("admin");
    user->Type = qint8(ZKUser::SuperUser);
    Model_ServiceLocator::setCurUser(user);
    locator->createModels();
}

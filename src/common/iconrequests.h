#pragma once

class QString;

// Called with every name Model_ServiceLocator::iconPath is asked for (null: nobody). Tests use
// it to find the skin icons the code asks for that the skin lacks.
void setIconRequestObserver(void (*observer)(const QString &name));

#pragma once
// The rights records of the user editor, shared by its two source files.
#include "widget_account_add.h"

#include "db/zkchannelright.h"
#include "db/zkdeviceright.h"
#include "db/zkuserbaseright.h"

struct Widget_Account_Add::PrivilegeRow {
    int category = ChannelCategory;
    int flag = 0;                                 // channel or device flag index
    bool ZKUserBaseRight::*module = nullptr;      // module right
    int textId = 0;
    bool report = false;                          // the report row: hidden by edition, never defaulted
    QListWidgetItem *item = nullptr;
};

// One channel of the tree, with the right being edited and the right bounding it.
struct Widget_Account_Add::ChannelEntry {
    ZKGroupChannel *channel = nullptr;
    QTreeWidgetItem *item = nullptr;
    std::unique_ptr<ZKChannelRight> working;
    std::unique_ptr<ZKChannelRight> limit;
};

struct Widget_Account_Add::DeviceEntry {
    ZKDevice *device = nullptr;
    QListWidgetItem *item = nullptr;
    std::unique_ptr<ZKDeviceRight> working;
    std::unique_ptr<ZKDeviceRight> limit;
};

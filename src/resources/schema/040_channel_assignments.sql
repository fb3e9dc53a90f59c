-- Which local-recording strategy and which alarm-linkage strategy each group channel follows.
CREATE TABLE IF NOT EXISTS TLocalRecordSchedule (
    ChannelID INTEGER,
    StrategyID INTEGER,
    IsChecked INTEGER,
    IsStart INTEGER
);
CREATE TABLE IF NOT EXISTS TChannelAlarmStrategy (
    ChannelID INTEGER,
    StrategyID INTEGER
);

-- A removed channel (also through its group device or group) takes its assignments along, so a
-- later channel that gets the same ID starts without them.
CREATE TRIGGER IF NOT EXISTS Delete_GroupChannel_Assignments AFTER DELETE ON TGroupChannel
BEGIN
    DELETE FROM TLocalRecordSchedule WHERE ChannelID = OLD.ID;
    DELETE FROM TChannelAlarmStrategy WHERE ChannelID = OLD.ID;
END;

CREATE INDEX IF NOT EXISTS TLocalRecordSchedule_Channel ON TLocalRecordSchedule(ChannelID);
CREATE INDEX IF NOT EXISTS TChannelAlarmStrategy_Channel ON TChannelAlarmStrategy(ChannelID);

-- Removing a group, group device or channel cascades to these rows; without an index on the
-- referring column every removed row scans the whole referring table.
CREATE INDEX IF NOT EXISTS TGroupDevice_Group ON TGroupDevice(GroupID);
CREATE INDEX IF NOT EXISTS TGroupDevice_Device ON TGroupDevice(DeviceID);
CREATE INDEX IF NOT EXISTS TGroupChannel_GroupDevice ON TGroupChannel(GroupDeviceID);
CREATE INDEX IF NOT EXISTS TChannelRight_Channel ON TChannelRight(GroupChannelID);
CREATE INDEX IF NOT EXISTS TOperationLog_GroupChannel ON TOperationLog(GroupChannelID);
CREATE INDEX IF NOT EXISTS TOperationLog_GroupDevice ON TOperationLog(GroupDeviceID);
CREATE INDEX IF NOT EXISTS TOperationLog_Group ON TOperationLog(GroupID);
CREATE INDEX IF NOT EXISTS TAlarmLog_GroupChannel ON TAlarmLog(GroupChannelID);
CREATE INDEX IF NOT EXISTS TAlarmLog_GroupDevice ON TAlarmLog(GroupDeviceID);
CREATE INDEX IF NOT EXISTS TAlarmLog_Group ON TAlarmLog(GroupID);

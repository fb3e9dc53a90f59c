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

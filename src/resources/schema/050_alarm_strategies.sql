-- Alarm linkage strategies: a named strategy owns exactly three reactions, one per alarm type
-- (0 motion, 1 alarm input, 2 video loss). Channels name their strategy in TChannelAlarmStrategy.
CREATE TABLE IF NOT EXISTS TAlarmConfigStrategy (
    ID INTEGER PRIMARY KEY,
    Name TEXT
);

-- The reactions go with their strategy.
CREATE TABLE IF NOT EXISTS TAlarmConfig (
    ID INTEGER PRIMARY KEY,
    StrategyID INTEGER REFERENCES TAlarmConfigStrategy(ID) ON DELETE CASCADE,
    TriggerCapture INTEGER,
    TriggerRecord INTEGER,
    TriggerRecordTime INTEGER,
    TriggerPopup INTEGER,
    TriggerPopupTime INTEGER,
    TriggerSound INTEGER,
    SoundFilePath TEXT,
    CapturePicCount INTEGER,
    AlarmType INTEGER
);

CREATE INDEX IF NOT EXISTS TAlarmConfig_Strategy ON TAlarmConfig(StrategyID, AlarmType);

-- A removed strategy leaves no channel pointing at it.
CREATE TRIGGER IF NOT EXISTS Delete_AlarmConfigStrategy_Assignments AFTER DELETE ON TAlarmConfigStrategy
BEGIN
    DELETE FROM TChannelAlarmStrategy WHERE StrategyID = OLD.ID;
END;

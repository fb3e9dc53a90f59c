-- Local-recording strategies and their weekday entries: three masks of 48 half hours each,
-- stored as the decimal text of the bit sum. A strategy's entries go with it.
CREATE TABLE IF NOT EXISTS TLocalRecordStrategy (
    ID INTEGER PRIMARY KEY,
    Name TEXT,
    LocalRecordStreamType INTEGER,
    SwitchFileTime INTEGER
);
CREATE TABLE IF NOT EXISTS TLocalRecordStrategyTime (
    ID INTEGER PRIMARY KEY,
    weekDay INTEGER,
    NomalRecord TEXT,
    MotionRecord TEXT,
    AlarmRecord TEXT,
    StrategyID INTEGER
);
CREATE INDEX IF NOT EXISTS TLocalRecordStrategyTime_Strategy ON TLocalRecordStrategyTime(StrategyID);

-- Files written by scheduled local recording. Times are text "yyyyMMdd hh:mm:ss" (empty while a
-- file is still open), so ordering by them is chronological. Row ids are never reused, so a
-- stale id can never name a newer file.
CREATE TABLE IF NOT EXISTS TLocalRecordFileInfo (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    GroupDevId INTEGER,
    ChannelId INTEGER,
    filePath TEXT,
    SaveTime TEXT,
    StartTime TEXT,
    EndTime TEXT
);

CREATE INDEX IF NOT EXISTS TLocalRecordFileInfo_SaveTime ON TLocalRecordFileInfo(SaveTime);

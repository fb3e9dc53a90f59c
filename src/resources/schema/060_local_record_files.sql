-- Files written by scheduled local recording. Times are text "yyyyMMdd hh:mm:ss" (empty while a
-- file is still open), so ordering by them is chronological. Row ids are never reused, so a
-- stale id can never name a newer file. Unreadable is 1 for a file the start found it cannot
-- read: it is not read again at every start.
CREATE TABLE IF NOT EXISTS TLocalRecordFileInfo (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    GroupDevId INTEGER,
    ChannelId INTEGER,
    filePath TEXT,
    SaveTime TEXT,
    StartTime TEXT,
    EndTime TEXT,
    Unreadable INTEGER NOT NULL DEFAULT 0
);

CREATE INDEX IF NOT EXISTS TLocalRecordFileInfo_SaveTime ON TLocalRecordFileInfo(SaveTime);

-- Local logs: system (login, logoff, lock, unlock), operation and alarm entries. Times are local
-- "yyyy-MM-dd hh:mm:ss" texts, so text order is time order. Rows go with the user, group,
-- group device or channel they name.
CREATE TABLE IF NOT EXISTS TSystemLog(
    ID INTEGER PRIMARY KEY,
    UserID INTEGER REFERENCES TUser(ID) ON DELETE CASCADE,
    HappenTime DATETIME,
    LogType INTEGER,
    Content TEXT,
    Comment TEXT);

CREATE TABLE IF NOT EXISTS TOperationLog(
    ID INTEGER PRIMARY KEY,
    UserID INTEGER REFERENCES TUser(ID) ON DELETE CASCADE,
    GroupID INTEGER REFERENCES TGroup(ID) ON DELETE CASCADE,
    GroupDeviceID INTEGER REFERENCES TGroupDevice(ID) ON DELETE CASCADE,
    GroupChannelID INTEGER REFERENCES TGroupChannel(ID) ON DELETE CASCADE,
    HappenTime DATETIME,
    LogType INTEGER,
    Content TEXT,
    Comment TEXT);

CREATE TABLE IF NOT EXISTS TAlarmLog(
    ID INTEGER PRIMARY KEY,
    UserID INTEGER REFERENCES TUser(ID) ON DELETE CASCADE,
    GroupID INTEGER REFERENCES TGroup(ID) ON DELETE CASCADE,
    GroupDeviceID INTEGER REFERENCES TGroupDevice(ID) ON DELETE CASCADE,
    GroupChannelID INTEGER REFERENCES TGroupChannel(ID) ON DELETE CASCADE,
    HappenTime DATETIME,
    LogType INTEGER,
    Content INTEGER,
    Comment TEXT);

-- Searches and the daily purge select by time.
CREATE INDEX IF NOT EXISTS TSystemLog_HappenTime ON TSystemLog(HappenTime);
CREATE INDEX IF NOT EXISTS TOperationLog_HappenTime ON TOperationLog(HappenTime);
CREATE INDEX IF NOT EXISTS TAlarmLog_HappenTime ON TAlarmLog(HappenTime);

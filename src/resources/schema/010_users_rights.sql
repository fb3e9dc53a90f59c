-- Users with their module rights, and the rights per device and per group channel.
-- Password holds: version 2 a salted PBKDF2 hash, version 1 the old enciphered form, version 0
-- the old plain text (both old forms are re-stored as hashes at start-up).
-- RememberToken holds the SHA-256 of the "remember me" token of the user, or NULL.
CREATE TABLE IF NOT EXISTS TUser (
    ID INTEGER PRIMARY KEY,
    Name TEXT,
    Password TEXT,
    Type INTEGER,
    ParentUserID INTEGER REFERENCES TUser(ID) ON DELETE CASCADE,
    LoginTimes INTEGER,
    LastLoginTime TEXT,
    DeviceOP INTEGER,
    GroupOP INTEGER,
    LogOP INTEGER,
    EmapOP INTEGER,
    LocalRecordSchuOP INTEGER,
    AlarmConfig INTEGER,
    GetReportOP INTEGER,
    version INTEGER,
    RememberToken TEXT
);

CREATE TABLE IF NOT EXISTS TDeviceRight (
    UserID INTEGER REFERENCES TUser(ID) ON DELETE CASCADE,
    DeviceID INTEGER REFERENCES TDevice(ID) ON DELETE CASCADE,
    DeviceConfig INTEGER,
    Dualtalk INTEGER
);

CREATE TABLE IF NOT EXISTS TChannelRight (
    UserID INTEGER REFERENCES TUser(ID) ON DELETE CASCADE,
    GroupChannelID INTEGER REFERENCES TGroupChannel(ID) ON DELETE CASCADE,
    LiveView INTEGER,
    PTZControl INTEGER,
    Capture INTEGER,
    Record INTEGER,
    Playback INTEGER,
    DownloadRecord INTEGER,
    RemoteRecord INTEGER,
    LocalPlayBack INTEGER
);

CREATE INDEX IF NOT EXISTS TDeviceRight_User ON TDeviceRight(UserID, DeviceID);
CREATE INDEX IF NOT EXISTS TChannelRight_User ON TChannelRight(UserID, GroupChannelID);

-- Every administrator gets the rights on new devices and channels. Local playback is given as
-- well, as the logged-in administrator's in-memory entry has it.
CREATE TRIGGER IF NOT EXISTS Insert_GroupChannel AFTER INSERT ON TGroupChannel
BEGIN
    INSERT INTO TChannelRight(UserID, GroupChannelID, LiveView, PTZControl, Capture, Record, Playback,
                              DownloadRecord, RemoteRecord, LocalPlayBack)
        SELECT ID, NEW.ID, 1, 1, 1, 1, 1, 1, 1, 1 FROM TUser WHERE Type = 1;
END;

CREATE TRIGGER IF NOT EXISTS Insert_Device AFTER INSERT ON TDevice
BEGIN
    INSERT INTO TDeviceRight(UserID, DeviceID, DeviceConfig, Dualtalk)
        SELECT ID, NEW.ID, 1, 1 FROM TUser WHERE Type = 1;
END;

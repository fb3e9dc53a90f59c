-- Devices and the group tree. Only the columns the rights triggers and foreign keys need are
-- fixed here; the device-tree tables take these forms unchanged.
CREATE TABLE IF NOT EXISTS TDevice (
    ID INTEGER NOT NULL PRIMARY KEY,
    Address TEXT,
    Port INTEGER,
    User TEXT,
    Password TEXT,
    ChannelNum INTEGER,
    Name TEXT,
    DeviceID TEXT,
    IDType INTEGER,
    IsVirtualDevice INTEGER,
    FactoryType INTEGER,
    encode INTEGER
);

CREATE TABLE IF NOT EXISTS TGroup (
    ID INTEGER NOT NULL PRIMARY KEY,
    Name TEXT,
    OrderNum INTEGER
);

CREATE TABLE IF NOT EXISTS TGroupDevice (
    ID INTEGER PRIMARY KEY,
    Name TEXT,
    DeviceID INTEGER REFERENCES TDevice(ID) ON DELETE CASCADE,
    GroupID INTEGER REFERENCES TGroup(ID) ON DELETE CASCADE,
    OrderNum INTEGER
);

CREATE TABLE IF NOT EXISTS TGroupChannel (
    ID INTEGER PRIMARY KEY,
    Name TEXT,
    GroupDeviceID INTEGER REFERENCES TGroupDevice(ID) ON DELETE CASCADE,
    NO INTEGER,
    StreamType INTEGER,
    StreamContent INTEGER,
    StreamProtocol INTEGER,
    OrderNum INTEGER,
    VirtualChID INTEGER
);

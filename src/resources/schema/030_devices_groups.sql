-- Channels of virtual devices: each row is a channel of a real device shown under a virtual one.
-- The rows go with their virtual device.
CREATE TABLE IF NOT EXISTS TVirtualChannel (
    ID INTEGER PRIMARY KEY,
    VirtualDeviceID INTEGER REFERENCES TDevice(ID) ON DELETE CASCADE,
    RealDeviceID INTEGER,
    ChannelNo INTEGER,
    RowNo INTEGER
);

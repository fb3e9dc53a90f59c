-- Maps and the objects placed on them. Row ids are never reused, so a stale map id (a hot region,
-- the map history, a saved window) never names a newer map. A deleted map takes its objects and
-- the hot regions on other maps that open it; a deleted channel takes its camera objects.
CREATE TABLE IF NOT EXISTS TEmap (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    Name TEXT,
    Path TEXT,
    ZoomRate REAL,
    CoordinateX REAL,
    CoordinateY REAL,
    Width REAL,
    Height REAL
);
CREATE TABLE IF NOT EXISTS TEmapObject (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    CoordinateX REAL,
    CoordinateY REAL,
    Type INTEGER,
    EmapID INTEGER REFERENCES TEmap(ID) ON DELETE CASCADE,
    ChannelID INTEGER,
    LinkMapID INTEGER REFERENCES TEmap(ID) ON DELETE CASCADE,
    Name TEXT,
    ColorName TEXT
);
CREATE INDEX IF NOT EXISTS TEmapObject_Emap ON TEmapObject(EmapID);
CREATE INDEX IF NOT EXISTS TEmapObject_LinkMap ON TEmapObject(LinkMapID);
CREATE INDEX IF NOT EXISTS TEmapObject_Channel ON TEmapObject(ChannelID);
CREATE TRIGGER IF NOT EXISTS Delete_GroupChannel_EmapObjects AFTER DELETE ON TGroupChannel
BEGIN
    DELETE FROM TEmapObject WHERE Type = 0 AND ChannelID = OLD.ID;
END;

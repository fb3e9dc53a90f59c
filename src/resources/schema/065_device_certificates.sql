-- The TLS certificate each device showed at its first successful login (SHA-256 fingerprint of
-- its DER form, "SHA256:" and 64 hex digits). A device that shows another one is refused until
-- the operator confirms it. Older databases get the table at start-up.
CREATE TABLE IF NOT EXISTS TDeviceCertificate (
    DeviceID INTEGER NOT NULL PRIMARY KEY REFERENCES TDevice(ID) ON DELETE CASCADE,
    Fingerprint TEXT NOT NULL
);

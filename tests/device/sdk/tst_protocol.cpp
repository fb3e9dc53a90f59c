// The device protocol's bounded reader, framing and session sealing.
#include "protocol/bytes.h"
#include "protocol/wire.h"

#include <QtTest/QtTest>

using namespace orvadex::proto;

class TestProtocol : public QObject
{
    Q_OBJECT

private slots:
    void readerNeverReadsPastTheEnd_data();
    void readerNeverReadsPastTheEnd();
    void blobLongerThanItsBoundFails();
    void decoderWaitsForWholeFrames();
    void decoderRefusesForeignAndOversizedHeaders_data();
    void decoderRefusesForeignAndOversizedHeaders();
    void sealedFramesRoundTrip();
    void tamperedOrReplayedFramesAreRefused();
    void proofsDependOnPasswordAndNonces();
    void passwordRecordsAreAlwaysSealed();
};

void TestProtocol::readerNeverReadsPastTheEnd_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("ok");
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("three bytes") << QByteArray(3, '\1') << false;
    QTest::newRow("exact") << QByteArray(8, '\1') << true;
    QTest::newRow("longer") << QByteArray(9, '\1') << true;
}

void TestProtocol::readerNeverReadsPastTheEnd()
{
    QFETCH(QByteArray, data);
    QFETCH(bool, ok);
    ByteReader r(data);
    const uint32_t a = r.u32();
    const uint32_t b = r.u32();
    QCOMPARE(r.ok(), ok);
    if (ok) {
        QCOMPARE(a, 0x01010101u);
        QCOMPARE(b, 0x01010101u);
    } else {
        QCOMPARE(r.remaining(), size_t(0));
        QCOMPARE(r.u8(), uint8_t(0)); // stays failed, never reads
    }
}

void TestProtocol::blobLongerThanItsBoundFails()
{
    ByteWriter w;
    w.blob(QByteArray(100, 'x'));
    ByteReader bounded(w.data());
    QVERIFY(bounded.blob(99).isEmpty());
    QVERIFY(!bounded.ok());
    ByteWriter lying;
    lying.u32(1000).bytes(QByteArray(10, 'x')); // claims more than it has
    ByteReader r(lying.data());
    QVERIFY(r.blob(4096).isEmpty());
    QVERIFY(!r.ok());
}

void TestProtocol::decoderWaitsForWholeFrames()
{
    FrameHeader h;
    h.type = uint16_t(Msg::GetDevInfo);
    h.requestId = 7;
    const QByteArray frame = encodeFrame(h, QByteArray(50, 'p'));
    FrameDecoder d;
    d.feed(frame.left(10));
    QVERIFY(!d.next());
    d.feed(frame.mid(10, 30));
    QVERIFY(!d.next());
    d.feed(frame.mid(40) + frame); // the rest and one more
    auto f1 = d.next();
    auto f2 = d.next();
    QVERIFY(f1 && f2);
    QCOMPARE(f1->header.requestId, 7u);
    QCOMPARE(f2->payload, QByteArray(50, 'p'));
    QVERIFY(!d.next());
    QVERIFY(!d.failed());
}

void TestProtocol::decoderRefusesForeignAndOversizedHeaders_data()
{
    QTest::addColumn<QByteArray>("bytes");
    FrameHeader big;
    big.length = kMaxPayload + 1;
    FrameHeader oldVersion;
    oldVersion.version = 9;
    QTest::newRow("http") << QByteArray("HTTP/1.1 400 Bad Request\r\n\r\n");
    QTest::newRow("oversized") << encodeHeader(big);
    QTest::newRow("unknown version") << encodeHeader(oldVersion);
}

void TestProtocol::decoderRefusesForeignAndOversizedHeaders()
{
    QFETCH(QByteArray, bytes);
    FrameDecoder d;
    d.feed(bytes);
    QVERIFY(!d.next());
    QVERIFY(d.failed());
}

void TestProtocol::sealedFramesRoundTrip()
{
    const QByteArray secret(32, '\x11');
    SessionCipher client(secret, true), device(secret, false);
    FrameHeader h;
    h.type = uint16_t(Msg::SetParam);
    const QByteArray payload("password-bearing record");
    const QByteArray wire = client.seal(h, payload);
    QVERIFY(!wire.contains("password"));
    FrameDecoder d;
    d.feed(wire);
    auto f = d.next();
    QVERIFY(f);
    QVERIFY(device.open(*f));
    QCOMPARE(f->payload, payload);
    // The other direction uses other keys.
    const QByteArray back = device.seal(h, payload);
    FrameDecoder d2;
    d2.feed(back);
    auto g = d2.next();
    QVERIFY(g);
    SessionCipher wrongSide(secret, false);
    Frame copy = *g;
    QVERIFY(!wrongSide.open(copy));
    QVERIFY(client.open(*g));
}

void TestProtocol::tamperedOrReplayedFramesAreRefused()
{
    const QByteArray secret(32, '\x22');
    SessionCipher client(secret, true), device(secret, false);
    FrameHeader h;
    h.type = uint16_t(Msg::QueryParam);
    QByteArray wire = client.seal(h, QByteArray(40, 'r'));
    FrameDecoder d;
    d.feed(wire);
    Frame f = *d.next();
    Frame tampered = f;
    tampered.payload[3] = char(tampered.payload[3] ^ 1);
    QVERIFY(!device.open(tampered));
    Frame good = f;
    QVERIFY(device.open(good));
    Frame replay = f;
    QVERIFY(!device.open(replay));
}

void TestProtocol::proofsDependOnPasswordAndNonces()
{
    const QByteArray cn(16, 'c'), sn(16, 's');
    const QByteArray right = clientProof(passwordKey("admin123"), cn, sn, "admin");
    QCOMPARE(right.size(), kProofSize);
    QVERIFY(right != clientProof(passwordKey("admin124"), cn, sn, "admin"));
    QVERIFY(right != clientProof(passwordKey("admin123"), cn, QByteArray(16, 't'), "admin"));
    QVERIFY(right != deviceProof(passwordKey("admin123"), cn, sn, "admin"));
    QVERIFY(constantTimeEqual(right, clientProof(passwordKey("admin123"), cn, sn, "admin")));
}

void TestProtocol::passwordRecordsAreAlwaysSealed()
{
    QVERIFY(mustSeal(Msg::SetParam, 0));
    QVERIFY(mustSeal(Msg::QueryParam, 0));
    QVERIFY(!mustSeal(Msg::GetDevInfo, 0));
    QVERIFY(mustSeal(Msg::GetDevInfo, 1));
    QVERIFY(!mustSeal(Msg::Hello, 1));
}

QTEST_GUILESS_MAIN(TestProtocol)
#include "tst_protocol.moc"

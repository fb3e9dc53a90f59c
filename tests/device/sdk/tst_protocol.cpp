// The device protocol's bounded reader, framing, password verifier and login proofs.
#include "protocol/bytes.h"
#include "protocol/login.h"
#include "protocol/wire.h"

#include <QtTest/QtTest>

using namespace orvadex::proto;

// Exercises the protocol layer on byte arrays in memory, with no socket and no device. ByteWriter,
// encodeFrame and encodeHeader build the input that ByteReader, FrameDecoder and parseChallenge
// then take apart, so each test decides exactly where data is short, oversized or foreign. A slot
// with a _data partner runs once per row, the others once. The login tests follow the order of a
// login: password to key, key to proof, then the bounds of the challenge. The class has no
// members, so the tests do not depend on their order.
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
    void verifierIsPbkdf2HmacSha256();
    void proofsDependOnPasswordSaltNoncesAndSession();
    void challengeBoundsAreChecked_data();
    void challengeBoundsAreChecked();
};

void TestProtocol::readerNeverReadsPastTheEnd_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("ok");
    QTest::newRow("empty") << QByteArray() << false;
    // The test reads two 32-bit values, so eight bytes is the smallest input that passes. Three
    // bytes already run out inside the first value.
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
    // One check after both reads is enough because a failure sticks: with three bytes the first
    // read fails, and the second cannot bring the reader back.
    QCOMPARE(r.ok(), ok);
    if (ok) {
        QCOMPARE(a, 0x01010101u);
        QCOMPARE(b, 0x01010101u);
    } else {
        // A failed reader reports nothing left even when unread bytes were there, as in the row
        // with three.
        QCOMPARE(r.remaining(), size_t(0));
        QCOMPARE(r.u8(), uint8_t(0)); // stays failed, never reads
    }
}

void TestProtocol::blobLongerThanItsBoundFails()
{
    ByteWriter w;
    w.blob(QByteArray(100, 'x'));
    ByteReader bounded(w.data());
    // The hundred bytes are really present, so only the bound of 99 can refuse them.
    QVERIFY(bounded.blob(99).isEmpty());
    QVERIFY(!bounded.ok());
    ByteWriter lying;
    lying.u32(1000).bytes(QByteArray(10, 'x')); // claims more than it has
    ByteReader r(lying.data());
    // Here the bound of 4096 would admit the claimed 1000 bytes. The refusal has to come from
    // comparing the length prefix with the ten bytes that follow it.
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
    // That makes 40 bytes fed so far, fewer than the 50-byte payload alone, so the frame cannot be
    // complete yet.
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

    // A large read of many frames with the start of one more: all come out in order, and the
    // partial one completes with the next read.
    QByteArray burst;
    for (uint32_t i = 0; i < 100; ++i) {
        h.requestId = 100 + i;
        // Lengths run from 0 to 6, so empty payloads are covered too. For i = 27 the payload is
        // six times 'b', since 27 % 7 is 6 and 27 % 26 is 1.
        burst += encodeFrame(h, QByteArray(int(i % 7), char('a' + i % 26)));
    }
    h.requestId = 999;
    const QByteArray last = encodeFrame(h, QByteArray(40, 'z'));
    d.feed(burst + last.left(25));
    for (uint32_t i = 0; i < 100; ++i) {
        const auto f = d.next();
        QVERIFY(f);
        QCOMPARE(f->header.requestId, 100 + i);
        QCOMPARE(f->payload, QByteArray(int(i % 7), char('a' + i % 26)));
    }
    QVERIFY(!d.next());
    d.feed(last.mid(25));
    const auto tail = d.next();
    QVERIFY(tail);
    QCOMPARE(tail->header.requestId, 999u);
    QCOMPARE(tail->payload, QByteArray(40, 'z'));
    QVERIFY(!d.next());
}

void TestProtocol::decoderRefusesForeignAndOversizedHeaders_data()
{
    QTest::addColumn<QByteArray>("bytes");
    FrameHeader big;
    // Only the header is fed for this row, so the decoder must refuse the length at once instead
    // of waiting for the payload.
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
    // An empty next() alone could also mean that more bytes are awaited; failed() tells a refusal
    // from waiting.
    QVERIFY(d.failed());
}

void TestProtocol::verifierIsPbkdf2HmacSha256()
{
    // RFC 7914, section 11: PBKDF2-HMAC-SHA256 of "passwd" with salt "salt", one iteration.
    QCOMPARE(passwordVerifier("passwd", "salt", 1).toHex(),
             QByteArray("55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"));
    // Both verifiers use the same password and iteration count, so a difference between the keys
    // can come only from the salts.
    const Verifier a = makeVerifier("admin123", kMinKdfIterations), b = makeVerifier("admin123", kMinKdfIterations);
    QCOMPARE(a.salt.size(), kSaltSize);
    QVERIFY(a.salt != b.salt); // a salt of its own per device
    QVERIFY(a.key != b.key);
    QCOMPARE(passwordVerifier("admin123", a.salt, a.iterations), a.key);
    QVERIFY(passwordVerifier("admin123", a.salt, a.iterations + 1) != a.key);
}

void TestProtocol::proofsDependOnPasswordSaltNoncesAndSession()
{
    const QByteArray cn(16, 'c'), sn(16, 's'), salt(16, 'a'), session(32, 'e');
    const QByteArray key = passwordVerifier("admin123", salt, kMinKdfIterations);
    const QByteArray right = clientProof(key, session, cn, sn, "admin");
    QCOMPARE(right.size(), kProofSize);
    // Each comparison down to the device's proof departs from the right call in one point.
    // Changing the password or the salt acts through the derived key, the nonce and the session
    // act directly.
    QVERIFY(right != clientProof(passwordVerifier("admin124", salt, kMinKdfIterations), session, cn, sn, "admin"));
    QVERIFY(right != clientProof(passwordVerifier("admin123", QByteArray(16, 'b'), kMinKdfIterations), session, cn, sn, "admin"));
    QVERIFY(right != clientProof(key, session, cn, QByteArray(16, 't'), "admin"));
    QVERIFY(right != clientProof(key, QByteArray(32, 'f'), cn, sn, "admin")); // another TLS session
    // The inputs are identical here, so the two directions must differ by their own computation.
    QVERIFY(right != deviceProof(key, session, cn, sn, "admin"));
    QVERIFY(constantTimeEqual(right, clientProof(key, session, cn, sn, "admin")));
}

void TestProtocol::challengeBoundsAreChecked_data()
{
    QTest::addColumn<uint32_t>("iterations");
    QTest::addColumn<int>("saltSize");
    QTest::addColumn<int>("trailing");
    QTest::addColumn<bool>("ok");
    QTest::newRow("usual") << kDefaultKdfIterations << kSaltSize << 0 << true;
    QTest::newRow("fewest iterations") << kMinKdfIterations << 8 << 0 << true;
    QTest::newRow("most iterations") << kMaxKdfIterations << kMaxSaltSize << 0 << true;
    QTest::newRow("too few iterations") << kMinKdfIterations - 1 << kSaltSize << 0 << false;
    QTest::newRow("too many iterations") << kMaxKdfIterations + 1 << kSaltSize << 0 << false;
    QTest::newRow("zero iterations") << 0u << kSaltSize << 0 << false;
    // Together with the eight-byte salt of the row with the fewest iterations, this pins the lower
    // limit at eight.
    QTest::newRow("salt too short") << kDefaultKdfIterations << 7 << 0 << false;
    QTest::newRow("salt too long") << kDefaultKdfIterations << kMaxSaltSize + 1 << 0 << false;
    QTest::newRow("trailing bytes") << kDefaultKdfIterations << kSaltSize << 3 << false;
}

void TestProtocol::challengeBoundsAreChecked()
{
    QFETCH(uint32_t, iterations);
    QFETCH(int, saltSize);
    QFETCH(int, trailing);
    QFETCH(bool, ok);
    ByteWriter w;
    // The layout is the nonce, a 32-bit iteration count and a length-prefixed salt. Whatever
    // follows the salt makes the challenge invalid, even when the fields before it are good.
    w.bytes(QByteArray(kNonceSize, 'n')).u32(iterations).blob(QByteArray(saltSize, 's')).bytes(QByteArray(trailing, 'x'));
    Challenge c;
    QCOMPARE(parseChallenge(w.data(), &c), ok);
    if (ok) {
        QCOMPARE(c.iterations, iterations);
        QCOMPARE(c.salt.size(), saltSize);
    }
    Challenge cut;
    // The cut falls after two of the four bytes of the iteration count, so this must fail in the
    // valid rows as well.
    QVERIFY(!parseChallenge(w.data().left(kNonceSize + 2), &cut));
}

QTEST_GUILESS_MAIN(TestProtocol)
#include "tst_protocol.moc"

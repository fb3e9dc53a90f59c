// The JSON-command SDK and its file player against emulated devices of the second family:
// message text byte for byte, the discovery probe, login outcomes, searches, live pictures,
// downloads with their progress, and the file player on what was downloaded.
#include "json/jsonwire.h"
#include "json/napi.h"
#include "jsondevice.h"
#include "media/recordfile.h"
#include "nav/nav.h"
#include "play/zkplayframesink.h"

#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

#include <atomic>
#include <mutex>
#include <thread>
#include "testwait.h"

using namespace orvadex;

namespace {

// Outcome of one command. The defaults show what the call left untouched: status -1 and handle 0
// mean nothing was reported. response is the RESPONSE member of the reply; it stays null when no
// buffer was given or the text is not JSON.
struct Reply
{
    int rc = 0;
    uint32_t handle = 0;
    int status = -1;
    std::string text;
    Json::Value response;
};

// Sends one command text and gathers its outputs. A replySize of 0 passes a null buffer, for
// commands whose reply the test does not read. Another size is passed on as the buffer's exact
// length, which is how channelInfoAndColours provokes the error for a reply that does not fit.
Reply run(const std::string &command, int replySize = 102400)
{
    Reply r;
    // Filled with 0x7F rather than zeros, so the NUL that ends the text below has to come from the
    // call and cannot be left over from the allocation.
    std::vector<char> buffer(size_t(std::max(replySize, 1)), '\x7F');
    r.rc = NAPI_JsonCommand(command.c_str(), &r.handle, replySize ? buffer.data() : nullptr, replySize, &r.status);
    if (replySize) {
        r.text = buffer.data();
        Json::Value v;
        if (json::parse(r.text, &v))
            r.response = v["RESPONSE"];
    }
    return r;
}

// A full LOGIN parameter set for a device on this machine. CALLBACK and USERDATA carry pointers as
// numbers; zero stands for no callback here, and loginWithCallback overwrites both.
Json::Value loginParam(uint16_t port, const char *password)
{
    Json::Value p(Json::objectValue);
    p["DEVTYPE"] = 0;
    p["DEVIP"] = "127.0.0.1";
    p["DEVPORT"] = Json::UInt(port);
    p["USERNAME"] = "admin";
    p["PASSWORD"] = password;
    p["CALLBACK"] = Json::UInt64(0);
    p["USERDATA"] = Json::UInt64(0);
    p["BLOCK"] = 0;
    p["CLIENTID"] = 0;
    return p;
}

// Records what a callback delivers. The counters are atomic and the texts sit behind the mutex, so
// a test can poll them while the callback runs on another thread. The SDK holds the object's
// address as a bare number, so the object must outlive the login, stream or player it was given
// to.
struct Messages
{
    std::mutex mutex;
    QList<QByteArray> texts;
    std::atomic<int> frames{0};
    std::atomic<int> disconnected{0};
    std::atomic<int> connected{0};
    // Static because the SDK takes a plain function pointer; the object comes back through
    // context. Other types, and a message without data, are ignored.
    static int callback(int type, void *context, const char *data, int length, int)
    {
        auto *self = static_cast<Messages *>(context);
        if (type == NAPI_CB_STREAM_DATA)
            ++self->frames;
        else if (type == NAPI_CB_DISCONNECTED)
            ++self->disconnected;
        else if (type == NAPI_CB_CONNECTED)
            ++self->connected;
        else if (type == NAPI_CB_MESSAGE && data) {
            std::lock_guard lock(self->mutex);
            self->texts << QByteArray(data, length);
        }
        return 0;
    }
    // Returns a copy taken under the lock, so first() and last() on the result stay valid while
    // the callback appends more.
    QList<QByteArray> all()
    {
        std::lock_guard lock(mutex);
        return texts;
    }
};

} // namespace

// The tests share one emulated device and one INIT; each makes its own login and ends it with
// logout. Qt Test runs the slots in the order declared, and a slot with a _data partner once per
// row. The request time-out and the device's silence reach beyond a single test, so a test that
// changes them has to put them back.
class TestJsonCommand : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        emu::JsonDeviceOptions o;
        o.devices = 1;
        o.channels = 4;
        m_devices = std::make_unique<emu::JsonDevices>(o);
        QString error;
        QVERIFY2(m_devices->start(&error), qPrintable(error));
        QCOMPARE(run(json::command("INIT"), 0).rc, NAPI_OK);
    }
    // UNINIT runs while the device still exists, so the SDK lets go of its side before the peer
    // disappears.
    void cleanupTestCase()
    {
        run(json::command("UNINIT"), 0);
        m_devices.reset();
    }

    // The members are set as HDEV, CHANNEL, PTZCMD and must come out as CHANNEL, HDEV, PTZCMD. A
    // command without parameters has no PARAM member at all, rather than an empty one.
    void messagesAreCompactSortedWithOneLineFeed()
    {
        Json::Value p(Json::objectValue);
        p["HDEV"] = 7u;
        p["CHANNEL"] = 2u;
        p["PTZCMD"] = 14u;
        QCOMPARE(QByteArray::fromStdString(json::command("CONTROLPTZ", p)),
                 QByteArray("{\"KEY\":\"CONTROLPTZ\",\"PARAM\":{\"CHANNEL\":2,\"HDEV\":7,\"PTZCMD\":14}}\n"));
        QCOMPARE(QByteArray::fromStdString(json::command("INIT")), QByteArray("{\"KEY\":\"INIT\"}\n"));
        // Unset elements before a set one are written as null.
        Json::Value a(Json::objectValue);
        a["BRIGHT"][2] = 40;
        QCOMPARE(QByteArray::fromStdString(json::write(a)), QByteArray("{\"BRIGHT\":[null,null,40]}\n"));
    }

    // The 160 bytes are 159 of JSON and one period. The period takes the place of the line feed
    // that json::write puts at the end, hence the substr(0, 159) plus "\n" in the last check. No
    // NUL may be counted in the size.
    void probeIsTheFixed160Bytes()
    {
        const std::string &probe = json::discoveryProbe();
        QCOMPARE(int(probe.size()), 160);
        QCOMPARE(probe.back(), '.');
        QCOMPARE(probe.find('\0'), std::string::npos);
        QCOMPARE(QByteArray::fromStdString(probe),
                 QByteArray("{\"DEVICETYPE\":0,\"DUUID\":\"1\",\"MAGIC\":\"RM_475A4AA5\",\"MODULE\":\"DISCOVERY\","
                            "\"OPERATION\":{\"NAME\":\"PROBE\",\"TYPE\":\"REQUEST\"},\"PARAMETER\":{\"VERSION\":\"001\"},"
                            "\"SUUID\":\"1\"}."));
        // The probe is the writer's own text of its object, followed by the period.
        Json::Value v;
        QVERIFY(json::parse(probe, &v));
        QCOMPARE(json::write(v) , probe.substr(0, 159) + "\n");
    }

    // Rows of three sorts share one error code: text that is not JSON or is cut short, JSON that
    // is not an object, and a well-formed command whose key the SDK does not know. The 200 open
    // brackets check that deep nesting also ends in an error code.
    void malformedTextIsRefused_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("empty") << QByteArray("");
        QTest::newRow("not json") << QByteArray("KEY=INIT");
        QTest::newRow("array") << QByteArray("[1,2]");
        QTest::newRow("cut") << QByteArray("{\"KEY\":\"GETCHANNELINFO\",\"PARAM\":{\"HDEV\":");
        QTest::newRow("deep") << QByteArray(200, '[');
        QTest::newRow("unknown key") << QByteArray("{\"KEY\":\"FORMATDISK\"}");
    }
    void malformedTextIsRefused()
    {
        QFETCH(QByteArray, text);
        QCOMPARE(run(text.toStdString(), 0).rc, NAPI_E_COMMAND);
    }

    // 1797069600 is 2026-12-12 10:00:00 UTC, so a conversion through local time would fail on a
    // machine in another zone. The refused texts have 13 digits, month 13, and a stray character
    // after 14 good digits.
    void timesAreUtcTexts()
    {
        int64_t t = 0;
        QVERIFY(json::parseTimeText("20261212100000", &t));
        QCOMPARE(t, int64_t(1797069600));
        QCOMPARE(json::timeText(t), std::string("20261212100000"));
        QVERIFY(!json::parseTimeText("2026121210000", &t));
        QVERIFY(!json::parseTimeText("20261312100000", &t));
        QVERIFY(!json::parseTimeText("2026121210000x", &t));
    }

    // A refused login is still a command that worked: rc is NAPI_OK and the refusal shows in
    // status, with handle 0. That is why loginOk checks both values.
    void loginWithWrongPasswordReportsStatus()
    {
        const Reply r = run(json::command("LOGIN", loginParam(m_devices->port(0), "wrong")), 0);
        QCOMPARE(r.rc, NAPI_OK);
        QCOMPARE(r.status, 1);
        QCOMPARE(r.handle, 0u);
    }

    // Port 1 is expected to have no listener, so the failure is one of connecting and shows in rc,
    // unlike the refused password above.
    void loginToNothingFails()
    {
        const Reply r = run(json::command("LOGIN", loginParam(1, "admin123")), 0);
        QCOMPARE(r.rc, NAPI_E_CONNECT);
        QCOMPARE(r.handle, 0u);
    }

    // LOGIN hands the SDK the password and the callback address in its own text. The commands the
    // device has received must contain none of them, so the SDK cannot simply forward the caller's
    // text. GETCHANNELINFO adds an ordinary command after the login to look at.
    void passwordNeverReachesTheDevice()
    {
        const uint32_t login = loginOk();
        QVERIFY(login);
        run(json::command("GETCHANNELINFO", hdev(login)));
        for (const QByteArray &c : m_devices->commands(0)) {
            QVERIFY2(!c.contains("admin123"), c.constData());
            QVERIFY2(!c.contains("PASSWORD"), c.constData());
            QVERIFY2(!c.contains("CALLBACK"), c.constData());
        }
        logout(login);
    }

    void channelInfoAndColours()
    {
        const uint32_t login = loginOk();
        Reply r = run(json::command("GETCHANNELINFO", hdev(login)), 10240);
        QCOMPARE(r.rc, NAPI_OK);
        QCOMPARE(json::intOf(r.response, "COUNT"), 4);
        Json::Value p = hdev(login);
        // CHANNEL is a bit mask here, 1 << 2 for channel index 2, while the colour arrays are
        // indexed by channel. Setting element 2 leaves elements 0 and 1 null, and channel 1 must
        // still read 33 afterwards.
        p["CHANNEL"] = 1 << 2;
        p["BRIGHT"][2] = 50;
        p["CHORMA"][2] = 51;
        p["CONTRAST"][2] = 52;
        p["SATURA"][2] = 53;
        QCOMPARE(run(json::command("SETVIDEOPARAM", p), 0).rc, NAPI_OK);
        r = run(json::command("GETVIDEOPARAM", hdev(login)));
        QCOMPARE(r.rc, NAPI_OK);
        QCOMPARE(r.response["BRIGHT"][2].asUInt(), 50u);
        QCOMPARE(r.response["SATURA"][2].asUInt(), 53u);
        QCOMPARE(r.response["BRIGHT"][1].asUInt(), 33u);
        // A reply that does not fit the caller's buffer fails instead of being cut.
        QCOMPARE(run(json::command("GETVIDEOPARAM", hdev(login)), 16).rc, NAPI_E_BUFFER);
        logout(login);
    }

    // The reply holds parallel arrays: index i of STARTTIME, ENDTIME, TYPE and FILENAME describes
    // one recording. CHANNEL is a mask again, so 1 << 1 selects the channel whose file names begin
    // with ch01. February 2026 has 28 days, and a count of 28 with 20260228 at index 27 means that
    // each day is listed.
    void daySearchListsTheRecordings()
    {
        const uint32_t login = loginOk();
        Json::Value p = hdev(login);
        p["STARTTIME"] = "20261212000000";
        p["ENDTIME"] = "20261212235959";
        p["CHANNEL"] = 1u << 1;
        p["STREAMTYPE"] = 1;
        const Reply r = run(json::command("SEARCHDAY", p));
        QCOMPARE(r.rc, NAPI_OK);
        QCOMPARE(json::intOf(r.response, "COUNT"), 48);
        QCOMPARE(r.response["STARTTIME"][0].asString(), std::string("20261212000000"));
        QCOMPARE(r.response["ENDTIME"][1].asString(), std::string("20261212000200"));
        QCOMPARE(r.response["TYPE"][1].asInt(), 1);
        QCOMPARE(r.response["FILENAME"][0].asString(), std::string("ch01_20261212000000_20261212000100.rf"));
        Json::Value m = hdev(login);
        m["YEAR"] = 2026u;
        m["MONTH"] = 2u;
        m["CHANNEL"] = 1u;
        m["STREAMTYPE"] = 1u;
        const Reply month = run(json::command("SEARCHMONTH", m));
        QCOMPARE(json::intOf(month.response, "COUNT"), 28);
        QCOMPARE(month.response["CALENDER"][27].asString(), std::string("20260228"));
        logout(login);
    }

    // The stream goes two ways: to the callback as stream data and, decoded, to the sink behind
    // the registered window. GETDECODER turns the play handle into a decoder handle, from which
    // NAV_PlayInstance gets the play instance.
    void livePicturesReachTheWindow()
    {
        const uint32_t login = loginOk();
        ZKPlayFrameSink sink;
        const ZKPlayFrameCallbacks cbs = sink.callbacks();
        const uint32_t window = NAV_RegisterWindow(&cbs);
        QVERIFY(window);
        Messages messages;
        Json::Value p = hdev(login);
        p["CHANNEL"] = 2u;
        p["STREAMTYPE"] = 1;
        p["CALLBACK"] = Json::UInt64(uintptr_t(&Messages::callback));
        p["USERDATA"] = Json::UInt64(uintptr_t(&messages));
        p["HWND"] = window;
        const Reply r = run(json::command("REALPLAY", p), 0);
        QCOMPARE(r.rc, NAPI_OK);
        QVERIFY(r.handle);
        QVERIFY(QTest::qWaitFor([&] { return sink.count() >= 3; }, kEventWaitMs));
        QCOMPARE(sink.decodedSize(), QSize(352, 288));
        QVERIFY(messages.frames > 0);
        Json::Value d(Json::objectValue);
        d["HPLAY"] = r.handle;
        const Reply dec = run(json::command("GETDECODER", d), 0);
        QCOMPARE(dec.rc, NAPI_OK);
        QVERIFY(NAV_PlayInstance(dec.handle, 0) > 0);
        QCOMPARE(run(json::command("REALPLAYSTOP", d), 0).rc, NAPI_OK);
        // messages is a local object, so a callback arriving after REALPLAYSTOP has returned could
        // write to a dead one. The count is taken right after the stop and must not move for 300
        // ms.
        const int after = messages.frames;
        QTest::qWait(300);
        QCOMPARE(int(messages.frames), after); // nothing after the stop
        QCOMPARE(run(json::command("GETDECODER", d), 0).rc, NAPI_E_HANDLE);
        NAV_UnregisterWindow(window);
        logout(login);
    }

    // The recording runs from 2026-12-11 10:00:00 to 10:01:00 UTC, 1796983200 to 1796983260. The
    // test downloads it, checks the file with the reader, then plays the same file.
    void downloadReportsProgressAndPlaysBack()
    {
        const uint32_t login = loginOk();
        QTemporaryDir dir;
        const std::string path = dir.filePath(QStringLiteral("down.rf")).toStdString();
        Json::Value p = hdev(login);
        p["DEVFILENAME"] = emu::jsonRecordingName(0, 1796983200, 1796983260);
        p["SAVEFILENAME"] = path;
        // The emulator makes the whole recording before it answers: on a busy machine that
        // takes longer than a device's answer may.
        NAPI_SetTimeout(2 * kEventWaitMs);
        const Reply r = run(json::command("DOWNLOADVIDEO", p), 0);
        // Put back before the checks, since a failed QCOMPARE returns at once and would leave the
        // long time-out to the tests that follow.
        NAPI_SetTimeout(5000);
        QCOMPARE(r.rc, NAPI_OK);
        QVERIFY(r.handle);
        Json::Value h(Json::objectValue);
        h["HCOM"] = r.handle;
        Json::Value progress;
        // Polls while STATE is 1. progress is captured by reference, so the checks after the wait
        // look at the last reply polled; a finished download has state 3 and as many bytes
        // received as announced.
        QVERIFY(QTest::qWaitFor([&] {
            progress = run(json::command("GETPROGRESS", h), 10240).response;
            return json::intOf(progress, "STATE") != 1;
        }, kEventWaitMs));
        QCOMPARE(json::intOf(progress, "STATE"), 3);
        QVERIFY(json::uintOf(progress, "TOTALSIZE") > 0);
        QCOMPARE(json::uintOf(progress, "GETSIZE"), json::uintOf(progress, "TOTALSIZE"));
        QCOMPARE(run(json::command("STOPCOMMAND", h), 0).rc, NAPI_OK);

        media::RecordFileReader reader;
        QVERIFY(reader.open(path));
        QCOMPARE(reader.firstTimestampUs() / 1000000, int64_t(1796983200));
        QVERIFY(reader.lastTimestampUs() / 1000000 >= int64_t(1796983259));

        // The file player plays it and reports its length and position.
        ZKPlayFrameSink sink;
        const ZKPlayFrameCallbacks cbs = sink.callbacks();
        const uint32_t window = NAV_RegisterWindow(&cbs);
        Messages messages;
        const uint32_t player = NAV_PlayFile(path.c_str(), window, &Messages::callback, &messages);
        QVERIFY(player);
        QVERIFY(QTest::qWaitFor([&] { return sink.count() >= 2; }, kEventWaitMs));
        QVERIFY(QTest::qWaitFor([&] { return !messages.all().isEmpty(); }, kEventWaitMs));
        Json::Value info;
        QVERIFY(json::parse(messages.all().first().toStdString(), &info));
        QCOMPARE(json::stringOf(info, "KEY"), std::string("FRAMEINFO"));
        // 59 and not 60, although the name spans 60 seconds: the first picture lies in second
        // 1796983200, and the last need only reach second 1796983259.
        QCOMPARE(json::uintOf(info["PARAM"], "TOTALSEC"), 59u);
        QCOMPARE(NAV_Seek(player, 30), 0);
        // The comparison is >= because playback runs on after the seek, and CURSEC may have passed
        // 30 by the time it is polled. last() is valid: the list was found non-empty above and
        // never shrinks.
        QVERIFY(QTest::qWaitFor([&] {
            Json::Value last;
            json::parse(messages.all().last().toStdString(), &last);
            return json::uintOf(last["PARAM"], "CURSEC") >= 30;
        }, kEventWaitMs));
        // The player is closed before its window is unregistered and before sink and messages go
        // out of scope. A second close finds no player and returns -1.
        QCOMPARE(NAV_Close(player), 0);
        QCOMPARE(NAV_Close(player), -1);
        NAV_UnregisterWindow(window);
        logout(login);
    }

    void downloadOfAnUnknownFileIsRefused()
    {
        const uint32_t login = loginOk();
        QTemporaryDir dir;
        Json::Value p = hdev(login);
        p["DEVFILENAME"] = emu::jsonRecordingName(0, 1796983230, 1796983290); // not a recording
        p["SAVEFILENAME"] = dir.filePath(QStringLiteral("x.rf")).toStdString();
        QCOMPARE(run(json::command("DOWNLOADVIDEO", p), 0).rc, NAPI_E_DEVICE);
        // A refused download must not leave an empty target file behind.
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("x.rf"))));
        logout(login);
    }

    void deviceMessagesReachTheLoginCallback()
    {
        Messages messages;
        const Reply r = loginWithCallback(&messages);
        QCOMPARE(r.status, 0);
        // The malformed text is pushed first, so once the good one has arrived the bad one should
        // have been handled too. The further 100 ms catch a late delivery.
        m_devices->pushMessage(0, "not json at all");
        m_devices->pushMessage(0, "{\"KEY\":\"ALARMINFO\",\"PARAM\":{\"ALARMTYPE\":0,\"CHANNEL\":3,\"CHANNELMASK\":1}}\n");
        QVERIFY(QTest::qWaitFor([&] { return !messages.all().isEmpty(); }, kEventWaitMs));
        QTest::qWait(100);
        QCOMPARE(messages.all().size(), 1); // the malformed one is dropped
        QVERIFY(messages.all().first().contains("ALARMINFO"));
        QCOMPARE(int(messages.connected), 1);
        logout(r.handle);
        // NAPI_CB_DISCONNECTED reports a lost connection; a logout the caller asked for must not
        // raise it.
        QCOMPARE(int(messages.disconnected), 0);
    }

    // A device that stops answering on an open connection is lost after a probe goes
    // unanswered; one that answers its probes stays connected through quiet spells.
    void aSilentDeviceIsLostOnItsOpenConnection()
    {
        // Short, so that the probe the silent device leaves unanswered is given up soon.
        NAPI_SetTimeout(300);
        Messages messages;
        const Reply r = loginWithCallback(&messages);
        QCOMPARE(r.status, 0);
        QTest::qWait(2500); // longer than the quiet spell that starts a probe
        QCOMPARE(int(messages.disconnected), 0);
        m_devices->setSilent(0, true);
        QVERIFY(QTest::qWaitFor([&] { return messages.disconnected == 1; }, kEventWaitMs));
        m_devices->setSilent(0, false);
        NAPI_SetTimeout(5000);
        logout(r.handle);
        // Still 1: logging out of a connection already lost must not report the loss again.
        QCOMPARE(int(messages.disconnected), 1);
    }

    // Stopping a live stream of a device that no longer answers returns without its answer:
    // the console's exit stops every pane, and would wait a request time-out for each.
    void aStreamOfASilentDeviceStopsWithoutItsAnswer()
    {
        const uint32_t login = loginOk();
        QVERIFY(login);
        Json::Value p = hdev(login);
        p["CHANNEL"] = 1u;
        p["STREAMTYPE"] = 1;
        const Reply r = run(json::command("REALPLAY", p), 0);
        QCOMPARE(r.rc, NAPI_OK);
        // Longer than the shared wait: a stop waiting for the answer is still waiting then.
        NAPI_SetTimeout(2 * kEventWaitMs);
        m_devices->setSilent(0, true);
        Json::Value d(Json::objectValue);
        d["HPLAY"] = r.handle;
        // -1 marks a stop that has not returned yet; the stop's own result replaces it.
        std::atomic<int> stopped{-1};
        // The stop runs on its own thread, so that one that blocks can be seen as a time-out of
        // the wait below instead of hanging the test.
        std::thread stopper([&] { stopped = run(json::command("REALPLAYSTOP", d), 0).rc; });
        const bool returned = QTest::qWaitFor([&] { return stopped != -1; }, kEventWaitMs);
        // The device answers again before the join, so a stop still waiting for it can end. The
        // checks come after the join, because leaving the function with a joinable std::thread
        // would end the program.
        m_devices->setSilent(0, false);
        stopper.join();
        NAPI_SetTimeout(5000);
        QVERIFY(returned);
        QCOMPARE(int(stopped), NAPI_OK);
        QCOMPARE(run(json::command("GETDECODER", d), 0).rc, NAPI_E_HANDLE);
        logout(login);
    }

private:
    Json::Value hdev(uint32_t login)
    {
        Json::Value p(Json::objectValue);
        p["HDEV"] = login;
        return p;
    }
    // Returns 0 when the login fails, either in the call or by the device's status, so a test can
    // check the handle alone.
    uint32_t loginOk()
    {
        const Reply r = run(json::command("LOGIN", loginParam(m_devices->port(0), "admin123")), 0);
        if (r.rc != NAPI_OK || r.status != 0)
            return 0;
        return r.handle;
    }
    void logout(uint32_t login) { run(json::command("LOGOUT", hdev(login)), 0); }
    // The login keeps the address of messages, so the caller must log out before that object goes
    // out of scope.
    Reply loginWithCallback(Messages *messages)
    {
        Json::Value p = loginParam(m_devices->port(0), "admin123");
        p["CALLBACK"] = Json::UInt64(uintptr_t(&Messages::callback));
        p["USERDATA"] = Json::UInt64(uintptr_t(messages));
        return run(json::command("LOGIN", p), 0);
    }

    std::unique_ptr<emu::JsonDevices> m_devices;
};

QTEST_GUILESS_MAIN(TestJsonCommand)
#include "tst_jsoncommand.moc"

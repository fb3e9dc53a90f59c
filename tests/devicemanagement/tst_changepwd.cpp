/*
 * Types into the password-change dialog, clicks its buttons and checks what it reports through
 * doneRequest. Refusals, cancel and an unreachable device need no session; the last two tests
 * start an Emulator on loopback, log in with the factory password, change it in the dialog and log
 * in again with the new one. watch() records the dialog's signal in an Outcome, and readAccounts()
 * reads the account records back over the session to show which bytes changed. initTestCase sets
 * up the SDK adapter, the test database and the hooks once for the whole class.
 */
#include "common/appconfig.h"
#include "device/sdk/qzkadapter.h"
#include "device/session/sessiontestsupport.h"
#include "device/session/zkdevice.h"
#include "devicemanagement/widget_changepwd.h"
#include "emulator.h"
#include "net/zknet.h"
#include "protocol/deviceparams.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include "testwait.h"

using orvadex::emu::Emulator;
namespace users = orvadex::rec::DeviceUserParam;

namespace {

// Collects the account records of one query. The SDK takes plain function callbacks, so the
// object's address travels in the integer user value and each callback casts it back.
// QByteArray(d, n) copies the bytes, so the SDK's buffer is not needed once a callback returns.
struct Accounts
{
    QByteArray header;
    QList<QByteArray> items;
    static void onHeader(const char *d, int n, intptr_t u) { reinterpret_cast<Accounts *>(u)->header = QByteArray(d, n); }
    // Items are appended in the order they arrive; the tests rely on that when they take items[0]
    // as the first account.
    static void onItem(const char *d, int n, intptr_t u) { reinterpret_cast<Accounts *>(u)->items << QByteArray(d, n); }
};

// Relies on the callbacks having finished when QZKAdapterQueryParam returns, because they write
// into the local variable a through its address.
Accounts readAccounts(QZKFactory *handle)
{
    Accounts a;
    ParamQueryRequest r{};
    r.type = users::kType;
    r.headerSize = users::kHeaderSize;
    r.headerCallback = &Accounts::onHeader;
    r.itemSize = users::kItemSize;
    r.itemCallback = &Accounts::onItem;
    r.userValue = reinterpret_cast<intptr_t>(&a);
    // A failed query drops items that had already arrived, so a caller's check on the number of
    // items fails instead of comparing half a list. The header is kept as received.
    if (QZKAdapterQueryParam(handle, &r) != 0)
        a.items.clear();
    return a;
}

// Builds a zeroed record whose first two bytes hold its own size, low byte first: a size of 300
// gives 0x2C, 0x01. The size must be at least 2. The marker lets a test recognise the record when
// it is read back.
QByteArray sizedRecord(int size, char marker)
{
    QByteArray r(size, '\0');
    r[0] = char(size & 0xFF);
    r[1] = char(size >> 8);
    // Keeps the write inside the array; a record of 100 bytes or fewer carries no marker.
    if (size > 100)
        r[100] = marker;
    return r;
}

// An untouched Outcome already holds ResultDone and no copy, which is also what a failed change
// reports. Check calls first, since only the count tells the two apart.
struct Outcome
{
    int calls = 0;
    ResultType result = ResultDone;
    ZKDevice *copy = nullptr;
};

// The lambda keeps a reference to out, so out has to be alive whenever the dialog emits. The cast
// gives null both for a null object and for one that is not a ZKDevice.
void watch(Widget_ChangePwd &dialog, Outcome &out)
{
    QObject::connect(&dialog, &Widget_DialogBase::doneRequest, &dialog, [&out](ResultType r, QObject *o) {
        ++out.calls;
        out.result = r;
        out.copy = qobject_cast<ZKDevice *>(o);
    });
}

} // namespace

class tst_ChangePwd : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> m_db;
    RecordingHooks *m_hooks = nullptr;

    static void fill(Widget_ChangePwd &dialog, const QString &password, const QString &confirm)
    {
        dialog.newPasswordEdit()->setText(password);
        dialog.confirmPasswordEdit()->setText(confirm);
    }

private slots:
    void initTestCase()
    {
        loadEnglishTexts();
        QCOMPARE(QZKAdapterInit(0, 1), 0);
        m_db = std::make_unique<TestDatabase>();
        m_hooks = new RecordingHooks;
    }

    // Takes things down in the reverse order of initTestCase: hooks, database, adapter.
    void cleanupTestCase()
    {
        delete m_hooks;
        m_db.reset();
        QZKAdapterRelease();
    }

    // The text column is the uiText number of the expected refusal. Only the mismatch row has
    // different entries, and only there does the focus go to the confirm field, since the first
    // entry may be right.
    void refusalsKeepTheDialogOpen_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("confirm");
        QTest::addColumn<int>("text");
        QTest::addColumn<bool>("focusOnConfirm");
        QTest::newRow("empty") << "" << "" << 865 << false;
        QTest::newRow("factory password") << "274615" << "274615" << 866 << false;
        QTest::newRow("mismatch") << "482913" << "482914" << 864 << true;
        QTest::newRow("one character") << "7" << "7" << 2962 << false;
        QTest::newRow("one character repeated") << "aaaaaa" << "aaaaaa" << 2962 << false;
        // Five digits and one Chinese character make six, so the length limit cuts nothing and the
        // character itself is what gets refused.
        QTest::newRow("outside the device's character set") << QStringLiteral("48291\u4e2d") << QStringLiteral("48291\u4e2d")
                                                             << 2962 << false;
    }

    void refusalsKeepTheDialogOpen()
    {
        QFETCH(QString, password);
        QFETCH(QString, confirm);
        QFETCH(int, text);
        QFETCH(bool, focusOnConfirm);
        ZKDevice device;
        // Serves as a marker for the last check: an attempt on the device would move the dialog's
        // copy on, to 3 after a success or 4 after a failure, as the tests below show.
        device.needsPasswordChange = 1;
        Widget_ChangePwd dialog(&device);
        dialog.show();
        // The focus check further down needs a window that is really up.
        QVERIFY(QTest::qWaitForWindowExposed(&dialog, kEventWaitMs));
        Outcome out;
        watch(dialog, out);
        fill(dialog, password, confirm);
        QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
        QCOMPARE(out.calls, 0);
        QCOMPARE(dialog.lastRefusal(), uiText(text));
        QCOMPARE(QApplication::focusWidget(), focusOnConfirm ? dialog.confirmPasswordEdit() : dialog.newPasswordEdit());
        // Nothing was tried on the device.
        QCOMPARE(dialog.deviceCopy()->needsPasswordChange, 1);
    }

    // keyClicks sends real key events, so the field's own limit applies: of 12345678 only 123456
    // stays. Without a device the dialog uses the short limit; a long-password device gets
    // kLongMaxLength instead.
    void fieldsHoldSixCharacters()
    {
        Widget_ChangePwd dialog(nullptr);
        QTest::keyClicks(dialog.newPasswordEdit(), QStringLiteral("12345678"));
        QCOMPARE(dialog.newPasswordEdit()->text(), QStringLiteral("123456"));
        QCOMPARE(dialog.newPasswordEdit()->echoMode(), QLineEdit::Password);
    }

    void cancelEndsWithoutACopy()
    {
        ZKDevice device;
        Widget_ChangePwd dialog(&device);
        Outcome out;
        watch(dialog, out);
        QTest::mouseClick(dialog.cancelButton(), Qt::LeftButton);
        QCOMPARE(out.calls, 1);
        QCOMPARE(out.result, ResultCancel);
        QVERIFY(!out.copy);
    }

    // With no session the change cannot be made, and the dialog ends with ResultDone and a null
    // copy. State 4 is set in the dialog's own copy; the caller's device keeps its password.
    void unreachableDeviceFailsWithoutACopy()
    {
        ZKDevice device; // never logged in
        device.Password = QString::fromLatin1(ZKDevice::kFactoryDevicePassword);
        Widget_ChangePwd dialog(&device);
        Outcome out;
        watch(dialog, out);
        fill(dialog, QStringLiteral("482913"), QStringLiteral("482913"));
        QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
        QCOMPARE(out.calls, 1);
        QCOMPARE(out.result, ResultDone);
        QVERIFY(!out.copy);
        QCOMPARE(dialog.deviceCopy()->needsPasswordChange, 4);
        QCOMPARE(device.Password, QString::fromLatin1(ZKDevice::kFactoryDevicePassword));
    }

    void newPasswordGoesIntoTheFirstAccountOnly()
    {
        orvadex::emu::Options options;
        options.devices = 1;
        options.password = ZKDevice::kFactoryDevicePassword;
        Emulator emu(options);
        orvadex::emu::DeviceSpec spec = Emulator::demoSpec(0);
        // Makes the emulated device report needsPasswordChange as 1 after login, which is checked
        // before the dialog opens.
        spec.factoryPassword = true;
        emu.setSpec(0, spec);
        QString error;
        QVERIFY2(emu.start(&error), qPrintable(error));
        AppConfig::instance()->setFlag(10, true);

        ZKDevice device;
        device.Name = QStringLiteral("Fresh");
        device.Address = QStringLiteral("127.0.0.1");
        device.Port = emu.port(0);
        device.User = QStringLiteral("admin");
        device.Password = QString::fromLatin1(ZKDevice::kFactoryDevicePassword);
        device.login();
        QTRY_COMPARE_WITH_TIMEOUT(device.status(), int(ZKDevice::Online), kEventWaitMs);
        QCOMPARE(device.needsPasswordChange, 1);

        // Two accounts on the device; the second must come back as it was.
        QByteArray records = sizedRecord(users::kHeaderSize, 'H');
        // Byte 4 of the header is set to 2 for the two account records that follow it.
        records[4] = 2;
        records += sizedRecord(users::kItemSize, 'A');
        const QByteArray second = sizedRecord(users::kItemSize, 'B');
        records += second;
        ParamSetRequest set{};
        set.type = users::kType;
        set.records = records.constData();
        // One header and two accounts; the header counts as a record too.
        set.count = 3;
        QCOMPARE(QZKAdapterSetParam(device.session(), &set), 0);

        Widget_ChangePwd dialog(&device);
        Outcome out;
        watch(dialog, out);
        fill(dialog, QStringLiteral("482913"), QStringLiteral("482913"));
        QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
        QCOMPARE(out.calls, 1);
        QCOMPARE(out.result, ResultAccept);
        QVERIFY(out.copy);
        QCOMPARE(out.copy->Password, QStringLiteral("482913"));
        QCOMPARE(out.copy->needsPasswordChange, 3);
        // The device itself keeps its state until the caller applies the copy.
        QCOMPARE(device.needsPasswordChange, 1);
        QCOMPARE(device.Password, QString::fromLatin1(ZKDevice::kFactoryDevicePassword));

        const Accounts after = readAccounts(device.session());
        QCOMPARE(after.items.size(), 2);
        QCOMPARE(after.header.left(8), records.left(8));
        QCOMPARE(after.items[0].at(users::PasswordOn), char(1));
        // The marker survives only if the dialog edited the record it had read and sent that back,
        // rather than writing a fresh one. The second account must match byte for byte.
        QCOMPARE(after.items[0].at(100), 'A');
        QCOMPARE(after.items[1], second);
        // The accepted copy belongs to whoever receives doneRequest.
        delete out.copy;
        device.logout(0);

        // The device now takes only the new password.
        ZKDevice again;
        again.Address = QStringLiteral("127.0.0.1");
        again.Port = emu.port(0);
        again.User = QStringLiteral("admin");
        again.Password = QStringLiteral("482913");
        again.login();
        QTRY_COMPARE_WITH_TIMEOUT(again.status(), int(ZKDevice::Online), kEventWaitMs);
        again.logout(0);
        AppConfig::instance()->setFlag(10, false);
    }

    // A device with long passwords checks the 32-byte field: the new password goes there (the
    // short fields stay as read), and the device then takes it at login.
    void longPasswordDeviceTakesTheNewPassword()
    {
        orvadex::emu::Options options;
        options.devices = 1;
        options.password = ZKDevice::kFactoryDevicePassword;
        Emulator emu(options);
        orvadex::emu::DeviceSpec spec = Emulator::demoSpec(0);
        spec.factoryPassword = true;
        // This profile bit is the only difference from the spec in the test above, so it alone
        // accounts for the longer limit.
        spec.profile.bytes << QPair<int, uint8_t>{Widget_ChangePwd::kLongPasswordByte, Widget_ChangePwd::kLongPasswordBit};
        emu.setSpec(0, spec);
        QString error;
        QVERIFY2(emu.start(&error), qPrintable(error));
        AppConfig::instance()->setFlag(10, true);

        ZKDevice device;
        device.Address = QStringLiteral("127.0.0.1");
        device.Port = emu.port(0);
        device.User = QStringLiteral("admin");
        device.Password = QString::fromLatin1(ZKDevice::kFactoryDevicePassword);
        device.login();
        QTRY_COMPARE_WITH_TIMEOUT(device.status(), int(ZKDevice::Online), kEventWaitMs);
        QCOMPARE(device.needsPasswordChange, 1);

        Widget_ChangePwd dialog(&device);
        QCOMPARE(dialog.newPasswordEdit()->maxLength(), Widget_ChangePwd::kLongMaxLength);
        Outcome out;
        watch(dialog, out);
        // Fourteen characters, well over the short limit of six: a cut anywhere on the way would
        // show in the copy's password or in the second login.
        const QString longPassword = QStringLiteral("Gate-4829-long");
        fill(dialog, longPassword, longPassword);
        QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
        QCOMPARE(out.calls, 1);
        QCOMPARE(out.result, ResultAccept);
        QVERIFY(out.copy);
        QCOMPARE(out.copy->Password, longPassword);
        delete out.copy;
        device.logout(0);

        ZKDevice again;
        again.Address = QStringLiteral("127.0.0.1");
        again.Port = emu.port(0);
        again.User = QStringLiteral("admin");
        again.Password = longPassword;
        again.login();
        QTRY_COMPARE_WITH_TIMEOUT(again.status(), int(ZKDevice::Online), kEventWaitMs);
        again.logout(0);
        AppConfig::instance()->setFlag(10, false);
    }
};

QTEST_MAIN(tst_ChangePwd)
#include "tst_changepwd.moc"

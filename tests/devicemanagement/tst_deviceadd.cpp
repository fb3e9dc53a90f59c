// The add and modify device form: the order of its checks and their texts, the address kind and
// port rules, batch mode, modify mode, and Enter acting as Add.
#include "device/session/sessiontestsupport.h"
#include "devicemanagement/devicemanagementtestsupport.h"

#include "common/appconfig.h"
#include "common/model_servicelocator.h"
#include "db/zkdevicesmodel.h"
#include "db/zkuser.h"
#include "device/sdk/qzkadapter.h"
#include "device/session/zkdevice.h"
#include "devicemanagement/widget_device_add.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Switches an AppConfig flag for the length of a scope. The destructor writes false rather than
// the former value, so use it for flags that are off outside the scope.
struct Flag
{
    int n;
    explicit Flag(int flag, bool on = true) : n(flag) { AppConfig::instance()->setFlag(n, on); }
    ~Flag() { AppConfig::instance()->setFlag(n, false); }
};

} // namespace

class TestDeviceAdd : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void checksRunInOrder_data();
    void checksRunInOrder();
    void passwordRequiredByEdition();
    void modifyKeepsItsOwnNameAndAddress();
    void modifyOfPortlessKindShowsNoPort();
    void enterActsAsAdd();
    void batchAddNeedsOnlyTheUser();
    void editionDefaultsNeverFillAPassword();

private:
    std::unique_ptr<TestDatabase> m_db;
    // The models work on the database, so the locator is declared after it and reset before it in
    // cleanupTestCase.
    std::unique_ptr<Model_ServiceLocator> m_locator;
    // Added to the devices model in initTestCase and not deleted by the tests, which use it as the
    // device already on record.
    ZKDevice *m_stored = nullptr;
};

void TestDeviceAdd::initTestCase()
{
    loadEnglishTexts();
    QCOMPARE(QZKAdapterInit(0, 1), 0);
    startConsoleAsSuperUser(m_db, m_locator);
    m_stored = new ZKDevice;
    m_stored->Name = QStringLiteral("Gate");
    m_stored->Address = QStringLiteral("127.0.0.5");
    m_stored->Port = 6000;
    m_stored->User = QStringLiteral("admin");
    m_stored->ChannelNum = 4;
    QCOMPARE(Model_ServiceLocator::devicesModel()->addDevice(m_stored), 0);
    // The tests need the stored entry, not a session, so the device is logged out at once.
    m_stored->logout(1);
}

void TestDeviceAdd::cleanupTestCase()
{
    m_locator.reset();
    m_db.reset();
    QZKAdapterRelease();
}

// A nonzero text is the uiText number of the refusal, and box names the field it points at; the
// last three columns are not compared in such rows. Several rows break more than one rule to fix
// the order. With all fields empty only the name is reported (958), and with just the name filled
// in the address comes next (962), although port and user are empty too.
void TestDeviceAdd::checksRunInOrder_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("user");
    QTest::addColumn<int>("text");        // 0: accepted
    QTest::addColumn<QString>("box");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("storedPort");
    QTest::addColumn<QString>("storedAddress");

    QTest::newRow("everything empty: the name first") << "" << "" << "" << "" << 958 << "name" << 0 << 0 << "";
    QTest::newRow("empty address") << "Door" << "" << "" << "" << 962 << "address" << 0 << 0 << "";
    QTest::newRow("another device's name") << "Gate" << "127.0.0.6" << "6000" << "admin" << 959 << "name" << 0 << 0 << "";
    QTest::newRow("another device's address and port") << "Door" << "127.0.0.5" << "6000" << "admin" << 960 << "address" << 0 << 0 << "";
    QTest::newRow("same address, other port") << "Door" << "127.0.0.5" << "6001" << "admin" << 0 << "" << 0 << 6001 << "127.0.0.5";
    QTest::newRow("host without port") << "Door" << "127.0.0.6" << "" << "admin" << 963 << "port" << 0 << 0 << "";
    QTest::newRow("host with port 0") << "Door" << "127.0.0.6" << "0" << "admin" << 963 << "port" << 0 << 0 << "";
    QTest::newRow("plain ID without port") << "Door" << "ABC123" << "" << "admin" << 963 << "port" << 2 << 0 << "";
    QTest::newRow("empty user") << "Door" << "127.0.0.6" << "6000" << "" << 964 << "user" << 0 << 0 << "";
    QTest::newRow("host") << "Door" << "127.0.0.6" << "6000" << "admin" << 0 << "" << 0 << 6000 << "127.0.0.6";
    QTest::newRow("spaces removed from the address") << "Door" << " 127. 0.0 .6 " << "6000" << "admin" << 0 << "" << 0 << 6000 << "127.0.0.6";
    QTest::newRow("plain ID") << "Door" << "ABC123" << "6000" << "admin" << 0 << "" << 2 << 6000 << "ABC123";
    // The typed 6000 is accepted but stored as 0, because this kind of address has no port.
    QTest::newRow("portless kind 1: port dropped") << "Door" << "OV123456" << "6000" << "admin" << 0 << "" << 1 << 0 << "OV123456";
    QTest::newRow("portless kind 3: empty port accepted") << "Door" << "qr123456" << "" << "admin" << 0 << "" << 3 << 0 << "qr123456";
    QTest::newRow("kind 8 needs no port") << "Door" << "ORVX100001" << "" << "admin" << 0 << "" << 8 << 0 << "ORVX100001";
    QTest::newRow("kind 5 at 19 characters") << "Door" << "VDX1234567890123456" << "" << "admin" << 0 << "" << 5 << 0 << "VDX1234567890123456";
    // One character more than the row above, and the prefix no longer counts: the address becomes
    // a plain ID of kind 2, which needs a port, so the empty port is refused with 963.
    QTest::newRow("C prefix at 20 characters is a plain ID") << "Door" << "VDX12345678901234567" << "" << "admin" << 963 << "port" << 2 << 0 << "";
}

// Clicks the real Add button, so a row covers the checks as well as the signal that follows. A
// refused form must emit nothing and keep its input; an accepted one must emit exactly once.
void TestDeviceAdd::checksRunInOrder()
{
    QFETCH(QString, name);
    QFETCH(QString, address);
    QFETCH(QString, port);
    QFETCH(QString, user);
    QFETCH(int, text);
    QFETCH(QString, box);
    QFETCH(int, kind);
    QFETCH(int, storedPort);
    QFETCH(QString, storedAddress);
    Widget_Device_Add form(nullptr);
    form.nameEdit()->setText(name);
    form.addressEdit()->setText(address);
    form.portEdit()->setText(port);
    form.userEdit()->setText(user);
    QSignalSpy done(&form, &Widget_DialogBase::doneRequest);
    form.addButton()->click();
    if (text) {
        QCOMPARE(done.count(), 0);
        QCOMPARE(form.lastRefusal(), uiText(text));
        const QHash<QString, QWidget *> boxes = {{"name", form.nameEdit()}, {"address", form.addressEdit()},
                                                 {"port", form.portEdit()}, {"user", form.userEdit()}};
        // A box name that is not in the table gives a null pointer, so a misspelt row fails here
        // instead of passing unnoticed.
        QCOMPARE(form.lastRefusedBox(), boxes.value(box));
        QCOMPARE(form.nameEdit()->text(), name); // the form stays as typed
        return;
    }
    QCOMPARE(done.count(), 1);
    QCOMPARE(done.first().at(0).value<ResultType>(), ResultAccept);
    // The accepted device travels as a QObject pointer in the signal's second argument and belongs
    // to the receiver. The unique_ptr frees it even when a later check returns early.
    std::unique_ptr<ZKDevice> device(qobject_cast<ZKDevice *>(done.first().at(1).value<QObject *>()));
    QVERIFY(device);
    QCOMPARE(device->IDType, kind);
    QCOMPARE(int(device->Port), storedPort);
    QCOMPARE(device->Address, storedAddress);
    QCOMPARE(device->searchText, storedAddress);
    QCOMPARE(device->Name, name);
    QCOMPARE(device->User, user);
    QVERIFY(device->DeviceID.isEmpty());
    QCOMPARE(form.device(), nullptr); // handed over
}

// The password stays empty in both passes, so the result depends on flag 13 alone: accepted when
// it is off, refused when it is on. The flag is set before the form is built and cleared at the
// end of each pass.
void TestDeviceAdd::passwordRequiredByEdition()
{
    for (bool required : {false, true}) {
        Flag flag(13, required);
        Widget_Device_Add form(nullptr);
        form.nameEdit()->setText(QStringLiteral("Door"));
        form.addressEdit()->setText(QStringLiteral("127.0.0.6"));
        form.portEdit()->setText(QStringLiteral("6000"));
        form.userEdit()->setText(QStringLiteral("admin"));
        QCOMPARE(form.validateInput(), !required);
        if (required) {
            QCOMPARE(form.lastRefusal(), QStringLiteral("Password Can't be Empty!"));
            QCOMPARE(form.lastRefusedBox(), form.passwordEdit());
        }
    }
}

// Name, address and port are those of the device being modified, so the duplicate checks (959 and
// 960 in checksRunInOrder) must leave that device out. The form edits a copy with the same ID, and
// the new password shows up only there.
void TestDeviceAdd::modifyKeepsItsOwnNameAndAddress()
{
    Widget_Device_Add form(m_stored);
    QVERIFY(form.isModify());
    QCOMPARE(form.addButton()->text(), uiText(1628));
    QCOMPARE(form.nameEdit()->text(), QStringLiteral("Gate"));
    QCOMPARE(form.portEdit()->text(), QStringLiteral("6000"));
    QCOMPARE(form.channelEdit()->text(), QStringLiteral("4"));
    QVERIFY(!form.channelEdit()->isEnabled());
    form.passwordEdit()->setText(QStringLiteral("changed"));
    QVERIFY2(form.validateInput(), qPrintable(form.lastRefusal()));
    QCOMPARE(form.device()->ID, m_stored->ID);
    QCOMPARE(form.device()->Password, QStringLiteral("changed"));
    QVERIFY(m_stored->Password != QStringLiteral("changed")); // the stored device is untouched
}

void TestDeviceAdd::modifyOfPortlessKindShowsNoPort()
{
    ZKDevice device;
    device.Name = QStringLiteral("Cloud");
    device.Address = QStringLiteral("OV1234");
    device.IDType = 1;
    // A port on record for a portless kind must not appear in the form, so it is set on purpose
    // here.
    device.Port = 6000;
    Widget_Device_Add form(&device);
    QVERIFY(form.portEdit()->text().isEmpty());
}

void TestDeviceAdd::enterActsAsAdd()
{
    Widget_Device_Add form(nullptr);
    QSignalSpy done(&form, &Widget_DialogBase::doneRequest);
    form.nameEdit()->setText(QStringLiteral("Door"));
    form.addressEdit()->setText(QStringLiteral("127.0.0.6"));
    form.portEdit()->setText(QStringLiteral("6000"));
    form.userEdit()->setText(QStringLiteral("admin"));
    form.show();
    QTest::keyClick(form.passwordEdit(), Qt::Key_Return);
    // Exactly one signal: the key press must not be handled both by the field and by the button.
    QCOMPARE(done.count(), 1);
    // No unique_ptr holds the device in this test, so it is freed by hand.
    delete done.first().at(1).value<QObject *>();
    // A new spy starts at zero, so its first entry is the cancel and not the earlier accept.
    QSignalSpy cancelled(&form, &Widget_DialogBase::doneRequest);
    form.cancelButton()->click();
    QCOMPARE(cancelled.count(), 1);
    QCOMPARE(cancelled.first().at(0).value<ResultType>(), ResultCancel);
}

// The third constructor argument turns on batch mode. Name, address and port are disabled and left
// empty, yet the first refusal is 964 for the user and not 958 for the name. The form then only
// supplies user and password.
void TestDeviceAdd::batchAddNeedsOnlyTheUser()
{
    Widget_Device_Add form(nullptr, nullptr, 1);
    form.disableName();
    form.disableAddress();
    form.disablePort();
    QVERIFY(!form.validateInput());
    QCOMPARE(form.lastRefusal(), uiText(964));
    form.userEdit()->setText(QStringLiteral("admin"));
    form.passwordEdit()->setText(QStringLiteral("secret"));
    QVERIFY(form.validateInput());
    QCOMPARE(form.userText(), QStringLiteral("admin"));
    QCOMPARE(form.passwordText(), QStringLiteral("secret"));
}

// With flags 37 and 48 on, the form opens with the user filled in and a password limit of 16
// characters, but the password itself stays empty and hidden while typing.
void TestDeviceAdd::editionDefaultsNeverFillAPassword()
{
    Flag admin(37);
    Flag shortPassword(48);
    Widget_Device_Add form(nullptr);
    QCOMPARE(form.userEdit()->text(), QStringLiteral("admin"));
    QVERIFY(form.passwordEdit()->text().isEmpty());
    QCOMPARE(form.passwordEdit()->maxLength(), 16);
    QCOMPARE(form.passwordEdit()->echoMode(), QLineEdit::Password);
}

QTEST_MAIN(TestDeviceAdd)
#include "tst_deviceadd.moc"

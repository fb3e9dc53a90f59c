// The network form of a found device: what it loads, which addresses and ports pass, and that a
// refused form writes nothing into the record.
#include "widgettestsupport.h"

#include "device/session/zksubsystemhooks.h"
#include "widgets/founddeviceinfo.h"
#include "widgets/widget_device_modify.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

// The two check tests call static functions without building a form. The form tests build a form
// over a local record, fill its edits and watch what comes out: the signals it sends, the toasts
// gathered in m_toasts and the record's own fields.
class TestFoundDeviceForm : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    // Qt Test calls init() before each data row as well as each test function, so a test can
    // compare m_toasts with an exact list.
    void init() { m_toasts.clear(); }
    // The handler captures this, so it is removed while the test object still exists; a later
    // toast would otherwise write into a destroyed list.
    void cleanupTestCase() { setToastHandler(nullptr); }

    void addressCheck_data();
    void addressCheck();
    void portCheck_data();
    void portCheck();
    void loadsTheRecordAndLocksFields_data();
    void loadsTheRecordAndLocksFields();
    void refusedFieldWritesNothing_data();
    void refusedFieldWritesNothing();
    void acceptedFormWritesEveryField();
    void disabledFieldsAreStillCheckedAndWritten();
    void cancelEndsWithMinusOne();

private:
    static FoundDeviceInfo sampleRecord();
    QStringList m_toasts;
};

void TestFoundDeviceForm::initTestCase()
{
    initWidgetTestEnvironment();
    setToastHandler([this](const QString &text) { m_toasts << text; });
}

// Returns a fresh copy on each call, so a test can hand one copy to the form and compare it with a
// second, untouched one. userName and password are left unset, and mode 2 leaves the address field
// enabled.
FoundDeviceInfo TestFoundDeviceForm::sampleRecord()
{
    FoundDeviceInfo r;
    r.address = QStringLiteral("192.168.1.64");
    r.gateway = QStringLiteral("192.168.1.1");
    r.subnetMask = QStringLiteral("255.255.255.0");
    r.webPort = QStringLiteral("80");
    r.mediaPort = 6000;
    r.mode = 2;
    r.deviceName = QStringLiteral("NVR-8");
    return r;
}

void TestFoundDeviceForm::addressCheck_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::newRow("plain") << "10.0.0.1" << true;
    // The numbers are checked by value, not by digit count: "0255" has four digits and still
    // passes as 255.
    QTest::newRow("leading zeros") << "010.000.001.0255" << true;
    QTest::newRow("all zero") << "0.0.0.0" << true;
    QTest::newRow("255 everywhere") << "255.255.255.255" << true;
    QTest::newRow("256") << "192.168.1.256" << false;
    QTest::newRow("three numbers") << "192.168.1" << false;
    QTest::newRow("five numbers") << "1.2.3.4.5" << false;
    // Blanks are not trimmed before the check, neither here nor in the port rows.
    QTest::newRow("trailing space") << "192.168.1.1 " << false;
    QTest::newRow("leading space") << " 192.168.1.1" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("letters") << "a.b.c.d" << false;
    QTest::newRow("trailing dot") << "1.2.3.4." << false;
}

void TestFoundDeviceForm::addressCheck()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QCOMPARE(widget_device_modify::isAddress(text), valid);
}

void TestFoundDeviceForm::portCheck_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::newRow("80") << "80" << true;
    QTest::newRow("1") << "1" << true;
    // 65535 and 65536 mark the upper edge of a 16-bit port, 1 and 0 the lower edge; 0 is refused
    // although it fits the type.
    QTest::newRow("65535") << "65535" << true;
    QTest::newRow("0") << "0" << false;
    QTest::newRow("65536") << "65536" << false;
    QTest::newRow("negative") << "-1" << false;
    QTest::newRow("not a number") << "http" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("space") << "80 " << false;
}

void TestFoundDeviceForm::portCheck()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QCOMPARE(widget_device_modify::isPort(text), valid);
}

void TestFoundDeviceForm::loadsTheRecordAndLocksFields_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("mode 2 may change the address") << 2;
    QTest::newRow("mode 1 may not") << 1;
}

void TestFoundDeviceForm::loadsTheRecordAndLocksFields()
{
    QFETCH(int, mode);
    FoundDeviceInfo record = sampleRecord();
    record.mode = mode;
    // Differs from the sample's 6000, so the text must come from this record. It is also above
    // 32767: read as a signed 16-bit number it would show as -27759.
    record.mediaPort = 37777;
    widget_device_modify form(nullptr, &record);
    QCOMPARE(form.objectName(), QStringLiteral("widget_device_modify"));
    QCOMPARE(form.minimumSize(), QSize(288, 341));
    QCOMPARE(form.addressEdit()->text(), record.address);
    QCOMPARE(form.gatewayEdit()->text(), record.gateway);
    QCOMPARE(form.netMaskEdit()->text(), record.subnetMask);
    QCOMPARE(form.webPortEdit()->text(), QStringLiteral("80"));
    QCOMPARE(form.mediaPortEdit()->text(), QStringLiteral("37777"));
    QVERIFY(form.nameEdit()->text().isEmpty());
    QVERIFY(form.passwordEdit()->text().isEmpty());
    QCOMPARE(form.passwordEdit()->echoMode(), QLineEdit::Password);
    // The address is editable for mode 2 and locked for mode 1, while the gateway and mask stay
    // locked in both rows.
    QCOMPARE(form.addressEdit()->isEnabled(), mode == 2);
    QVERIFY(!form.gatewayEdit()->isEnabled());
    QVERIFY(!form.netMaskEdit()->isEnabled());
    QVERIFY(form.webPortEdit()->isEnabled());
    QVERIFY(form.mediaPortEdit()->isEnabled());
    QCOMPARE(form.findChild<QPushButton *>(QStringLiteral("m_btnModify"))->text(), uiText(1628));
    QCOMPARE(form.findChild<QPushButton *>(QStringLiteral("m_btnCancel"))->text(), uiText(1496));
}

void TestFoundDeviceForm::refusedFieldWritesNothing_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    // Number of the interface text expected as the toast: 1779 for the address, 1780 for the
    // gateway, 1781 for the mask and 2461 for both ports.
    QTest::addColumn<int>("text");
    QTest::newRow("address above 255") << "m_EditIP" << "192.168.1.300" << 1779;
    QTest::newRow("gateway with three numbers") << "m_EditGateWay" << "192.168.1" << 1780;
    QTest::newRow("mask with a trailing space") << "m_EditNetMask" << "255.255.255.0 " << 1781;
    QTest::newRow("media port not a number") << "m_EditMediaPort" << "abc" << 2461;
    QTest::newRow("media port 0") << "m_EditMediaPort" << "0" << 2461;
    QTest::newRow("web port above 65535") << "m_EditWebPort" << "70000" << 2461;
}

void TestFoundDeviceForm::refusedFieldWritesNothing()
{
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(int, text);
    FoundDeviceInfo record = sampleRecord();
    widget_device_modify form(nullptr, &record);
    QSignalSpy sent(&form, &widget_device_modify::ModifyClicked);
    // Valid edits before the refused field must not reach the record either.
    if (form.addressEdit()->isEnabled() && field != QLatin1String("m_EditIP"))
        form.addressEdit()->setText(QStringLiteral("192.168.1.99"));
    // Name and password are filled in so that the empty userName and password checked below prove
    // that nothing was copied, not that nothing was typed.
    form.nameEdit()->setText(QStringLiteral("admin"));
    form.passwordEdit()->setText(QStringLiteral("secret"));
    // setText() works on a disabled edit too, which is how the locked gateway and mask fields
    // receive a bad value here.
    form.findChild<QLineEdit *>(field)->setText(value);
    form.Modify();
    QCOMPARE(sent.count(), 0);
    // Comparing with a one-element list also requires that a refused form raises a single toast.
    QCOMPARE(m_toasts, QStringList{uiText(text)});
    const FoundDeviceInfo untouched = sampleRecord();
    QCOMPARE(record.address, untouched.address);
    QCOMPARE(record.gateway, untouched.gateway);
    QCOMPARE(record.subnetMask, untouched.subnetMask);
    QCOMPARE(record.webPort, untouched.webPort);
    QCOMPARE(record.mediaPort, untouched.mediaPort);
    QVERIFY(record.userName.isEmpty());
    QVERIFY(record.password.isEmpty());
}

void TestFoundDeviceForm::acceptedFormWritesEveryField()
{
    FoundDeviceInfo record = sampleRecord();
    widget_device_modify form(nullptr, &record);
    QSignalSpy sent(&form, &widget_device_modify::ModifyClicked);
    QSignalSpy done(&form, &Widget_DialogBase::doneRequest);
    // The padded zeros must reach the record as typed: the form checks the numbers but does not
    // rewrite the text.
    form.addressEdit()->setText(QStringLiteral("192.168.001.070"));
    form.webPortEdit()->setText(QStringLiteral("8080"));
    form.mediaPortEdit()->setText(QStringLiteral("6001"));
    form.nameEdit()->setText(QStringLiteral("admin"));
    form.findChild<QPushButton *>(QStringLiteral("m_btnModify"))->click();
    QCOMPARE(sent.count(), 1);
    // The signal carries the pointer that was given to the constructor, as void *, so the receiver
    // works on the caller's record and not on a copy.
    QCOMPARE(sent.first().first().value<void *>(), static_cast<void *>(&record));
    QVERIFY(m_toasts.isEmpty());
    QCOMPARE(done.count(), 0); // the search page ends the form itself
    QCOMPARE(record.address, QStringLiteral("192.168.001.070"));
    QCOMPARE(record.webPort, QStringLiteral("8080"));
    QCOMPARE(record.mediaPort, quint16(6001));
    QCOMPARE(record.userName, QStringLiteral("admin"));
    // An empty password is sent as an empty string.
    QVERIFY(record.password.isEmpty());
    // A null QString also counts as empty, so this second check is needed to tell an empty string
    // from one that was never set.
    QVERIFY(!record.password.isNull());
}

void TestFoundDeviceForm::disabledFieldsAreStillCheckedAndWritten()
{
    FoundDeviceInfo record = sampleRecord();
    record.mode = 0;
    record.gateway = QStringLiteral("999.1.1.1"); // as a broken search answer could carry
    widget_device_modify form(nullptr, &record);
    QVERIFY(!form.addressEdit()->isEnabled());
    QSignalSpy sent(&form, &widget_device_modify::ModifyClicked);
    form.Modify();
    QCOMPARE(sent.count(), 0);
    QCOMPARE(m_toasts, QStringList{uiText(1780)});
    // The same form is used again after the refusal. Once the locked gateway field holds a valid
    // address, Modify() passes and writes it to the record.
    form.gatewayEdit()->setText(QStringLiteral("192.168.1.254"));
    form.Modify();
    QCOMPARE(sent.count(), 1);
    QCOMPARE(record.gateway, QStringLiteral("192.168.1.254"));
    QCOMPARE(record.address, QStringLiteral("192.168.1.64"));
}

void TestFoundDeviceForm::cancelEndsWithMinusOne()
{
    FoundDeviceInfo record = sampleRecord();
    widget_device_modify form(nullptr, &record);
    QSignalSpy done(&form, &Widget_DialogBase::doneRequest);
    form.findChild<QPushButton *>(QStringLiteral("m_btnCancel"))->click();
    QCOMPARE(done.count(), 1);
    // The first argument of doneRequest is the result, and one click must send it exactly once.
    QCOMPARE(done.first().first().value<ResultType>(), ResultCancel);
}

QTEST_MAIN(TestFoundDeviceForm)
#include "tst_founddeviceform.moc"

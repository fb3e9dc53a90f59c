// The IP camera page, its forms, quick add and the analog channel page against an emulated
// recorder: the table of a hybrid recorder, adds, edits and deletes written at once, refusals
// (write permission, POE lock, too many cameras), the search worker's life, the analog
// switches, and end to end: search, bind two cameras, edit one, delete one, restart the
// recorder, reload the table, and the bound camera plays live.
#include "channelpagefixture.h"
#include "device/session/sessiontestsupport.h"
#include "ipcameras.h"

#include "remoteconfig/channel/analogch.h"
#include "remoteconfig/channel/ipcadd.h"
#include "remoteconfig/channel/ipcaddquick.h"
#include "remoteconfig/channel/ipcamera.h"
#include "remoteconfig/channel/ipcedit.h"
#include "remoteconfig/channel/searchipc.h"

#include "common/uitexttable.h"
#include "jsondevice.h"

#include "db/zkgroupchannel.h"
#include "db/zkgroupdevice.h"
#include "device/sdk/qzkadapter.h"
#include "device/session/zksubsystemhooks.h"
#include "widgets/dialog_base.h"
#include "widgets/widget_confirmbox.h"
#include "gallerypictures.h"
#include "liveview/previewvideo.h"
#include "liveview/previewvideoframe.h"
#include "liveview/zkvideoscreen.h"
#include "liveview/zkvideoscreenlayout.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QThread>
#include <QTimer>
#include "testwait.h"

using orvadex::emu::DeviceSpec;
using orvadex::emu::Emulator;

namespace {

// Keeps the toast texts in the order they came, for as long as the object lives. The handler
// captures this, so the destructor has to remove it; otherwise a later toast would append to a
// list that no longer exists.
struct Toasts
{
    Toasts() { setToastHandler([this](const QString &t) { texts << t; }); }
    ~Toasts() { setToastHandler(nullptr); }
    QStringList texts;
};

// What the operator does in each dialog the page runs; the default answers Cancel.
struct Dialogs
{
    // Tests assign this again between steps to change the operator's behaviour. Assigning {}
    // empties it, which brings back Cancel. A lambda that meets a dialog it does not expect also
    // answers Cancel, so the later check on the recorder fails instead of a wrong form being
    // clicked.
    std::function<int(Dialog_Base *)> answer;
    // Counted before the answer is asked for, so cancelled dialogs count too. A test that expects
    // 0 here shows that the page refused before it ran any dialog.
    int runs = 0;
    Dialogs()
    {
        IPCamera::setDialogRunner([this](Dialog_Base *d) {
            ++runs;
            return answer ? answer(d) : int(ResultCancel);
        });
    }
    ~Dialogs() { IPCamera::setDialogRunner({}); }
};

// Clicks OK (or Yes) of the dialog's form and answers the result the form ended with.
int clickOk(Dialog_Base *d)
{
    d->setResult(-2); // what the dialog answers when the form refuses and stays open
    if (auto *add = qobject_cast<IPCAdd *>(d->contentWidget()))
        add->okButton()->click();
    else if (auto *edit = qobject_cast<IPCEdit *>(d->contentWidget()))
        edit->okButton()->click();
    else if (auto *box = qobject_cast<Widget_ConfirmBox *>(d->contentWidget()))
        box->yesButton()->click();
    // Still -2 if the click left the form open, and also if the content widget is none of the
    // three kinds above, because then nothing was clicked.
    return d->result();
}

// A hybrid recorder: 4 local channels, 12 in all; IP channels 4 and 5 hold cameras.
DeviceSpec hybridRecorder()
{
    DeviceSpec s = Emulator::demoSpec(0);
    s.kind = 6;
    s.channels = 12;
    s.analogChannels = 4;
    // The bound cameras are laid out from the first IP channel on. With 4 local channels, two
    // cameras take channels 4 and 5, which the page shows as rows 0 and 1.
    s.profile.boundCameras = 2;
    return s;
}

// A recorder of IP channels only, none bound yet.
DeviceSpec ipRecorder(int channels = 8, int bound = 0)
{
    DeviceSpec s = Emulator::demoSpec(1);
    s.channels = channels;
    // Without local channels the row number and the channel number are the same, so the tests on
    // this recorder use one index for both.
    s.profile.boundCameras = bound;
    return s;
}

// Selecting cells from code does not emit cellClicked, so the signal is sent by hand. The
// selection has to change first, because the slot would otherwise run with the old one. Column 1
// is used because on the camera page columns 2 and 3 start an add, a delete or an edit.
void checkRow(QTableWidget *table, int row)
{
    table->setRangeSelected(QTableWidgetSelectionRange(row, 0, row, table->columnCount() - 1), true);
    emit table->cellClicked(row, 1);
}

// Same order as checkRow: first the selection, then the click that makes the page look at it.
void uncheckRow(QTableWidget *table, int row)
{
    table->setRangeSelected(QTableWidgetSelectionRange(row, 0, row, table->columnCount() - 1), false);
    emit table->cellClicked(row, 1);
}

// A missing item and an item with empty text compare equal here, so a test that expects QString()
// accepts either for a free row.
QString cell(IPCamera *page, int row, int column)
{
    QTableWidgetItem *item = page->table()->item(row, column);
    return item ? item->text() : QString();
}

// Asks the recorder's own store and not the page, so a page that changed only its table would be
// caught. A channel past the end of the list counts as not bound.
bool storedBound(const EmulatedRecorder &r, int channel)
{
    const auto cameras = r.stored(orvadex::emu::kIpcChannelType).items;
    return channel < cameras.size() && cameras.at(channel).at(IpcChannelParam::kBound) != 0;
}

// value() hands on an empty record for a channel past the end, where at() would assert.
QString storedAddress(const EmulatedRecorder &r, int channel)
{
    return IpcRecords::textAt(r.stored(orvadex::emu::kIpcChannelType).items.value(channel), IpcChannelParam::kAddress, 64);
}

} // namespace

// Each case starts its own recorder and binds a fresh page to it, so the cases do not depend on
// each other's writes. They share only the adapter, which is started once, and the database
// member. Most checks come in pairs, what the page shows and what the recorder has stored.
class TestIpCameraPage : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        qputenv("ORVADEX_SILENT_AUDIO", "1");
        initWidgetTestEnvironment();
        // Both calls must answer 0. If one does not, Qt Test fails initTestCase and runs none of
        // the cases, so no case meets an adapter that did not start.
        QCOMPARE(QZKAdapterPreInit(), 0);
        QCOMPARE(QZKAdapterInit(0, 1), 0);
    }
    void cleanupTestCase() { QZKAdapterRelease(); }
    void hybridRecorderRowsAreItsIpChannels();
    void addEditAndDeleteAreWrittenAtOnce();
    void refusedWithoutWritePermission();
    void poeLockRefusesTheRowsOfThePoePorts();
    void deleteButtonUnbindsCheckedRows();
    void tooManyCheckedCamerasAreRefusedWithNothingSent();
    void quickAddOnTheJsonFamilySaysItIsNotSupported();
    void searchWorkerAlwaysAnswersAndStopsBeforeItIsFreed();
    void analogPageShowsAndSavesTheSwitches();
    void analogPageHandlesAtMost64Channels();
    void searchBindEditDeleteSurviveARestartAndTheCameraPlays();

private:
    TestDatabase m_db; // the console's log entries about the cases are stored in it
};

void TestIpCameraPage::hybridRecorderRowsAreItsIpChannels()
{
    EmulatedRecorder recorder(hybridRecorder());
    QVERIFY(recorder.start());
    BoundPage<IPCamera> bound;
    QVERIFY(bound.bind(recorder.port()));
    IPCamera *page = bound.page;
    QCOMPARE(page->readParam(), 0);
    // 12 channels less 4 local ones leave 8 rows, and the channel of a row is the row plus 4.
    QCOMPARE(page->table()->rowCount(), 8);
    QCOMPARE(page->table()->columnCount(), 13);
    QCOMPARE(cell(page, 0, 1), uiText(527) + QLatin1Char(' ') + uiText(1487) + QStringLiteral("1"));
    // Row 0 is channel 4, the first IP channel.
    QVERIFY(page->rowBound(0) && page->rowBound(1) && !page->rowBound(2));
    QCOMPARE(cell(page, 0, 5), QStringLiteral("192.168.1.14"));
    // The mask is shown with three digits in every part, while the address above is shown without
    // padding.
    QCOMPARE(cell(page, 0, 6), QStringLiteral("255.255.255.000"));
    QCOMPARE(cell(page, 0, 7), QStringLiteral("80"));
    QCOMPARE(cell(page, 0, 10), uiText(191));
    QCOMPARE(cell(page, 0, 8), QStringLiteral("Orvadex"));
    QCOMPARE(cell(page, 2, 5), QString());
    // Editing row 0 sends the record of channel 4 with selector bit 4.
    Dialogs dialogs;
    dialogs.answer = [](Dialog_Base *d) {
        auto *edit = qobject_cast<IPCEdit *>(d->contentWidget());
        if (!edit)
            return int(ResultCancel);
        edit->addressEdit()->setText(QStringLiteral("10.0.0.4"));
        return clickOk(d);
    };
    // Column 3 opens the edit form. Column 2 adds a camera on a free row and deletes it on a bound
    // one. The dialog runner answers within the signal, so the result can be checked on the next
    // line without waiting.
    emit page->table()->cellClicked(0, 3);
    QCOMPARE(dialogs.runs, 1);
    QCOMPARE(storedAddress(recorder, 4), QStringLiteral("10.0.0.4"));
    // 1 << 4 is 0x10. A page that built the selector from the row would have sent 0x1, which names
    // local channel 0.
    QCOMPARE(IpcRecords::wordAt(recorder.stored(orvadex::emu::kIpcChannelType).items.at(4), IpcChannelParam::kChannel), 0x10u);
    QCOMPARE(cell(page, 0, 5), QStringLiteral("10.0.0.4"));
}

void TestIpCameraPage::addEditAndDeleteAreWrittenAtOnce()
{
    EmulatedRecorder recorder(ipRecorder(8, 2));
    QVERIFY(recorder.start());
    BoundPage<IPCamera> bound;
    QVERIFY(bound.bind(recorder.port()));
    IPCamera *page = bound.page;
    QCOMPARE(page->readParam(), 0);
    Toasts toasts;
    Dialogs dialogs;

    // Add on a free row: the form's values, canonical address, bound at once.
    QString typedAddress = QStringLiteral("192.168.001.050");
    // typedAddress is captured by reference, so changing the variable later makes this same answer
    // type another address.
    dialogs.answer = [&](Dialog_Base *d) {
        auto *add = qobject_cast<IPCAdd *>(d->contentWidget());
        if (!add)
            return int(ResultCancel);
        add->addressEdit()->setText(typedAddress);
        add->portEdit()->setText(QStringLiteral("8080"));
        add->userEdit()->setText(QStringLiteral("viewer"));
        add->passwordEdit()->setText(QStringLiteral("pw"));
        return clickOk(d);
    };
    // Taken before the click because an add reloads the table twice: once right after the write,
    // which gives loadsBefore + 1, and once more from the timer, which gives loadsBefore + 2.
    const int loadsBefore = page->loads();
    emit page->table()->cellClicked(2, 2);
    QVERIFY(storedBound(recorder, 2));
    QCOMPARE(storedAddress(recorder, 2), QStringLiteral("192.168.1.50"));
    const QByteArray added = recorder.stored(orvadex::emu::kIpcChannelType).items.at(2);
    QCOMPARE(IpcRecords::wordAt(added, IpcChannelParam::kPort), 8080u);
    QCOMPARE(QByteArray(added.constData() + IpcChannelParam::kNetmask, 4), QByteArray("\xff\xff\x00\x00", 4));
    // 1 << 2 is 0x4, the selector of channel 2.
    QCOMPARE(IpcRecords::wordAt(added, IpcChannelParam::kChannel), 0x4u);
    QVERIFY(page->rowBound(2));
    QCOMPARE(page->loads(), loadsBefore + 1);
    // And once more when the recorder has had time to connect the camera.
    QVERIFY(page->refreshTimer() && page->refreshTimer()->isActive());
    QTRY_COMPARE_WITH_TIMEOUT(page->loads(), loadsBefore + 2, kEventWaitMs);
    // The passwords the device keeps are never shown again.
    QCOMPARE(IpcRecords::textAt(page->records().at(2), IpcChannelParam::kPassword, 36), QString());

    // The same address again, however typed, is refused in the form: nothing is written.
    const int writes = recorder.writes(orvadex::emu::kIpcChannelType);
    typedAddress = QStringLiteral("192.168.1.050");
    emit page->table()->cellClicked(3, 2);
    QVERIFY(toasts.texts.contains(uiText(1768)));
    QCOMPARE(recorder.writes(orvadex::emu::kIpcChannelType), writes);

    // Edit: the form never gets the password; left empty the camera keeps it.
    dialogs.answer = [&](Dialog_Base *d) {
        auto *edit = qobject_cast<IPCEdit *>(d->contentWidget());
        if (!edit)
            return int(ResultCancel);
        // A password that was filled in or shown in clear cancels the edit. The port then stays
        // 8080 and the comparison with 81 below fails.
        if (!edit->passwordEdit()->text().isEmpty() || edit->passwordEdit()->echoMode() != QLineEdit::Password)
            return int(ResultCancel);
        edit->portEdit()->setText(QStringLiteral("81"));
        return clickOk(d);
    };
    emit page->table()->cellClicked(2, 3);
    QCOMPARE(IpcRecords::wordAt(recorder.stored(orvadex::emu::kIpcChannelType).items.at(2), IpcChannelParam::kPort), 81u);
    // The form sent an empty password, because the page never had the real one. The recorder takes
    // an empty password as "keep the old one", and that is why pw is still there.
    QCOMPARE(IpcRecords::textAt(recorder.stored(orvadex::emu::kIpcChannelType).items.at(2), IpcChannelParam::kPassword, 36),
             QStringLiteral("pw"));

    // Delete asks first; Cancel keeps the camera, Yes unbinds it.
    dialogs.answer = {};
    // Row 2 is bound by now, so the same column 2 that added the camera asks about deleting it.
    emit page->table()->cellClicked(2, 2);
    QVERIFY(storedBound(recorder, 2));
    dialogs.answer = clickOk;
    emit page->table()->cellClicked(2, 2);
    QVERIFY(!storedBound(recorder, 2));
    QVERIFY(!page->rowBound(2));

    // A refused write is told, not kept quiet.
    recorder.emu->setParamFault(0, orvadex::emu::kIpcChannelType, orvadex::emu::ParamFault::Fail);
    emit page->table()->cellClicked(0, 2);
    QVERIFY(toasts.texts.contains(uiText(4147)));
    QVERIFY(page->rowBound(0));
}

void TestIpCameraPage::refusedWithoutWritePermission()
{
    DeviceSpec spec = ipRecorder(8, 2);
    spec.profile.permission = 0;
    EmulatedRecorder recorder(spec);
    QVERIFY(recorder.start());
    BoundPage<IPCamera> bound;
    QVERIFY(bound.bind(recorder.port()));
    IPCamera *page = bound.page;
    QCOMPARE(page->readParam(), 0);
    Toasts toasts;
    Dialogs dialogs;
    dialogs.answer = clickOk;
    emit page->table()->cellClicked(2, 2); // add
    emit page->table()->cellClicked(0, 2); // delete
    emit page->table()->cellClicked(0, 3); // edit
    // The row is checked so that the Delete button has something to delete. With nothing checked
    // it does nothing at all and would never reach the permission refusal.
    checkRow(page->table(), 1);
    page->deleteButton()->click();
    page->quickAddButton()->click();
    // Five attempts give five equal toasts: add, delete, edit, the Delete button and quick add.
    // Checking row 1 gives none.
    QCOMPARE(toasts.texts, QStringList(5, uiText(1482)));
    QCOMPARE(dialogs.runs, 0);
    QCOMPARE(recorder.writes(orvadex::emu::kIpcChannelType), 0);
}

void TestIpCameraPage::poeLockRefusesTheRowsOfThePoePorts()
{
    DeviceSpec spec = ipRecorder(8, 4);
    // Two locked POE ports cover rows 0 and 1. Four cameras are bound so that row 2, just past the
    // ports, has one that may still be deleted.
    spec.profile.poePorts = 2;
    spec.profile.poeLocked = true;
    EmulatedRecorder recorder(spec);
    QVERIFY(recorder.start());
    BoundPage<IPCamera> bound;
    QVERIFY(bound.bind(recorder.port()));
    IPCamera *page = bound.page;
    QCOMPARE(page->readParam(), 0);
    Toasts toasts;
    Dialogs dialogs;
    dialogs.answer = clickOk;
    emit page->table()->cellClicked(0, 2);
    emit page->table()->cellClicked(1, 3);
    // The order of the texts shows which attempt gave which: the delete on row 0 first, then the
    // edit on row 1.
    QCOMPARE(toasts.texts, (QStringList{QString::fromLatin1(IPCamera::kPoeDeleteText), QString::fromUtf8(IPCamera::kPoeEditText)}));
    QCOMPARE(dialogs.runs, 0);
    // Rows past the POE ports are the operator's.
    emit page->table()->cellClicked(2, 2);
    QCOMPARE(dialogs.runs, 1);
    QVERIFY(!storedBound(recorder, 2));
    QVERIFY(storedBound(recorder, 0) && storedBound(recorder, 1));
}

void TestIpCameraPage::deleteButtonUnbindsCheckedRows()
{
    // 40 channels are used because a selector has two forms: one bit for channels 0 to 31, and an
    // index form from 32 on. Rows 5 and 33 cover one of each in a single delete.
    EmulatedRecorder recorder(ipRecorder(40, 40));
    QVERIFY(recorder.start());
    BoundPage<IPCamera> bound;
    QVERIFY(bound.bind(recorder.port()));
    IPCamera *page = bound.page;
    QCOMPARE(page->readParam(), 0);
    Dialogs dialogs;
    page->deleteButton()->click(); // nothing checked: nothing asked, nothing sent
    QCOMPARE(dialogs.runs, 0);
    checkRow(page->table(), 5);
    checkRow(page->table(), 33);
    QVERIFY(page->rowChecked(5) && page->rowChecked(33));
    page->deleteButton()->click(); // asked, cancelled: kept, checks cleared
    QCOMPARE(dialogs.runs, 1);
    QVERIFY(!page->rowChecked(5) && storedBound(recorder, 5));
    dialogs.answer = clickOk;
    // The cancelled round cleared the checks, so both rows have to be checked again.
    checkRow(page->table(), 5);
    checkRow(page->table(), 33);
    page->deleteButton()->click();
    QVERIFY(!storedBound(recorder, 5) && !storedBound(recorder, 33));
    // The neighbours 4 and 32 must keep their cameras, which catches a selector that is off by one
    // in either form.
    QVERIFY(storedBound(recorder, 4) && storedBound(recorder, 32));
    const auto cameras = recorder.stored(orvadex::emu::kIpcChannelType).items;
    // 1 << 5 is 0x20. Channel 33 has no bit in a 32-bit word, so it is sent as 0xFFFF0000 + 33,
    // that is 0xFFFF0021.
    QCOMPARE(IpcRecords::wordAt(cameras.at(5), IpcChannelParam::kChannel), 0x20u);
    QCOMPARE(IpcRecords::wordAt(cameras.at(33), IpcChannelParam::kChannel), 0xFFFF0000u + 33);
    QVERIFY(!page->rowBound(5) && !page->rowBound(33));
}

void TestIpCameraPage::tooManyCheckedCamerasAreRefusedWithNothingSent()
{
    // Six of eight channels are bound, which leaves 6 and 7 free, while the search finds three
    // cameras.
    EmulatedRecorder recorder(ipRecorder(8, 6));
    QVERIFY(recorder.start());
    BoundPage<IPCamera> bound;
    QVERIFY(bound.bind(recorder.port()));
    IPCamera *page = bound.page;
    QCOMPARE(page->readParam(), 0);
    Toasts toasts;
    Dialogs dialogs;
    int rows = 0;
    dialogs.answer = [&](Dialog_Base *d) {
        auto *quick = qobject_cast<IPCAddQuick *>(d->contentWidget());
        if (!quick)
            return int(ResultCancel);
        d->setResult(-2);
        rows = quick->table()->rowCount();
        for (int r = 0; r < 3; ++r)
            checkRow(quick->table(), r);
        quick->addButton()->click(); // three for two free rows
        // If the first Add had closed the dialog, the answer ends here and the toast count below
        // fails.
        if (d->result() == ResultDone)
            return int(ResultDone);
        // Leaves rows 0 and 1 checked, exactly as many as there are free channels, so the same
        // form can go on after the refusal.
        uncheckRow(quick->table(), 2);
        if (quick->isChecked(2))
            return int(ResultCancel);
        quick->addButton()->click();
        return d->result();
    };
    page->quickAddButton()->click();
    QCOMPARE(rows, 3);
    QCOMPARE(toasts.texts.count(QString::fromLatin1(IPCAddQuick::kTooManyText)), 1);
    // One write for two cameras: both records go in the same request.
    QCOMPARE(recorder.writes(orvadex::emu::kIpcChannelType), 1); // the second Add alone
    QVERIFY(storedBound(recorder, 6) && storedBound(recorder, 7));
    // The cameras take the free channels in the order of the search table: the first one found
    // goes to channel 6 and the second to channel 7.
    QCOMPARE(storedAddress(recorder, 6), QStringLiteral("192.168.1.200"));
    QCOMPARE(storedAddress(recorder, 7), QStringLiteral("192.168.1.201"));
    QVERIFY(page->rowBound(6) && page->rowBound(7)); // the table was read again
}

// A recorder of the JSON-command family finds no cameras for the console: quick add says that
// the device does not support it, opens no empty search and sends the device nothing.
void TestIpCameraPage::quickAddOnTheJsonFamilySaysItIsNotSupported()
{
    orvadex::emu::JsonDeviceOptions options;
    options.devices = 1;
    options.discoveryPort = 0;
    options.channels = 4;
    orvadex::emu::JsonDevices json(options);
    QString error;
    QVERIFY2(json.start(&error), qPrintable(error));
    BoundPage<IPCamera> bound;
    bound.device.FactoryType = 1;
    QVERIFY(bound.bind(json.port(0)));
    QVERIFY(!IPCAddQuick::supportedBy(bound.page->deviceBlock()));
    // Counted after the bind, so that commands sent while binding are not mistaken for something
    // quick add sent.
    const int before = int(json.commands(0).size());
    Toasts toasts;
    Dialogs dialogs;
    bound.page->quickAddButton()->click();
    QCOMPARE(toasts.texts, QStringList{uiText(IPCAddQuick::kNotSupportedText)});
    QCOMPARE(dialogs.runs, 0);
    QCOMPARE(int(json.commands(0).size()), before);

    // A recorder of the first family is still offered the search.
    EmulatedRecorder recorder(ipRecorder());
    QVERIFY(recorder.start());
    BoundPage<IPCamera> first;
    QVERIFY(first.bind(recorder.port()));
    QVERIFY(IPCAddQuick::supportedBy(first.page->deviceBlock()));
    // A missing device block does not count as unsupported. The next case builds the form in just
    // this way.
    QVERIFY(IPCAddQuick::supportedBy(nullptr));
}

void TestIpCameraPage::searchWorkerAlwaysAnswersAndStopsBeforeItIsFreed()
{
    // No device: the worker still answers, and only Search is left to use.
    auto *quick = new IPCAddQuick(nullptr, nullptr);
    // Can be checked right after the constructor, so the first search has been answered by then.
    // m_ret is 1 for a search that failed and 0 for one that worked.
    QCOMPARE(quick->worker()->m_ret, 1);
    QVERIFY(quick->searchButton()->isEnabled());
    QVERIFY(!quick->addButton()->isEnabled());
    QVERIFY(!quick->table()->isEnabled());
    QVERIFY(!quick->userEdit()->isEnabled());
    QCOMPARE(quick->table()->rowCount(), 0);
    QThread *thread = quick->workerThread();
    QVERIFY(thread->isRunning());
    QStringList order;
    // Direct connections run the lambdas at the moment of the signal. Queued ones would wait for
    // the event loop, which does not run between the delete and the comparison, and the list would
    // still be empty.
    connect(thread, &QThread::finished, thread, [&] { order << QStringLiteral("thread ended"); }, Qt::DirectConnection);
    connect(quick->worker(), &QObject::destroyed, thread, [&] { order << QStringLiteral("worker freed"); },
            Qt::DirectConnection);
    // Both entries must be in the list when delete returns, so the destructor has to wait for the
    // thread to end and free the worker only after that. A worker freed first could still be
    // running its search.
    delete quick;
    QCOMPARE(order, (QStringList{QStringLiteral("thread ended"), QStringLiteral("worker freed")}));

    // A failed search on a device leaves Search alone usable; the next one fills the table.
    EmulatedRecorder recorder(ipRecorder());
    QVERIFY(recorder.start());
    // Set before the form is built, because the form searches from its constructor.
    recorder.emu->setParamFault(0, orvadex::emu::kFoundCamerasType, orvadex::emu::ParamFault::Fail);
    BoundPage<IPCamera> bound;
    QVERIFY(bound.bind(recorder.port()));
    IPCAddQuick search(nullptr, bound.page->deviceBlock());
    QCOMPARE(search.worker()->m_ret, 1);
    QVERIFY(!search.addButton()->isEnabled() && search.searchButton()->isEnabled());
    recorder.emu->setParamFault(0, orvadex::emu::kFoundCamerasType, orvadex::emu::ParamFault::None);
    // The same form recovers: the click searches again and the answer is in the table when click()
    // returns.
    search.searchButton()->click();
    QCOMPARE(search.worker()->m_ret, 0);
    QCOMPARE(search.table()->rowCount(), 3);
    QCOMPARE(search.table()->item(0, 2)->text(), QStringLiteral("192.168.001.200"));
    QVERIFY(search.addButton()->isEnabled() && search.userEdit()->isEnabled());
}

void TestIpCameraPage::analogPageShowsAndSavesTheSwitches()
{
    EmulatedRecorder recorder(hybridRecorder());
    QVERIFY(recorder.start());
    QList<QByteArray> analog = recorder.stored(orvadex::emu::kAnalogChannelType).items;
    QCOMPARE(analog.size(), 4);
    // Only the switch byte is changed in the recorder's own records, which go back before the page
    // binds, so everything else in them stays as the recorder made it.
    analog[1][AnalogChannelParam::kSwitch] = 0;
    analog[2][AnalogChannelParam::kSwitch] = 2; // any nonzero value is on
    recorder.emu->setParamRecords(0, orvadex::emu::kAnalogChannelType, {}, analog);
    BoundPage<AnalogCh> bound;
    QVERIFY(bound.bind(recorder.port()));
    AnalogCh *page = bound.page;
    QCOMPARE(page->readParam(), 0);
    QCOMPARE(page->table()->rowCount(), 4);
    // A box exists for channel 4 as well, but it stays hidden because the recorder has only 4
    // local channels, 0 to 3.
    QVERIFY(page->channelBox(3)->isVisible() && !page->channelBox(4)->isVisible());
    QCOMPARE(page->table()->item(1, 2)->text(), uiText(1493));
    QCOMPARE(page->table()->item(2, 2)->text(), uiText(1494));
    QCOMPARE(page->table()->item(0, 1)->text(), QStringLiteral("Analog 1"));
    QVERIFY(page->channelBox(0)->isChecked() && !page->channelBox(1)->isChecked() && page->channelBox(2)->isChecked());
    // A click marks the page modified; the table keeps the loaded state until the next load.
    editArmed = true;
    // The click lands near the left edge at half height, on the box itself. A check box can be
    // wider than its indicator and text, and a click in the empty part would not toggle it.
    QTest::mouseClick(page->channelBox(3), Qt::LeftButton, {}, QPoint(5, page->channelBox(3)->height() / 2));
    drainPostedEvents();
    QCOMPARE(bound.shell.reports, 1);
    QVERIFY(!page->channelBox(3)->isChecked());
    QCOMPARE(page->table()->item(3, 2)->text(), uiText(1494));
    // Loading the defaults must leave the switches as they are: the write that follows still
    // carries channels 1 and 3 as off.
    QCOMPARE(page->loadDefaultParam(), 0);
    QCOMPARE(page->writeParam(), 0);
    const auto saved = recorder.stored(orvadex::emu::kAnalogChannelType).items;
    QCOMPARE(saved.size(), 4);
    QCOMPARE(saved.at(0).at(AnalogChannelParam::kSwitch), '\1');
    QCOMPARE(saved.at(1).at(AnalogChannelParam::kSwitch), '\0');
    QCOMPARE(saved.at(2).at(AnalogChannelParam::kSwitch), '\1'); // 2 goes back as 1
    QCOMPARE(saved.at(3).at(AnalogChannelParam::kSwitch), '\0');
    // Select all switches every local channel on.
    page->allBox()->setChecked(true);
    // setChecked() does not emit clicked(), so the slot is called by hand.
    page->OnAllClicked();
    QCOMPARE(page->writeParam(), 0);
    for (const QByteArray &r : recorder.stored(orvadex::emu::kAnalogChannelType).items)
        QCOMPARE(r.at(AnalogChannelParam::kSwitch), '\1');
}

void TestIpCameraPage::analogPageHandlesAtMost64Channels()
{
    DeviceSpec spec = hybridRecorder();
    spec.channels = 96;
    // 80 local channels, more than the 64 the page handles, so localCount() has to stop at 64.
    spec.analogChannels = 80;
    EmulatedRecorder recorder(spec);
    QVERIFY(recorder.start());
    BoundPage<AnalogCh> bound;
    QVERIFY(bound.bind(recorder.port()));
    AnalogCh *page = bound.page;
    QCOMPARE(page->localCount(), 64);
    QCOMPARE(page->readParam(), 0);
    QCOMPARE(page->records().size(), 64);
    QVERIFY(page->channelBox(63)->isVisible());
    QCOMPARE(page->table()->rowCount(), 64);
    page->channelBox(63)->setChecked(false);
    QCOMPARE(page->writeParam(), 0);
    const auto saved = recorder.stored(orvadex::emu::kAnalogChannelType).items;
    // The recorder still holds all 80 records after a write that came from a page with 64.
    QCOMPARE(saved.size(), 80);
    QCOMPARE(saved.at(63).at(AnalogChannelParam::kSwitch), '\0');
    QCOMPARE(saved.at(64).at(AnalogChannelParam::kSwitch), '\1'); // beyond the page: untouched
}

void TestIpCameraPage::searchBindEditDeleteSurviveARestartAndTheCameraPlays()
{
    EmulatedRecorder recorder(ipRecorder(4, 0));
    QVERIFY(recorder.start());
    Dialogs dialogs;
    {
        // The inner scope destroys the page and its connection before the recorder stops, so what
        // is seen after the restart comes from a new page that read everything again.
        BoundPage<IPCamera> bound;
        QVERIFY(bound.bind(recorder.port()));
        IPCamera *page = bound.page;
        QCOMPARE(page->readParam(), 0);
        QVERIFY(!page->rowBound(0) && !page->rowBound(1));

        // Search and bind the first two cameras found.
        dialogs.answer = [](Dialog_Base *d) {
            auto *quick = qobject_cast<IPCAddQuick *>(d->contentWidget());
            if (!quick || quick->table()->rowCount() != 3)
                return int(ResultCancel);
            checkRow(quick->table(), 0);
            checkRow(quick->table(), 1);
            // One password is typed for both cameras. It is looked up on channel 1 at the end,
            // after an edit with an empty password and a restart.
            quick->passwordEdit()->setText(QStringLiteral("campw"));
            d->setResult(-2);
            quick->addButton()->click();
            return d->result();
        };
        page->quickAddButton()->click();
        QVERIFY(page->rowBound(0) && page->rowBound(1) && !page->rowBound(2));
        QCOMPARE(cell(page, 0, 5), QStringLiteral("192.168.1.200"));
        QCOMPARE(cell(page, 1, 5), QStringLiteral("192.168.1.201"));

        // Edit the second, delete the first.
        dialogs.answer = [](Dialog_Base *d) {
            auto *edit = qobject_cast<IPCEdit *>(d->contentWidget());
            if (!edit)
                return int(ResultCancel);
            edit->addressEdit()->setText(QStringLiteral("192.168.1.99"));
            return clickOk(d);
        };
        emit page->table()->cellClicked(1, 3);
        dialogs.answer = clickOk;
        // Rows stand for channels and do not move up: with row 0 deleted, the edited camera is
        // still in row 1.
        emit page->table()->cellClicked(0, 2);
        QVERIFY(!page->rowBound(0) && page->rowBound(1));
        QCOMPARE(cell(page, 1, 5), QStringLiteral("192.168.1.99"));
    }

    // The recorder restarts and keeps what it was told.
    recorder.stop();
    QVERIFY(recorder.start());
    BoundPage<IPCamera> bound;
    QVERIFY(bound.bind(recorder.port()));
    IPCamera *page = bound.page;
    QCOMPARE(page->readParam(), 0);
    QVERIFY(!page->rowBound(0) && page->rowBound(1) && !page->rowBound(2));
    QCOMPARE(cell(page, 1, 5), QStringLiteral("192.168.1.99"));
    QCOMPARE(IpcRecords::textAt(recorder.stored(orvadex::emu::kIpcChannelType).items.at(1), IpcChannelParam::kPassword, 36),
             QStringLiteral("campw"));

    // The recorder reports the bound channel connected and the freed one not.
    bound.device.requestChannelStatus();
    // The status arrives some time after the request, so it is polled. Channel 0 is looked at only
    // once channel 1 has come online, when an answer is known to have arrived.
    QTRY_COMPARE_WITH_TIMEOUT(bound.device.channelStatusState(1), int(ZKChannelStatus::kOnline), kEventWaitMs);
    QVERIFY(bound.device.channelStatusState(0) != int(ZKChannelStatus::kOnline));

    // The bound camera plays live.
    ZKGroupDevice groupDevice(&bound.device, 0, nullptr);
    groupDevice.ID = 900;
    auto *channel = new ZKGroupChannel(QStringLiteral("IPC"), 1, groupDevice.ID, 1, &groupDevice);
    channel->ID = 901;
    channel->setDevice(&bound.device);
    channel->StreamType = 1;
    channel->setLiveState(ZKGroupChannel::StateOnline, false);
    groupDevice.channels().append(channel);
    ZKVideoScreen grid;
    grid.resize(640, 480);
    grid.setLayout(*ZKVideoScreenLayoutManager::instance()->layout(1));
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid, kEventWaitMs));
    grid.showChannelInPane(0, channel);
    PreviewVideo *video = grid.panes()[0]->previewVideo();
    QVERIFY(QTest::qWaitFor([&] { return pictureHasContent(video->videoScreen()->picture(), 7); }, kEventWaitMs));
    // Stops the preview while the grid, the channel and the device still exist. They are destroyed
    // in reverse order when the function ends.
    grid.stopAllPreview();
}

QTEST_MAIN(TestIpCameraPage)
#include "tst_ipcamerapage.moc"

// The client settings dialog: what each page loads and saves, the threshold and folder checks,
// the remembered login token, the alarm sounds played through the silent backend, and what
// Save sets off (record tree, log purge, closing other sounds, the saved message).
#include "db/dbtestsupport.h"
#include "programdir.h"

#include "account/accountpages.h"
#include "account/startuplogin.h"
#include "account/widget_config.h"
#include "account/widget_config_alarmsound.h"
#include "account/widget_config_file.h"
#include "account/widget_config_general.h"
#include "common/languagetable.h"
#include "db/zkusersmodel.h"
#include "device/session/devmsgdistributor.h"
#include "device/session/zksubsystemhooks.h"
#include "localrecord/zklocaldiskinfo.h"
#include "localrecord/zktreemodel.h"
#include "log/zklogclock.h"
#include "mainwindow/mainwindow_featurepages.h"
#include "platform/soundoutput.h"
#include "testwait.h"
#include "widgets/dialog_base.h"
#include "widgets/zkcombobox.h"
#include "widgets/zkitemdelegate.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>
#include <unistd.h>

namespace {

// One megabyte in bytes, 1,048,576. It is an int, so the large disk sizes below multiply it by
// 64-bit operands: 500000ull * kMB is 524,288,000,000, far beyond what an int can hold.
constexpr int kMB = 1 << 20;

// Every key the dialog writes, so each case starts from the defaults.
const char *const kDialogKeys[] = {
    "function-customize/LanguageCurrent", "function-customize/LanguageMask", "gen/logkeepingtime",
    "autoLogin/username", "file/RecordType", "gen/enablemultisound", "gen/autoopensound",
    "gen/liveviewstatus", "gen/autolive", "file/video", "file/DiskFree", "file/IsSetDiskFree",
    "file/picture", "file/report", "sound/motiondetection", "sound/videoexception", "sound/alarminput",
};

// Removes the entries instead of writing default values into them. Cases that ask whether a key
// was written need contains() to answer false before the save.
void clearDialogKeys()
{
    for (const char *key : kDialogKeys)
        AppConfig::settings()->remove(QLatin1String(key));
}

// Asks whether the key is present at all, whatever its value. A refused save has to leave no key
// behind, which comparing values with the defaults could not show.
bool stored(const char *key)
{
    return AppConfig::settings()->contains(QLatin1String(key));
}

// Reads the raw settings entry by its key, so a case can choose the key from a table instead of
// naming an AppConfig member.
QVariant storedValue(const char *key)
{
    return AppConfig::settings()->value(QLatin1String(key));
}

// What a pick in the folder or file picker does to its box.
void pick(ZkFileComboBox *box, const QString &path)
{
    // The new entry goes to index 0 and pushes the earlier ones down, so the previous choice is
    // then found at index 1. Inserting does not select it; the next call does that.
    box->insertItem(0, path);
    box->setCurrentIndex(0);
    // Sent by hand after the selection has moved. The signal carries no text, so whoever listens
    // has to read the path from the box, which must already show the new entry.
    emit box->currentTextChanged();
}

// Answers the next picker dialog with path.
void answerPicker(const QString &path)
{
    // The zero timer fires only when an event loop runs, here the one of the modal picker. So this
    // function must be called before the picker is opened, and path is captured by value because
    // the function has returned by then.
    QTimer::singleShot(0, [path] {
        // The file dialog is not the modal window itself: it sits as content inside a Dialog_Base
        // frame, so the frame is found first and the picker taken from it.
        auto *frame = qobject_cast<Dialog_Base *>(QApplication::activeModalWidget());
        QVERIFY(frame);
        auto *files = qobject_cast<QFileDialog *>(frame->contentWidget());
        QVERIFY(files);
        files->selectFile(path);
        // accept() is protected in QFileDialog and cannot be called directly from here; as a slot
        // it can be invoked by name.
        QMetaObject::invokeMethod(files, "accept");
    });
}

// The database with a super user "super" logged in, every model of the console, and the toasts
// caught.
struct SettingsFixture {
    // First member, so it is destroyed last: the database is still there while the user, the
    // models and the temporary folder go away.
    DbFixture db;
    // Filled in two steps by the constructor: the base models before the login, the others after
    // it.
    Model_ServiceLocator locator;
    // The fixture owns this user object. Cases use its ID to write and read database rows
    // directly.
    std::unique_ptr<ZKUser> super;
    // Every message in the order it was shown. It grows through the whole case, so cases with
    // several phases clear it between them.
    QStringList toasts;
    // Root for all folders and files of one case, removed with its content when the fixture goes.
    // No case sees paths made by another.
    QTemporaryDir folders;

    // The order counts: keys and flags are reset before any model is made, the login needs the
    // users model from createBaseModels(), and createModels() runs with the user already logged
    // in.
    SettingsFixture()
    {
        clearDialogKeys();
        AppConfig *config = AppConfig::instance();
        // AppConfig is one object for the whole run, and clearing the dialog's keys does not name
        // these flags. Without the reset a case that failed halfway could leave its flags on for
        // the next one.
        for (int flag : {15, 26, 31, 48})
            config->setFlag(flag, false);
        // The handler holds this fixture's address, so the destructor has to take it away again
        // before toasts is destroyed.
        setToastHandler([this](const QString &text) { toasts << text; });
        locator.createBaseModels();
        installSwitchUserConfirmation();
        super.reset(DbFixture::addUser(QStringLiteral("super"), 0, -1));
        // Nearly every case needs the logged-in user. A QVERIFY here would only leave the
        // constructor and let the case run on, so a failed login ends the program instead.
        if (!Model_ServiceLocator::usersModel()->login(QStringLiteral("super"), QStringLiteral("secret1")))
            qFatal("super user not logged in");
        locator.createModels();
        // The tree model is reached through a global instance, so a playback state left on by an
        // earlier case is put back here.
        ZKTreeModel::getInstance()->setLocalPlaybackOpen(false);
    }
    // Undoes the process-wide hooks while the members still exist. Some cases install a
    // measurement or toast handler that refers to their own local variables, and such a hook must
    // not stay installed for the next case.
    ~SettingsFixture()
    {
        setToastHandler(nullptr);
        ZKLocalDiskInfo::setMeasurement(nullptr);
        setLogClock({});
        clearDialogKeys();
    }
    // Creates the folder as well as naming it. Cases that need a path where nothing exists use
    // folders.filePath() directly instead. Calling it twice with one name is harmless, as mkpath()
    // succeeds for an existing folder.
    QString folder(const QString &name) const
    {
        const QString path = folders.filePath(name);
        QDir().mkpath(path);
        return path;
    }
};

// A folder no one can make a file in: a read-only folder, or for root (who writes anywhere on
// disk) a kernel file system.
QString unwritableFolder(const QTemporaryDir &dir)
{
    // The effective user is asked because that is the one whose rights count when a file is
    // created; the real user ID may differ.
    if (::geteuid() == 0)
        return QStringLiteral("/proc");
    const QString path = dir.filePath(QStringLiteral("readonly"));
    QDir().mkpath(path);
    // Read and execute stay on, so the folder can still be found, listed and entered. Only
    // creating an entry in it fails, which separates this case from a missing folder.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    return path;
}

} // namespace

// Each case builds its own SettingsFixture as its first object, so the dialog and models made
// after it are gone before it is torn down. Slots with a _data partner run once per row, with a
// fresh fixture each time. Qt Test calls initTestCase() once before all of them.
class TestClientSettings : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();

    void dialogShowsThreePages();
    void focusStartsInThePageAndEnterSaves();
    void registeredForTheSettingsEntries();
    void savingUntouchedDialogWritesTheDefaults_data();
    void savingUntouchedDialogWritesTheDefaults();
    void pagesLoadStoredValuesAndSaveThemBack();
    void thresholdOnSave_data();
    void thresholdOnSave();
    void thresholdTipsWhileTyping_data();
    void thresholdTipsWhileTyping();
    void uncheckingWarningRaisesLowThreshold();
    void languageList_data();
    void languageList();
    void languageTakesEffectAtNextStart();
    void storedRecordTypeOutsideTheBoxSavesAsTheFirst_data();
    void storedRecordTypeOutsideTheBoxSavesAsTheFirst();
    void editionFlagsAndDefault();
    void saveOrderAndOtherSounds_data();
    void saveOrderAndOtherSounds();
    void savePurgesOldLogs();
    void rememberBoxCreatesAndClearsToken();
    void folderPickIsChecked_data();
    void folderPickIsChecked();
    void folderPickThroughThePicker();
    void videoFolderKeptWhileLocalPlaybackOpen();
    void lowSpaceOnlyWarns();
    void alarmSoundsDefaultAndSave();
    void alarmSoundPreviewAndAlarmPlayback();
};

void TestClientSettings::initTestCase()
{
    // Set before any case can create a sound output. The playback case depends on it: it expects
    // no available device and a preview that reports itself as silent.
    qputenv("ORVADEX_SILENT_AUDIO", "1");
    // The default of all three sound boxes is a file of this name, and the playback case copies
    // it. When initTestCase() fails, Qt Test skips the other cases, so a missing file shows up
    // once and here.
    QVERIFY(QFileInfo::exists((orvadexProgramDir() + QStringLiteral("/Alarm.WAV"))));
}

void TestClientSettings::dialogShowsThreePages()
{
    SettingsFixture f;
    Widget_Config dialog;
    QCOMPARE(dialog.size(), QSize(800, 560));
    QCOMPARE(dialog.pageList()->count(), 3);
    QCOMPARE(dialog.pageStack()->count(), 3);
    QCOMPARE(dialog.pageList()->currentRow(), 0);
    QCOMPARE(dialog.titleLabel()->text(), uiText(872));
    // This text is seen only on opening. Once the rows have been changed, the same first page
    // shows 875 instead, as the loop below expects.
    QCOMPARE(dialog.descriptionLabel()->text(), uiText(873));
    QVERIFY(qobject_cast<ZkItemDelegate *>(dialog.pageList()->itemDelegate()));
    // One line per page: the title text, then the description text.
    const int texts[3][2] = {{872, 875}, {876, 877}, {878, 879}};
    // Row 0 comes last because it is already current. Selecting it first would change nothing and
    // send no signal, so the switch back to it could not be observed.
    for (int row : {1, 2, 0}) {
        dialog.pageList()->setCurrentRow(row);
        QCOMPARE(dialog.pageStack()->currentIndex(), row);
        QCOMPARE(dialog.titleLabel()->text(), uiText(texts[row][0]));
        QCOMPARE(dialog.descriptionLabel()->text(), uiText(texts[row][1]));
    }
    // The list entries use consecutive text numbers, 880 to 882, in page order.
    for (int row = 0; row < 3; ++row)
        QCOMPARE(dialog.pageList()->item(row)->text(), uiText(880 + row));
    QCOMPARE(dialog.saveButton()->text(), uiText(870));
    QCOMPARE(dialog.defaultButton()->text(), uiText(871));
    // Without the list's own font installed it shows in the desktop's, not in a stand-in serif.
    if (!QFontDatabase::families().contains(QStringLiteral("SimSun")))
        QCOMPARE(QFontInfo(dialog.pageList()->font()).family(), QFontInfo(QApplication::font()).family());
}

// The dialog opens with the focus in its first page, not on Restore Defaults; Enter saves and
// never restores the defaults, not even from that button.
void TestClientSettings::focusStartsInThePageAndEnterSaves()
{
    SettingsFixture f;
    auto *content = new Widget_Config;
    Dialog_Base frame(content, uiText(1630), nullptr, true);
    frame.show();
    // A widget gets the application's focus only once its window is active. The second wait covers
    // focus that arrives an event or so later.
    QVERIFY(QTest::qWaitForWindowActive(&frame, kEventWaitMs));
    QTRY_VERIFY_WITH_TIMEOUT(QApplication::focusWidget(), kEventWaitMs);
    QWidget *focus = QApplication::focusWidget();
    // isAncestorOf() is false for the page itself, so the focus must be on a control inside it. On
    // failure the class name of the focused widget is printed.
    QVERIFY2(content->pageStack()->currentWidget()->isAncestorOf(focus), focus->metaObject()->className());
    QTest::keyClick(focus, Qt::Key_Return);
    // The full list is compared, so Enter has to save exactly once: a second save would add a
    // second message.
    QCOMPARE(f.toasts, QStringList{uiText(874)});
    // Both properties matter. An auto-default button takes Enter while it has the focus, a default
    // button takes it from elsewhere in the dialog. Buttons inside a QDialog are auto-default
    // unless told otherwise.
    QVERIFY(!content->defaultButton()->autoDefault());
    QVERIFY(!content->defaultButton()->isDefault());
}

void TestClientSettings::registeredForTheSettingsEntries()
{
    SettingsFixture f;
    // The registration is global and may already be in place. Removing it first makes the later
    // lookup depend on registerAccountPages() alone.
    FeatureDialogs::unregisterDialog(FeatureDialogs::Settings);
    QVERIFY(!FeatureDialogs::isAvailable(FeatureDialogs::Settings));
    registerAccountPages();
    const FeatureDialogs::Dialog *settings = FeatureDialogs::dialog(FeatureDialogs::Settings);
    QVERIFY(settings && settings->create);
    // The factory hands out a new dialog without a parent, so the caller has to delete it.
    std::unique_ptr<Widget_DialogBase> content(settings->create());
    QVERIFY(qobject_cast<Widget_Config *>(content.get()));
}

void TestClientSettings::savingUntouchedDialogWritesTheDefaults_data()
{
    QTest::addColumn<QString>("key");
    // The type held by each value matters as well as the value: the case converts what it reads
    // back to this type before comparing.
    QTest::addColumn<QVariant>("value");
    const QString sound = QCoreApplication::applicationDirPath() + QStringLiteral("/Alarm.WAV");
    // The folder defaults depend on the machine, so they are taken from the configuration instead
    // of being spelled out. Only defaultValue is read, which needs no fixture.
    const AppConfig *config = AppConfig::instance();
    QTest::newRow("language") << "function-customize/LanguageCurrent" << QVariant(1u);
    QTest::newRow("log keeping") << "gen/logkeepingtime" << QVariant(0);
    QTest::newRow("remembered login") << "autoLogin/username" << QVariant(QString());
    QTest::newRow("record type") << "file/RecordType" << QVariant(0);
    QTest::newRow("multi sound") << "gen/enablemultisound" << QVariant(false);
    QTest::newRow("auto open sound") << "gen/autoopensound" << QVariant(false);
    QTest::newRow("live view status") << "gen/liveviewstatus" << QVariant(true);
    QTest::newRow("auto live") << "gen/autolive" << QVariant(false);
    QTest::newRow("video folder") << "file/video" << QVariant(config->videoPath.defaultValue);
    QTest::newRow("picture folder") << "file/picture" << QVariant(config->picturePath.defaultValue);
    QTest::newRow("report folder") << "file/report" << QVariant(config->reportPath.defaultValue);
    QTest::newRow("disk free") << "file/DiskFree" << QVariant(600);
    QTest::newRow("disk warning") << "file/IsSetDiskFree" << QVariant(true);
    QTest::newRow("motion sound") << "sound/motiondetection" << QVariant(sound);
    QTest::newRow("video sound") << "sound/videoexception" << QVariant(sound);
    QTest::newRow("alarm input sound") << "sound/alarminput" << QVariant(sound);
}

void TestClientSettings::savingUntouchedDialogWritesTheDefaults()
{
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    SettingsFixture f;
    const AppConfig *config = AppConfig::instance();
    QVERIFY(config->videoPath.defaultValue.endsWith(QStringLiteral("/video")));
    QVERIFY(config->reportPath.defaultValue.endsWith(QStringLiteral("/report")));
    // Together with the same check after the save this shows that Save writes every key, even one
    // whose control was never touched.
    QVERIFY(!AppConfig::settings()->contains(key));
    Widget_Config dialog;
    QVERIFY(dialog.SaveSet());
    QVERIFY(AppConfig::settings()->contains(key));
    QVariant saved = AppConfig::settings()->value(key);
    // Settings read from a file may come back as text, so 600 can arrive as "600" and true as
    // "true". Converting to the type of the expected value makes the two comparable.
    QVERIFY(saved.convert(value.metaType()));
    QCOMPARE(saved, value);
}

void TestClientSettings::pagesLoadStoredValuesAndSaveThemBack()
{
    // The stored values below mostly differ from the defaults, for example 800 against 600 for the
    // threshold and false against true for the live view status. A page that ignored its stored
    // value would show the default and fail.
    SettingsFixture f;
    AppConfig *config = AppConfig::instance();
    const QString video = f.folder(QStringLiteral("v")), picture = f.folder(QStringLiteral("p")),
                  report = f.folder(QStringLiteral("r"));
    // No such file is created. A sound path is loaded and saved without the file having to exist.
    const QString sound = f.folders.filePath(QStringLiteral("bell.wav"));
    // The mask has to include bit 2, or the stored language below would not be in the box and the
    // first entry would be selected instead.
    config->languageMask.setValue(1u | 2u | 4u);
    config->languageCurrent.setValue(2u);
    config->logKeepingTime.setValue(2);
    config->enableMultiSound.setValue(true);
    config->autoOpenSound.setValue(true);
    config->liveViewStatus.setValue(false);
    config->autoLive.setValue(true);
    config->videoPath.setValue(video);
    config->picturePath.setValue(picture);
    config->reportPath.setValue(report);
    config->recordType.setValue(2);
    config->diskFree.setValue(800);
    config->isSetDiskFree.setValue(false);
    config->soundMotionDetection.setValue(sound);
    config->soundAlarmInput.setValue(QString()); // empty: the default file is shown
    {
        Widget_Config dialog;
        Widget_Config_General *general = dialog.generalPage();
        QCOMPARE(general->selectedLanguage(), 2u);
        QCOMPARE(general->logKeepingBox()->currentIndex(), 2);
        QCOMPARE(general->logKeepingBox()->toolTip(), QString()); // set on changes only
        QVERIFY(general->multiSound() && general->autoOpenSound() && !general->liveViewStatus() && general->autoLive());
        QVERIFY(general->autoOpenSoundBox()->isHidden()); // never shown, still kept
        QVERIFY(!general->rememberLogin());
        Widget_Config_File *file = dialog.filePage();
        QCOMPARE(file->videoFolder(), video);
        QCOMPARE(file->videoBox()->toolTip(), video);
        QCOMPARE(file->pictureFolder(), picture);
        QCOMPARE(file->reportFolder(), report);
        QCOMPARE(file->recordTypeIndex(), 2);
        QCOMPARE(file->thresholdEdit()->text(), QStringLiteral("800"));
        QVERIFY(!file->diskFreeWarning());
        // With the warning off the field cannot be edited, but it still shows 800 and the save
        // below writes 800 back.
        QVERIFY(!file->thresholdEdit()->isEnabled());
        QCOMPARE(file->videoBox()->directory(), video); // the picker starts there
        widget_config_alarmsound *sounds = dialog.alarmSoundPage();
        QCOMPARE(sounds->soundFile(widget_config_alarmsound::Motion), sound);
        QCOMPARE(sounds->soundFile(widget_config_alarmsound::AlarmInput), config->soundAlarmInput.defaultValue);

        // A real change from index 2 to 1: the tooltip, empty after loading, is filled by the
        // change.
        general->logKeepingBox()->setCurrentIndex(1);
        QCOMPARE(general->logKeepingBox()->toolTip(), uiText(908));
        QVERIFY(dialog.SaveSet());
    }
    QCOMPARE(config->logKeepingTime.value(), 1);
    QCOMPARE(config->languageCurrent.value(), 2u);
    QVERIFY(config->enableMultiSound.value() && config->autoOpenSound.value() && config->autoLive.value());
    QVERIFY(!config->liveViewStatus.value());
    QCOMPARE(config->videoPath.value(), video);
    QCOMPARE(config->picturePath.value(), picture);
    QCOMPARE(config->reportPath.value(), report);
    QCOMPARE(config->recordType.value(), 2);
    QCOMPARE(config->diskFree.value(), 800);
    QVERIFY(!config->isSetDiskFree.value());
    QCOMPARE(config->soundMotionDetection.value(), sound);
    // The value was stored empty. Save writes what the box shows, so the default path is now
    // stored explicitly.
    QCOMPARE(config->soundAlarmInput.value(), config->soundAlarmInput.defaultValue);
    QCOMPARE(f.toasts.last(), uiText(874));
}

// 499 and 500 pin the minimum as inclusive. The other rows are texts that are not a plain number
// or do not fit one.
void TestClientSettings::thresholdOnSave_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("499") << "499" << false;
    QTest::newRow("500") << "500" << true;
    QTest::newRow("letters") << "abc" << false;
    QTest::newRow("digits and letters") << "600MB" << false;
    QTest::newRow("empty") << "" << false;
    // The digits alone would pass the minimum of 500, so this row fails if the sign is ignored.
    QTest::newRow("negative") << "-800" << false;
    // Above 2,147,483,647, the largest 32-bit int, so the conversion fails. The text must be
    // refused and not cut down to some number that happens to pass.
    QTest::newRow("too large for a number") << "99999999999" << false;
    QTest::newRow("large") << "20000" << true;
}

void TestClientSettings::thresholdOnSave()
{
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    SettingsFixture f;
    // Mask 5 is bits 1 and 4, which gives the language box a second entry to choose below. As the
    // case writes this key itself, the later search for written keys leaves it out.
    AppConfig::instance()->languageMask.setValue(5u);
    Widget_Config dialog;
    dialog.show();
    // Changes another page too, to show that a refused threshold holds back the whole save. Index
    // 1 stands for language bit 4, not for 1.
    dialog.generalPage()->languageBox()->setCurrentIndex(1);
    // setText() is not filtered by a validator or input mask of the usual kind the way typing is,
    // so even letters and the sign reach the check made by Save.
    dialog.filePage()->thresholdEdit()->setText(typed);
    // This signal marks a completed save: one emission when accepted, none when refused.
    QSignalSpy purge(&dialog, &Widget_Config::triggerTimer);
    QCOMPARE(dialog.SaveSet(), accepted);
    if (accepted) {
        QCOMPARE(AppConfig::instance()->diskFree.value(), typed.toInt());
        QCOMPARE(AppConfig::instance()->languageCurrent.value(), 4u);
        QCOMPARE(purge.count(), 1);
        return;
    }
    // Nothing at all is written, not even the language; the field is back at the minimum.
    for (const char *key : kDialogKeys)
        if (qstrcmp(key, "function-customize/LanguageMask") != 0)
            QVERIFY2(!stored(key), key);
    // A refused save corrects the field and leaves the tip showing why. Typing 499, for instance,
    // ends with 500 in the field and nothing stored.
    QCOMPARE(dialog.filePage()->thresholdEdit()->text(), QStringLiteral("500"));
    QCOMPARE(dialog.filePage()->thresholdTip(), 894);
    QCOMPARE(purge.count(), 0);
    QVERIFY(f.toasts.isEmpty());
    // Saving again now passes.
    QVERIFY(dialog.SaveSet());
    // The value stored is the corrected 500, so the second save reads the field again and does not
    // remember the refused text.
    QCOMPARE(AppConfig::instance()->diskFree.value(), 500);
}

// A tip of 0 means that none is shown. Text with other characters than digits gets 897, a number
// below the minimum gets 894.
void TestClientSettings::thresholdTipsWhileTyping_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("tip");
    QTest::newRow("letters") << "abc" << 897;
    QTest::newRow("number and letters") << "5x0" << 897;
    QTest::newRow("499") << "499" << 894;
    // On the way to 500 the field holds 5 and then 50, both too small. A tip raised by them has to
    // be gone after the last key.
    QTest::newRow("500") << "500" << 0;
    QTest::newRow("1200") << "1200" << 0;
}

void TestClientSettings::thresholdTipsWhileTyping()
{
    QFETCH(QString, typed);
    QFETCH(int, tip);
    SettingsFixture f;
    Widget_Config dialog;
    dialog.show();
    dialog.pageList()->setCurrentRow(Widget_Config::FilePage);
    QLineEdit *field = dialog.filePage()->thresholdEdit();
    // Makes the first key replace the loaded threshold. Otherwise the typed 499 would be added to
    // the 600 already there.
    field->selectAll();
    QTest::keyClicks(field, typed);
    // Letters are not blocked while typing: they stay in the field and only bring up the tip.
    QCOMPARE(field->text(), typed);
    QCOMPARE(dialog.filePage()->thresholdTip(), tip);
}

void TestClientSettings::uncheckingWarningRaisesLowThreshold()
{
    SettingsFixture f;
    Widget_Config dialog;
    Widget_Config_File *file = dialog.filePage();
    QVERIFY(file->diskFreeWarning());
    file->thresholdEdit()->setText(QStringLiteral("300"));
    // The same click disables the field, so a number that is too low could no longer be corrected
    // by hand. It is therefore raised from 300 to the minimum of 500 at this moment.
    file->diskFreeBox()->setChecked(false);
    QCOMPARE(file->thresholdEdit()->text(), QStringLiteral("500"));
    QVERIFY(!file->thresholdEdit()->isEnabled());
    file->diskFreeBox()->setChecked(true);
    QVERIFY(file->thresholdEdit()->isEnabled());
    // A threshold above the minimum stays when the warning goes off.
    file->thresholdEdit()->setText(QStringLiteral("900"));
    file->diskFreeBox()->setChecked(false);
    QCOMPARE(file->thresholdEdit()->text(), QStringLiteral("900"));
    QVERIFY(dialog.SaveSet());
    QVERIFY(!AppConfig::instance()->isSetDiskFree.value());
    // The switch and the number are stored independently: 900 is kept although the warning is off.
    QCOMPARE(AppConfig::instance()->diskFree.value(), 900);
}

// Mask, current language and entries are all bit values, not positions. Mask 5 is 1 + 4, so the
// box holds the entries 1 and 4 in rising order.
void TestClientSettings::languageList_data()
{
    QTest::addColumn<uint>("mask");
    QTest::addColumn<uint>("current");
    QTest::addColumn<QList<uint>>("entries");
    QTest::addColumn<uint>("selected");
    QTest::newRow("English only") << 1u << 1u << QList<uint>{1} << 1u;
    QTest::newRow("bits 0 and 2") << 5u << 4u << QList<uint>{1, 4} << 4u;
    // Bit 2 is not part of mask 5, so the first entry is selected.
    QTest::newRow("current outside the mask") << 5u << 2u << QList<uint>{1, 4} << 1u;
    // 5 has bits in common with the mask, so merely testing for a common bit would accept it. It
    // equals neither entry, 1 nor 4, and the selection falls back to the first.
    QTest::newRow("current not one bit") << 5u << 5u << QList<uint>{1, 4} << 1u;
    QTest::newRow("two Polish bits and Bulgarian") << (128u | 1024u | 262144u) << 1024u
                                                     << QList<uint>{128, 1024, 262144} << 1024u;
}

void TestClientSettings::languageList()
{
    QFETCH(uint, mask);
    QFETCH(uint, current);
    QFETCH(QList<uint>, entries);
    QFETCH(uint, selected);
    SettingsFixture f;
    // Mask and current language are stored before the page is created, because the page fills its
    // box when it is built. The page works alone here, without the dialog around it.
    AppConfig::instance()->languageMask.setValue(mask);
    AppConfig::instance()->languageCurrent.setValue(current);
    Widget_Config_General page;
    QList<uint> shown;
    for (int i = 0; i < page.languageBox()->count(); ++i) {
        // The bit is kept as item data because the position does not give it: with mask 5 the
        // entry at index 1 has bit 4.
        const uint bit = page.languageBox()->itemData(i).toUInt();
        shown << bit;
        QCOMPARE(page.languageBox()->itemText(i), uiText(languageFiles(bit, AppConfig::instance()).nameTextId));
    }
    QCOMPARE(shown, entries);
    QCOMPARE(page.selectedLanguage(), selected);
}

void TestClientSettings::languageTakesEffectAtNextStart()
{
    SettingsFixture f;
    AppConfig *config = AppConfig::instance();
    config->languageMask.setValue(1u | 4u);
    // Taken before the change, as the text the running program must keep showing.
    const QString shownNow = uiText(880);
    {
        Widget_Config dialog;
        dialog.generalPage()->languageBox()->setCurrentIndex(1);
        // The tooltip follows the new selection: 1598 is the name text that languageFiles() gives
        // for bit 4, as checked further down.
        QCOMPARE(dialog.generalPage()->languageBox()->toolTip(), uiText(1598));
        QVERIFY(dialog.SaveSet());
        // The running console keeps its texts.
        QCOMPARE(uiText(880), shownNow);
        // Checks a widget that is already built, besides the text lookup itself.
        QCOMPARE(dialog.pageList()->item(0)->text(), shownNow);
    }
    QCOMPARE(config->languageCurrent.value(), 4u);
    // The next start picks the language files by the stored bit.
    QCOMPARE(languageFiles(config->languageCurrent.value(), config).nameTextId, 1598);
    Widget_Config again;
    // A dialog opened later in the same run selects the stored language, even though the texts
    // have not been switched.
    QCOMPARE(again.generalPage()->selectedLanguage(), 4u);
}

// Valid indexes come back unchanged; any other number falls back to the first entry. The fallback
// is not the nearest one: 7 becomes 0, not 2.
void TestClientSettings::storedRecordTypeOutsideTheBoxSavesAsTheFirst_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("saved");
    QTest::newRow("rf") << 0 << 0;
    QTest::newRow("mp4") << 2 << 2;
    QTest::newRow("beyond the box") << 7 << 0;
    QTest::newRow("negative") << -3 << 0;
}

void TestClientSettings::storedRecordTypeOutsideTheBoxSavesAsTheFirst()
{
    // The names of the two columns are local variables here, so stored hides the helper function
    // of that name.
    QFETCH(int, stored);
    QFETCH(int, saved);
    SettingsFixture f;
    AppConfig *config = AppConfig::instance();
    config->recordType.setValue(stored);
    {
        Widget_Config dialog;
        // The fallback already happens on loading. The save then replaces the invalid stored
        // number with the index shown.
        QCOMPARE(dialog.filePage()->recordTypeIndex(), saved);
        QVERIFY(dialog.SaveSet());
    }
    QCOMPARE(config->recordType.value(), saved);
}

void TestClientSettings::editionFlagsAndDefault()
{
    SettingsFixture f;
    AppConfig *config = AppConfig::instance();
    // None of the four values is the default, so it can be told apart whether Default and Save
    // reset a value or kept it.
    config->recordType.setValue(2);
    config->autoOpenSound.setValue(true);
    config->logKeepingTime.setValue(2);
    config->enableMultiSound.setValue(true);
    {
        // Without flag 15 the record type row is hidden and its loaded value saved as it was;
        // without 31 no report row; without 26 no automatic connection.
        Widget_Config dialog;
        QVERIFY(!dialog.filePage()->recordTypeRowShown());
        QVERIFY(!dialog.filePage()->reportRowShown());
        QVERIFY(dialog.generalPage()->autoLiveBox()->isHidden());
        QVERIFY(!dialog.generalPage()->liveViewStatusBox()->isHidden());
        // Default on the General page, then Save: the hidden automatic audio goes off too.
        dialog.DefaultSet();
        // No row has been selected, so DefaultSet() acts on the General page: the log keeping
        // index goes from 2 to 0. The record type is on the File page and is still 2 after the
        // save.
        QCOMPARE(dialog.generalPage()->logKeepingIndex(), 0);
        QVERIFY(dialog.SaveSet());
    }
    QCOMPARE(config->recordType.value(), 2);
    QVERIFY(!config->autoOpenSound.value());
    QVERIFY(!config->enableMultiSound.value());
    QCOMPARE(config->logKeepingTime.value(), 0);

    // The flags are changed between two dialogs, and a new dialog is built to see them: rows and
    // boxes hidden in the first one are shown in the second.
    config->setFlag(15, true);
    config->setFlag(26, true);
    config->setFlag(31, true);
    {
        Widget_Config dialog;
        QVERIFY(dialog.filePage()->recordTypeRowShown());
        QVERIFY(dialog.filePage()->reportRowShown());
        QVERIFY(!dialog.generalPage()->autoLiveBox()->isHidden());
        // The reverse of the first dialog: there this box was visible and the automatic connection
        // hidden.
        QVERIFY(dialog.generalPage()->liveViewStatusBox()->isHidden());
        QVERIFY(dialog.generalPage()->liveViewStatusBox()->text().isEmpty());
        // Default on the File page leaves the record type.
        dialog.filePage()->recordTypeBox()->setCurrentIndex(0);
        // Threshold and warning are moved away from their defaults first, so that the reset to 600
        // and on is visible.
        dialog.filePage()->thresholdEdit()->setText(QStringLiteral("700"));
        dialog.filePage()->diskFreeBox()->setChecked(false);
        // DefaultSet() works on the page that is open, so the File page has to be selected before
        // the call.
        dialog.pageList()->setCurrentRow(Widget_Config::FilePage);
        dialog.DefaultSet();
        // The box was loaded with 2 and set to 0 by hand. It still shows 0, so Default does not
        // bring the stored type back.
        QCOMPARE(dialog.filePage()->recordTypeIndex(), 0);
        QCOMPARE(dialog.filePage()->thresholdEdit()->text(), QStringLiteral("600"));
        QVERIFY(dialog.filePage()->diskFreeWarning());
        QCOMPARE(dialog.filePage()->videoFolder(), config->videoPath.defaultValue);
        QCOMPARE(dialog.filePage()->reportBox()->toolTip(), config->reportPath.defaultValue);
        // Default on the General page with flag 31: the live view restore stays off.
        dialog.pageList()->setCurrentRow(Widget_Config::GeneralPage);
        dialog.DefaultSet();
        // Without flag 31 the default of this option is true, as the table of untouched values
        // shows.
        QVERIFY(!dialog.generalPage()->liveViewStatus());
        QVERIFY(dialog.SaveSet());
    }
    // With the row shown, Save takes the index from the box, so the stored 2 is replaced by 0.
    QCOMPARE(config->recordType.value(), 0);

    // Flag 48 stores AVI whatever the page shows.
    config->setFlag(48, true);
    {
        Widget_Config dialog;
        // Index 2 is chosen so that the stored 1 can come neither from the box nor from the 0
        // saved before.
        dialog.filePage()->recordTypeBox()->setCurrentIndex(2);
        QVERIFY(dialog.SaveSet());
    }
    QCOMPARE(config->recordType.value(), 1);
    for (int flag : {15, 26, 31, 48})
        config->setFlag(flag, false);
}

void TestClientSettings::saveOrderAndOtherSounds_data()
{
    QTest::addColumn<bool>("multiSound");
    QTest::newRow("several channels' audio off: others closed") << false;
    QTest::newRow("several channels' audio on: others kept") << true;
}

// Signals of two objects and the message all go into one list. Separate spies could count them but
// not show their order relative to each other.
void TestClientSettings::saveOrderAndOtherSounds()
{
    QFETCH(bool, multiSound);
    SettingsFixture f;
    DevMsgDistributor *distributor = Model_ServiceLocator::devMsgDistributor();
    QVERIFY(distributor);
    QStringList steps;
    connect(distributor, &DevMsgDistributor::closeSoundRequest, [&] { steps << QStringLiteral("close sounds"); });
    Widget_Config dialog;
    dialog.generalPage()->multiSoundBox()->setChecked(multiSound);
    connect(&dialog, &Widget_Config::recordFilePathSwitchReq, [&] { steps << QStringLiteral("record tree"); });
    connect(&dialog, &Widget_Config::triggerTimer, [&] { steps << QStringLiteral("purge"); });
    // Replaces the handler of the fixture, so f.toasts stays empty in this case. The fixture's
    // destructor removes this handler too.
    setToastHandler([&](const QString &text) { steps << text; });
    // Enter saves.
    QTest::keyClick(&dialog, Qt::Key_Return);
    QStringList expected{QStringLiteral("record tree"), QStringLiteral("purge"), uiText(874)};
    // The request to close the other sounds comes before everything else, and only when several
    // channels may not sound together.
    if (!multiSound)
        expected.prepend(QStringLiteral("close sounds"));
    QCOMPARE(steps, expected);
    QCOMPARE(AppConfig::instance()->enableMultiSound.value(), multiSound);
    // Every Save sets them off again, changed or not.
    steps.clear();
    QVERIFY(dialog.SaveSet());
    QCOMPARE(steps, expected);
}

void TestClientSettings::savePurgesOldLogs()
{
    SettingsFixture f;
    // A fixed "now" of 20 March, 14:00, makes the limit of the purge predictable. The fixture
    // resets the clock.
    setLogClock([] { return QDateTime(QDate(2026, 3, 20), QTime(14, 0)); });
    for (const QString &t : {QStringLiteral("2026-03-01 10:00:00"), QStringLiteral("2026-03-06 00:00:00"),
                             QStringLiteral("2026-03-06 00:00:01"), QStringLiteral("2026-03-20 13:00:00")})
        DbFixture::sql(QStringLiteral("INSERT INTO TSystemLog(UserID, HappenTime, LogType, Content, Comment) VALUES(?, ?, 1, '1', '')"),
                       {f.super->ID, t});
    const auto left = [] {
        // Counts only the rows from before the fake current day. The row of 20 March is left out,
        // because it is never old enough to go and is checked separately at the end.
        return DbFixture::scalar(QStringLiteral("SELECT COUNT(*) FROM TSystemLog WHERE HappenTime < '2026-03-20'")).toInt();
    };
    QCOMPARE(left(), 3);
    Widget_Config dialog;
    dialog.generalPage()->logKeepingBox()->setCurrentIndex(1); // 15 days
    QVERIFY(dialog.SaveSet());
    // Fifteen days count the current one, 6 to 20 March, so the limit is 6 March 00:00:00 and not
    // 5 March 14:00. The row of 1 March and the one exactly on the limit go; the one a second
    // later stays.
    QCOMPARE(left(), 1);
    dialog.generalPage()->logKeepingBox()->setCurrentIndex(0); // 7 days
    QVERIFY(dialog.SaveSet());
    // Seven days move the limit past 6 March, so the last of the three old rows goes as well.
    QCOMPARE(left(), 0);
    // Counts the whole table: the row from an hour before the fake time is the one that remains.
    QCOMPARE(DbFixture::scalar(QStringLiteral("SELECT COUNT(*) FROM TSystemLog")).toInt(), 1);
}

void TestClientSettings::rememberBoxCreatesAndClearsToken()
{
    SettingsFixture f;
    AppConfig *config = AppConfig::instance();
    // Reads the database column directly, to compare it with the token kept in the settings.
    const auto storedHash = [&] {
        return DbFixture::scalar(QStringLiteral("SELECT RememberToken FROM TUser WHERE ID = ?"), {f.super->ID}).toString();
    };
    QString token;
    {
        Widget_Config dialog;
        QVERIFY(!dialog.generalPage()->rememberLogin());
        dialog.generalPage()->rememberBox()->setChecked(true);
        QVERIFY(dialog.SaveSet());
        token = config->autoLoginUserName.value();
    }
    // A random token, never the name; only its hash is in the database.
    QCOMPARE(token.size(), 64);
    QVERIFY(!token.contains(QStringLiteral("super")));
    // The column is filled, but with something other than the token, so the value in the settings
    // cannot be looked up there as it stands.
    QVERIFY(!storedHash().isEmpty());
    QVERIFY(storedHash() != token);
    // The next start logs in without a dialog.
    Model_ServiceLocator::setCurUser(nullptr);
    // The current user was cleared just before, so finding "super" again can only come from the
    // stored token.
    QVERIFY(runStartupLogin());
    QCOMPARE(Model_ServiceLocator::curUser()->Name, QStringLiteral("super"));
    // Read again because the start-up login may have stored another token. The last check needs
    // the one that was valid just before the box was cleared.
    token = config->autoLoginUserName.value();
    {
        Widget_Config dialog;
        // The box is derived from the stored token, so it comes up ticked in a new dialog.
        QVERIFY(dialog.generalPage()->rememberLogin());
        dialog.generalPage()->rememberBox()->setChecked(false);
        QVERIFY(dialog.SaveSet());
    }
    QVERIFY(config->autoLoginUserName.value().isEmpty());
    QVERIFY(storedHash().isEmpty());
    // Clearing works on both sides: a copy of the last token, kept here, no longer logs in once
    // the hash is gone.
    QVERIFY(!Model_ServiceLocator::usersModel()->loginByRememberToken(token));
}

void TestClientSettings::folderPickIsChecked_data()
{
    QTest::addColumn<int>("box"); // 0 video, 1 picture, 2 report
    QTest::addColumn<QString>("folder"); // "missing", "file", "unwritable" or "good"
    QTest::addColumn<bool>("accepted");
    // Builds twelve rows, four kinds of path for each of the three boxes, so that all boxes are
    // held to the same rules. addRow() formats the box name into the row name to keep the names
    // distinct.
    for (int box = 0; box < 3; ++box) {
        const char *names[] = {"video", "picture", "report"};
        QTest::addRow("%s: missing folder", names[box]) << box << "missing" << false;
        QTest::addRow("%s: a file", names[box]) << box << "file" << false;
        QTest::addRow("%s: unwritable folder", names[box]) << box << "unwritable" << false;
        QTest::addRow("%s: writable folder", names[box]) << box << "good" << true;
    }
}

void TestClientSettings::folderPickIsChecked()
{
    QFETCH(int, box);
    QFETCH(QString, folder);
    QFETCH(bool, accepted);
    SettingsFixture f;
    // Reports 400,000 MB free, far above the threshold, so no low-space message can mix with the
    // one for a refused folder.
    ZKLocalDiskInfo::setMeasurement([](const QString &) { return std::optional<Platform::DiskSpace>(Platform::DiskSpace{QStringLiteral("/"), 500000ull * kMB, 400000ull * kMB}); });
    // The warning is on by default. It starts off here so that an accepted choice can be seen to
    // switch it on.
    AppConfig::instance()->isSetDiskFree.setValue(false);
    // Nothing is created under this name, so the path already serves the "missing" rows. The
    // branches below replace it for the others.
    QString path = f.folders.filePath(QStringLiteral("missing"));
    if (folder == QLatin1String("file")) {
        path = f.folders.filePath(QStringLiteral("plain.txt"));
        QFile file(path);
        // Opening for writing creates the file. The path then exists but is no folder, which a
        // check for mere existence would let through.
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else if (folder == QLatin1String("unwritable")) {
        path = unwritableFolder(f.folders);
    } else if (folder == QLatin1String("good")) {
        path = f.folder(QStringLiteral("good"));
    }
    Widget_Config dialog;
    Widget_Config_File *page = dialog.filePage();
    ZkFileComboBox *boxes[] = {page->videoBox(), page->pictureBox(), page->reportBox()};
    ZkFileComboBox *target = boxes[box];
    // The stored keys were cleared, so this is the default folder, the choice a refused pick must
    // return to.
    const QString before = target->currentText();
    QVERIFY(!page->diskFreeWarning());
    pick(target, path);
    if (accepted) {
        QCOMPARE(target->currentText(), path);
        QCOMPARE(target->toolTip(), path);
        QVERIFY(page->diskFreeWarning()); // any folder choice switches the warning on
        QVERIFY(f.toasts.isEmpty());
    } else {
        // Exactly one message: putting the old folder back also changes the box, and that must not
        // report a second time.
        QCOMPARE(f.toasts, QStringList{uiText(3660)});
        QCOMPARE(target->currentText(), before);
        QCOMPARE(target->findText(path), -1); // not left in the list either
        // A refused pick must have no side effect, so the warning stays as it was.
        QVERIFY(!page->diskFreeWarning());
    }
    QVERIFY(dialog.SaveSet());
    const char *keys[] = {"file/video", "file/picture", "file/report"};
    QCOMPARE(storedValue(keys[box]).toString(), accepted ? path : before);
}

void TestClientSettings::folderPickThroughThePicker()
{
    SettingsFixture f;
    const QString chosen = f.folder(QStringLiteral("pictures2"));
    Widget_Config dialog;
    ZkFileComboBox *box = dialog.filePage()->pictureBox();
    QCOMPARE(box->fileMode(), QFileDialog::Directory);
    QCOMPARE(box->dialogTitle(), uiText(899));
    QCOMPARE(box->width(), 320);
    // Queued before the picker opens, since pickPath() does not return until the picker is closed.
    answerPicker(chosen);
    box->pickPath();
    // Compared through QDir because the picker may spell the same folder differently, for example
    // with a slash at the end.
    QCOMPARE(QDir(dialog.filePage()->pictureFolder()).absolutePath(), QDir(chosen).absolutePath());
    QVERIFY(dialog.SaveSet());
    QCOMPARE(QDir(AppConfig::instance()->picturePath.value()).absolutePath(), QDir(chosen).absolutePath());
}

void TestClientSettings::videoFolderKeptWhileLocalPlaybackOpen()
{
    SettingsFixture f;
    // Only 100 MB free, below the default threshold of 600, so an accepted video folder would
    // bring the low-space message. Its absence shows that the open playback is checked first.
    ZKLocalDiskInfo::setMeasurement([](const QString &) { return std::optional<Platform::DiskSpace>(Platform::DiskSpace{QStringLiteral("/"), 500000ull * kMB, 100ull * kMB}); });
    const QString stored = f.folder(QStringLiteral("video"));
    AppConfig::instance()->videoPath.setValue(stored);
    ZKTreeModel::getInstance()->setLocalPlaybackOpen(true);
    Widget_Config dialog;
    QSignalSpy reloaded(ZKTreeModel::getInstance(), &ZKTreeModel::LocalRecordChannleCheckBoxChange);
    // The new folder exists and is writable, so the open playback is the only reason left to
    // refuse it.
    pick(dialog.filePage()->videoBox(), f.folder(QStringLiteral("other")));
    QCOMPARE(f.toasts, QStringList{uiText(895)}); // and no low-space warning for a taken-back choice
    QCOMPARE(dialog.filePage()->videoFolder(), stored);
    QVERIFY(dialog.SaveSet());
    QCOMPARE(AppConfig::instance()->videoPath.value(), stored);
    QCOMPARE(reloaded.count(), 1); // the record tree is told after every Save
    // The picture folder is not the local playback's.
    f.toasts.clear();
    const QString pictures = f.folder(QStringLiteral("pics"));
    pick(dialog.filePage()->pictureBox(), pictures);
    QVERIFY(f.toasts.isEmpty());
    QCOMPARE(dialog.filePage()->pictureFolder(), pictures);
    // The tree model outlives this case, so the state is taken back here.
    ZKTreeModel::getInstance()->setLocalPlaybackOpen(false);
}

void TestClientSettings::lowSpaceOnlyWarns()
{
    SettingsFixture f;
    AppConfig::instance()->diskFree.setValue(600);
    // Captured by reference in the measurement below, so a new value here changes the disk
    // reported at the next pick. 599 is one below the threshold of 600.
    quint64 freeMB = 599;
    ZKLocalDiskInfo::setMeasurement([&freeMB](const QString &) {
        return std::optional<Platform::DiskSpace>(Platform::DiskSpace{QStringLiteral("/"), 500000ull * kMB, freeMB * kMB});
    });
    const QString low = f.folder(QStringLiteral("low"));
    Widget_Config dialog;
    pick(dialog.filePage()->videoBox(), low);
    QCOMPARE(f.toasts, QStringList{uiText(896)});
    QCOMPARE(dialog.filePage()->videoFolder(), low); // only a warning: the folder stays chosen
    // Enough room: no warning. A disk that cannot be measured does not warn either.
    f.toasts.clear();
    // Exactly the threshold counts as enough; the warning needs less than 600.
    freeMB = 600;
    pick(dialog.filePage()->videoBox(), f.folder(QStringLiteral("roomy")));
    QVERIFY(f.toasts.isEmpty());
    // An empty optional stands for a disk whose space could not be read. It is treated as unknown,
    // not as zero bytes free.
    ZKLocalDiskInfo::setMeasurement([](const QString &) { return std::optional<Platform::DiskSpace>(); });
    pick(dialog.filePage()->videoBox(), f.folder(QStringLiteral("unknown")));
    QVERIFY(f.toasts.isEmpty());
    // The picture folder is not measured.
    freeMB = 1;
    // One megabyte free would set off the warning for the video box, so the silence below comes
    // from the box chosen, not from the space.
    ZKLocalDiskInfo::setMeasurement([&freeMB](const QString &) { return std::optional<Platform::DiskSpace>(Platform::DiskSpace{QStringLiteral("/"), 500000ull * kMB, freeMB * kMB}); });
    pick(dialog.filePage()->pictureBox(), f.folder(QStringLiteral("pics")));
    QVERIFY(f.toasts.isEmpty());
}

void TestClientSettings::alarmSoundsDefaultAndSave()
{
    SettingsFixture f;
    const QString alarm = QCoreApplication::applicationDirPath() + QStringLiteral("/Alarm.WAV");
    Widget_Config dialog;
    widget_config_alarmsound *page = dialog.alarmSoundPage();
    for (int row = 0; row < widget_config_alarmsound::RowCount; ++row) {
        const auto r = widget_config_alarmsound::Row(row);
        QCOMPARE(page->soundFile(r), alarm);
        QCOMPARE(page->soundBox(r)->toolTip(), alarm);
        QCOMPARE(page->soundBox(r)->fileMode(), QFileDialog::ExistingFile);
        // The picker titles have consecutive text numbers, in the order of the rows.
        QCOMPARE(page->soundBox(r)->dialogTitle(), uiText(1387 + row));
        QCOMPARE(page->soundBox(r)->width(), 420);
        QVERIFY(!page->previewButton(r)->icon().isNull());
        QCOMPARE(page->previewButton(r)->iconSize(), QSize(18, 18));
    }
    // Neither file is created. Unlike the folder boxes, a sound box takes a path without checking
    // that it exists.
    const QString first = f.folders.filePath(QStringLiteral("first.wav"));
    const QString second = f.folders.filePath(QStringLiteral("second.wav"));
    pick(page->soundBox(widget_config_alarmsound::Motion), first);
    QCOMPARE(page->soundBox(widget_config_alarmsound::Motion)->toolTip(), first);
    // The alarm-input box: a newer pick, then the older entry chosen again from the list: the
    // entry shown is the one saved.
    ZkFileComboBox *input = page->soundBox(widget_config_alarmsound::AlarmInput);
    pick(input, first);
    pick(input, second);
    // After the two picks the list is second at 0, first at 1 and the default at 2. Selecting
    // index 1 goes through no picker, so the page must follow the entry shown and not the last
    // picked path.
    input->setCurrentIndex(1);
    QCOMPARE(input->currentText(), first);
    QCOMPARE(page->soundFile(widget_config_alarmsound::AlarmInput), first);
    QVERIFY(dialog.SaveSet());
    AppConfig *config = AppConfig::instance();
    QCOMPARE(config->soundMotionDetection.value(), first);
    // This box was not touched, so it saves the default it was showing.
    QCOMPARE(config->soundVideoException.value(), alarm);
    QCOMPARE(config->soundAlarmInput.value(), first);

    // Default on this page: every box back to the program's file; nothing written until Save.
    dialog.pageList()->setCurrentRow(Widget_Config::AlarmSoundPage);
    dialog.DefaultSet();
    QCOMPARE(page->soundFile(widget_config_alarmsound::Motion), alarm);
    // Default also drops the earlier picks from the list; only the program's own file is left.
    QCOMPARE(input->count(), 1);
    // The store still holds the old choice, so Default changes the page alone and can be abandoned
    // by not saving.
    QCOMPARE(config->soundMotionDetection.value(), first);
    QVERIFY(dialog.SaveSet());
    QCOMPARE(config->soundMotionDetection.value(), alarm);
}

void TestClientSettings::alarmSoundPreviewAndAlarmPlayback()
{
    SettingsFixture f;
    QVERIFY(!SoundOutput::isAvailable());
    const QString shipped = (orvadexProgramDir() + QStringLiteral("/Alarm.WAV"));
    const QString bell = f.folders.filePath(QStringLiteral("bell.wav"));
    const QString horn = f.folders.filePath(QStringLiteral("horn.wav"));
    // Two real files are needed, as a missing one is not played. Same content, different names:
    // currentFile() then tells which row was started.
    QVERIFY(QFile::copy(shipped, bell));
    QVERIFY(QFile::copy(shipped, horn));
    Widget_Config dialog;
    widget_config_alarmsound *page = dialog.alarmSoundPage();
    // There is no preview object until a preview button is clicked.
    QVERIFY(!page->previewSound());
    pick(page->soundBox(widget_config_alarmsound::VideoException), bell);
    pick(page->soundBox(widget_config_alarmsound::Motion), horn);
    QTest::mouseClick(page->previewButton(widget_config_alarmsound::VideoException), Qt::LeftButton);
    // Kept to compare with later: the page goes on using this object for every further preview.
    const SoundOutput *preview = page->previewSound();
    QVERIFY(preview && preview->isSilent());
    QVERIFY(preview->isPlaying());
    QCOMPARE(preview->currentFile(), bell);
    // One preview at a time: the same object plays the next one.
    QTest::mouseClick(page->previewButton(widget_config_alarmsound::Motion), Qt::LeftButton);
    QCOMPARE(page->previewSound(), preview);
    QCOMPARE(preview->currentFile(), horn);
    // A second click on the row that is already playing does not act as a stop button.
    QTest::mouseClick(page->previewButton(widget_config_alarmsound::Motion), Qt::LeftButton);
    QVERIFY(preview->isPlaying());
    QCOMPARE(preview->currentFile(), horn);
    // A missing file plays nothing.
    pick(page->soundBox(widget_config_alarmsound::AlarmInput), f.folders.filePath(QStringLiteral("gone.wav")));
    QTest::mouseClick(page->previewButton(widget_config_alarmsound::AlarmInput), Qt::LeftButton);
    // The horn was still playing before this click. A missing file therefore also ends the preview
    // that was running.
    QVERIFY(!preview->isPlaying());

    // Saved, the file is what the distributor plays when a video-exception alarm comes.
    QVERIFY(dialog.SaveSet());
    DevMsgDistributor *distributor = Model_ServiceLocator::devMsgDistributor();
    // Alarm sounds are switched on for this step and off again at the end, so none goes on after
    // the case.
    distributor->setAlarmSoundEnabled(true);
    // The video loss alarm uses the setting of the video-exception row, so the bell must be heard,
    // not the horn chosen for motion.
    distributor->playAlarmSound(DevMsgDistributor::VideoLossAlarmType);
    const SoundOutput *played = distributor->alarmSound(DevMsgDistributor::VideoLossAlarmType);
    QVERIFY(played && played->isPlaying());
    QCOMPARE(played->currentFile(), bell);
    distributor->setAlarmSoundEnabled(false);
}

// Creates the QApplication that the widgets need and runs all cases. The moc output is included
// below because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TestClientSettings)
#include "tst_clientsettings.moc"

/*
 * Finds media files by time range and by the group, device or channel last clicked in the tree, or
 * finds orphan files, and shows them in a paged grid. Subclasses supply folders, name patterns,
 * opening and deletion. A tree click only stores the selection; searchFiles reads it later,
 * filters the result by the user's See right and refills the grid. Saving and deleting start from
 * the grid's selected files and check the rights again. A change of user runs applyUserRights,
 * which takes out what the new user may not see.
 */
#include "filesearchwidget.h"

#include "pagebuttonbox.h"
#include "localrecord/mediafilerights.h"
#include "progressdialog.h"
#include "zkpictureview.h"

#include "common/appconfig.h"
#include "common/model_servicelocator.h"
#include "common/zklogcategories.h"
#include "common/uitexttable.h"
#include "db/zkgroup.h"
#include "db/zkgroupchannel.h"
#include "db/zkgroupdevice.h"
#include "db/zkgroupsmodel.h"
#include "db/zkusersmodel.h"
#include "device/session/zksubsystemhooks.h"
#include "localrecord/filesearch.h"
#include "localrecord/zklocalrecordfileinfo.h"
#include "localrecord/zklocalrecordfileinfosmng.h"
#include "localrecord/zktreemodel.h"
#include "widgets/dialog_base.h"
#include "widgets/widget_confirmbox.h"
#include "widgets/zkcombobox.h"
#include "widgets/zkdatetimeedit.h"
#include "widgets/zkitemdelegate.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace {

constexpr int kOptionTreeText = 90;
constexpr int kOptionOrphansText = 91;
constexpr int kSearchText = 92;
constexpr int kNothingChosenText = 93;
constexpr int kOptionLabelText = 94;
constexpr int kStartLabelText = 95;
constexpr int kEndLabelText = 96;
constexpr int kGroupLabelText = 97;
constexpr int kDeviceLabelText = 98;
constexpr int kChannelLabelText = 99;
constexpr int kSaveFileTitle = 100;
constexpr int kNoFileNameText = 101;
constexpr int kSaveFolderTitle = 102;
constexpr int kNoFolderText = 103;
constexpr int kAllRecordFilesText = 104;
constexpr int kSomeRecordFilesText = 105;
constexpr int kOneRecordFileText = 106;
constexpr int kDeleteCountText = 107;
constexpr int kDeleteTitle = 108;
constexpr int kAllDevicesText = 109;
constexpr int kAllChannelsText = 110;
constexpr int kSavingTitle = 111;
constexpr int kReplaceQuestionText = 3964;
constexpr int kBeingRecordedText = 3969;
constexpr int kReplaceTitle = 3970;
constexpr int kRowHeight = 20;
constexpr int kChooseFirstText = 8009; // search with nothing chosen in the tree
constexpr int kSavedText = 8010;       // "%1": where the files went
constexpr int kRecordingsRefusedText = 8701; // "%1": how many, for want of the Record right
constexpr int kPicturesRefusedText = 8702;   // "%1": how many, for want of the Capture right
constexpr int kTargetKeptText = 8703;        // a copy would replace a file the user may not delete
constexpr QRgb kGridBackground = qRgb(230, 230, 230);
constexpr QRgb kUnavailableText = qRgb(0x80, 0x80, 0x80);
const char kDateTimeFormat[] = "yyyy-MM-dd hh:mm:ss";

// Blocks until the box is answered. Callers take true as consent, and true here means that exec()
// returned 0, unlike the file dialogs below, which are tested for Accepted.
bool ask(const QString &message, int titleId)
{
    auto *box = new Widget_ConfirmBox(message);
    Dialog_Base dialog(box, uiText(titleId), nullptr, true);
    dialog.activateWindow();
    return dialog.exec() == 0;
}

// The layout is made without a parent; the row it is added to takes ownership.
QFormLayout *formRow(int labelText, QWidget *field, int horizontalSpacing)
{
    auto *form = new QFormLayout;
    form->setHorizontalSpacing(horizontalSpacing);
    form->addRow(uiText(labelText), field);
    return form;
}

} // namespace

FileSearchWidget::FileSearchWidget(QWidget *parent)
    : QWidget(parent)
{
    // Both folders exist before either tab searches or saves into them.
    if (const AppConfig *config = AppConfig::instance())
        for (const QString &folder : {config->picturePath.value(), config->videoPath.value()})
            if (!folder.isEmpty())
                QDir().mkpath(folder);

    m_titleLabel = new QLabel(this);
    m_resultView = new ZKPictureView(this);
    m_pageBar = new PageButtonBox(this);
    m_startEdit = new ZkDateTimeEdit(this);
    m_endEdit = new ZkDateTimeEdit(this);
    m_searchOption = new ZkComboBox(this);
    m_searchOption->setFixedSize(155, kRowHeight);
    // The order of the two entries has to match SearchTreeItem and SearchOrphans, because
    // searchOption() returns the row number and applyUserRights looks up the row by the same
    // value.
    m_searchOption->addItem(uiText(kOptionTreeText));
    m_searchOption->addItem(uiText(kOptionOrphansText));
    const QDate today = QDate::currentDate();
    for (ZkDateTimeEdit *edit : {m_startEdit, m_endEdit}) {
        edit->setFixedHeight(kRowHeight);
        edit->setDisplayFormat(QString::fromLatin1(kDateTimeFormat));
        edit->setCalendarPopup(true);
    }
    // The default range covers the whole of today, from 00:00:00 to 23:59:59.
    m_startEdit->setDateTime(QDateTime(today, QTime(0, 0, 0)));
    m_endEdit->setDateTime(QDateTime(today, QTime(23, 59, 59)));
    m_searchButton = new QPushButton(uiText(kSearchText), this);
    m_searchButton->setObjectName(QStringLiteral("pushbutton"));
    m_searchButton->setFixedHeight(kRowHeight);
    m_groupLabel = new QLabel(uiText(kNothingChosenText), this);
    m_deviceLabel = new QLabel(uiText(kNothingChosenText), this);
    m_channelLabel = new QLabel(uiText(kNothingChosenText), this);
    for (QLabel *label : {m_groupLabel, m_deviceLabel, m_channelLabel})
        label->setFixedHeight(kRowHeight);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(5, 10, 8, 5);

    auto *first = new QHBoxLayout;
    first->setSpacing(0);
    first->addSpacing(30);
    first->addLayout(formRow(kOptionLabelText, m_searchOption, 3));
    first->addSpacing(80);
    auto *range = new QFormLayout;
    range->setVerticalSpacing(5);
    range->setHorizontalSpacing(3);
    range->addRow(uiText(kStartLabelText), m_startEdit);
    range->addRow(uiText(kEndLabelText), m_endEdit);
    first->addLayout(range);
    first->addSpacing(60);
    first->addWidget(m_searchButton);
    first->addStretch();
    layout->addLayout(first);

    auto *second = new QHBoxLayout;
    second->addSpacing(30);
    second->addWidget(m_titleLabel);
    second->addSpacing(40);
    second->addLayout(formRow(kGroupLabelText, m_groupLabel, 5));
    second->addSpacing(30);
    second->addLayout(formRow(kDeviceLabelText, m_deviceLabel, 5));
    second->addSpacing(30);
    second->addLayout(formRow(kChannelLabelText, m_channelLabel, 5));
    second->addStretch();
    layout->addLayout(second);

    layout->addWidget(m_resultView, 1);
    m_resultView->setAutoFillBackground(true);
    QPalette palette = m_resultView->palette();
    palette.setColor(QPalette::All, QPalette::Window, QColor(kGridBackground));
    m_resultView->setPalette(palette);
    // The skin's QWidget rule paints every widget dark and wins over a palette: the grid's own
    // rule, on its name only, gives it back its light grey without reaching the thumbnails.
    m_resultView->setObjectName(QStringLiteral("fileResultGrid"));
    // A plain QWidget subclass does not paint a style sheet background unless this attribute is
    // set.
    m_resultView->setAttribute(Qt::WA_StyledBackground, true);
    m_resultView->setStyleSheet(QStringLiteral("#fileResultGrid { background-color: %1; }")
                                    .arg(QColor(kGridBackground).name()));

    auto *bottom = new QHBoxLayout;
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->addStretch();
    bottom->addWidget(m_pageBar);
    bottom->addSpacing(10);
    layout->addLayout(bottom);

    // The link runs both ways: the bar tells the grid which page to show, and the grid reports its
    // page count and current page back, so a change that starts in the grid reaches the bar as
    // well.
    connect(m_pageBar, &PageButtonBox::pageIndexChanged, m_resultView, &ZKPictureView::setCurPage);
    connect(m_resultView, &ZKPictureView::pageCountChanged, m_pageBar, &PageButtonBox::setPageCount);
    connect(m_resultView, &ZKPictureView::curPageChanged, m_pageBar, &PageButtonBox::setCurrentPage);
    // These slots are virtual, so the signal reaches the subclass's version although the base
    // class is named here.
    connect(m_resultView, &ZKPictureView::mouseClicked, this, &FileSearchWidget::doMouseClicked);
    connect(m_resultView, &ZKPictureView::mouseDoubleClicked, this, &FileSearchWidget::openSelectedFile);
    connect(this, &FileSearchWidget::removePictrueRequest, m_resultView, &ZKPictureView::removePictures);
    connect(m_searchButton, &QPushButton::clicked, this, &FileSearchWidget::searchFiles);
    connect(m_searchOption, &QComboBox::currentIndexChanged, this, &FileSearchWidget::doSearchOptionChanged);
    if (ZKUsersModel *users = Model_ServiceLocator::usersModel())
        connect(users, &ZKUsersModel::curUserChangeSingal, this, &FileSearchWidget::applyUserRights);
    // Comes last because it reads the option box and the grid. Called from the constructor it runs
    // this class's version, as the subclass does not exist yet; later calls through the signal
    // reach the override.
    applyUserRights();
}

void FileSearchWidget::applyUserRights()
{
    const bool orphans = MediaFileRights::allowsOrphanSearch();
    if (auto *options = qobject_cast<QStandardItemModel *>(m_searchOption->model()))
        if (QStandardItem *item = options->item(SearchOrphans)) {
            item->setEnabled(orphans);
            // The skins give every entry one text colour: an entry that cannot be chosen is
            // greyed here.
            item->setData(orphans ? QVariant() : QVariant(QColor(kUnavailableText)), Qt::ForegroundRole);
        }
    // Changing the index runs doSearchOptionChanged, which also puts the names of the last tree
    // selection back into the labels.
    if (!orphans && searchOption() == SearchOrphans)
        m_searchOption->setCurrentIndex(SearchTreeItem); // clears the grid
    // What the previous user found and this one may not see leaves the grid.
    const QStringList shown = m_resultView->files();
    const QStringList kept = MediaFileRights::allowed(shown, MediaFileRights::See);
    // Comparing the counts is enough because the kept files are a subset of the shown ones: with 5
    // shown and 3 kept, the loop collects the 2 to remove.
    if (kept.size() != shown.size()) {
        QStringList gone;
        for (const QString &file : shown)
            if (!kept.contains(file))
                gone << file;
        m_resultView->removePictures(gone);
    }
}

int FileSearchWidget::searchOption() const
{
    return m_searchOption->currentIndex();
}

// Leaves one of three selections behind: a group alone, a device alone, or a channel together with
// its device. searchFiles tells them apart by which pointers are set, so each case also clears the
// pointers that do not belong to it.
void FileSearchWidget::doTreeItemClicked(const QModelIndex &index)
{
    // Stored before the checks so that doSearchOptionChanged can replay the click. While it is
    // invalid, the replay returns early and leaves the labels alone.
    m_lastIndex = index;
    const auto *model = qobject_cast<const ZKGroupsModel *>(index.model());
    if (!index.isValid() || !model)
        return;
    // The casts below check that the object matches the item type; on a mismatch the previous
    // selection and labels stay.
    auto *object = static_cast<QObject *>(index.internalPointer());
    switch (model->itemType(index)) {
    case ZKGroupsModel::GroupItem: {
        auto *group = qobject_cast<ZKGroup *>(object);
        if (!group)
            return;
        m_group = group;
        m_groupDevice = nullptr;
        m_channel = nullptr;
        m_groupLabel->setText(group->Name);
        m_deviceLabel->setText(uiText(kAllDevicesText));
        m_channelLabel->setText(uiText(kAllChannelsText));
        break;
    }
    case ZKGroupsModel::GroupDeviceItem: {
        auto *device = qobject_cast<ZKGroupDevice *>(object);
        if (!device)
            return;
        m_groupDevice = device;
        // Has to be cleared, as searchFiles looks at m_group first: after a click on a group and
        // then on this device, a leftover group would make it search all of the group's devices.
        m_group = nullptr;
        m_channel = nullptr;
        const ZKGroup *group = device->parentGroup();
        m_groupLabel->setText(group ? group->Name : QString());
        m_deviceLabel->setText(device->Name);
        m_channelLabel->setText(uiText(kAllChannelsText));
        break;
    }
    case ZKGroupsModel::ChannelItem: {
        auto *channel = qobject_cast<ZKGroupChannel *>(object);
        if (!channel)
            return;
        // May be null. The group and device labels are then empty, and a search ends in the branch
        // for nothing chosen.
        ZKGroupDevice *device = channel->groupDevice();
        m_channel = channel;
        m_groupDevice = device;
        m_group = nullptr;
        const ZKGroup *group = device ? device->parentGroup() : nullptr;
        m_groupLabel->setText(group ? group->Name : QString());
        m_deviceLabel->setText(device ? device->Name : QString());
        m_channelLabel->setText(channel->Name);
        break;
    }
    default:
        break;
    }
}

void FileSearchWidget::doSearchOptionChanged(int index)
{
    // Only the labels are reset. The selected group, device and channel stay stored and serve
    // again when the option goes back to the tree.
    if (index == SearchOrphans) {
        for (QLabel *label : {m_groupLabel, m_deviceLabel, m_channelLabel})
            label->setText(uiText(kNothingChosenText));
    } else {
        doTreeItemClicked(m_lastIndex);
    }
    // The results shown were found under the other option, so they go.
    m_resultView->clear();
    emit checkStatusRequest();
}

void FileSearchWidget::searchFiles()
{
    const QStringList roots = searchDirectories();
    const QStringList filters = nameFilters();
    const QDateTime from = m_startEdit->dateTime();
    const QDateTime to = m_endEdit->dateTime();
    QStringList result;
    if (searchOption() != SearchTreeItem) {
        // Checked here as well as in the option box, so the search itself does not depend on the
        // entry being disabled.
        if (!MediaFileRights::allowsOrphanSearch())
            return;
        FileSearch::searchOrphanFiles(result, roots, from, to, filters);
    } else if (m_group) {
        // The null channel asks for the whole device, just as the device branch below does when no
        // channel was clicked. One list is handed from device to device and gathers the files of
        // the group.
        for (const ZKGroupDevice *device : m_group->devices())
            FileSearch::searchChannelFiles(result, device, nullptr, 0, roots, from, to, filters);
    } else if (m_groupDevice) {
        FileSearch::searchChannelFiles(result, m_groupDevice, m_channel, 0, roots, from, to, filters);
    } else {
        // Nothing chosen: what is shown stays, and the operator is told what to choose.
        showNotice(uiText(kChooseFirstText));
        return;
    }
    // Cleared only once a search has really run, so the early returns above leave the old results
    // standing. A search that finds nothing leaves an empty grid.
    m_resultView->clear();
    m_resultView->addFiles(MediaFileRights::allowed(result, MediaFileRights::See));
}

QString FileSearchWidget::targetWithFilter(const QString &typed, const QString &nameFilter)
{
    const QString suffix = nameFilter.mid(1); // "*.png" -> ".png"
    // With the filter *.png, "a" becomes "a.png", "a.PNG" stays as typed and "a.jpg" becomes
    // "a.jpg.png". An empty name comes back empty, so that the caller can still tell that nothing
    // was typed.
    if (typed.isEmpty() || suffix.isEmpty() || typed.endsWith(suffix, Qt::CaseInsensitive))
        return typed;
    return typed + suffix;
}

void FileSearchWidget::saveSelectedFiles()
{
    // Selected files the user may not see are dropped here, because saveFilesAs turns down the
    // whole list if it contains one.
    const QStringList files = MediaFileRights::allowed(m_resultView->selectedFiles(), MediaFileRights::See);
    if (files.isEmpty())
        return;
    const QString startFolder = QFileInfo(files.first()).absolutePath();
    auto *dialog = new QFileDialog(nullptr, QString(), QString(), QString());
    // Qt's own dialog is needed: a native one could neither sit inside the Dialog_Base frame nor
    // use the item delegate set below.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setDirectory(startFolder);
    dialog->setItemDelegate(new ZkItemDelegate(dialog));
    // One file is saved under a name the user types; several keep their own names and go into a
    // chosen folder.
    if (files.size() == 1) {
        // Replacing is asked once the whole name is known.
        dialog->setOption(QFileDialog::DontConfirmOverwrite);
        dialog->setFileMode(QFileDialog::AnyFile);
        dialog->setNameFilters(nameFilters());
        Dialog_Base frame(dialog, uiText(kSaveFileTitle), nullptr, true);
        if (frame.exec() != QDialog::Accepted)
            return;
        // value(0) gives an empty string when the list is empty, and the check below catches that.
        const QStringList chosen = dialog->selectedFiles();
        const QString target = targetWithFilter(chosen.value(0), dialog->selectedNameFilter());
        if (target.isEmpty() || QFileInfo(target).fileName().isEmpty()) {
            showNotice(uiText(kNoFileNameText));
            return;
        }
        // Closed before the copy starts, since saveFilesAs opens modal dialogs of its own.
        frame.close();
        saveFilesAs(files, target);
        return;
    }
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    Dialog_Base frame(dialog, uiText(kSaveFolderTitle), nullptr, true);
    if (frame.exec() != QDialog::Accepted)
        return;
    const QString target = dialog->selectedFiles().value(0);
    if (target.isEmpty()) {
        showNotice(uiText(kNoFolderText));
        return;
    }
    frame.close();
    saveFilesAs(files, target);
}

// Returns false when no copy was started. True means that the progress dialog ran, even if the
// user cancelled it or it ended with an error text. The target is a file name for one file and a
// folder for several.
bool FileSearchWidget::saveFilesAs(const QStringList &chosen, const QString &target)
{
    const QStringList files = MediaFileRights::allowed(chosen, MediaFileRights::See);
    // All or nothing: if a single chosen file may not be seen, none is copied.
    if (files.isEmpty() || files.size() != chosen.size() || target.isEmpty())
        return false;
    QString destination = target;
    if (files.size() == 1) {
        // Catches only the identical spelling; other ways to write the same path are found by the
        // canonical comparison below.
        if (target == files.first())
            return false;
        // A name without a suffix takes that of the source: saving x.png as "out/a" writes
        // "out/a.png". A name that has one, such as "a.b", is left alone.
        if (QFileInfo(target).suffix().isEmpty())
            destination = target + QLatin1Char('.') + QFileInfo(files.first()).suffix();
    }
    int existing = 0;
    // Every destination is checked before anything is written, so one protected file stops the
    // whole save instead of leaving it half done.
    for (const QString &path : ProgressDialog::destinations(files, destination)) {
        const QFileInfo info(path);
        if (!info.exists())
            continue;
        // A copy replaces neither its own original nor a picture or recording of the console
        // that the user may not delete.
        FileSearch::NameParts parts;
        // The right to delete matters only for names that parseName recognises. An existing file
        // with a foreign name is merely counted for the question below.
        bool kept = FileSearch::parseName(path, &parts) && !MediaFileRights::allows(path, MediaFileRights::Delete);
        // Canonical paths resolve links and relative parts. The target exists at this point, so
        // its canonical path is not empty and cannot match a missing source by accident.
        for (const QString &file : files)
            kept = kept || info.canonicalFilePath() == QFileInfo(file).canonicalFilePath();
        if (kept) {
            qCInfo(lcLocalRecord) << "not saving over" << path;
            showNotice(uiText(kTargetKeptText));
            return false;
        }
        ++existing;
    }
    // Asked once for all targets, with their number in the text. A "no" does not end the save: the
    // copy still starts, with overwriting off.
    const bool overwrite = existing > 0 && ask(uiText(kReplaceQuestionText).arg(existing), kReplaceTitle);

    auto *progress = new ProgressDialog(files, destination);
    progress->setObjectName(QStringLiteral("fileCopyDialog"));
    progress->setOverwrite(overwrite);
    progress->start();
    QString outcome;
    bool cancelled = false;
    {
        Dialog_Base frame(progress, uiText(kSavingTitle), nullptr, true);
        frame.setCloseButtonVisible(false);
        // The copy and the conversion end the dialog themselves; nothing else may leave it
        // while a file is being written.
        frame.m_bBlockClose = true;
        frame.exec();
        // Both results are read inside this block, while the frame that holds the progress dialog
        // still exists; the notices follow after it is gone.
        outcome = progress->outcome();
        cancelled = progress->isCancelled();
    }
    // A reported outcome comes first. A cancelled save without one stays silent, and only a
    // completed save names the destination.
    if (!outcome.isEmpty())
        showNotice(outcome);
    else if (!cancelled)
        showNotice(uiText(kSavedText).arg(QDir::toNativeSeparators(destination)));
    return true;
}

// Picks the opening sentence by how many of the files are known recordings: 1 of 1, all of them (4
// of 4), or several among others (3 of 5). In other cases, such as 0 of 5 or 1 of 5, only the
// count sentence is shown.
QString FileSearchWidget::deleteQuestion(int recordFiles, int files)
{
    QString message;
    if (recordFiles == files && files == 1)
        message = uiText(kOneRecordFileText);
    else if (recordFiles == files)
        message = uiText(kAllRecordFilesText);
    else if (recordFiles < files && recordFiles > 1)
        message = uiText(kSomeRecordFilesText);
    return message + uiText(kDeleteCountText).arg(files);
}

QString FileSearchWidget::deleteRefusal(const QStringList &refused)
{
    int recordings = 0;
    for (const QString &path : refused)
        if (FileSearch::isVideoFileName(path))
            ++recordings;
    // Whatever is not a video by name counts as a picture: of 3 refused files with 1 video, the
    // text has one line for 1 recording and one for 2 pictures.
    const int pictures = int(refused.size()) - recordings;
    QStringList lines;
    if (recordings > 0)
        lines << uiText(kRecordingsRefusedText).arg(recordings);
    if (pictures > 0)
        lines << uiText(kPicturesRefusedText).arg(pictures);
    return lines.join(QLatin1Char('\n'));
}

void FileSearchWidget::deleteSelectedFiles()
{
    // A file the user may not delete is neither asked about nor touched, and he is told so.
    const QStringList selected = m_resultView->selectedFiles();
    const QStringList files = MediaFileRights::allowed(selected, MediaFileRights::Delete);
    // The refusal is shown first, and the files that may be deleted still go on to the question.
    if (files.size() < selected.size()) {
        QStringList refused;
        for (const QString &path : selected)
            if (!files.contains(path))
                refused << path;
        showNotice(deleteRefusal(refused));
    }
    if (files.isEmpty())
        return;
    const ZKTreeModel *tree = ZKTreeModel::instance();
    // Without a tree the count is 0, so the question then consists of the number of files alone.
    const int recordFiles = tree ? tree->countRecordFiles(files) : 0;
    if (!ask(deleteQuestion(recordFiles, int(files.size())), kDeleteTitle))
        return;
    // removeFiles belongs to the tab and returns what it really deleted, so a file that could not
    // be removed stays in the grid.
    emit removePictrueRequest(removeFiles(files));
}

// Deletes one file from disk, then from the record index and the tree. refused is set to true for
// a missing right or a running recording and is otherwise left untouched, so the caller has to
// initialise it; a plain failure to delete returns false without setting it.
bool FileSearchWidget::removeMediaFile(const QString &path, bool *refused)
{
    if (!MediaFileRights::allows(path, MediaFileRights::Delete)) {
        if (refused)
            *refused = true;
        qCInfo(lcLocalRecord) << "not deleting" << path << ": the logged-in user lacks the right";
        showNotice(deleteRefusal({path}));
        return false;
    }
    ZKLocalRecordFileInfosMng *index = Model_ServiceLocator::localRecordFileInfosMng();
    // A file still being recorded is kept, whatever the user's rights. Without an index this
    // cannot be asked and the check is skipped.
    if (index && index->isRecording(path)) {
        if (refused)
            *refused = true;
        showNotice(uiText(kBeingRecordedText) + QLatin1Char('\n') + QFileInfo(path).fileName());
        return false;
    }
    // The disk comes first: if the removal fails, the index entry and the tree row stay and still
    // match the existing file.
    if (!QFile::remove(path))
        return false;
    if (!index)
        return true;
    // The index hands over ownership, so the entry lives until the end of this block and the tree
    // can still read it while dropping its row. A file the index does not know gives null and
    // leaves the tree alone.
    if (std::unique_ptr<ZKLocalRecordFileInfo> entry = index->takeFileInfo(path)) {
        if (ZKTreeModel *tree = ZKTreeModel::instance()) {
            tree->delRecordFile(entry.get());
            // Called after the row is gone, with the path turned to forward slashes.
            tree->releaseSavePathAfterDelete(QDir::fromNativeSeparators(path));
        }
    }
    // Also reached when the index had no entry, since the file itself has been deleted.
    return true;
}

void FileSearchWidget::showNotice(const QString &text)
{
    // Messages that need no answer go out here; questions use ask(), which waits for the user.
    subsystemHooks()->toast(text);
}

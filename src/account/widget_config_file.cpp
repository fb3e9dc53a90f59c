/*
 * Fills the page's fields from AppConfig and checks what the operator changes, without writing a
 * setting itself. The constructor sets the values first and connects the signals last, so filling
 * the fields tests no folder. After that a changed folder box goes to doComboBoxTextChanged, which
 * tests the folder and either takes the pick back or turns the disk-space warning on. Typing in
 * the threshold field goes to dotextEditedResponse, which shows or hides a tip but leaves the text
 * alone, and the warning's check box goes to StateChangeRes, which enables or disables the field.
 * The getters read the widgets directly.
 */
#include "widget_config_file.h"

#include "accountcommon.h"

#include "common/appconfig.h"
#include "common/uitexttable.h"
#include "device/session/zksubsystemhooks.h"
#include "localrecord/zklocaldiskinfo.h"
#include "localrecord/zktreemodel.h"
#include "widgets/zkcombobox.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryFile>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <tuple>

namespace {
// With these widths a folder row fills 12 + 251 + 4 + 320 + 8 = 595 pixels, margins and spacing
// included, so a wider label or box needs a wider page.
constexpr int kLabelWidth = 251;
constexpr int kFolderBoxWidth = 320;

constexpr int kVideoLabelText = 890;
constexpr int kWarningText = 891;
constexpr int kUnitText = 892;
constexpr int kPictureLabelText = 893;
constexpr int kThresholdTooLowText = 894;
constexpr int kLocalPlaybackOpenText = 895;
constexpr int kLowSpaceText = 896;
constexpr int kNotANumberText = 897;
constexpr int kVideoPickerTitle = 898;
constexpr int kPicturePickerTitle = 899;
constexpr int kRecordTypeText = 1834;
constexpr int kReportPickerTitle = 2114;
constexpr int kReportLabelText = 2115;
constexpr int kFolderRefusedText = 3660;

QLabel *rowLabel(const char *name, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setFixedWidth(kLabelWidth);
    return label;
}

// A folder the console can put files in: it exists and a file can be made there (asked of the
// file system itself, so access lists and read-only mounts count).
bool folderIsWritable(const QString &path)
{
    // QDir would take an empty path for the current directory, so it is refused before the probe.
    if (path.isEmpty() || !QFileInfo(path).isDir())
        return false;
    // Qt replaces the X's with characters that make an unused name, so the probe overwrites no
    // file, and the object's destructor removes the file again.
    QTemporaryFile probe(QDir(path).filePath(QStringLiteral(".orvadex-probe-XXXXXX")));
    return probe.open();
}

void toast(const QString &text)
{
    subsystemHooks()->toast(text);
}

// Takes back a pick: the picked entry leaves the list (so it cannot be chosen from it either)
// and the box shows path again.
void takeBack(ZkFileComboBox *box, const QString &path)
{
    if (box->currentIndex() >= 0)
        box->removeItem(box->currentIndex());
    // A path that is already in the list is selected where it stands instead of being added twice.
    int index = box->findText(path);
    if (index < 0) {
        box->insertItem(0, path);
        index = 0;
    }
    box->setCurrentIndex(index);
    box->setToolTip(path);
}
} // namespace

Widget_Config_File::Widget_Config_File(QWidget *parent)
    : QWidget(parent)
    , m_videoBox(new ZkFileComboBox(this))
    , m_pictureBox(new ZkFileComboBox(this))
    , m_reportBox(new ZkFileComboBox(this))
    , m_recordTypeBox(new QComboBox(this))
    , m_diskFreeBox(new QCheckBox(this))
    , m_threshold(new QLineEdit(this))
    , m_recordTypeRow(new QWidget(this))
    , m_reportRow(new QWidget(this))
{
    setObjectName(QStringLiteral("Widget_Config_File"));
    m_videoBox->setObjectName(QStringLiteral("configfilevideoBox"));
    m_pictureBox->setObjectName(QStringLiteral("configfilepictureBox"));
    m_reportBox->setObjectName(QStringLiteral("reportFilebox"));
    m_recordTypeBox->setObjectName(QStringLiteral("RecordTypeCombox"));
    m_recordTypeBox->setFixedSize(251, 25);
    m_diskFreeBox->setObjectName(QStringLiteral("m_DiskFreecheckBox"));
    m_diskFreeBox->setMinimumSize(230, 25);
    m_threshold->setObjectName(QStringLiteral("lineEdit"));
    m_threshold->setFixedSize(40, 25);

    QLabel *videoLabel = rowLabel("videolabel", this);
    QLabel *pictureLabel = rowLabel("picturelabel", this);
    QLabel *reportLabel = rowLabel("m_labReportFile", m_reportRow);
    QLabel *recordTypeLabel = rowLabel("RecordType", m_recordTypeRow);
    auto *unitLabel = new QLabel(this);
    unitLabel->setObjectName(QStringLiteral("label"));

    auto *column = new QVBoxLayout(this);
    // The labels' fixed width and the boxes' take nearly all of the page's 600 pixels.
    column->setContentsMargins(12, 16, 8, 0);
    column->setSpacing(10);
    const auto row = [column](QWidget *label, QWidget *field) {
        auto *line = new QHBoxLayout;
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(4);
        line->addWidget(label);
        line->addWidget(field);
        line->addStretch(1);
        column->addLayout(line);
    };
    row(videoLabel, m_videoBox);
    row(pictureLabel, m_pictureBox);
    // These two rows sit in widgets of their own, not in bare layouts, so that one setVisible()
    // call hides label and field together.
    for (auto [container, label, field] : {std::tuple{m_reportRow, reportLabel, static_cast<QWidget *>(m_reportBox)},
                                           std::tuple{m_recordTypeRow, recordTypeLabel, static_cast<QWidget *>(m_recordTypeBox)}}) {
        auto *line = new QHBoxLayout(container);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(4);
        field->setParent(container);
        line->addWidget(label);
        line->addWidget(field);
        line->addStretch(1);
        column->addWidget(container);
    }
    auto *warning = new QHBoxLayout;
    warning->addWidget(m_diskFreeBox);
    warning->addWidget(m_threshold);
    warning->addWidget(unitLabel);
    warning->addStretch(1);
    column->addLayout(warning);
    column->addStretch(1);

    const AppConfig *config = AppConfig::instance();
    setOnlyEntry(m_videoBox, config ? config->videoPath.value() : QString());
    setOnlyEntry(m_pictureBox, config ? config->picturePath.value() : QString());
    setOnlyEntry(m_reportBox, config ? config->reportPath.value() : QString());

    // Called directly there is no sender, so no folder is tested: the call sets the tool tips and
    // ticks the warning box, whose stored state follows below.
    doComboBoxTextChanged();
    const std::pair<ZkFileComboBox *, int> pickers[] = {
        {m_videoBox, kVideoPickerTitle}, {m_pictureBox, kPicturePickerTitle}, {m_reportBox, kReportPickerTitle}};
    for (const auto &[box, title] : pickers) {
        box->setFixedWidth(kFolderBoxWidth);
        box->setFileMode(QFileDialog::Directory);
        box->setOption(QFileDialog::ShowDirsOnly);
        box->setDialogTitle(uiText(title));
        box->setDefaultDirectory(box->currentText());
    }

    const bool warn = config ? config->isSetDiskFree.value() : true;
    m_diskFreeBox->setChecked(warn);
    m_threshold->setText(QString::number(config ? config->diskFree.value() : 600));
    // StateChangeRes is not connected yet, so the field's enabled state has to be set here to
    // match the box.
    m_threshold->setEnabled(warn);

    for (ZkFileComboBox *box : {m_videoBox, m_pictureBox, m_reportBox})
        connect(box, &ZkFileComboBox::currentTextChanged, this, &Widget_Config_File::doComboBoxTextChanged);
    // textEdited reports typing but not setText(), so resets of the field by code show no tip and
    // hide none.
    connect(m_threshold, &QLineEdit::textEdited, this, &Widget_Config_File::dotextEditedResponse);
    connect(m_diskFreeBox, &QCheckBox::stateChanged, this, &Widget_Config_File::StateChangeRes);

    videoLabel->setText(uiText(kVideoLabelText));
    pictureLabel->setText(uiText(kPictureLabelText));
    reportLabel->setText(uiText(kReportLabelText));
    recordTypeLabel->setText(uiText(kRecordTypeText));
    m_diskFreeBox->setText(uiText(kWarningText));
    unitLabel->setText(uiText(kUnitText));
    // The position in this list is the value recordTypeIndex() returns and the setting holds, so a
    // new type belongs at the end.
    m_recordTypeBox->addItems({QStringLiteral("rf"), QStringLiteral("AVI"), QStringLiteral("mp4")});
    // A stored type the box does not offer (a hand-edited setting) shows, and saves, as the
    // first type rather than as no type at all (-1).
    const int stored = config ? config->recordType.value() : 0;
    m_recordTypeBox->setCurrentIndex(stored >= 0 && stored < m_recordTypeBox->count() ? stored : 0);
    // A hidden row keeps its value, and its getter still returns it.
    m_recordTypeRow->setVisible(AppConfig::editionFlag(kRecordTypeFlag));
    m_reportRow->setVisible(AppConfig::editionFlag(kReportFolderFlag));
}

void Widget_Config_File::setOnlyEntry(ZkFileComboBox *box, const QString &path)
{
    box->clear();
    box->addItem(path);
    box->setCurrentIndex(0);
}

QString Widget_Config_File::videoFolder() const { return m_videoBox->currentText(); }
QString Widget_Config_File::pictureFolder() const { return m_pictureBox->currentText(); }
QString Widget_Config_File::reportFolder() const { return m_reportBox->currentText(); }
int Widget_Config_File::recordTypeIndex() const { return std::max(0, m_recordTypeBox->currentIndex()); }
bool Widget_Config_File::diskFreeWarning() const { return m_diskFreeBox->isChecked(); }

int Widget_Config_File::diskFreeThreshold() const
{
    // A text such as 6x or a number too big for an int counts as 0, which is below the minimum, so
    // a caller that compares with kMinDiskFreeMB catches it too.
    bool ok = false;
    const int value = m_threshold->text().toInt(&ok, 10);
    return ok ? value : 0;
}

void Widget_Config_File::showThresholdTip(int textId)
{
    m_thresholdTip = textId;
    if (textId == 0) {
        QToolTip::hideText();
        return;
    }
    AccountCommon::refuse(m_threshold, textId);
}

void Widget_Config_File::refuseThreshold()
{
    showThresholdTip(kThresholdTooLowText);
    // setText() does not emit textEdited, so dotextEditedResponse does not run for the new 500 and
    // hide the tip just shown.
    m_threshold->clear();
    m_threshold->setText(QString::number(kMinDiskFreeMB));
}

void Widget_Config_File::setDefaults()
{
    const AppConfig *config = AppConfig::instance();
    if (!config)
        return;
    const std::pair<ZkFileComboBox *, QString> folders[] = {{m_videoBox, config->videoPath.defaultValue},
                                                             {m_pictureBox, config->picturePath.defaultValue},
                                                             {m_reportBox, config->reportPath.defaultValue}};
    for (const auto &[box, path] : folders) {
        setOnlyEntry(box, path);
        box->setToolTip(path);
    }
    m_threshold->setText(QString::number(config->diskFree.defaultValue));
    // The warning comes after the folders: changing a folder box runs doComboBoxTextChanged, which
    // can tick this box and would override the default.
    m_diskFreeBox->setChecked(config->isSetDiskFree.defaultValue);
}

bool Widget_Config_File::acceptFolder(ZkFileComboBox *box, const QString &fallback)
{
    const QString picked = box->currentText();
    if (folderIsWritable(picked))
        return true;
    toast(uiText(kFolderRefusedText));
    takeBack(box, fallback);
    return false;
}

void Widget_Config_File::doComboBoxTextChanged()
{
    // sender() is the box whose signal runs this slot, and null when the constructor calls it,
    // which skips the folder test.
    auto *changed = qobject_cast<ZkFileComboBox *>(sender());
    const AppConfig *config = AppConfig::instance();
    if (changed) {
        // What the box showed before the pick: the next entry of its list.
        const QString previous = changed->count() > 1 ? changed->itemText(1) : QString();
        if (!acceptFolder(changed, previous))
            return;
    }
    for (ZkFileComboBox *box : {m_videoBox, m_pictureBox, m_reportBox})
        box->setToolTip(box->currentText());
    // An accepted folder turns the warning on even if the operator had switched it off, and
    // StateChangeRes then enables the threshold field.
    m_diskFreeBox->setChecked(true);
    // Picture and report folders are done here; playback and disk space concern the video folder
    // alone. The constructor's call, with a null sender, leaves here too.
    if (changed != m_videoBox)
        return;
    const ZKTreeModel *tree = ZKTreeModel::instance();
    if (tree && tree->localPlaybackOpen()) {
        // Local playback lists the files of the stored folder: the change is taken back.
        toast(uiText(kLocalPlaybackOpenText));
        takeBack(m_videoBox, config ? config->videoPath.value() : QString());
        return;
    }
    // Low space brings a message but does not undo the pick.
    ZKLocalDiskInfo checker;
    if (checker.checkDiskSpace(m_videoBox->currentText()))
        toast(uiText(kLowSpaceText));
}

void Widget_Config_File::dotextEditedResponse(const QString &text)
{
    m_threshold->setFocus();
    bool ok = false;
    // Typing 600 digit by digit shows the too-low tip at 6 and 60 and hides it at 600; an emptied
    // field gives the not-a-number tip. The text itself is not touched, since correcting it here
    // would get in the way of typing on.
    const int value = text.toInt(&ok, 10);
    if (!ok)
        showThresholdTip(kNotANumberText);
    else if (value < kMinDiskFreeMB)
        showThresholdTip(kThresholdTooLowText);
    else
        showThresholdTip(0);
}

void Widget_Config_File::StateChangeRes(int state)
{
    if (state == Qt::Unchecked) {
        m_threshold->setEnabled(false);
        // The disabled field can no longer be corrected by hand, so a bad value is replaced now:
        // 120 becomes 500, and so does an empty field, which reads as 0.
        if (diskFreeThreshold() < kMinDiskFreeMB)
            m_threshold->setText(QString::number(kMinDiskFreeMB));
    } else if (state == Qt::Checked) {
        m_threshold->setEnabled(true);
    }
}

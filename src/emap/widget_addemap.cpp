/*
 * Implements one form used both to add maps and to change an existing one; the constructor chosen
 * decides which slot the confirm button runs. Both slots check the name and the picture, copy the
 * picture into the image folder and finish by emitting doneRequest with a new ZKEmap record. The
 * registry and the map being changed are only read here. A refused entry leaves the form open,
 * with the reason shown and kept in m_lastRefusal.
 */
#include "widget_addemap.h"

#include "zkemap.h"
#include "zkemapimagefiles.h"
#include "zkemapsmodel.h"
#include "zkpiclable.h"

#include "common/model_servicelocator.h"
#include "common/uitexttable.h"
#include "device/session/zksubsystemhooks.h"
#include "widgets/dialog_base.h"
#include "widgets/zkitemdelegate.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

namespace {
constexpr int kEmptyPathModifyText = 827;
constexpr int kFileDialogTitle = 828;
constexpr int kPathLabelText = 829;
constexpr int kNameLabelText = 830;
constexpr int kNameUsedText = 831;
constexpr int kEmptyNameText = 832;
constexpr int kEmptyPathText = 833;
constexpr int kFolderFailedText = 834;
constexpr int kCopyFailedText = 835;
constexpr int kBrowseText = 836;
constexpr int kYesText = 1498;
constexpr int kCancelText = 1496;
// Refusals of this console: a name that cannot be a file name, a file that is no picture.
constexpr int kUnsafeNameText = 3760;
constexpr int kNotAPictureText = 3761;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;
} // namespace

Widget_AddEmap::Widget_AddEmap(QWidget *parent)
    : Widget_DialogBase(parent)
{
    buildForm();
    connect(m_confirm, &QPushButton::clicked, this, &Widget_AddEmap::addEmap);
}

// Fills the fields from the current map. The path shown here matters later: modifyEmap treats an
// unchanged path as keeping the image.
Widget_AddEmap::Widget_AddEmap(ZKPicLable *picLable, QWidget *parent)
    : Widget_DialogBase(parent), m_modified(picLable)
{
    buildForm();
    if (m_modified && m_modified->emap()) {
        m_nameEdit->setText(m_modified->emap()->Name);
        m_pathEdit->setText(m_modified->emap()->Path);
    }
    connect(m_confirm, &QPushButton::clicked, this, &Widget_AddEmap::modifyEmap);
}

Widget_AddEmap::~Widget_AddEmap() = default;

// Shared by both constructors and run first, since they use the fields and buttons it creates. The
// confirm button is left unconnected here because each constructor attaches its own slot.
void Widget_AddEmap::buildForm()
{
    setObjectName(QStringLiteral("Widget_AddEmap"));
    setFixedSize(kWidth, kHeight);
    auto *vertical = new QVBoxLayout(this);
    vertical->setObjectName(QStringLiteral("verticalLayout"));
    vertical->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));

    auto *row = new QHBoxLayout;
    row->setObjectName(QStringLiteral("horizontalLayout_2"));
    row->addItem(new QSpacerItem(40, 20, QSizePolicy::Preferred, QSizePolicy::Minimum));
    auto *form = new QFormLayout;
    form->setObjectName(QStringLiteral("formLayout"));
    m_nameLabel = new QLabel(uiText(kNameLabelText), this);
    m_nameLabel->setObjectName(QStringLiteral("label"));
    m_nameEdit = new QLineEdit(this);
    m_nameEdit->setObjectName(QStringLiteral("lineEdit"));
    form->addRow(m_nameLabel, m_nameEdit);
    m_pathLabel = new QLabel(uiText(kPathLabelText), this);
    m_pathLabel->setObjectName(QStringLiteral("label_2"));
    auto *pathRow = new QHBoxLayout;
    pathRow->setObjectName(QStringLiteral("horizontalLayout"));
    m_pathEdit = new QLineEdit(this);
    m_pathEdit->setObjectName(QStringLiteral("m_pEmapPath"));
    m_browse = new QToolButton(this);
    m_browse->setObjectName(QStringLiteral("toolButton"));
    m_browse->setText(uiText(kBrowseText));
    pathRow->addWidget(m_pathEdit);
    pathRow->addWidget(m_browse);
    form->addRow(m_pathLabel, pathRow);
    row->addLayout(form);
    row->addItem(new QSpacerItem(40, 20, QSizePolicy::Preferred, QSizePolicy::Minimum));
    vertical->addLayout(row);
    vertical->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));

    auto *buttons = new QHBoxLayout;
    buttons->setObjectName(QStringLiteral("horizontalLayout_3"));
    buttons->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_confirm = new QPushButton(uiText(kYesText), this);
    m_confirm->setObjectName(QStringLiteral("m_pAddEmap"));
    m_confirm->setFixedSize(kButtonWidth, kButtonHeight);
    m_cancel = new QPushButton(uiText(kCancelText), this);
    m_cancel->setObjectName(QStringLiteral("m_pCancel"));
    m_cancel->setFixedSize(kButtonWidth, kButtonHeight);
    buttons->addWidget(m_confirm);
    buttons->addWidget(m_cancel);
    vertical->addLayout(buttons);

    connect(m_browse, &QToolButton::clicked, this, &Widget_AddEmap::showFileDialog);
    connect(m_cancel, &QPushButton::clicked, this, &Widget_AddEmap::cancelAddEmap);
}

// The field can show only the first file, while the full list stays in m_chosenFiles. filesToAdd
// compares the two to see whether the choice still holds.
void Widget_AddEmap::setChosenFiles(const QStringList &files)
{
    m_chosenFiles = files;
    if (!files.isEmpty())
        m_pathEdit->setText(files.first());
}

// Points at the field to correct: it gets the focus and a tooltip at its top left corner. notify
// is the counterpart for problems reported as a toast.
void Widget_AddEmap::refuseAt(QWidget *field, const QString &text)
{
    m_lastRefusal = text;
    field->setFocus(Qt::OtherFocusReason);
    QToolTip::showText(field->mapToGlobal(QPoint(0, 0)), text, field);
}

void Widget_AddEmap::notify(const QString &text)
{
    m_lastRefusal = text;
    subsystemHooks()->toast(text);
}

// self is the map being changed, passed to the registry check so that its own name can be left
// out; it is null when adding. Emptiness is tested first, so each refusal shows the most fitting
// text.
bool Widget_AddEmap::nameAccepted(const ZKEmap *self)
{
    const QString name = m_nameEdit->text();
    if (name.isEmpty()) {
        refuseAt(m_nameEdit, uiText(kEmptyNameText));
        return false;
    }
    // The name becomes the image's file name inside the map folder.
    if (!ZKEmapImageFiles::isSafeMapName(name)) {
        refuseAt(m_nameEdit, uiText(kUnsafeNameText));
        return false;
    }
    ZKEMapsModel *registry = Model_ServiceLocator::emapsModel();
    // Without a registry there is nothing to compare with, and the name passes.
    if (registry && registry->isMapNameUsed(name, self)) {
        refuseAt(m_nameEdit, uiText(kNameUsedText));
        return false;
    }
    return true;
}

QStringList Widget_AddEmap::filesToAdd() const
{
    const QString typed = m_pathEdit->text();
    // What the field says wins over an earlier choice. After choosing a.png and b.png the field
    // shows a.png and both are returned; typing c.png over it returns only c.png.
    if (!m_chosenFiles.isEmpty() && m_chosenFiles.first() == typed)
        return m_chosenFiles;
    return {typed};
}

void Widget_AddEmap::addEmap()
{
    if (!nameAccepted(nullptr))
        return;
    if (m_pathEdit->text().isEmpty()) {
        refuseAt(m_pathEdit, uiText(kEmptyPathText));
        return;
    }
    const QString name = m_nameEdit->text();
    const QStringList files = filesToAdd();
    const QString folder = ZKEmapImageFiles::imageFolder();
    // Files are handled in order and the first failure ends the loop. Maps made before it are
    // kept, so a bad third file still leaves the first two.
    for (int i = 0; i < files.size(); ++i) {
        const QString &file = files.at(i);
        if (!ZKEmapImageFiles::isReadableImage(file)) {
            notify(uiText(kNotAPictureText) + QStringLiteral(" ") + QDir::toNativeSeparators(file));
            break;
        }
        if (!QDir().mkpath(folder)) {
            notify(uiText(kFolderFailedText));
            break;
        }
        // Several files share the typed name with a zero-based suffix: "Floor" with three files
        // becomes "Floor(0)", "Floor(1)" and "Floor(2)". A single file keeps the plain name.
        const QString mapName = files.size() == 1 ? name : name + QStringLiteral("(%1)").arg(i);
        // An empty result means the copy failed. The record is created only after a successful
        // copy, so it refers to the copied file and not to the operator's original.
        const QString target = ZKEmapImageFiles::copyImage(file, folder, mapName);
        if (target.isEmpty()) {
            notify(uiText(kCopyFailedText));
            break;
        }
        m_newMaps.append(new ZKEmap(mapName, target));
    }
    // The signal carries just the first map; the others are found in m_newMaps. If no map was
    // made, nothing is emitted and the form stays open for another try.
    if (!m_newMaps.isEmpty())
        emit doneRequest(ResultAccept, m_newMaps.first());
}

void Widget_AddEmap::modifyEmap()
{
    // The map is looked up at the moment of confirming, and without one the click has no effect.
    ZKEmap *held = m_modified ? m_modified->emap() : nullptr;
    if (!held)
        return;
    const QString path = m_pathEdit->text();
    if (path.isEmpty()) {
        notify(uiText(kEmptyPathModifyText));
        return;
    }
    // The held map is passed along so that a change of picture alone can keep the name.
    if (!nameAccepted(held))
        return;
    // The paths are compared as plain text. The same file written in another way counts as a new
    // image and is copied again.
    if (path == held->Path) {
        // The image stays; its file keeps its name.
        auto *record = new ZKEmap(*held);
        record->Name = m_nameEdit->text();
        // The change travels in a new record and the held map stays unmodified, so whoever
        // receives the signal can still compare the two or drop the change.
        emit doneRequest(ResultAccept, record);
        return;
    }
    // A new image: copied first under a free name; the old file goes only once the change is
    // stored (ZKEmapPreview::updateThumbnail), so a failure here keeps the map's image.
    if (!ZKEmapImageFiles::isReadableImage(path)) {
        notify(uiText(kNotAPictureText) + QStringLiteral(" ") + QDir::toNativeSeparators(path));
        return;
    }
    const QString folder = ZKEmapImageFiles::imageFolder();
    if (!QDir().mkpath(folder)) {
        notify(uiText(kFolderFailedText));
        return;
    }
    const QString target = ZKEmapImageFiles::copyImage(path, folder, m_nameEdit->text());
    if (target.isEmpty()) {
        notify(uiText(kCopyFailedText));
        return;
    }
    // Starting from a copy of the held map carries its other data over; only the name and the path
    // are replaced.
    auto *record = new ZKEmap(*held);
    record->Name = m_nameEdit->text();
    record->Path = target;
    emit doneRequest(ResultAccept, record);
}

void Widget_AddEmap::showFileDialog()
{
    auto *files = new QFileDialog(nullptr, QString(), QString(), QString());
    // Qt's own dialog is needed because it is placed as a widget inside the Dialog_Base frame and
    // uses a custom item delegate; a native system dialog supports neither.
    files->setOption(QFileDialog::DontUseNativeDialog);
    // Several files may be picked in either mode, but modifyEmap reads just the path field and so
    // uses the first.
    files->setFileMode(QFileDialog::ExistingFiles);
    files->setAcceptMode(QFileDialog::AcceptOpen);
    files->setNameFilter(QStringLiteral("*.jpg *.jpeg *.png"));
    files->setItemDelegate(new ZkItemDelegate(files));
    {
        Dialog_Base frame(files, uiText(kFileDialogTitle), nullptr, true);
        if (frame.exec() == ResultAccept) {
            // The selection is read while the frame is still alive. Cancelling, or accepting with
            // nothing selected, leaves the earlier path and choice in place.
            const QStringList chosen = files->selectedFiles();
            if (!chosen.isEmpty())
                setChosenFiles(chosen);
        }
    }
}

// Reports the cancel with a null result, so the receiver has no record to take over.
void Widget_AddEmap::cancelAddEmap()
{
    emit doneRequest(ResultCancel, nullptr);
}

/*
 * Provides a combo box with its own list popup, and another whose left click opens a file picker.
 * The latter's setters only store options; pickPath builds a new dialog from them each time, runs
 * it modally and puts an accepted path first in the list.
 */
#include "zkcombobox.h"

#include "dialog_base.h"
#include "zkitemdelegate.h"

#include <QFileInfo>
#include <QListView>
#include <QMouseEvent>

ZkComboBox::ZkComboBox(QWidget *parent)
    : QComboBox(parent)
{
    setView(new QListView(this));
    setItemDelegate(new ZkItemDelegate(this));
    setMaxVisibleItems(kMaxVisibleItems);
}

ZkFileComboBox::ZkFileComboBox(QWidget *parent)
    : QComboBox(parent)
{
}

void ZkFileComboBox::setFileMode(QFileDialog::FileMode mode)
{
    m_fileMode = mode;
}

void ZkFileComboBox::setDialogTitle(const QString &title)
{
    m_dialogTitle = title;
}

void ZkFileComboBox::setNameFilter(const QString &filter)
{
    m_nameFilter = filter;
}

void ZkFileComboBox::setOption(QFileDialog::Option option)
{
    m_option = option;
    m_optionSet = true;
}

void ZkFileComboBox::setDefaultDirectory(const QString &dir)
{
    if (m_directory == QLatin1String("."))
        m_directory = dir;
}

// The base class is not called, so the ordinary list never drops down.
void ZkFileComboBox::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        pickPath();
}

void ZkFileComboBox::pickPath()
{
    auto *files = new QFileDialog;
    // The picker lives inside the frame as a plain widget, so it cannot be the desktop's own.
    files->setOption(QFileDialog::DontUseNativeDialog, true);
    files->setFileMode(m_fileMode);
    if (m_optionSet)
        files->setOption(m_option, true);
    if (!m_nameFilter.isEmpty())
        files->setNameFilter(m_nameFilter);
    files->setDirectory(m_directory);
    files->setItemDelegate(new ZkItemDelegate(files));

    auto *frame = new Dialog_Base(files, m_dialogTitle, nullptr, true);
    const int result = frame->exec();
    // Read before the frame is deleted, because the picker goes with it.
    const QStringList selected = files->selectedFiles();
    delete frame; // deletes the picker with it

    if (result != QDialog::Accepted || selected.isEmpty())
        return;
    const QString path = selected.first();
    // Paths are not compared, so picking one twice lists it twice.
    insertItem(0, path);
    setCurrentIndex(0);
    const QFileInfo info(path);
    // The next pick starts in a chosen folder itself, or in the folder holding a chosen file.
    m_directory = info.isDir() ? path : info.absolutePath();
    emit currentTextChanged();
}

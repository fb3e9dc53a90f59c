/*
 * Shows one picture at a time, chosen in a combo box or handed in through setPicturePath. Both
 * ways end in OpenFile, which checks the suffix, then the user's rights, and only then loads the
 * file and puts a scaled copy on the label. An entry that fails either check is taken off the list
 * by dropCurrentEntry, which also empties the label. A change of user repeats the rights check for
 * the entry on show.
 */
#include "widget_menu_openpicture.h"

#include "common/appconfig.h"
#include "common/model_servicelocator.h"
#include "common/uitexttable.h"
#include "db/zkusersmodel.h"
#include "device/session/zksubsystemhooks.h"
#include "localrecord/filesearch.h"
#include "localrecord/mediafilerights.h"
#include "widgets/zkcombobox.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {
constexpr int kTextOpenPicture = 1066;
constexpr int kTextPictureNotAllowed = 2973; // a console picture of a channel he may not see
}

Widget_Menu_OpenPicture::Widget_Menu_OpenPicture(void *userData, QWidget *parent)
    : Widget_DialogBase(userData, parent)
{
    setObjectName(QStringLiteral("Widget_Menu_OpenPicture"));
    resize(630, 570);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setMinimumSize(630, 570);
    auto *layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    auto *row = new QHBoxLayout;
    row->setObjectName(QStringLiteral("horizontalLayout"));
    row->setContentsMargins(0, 0, 0, 10);
    m_pSelectPicture = new ZkFileComboBox(this);
    m_pSelectPicture->setObjectName(QStringLiteral("m_pSelectPicture"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setVerticalStretch(1);
    m_pSelectPicture->setSizePolicy(policy);
    m_pSelectPicture->setFixedSize(550, 25);
    row->addWidget(m_pSelectPicture);
    row->addSpacerItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_showPictureLabel = new QLabel(this);
    m_showPictureLabel->setObjectName(QStringLiteral("showPictureLabel"));
    QSizePolicy labelPolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    labelPolicy.setHorizontalStretch(1);
    m_showPictureLabel->setSizePolicy(labelPolicy);
    layout->addLayout(row);
    layout->addWidget(m_showPictureLabel);

    m_pSelectPicture->setFileMode(QFileDialog::ExistingFile);
    m_pSelectPicture->setDialogTitle(uiText(kTextOpenPicture));
    if (const AppConfig *config = AppConfig::instance())
        m_pSelectPicture->setDefaultDirectory(config->picturePath.value());
    QString filter;
    // Joins the suffixes into one space-separated pattern list: jpg and png would give "*.jpg
    // *.png ".
    for (const QString &suffix : FileSearch::pictureSuffixes())
        filter += QStringLiteral("*.") + suffix + QLatin1Char(' ');
    m_pSelectPicture->setNameFilter(filter);
    connect(m_pSelectPicture, &QComboBox::currentIndexChanged, this, &Widget_Menu_OpenPicture::OpenFile);
    if (ZKUsersModel *users = Model_ServiceLocator::usersModel())
        connect(users, &ZKUsersModel::curUserChangeSingal, this, &Widget_Menu_OpenPicture::applyUserRights);
}

void Widget_Menu_OpenPicture::dropCurrentEntry()
{
    {
        // Dropping the entry must not show the next one in its place.
        const QSignalBlocker blocker(m_pSelectPicture);
        m_pSelectPicture->removeItem(m_pSelectPicture->currentIndex());
    }
    m_picture = QPixmap();
    m_showPictureLabel->clear();
}

void Widget_Menu_OpenPicture::applyUserRights()
{
    // A picture the previous user had on show leaves with him when this one may not see it.
    const QString path = m_pSelectPicture->currentText();
    // Only the current entry is looked at here; the others meet the same check in OpenFile once
    // they are selected.
    if (!path.isEmpty() && !MediaFileRights::allowsPlaying(path))
        dropCurrentEntry();
}

QPixmap Widget_Menu_OpenPicture::fitted(const QPixmap &picture)
{
    if (picture.isNull())
        return {};
    // Width first, then height if the result is too tall: 1600 x 1200 becomes 800 x 600, over 550,
    // so the original is scaled again to 733 x 550. Starting from the original avoids scaling
    // twice. Smaller pictures are enlarged: 400 x 200 becomes 800 x 400.
    const QPixmap wide = picture.scaledToWidth(kMaxWidth, Qt::FastTransformation);
    if (wide.height() > kMaxHeight)
        return picture.scaledToHeight(kMaxHeight, Qt::FastTransformation);
    return wide;
}

void Widget_Menu_OpenPicture::OpenFile()
{
    const QString path = m_pSelectPicture->currentText();
    if (path.isEmpty())
        return;
    // The suffix of the file's own name: dots in folder names do not count.
    const QString name = QFileInfo(path).fileName();
    // "cam.1.JPG" gives "jpg". A name without a dot is compared whole.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString suffix = (dot < 0 ? name : name.mid(dot + 1)).toLower();
    if (!FileSearch::pictureSuffixes().contains(suffix)) {
        dropCurrentEntry();
        return;
    }
    if (!MediaFileRights::allowsPlaying(path)) {
        dropCurrentEntry();
        subsystemHooks()->toast(uiText(kTextPictureNotAllowed));
        return;
    }
    // A failed load leaves m_picture null, fitted() passes that on, and the label is cleared
    // instead of keeping the previous picture.
    m_picture.load(path);
    const QPixmap shown = fitted(m_picture);
    if (shown.isNull())
        m_showPictureLabel->clear();
    else
        m_showPictureLabel->setPixmap(shown);
}

void Widget_Menu_OpenPicture::setPicturePath(const QString &path)
{
    // The last entry makes room for the new one, so the list keeps its length unless it was empty.
    // With a, b, c and b current, the list becomes path, a, b with b at index 2, and
    // setCurrentIndex(0) reaches OpenFile through the signal. When index 0 is already current that
    // call would emit nothing, hence the direct one.
    m_pSelectPicture->insertItem(0, path);
    if (m_pSelectPicture->count() > 1)
        m_pSelectPicture->removeItem(m_pSelectPicture->count() - 1);
    // The callers expect the given picture on screen, however many entries the list holds.
    if (m_pSelectPicture->currentIndex() != 0)
        m_pSelectPicture->setCurrentIndex(0);
    else
        OpenFile();
}

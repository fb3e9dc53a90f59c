/*
 * Builds the two about boxes, each a fixed-size dialog whose labels are filled once, in the
 * constructor. The static helpers of About turn the program's file path and the configuration into
 * the name line, the version line and the icon folder; About_VORNIK calls the same helpers for its
 * two lines, so a change to them shows in both boxes. Edition flags alter only About: its caption,
 * its icon file and whether the contact line shows.
 */
#include "about.h"
#include "shelleditions.h"

#include "common/appconfig.h"
#include "common/appidentity.h"
#include "common/model_servicelocator.h"
#include "common/uitexttable.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {
const QString kDefaultVersion = QStringLiteral("1.0.0");
// Stands in for the fixed product caption of the edition that names its own product.
const QString kEditionJCaption = QStringLiteral("Video Management Console");
} // namespace

QString About::programName(const QString &filePath)
{
    return programDisplayName(filePath);
}

QString About::programFolder(const QString &filePath)
{
    // Keeps the slash, so a file name can be appended directly: "/opt/app/console" has its last
    // slash at index 8, and left(9) gives "/opt/app/". Without a slash lastIndexOf is -1 and
    // left(0) gives an empty string, which makes the icon path relative to the working directory.
    return filePath.left(filePath.lastIndexOf(QLatin1Char('/')) + 1);
}

QString About::nameLine(const QString &filePath)
{
    return uiText(0) + QStringLiteral(" : ") + programName(filePath);
}

QString About::versionLine()
{
    const AppConfig *config = Model_ServiceLocator::config();
    // The default covers both a null configuration and an empty version; the null test must stay
    // first, as the second test dereferences the pointer.
    const QString version = config && !config->version.isEmpty() ? config->version : kDefaultVersion;
    return uiText(1) + version;
}

About::About(QWidget *parent)
    : Widget_DialogBase(parent)
{
    setObjectName(QStringLiteral("AboutInfo"));
    resize(477, 144);
    auto *row = new QHBoxLayout(this);
    row->setObjectName(QStringLiteral("horizontalLayout"));
    row->setSpacing(20);
    row->setContentsMargins(60, 10, 20, 10);
    auto *iconColumn = new QVBoxLayout;
    iconColumn->setObjectName(QStringLiteral("verticalLayout_2"));
    m_pIcon = new QLabel(this);
    m_pIcon->setObjectName(QStringLiteral("A_ICON"));
    m_pIcon->setBaseSize(32, 32);
    m_pIcon->setAlignment(Qt::AlignCenter);
    m_pIcon->setMargin(1);
    iconColumn->addWidget(m_pIcon);
    auto *textColumn = new QVBoxLayout;
    textColumn->setObjectName(QStringLiteral("verticalLayout"));
    textColumn->setContentsMargins(0, 30, 0, 30);
    m_pCompany = new QLabel(this);
    m_pCompany->setObjectName(QStringLiteral("A_campany"));
    m_pVersion = new QLabel(this);
    m_pVersion->setObjectName(QStringLiteral("A_version"));
    m_pEmail = new QLabel(this);
    m_pEmail->setObjectName(QStringLiteral("A_Email"));
    textColumn->addWidget(m_pCompany);
    textColumn->addWidget(m_pVersion);
    textColumn->addWidget(m_pEmail);
    row->addLayout(iconColumn);
    row->addLayout(textColumn);

    const QString filePath = QCoreApplication::applicationFilePath();
    // The edition's caption replaces the whole line, the UI text 0 prefix included.
    m_pCompany->setText(ShellEdition::isSet(ShellEdition::partnerEditionJ) ? kEditionJCaption
                                                                           : nameLine(filePath));
    m_pVersion->setText(versionLine());
    const QString iconFile = programFolder(filePath)
        + (ShellEdition::isSet(ShellEdition::partnerEditionH) ? QStringLiteral("1.png")
                                                              : QStringLiteral("window.png"));
    // With scaled contents a picture of another size is stretched to the 48 by 48 label, without
    // keeping its proportions.
    m_pIcon->setFixedSize(kIconSize, kIconSize);
    m_pIcon->setScaledContents(true);
    // The picture is read from disk beside the program; if it cannot be loaded, the label stays
    // empty but keeps its space.
    const QPixmap icon(iconFile);
    if (!icon.isNull())
        m_pIcon->setPixmap(icon);
    if (ShellEdition::isSet(ShellEdition::partnerEditionI)) {
        m_pEmail->setText(uiText(1755));
        m_pEmail->show();
    } else {
        // A hidden label takes no room in the column, so the other two lines share the height.
        m_pEmail->hide();
    }
    setFixedSize(kFixedSize);
}

About_VORNIK::About_VORNIK(QWidget *parent)
    : Widget_DialogBase(parent)
{
    setObjectName(QStringLiteral("AboutInfo"));
    resize(600, 500);
    auto *outer = new QVBoxLayout(this);
    outer->setObjectName(QStringLiteral("verticalLayout_2"));
    auto *column = new QVBoxLayout;
    column->setObjectName(QStringLiteral("verticalLayout"));
    // The expanding spacers come before the labels and take the spare height, which pushes both
    // lines to the bottom.
    column->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    column->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    m_pCompany = new QLabel(this);
    m_pCompany->setObjectName(QStringLiteral("A_campany"));
    m_pVersion = new QLabel(this);
    m_pVersion->setObjectName(QStringLiteral("A_vision"));
    column->addWidget(m_pCompany);
    column->addWidget(m_pVersion);
    outer->addLayout(column);

    m_pCompany->setText(About::nameLine(QCoreApplication::applicationFilePath()));
    m_pVersion->setText(About::versionLine());
    setFixedSize(kFixedSize);
    m_pCompany->setStyleSheet(QStringLiteral("color:white"));
    m_pVersion->setStyleSheet(QStringLiteral("color:white"));
}

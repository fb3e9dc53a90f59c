/*
 * Builds the screens of a first-run wizard: a welcome page, then a two-step part made of a step
 * header, an explanation and a page stack. Control enters through showStep, which emits
 * showInfoRequest; the header and the explanation take the step index from that signal, and the
 * stack is moved afterwards. The index is zero-based throughout: 0 is the device import and 1 the
 * closing page. Texts come from the numbered text table, except where the kBrandEdition flag
 * switches to wording fixed in the code.
 */
#include "widget_wizard_pages.h"

#include "widget_wizard_importgroup.h"
#include "common/appconfig.h"
#include "common/appidentity.h"
#include "common/model_servicelocator.h"
#include "common/uitexttable.h"
#include "common/skinfont.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

constexpr int kBrandEdition = 18;
constexpr int kWelcomeText = 1197, kWelcomeNextText = 1198;
constexpr int kImportStepName = 1221, kCompletedStepName = 1222;
constexpr int kStep1Title = 1216, kStep2Title = 1217;
constexpr int kStep1Info = 1218, kStep1InfoMore = 1219, kStep2Info = 1220;
constexpr int kStepPicture = 24, kInfoPicture = 60;

// A missing configuration counts as the flag being off, so the wizard then falls back to the table
// texts. The flag is read again on each call, not cached.
bool brandEdition()
{
    const AppConfig *config = AppConfig::instance();
    return config && config->flag(kBrandEdition);
}

// The aspect ratio is ignored, so an icon that is not square is stretched to size x size. This
// gives the pictures of one row equal dimensions whatever the icon files measure.
QPixmap picture(const QString &name, int size)
{
    return QPixmap(Model_ServiceLocator::iconPath(name)).scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QString programName()
{
    return programDisplayName(QCoreApplication::applicationFilePath());
}

QString step1Title()
{
    // The table title is used in both cases; the flag adds a fixed English word after it, which
    // does not follow the table's language.
    return brandEdition() ? uiText(kStep1Title) + QStringLiteral(" Device") : uiText(kStep1Title);
}

QString step1Info()
{
    // The two table texts are joined with nothing between them, so any space or break has to be
    // part of the texts themselves.
    if (!brandEdition())
        return uiText(kStep1Info) + uiText(kStep1InfoMore);
    return QStringLiteral("<html><head><body><p>Step 1 - Select <b>Add Device</b> to add a new DVR\n</p></body></html>")
        + QStringLiteral("<html><head><body><p>Step 2 - Input Device Name, P2P ID, Media Port, User Name and Password of "
                         "your DVR</p></body></html>")
        + QStringLiteral("<html><head><body><p>&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;Note: To find above "
                         "information, login into your DVR and select Main Menu - System - Info</p></body></html>")
        + QStringLiteral("<html><head><body><p>Step 3 - Select the new device and click <b>Import All</b> then "
                         "<b>Next</b></p></body></html>");
}

} // namespace

Widget_Wizard_First::Widget_Wizard_First(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("Widget_Wizard_First"));
    QFont pageFont = font();
    pageFont.setPointSize(25);
    setFont(pageFont);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // This stretch and the equal one after the labels share the spare height, which keeps the two
    // texts vertically centred.
    layout->addStretch(1);
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("label"));
    m_label->setFont(SkinFont::font(15));
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setWordWrap(true);
    m_label2 = new QLabel(this);
    m_label2->setObjectName(QStringLiteral("label_2"));
    m_label2->setFont(SkinFont::font(15));
    m_label2->setAlignment(Qt::AlignCenter);
    m_label2->setWordWrap(true);
    layout->addWidget(m_label);
    layout->addWidget(m_label2);
    layout->addStretch(1);
    if (brandEdition()) {
        m_label->setText(QStringLiteral("<html><head><body style='font:20px;'><p>Welcome to the Orvadex video "
                                        "surveillance console.</p></body></html>"));
        m_label2->setText(QStringLiteral("<html><head><body style='font:20px;'><p>Please select <b>Next</b> to start "
                                         "the setup wizard. </p></body></html>"));
    } else {
        // Text 1197 has to contain a %1 placeholder for the program name; without one,
        // QString::arg prints a warning and the name does not appear.
        m_label->setText(QStringLiteral("<html><head/><body><p>") + uiText(kWelcomeText).arg(programName())
                         + QStringLiteral("</p></body></html>"));
        m_label2->setText(QStringLiteral("<html><head/><body><p>") + uiText(kWelcomeNextText)
                          + QStringLiteral("</p></body></html>"));
    }
}

Widget_Wizard_Step::Widget_Wizard_Step(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("Widget_Wizard_Step"));
    // The height fits the pictures exactly: 8 above, kStepPicture = 24, and 8 below make 40.
    // Change the margins, the picture size and this value together.
    setFixedHeight(40);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(20, 8, 20, 8);
    layout->setSpacing(8);
    m_pLabel2 = new QLabel(this);
    m_pLabel2->setObjectName(QStringLiteral("m_pLabel2"));
    m_pImport = new QLabel(uiText(kImportStepName), this);
    m_pImport->setObjectName(QStringLiteral("m_pImport"));
    m_pArrow2 = new QLabel(this);
    m_pArrow2->setObjectName(QStringLiteral("m_pArrow2"));
    m_pLabel4 = new QLabel(this);
    m_pLabel4->setObjectName(QStringLiteral("m_pLabel4"));
    m_pCompleted = new QLabel(uiText(kCompletedStepName), this);
    m_pCompleted->setObjectName(QStringLiteral("m_pCompleted"));
    for (QLabel *l : {m_pLabel2, m_pArrow2, m_pLabel4})
        l->setFixedSize(kStepPicture, kStepPicture);
    layout->addWidget(m_pLabel2);
    layout->addWidget(m_pImport);
    layout->addSpacing(20);
    layout->addWidget(m_pArrow2);
    layout->addSpacing(20);
    layout->addWidget(m_pLabel4);
    layout->addWidget(m_pCompleted);
    layout->addStretch(1);
    // Runs last because it paints into the three picture labels, which must exist by then. It also
    // fills m_names, so pictureNames has real names from the start.
    setCurrentIndex(0);
}

// The slot is 0 for the step 1 number, 1 for the arrow and 2 for the step 2 number. m_names is
// created with three entries, so a slot outside 0 to 2 would index past its end. The name is kept
// because a scaled pixmap no longer tells which icon it came from.
void Widget_Wizard_Step::setPicture(int slot, QLabel *label, const QString &name)
{
    m_names[slot] = name;
    label->setPixmap(picture(name, kStepPicture));
}

// Index 0 shows "1-w", "arrow-b", "2-b"; index 1 shows "1-w", "arrow-w", "2-w". There is no range
// check here: 1 and above paint step 2 as reached, anything lower as still to come.
void Widget_Wizard_Step::setCurrentIndex(int index)
{
    m_index = index;
    setNum(index);
    setArrow(index);
}

// Repaints the numbers without touching m_index, so a direct call leaves currentIndex as it was.
// Step 1 is white for any index, since it is either current or passed.
void Widget_Wizard_Step::setNum(int index)
{
    // Current and passed steps are white, coming ones black.
    setPicture(0, m_pLabel2, QStringLiteral("1-w"));
    setPicture(2, m_pLabel4, index >= 1 ? QStringLiteral("2-w") : QStringLiteral("2-b"));
}

void Widget_Wizard_Step::setArrow(int index)
{
    setPicture(1, m_pArrow2, index >= 1 ? QStringLiteral("arrow-w") : QStringLiteral("arrow-b"));
}

Widget_Wizard_Info::Widget_Wizard_Info(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("Widget_Wizard_Info"));
    setMinimumHeight(80);
    setMaximumHeight(140);
    setMinimumWidth(250);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(20, 10, 20, 10);
    m_pIcon = new QLabel(this);
    m_pIcon->setObjectName(QStringLiteral("m_pIcon"));
    m_pIcon->setMaximumHeight(80);
    m_pIcon->setFixedWidth(kInfoPicture);
    layout->addWidget(m_pIcon, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    m_pTitle = new QLabel(this);
    m_pTitle->setObjectName(QStringLiteral("m_pTitle"));
    m_pTitle->setMaximumHeight(30);
    QFont titleFont = m_pTitle->font();
    titleFont.setBold(true);
    m_pTitle->setFont(titleFont);
    m_pInfo = new QLabel(this);
    m_pInfo->setObjectName(QStringLiteral("m_pInfo"));
    m_pInfo->setWordWrap(true);
    m_pInfo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    texts->addWidget(m_pTitle);
    texts->addWidget(m_pInfo, 1);
    layout->addLayout(texts, 1);
    // Moves m_index from its initial -1 to 0 and fills the labels, which must all be created
    // before this call.
    setCurrentIndex(0);
}

void Widget_Wizard_Info::setCurrentIndex(int index)
{
    // Only two explanations exist. For any other index the picture, texts and m_index keep their
    // last valid state.
    if (index < 0 || index > 1)
        return;
    m_index = index;
    m_pIcon->setPixmap(picture(index == 0 ? QStringLiteral("importgroup") : QStringLiteral("device"), kInfoPicture));
    m_pTitle->setText(index == 0 ? step1Title() : uiText(kStep2Title));
    m_pInfo->setText(index == 0 ? step1Info() : uiText(kStep2Info));
}

Widget_Wizard_Completed::Widget_Wizard_Completed(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Widget_Wizard_Completed"));
    resize(400, 300);
}

// Assembles the parts from top to bottom, with the stack taking the spare height. The editor and
// closing pages are created as children of the stack, so they are destroyed with it.
Widget_Wizard_1234::Widget_Wizard_1234(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Widget_Wizard_1234"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_step = new Widget_Wizard_Step(this);
    m_info = new Widget_Wizard_Info(this);
    m_pages = new QStackedWidget(this);
    m_editor = new Widget_Wizard_ImportGroup(m_pages);
    m_completed = new Widget_Wizard_Completed(m_pages);
    // The order of these two calls defines the page numbers: the editor becomes 0 and the closing
    // page 1. They must match the step indexes used by the header and the explanation, because
    // showStep passes one number to all three.
    m_pages->addWidget(m_editor);
    m_pages->addWidget(m_completed);
    m_pages->setCurrentIndex(0);
    layout->addWidget(m_step);
    layout->addWidget(m_info);
    layout->addWidget(m_pages, 1);
    // Emitting showInfoRequest on its own updates the header and the explanation but leaves the
    // stack on its page; showStep is the call that moves all of them.
    connect(this, &Widget_Wizard_1234::showInfoRequest, m_step, &Widget_Wizard_Step::setCurrentIndex);
    connect(this, &Widget_Wizard_1234::showInfoRequest, m_info, &Widget_Wizard_Info::setCurrentIndex);
}

// Expects 0 or 1. The connected slots run directly during the emit, so the header and the
// explanation already show the new step when the page changes.
void Widget_Wizard_1234::showStep(int index)
{
    emit showInfoRequest(index);
    m_pages->setCurrentIndex(index);
}

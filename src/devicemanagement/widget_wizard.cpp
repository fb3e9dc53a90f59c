/*
 * Leads the operator through three steps in a window of fixed width. m_step is the single record
 * of the position: next() and previous() move it, then switch the page and call updateButtons().
 * The outer stack holds the welcome page and the steps page; the steps page switches between
 * editor and closing page itself when showStepRequest arrives. Leaving goes through cancel() at
 * every step.
 */
#include "widget_wizard.h"

#include "widget_wizard_pages.h"
#include "common/uitexttable.h"
#include "db/zkuser.h"
#include "mainwindow/mainwindow_featurepages.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

constexpr int kWindowTitle = 1193;
constexpr int kPreviousText = 1194, kNextText = 1195, kFinishText = 1196, kWizardCancelText = 1496;

} // namespace

Widget_Wizard::Widget_Wizard(QWidget *parent) : Widget_DialogBase(parent)
{
    setObjectName(QStringLiteral("Widget_Wizard"));
    setWindowTitle(uiText(kWindowTitle));
    setMinimumSize(900, 660);
    setMaximumSize(900, 860);
    resize(900, 660);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_pMainContent = new QStackedWidget(this);
    m_pMainContent->setObjectName(QStringLiteral("m_pMainContent"));
    m_pBottom = new QWidget(this);
    m_pBottom->setObjectName(QStringLiteral("m_pBottom"));
    auto *bottom = new QHBoxLayout(m_pBottom);
    bottom->addSpacerItem(new QSpacerItem(604, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_pBtnPrevious = new QPushButton(uiText(kPreviousText), m_pBottom);
    m_pBtnNext = new QPushButton(uiText(kNextText), m_pBottom);
    m_pBtnCancel = new QPushButton(uiText(kWizardCancelText), m_pBottom);
    for (QPushButton *b : {m_pBtnPrevious, m_pBtnNext, m_pBtnCancel}) {
        b->setFixedHeight(25);
        b->setMinimumWidth(80);
        bottom->addWidget(b);
    }
    layout->addWidget(m_pMainContent, 1);
    layout->addWidget(m_pBottom);

    m_first = new Widget_Wizard_First(m_pMainContent);
    m_steps = new Widget_Wizard_1234(m_pMainContent);
    m_pMainContent->addWidget(m_first);
    m_pMainContent->addWidget(m_steps);
    m_pMainContent->setCurrentIndex(0);

    // The signal's index counts the steps page's own pages from 0, one less than m_step, because
    // the welcome page is not among them.
    connect(this, &Widget_Wizard::showStepRequest, m_steps, &Widget_Wizard_1234::showStep);
    connect(m_pBtnNext, &QPushButton::clicked, this, &Widget_Wizard::next);
    connect(m_pBtnPrevious, &QPushButton::clicked, this, &Widget_Wizard::previous);
    connect(m_pBtnCancel, &QPushButton::clicked, this, &Widget_Wizard::cancel);
    updateButtons();
    // All three buttons now share one object name, so a lookup by name cannot tell them apart; the
    // accessors can.
    for (QPushButton *b : {m_pBtnPrevious, m_pBtnNext, m_pBtnCancel})
        b->setObjectName(QStringLiteral("pushbutton"));
}

// A null user gives false. LoginTimes must already include the current login, since the first one
// is recognised by the value 1.
bool Widget_Wizard::isFirstRun(const ZKUser *user)
{
    return user && user->Type == ZKUser::SuperUser && user->LoginTimes == 1;
}

void Widget_Wizard::next()
{
    if (m_step >= ClosingStep)
        return;
    ++m_step;
    // From step 0 to 1 the outer stack changes to the steps page; from 1 to 2 the stack stays and
    // the steps page is asked for index 1.
    if (m_step == EditorStep)
        m_pMainContent->setCurrentIndex(1);
    else
        emit showStepRequest(m_step - 1);
    updateButtons();
}

void Widget_Wizard::previous()
{
    // Back from the closing page to the editor page, never to the welcome page.
    if (m_step <= EditorStep)
        return;
    --m_step;
    emit showStepRequest(m_step - 1);
    updateButtons();
}

void Widget_Wizard::cancel()
{
    // The same button reads Finish on the closing page, so finishing also ends with ResultCancel
    // and no result object.
    emit doneRequest(ResultCancel, nullptr);
}

void Widget_Wizard::showEvent(QShowEvent *event)
{
    Widget_DialogBase::showEvent(event);
    // The welcome page holds nothing to type into: Enter goes on with Next.
    if (m_step == WelcomeStep)
        m_pBtnNext->setFocus(Qt::OtherFocusReason);
}

void Widget_Wizard::updateButtons()
{
    switch (m_step) {
    case WelcomeStep:
        m_pBtnPrevious->hide();
        m_pBtnCancel->setText(uiText(kWizardCancelText));
        break;
    case EditorStep:
        m_pBtnPrevious->hide();
        m_pBtnNext->show();
        m_pBtnCancel->setText(uiText(kWizardCancelText));
        break;
    // Closing step: Next has nowhere to go and is hidden, and previous() followed by the
    // EditorStep case brings it back.
    default:
        m_pBtnPrevious->show();
        m_pBtnNext->hide();
        m_pBtnCancel->setText(uiText(kFinishText));
        break;
    }
}

void registerWizardDialog()
{
    FeatureDialogs::Dialog wizard;
    wizard.create = []() -> Widget_DialogBase * { return new Widget_Wizard(nullptr); };
    FeatureDialogs::registerDialog(FeatureDialogs::Wizard, wizard);
}

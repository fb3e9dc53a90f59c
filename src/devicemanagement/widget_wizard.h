#pragma once

#include "widgets/widget_dialogbase.h"

class QPushButton;
class QStackedWidget;
class Widget_Wizard_1234;
class Widget_Wizard_First;
class ZKUser;

// The first-run wizard: a welcome page, then the device and group editor page and a closing
// page under a step header. It keeps no data of its own: whatever the operator adds on the
// editor page is stored by the shared models at once, so leaving the wizard at any point
// stores and undoes nothing.
class Widget_Wizard : public Widget_DialogBase
{
    Q_OBJECT
public:
    enum Step { WelcomeStep = 0, EditorStep = 1, ClosingStep = 2 };

    explicit Widget_Wizard(QWidget *parent = nullptr);

    // A new installation: the super user's first login opens the wizard.
    static bool isFirstRun(const ZKUser *user);

    int step() const { return m_step; }
    QPushButton *previousButton() const { return m_pBtnPrevious; }
    QPushButton *nextButton() const { return m_pBtnNext; }
    QPushButton *cancelButton() const { return m_pBtnCancel; }
    QStackedWidget *mainContent() const { return m_pMainContent; }
    Widget_Wizard_First *welcomePage() const { return m_first; }
    Widget_Wizard_1234 *stepsPage() const { return m_steps; }

signals:
    void showStepRequest(int index);

public slots:
    void next();
    void previous();
    void cancel();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void updateButtons();

    int m_step = WelcomeStep;
    QStackedWidget *m_pMainContent = nullptr;
    QWidget *m_pBottom = nullptr;
    QPushButton *m_pBtnPrevious = nullptr;
    QPushButton *m_pBtnNext = nullptr;
    QPushButton *m_pBtnCancel = nullptr;
    Widget_Wizard_First *m_first = nullptr;
    Widget_Wizard_1234 *m_steps = nullptr;
};

// Registers the wizard as the Help menu's dialog.
void registerWizardDialog();

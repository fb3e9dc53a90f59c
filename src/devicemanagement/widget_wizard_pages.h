#pragma once
// The pages of the first-run wizard: the welcome page, the two-step part with its step header
// and explanation, and the closing page.
#include <QFrame>

class QLabel;
class QStackedWidget;
class Widget_Wizard_ImportGroup;

class Widget_Wizard_First : public QFrame
{
    Q_OBJECT
public:
    explicit Widget_Wizard_First(QWidget *parent = nullptr);
    QLabel *label() const { return m_label; }
    QLabel *label2() const { return m_label2; }

private:
    QLabel *m_label = nullptr;
    QLabel *m_label2 = nullptr;
};

// Step header: the number pictures and names of the two steps with an arrow between them.
class Widget_Wizard_Step : public QFrame
{
    Q_OBJECT
public:
    explicit Widget_Wizard_Step(QWidget *parent = nullptr);
    int currentIndex() const { return m_index; }
    // Icon names the pictures show now: step 1 number, arrow, step 2 number.
    QStringList pictureNames() const { return m_names; }

public slots:
    void setCurrentIndex(int index);
    void setNum(int index);
    void setArrow(int index);

private:
    void setPicture(int slot, QLabel *label, const QString &name);

    QLabel *m_pLabel2 = nullptr;
    QLabel *m_pImport = nullptr;
    QLabel *m_pArrow2 = nullptr;
    QLabel *m_pLabel4 = nullptr;
    QLabel *m_pCompleted = nullptr;
    QStringList m_names{QString(), QString(), QString()};
    int m_index = 0;
};

// Step explanation: picture, title and text of the current step.
class Widget_Wizard_Info : public QFrame
{
    Q_OBJECT
public:
    explicit Widget_Wizard_Info(QWidget *parent = nullptr);
    int currentIndex() const { return m_index; }
    QLabel *title() const { return m_pTitle; }
    QLabel *info() const { return m_pInfo; }

public slots:
    void setCurrentIndex(int index);

private:
    QLabel *m_pIcon = nullptr;
    QLabel *m_pTitle = nullptr;
    QLabel *m_pInfo = nullptr;
    int m_index = -1;
};

class Widget_Wizard_Completed : public QWidget
{
    Q_OBJECT
public:
    explicit Widget_Wizard_Completed(QWidget *parent = nullptr);
};

// The two-step part: step header, explanation, and the editor and closing pages.
class Widget_Wizard_1234 : public QWidget
{
    Q_OBJECT
public:
    explicit Widget_Wizard_1234(QWidget *parent = nullptr);
    Widget_Wizard_Step *stepHeader() const { return m_step; }
    Widget_Wizard_Info *stepInfo() const { return m_info; }
    QStackedWidget *pages() const { return m_pages; }
    Widget_Wizard_ImportGroup *editorPage() const { return m_editor; }

signals:
    void showInfoRequest(int index);

public slots:
    void showStep(int index);

private:
    Widget_Wizard_Step *m_step = nullptr;
    Widget_Wizard_Info *m_info = nullptr;
    QStackedWidget *m_pages = nullptr;
    Widget_Wizard_ImportGroup *m_editor = nullptr;
    Widget_Wizard_Completed *m_completed = nullptr;
};

#pragma once
// Input widgets that report user edits to the page that holds them, and the process-wide
// flags of the modification protocol. A widget posts PAGE_MODIFIED_EVENT to its page; the page
// sets its modified flag and posts SHELL_MODIFIED_EVENT to the configuration dialog.
#include "widgets/zkcombobox.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QEvent>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTimeEdit>

#include <array>

constexpr QEvent::Type PAGE_MODIFIED_EVENT = QEvent::Type(6534);
constexpr QEvent::Type SHELL_MODIFIED_EVENT = QEvent::Type(6533);

namespace RemoteConfig {
constexpr int kPageCount = 68;
inline constexpr char kPageObjectName[] = "pageWidget";
inline constexpr char kShellObjectName[] = "remotesetWidget";
constexpr int kReportWalkDepth = 10;
constexpr int kShellSearchDepth = 5;

// Clears every flag below; the dialog does it when it is constructed.
void resetFlags();
// Report walk of a change-tracking widget: the nearest "pageWidget" ancestor within ten steps
// receives PAGE_MODIFIED_EVENT; reaching the dialog first reports nothing.
void reportEdit(QWidget *widget);
// Shell search of a page: posts SHELL_MODIFIED_EVENT to the "remotesetWidget" ancestor within
// five steps. True when one was found.
bool notifyShell(QWidget *page);
// The page rule on PAGE_MODIFIED_EVENT: mark the page (unless told not to) and tell the dialog.
void pageEdited(QWidget *page, int pageIndex, bool markFlag = true);
} // namespace RemoteConfig

// When clear, the widgets that test it report nothing (while the dialog and the pages fill the
// forms from the device).
extern bool editArmed;
// One flag per page index: the page holds unsaved edits.
extern std::array<bool, RemoteConfig::kPageCount> pageModified;
extern bool checkBoxMouseInside;
extern bool timeEditHasFocus;

// Mixin of the change-tracking widgets; LineEdit keeps its byte limit here.
class Status
{
public:
    Status() = default;

protected:
    int m_status = 0;
};

class TimeEdit : public QTimeEdit, public Status
{
    Q_OBJECT
public:
    explicit TimeEdit(QWidget *parent = nullptr);
    bool event(QEvent *event) override;
private slots:
    void doTimeChanged();
};

class DateEdit : public QDateEdit, public Status
{
    Q_OBJECT
public:
    explicit DateEdit(QWidget *parent = nullptr);
private slots:
    void doDateChange();
};

class PushButton : public QPushButton, public Status
{
    Q_OBJECT
public:
    explicit PushButton(QWidget *parent = nullptr);
private slots:
    void doClickPushButton();
};

class GroupBox : public QGroupBox, public Status
{
    Q_OBJECT
public:
    explicit GroupBox(QWidget *parent = nullptr);
private slots:
    void doGroupClicked();
};

class ComboBox : public ZkComboBox, public Status
{
    Q_OBJECT
public:
    explicit ComboBox(QWidget *parent = nullptr);
protected:
    // The wheel never changes the choice, and the page under it does not scroll either.
    void wheelEvent(QWheelEvent *event) override;
private slots:
    void doCurrentIndexChanged(int);
};

// Reports every user toggle (mouse or keyboard), wherever the mouse is.
class CheckBox : public QCheckBox, public Status
{
    Q_OBJECT
public:
    explicit CheckBox(QWidget *parent = nullptr);
    bool event(QEvent *event) override;
private slots:
    void doClicked();
};

// A text field limited in UTF-8 bytes (the size of the device record's field). An edit beyond
// the limit is cut back at a character boundary and a tool tip names the limit.
class LineEdit : public QLineEdit, public Status
{
    Q_OBJECT
public:
    LineEdit(QWidget *parent, int maxBytes);
    void setMaxBytes(int maxBytes) { m_status = maxBytes; }
    int maxBytes() const { return m_status; }
private slots:
    void doTextChanged();
};

// Reports the user's slider actions (mouse, keyboard, wheel); value changes made by code do
// not report.
class Slider : public QSlider
{
    Q_OBJECT
public:
    Slider(Qt::Orientation orientation, QWidget *parent = nullptr);
private slots:
    void OnValueChanged(int);
};

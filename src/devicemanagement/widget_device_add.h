#pragma once

#include "widgets/widget_dialogbase.h"

class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class ZKDevice;

// The form through which a device enters the list or has its connection settings changed. It
// checks the form in a fixed order, classifies the address and hands a filled device back with
// doneRequest(ResultAccept, device); it never stores anything itself.
class Widget_Device_Add : public Widget_DialogBase
{
    Q_OBJECT
public:
    static constexpr int kMaxPort = 65535;
    static constexpr int kShortPasswordFlag = 48;
    static constexpr int kMaxShortPassword = 16;

    // Add mode for a null device, modify mode (editing a copy) otherwise.
    Widget_Device_Add(ZKDevice *device, QWidget *parent = nullptr, int batchMode = 0);
    ~Widget_Device_Add() override;

    int batchMode = 0;

    // Preparing the form for a device the LAN search found.
    void setNameText(const QString &text);
    void setAddressText(const QString &text);
    void setPortValue(int port);
    void setChannelCount(int count);
    void setFactoryIndex(int index, bool disabled);
    void disableAddress();
    void disablePort();
    void disableName();
    void focusName();
    void focusFirstField();
    void focusUser();
    // Several found devices added at once: the note above the form says that the user name and
    // password go to all of them. Call before the form is put in its frame.
    void setBatchCount(int count);
    QLabel *batchNote() const { return m_batchNote; }
    QString nameText() const;
    QString userText() const;
    QString passwordText() const;

    // Runs the checks; on failure the focus and a tool tip go to the offending box.
    bool validateInput();
    // The device the dialog fills (still owned by the dialog until accepted).
    ZKDevice *device() const { return m_device; }
    bool isModify() const { return m_modify; }
    QString lastRefusal() const { return m_lastRefusal; }
    QWidget *lastRefusedBox() const { return m_lastRefusedBox; }

    QComboBox *familyBox() const { return m_family; }
    QLineEdit *nameEdit() const { return m_name; }
    QLineEdit *addressEdit() const { return m_address; }
    QLineEdit *portEdit() const { return m_port; }
    QLineEdit *userEdit() const { return m_user; }
    QLineEdit *passwordEdit() const { return m_password; }
    QLineEdit *channelEdit() const { return m_channels; }
    QPushButton *addButton() const { return m_add; }
    QPushButton *cancelButton() const { return m_cancel; }

public slots:
    void addDevice();
    void cancel();
    void deviceboxtip(const QString &text);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void retranslateTexts();
    void fillFromDevice(ZKDevice *device);
    bool refuse(QWidget *box, const QString &text);

    QFormLayout *m_form;
    QComboBox *m_family;
    QLineEdit *m_name;
    QLineEdit *m_address;
    QLineEdit *m_port;
    QLineEdit *m_user;
    QLineEdit *m_password;
    QLineEdit *m_channels;
    QLabel *m_familyLabel;
    QLabel *m_addressLabel;
    QLabel *m_portLabel;
    QLabel *m_batchNote;
    QPushButton *m_add;
    QPushButton *m_cancel;
    ZKDevice *m_device;
    bool m_modify;
    QString m_lastRefusal;
    QWidget *m_lastRefusedBox = nullptr;
};

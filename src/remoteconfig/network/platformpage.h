/*
 * Declares a page that keeps the last record beside the widgets showing it, so that saving can
 * start from the device's own bytes; the accessors hand out the widgets and the record without
 * giving up ownership.
 */
#pragma once
// The platform access page of recorders of kind 1: on or off, two texts, the port, the
// platform type and the transport (parameter 529).
#include "remoteconfig/changetracking.h"
#include "remoteconfig/paramdlg.h"

#include <QByteArray>

class PlatformPage : public ParamDlg
{
    Q_OBJECT
public:
    static constexpr int kPageIndex = 45;
    static constexpr int kTextHeading = 2094;
    static constexpr int kTextTitle = 1631;

    explicit PlatformPage(QWidget *parent = nullptr);

    void initPage() override;
    int readParam() override;
    int loadDefaultParam() override;
    int writeParam() override;

    const QByteArray &record() const { return m_record; }
    ComboBox *enableBox() const { return m_enable; }
    LineEdit *text1Edit() const { return m_text1; }
    LineEdit *portEdit() const { return m_port; }
    ComboBox *typeBox() const { return m_type; }
    ComboBox *transportBox() const { return m_transport; }
    LineEdit *text2Edit() const { return m_text2; }

protected:
    void customEvent(QEvent *event) override;

private:
    void buildForm();

    // Replaced by a successful read and by writeParam, which stores the record it is about to
    // send.
    QByteArray m_record;
    // Set by the first successful read and not cleared again; writeParam sends nothing while it is
    // false.
    bool m_readOnce = false;
    ComboBox *m_enable = nullptr;
    LineEdit *m_text1 = nullptr;
    LineEdit *m_port = nullptr;
    ComboBox *m_type = nullptr;
    ComboBox *m_transport = nullptr;
    LineEdit *m_text2 = nullptr;
};

#pragma once
// The stream protocol page: the device's 16 custom stream protocols (parameter 589), each a
// name and the main and optional sub stream's type, port and resource path.
#include "remoteconfig/changetracking.h"
#include "remoteconfig/paramdlg.h"

#include <QByteArray>
#include <QList>

class QLabel;

class ProtocolPage : public ParamDlg
{
    Q_OBJECT
public:
    static constexpr int kPageIndex = 60;
    static constexpr int kTextHeading = 2208;
    static constexpr int kTextEntry = 2211;
    static constexpr int kTextType = 2210;

    explicit ProtocolPage(QWidget *parent = nullptr);

    void initPage() override;
    int readParam() override;
    int loadDefaultParam() override;
    int writeParam() override;

    const QList<QByteArray> &entries() const { return m_entries; }
    int shownEntry() const { return m_shown; }
    ComboBox *entryBox() const { return m_selector; }
    LineEdit *nameEdit() const { return m_name; }
    CheckBox *subStreamBox() const { return m_subStream; }
    ComboBox *mainTypeBox() const { return m_mainType; }
    ComboBox *subTypeBox() const { return m_subType; }
    LineEdit *mainPortEdit() const { return m_mainPort; }
    LineEdit *subPortEdit() const { return m_subPort; }
    LineEdit *mainPathEdit() const { return m_mainPath; }
    LineEdit *subPathEdit() const { return m_subPath; }

public slots:
    void OnClickSubStream();
    void OnComboChannelChanged(int nCurrentIndex);

protected:
    void customEvent(QEvent *event) override;

private:
    void buildForm();
    void showEntry();
    // Puts the form into the entry shown; false (with the refusal shown) when a port is not one.
    bool storeShown();

    QList<QByteArray> m_entries;
    int m_shown = -1;
    bool m_readOnce = false;
    ComboBox *m_selector = nullptr;
    LineEdit *m_name = nullptr;
    CheckBox *m_subStream = nullptr;
    ComboBox *m_mainType = nullptr;
    ComboBox *m_subType = nullptr;
    LineEdit *m_mainPort = nullptr;
    LineEdit *m_subPort = nullptr;
    LineEdit *m_mainPath = nullptr;
    LineEdit *m_subPath = nullptr;
    QLabel *m_example = nullptr;
};

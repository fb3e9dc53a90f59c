#pragma once
// The factory defaults page: restores chosen sections of the device (parameter 521, written
// only) and the factory settings of chosen IP cameras (command 330). Both ask first; sections
// the page does not show are never restored.
#include "remoteconfig/changetracking.h"
#include "remoteconfig/paramdlg.h"

#include <QByteArray>

#include <array>

class QGroupBox;

class LoadDefaultPage : public ParamDlg
{
    Q_OBJECT
public:
    static constexpr int kPageIndex = 27;
    static constexpr int kSections = 8;
    static constexpr int kIpChannels = 32;

    explicit LoadDefaultPage(QWidget *parent = nullptr);
    ~LoadDefaultPage() override;

    void initPage() override;
    int readParam() override;
    int loadDefaultParam() override { return 0; }
    int writeParam() override;

    CheckBox *allBox() const { return m_all; }
    CheckBox *sectionBox(int k) const { return m_sections[size_t(k)]; }
    CheckBox *ipChannelBox(int i) const { return m_ipBoxes[size_t(i)]; }
    QGroupBox *ipGroup() const { return m_ipGroup; }
    QPushButton *ipDefaultsButton() const { return m_ipDefaults; }
    const QByteArray &record() const { return m_record; }
    // The last IP-camera defaults reply: -1 none yet, else the device's status word.
    int ipReplyStatus() const { return m_ipReply; }

public slots:
    void selectAll();
    void selectOther();
    void clickCheckbox();
    int setIPCDefault();

protected:
    void customEvent(QEvent *event) override;

private:
    bool sectionOffered(int k) const;

    QByteArray m_record;
    CheckBox *m_all = nullptr;
    std::array<CheckBox *, kSections> m_sections{};
    QGroupBox *m_ipGroup = nullptr;
    std::array<CheckBox *, kIpChannels> m_ipBoxes{};
    QPushButton *m_ipDefaults = nullptr;
    bool m_bound = false;
    int m_ipReply = -1;
};
